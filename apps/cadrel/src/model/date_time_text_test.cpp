#include "model/date_time_text.h"

#include <gtest/gtest.h>

#include <limits>

namespace cadrel {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(IsoDateTimeText, DatesTimesAndWhatTextCannotBringBack) {
  struct Case {
    double serial;
    FormatKind kind;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {45356, FormatKind::Date, "2024-03-05"},
      {45356.5, FormatKind::Date, "2024-03-05 12:00:00"},
      {45356.75, FormatKind::Date, "2024-03-05 18:00:00"},
      {45356.0000115741, FormatKind::Date, "2024-03-05 00:00:01"},
      {45356.9999999999, FormatKind::Date, "2024-03-06"},  // rounds to midnight of the next day
      {-1.25, FormatKind::Date, "1899-12-28 18:00:00"},    // the day is the floor, as display takes it
      {2, FormatKind::Date, "1900-01-01"},
      {2958465, FormatKind::Date, "9999-12-31"},
      {2958466, FormatKind::Date, std::nullopt},   // the year 10000: typed input reads no such date
      {-693594, FormatKind::Date, std::nullopt},   // the year 0
      {0.5, FormatKind::Time, "12:00:00"},
      {0, FormatKind::Time, "00:00:00"},
      {0.4309027778, FormatKind::Time, "10:20:30"},
      {0.4583333333, FormatKind::Time, "11:00:00"},  // a typed 11:00, stored to ten decimals
      {0.99999999, FormatKind::Time, std::nullopt},  // would read back as midnight
      {1.5, FormatKind::Time, std::nullopt},         // more than a day: the number says it
      {-0.25, FormatKind::Time, std::nullopt},
      {kNaN, FormatKind::Date, std::nullopt},
      {kInf, FormatKind::Time, std::nullopt},
      {45356, FormatKind::General, std::nullopt},
      {45356, FormatKind::Number, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(iso_date_time_text(c.serial, c.kind), c.text) << c.serial << " kind " << static_cast<int>(c.kind);
  }
}

TEST(ParseDateTimeInput, ADateAndATimeJoinedByOneSpace) {
  struct Case {
    std::string_view text;
    std::optional<std::string> raw;  // with the Date ISO format when present
  };
  const Case cases[] = {
      {"2024-03-05 12:00:00", "45356.5"},
      {"2024-03-05 12:00", "45356.5"},
      {"  2024-03-05 18:00:00 ", "45356.75"},
      {"3/5/2024 9:30 PM", "45356.895833333336"},  // every digit the double needs
      {"1899-12-28 18:00:00", "-1.25"},
      {"2024-03-05", std::nullopt},  // a date alone is typed input's own
      {"12:00", std::nullopt},
      {"2024-03-05 abc", std::nullopt},
      {"12:00 2024-03-05", std::nullopt},
      {"2024-03-05 24:00", std::nullopt},
      {"2024-13-05 12:00", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<TypedInput> input = parse_date_time_input(c.text);
    ASSERT_EQ(input.has_value(), c.raw.has_value()) << c.text;
    if (!input) continue;
    EXPECT_EQ(input->raw, *c.raw) << c.text;
    EXPECT_TRUE(number_format_eq(input->number_format, NumberFormat::date(DateFormat::ISO))) << c.text;
  }
}

// What is written reads back as what typing stores.
TEST(IsoDateTimeText, ReadsBackAsTyped) {
  for (const std::string_view typed : {"2024-03-05", "12:00", "23:59:59", "00:00:01", "9999-12-31", "0001-01-01"}) {
    const TypedInput input = parse_typed_input(typed, Currency::USD);
    const std::optional<std::string> text =
        iso_date_time_text(*parse_number_text(input.raw), input.number_format.kind);
    ASSERT_TRUE(text) << typed;
    EXPECT_EQ(parse_typed_input(*text, Currency::USD), input) << typed << " written " << *text;
  }
  for (const std::string_view written : {"2024-03-05 12:00:00", "2024-03-05 00:00:01", "1899-12-28 18:00:00"}) {
    const std::optional<TypedInput> input = parse_date_time_input(written);
    ASSERT_TRUE(input) << written;
    EXPECT_EQ(iso_date_time_text(*parse_number_text(input->raw), FormatKind::Date), written);
  }
}

}  // namespace
}  // namespace cadrel
