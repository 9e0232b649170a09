/*
 * Tests that round_trip_decimal_text writes the shortest positional text that reads back exactly,
 * including a sum carrying rounding error, a negative zero and the smallest subnormal.
 */
#include "model/round_trip_text.h"

#include <gtest/gtest.h>

#include <limits>

#include "model/decimal_number.h"

namespace cadrel {
namespace {

TEST(RoundTripDecimalText, WritesTheShortestPositionalText) {
  const struct {
    double number;
    const char* text;
  } cases[] = {
      {0.5, "0.5"},
      {1234, "1234"},
      {0.000001, "0.000001"},
      {1e20, "100000000000000000000"},
      {0.1 + 0.2, "0.30000000000000004"},
      {-0.0, "-0"},
      {11.0 / 24, "0.4583333333333333"},
  };
  for (const auto& c : cases) EXPECT_EQ(round_trip_decimal_text(c.number), c.text) << c.number;
  // The smallest subnormal: "0." and 323 more digits, the last a 5.
  const std::string tiny = round_trip_decimal_text(std::numeric_limits<double>::denorm_min());
  EXPECT_EQ(tiny.size(), 326u);
  // Reading the long text with the decimal grammar must give the subnormal back, which shows that
  // no needed digit was dropped.
  EXPECT_EQ(parse_decimal_number(tiny), std::numeric_limits<double>::denorm_min());
}

}  // namespace
}  // namespace cadrel
