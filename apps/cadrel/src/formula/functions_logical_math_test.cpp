#include <gtest/gtest.h>

#include "formula/functions_test_fixture.h"

namespace cadrel {
namespace {

using testing::Cells;
using testing::expect_cases;

TEST(LogicalFunctions, Conditionals) {
  expect_cases({
      {{}, "=IF(1,\"y\")", "y"},
      {{}, "=IF(0,\"y\")", "FALSE"},
      {{}, "=IF(\"no\",\"y\",\"n\")", "y"},
      {{}, "=IF(\" false \",\"y\",\"n\")", "y"},  // only the exact word (any case) is false
      {{}, "=IF(\"false\",\"y\",\"n\")", "n"},
      {{}, "=IF(A9,\"y\",\"n\")", "n"},
      {{}, "=IF(1/0,1,2)", "#DIV/0!"},
      {{}, "=IF(1,2,1/0)", "2"},  // the branch not taken is not evaluated
      {{}, "=IF(1)", "#ERROR!"},
      {{}, "=IFS(FALSE,1)", "#N/A"},
      {{}, "=IFS(FALSE,1,TRUE,2)", "2"},
      {{}, "=IFS(1/0,1,TRUE,2)", "#DIV/0!"},
      {{}, "=IFS()", "#N/A"},
      {{}, "=IFNA(1/0,5)", "#DIV/0!"},
      {{}, "=IFNA(MATCH(1,A1:A2,0),5)", "5"},
      {{}, "=IFERROR(1/0,5)", "5"},
      {{}, "=IFERROR(1/0)", "#ERROR!"},
      {{}, "=SWITCH(2,1,\"a\",2,\"b\")", "b"},
      {{}, "=SWITCH(3,1,\"a\",\"z\")", "z"},
      {{}, "=SWITCH(3,1,\"a\")", "#N/A"},
      {{}, "=SWITCH(\"B\",\"b\",1)", "1"},
      {{}, "=SWITCH(\"1\",1,\"x\")", "x"},
      {{}, "=SWITCH(1/0,1,\"a\",\"#DIV/0!\",\"e\")", "e"},  // an error subject is matched by its text
      {{}, "=SWITCH()", "#ERROR!"},
      {{}, "=TRUE(1/0)", "TRUE"},
      {{}, "=FALSE()", "FALSE"},
  });
}

TEST(LogicalFunctions, TruthLists) {
  const Cells one_and_empty = {{"A1", "1"}};
  expect_cases({
      {{}, "=AND()", "TRUE"},
      {{}, "=OR()", "FALSE"},
      {{}, "=AND(1,\"abc\")", "TRUE"},  // a text that is no number is skipped
      {one_and_empty, "=AND(A1:A2)", "FALSE"},  // the empty cell is false
      {one_and_empty, "=AND(A1:A1048576)", "FALSE"},
      {one_and_empty, "=OR(A2:A1048576)", "FALSE"},
      {{}, "=OR(\"TRUE\")", "FALSE"},
      {{}, "=OR(\"1\")", "TRUE"},
      {{}, "=XOR(TRUE,TRUE,TRUE)", "TRUE"},
      {{}, "=XOR(TRUE,TRUE)", "FALSE"},
      {{}, "=AND(FALSE,1/0)", "#DIV/0!"},  // no short cut: every argument is walked
      {{}, "=NOT(0)", "TRUE"},
      {{}, "=NOT(\"\")", "#VALUE!"},
      {{}, "=NOT(1/0)", "#VALUE!"},
      {{}, "=NOT(1,2)", "#ERROR!"},
      {{}, "=NOT(SQRT(-1))", "FALSE"},
  });
}

TEST(MathFunctions, OneArgumentShape) {
  expect_cases({
      {{}, "=ABS()", "#ERROR!"},
      {{}, "=ABS(\"-3\")", "3"},
      {{}, "=ABS(\"x\")", "#VALUE!"},
      {{}, "=ABS(1/0)", "#DIV/0!"},
      {{}, "=SQRT(-1)", "#NUM!"},
      {{}, "=INT(-2.5)", "-3"},
      {{}, "=FLOOR(2.7,5)", "2"},  // no significance argument
      {{}, "=CEILING(2.1)", "3"},
      {{}, "=SIGN(0)", "1"},
      {{}, "=SIGN(-0.5)", "-1"},
      {{}, "=EXP(0)", "1"},
      {{}, "=LN(0)", "-∞"},
      {{}, "=LOG10(1000)", "3"},
      {{}, "=LOG(100)", "2"},
      {{}, "=LOG(8,2)", "3"},
      {{}, "=LOG(100,\"x\")", "2"},
      {{}, "=LOG()", "-∞"},
      {{}, "=LOG(8,1)", "∞"},
      {{}, "=PI()", "3.1415926536"},
  });
}

TEST(MathFunctions, RoundingFamily) {
  expect_cases({
      {{}, "=ROUND(2.5)", "3"},
      {{}, "=ROUND(-2.5)", "-3"},
      {{}, "=ROUND(1234.5678,-2)", "1200"},
      {{}, "=ROUND(1234.5678,2)", "1234.57"},
      {{}, "=ROUNDUP(-1.21,1)", "-1.3"},
      {{}, "=ROUNDDOWN(-1.29,1)", "-1.2"},
      {{}, "=TRUNC(9.99)", "9"},
      {{}, "=ROUND(1.55,\"a\")", "2"},
      {{}, "=ROUND(1.55,1/0)", "2"},
      {{}, "=ROUND()", "#ERROR!"},
      {{}, "=ROUND(\"x\",1)", "#VALUE!"},
      {{}, "=ROUND(5,9999)", "5"},
      // Scaling 1E300 by 1E10 overflows; the number is its own result.
      {{}, "=ROUND(1E300,10)=1E300", "TRUE"},
      {{}, "=ROUNDUP(-1E300,20)=-1E300", "TRUE"},
      {{}, "=ROUND(1E-300,-308)", "0"},
  });
}

// The rounding family decides on the 15 significant digits the scaled number
// shows, not on the binary noise below them: 1.005 is held as
// 1.00499999999999989..., yet rounds to 1.01 as typed. Each result is the
// double nearest the decimal it names.
TEST(MathFunctions, RoundingDecidesOnTheDigitsTheNumberShows) {
  const struct {
    const char* formula;
    double expected;
  } cases[] = {
      {"=ROUND(1.005,2)", 1.01},
      {"=ROUND(2.675,2)", 2.68},
      {"=ROUND(0.285,2)", 0.29},
      {"=ROUND(1.255,2)", 1.26},
      {"=ROUND(-1.005,2)", -1.01},
      {"=ROUNDUP(1.005,2)", 1.01},
      {"=ROUNDDOWN(1.005,2)", 1},  // 1.005 shows its third decimal: down drops it
      {"=ROUNDDOWN(0.29,2)", 0.29},  // 0.29 * 100 is 28.999999999999996
      {"=ROUNDDOWN(0.3*3,1)", 0.9},  // 0.8999999999999999 shows as 0.9
      {"=TRUNC(0.3*3,1)", 0.9},
      {"=ROUNDUP(0.3*3,1)", 0.9},
      {"=ROUND(2.49999999999999)", 2},  // fifteen digits, all shown: below the half
      // 1E15+0.5 has sixteen digits before its fraction; fifteen show, and
      // they read 1000000000000000, so no mode moves it.
      {"=ROUND(1E15+0.5)", 1e15},
      {"=ROUNDUP(1E15+0.5)", 1e15},
      // A whole number has nothing left to round: every digit stays.
      {"=ROUND(1E15+1)", 1e15 + 1},
      {"=ROUND(12345678901234567)", 12345678901234567.0},
      {"=ROUNDDOWN(4503599627370497,2)", 4503599627370497.0},
      // The examples every spreadsheet agrees on.
      {"=ROUND(2.5)", 3},
      {"=ROUND(-2.5)", -3},
      {"=ROUND(1234.5678,-2)", 1200},
      {"=ROUND(1234.5678,2)", 1234.57},
      {"=ROUNDUP(-1.21,1)", -1.3},
      {"=ROUNDDOWN(-1.29,1)", -1.2},
      {"=TRUNC(9.99)", 9},
      {"=TRUNC(-9.99)", -9},
      {"=ROUND(0.0000123456,7)", 0.0000123},
  };
  for (const auto& c : cases) {
    const CellValue value = testing::value_in_sheet({}, c.formula);
    ASSERT_TRUE(std::holds_alternative<double>(value)) << c.formula;
    EXPECT_EQ(std::get<double>(value), c.expected) << c.formula;
  }
}

TEST(MathFunctions, ModAndPower) {
  expect_cases({
      {{}, "=MOD(-1,3)", "2"},
      {{}, "=MOD(1,-3)", "-2"},
      {{}, "=MOD(5,0)", "#DIV/0!"},
      {{}, "=MOD(5)", "#ERROR!"},
      {{}, "=MOD(1/0,\"x\")", "#DIV/0!"},
      {{}, "=MOD(\"x\",1/0)", "#DIV/0!"},  // errors before missing numbers
      {{}, "=POWER(2,0.5)", "1.4142135624"},
      {{}, "=POWER(2,0.5)=1.4142135623730951", "TRUE"},
      {{}, "=POWER(0,-1)", "∞"},
      {{}, "=POWER(-8,1/3)", "#NUM!"},
      {{}, "=POWER(2,3,4)", "#ERROR!"},
  });
}

}  // namespace
}  // namespace cadrel
