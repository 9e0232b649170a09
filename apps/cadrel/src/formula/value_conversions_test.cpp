/*
 * Checks how formulas see values: text-to-number reading through the decimal grammar, text and
 * truth conversions, literal input, comparisons, and saturating whole numbers. The literal-input
 * rows and the plain-decimal list together cover both ways value_from_input can read a number: the
 * short plain-digit path and the full grammar. The plain-digit path must agree with the grammar
 * bit for bit.
 */
#include "formula/value_conversions.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "model/decimal_number.h"

namespace cadrel {
namespace {

// Texts become numbers through the model's one decimal grammar, whose
// boundary table lives beside it; these rows show the engine uses it, where a
// long mantissa once decided the magnitude differently.
TEST(ValueConversions, TextsReadThroughTheDecimalGrammar) {
  // A "1" followed by 400 zeros is 1e400, so with "e-5" it is 1e395, past the largest double,
  // giving infinity. "0." plus 400 zeros plus "1" is 1e-401; times 1e5 it is 1e-396, below the
  // smallest subnormal, so it gives 0.
  const std::string zeros(400, '0');
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(value_to_number(CellValue{"1" + zeros + "e-5"}), inf);
  EXPECT_EQ(value_to_number(CellValue{"0." + zeros + "1e5"}), 0.0);
  EXPECT_EQ(value_to_number(CellValue{std::string(" 1e400 ")}), inf);
  // At over 16 characters these skip the plain-decimal path, so the grammar alone decides.
  EXPECT_EQ(value_from_input("1" + zeros + "e-5"), CellValue{inf});
  EXPECT_EQ(value_from_input("0." + zeros + "1e5"), CellValue{0.0});
}

TEST(ValueConversions, NumberTextTruth) {
  EXPECT_EQ(value_to_number(CellValue{}), 0.0);
  EXPECT_EQ(value_to_number(CellValue{std::string(" 10 ")}), 10.0);
  // A no-break space and an ideographic space are trimmed through the Unicode path, since their
  // end bytes are non-ASCII.
  EXPECT_EQ(value_to_number(CellValue{std::string("\u00a010\u3000")}), 10.0);  // Unicode trim
  EXPECT_EQ(value_to_number(CellValue{std::string("1,000")}), std::nullopt);
  EXPECT_EQ(value_to_number(CellValue{true}), 1.0);
  EXPECT_EQ(value_to_number(CellValue{ErrorValue::NA}), std::nullopt);

  EXPECT_EQ(value_to_text(CellValue{}), "");
  EXPECT_EQ(value_to_text(CellValue{1.5}), "1.5");
  EXPECT_EQ(value_to_text(CellValue{false}), "FALSE");
  EXPECT_EQ(value_to_text(CellValue{ErrorValue::NA}), "#N/A");

  EXPECT_FALSE(value_is_truthy(CellValue{}));
  // NaN != 0 holds, so NaN is true. -0.0 == 0 holds, so negative zero is false.
  EXPECT_TRUE(value_is_truthy(CellValue{std::nan("")}));
  EXPECT_FALSE(value_is_truthy(CellValue{-0.0}));
  EXPECT_TRUE(value_is_truthy(CellValue{std::string("true")}));
  EXPECT_FALSE(value_is_truthy(CellValue{std::string("fAlSe")}));
  EXPECT_TRUE(value_is_truthy(CellValue{std::string(" FALSE")}));  // no trimming
  EXPECT_FALSE(value_is_truthy(CellValue{std::string()}));
  EXPECT_TRUE(value_is_truthy(CellValue{std::string("no")}));
  EXPECT_FALSE(value_is_truthy(CellValue{ErrorValue::Value}));
}

TEST(ValueConversions, LiteralInputs) {
  struct Row {
    const char* raw;
    CellValue value;
  } rows[] = {
      {"12.5%", 0.125}, {"50 %", 0.5}, {" 7 ", 7.0}, {"1e3", 1000.0}, {"true", true}, {" False ", false},
      {"inf", std::numeric_limits<double>::infinity()}, {"1,000", std::string("1,000")},
      {" abc ", std::string(" abc ")},  // text keeps its spaces
      {"   ", CellValue{}}, {"", CellValue{}}, {"%", std::string("%")}, {"5%%", std::string("5%%")},
      {"fal\u017fe", false},  // long s upper-cases to S
      {"'007", std::string("007")}, {"'=1+2", std::string("=1+2")}, {"''x", std::string("'x")},  // forced text
      {"'", std::string("'")},
  };
  for (const Row& row : rows) EXPECT_EQ(value_from_input(row.raw), row.value) << row.raw;
}

// Plain decimals are the commonest literals and are read on a short path;
// every one must be the grammar's number bit for bit, and anything the short
// path must not take (16 digits, a second ".", a sign, an exponent, spaces)
// still reads as the grammar says.
TEST(ValueConversions, PlainDecimalsAreTheGrammarsNumbers) {
  // The 16-digit texts, and the one past 2^53, fail the plain-decimal digit limit and are read by
  // the grammar. Their expected values come from the grammar, so both paths are checked against
  // the same number.
  const char* texts[] = {
      "0", "7", "007", "12345", "100000", "1.5", "0.1", "0.3", "5.", ".5", "3.14159", "0.000000000000001",
      "123456789012345",       // 15 digits: exact
      "1234567890123456",      // 16 digits: the grammar's rounding
      "9007199254740993",      // past 2^53
      "12345678901234.5", "1234567890123.45678", ".123456789012345", ".1234567890123456",
      "99999999999999.9", "1.2.3", "-4", "+4", "1e3", " 5", "5 ", "5%", ".", "", "1,5",
  };
  for (const char* text : texts) {
    const std::optional<double> want = parse_decimal_number(text);
    const CellValue got = value_from_input(text);
    // When the grammar rejects a text, the input must not become a number. The exception is a text
    // with "%" or a space, which value_from_input may still read after trimming or as a percent,
    // as with " 5" and "5%".
    if (!want) {
      EXPECT_FALSE(std::holds_alternative<double>(got) && std::string(text).find_first_of("% ") == std::string::npos)
          << text;
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<double>(got)) << text;
    // Comparing bit patterns catches a difference in the last bit and a sign difference on zero,
    // both of which == would miss.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(std::get<double>(got)), std::bit_cast<std::uint64_t>(*want)) << text;
  }
}

TEST(ValueConversions, Comparisons) {
  // The parameters are taken by value, so plain literals convert to CellValue at the call.
  auto cmp = [](BinaryOp op, CellValue a, CellValue b) { return compare_values(op, a, b); };
  EXPECT_EQ(cmp(BinaryOp::Eq, CellValue{}, 0.0), CellValue{true});
  EXPECT_EQ(cmp(BinaryOp::Eq, CellValue{}, false), CellValue{true});
  // TRUE reads as 1 and "1" as 1, so a Bool equals a text through numbers.
  EXPECT_EQ(cmp(BinaryOp::Eq, true, std::string("1")), CellValue{true});
  EXPECT_EQ(cmp(BinaryOp::Eq, std::string(" 10 "), 10.0), CellValue{true});
  EXPECT_EQ(cmp(BinaryOp::Lt, std::string("apple"), std::string("banana")), CellValue{true});
  // 'Z' is 0x5A and 'a' is 0x61, so byte order puts "Zebra" first.
  EXPECT_EQ(cmp(BinaryOp::Lt, std::string("Zebra"), std::string("apple")), CellValue{true});
  EXPECT_EQ(cmp(BinaryOp::Lt, std::string("ab"), std::string("abc")), CellValue{true});
  EXPECT_EQ(cmp(BinaryOp::Gt, std::string("\u00e9"), std::string("z")), CellValue{true});  // bytes unsigned
  EXPECT_EQ(cmp(BinaryOp::Eq, std::nan(""), 1.0), CellValue{ErrorValue::Value});
  EXPECT_EQ(cmp(BinaryOp::Ne, std::string("a"), std::string("A")), CellValue{true});

  EXPECT_TRUE(lookup_values_equal(std::string("b"), std::string("B")));
  EXPECT_TRUE(lookup_values_equal(std::string("1"), 1.0));
  EXPECT_TRUE(lookup_values_equal(CellValue{}, 0.0));
  // Lookup equality folds ASCII case only, so accented capitals and small letters differ.
  EXPECT_FALSE(lookup_values_equal(std::string("\u00e9"), std::string("\u00c9")));  // ASCII only
  EXPECT_TRUE(lookup_value_le(std::string("\u00c9"), std::string("\u00e9")));       // Unicode lower case
  EXPECT_TRUE(lookup_value_le(std::string("B"), std::string("c")));
  // NaN <= 1 is false, and lookups have no #VALUE! path.
  EXPECT_FALSE(lookup_value_le(std::nan(""), 1.0));
}

TEST(ValueConversions, WholeNumbersAndCounts) {
  EXPECT_EQ(whole_number(2.9), 2);
  EXPECT_EQ(whole_number(-2.9), -2);
  EXPECT_EQ(whole_number(std::nan("")), 0);
  // 1e300 is beyond the int64 range, so it saturates instead of overflowing the cast.
  EXPECT_EQ(whole_number(1e300), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(whole_number(-1e300), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(count_to_number(5), 5.0);
  EXPECT_EQ(count_to_number(1ULL << 40), 4294967295.0);
}

}  // namespace
}  // namespace cadrel
