#include "model/decimal_number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace cadrel {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// The boundaries of the grammar and of the double range. Every place that
// reads a number from a text goes through this one function, so this table
// is what typed input, formulas, the file readers and the commands agree on.
TEST(DecimalNumber, BoundaryTable) {
  const std::string zeros(400, '0');
  struct Row {
    std::string text;
    std::optional<double> number;
  } rows[] = {
      {"5", 5}, {"5.", 5}, {".5", 0.5}, {"5.25", 5.25}, {"+3", 3}, {"-3", -3}, {"-.5", -0.5}, {"007", 7},
      {"1e3", 1000}, {"1E+3", 1000}, {"2.5e-1", 0.25}, {"0.1", 0.1}, {"0.30000000000000004", 0.30000000000000004},
      // 15 digits take the exact fast path; 16 and more are rounded once.
      {"123456789012345", 123456789012345.0}, {"123456789012345.6", 123456789012345.6},
      {"99999999999999.9", 99999999999999.9}, {"000000000000000001", 1.0}, {"0.000000000000001", 1e-15},
      {"1234567890123456789", 1234567890123456789.0},
      {"9007199254740993", 9007199254740992.0},  // beyond 2^53: ties to even
      {"12345678901234567", 12345678901234568.0},
      // The ends of the double range.
      {"1.7976931348623157e308", std::numeric_limits<double>::max()},
      {"1.7976931348623159e308", kInf},  // rounds past the largest double
      {"1e400", kInf}, {"-1e400", -kInf}, {"1e999999999999", kInf},
      {"4.9406564584124654e-324", std::numeric_limits<double>::denorm_min()},
      {"2e-324", 0.0},  // below half the smallest subnormal
      {"1e-400", 0.0}, {"1e-999999999999", 0.0},
      // Long mantissas: the exponent of the first significant digit decides.
      {"1" + zeros + "e-5", kInf},          // about 1e395
      {"1" + zeros + "e-395", 1e5},         // in range after all
      {"0." + zeros + "1e5", 0.0},          // about 1e-396
      {"0." + zeros + "1e405", 1e4},        // in range after all
      {"-1" + zeros, -kInf}, {"0." + zeros + "1", 0.0}, {zeros + "2", 2.0}, {"0" + zeros + "e999999", 0.0},
      {"INF", kInf}, {"-Infinity", -kInf}, {"+inf", kInf},
      // Outside the grammar.
      {"", std::nullopt}, {".", std::nullopt}, {"+", std::nullopt}, {"-", std::nullopt}, {"1e", std::nullopt},
      {"1e+", std::nullopt}, {"e5", std::nullopt}, {".e5", std::nullopt}, {" 1", std::nullopt},
      {"1 ", std::nullopt}, {"1,000", std::nullopt}, {"0x10", std::nullopt}, {"1.2.3", std::nullopt},
      {"--1", std::nullopt}, {"+-1", std::nullopt}, {"infinit", std::nullopt}, {"nan(1)", std::nullopt},
      {"1e5.5", std::nullopt}, {"TRUE", std::nullopt}, {"$5", std::nullopt}, {"1\xC2\xA0", std::nullopt},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(parse_decimal_number(row.text), row.number) << row.text.substr(0, 40) << " (" << row.text.size() << " bytes)";
  }
  for (const char* nan : {"NaN", "-nan", "NAN"}) {
    const auto n = parse_decimal_number(nan);
    ASSERT_TRUE(n) << nan;
    EXPECT_TRUE(std::isnan(*n)) << nan;
  }
}

}  // namespace
}  // namespace cadrel
