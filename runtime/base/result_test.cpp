/*
 * Checks that orvo::Expected holds either a value or an error, that a move-only value can be moved
 * out of it, and that a void value type is true when built empty and false when given an error.
 */
#include "runtime/base/result.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

orvo::Expected<int, std::string> half(int n) {
  // half(8) yields the value 4, while half(3) fails here and carries the text "odd".
  if (n % 2 != 0) return orvo::unexpected(std::string("odd"));
  return n / 2;
}

TEST(Expected, CarriesValueOrError) {
  auto ok = half(8);
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, 4);
  auto bad = half(3);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "odd");
}

TEST(Expected, MovesOnlyValuesOut) {
  orvo::Expected<std::unique_ptr<int>, std::string> r(std::make_unique<int>(7));
  std::unique_ptr<int> p = std::move(r).value();
  ASSERT_TRUE(p);
  EXPECT_EQ(*p, 7);
}

TEST(Expected, VoidOutcome) {
  orvo::Expected<void, std::string> fine;
  EXPECT_TRUE(fine);
  orvo::Expected<void, std::string> failed = orvo::unexpected(std::string("no"));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "no");
}

}  // namespace
