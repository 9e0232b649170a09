#include "app/user_locale.h"

#include <gtest/gtest.h>

#include <fstream>

#include "runtime/file_atomic/test_dir.h"

namespace cadrel {
namespace {

class UserLocale : public orvo::file_atomic::testing::TestDir {};

TEST_F(UserLocale, ReadsTheLocaleMemberOrFallsBackWhole) {
  const Locale kDefault{Currency::USD, DateFormat::ISO, TimeFormat::H24, Measurement::Metric};
  const Locale kEuro{Currency::EUR, DateFormat::EU, TimeFormat::H12, Measurement::Imperial};
  struct Case {
    const char* text;
    Locale expected;
  };
  const Case cases[] = {
      {R"({"locale": {"currency": "EUR", "date_format": "EU", "time_format": "H12", "measurement": "Imperial"},
           "theme": "dark"})",
       kEuro},
      // without "measurement" the whole locale is the default, not a partly filled one
      {R"({"locale": {"currency": "EUR", "date_format": "EU", "time_format": "H12"}})", kDefault},
      {"not json at all", kDefault},
      {R"([{"locale": {}}])", kDefault},             // a top-level array
      {R"({"locale": "EUR"})", kDefault},            // not an object
      {R"({"other": 1})", kDefault},                 // no member
      {"", kDefault},                                // empty file
  };
  for (const Case& c : cases) {
    std::filesystem::path path = dir() / "settings.json";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.text;
    EXPECT_EQ(read_user_locale_at(path), c.expected) << c.text;
  }
  EXPECT_EQ(read_user_locale_at(std::nullopt), kDefault);
  EXPECT_EQ(read_user_locale_at(dir() / "missing.json"), kDefault);
  EXPECT_EQ(read_user_locale_at(dir()), kDefault);  // a directory cannot be read as a file
}

}  // namespace
}  // namespace cadrel
