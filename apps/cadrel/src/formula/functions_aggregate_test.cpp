#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "formula/criteria.h"
#include "formula/functions_aggregate.h"
#include "formula/functions_test_fixture.h"

namespace cadrel {
namespace {

using testing::Cells;
using testing::expect_cases;

const Cells kMixed = {{"A1", "5"}, {"A2", "=\"5\""}, {"A3", "10"}};  // A4 stays empty

TEST(AggregateFunctions, NumericAggregates) {
  expect_cases({
      {{}, "=SIGN(SUM(A1:A3))", "-1"},  // the sum of nothing is a negative zero
      {{}, "=PRODUCT(A1:A3)", "1"},
      {{}, "=AVERAGE(A1:A3)", "#DIV/0!"},
      {{}, "=MIN(A1:A3)", "0"},
      {{}, "=MAX(A1:A3)", "0"},
      {{}, "=MEDIAN(A1:A3)", "#NUM!"},
      {{}, "=SUM(1,TRUE,\"5\")", "2"},
      {kMixed, "=AVERAGE(A1:A4)", "7.5"},  // the text "5" and the empty cell are skipped
      {{{"A1", "1"}, {"A2", "=MATCH(9,Z1:Z2,0)"}}, "=PRODUCT(A1:A2,1/0)", "#N/A"},
      {{{"A1", "3"}, {"A2", "=1/0"}}, "=MAX(A1:A2)", "#DIV/0!"},
      {{}, "=MEDIAN(1,2,3,4)", "2.5"},
      {{}, "=MEDIAN(5,1,3)", "3"},
      {{}, "=MIN(4,-2,TRUE)", "-2"},
      {{}, "=MAX(-4,-2)", "-2"},
      {{{"A1", "=SQRT(-1)"}}, "=MIN(A1)", "∞"},  // only NaN: the fold's start
      {{{"A1", "=SQRT(-1)"}, {"A2", "3"}}, "=MAX(A1:A2)", "3"},
  });
}

TEST(AggregateFunctions, Counting) {
  const Cells blanks = {{"A2", "=\"\""}, {"A3", "0"}};
  expect_cases({
      {blanks, "=COUNTBLANK(A1:A3)", "1"},  // an empty text is not blank
      {blanks, "=COUNTA(A1:A3)", "2"},
      {{{"A1", "1"}, {"A2", "=1/0"}}, "=COUNT(A1:A2)", "1"},
      {{}, "=COUNT(1,\"2\",TRUE)", "1"},
      {{}, "=COUNTA()", "0"},
      {{{"A1", "x"}}, "=COUNTBLANK(A1:XFD100000)", "1638399999"},
      {{{"A1", "x"}}, "=COUNTBLANK(A1:XFD1000000)", "4294967295"},  // counts saturate
      {{{"A1", "x"}}, "=COUNTBLANK(A1:A1048576)", "1048575"},
      {{{"A1", "x"}}, "=COUNTA(A1:XFD100000)", "1"},  // the area stops above the formula's cell
      {{{"B7", "=1/0"}}, "=COUNTA(A1:C9,B7)", "2"},
  });
}

TEST(AggregateFunctions, CriteriaPairTextAndNumbers) {
  const Cells fruit = {{"A1", "apple"}, {"A2", "Apple"}};
  expect_cases({
      {kMixed, "=COUNTIF(A1:A4,\">4\")", "3"},  // the text "5" counts as 5
      {kMixed, "=COUNTIF(A1:A4,\"<1\")", "1"},  // the empty cell counts as 0
      {kMixed, "=COUNTIF(A1:A4,5)", "2"},
      {kMixed, "=COUNTIF(A1:A4,\"=\")", "1"},
      {kMixed, "=COUNTIF(A1:A4,\"<>\")", "3"},
      {kMixed, "=COUNTIF(A1:A4,\" >= 10 \")", "1"},
      {fruit, "=COUNTIF(A1:A2,\"apple\")", "1"},  // case-sensitive
      {fruit, "=COUNTIF(A1:A2,\"<b\")", "0"},     // ordering needs a numeric operand
      {fruit, "=COUNTIF(A1:A2,\"<>apple\")", "1"},
      {{{"A1", "TRUE"}, {"A2", "1"}}, "=COUNTIF(A1:A2,TRUE)", "2"},
      {{{"A1", "x"}}, "=COUNTIF(A1:A1048576,\"\")", "1048575"},
      {{}, "=COUNTIF(A1:A3)", "#ERROR!"},
  });
}

TEST(AggregateFunctions, SumIfAndAverageIfPairPositions) {
  const Cells cells = {{"A1", "1"}, {"A2", "2"}, {"A3", "3"}, {"B1", "10"}, {"B2", "20"}, {"B3", "30"},
                       {"C1", "x"}, {"C3", "x"}, {"D2", "7"},  {"D3", "9"}};
  expect_cases({
      {cells, "=SUMIF(A1:A3,\">0\",B1:B2)", "30"},  // only the first two positions
      {cells, "=SUMIF(A1:A3,\">1\")", "5"},
      {{{"A1", "=\"4\""}, {"A2", "1"}}, "=SUMIF(A1:A2,\">0\")", "5"},  // a numeric text adds
      {cells, "=AVERAGEIF(C1:C3,\"x\",D1:D3)", "4.5"},  // D1 is empty: adds 0 and counts
      {cells, "=AVERAGEIF(C1:C3,\"y\",D1:D3)", "#DIV/0!"},
      {cells, "=SUMIF(B1:C3,\">15\",A1:A3)", "3"},  // B1 C1 B2 C2 B3 C3 against A1 A2 A3
      {{{"A1", "=MATCH(9,Z1:Z2,0)"}, {"A2", "#N/A"}, {"B1", "1"}, {"B2", "2"}, {"C1", "=MATCH(9,Z1:Z2,0)"}},
       "=SUMIF(A1:A2,C1,B1:B2)", "3"},
  });
}

TEST(AggregateFunctions, SeveralCriteria) {
  const Cells cells = {{"A1", "1"}, {"A2", "2"}, {"A3", "3"}, {"B1", "1"}, {"B2", "1"},
                       {"C1", "10"}, {"C2", "20"}, {"C3", "30"}, {"D1", "=1/0"}};
  expect_cases({
      {{}, "=COUNTIFS()", "0"},
      {{}, "=SUMIFS(C1:C3)", "0"},
      {{}, "=AVERAGEIFS(C1:C3)", "#DIV/0!"},
      {cells, "=COUNTIFS(A1:A3,\">0\",B1:B2,\">0\")", "2"},
      {cells, "=SUMIFS(C1:C3,A1:A3,\">1\")", "50"},
      {cells, "=SUMIFS(C1:C3,A1:A3,\">1\",B1:B3,1)", "20"},
      {cells, "=AVERAGEIFS(C1:C3,B1:B3,\"\")", "30"},
      {cells, "=COUNTIFS(A1:A3,D1)", "#DIV/0!"},  // an error criterion is the result
      {cells, "=SUMIFS(C1:C3,A1:A3,\">0\",B1:B3)", "60"},  // an odd last argument is ignored
      {{{"A5", "1"}}, "=COUNTIFS(A1:A1048576,\"\",B1:B1048576,\"\")", "1048575"},
  });
}

// Whole columns with a few cells: the cells without input match "" and pair
// with the values beside them by position.
TEST(AggregateFunctions, CriteriaOverSparseColumns) {
  const Cells cells = {{"A1", "x"}, {"B1", "5"}, {"B2", "7"}, {"B1048576", "1"}, {"C3", "y"}};
  expect_cases({
      {cells, "=SUMIF(A1:A1048576,\"\",B1:B1048576)", "8"},
      {cells, "=SUMIF(A1:A1048576,\"x\",B1:B1048576)", "5"},
      {cells, "=AVERAGEIF(A1:A1048576,\"\",B1:B1048576)=8/1048575", "TRUE"},  // empty B cells count as 0
      {cells, "=SUMIFS(B1:B1048576,A1:A1048576,\"\",C1:C1048576,\"<>y\")", "8"},
      {cells, "=SUMIFS(B1:B1048576,A1:A1048576,\"\",C1:C2,\"\")", "7"},  // cut to the shorter mask
      {cells, "=COUNTIFS(A1:A1048576,\"<>x\",C1:C1048576,\"y\")", "1"},
      {cells, "=SUMIF(B1:B1048576,\">6\")", "7"},
  });
}

TEST(Criteria, OperatorsOnNumbersTextsAndNaN) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Row {
    CellValue value;
    CellValue criterion;
    bool expected;
  } rows[] = {
      {5.0, std::string("5"), true},
      {std::string(" 5"), std::string("5"), true},
      {std::string("a"), std::string("A"), false},
      {std::string("a"), std::string(" a "), false},  // no operator: the criterion untrimmed
      {CellValue{}, std::string("<1"), true},
      {true, std::string(">=1"), true},
      {std::string("x"), std::string(">0"), false},
      {nan, std::string("<>1"), true},
      {nan, std::string("=1"), false},
      {nan, std::string("<1"), false},
      {ErrorValue::NA, ErrorValue::NA, true},
      {std::string("#N/A"), ErrorValue::NA, true},
      {CellValue{}, CellValue{}, true},
      {0.0, CellValue{}, true},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(matches_criteria(r.value, r.criterion), r.expected)
        << value_to_text(r.value) << " vs " << value_to_text(r.criterion);
  }
}

TEST(Criteria, MasksCombineSparsely) {
  MatchMask a{10, true, {{2, false}, {7, false}}};
  MatchMask b{6, false, {{2, true}, {3, true}, {4, true}}};
  const MatchMask both = combine_masks(a, b);
  EXPECT_EQ(both.length, 6u);
  EXPECT_FALSE(both.at(2));
  EXPECT_TRUE(both.at(3));
  EXPECT_TRUE(both.at(4));
  EXPECT_FALSE(both.at(5));
  EXPECT_EQ(both.count_true_below(100), 2u);
  EXPECT_EQ(a.count_true_below(8), 6u);
}

TEST(Median, TotalOrderAndLargeMidpoints) {
  std::vector<double> huge = {1.7e308, 1.7e308};
  EXPECT_EQ(median_of(huge), 1.7e308);  // no overflow of the midpoint
  std::vector<double> none;
  EXPECT_EQ(median_of(none), std::nullopt);
  std::vector<double> signed_zeros = {0.0, -0.0, -0.0};
  EXPECT_TRUE(std::signbit(*median_of(signed_zeros)));
}

}  // namespace
}  // namespace cadrel
