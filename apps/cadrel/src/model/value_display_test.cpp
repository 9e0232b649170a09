/*
 * Checks the value display functions against exact expected strings, most of them through
 * format_cell_value with one shared General, Number, Percent or USD format, the rest by calling
 * the grouped, fixed-part, currency, date, time and plain-number functions directly. Each table
 * row pairs a value and a format with its text, and expect_cases runs the rows. The cases fix the
 * edges: signed zeros, NaN and the infinities, ties in binary and decimal rounding, scaling that
 * overflows, and serials far outside any ordinary date. The last test pins the names of five error
 * codes.
 */
#include "model/value_display.h"

#include <gtest/gtest.h>

#include <limits>

namespace cadrel {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// text views string literals, which live for the whole program, so the brace-built tables hold no
// dangling text.
struct DisplayCase {
  CellValue value;
  NumberFormat format;
  std::string_view text;
};

// EXPECT rather than ASSERT lets one run report every failing row; the message names the row by
// its format key, the variant index and, for rows that is_number accepts, the number
// (std::to_string shows six decimals, so 1e-11 prints as 0.000000).
void expect_cases(const std::vector<DisplayCase>& cases) {
  for (const DisplayCase& c : cases) {
    EXPECT_EQ(format_cell_value(c.value, c.format), c.text)
        << "format " << format_key_text(c.format) << ", value index " << c.value.index()
        << (is_number(c.value) ? ", number " + std::to_string(std::get<double>(c.value)) : "");
  }
}

const NumberFormat kGeneral = NumberFormat::general();
const NumberFormat kNumber = NumberFormat::number();
const NumberFormat kPercent = NumberFormat::percent();
const NumberFormat kUsd = NumberFormat::currency(Currency::USD);

// Text shows as stored even when it reads as a number ("12" under USD), booleans in capitals,
// errors by their codes, and the empty value as an empty string.
TEST(FormatCellValue, NonNumbersIgnoreTheFormat) {
  expect_cases({
      {CellValue{}, kNumber, ""},
      {std::string("abc"), kNumber, "abc"},
      {std::string("12"), kUsd, "12"},
      {true, kUsd, "TRUE"},
      {false, NumberFormat::boolean(), "FALSE"},
      {ErrorValue::DivZero, kGeneral, "#DIV/0!"},
      {ErrorValue::Cycle, kPercent, "#CYCLE!"},
      {ErrorValue::Error, kGeneral, "#ERROR!"},
  });
}

// A tiny negative that rounds away keeps its minus ("-0" for -1e-11), while negative zero itself
// shows "0". For 2/3, fifteen significant digits give 0.666666666666667, then ten decimals give
// 0.6666666667.
TEST(FormatCellValue, General) {
  expect_cases({
      {1e15, kGeneral, "1000000000000000"},
      {123456789012345.0, kGeneral, "123456789012345"},
      {0.5, kGeneral, "0.5"},
      {0.1, kGeneral, "0.1"},
      {2.0 / 3, kGeneral, "0.6666666667"},
      {1e20, kGeneral, "100000000000000000000"},
      {1e-11, kGeneral, "0"},
      {-1e-11, kGeneral, "-0"},
      {-2.0, kGeneral, "-2"},
      {-0.0, kGeneral, "0"},
      {kNaN, kGeneral, "#NUM!"},
      {kInf, kGeneral, "\u221E"},
      {-kInf, kGeneral, "-\u221E"},
      {0.12345678905, kGeneral, "0.1234567891"},  // just above the tie in binary
      {3.5, NumberFormat::text(), "3.5"},        // Text format shows like General
      {kNaN, NumberFormat::text(), "#NUM!"},
  });
}

// A double holds about sixteen decimal digits, some of them noise: General
// shows fifteen significant digits at most, then at most ten decimals.
TEST(FormatCellValue, GeneralShowsAtMostFifteenSignificantDigits) {
  // The largest double has 309 digits; rounded to fifteen significant ones it is 179769313486232
  // followed by 294 zeros, which the expected text spells as seventeen characters and 292 zeros.
  const double max = std::numeric_limits<double>::max();
  // Rounding to fifteen significant digits comes first: 99999.999999999997 becomes
  // 100000.000000000, shown "100000". For 0.000000123456789 all fifteen digits survive and the
  // ten-decimal limit then leaves 0.0000001235.
  expect_cases({
      // Typed numbers show as typed, not with the noise of their binary value.
      {12345678.9, kGeneral, "12345678.9"},
      {1234567.89, kGeneral, "1234567.89"},
      {123456789.123, kGeneral, "123456789.123"},
      {6.02e23, kGeneral, "602000000000000000000000"},
      {-12345678.9, kGeneral, "-12345678.9"},
      {-6.02e23, kGeneral, "-602000000000000000000000"},
      {0.1 + 0.2, kGeneral, "0.3"},
      {1e4 + 0.1, kGeneral, "10000.1"},
      {12345.678901234567, kGeneral, "12345.6789012346"},  // fifteen digits, ten decimals
      {99999.999999999997, kGeneral, "100000"},           // rounds up into the next power of ten
      {9999.9999999999995, kGeneral, "10000"},
      // Whole numbers: below 1e15 every digit; from there fifteen.
      {999999999999999.0, kGeneral, "999999999999999"},
      {-999999999999999.0, kGeneral, "-999999999999999"},
      {999999999999999.9, kGeneral, "1000000000000000"},
      {1e15 + 1, kGeneral, "1000000000000000"},
      {123456789012345678.0, kGeneral, "123456789012346000"},
      {-123456789012345678.0, kGeneral, "-123456789012346000"},
      {max, kGeneral, "17976931348623200" + std::string(292, '0')},
      // Small numbers: ten decimals decide, as before.
      {0.000000123456789, kGeneral, "0.0000001235"},
      {-0.000000123456789, kGeneral, "-0.0000001235"},
      {5e-324, kGeneral, "0"},
      {0.00048828125, kGeneral, "0.0004882812"},  // an exact tie at the tenth decimal goes to even
      {1234.56789012345, kGeneral, "1234.5678901235"},
  });
}

TEST(FormatCellValue, NumberPercentAndBoolean) {
  expect_cases({
      {1234.5, kNumber, "1,234.50"},
      {0.125, kNumber, "0.13"},      // half up
      {-0.001, kNumber, "-0.00"},    // the sign is decided before rounding
      {-0.0, kNumber, "0.00"},
      {1234567.891, kNumber, "1,234,567.89"},
      {999.995, kNumber, "1,000.00"},
      {kNaN, kNumber, "NaN"},
      {kInf, kNumber, "inf"},
      {-kInf, kNumber, "-inf"},
      {0.1234, kPercent, "12.34%"},
      {1234.5, kPercent, "123450.00%"},
      {0.00125, kPercent, "0.12%"},  // an exact tie goes to even, no half up
      {kNaN, kPercent, "NaN%"},
      {kInf, kPercent, "inf%"},
      {-kInf, kPercent, "-inf%"},
      {2.0, NumberFormat::boolean(), "TRUE"},
      {-0.0, NumberFormat::boolean(), "FALSE"},
      {kNaN, NumberFormat::boolean(), "TRUE"},
  });
}

// Scaling for decimals can overflow even where the number itself is finite; these checks require
// real digits, never "inf", in those results.
TEST(FormatCellValue, HugeNumbersKeepTheirDigits) {
  const double max = std::numeric_limits<double>::max();
  const std::string number_text = format_cell_value(max, kNumber);
  EXPECT_EQ(number_text.substr(0, 8), "179,769,");
  EXPECT_EQ(number_text.substr(number_text.size() - 3), ".00");
  EXPECT_EQ(format_cell_value(-max, kUsd).substr(0, 6), "-$179,");
  EXPECT_EQ(format_cell_value(1e300, kUsd).substr(0, 9), "$1,000,00");
  // At 17 decimals 1e300 is scaled by 1e17, far past the largest double.
  EXPECT_EQ(format_grouped_number(1e300, 17).find("inf"), std::string::npos);
  // The percent product overflows, but the number's own exact digits are
  // shown (1e307 is just below it: 307 digits).
  const std::string percent_text = format_cell_value(1e307, kPercent);
  // The percent text is the 307 digits of 1e307, two zeros for the times-100, then ".00%": 307 + 6
  // characters, with no grouping.
  EXPECT_EQ(percent_text.size(), 307u + 6u) << percent_text;
  EXPECT_EQ(percent_text.substr(0, 20), "99999999999999998603") << percent_text;
  EXPECT_EQ(percent_text.substr(percent_text.size() - 6), "00.00%") << percent_text;
  // Whole numbers from 2^52 on are shown as they are, not scaled and rounded.
  EXPECT_EQ(format_cell_value(4503599627370497.0, kNumber), "4,503,599,627,370,497.00");
}

// Currencies differ in symbol side, separators and decimals: EUR groups with "." and puts the
// symbol after a space, and JPY has no decimals, so 1234.5 rounds half up to 1,235. In every case
// the minus comes before the symbol.
TEST(FormatCurrencyAmount, EveryCurrency) {
  const struct {
    Currency currency;
    std::string_view positive;
    std::string_view negative;
  } cases[] = {
      {Currency::USD, "$1,234.50", "-$1,234.50"},
      {Currency::CAD, "$1,234.50", "-$1,234.50"},
      {Currency::AUD, "$1,234.50", "-$1,234.50"},
      {Currency::EUR, "1.234,50 \u20AC", "-1.234,50 \u20AC"},
      {Currency::GBP, "\u00A31,234.50", "-\u00A31,234.50"},
      {Currency::JPY, "\u00A51,235", "-\u00A51,235"},
      {Currency::CHF, "1,234.50 CHF", "-1,234.50 CHF"},
      {Currency::CNY, "\u00A51,234.50", "-\u00A51,234.50"},
      {Currency::INR, "\u20B91,234.50", "-\u20B91,234.50"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_currency_amount(1234.5, c.currency), c.positive);
    EXPECT_EQ(format_currency_amount(-1234.5, c.currency), c.negative);
  }
}

// The sign rule of Number holds here too, and NaN and the infinities still take the symbol:
// "$NaN", "-$inf".
TEST(FormatCurrencyAmount, RoundingSignsAndSpecialValues) {
  expect_cases({
      {2.5, NumberFormat::currency(Currency::JPY), "\u00A53"},  // half up
      {0.5, NumberFormat::currency(Currency::JPY), "\u00A51"},
      {-0.001, kUsd, "-$0.00"},
      {-0.0, kUsd, "$0.00"},
      {1234567.5, NumberFormat::currency(Currency::EUR), "1.234.567,50 \u20AC"},
      {kNaN, kUsd, "$NaN"},
      {kInf, kUsd, "$inf"},
      {-kInf, kUsd, "-$inf"},
  });
}

// Day 0 is 1899-12-30 and 45356 is 2024-03-05. The day is floored, so 45356.75 stays on its day
// and -0.5 falls on the day before day 0. NaN shows day 0, and +inf and 1e300 both land on
// 12851-08-16, so huge serials stop at one fixed day. Years before 1 show with a minus and three
// digits.
TEST(FormatDateSerial, Styles) {
  EXPECT_EQ(format_date_serial(45356, DateFormat::ISO), "2024-03-05");
  EXPECT_EQ(format_date_serial(45356, DateFormat::US), "03/05/2024");
  EXPECT_EQ(format_date_serial(45356, DateFormat::EU), "05/03/2024");
  EXPECT_EQ(format_date_serial(45356, DateFormat::Long), "05 Mar 2024");
  expect_cases({
      {45356.75, NumberFormat::date(DateFormat::ISO), "2024-03-05"},
      {0.0, NumberFormat::date(DateFormat::ISO), "1899-12-30"},
      {1.0, NumberFormat::date(DateFormat::ISO), "1899-12-31"},
      {2.0, NumberFormat::date(DateFormat::ISO), "1900-01-01"},
      {-0.5, NumberFormat::date(DateFormat::ISO), "1899-12-29"},
      {kNaN, NumberFormat::date(DateFormat::ISO), "1899-12-30"},
      {-693960.0, NumberFormat::date(DateFormat::Long), "31 Dec -001"},
      {-695785.0, NumberFormat::date(DateFormat::ISO), "-005-01-01"},
      {kInf, NumberFormat::date(DateFormat::ISO), "12851-08-16"},
      {-kInf, NumberFormat::date(DateFormat::EU), "17/05/-8982"},
      {1e300, NumberFormat::date(DateFormat::US), "08/16/12851"},
  });
}

// Only the fraction of the magnitude counts, rounded to a whole second: 0.999999 × 86400 =
// 86399.91 rounds to 86400 and wraps to midnight, and -0.25 gives 06:00. NaN, the infinities and
// 1e300 show midnight. H12 drops the leading zero and writes hour 0 as 12 AM and hour 12 as 12 PM.
TEST(FormatTimeSerial, Styles) {
  const struct {
    double serial;
    std::string_view h24;
    std::string_view h12;
  } cases[] = {
      {0.0, "00:00", "12:00 AM"},
      {0.5, "12:00", "12:00 PM"},
      {0.5 + 30.0 / 1440, "12:30", "12:30 PM"},
      {13.0 / 24 + 5.0 / 1440, "13:05", "1:05 PM"},
      {9.0 / 24 + 5.0 / 1440, "09:05", "9:05 AM"},
      {23.0 / 24 + 59.0 / 1440, "23:59", "11:59 PM"},
      {0.999999, "00:00", "12:00 AM"},  // rounds to 86400 seconds
      {-0.25, "06:00", "6:00 AM"},      // the magnitude of the fraction
      {45356.75, "18:00", "6:00 PM"},
      {kNaN, "00:00", "12:00 AM"},
      {kInf, "00:00", "12:00 AM"},
      {-kInf, "00:00", "12:00 AM"},
      {1e300, "00:00", "12:00 AM"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_time_serial(c.serial, TimeFormat::H24), c.h24) << c.serial;
    EXPECT_EQ(format_time_serial(c.serial, TimeFormat::H12), c.h12) << c.serial;
  }
}

// Decimals are clamped to 0..17: 40 gives seventeen digits of 1/3 as a double, and -3 gives 0, so
// 2.5 + 0.5 floors to 3 with no fraction. 1e-17 at 17 decimals scales to 1, giving sixteen zeros
// and a 1.
TEST(FixedDecimalParts, SplitsAndGroups) {
  const struct {
    double number;
    int decimals;
    char grouping;
    std::string_view integer;
    std::string_view fraction;
    bool has_fraction;
  } cases[] = {
      {1234567.0, 0, ',', "1,234,567", "", false},
      {123.0, 2, ',', "123", "00", true},
      {1234.0, 2, '.', "1.234", "00", true},
      {0.125, 2, ',', "0", "13", true},
      {0.05, 2, ',', "0", "05", true},
      {0.004, 2, ',', "0", "00", true},
      {1e-17, 17, ',', "0", "00000000000000001", true},
      {999999.999, 2, ',', "1,000,000", "00", true},
      {1.005, 2, ',', "1", "00", true},  // 1.005 is below the tie in binary
      {0.5, 0, ',', "1", "", false},
      {1.0 / 3, 40, ',', "0", "33333333333333331", true},  // at most 17 decimals
      {2.5, -3, ',', "3", "", false},
  };
  for (const auto& c : cases) {
    const FixedDecimalParts parts = fixed_decimal_parts(c.number, c.decimals, c.grouping);
    EXPECT_EQ(parts.integer_digits, c.integer) << c.number;
    EXPECT_EQ(parts.has_fraction, c.has_fraction) << c.number;
    EXPECT_EQ(parts.fraction_digits, c.fraction) << c.number;
  }
}

// Formulas and the General display must agree on every special case, negative zero, NaN and the
// infinities included.
TEST(GeneralNumberText, MatchesTheDisplayOfGeneral) {
  for (const double x : {0.0, -0.0, 1.5, -1234.25, 1e15, 1e-11, kNaN, kInf, 1e308}) {
    EXPECT_EQ(general_number_text(x), format_cell_value(x, kGeneral));
  }
}

// Five error codes checked by name alone; the display tables above use others.
TEST(ErrorValueName, EveryCode) {
  EXPECT_EQ(error_value_name(ErrorValue::Name), "#NAME?");
  EXPECT_EQ(error_value_name(ErrorValue::Ref), "#REF!");
  EXPECT_EQ(error_value_name(ErrorValue::Value), "#VALUE!");
  EXPECT_EQ(error_value_name(ErrorValue::NA), "#N/A");
  EXPECT_EQ(error_value_name(ErrorValue::Num), "#NUM!");
}

}  // namespace
}  // namespace cadrel
