#include "formula/value_conversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace cadrel {
namespace {

TEST(DecimalNumber, Grammar) {
  struct Row {
    const char* text;
    std::optional<double> number;
  } rows[] = {
      {"5", 5}, {"5.", 5}, {".5", 0.5}, {"5.25", 5.25}, {"+3", 3}, {"-3", -3}, {"1e3", 1000}, {"1E+3", 1000},
      {"2.5e-1", 0.25}, {"007", 7}, {"0.1", 0.1}, {"123456789012345", 123456789012345.0},
      {"1234567890123456789", 1234567890123456789.0}, {"0.30000000000000004", 0.30000000000000004},
      {"9007199254740993", 9007199254740992.0},  // beyond 2^53: rounded to even
      {"0.000000000000001", 1e-15}, {"123456789012345.6", 123456789012345.6}, {"-.5", -0.5},
      {"99999999999999.9", 99999999999999.9}, {"000000000000000001", 1.0},
      {"", std::nullopt}, {".", std::nullopt}, {"+", std::nullopt}, {"1e", std::nullopt}, {"1e+", std::nullopt},
      {" 1", std::nullopt}, {"1 ", std::nullopt}, {"1,000", std::nullopt}, {"0x10", std::nullopt},
      {"1.2.3", std::nullopt}, {"--1", std::nullopt}, {"e5", std::nullopt}, {"infinit", std::nullopt},
      {"1e400", std::numeric_limits<double>::infinity()}, {"-1e400", -std::numeric_limits<double>::infinity()},
      {"1e-400", 0.0}, {"INF", std::numeric_limits<double>::infinity()},
      {"-Infinity", -std::numeric_limits<double>::infinity()},
  };
  for (const Row& row : rows) EXPECT_EQ(parse_decimal_number(row.text), row.number) << row.text;
  auto nan = parse_decimal_number("NaN");
  ASSERT_TRUE(nan);
  EXPECT_TRUE(std::isnan(*nan));
}

TEST(ValueConversions, NumberTextTruth) {
  EXPECT_EQ(value_to_number(CellValue{}), 0.0);
  EXPECT_EQ(value_to_number(CellValue{std::string(" 10 ")}), 10.0);
  EXPECT_EQ(value_to_number(CellValue{std::string("\u00a010\u3000")}), 10.0);  // Unicode trim
  EXPECT_EQ(value_to_number(CellValue{std::string("1,000")}), std::nullopt);
  EXPECT_EQ(value_to_number(CellValue{true}), 1.0);
  EXPECT_EQ(value_to_number(CellValue{ErrorValue::NA}), std::nullopt);

  EXPECT_EQ(value_to_text(CellValue{}), "");
  EXPECT_EQ(value_to_text(CellValue{1.5}), "1.5");
  EXPECT_EQ(value_to_text(CellValue{false}), "FALSE");
  EXPECT_EQ(value_to_text(CellValue{ErrorValue::NA}), "#N/A");

  EXPECT_FALSE(value_is_truthy(CellValue{}));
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

TEST(ValueConversions, Comparisons) {
  auto cmp = [](BinaryOp op, CellValue a, CellValue b) { return compare_values(op, a, b); };
  EXPECT_EQ(cmp(BinaryOp::Eq, CellValue{}, 0.0), CellValue{true});
  EXPECT_EQ(cmp(BinaryOp::Eq, CellValue{}, false), CellValue{true});
  EXPECT_EQ(cmp(BinaryOp::Eq, true, std::string("1")), CellValue{true});
  EXPECT_EQ(cmp(BinaryOp::Eq, std::string(" 10 "), 10.0), CellValue{true});
  EXPECT_EQ(cmp(BinaryOp::Lt, std::string("apple"), std::string("banana")), CellValue{true});
  EXPECT_EQ(cmp(BinaryOp::Lt, std::string("Zebra"), std::string("apple")), CellValue{true});
  EXPECT_EQ(cmp(BinaryOp::Lt, std::string("ab"), std::string("abc")), CellValue{true});
  EXPECT_EQ(cmp(BinaryOp::Gt, std::string("\u00e9"), std::string("z")), CellValue{true});  // bytes unsigned
  EXPECT_EQ(cmp(BinaryOp::Eq, std::nan(""), 1.0), CellValue{ErrorValue::Value});
  EXPECT_EQ(cmp(BinaryOp::Ne, std::string("a"), std::string("A")), CellValue{true});

  EXPECT_TRUE(lookup_values_equal(std::string("b"), std::string("B")));
  EXPECT_TRUE(lookup_values_equal(std::string("1"), 1.0));
  EXPECT_TRUE(lookup_values_equal(CellValue{}, 0.0));
  EXPECT_FALSE(lookup_values_equal(std::string("\u00e9"), std::string("\u00c9")));  // ASCII only
  EXPECT_TRUE(lookup_value_le(std::string("\u00c9"), std::string("\u00e9")));       // Unicode lower case
  EXPECT_TRUE(lookup_value_le(std::string("B"), std::string("c")));
  EXPECT_FALSE(lookup_value_le(std::nan(""), 1.0));
}

TEST(ValueConversions, WholeNumbersAndCounts) {
  EXPECT_EQ(whole_number(2.9), 2);
  EXPECT_EQ(whole_number(-2.9), -2);
  EXPECT_EQ(whole_number(std::nan("")), 0);
  EXPECT_EQ(whole_number(1e300), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(whole_number(-1e300), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(count_to_number(5), 5.0);
  EXPECT_EQ(count_to_number(1ULL << 40), 4294967295.0);
}

}  // namespace
}  // namespace cadrel
