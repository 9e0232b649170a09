/*
 * Checks how parse_typed_input turns typed text into the raw text to store and a suggested format,
 * and how number_to_input_text and parse_number_text round-trip doubles. Most tests pass a table
 * of TypedCase rows to expect_cases, which parses each row with its default currency and compares
 * the raw text and the format. The number tests require canonical text with no exponent or
 * grouping that reads back as the same double.
 */
#include "model/typed_input.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace cadrel {
namespace {

// One expectation. The default currency decides which currency a shared symbol such as $ or ¥
// stands for, and it is USD unless a row names another.
struct TypedCase {
  std::string_view typed;
  std::string_view raw;
  NumberFormat format;
  Currency default_currency = Currency::USD;
};

constexpr NumberFormat kGeneral = NumberFormat::general();
constexpr NumberFormat kNumber = NumberFormat::number();
constexpr NumberFormat kText = NumberFormat::text();
constexpr NumberFormat kPercent = NumberFormat::percent();
constexpr NumberFormat kDate = NumberFormat::date(DateFormat::ISO);
constexpr NumberFormat kTime = NumberFormat::time(TimeFormat::H24);
constexpr NumberFormat kBoolean = NumberFormat::boolean();
constexpr NumberFormat usd = NumberFormat::currency(Currency::USD);
constexpr NumberFormat eur = NumberFormat::currency(Currency::EUR);

// Formats are compared through format_key_text. Each failure names the typed text in brackets, so
// stray leading or trailing spaces stay visible.
void expect_cases(std::initializer_list<TypedCase> cases) {
  for (const TypedCase& c : cases) {
    const TypedInput got = parse_typed_input(c.typed, c.default_currency);
    EXPECT_EQ(got.raw, c.raw) << "typed: [" << c.typed << "]";
    EXPECT_EQ(format_key_text(got.number_format), format_key_text(c.format)) << "typed: [" << c.typed << "]";
  }
}

// A leading space stops a formula, so " =1" is stored as typed under General. Before an apostrophe
// the space is trimmed, so " ' 12" stores "' 12". Text made only of white space is stored
// untrimmed.
TEST(TypedInput, FormulasEmptyAndForcedTextKeepTheirText) {
  expect_cases({
      {"=a1+1", "=a1+1", kGeneral},
      {" =1", " =1", kGeneral},  // raw is untrimmed
      {"", "", kGeneral},
      {"   ", "   ", kGeneral},
      {"'=1+2", "'=1+2", kText},  // the apostrophe stays: the input reads as text
      {"'007", "'007", kText},
      {" ' 12", "' 12", kText},  // spaces after the apostrophe stay
      {"'", "'", kText},       // a lone apostrophe is ordinary text
  });
}

// TRUE and FALSE in any letter case, with white space around them, become booleans stored in upper
// case; other words such as yes stay text.
TEST(TypedInput, BooleansInAnyCase) {
  expect_cases({
      {"true", "TRUE", kBoolean},
      {"tRuE", "TRUE", kBoolean},
      {" False ", "FALSE", kBoolean},
      {"yes", "yes", kText},
  });
}

// Numbers are stored as canonical text, with the plus sign, leading zeros and exponent removed:
// "007" gives "7" and "1e3" gives "1000". Parentheses negate, so "(-12)" gives "12". Commas
// between digits suggest Number, while a comma elsewhere is dropped and leaves the format at
// General.
TEST(TypedInput, Numbers) {
  expect_cases({
      {"  42  ", "42", kGeneral},
      {"007", "7", kGeneral},
      {"1e3", "1000", kGeneral},
      {"1e-5", "0.00001", kGeneral},
      {"-5", "-5", kGeneral},
      {".5", "0.5", kGeneral},
      {"5.", "5", kGeneral},
      {"+5", "5", kGeneral},
      {"(12)", "-12", kGeneral},
      {"(-12)", "12", kGeneral},
      {"0.00000000001", "0.00000000001", kGeneral},  // every digit the number needs is stored
      {"0.1", "0.1", kGeneral},
      {"3.14159265358979", "3.14159265358979", kGeneral},
      {"-0", "0", kGeneral},
      {"inf", "inf", kGeneral},
      {"-Infinity", "-inf", kGeneral},
      {"nan", "NaN", kGeneral},
      {"1e400", "inf", kGeneral},  // overflow reads as infinity
      {"1e-400", "0", kGeneral},   // underflow as zero
      {"1,234", "1234", kNumber},
      {"1,2,3", "123", kNumber},
      {"(1,234.5)", "-1234.5", kNumber},
      {"12,", "12", kGeneral},  // the comma is not between two digits
      {",12", "12", kGeneral},
      // Forms a C library reader would take but the grammar does not.
      {"nan(1)", "nan(1)", kText},
      {"0x10", "0x10", kText},
      {"1e", "1e", kText},
      {".", ".", kText},
      {"e5", "e5", kText},
      {"1 2", "1 2", kText},
      {"++1", "++1", kText},
      {"12abc", "12abc", kText},
  });
}

// A trailing percent sign, with a space before it or not, divides by 100: "12.5 %" stores 0.125,
// and "(5)%" stores -0.05.
TEST(TypedInput, Percentages) {
  expect_cases({
      {"50%", "0.5", kPercent},
      {"(5)%", "-0.05", kPercent},
      {"12.5 %", "0.125", kPercent},
      {"5%%", "5%%", kText},
      {"%", "%", kText},
  });
}

// Currency codes match in upper case only and may come before or after the amount. A sign or
// parenthesis must follow the symbol, so "$-12" is an amount and "-$12" is text. Commas are
// dropped even in European style, so "1.234,56 €" stores 1.23456.
TEST(TypedInput, CurrencyAmounts) {
  expect_cases({
      {"$1,234.50", "1234.5", usd},
      {"$(12)", "-12", usd},
      {"$-12", "-12", usd},
      {"-$12", "-$12", kText},
      {"($12)", "($12)", kText},
      {"12 EUR", "12", eur},
      {"\u20AC12", "12", eur},
      {"CHF 12", "12", NumberFormat::currency(Currency::CHF)},
      {"12 eur", "12 eur", kText},
      {"usd 5", "usd 5", kText},
      {"1.234,56 \u20AC", "1.23456", eur},  // commas are dropped, the point stays
      {"USD abc", "USD abc", kText},         // the code matched; no symbol is tried
      {"$", "$", kText},
      {"\u00A3 7", "7", NumberFormat::currency(Currency::GBP)},
      {"\u00A5500", "500", NumberFormat::currency(Currency::JPY)},
      {"\u20B9 10", "10", NumberFormat::currency(Currency::INR)},
      {"10 JPY", "10", NumberFormat::currency(Currency::JPY)},
  });
}

// $ follows a CAD or AUD default but reads as USD under a EUR default; ¥ is CNY under a CNY
// default and JPY under USD.
TEST(TypedInput, SymbolsFollowTheDefaultCurrency) {
  expect_cases({
      {"$5", "5", NumberFormat::currency(Currency::CAD), Currency::CAD},
      {"$5", "5", NumberFormat::currency(Currency::AUD), Currency::AUD},
      {"$5", "5", usd, Currency::EUR},
      {"\u00A55", "5", NumberFormat::currency(Currency::CNY), Currency::CNY},
      {"\u00A55", "5", NumberFormat::currency(Currency::JPY), Currency::USD},
      {"\u20AC5", "5", eur, Currency::EUR},
      {"5", "5", kGeneral, Currency::EUR},
  });
}

// Dates store their serial day, 45356 for 2024-03-05. Slashes are read month first, and day first
// when the month would exceed 12. A day past the month's end rolls over: "2024-02-30" gives 45352,
// which is 1 March 2024.
TEST(TypedInput, Dates) {
  expect_cases({
      {"2024-03-05", "45356", kDate},
      {"2024-3-5", "45356", kDate},
      {"+2024-03-05", "45356", kDate},
      {"2024 - 03 - 05", "45356", kDate},  // each part is trimmed
      {"1-2-3", "-693560", kDate},         // the year 1
      {"2024-02-30", "45352", kDate},      // runs into March
      {"2024-13-01", "2024-13-01", kText},
      {"0-01-01", "0-01-01", kText},
      {"10000-01-01", "10000-01-01", kText},
      {"2024-03-05-1", "2024-03-05-1", kText},
      {"3/5/2024", "45356", kDate},   // month first
      {"13/5/2024", "45425", kDate},  // day first when month first fails
      {"13/13/2024", "13/13/2024", kText},
      {"1/2/3/4", "1/2/3/4", kText},
      {"1/2", "1/2", kText},
      {"1/2/24", "-685192", kDate},  // two-digit years are literal
  });
}

// An AM or PM suffix, all upper or all lower case, needs an hour from 1 to 12, and 12 AM is
// midnight. Without a suffix the hour runs from 0 to 23; minutes and seconds run from 0 to 59.
TEST(TypedInput, Times) {
  expect_cases({
      {"9:30", "0.3958333333333333", kTime},
      {"9:30 pm", "0.8958333333333334", kTime},
      {"9:30PM", "0.8958333333333334", kTime},
      {"12:00 AM", "0", kTime},
      {"12:00 PM", "0.5", kTime},
      {"10:20:30", "0.4309027777777778", kTime},
      {"23:59:59", "0.999988425925926", kTime},
      {"0:30 PM", "0:30 PM", kText},  // hour 0 with a suffix
      {"13:00 PM", "13:00 PM", kText},
      {"24:00", "24:00", kText},
      {"1:60", "1:60", kText},
      {"1:00:60", "1:00:60", kText},
      {"9:30 Pm", "9:30 Pm", kText},  // suffixes match in exact case
      {"1:2:3:4", "1:2:3:4", kText},
  });
}

// A typed time stores the double nearest its exact fraction of a day (the
// seconds over 86400, divided once, correctly rounded), so that hours
// computed from it come out whole: 11:00 times 24 is 11, not 10.9999999992.
TEST(TypedInput, TimesStoreTheNearestDoubleToTheirFractionOfADay) {
  const struct {
    std::string_view typed;
    std::int64_t seconds;
    std::string_view raw;
  } cases[] = {
      {"00:01", 60, "0.0006944444444444445"},
      {"11:00", 11 * 3600, "0.4583333333333333"},
      {"17:20", 17 * 3600 + 20 * 60, "0.7222222222222222"},
      {"23:59:59", 86399, "0.999988425925926"},
      {"11:00 PM", 23 * 3600, "0.9583333333333334"},
      {"0:00:01", 1, "0.000011574074074074073"},  // the smallest step keeps its digits too
  };
  for (const auto& c : cases) {
    const TypedInput got = parse_typed_input(c.typed, Currency::USD);
    EXPECT_EQ(got.raw, c.raw) << c.typed;
    // Both seconds and 86400 are exact doubles, so one division gives the correctly rounded
    // fraction, and the stored text must read back as exactly that value.
    EXPECT_EQ(parse_number_text(got.raw), static_cast<double>(c.seconds) / 86400.0) << c.typed;
  }
  EXPECT_EQ(*parse_number_text(parse_typed_input("11:00", Currency::USD).raw) * 24, 11.0);
}

// Trimming uses the Unicode white-space set, so a no-break, ideographic or em space is removed
// before parsing.
TEST(TypedInput, UnicodeWhiteSpaceIsTrimmed) {
  expect_cases({
      {"\u00A042\u3000", "42", kGeneral},
      {"\u2003$5", "5", usd},
  });
}

// Examples: 1e20 is written with all 21 digits, 0.1 + 0.2 needs 17 significant digits, and NaN of
// either sign is written as "NaN". The largest double is written as 309 integer digits.
TEST(NumberToInputText, CanonicalForms) {
  const struct {
    double number;
    std::string_view text;
  } cases[] = {
      {0.5, "0.5"},
      {0.1, "0.1"},
      {1.0 / 3, "0.3333333333333333"},
      {2.0 / 3, "0.6666666666666666"},
      {1e20, "100000000000000000000"},
      {1e15, "1000000000000000"},
      {999999999999999.0, "999999999999999"},
      {1e15 + 0.5, "1000000000000000.5"},
      {-3, "-3"},
      {-0.0, "0"},
      {1e-11, "0.00000000001"},
      {-1e-11, "-0.00000000001"},
      {0.1 + 0.2, "0.30000000000000004"},  // not 0.3: that is another double
      {1.00000000005, "1.00000000005"},
      {131071.99999999999, "131071.99999999999"},
      {123456789.123456789, "123456789.12345679"},  // 17 significant digits at most
      {45356.0 + 39600.0 / 86400.0, "45356.458333333336"},  // 2024-03-05 11:00
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {-std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
  };
  for (const auto& c : cases) EXPECT_EQ(number_to_input_text(c.number), c.text) << c.number;
  const std::string max_text = number_to_input_text(std::numeric_limits<double>::max());
  EXPECT_EQ(max_text.size(), 309u);
  EXPECT_EQ(max_text.substr(0, 6), "179769");
}

// Every finite double's canonical text reads back as that double (a negative
// zero as zero), with no exponent and no grouping.
TEST(NumberToInputText, EveryFiniteNumberReadsBackAsItself) {
  // The cases cover the edges of the range: the largest and smallest normal doubles, a negative
  // denormal, integers around 2^52 and 2^53, and the neighbours one step from 1 and 0.5.
  const double cases[] = {0.1,
                          1.0 / 3,
                          -2.0 / 3 * 1e-300,
                          6.02e23,
                          1e23,
                          12345678.9,
                          4503599627370497.0,
                          9007199254740993.0,
                          std::numeric_limits<double>::max(),
                          std::numeric_limits<double>::min(),
                          -std::numeric_limits<double>::denorm_min(),
                          std::nextafter(1.0, 2.0),
                          std::nextafter(0.5, 0.0)};
  for (const double x : cases) {
    const std::string text = number_to_input_text(x);
    EXPECT_EQ(text.find_first_of("eE,"), std::string::npos) << text;
    EXPECT_EQ(parse_number_text(text), x) << text;
    // Writing the read-back value again gives the same text, so canonical text never changes when
    // it is stored a second time.
    EXPECT_EQ(number_to_input_text(*parse_number_text(text)), text) << "canonical once written: " << text;
  }
}

// Empty text and bare parentheses give no value; a comma that is not between digits is skipped, as
// in " , 12".
TEST(ParseNumberText, RoundTripsTheCanonicalText) {
  for (const double x : {0.1, 123.456, -98765.4321, 1e20, 4503599627370497.0}) {
    const auto back = parse_number_text(number_to_input_text(x));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, x);
  }
  EXPECT_FALSE(parse_number_text("").has_value());
  EXPECT_FALSE(parse_number_text("()").has_value());
  EXPECT_EQ(parse_number_text(" , 12"), 12.0);
  EXPECT_TRUE(std::isnan(*parse_number_text("NaN")));
}

// Only ranges are checked: year 1 to 9999, month 1 to 12 and day 1 to 31. This matches 2024-02-30
// being accepted in the date tests.
TEST(IsValidDateParts, Bounds) {
  EXPECT_TRUE(is_valid_date_parts(1, 1, 1));
  EXPECT_TRUE(is_valid_date_parts(9999, 12, 31));
  EXPECT_TRUE(is_valid_date_parts(2023, 2, 31));  // no month-length check
  EXPECT_FALSE(is_valid_date_parts(0, 1, 1));
  EXPECT_FALSE(is_valid_date_parts(10000, 1, 1));
  EXPECT_FALSE(is_valid_date_parts(2024, 0, 1));
  EXPECT_FALSE(is_valid_date_parts(2024, 13, 1));
  EXPECT_FALSE(is_valid_date_parts(2024, 1, 0));
  EXPECT_FALSE(is_valid_date_parts(2024, 1, 32));
}

}  // namespace
}  // namespace cadrel
