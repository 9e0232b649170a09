#include "formula/text_pattern.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "formula/text_limit.h"
#include "model/dates.h"

namespace cadrel {
namespace {

struct PatternCase {
  double number;
  const char* pattern;
  const char* expected;
};

TEST(TextPattern, RendersNumbers) {
  const PatternCase cases[] = {
      {0.5, "0%", "50%"},
      {1234.567, "#,##0.00", "1,234.57"},
      {1234.567, "0.0", "1234.6"},
      {2.5, "0", "2"},           // ties go to the even digit, unlike the grouped form
      {3.5, "0", "4"},
      {2.5, "#,##0", "3"},       // the grouped form rounds half up
      {-0.4, "0", "-0"},         // the sign stays on a rounded-away negative
      {-0.0, "0.0", "-0.0"},
      {5, "$0.00", "$5.00"},
      {-5, "$0", "$-5"},         // "$" goes in front of the sign
      {5, "  $0", "$5"},
      {5, "0$", "5"},            // only a leading "$" counts
      {0.125, "0.00%", "12.50%"},
      {1234567.891, "#,##0", "1,234,568"},
      {1.5, "0.0.0", "1.5"},     // decimals end at the second point
      {7, "mm:ss", "7"},         // no y, d, h or mmm: a number pattern
      {std::nan(""), "0.00", "NaN"},
      {std::numeric_limits<double>::infinity(), "0", "inf"},
      {-std::numeric_limits<double>::infinity(), "0", "-inf"},
  };
  for (const PatternCase& c : cases) {
    EXPECT_EQ(format_text_function(c.number, c.pattern), std::optional<std::string>(c.expected))
        << c.number << " " << c.pattern;
  }
}

// Fixed patterns against printf's "%.*f" (the C locale's point): whole
// counts of the last decimal, which are written from an integer, and the
// numbers next to them, which are not.
TEST(TextPattern, FixedRenderingsMatchPrintf) {
  const double numbers[] = {0.0,   -0.0,  0.5,     1.5,        -1.25, 0.1,   0.05,  2.675,   1e15 + 0.5, 123456789.0,
                            1e-7,  -1e-7, 0.00001, 9007199254740991.0, 9007199254740993.0, 1e22,  -3.0,
                            12.345678, 0.125, 99.995};
  for (const double base : numbers) {
    for (const double number : {base, std::nextafter(base, 1e300), std::nextafter(base, -1e300)}) {
      for (int decimals = 0; decimals <= 10; ++decimals) {
        const std::string pattern = decimals == 0 ? "0" : "0." + std::string(static_cast<std::size_t>(decimals), '0');
        char expected[512];
        std::snprintf(expected, sizeof expected, "%.*f", decimals, number);
        EXPECT_EQ(format_text_function(number, pattern), std::optional<std::string>(expected))
            << number << " " << pattern;
      }
    }
  }
}

TEST(TextPattern, RendersDatesAndTimes) {
  const double kEvening = 45356.75;  // 2024-03-05 18:00
  const PatternCase cases[] = {
      {kEvening, "yyyy-mm-dd", "2024-03-05"},
      {kEvening, "dd mmm yy", "05 Mar 24"},
      {kEvening, "mmmm d, yyyy", "March 5, 2024"},
      {kEvening, "hh:mm", "18:00"},        // after an hour "mm" is minutes
      {kEvening, "dd/mm", "05/03"},        // after a day it is the month
      {kEvening, "h:mm AM/PM", "6:00 PM"},
      {kEvening, "m/d", "3/5"},
      {kEvening, "Week d", "week 5"},      // literal letters come out lower-cased
      {kEvening, "Date", "5ate"},          // a token letter is a token anywhere
      {45356.0, "h AM/PM", "12 AM"},
      {45356.5 + 1.0 / 86400 * 5, "hh:mm:ss", "12:00:05"},
      {0.999999, "hh:mm:ss", "00:00:00"},  // rounds to the next midnight
      {45356, "y s", "y s"},               // a single y or s is literal
  };
  for (const PatternCase& c : cases) {
    EXPECT_EQ(format_text_function(c.number, c.pattern), std::optional<std::string>(c.expected))
        << c.number << " " << c.pattern;
  }
}

TEST(TextPattern, YearsKeepTheirWidthAndSign) {
  const double year_minus_5 = date_to_serial(-5, 6, 1);
  EXPECT_EQ(format_text_function(year_minus_5, "yyyy"), std::optional<std::string>("-005"));
  EXPECT_EQ(format_text_function(year_minus_5, "yy"), std::optional<std::string>("95"));
}

TEST(TextPattern, TimeOfDayIgnoresTheSign) {
  const TimeOfDay t = time_of_day(-1.25);
  EXPECT_EQ(t.hour, 6);
  EXPECT_EQ(t.minute, 0);
  EXPECT_EQ(time_of_day(std::nan("")).hour, 0);
  EXPECT_EQ(time_of_day(0.999999).hour, 0);
}

TEST(TextPattern, RefusesRenderingsPastTheTextLimit) {
  const std::string many_decimals = "0." + std::string(kMaxFormulaTextChars, '0');
  EXPECT_EQ(format_text_function(1, many_decimals), std::nullopt);
  const std::string fits = "0." + std::string(kMaxFormulaTextChars - 2, '0');
  ASSERT_TRUE(format_text_function(1, fits));
  EXPECT_EQ(format_text_function(1, fits)->size(), kMaxFormulaTextChars);
}

}  // namespace
}  // namespace cadrel
