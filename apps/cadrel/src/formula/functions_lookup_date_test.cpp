#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "formula/functions_test_fixture.h"
#include "formula/recalculate.h"

namespace cadrel {
namespace {

using testing::Cells;
using testing::expect_cases;

const Cells kLetters = {{"A1", "a"}, {"A2", "B"}, {"A3", "c"}, {"B1", "1"}, {"B2", "2"}, {"B3", "3"}};
const Cells kTens = {{"A1", "10"}, {"A2", "20"}, {"A3", "30"}, {"B1", "x"}, {"B2", "y"}, {"B3", "z"}};

TEST(LookupFunctions, VlookupAndHlookup) {
  expect_cases({
      {kLetters, "=VLOOKUP(\"b\",A1:B3,2,FALSE)", "2"},  // ASCII case ignored
      {kLetters, "=VLOOKUP(\"B\",A1:B3,2,0)", "2"},
      {kLetters, "=VLOOKUP(\"d\",A1:B3,2,FALSE)", "#N/A"},
      {kTens, "=VLOOKUP(25,A1:B3,2)", "y"},
      {kTens, "=VLOOKUP(5,A1:B3,2)", "#N/A"},
      {kTens, "=VLOOKUP(30,A1:B3,1)", "30"},
      {kTens, "=VLOOKUP(99,A1:B3,2,\"no\")", "z"},  // a flag without a number is approximate
      {kTens, "=VLOOKUP(\"20\",A1:B3,2,FALSE)", "y"},
      {kTens, "=VLOOKUP(1,A1:B3,3)", "#REF!"},
      {kTens, "=VLOOKUP(1,A1:B3,0)", "#VALUE!"},
      {kTens, "=VLOOKUP(1,A1:B3,\"x\")", "#VALUE!"},
      {kTens, "=VLOOKUP(1,SUM(A1),1)", "#REF!"},
      {kTens, "=VLOOKUP(1,A1:B3)", "#ERROR!"},
      {kTens, "=VLOOKUP(1/0,A1:B3,1)", "#DIV/0!"},
      {kTens, "=VLOOKUP(20,B3:A1,2,FALSE)", "y"},  // corners in any order
      {{{"A1", "1"}, {"B1", "2"}, {"C1", "3"}, {"A2", "x"}, {"B2", "y"}}, "=HLOOKUP(2,A1:C2,2,FALSE)", "y"},
      {{{"A1", "1"}, {"B1", "2"}, {"C1", "3"}, {"A2", "x"}, {"B2", "y"}}, "=HLOOKUP(2.5,A1:C2,2)", "y"},
  });
}

TEST(LookupFunctions, EmptyCellsInTheKeyColumn) {
  // A2 is empty: it equals 0 and the empty text, and counts as 0 in order.
  const Cells gap = {{"A1", "5"}, {"A3", "0"}, {"B1", "p"}, {"B2", "q"}, {"B3", "r"}};
  expect_cases({
      {gap, "=VLOOKUP(0,A1:B3,2,FALSE)", "q"},
      {gap, "=VLOOKUP(\"\",A1:B3,2,FALSE)", "q"},
      {gap, "=MATCH(0,A1:A3,0)", "2"},
      {{{"A1", "1"}, {"A2", "2"}}, "=MATCH(0,A1:A1048576,0)", "3"},
      {{{"A1", "1"}, {"A2", "2"}}, "=MATCH(5,A1:A1048576)", "1048576"},  // the empty cells pass as 0
      {{{"A1", "1"}, {"A2", "2"}}, "=MATCH(-1,A1:A1048576)", "#N/A"},
      {{{"A1", "1"}, {"A3", "9"}}, "=MATCH(5,A1:A5)", "2"},  // stops at 9
      {{{"A1", "1"}, {"A3", "9"}}, "=MATCH(-5,A1:A5,-1)", "5"},  // every cell, empty ones too, is at least -5
      {{{"A1", "1"}, {"A3", "9"}}, "=MATCH(0.5,A1:A5,-1)", "1"},  // the empty A2 (0) is below 0.5
      {{{"A1", "a"}, {"A2", "b"}}, "=MATCH(\"zz\",A1:A9)", "9"},  // the empty text sorts first
      {{{"A1", "1"}, {"C1", "3"}}, "=MATCH(0,A1:XFD1,0)", "2"},   // across a row
      {{{"A1", "1"}, {"C1", "3"}}, "=MATCH(2,A1:XFD1)", "2"},     // C1 is greater: the gap before it is passed
      {{{"A1", "1"}, {"B1", "2"}, {"A2", "p"}, {"B2", "q"}}, "=HLOOKUP(0,A1:D2,2,FALSE)", ""},  // C2 is empty
  });
}

TEST(LookupFunctions, IndexMatchChoose) {
  const Cells grid = {{"A1", "a1"}, {"B1", "b1"}, {"C1", "c1"}, {"A2", "a2"}, {"C2", "c2"}, {"B3", "=1/0"}};
  const Cells down = {{"A1", "30"}, {"A2", "20"}, {"A3", "10"}};
  expect_cases({
      {grid, "=INDEX(A1:C1,2)", "b1"},
      {grid, "=INDEX(A1:A3,2)", "a2"},
      {grid, "=INDEX(A1:C3,2)", "a2"},
      {grid, "=INDEX(A1:C3,2,3)", "c2"},
      {grid, "=INDEX(A1:C3,2,2)", ""},  // an empty cell
      {grid, "=INDEX(A1:C3,3,2)", "#DIV/0!"},
      {grid, "=INDEX(A1:C3,0,1)", "#VALUE!"},
      {grid, "=INDEX(A1:C3,4,1)", "#REF!"},
      {grid, "=INDEX(A1:C3)", "#VALUE!"},
      {grid, "=INDEX(5,1)", "#REF!"},
      {grid, "=INDEX()", "#REF!"},
      {kTens, "=MATCH(25,A1:A3)", "2"},
      {kTens, "=MATCH(20,A1:A3,0)", "2"},
      {kTens, "=MATCH(5,A1:A3)", "#N/A"},
      {kTens, "=MATCH(\"y\",A1:B3,0)", "#N/A"},  // only the first column is looked at
      {kTens, "=MATCH(\"y\",B2:C2,0)", "1"},      // a single row is walked across
      {down, "=MATCH(25,A1:A3,-1)", "1"},
      {down, "=MATCH(10,A1:A3,-1)", "3"},
      {{{"A1", "=1/0"}}, "=MATCH(1/0,A1:A2,0)", "1"},  // an error key is matched by its text
      {{}, "=MATCH(1,SUM(1),0)", "#N/A"},
      {{}, "=CHOOSE(2,\"a\",\"b\",\"c\")", "b"},
      {{}, "=CHOOSE(1.9,\"a\",\"b\")", "a"},
      {{}, "=CHOOSE(4,\"a\",\"b\",\"c\")", "#VALUE!"},
      {{}, "=CHOOSE(0,\"a\")", "#VALUE!"},
      {{}, "=CHOOSE(2,1/0,\"b\")", "b"},
      {{}, "=CHOOSE()", "#VALUE!"},
  });
}

// The lines below hold more cells than the smallest indexed area.
constexpr std::uint32_t kPadding = 24;

// Appends rather than adds (GCC 12 warns falsely on operator+ here).
std::string numbered(const char* prefix, long n) {
  std::string s = prefix;
  s += std::to_string(n);
  return s;
}

CellValue lookup_first(const CellInputMap& data, const std::string& formula) {
  CellInputMap inputs = data;
  inputs[{0, 0}] = formula;
  return recalculate_cells(inputs).value_at({0, 0});
}

// The same sheet with many more cells far down column B: a lookup into the
// top of the column is then walked instead of indexed.
CellInputMap walked_variant(CellInputMap sheet) {
  for (std::uint32_t row = 1000; row < 1400; ++row) sheet[{1, row}] = "far";
  return sheet;
}

// The value of `formula` in A6 after five lookups of `warm_key` over the
// whole of B1:B{last} in A1:A5: they walk the line often enough that its
// index serves the sixth, built at the fifth for a key of that kind.
CellValue lookup_after_warming(const CellInputMap& data, const std::string& warm_key, const std::string& last,
                               const std::string& formula) {
  CellInputMap inputs = data;
  for (std::uint32_t row = 0; row < 5; ++row) inputs[{0, row}] = "=MATCH(" + warm_key + ",B1:B" + last + ",0)";
  inputs[{0, 5}] = formula;
  return recalculate_cells(inputs).value_at({0, 5});
}

// The shared index and the plain walk must agree, whichever serves a lookup.
TEST(LookupFunctions, IndexedAndScannedLookupsAgree) {
  CellInputMap literal;
  const char* column[] = {"abc", "2.5", nullptr, "TRUE", "1", "#N/A", "true", "0"};
  for (std::uint32_t row = 0; row < 8; ++row) {
    if (column[row]) literal[{1, row}] = column[row];
  }
  for (std::uint32_t row = 8; row < 8 + kPadding; ++row) literal[{1, row}] = numbered("pad", row);
  literal[{1, 8 + kPadding}] = "late";
  const CellInputMap walked = walked_variant(literal);
  const std::string last = std::to_string(9 + kPadding);
  const char* keys[] = {"0", "-0", "\"\"", "1", "\"1\"", "TRUE", "\"true\"", "\"ABC\"", "2.5", "\"#N/A\"",
                        "\"2.50\"", "\"late\"", "\"PAD20\"", "\"none\""};
  const char* areas[] = {"B1:B", "B4:B", "B9:B"};
  for (const char* area : areas) {
    for (const char* key : keys) {
      const std::string formula = std::string("=MATCH(") + key + "," + area + last + ",0)";
      EXPECT_EQ(lookup_first(literal, formula), lookup_first(walked, formula)) << formula;
      // The index answers the key whether a number or a text first made it.
      for (const char* warm_key : {"-99", "\"none\""}) {
        EXPECT_EQ(lookup_after_warming(literal, warm_key, last, formula),
                  lookup_after_warming(walked, warm_key, last, formula))
            << formula << " after " << warm_key;
      }
    }
  }
  const std::string all = ",B1:B" + last + ",0)";
  EXPECT_EQ(lookup_first(literal, "=MATCH(\"\"" + all), CellValue(3.0));
  EXPECT_EQ(lookup_first(literal, "=MATCH(TRUE" + all), CellValue(4.0));
  EXPECT_EQ(lookup_first(literal, "=MATCH(\"TRUE\"" + all), CellValue(4.0));
  EXPECT_EQ(lookup_first(literal, "=MATCH(\"ABC\"" + all), CellValue(1.0));
  EXPECT_EQ(lookup_first(literal, "=MATCH(\"late\"" + all), CellValue(9.0 + kPadding));
  EXPECT_EQ(lookup_first(literal, "=MATCH(0,B4:B" + last + ",0)"), CellValue(5.0));
}

// Sorted stretches of numbers are answered by halving once indexed; the
// answers must be those of the walk.
TEST(LookupFunctions, OrderedLookupsAgreeIndexedOrScanned) {
  struct Column {
    std::vector<const char*> head;
    double pad_start;
    double pad_step;
  };
  const Column columns[] = {
      {{"-3", nullptr, "0", "2", "2", "5", "9", "40"}, 41, 1},   // ascending, the empty cell counting as 0
      {{"100", "40", "9", "5", "2", "2", "0", nullptr}, -1, -1},  // descending
      {{"5", "1", "9", "TRUE", nullptr, "3", "7", "8"}, 9, 1},    // unsorted at the top
      {{"1", "b", "3", "4", "5", "6", "7", "8"}, 9, 1},           // a text among numbers
  };
  const char* keys[] = {"-50", "-5", "-3", "-1", "0", "1", "2", "3", "9", "50", "100", "200", "\"x\"", "TRUE", "\"4\""};
  const std::string last = std::to_string(9 + kPadding);
  const char* shapes[] = {"=MATCH(%,B1:B#,1)", "=MATCH(%,B1:B#,-1)", "=VLOOKUP(%,B1:C#,2)", "=MATCH(%,B3:B#,1)",
                          "=MATCH(%,B4:B#,-1)", "=VLOOKUP(%,B5:C#,2)"};
  for (const Column& column : columns) {
    CellInputMap literal;
    for (std::uint32_t row = 0; row < column.head.size(); ++row) {
      if (column.head[row]) literal[{1, row}] = column.head[row];
    }
    for (std::uint32_t row = 8; row < 9 + kPadding; ++row) {
      literal[{1, row}] = numbered("", static_cast<long>(column.pad_start + column.pad_step * (row - 8)));
    }
    for (std::uint32_t row = 0; row < 9 + kPadding; ++row) literal[{2, row}] = numbered("r", row + 1);
    const CellInputMap walked = walked_variant(literal);
    for (const char* shape : shapes) {
      for (const char* key : keys) {
        std::string formula = shape;
        formula.replace(formula.find('%'), 1, key);
        formula.replace(formula.find('#'), 1, last);
        EXPECT_EQ(lookup_first(literal, formula), lookup_first(walked, formula))
            << formula << " over " << column.head[0] << ", " << column.head[1] << ", ...";
      }
    }
  }
  // A second lookup into the same settled line uses the index.
  const Cells sorted = {{"A1", "10"}, {"A2", "20"}, {"A3", "30"}, {"B1", "x"}, {"B2", "y"}, {"B3", "z"}};
  expect_cases({{sorted, "=VLOOKUP(25,A1:B3,2)&VLOOKUP(30,A1:B3,2)&VLOOKUP(5,A1:B3,2)", "#N/A"},
                {sorted, "=VLOOKUP(25,A1:B3,2)&VLOOKUP(30,A1:B3,2)&VLOOKUP(35,A1:B3,2)", "yzz"}});
}

// A lookup that finds its key stops: the cells below are not evaluated, so
// a cycle through them does not reach them while the lookup is under way.
TEST(LookupFunctions, LookupsEvaluateOnlyUpToTheMatch) {
  for (const char* lookup : {"=MATCH(5,C1:C2,0)", "=VLOOKUP(5,C1:C2,1,FALSE)"}) {
    const CellInputMap inputs = {
        {{1, 0}, lookup},   // B1, evaluated first
        {{2, 0}, "5"},      // C1
        {{2, 1}, "=B1+1"},  // C2 depends on B1
    };
    const CellValueMap values = recalculate_cells(inputs);
    EXPECT_FALSE(is_error(values.value_at({2, 1}))) << lookup;
  }
}

TEST(DateFunctions, Dates) {
  expect_cases({
      {{}, "=DATE(2024,3,5)", "45356"},
      {{}, "=DATE(2024,2,30)", "45352"},
      {{}, "=DATE(2024,13,1)=DATE(2025,1,1)", "TRUE"},
      {{}, "=DATE(2024,0,1)=DATE(2023,12,1)", "TRUE"},
      {{}, "=DATE(2024,-13,1)=DATE(2022,11,1)", "TRUE"},
      {{}, "=DATE(2024,3,0)=DATE(2024,2,29)", "TRUE"},
      {{}, "=DATE(2023,3,0)=DATE(2023,2,28)", "TRUE"},
      {{}, "=DATE(\"x\",1,1)", "#VALUE!"},
      {{}, "=DATE(1/0,1,1)", "#VALUE!"},
      {{}, "=DATE(2024,1)", "#ERROR!"},
      {{}, "=YEAR(45356)", "2024"},
      {{}, "=MONTH(45356)", "3"},
      {{}, "=DAY(45356)", "5"},
      {{}, "=YEAR(1/0)", "#DIV/0!"},
      {{}, "=YEAR(\"x\")", "#VALUE!"},
      {{}, "=YEAR()", "#ERROR!"},
  });
}

TEST(DateFunctions, TimesAndWeekdays) {
  expect_cases({
      {{}, "=TIME(12,0,0)", "0.5"},
      {{}, "=HOUR(TIME(25,0,0))", "1"},
      {{}, "=TIME(24,0,0)", "0"},
      {{}, "=TIME(-1,0,0)=23/24", "TRUE"},
      {{}, "=TIME(\"a\",30)=30/1440", "TRUE"},
      {{}, "=TIME()", "#ERROR!"},
      {{}, "=HOUR(0.75)", "18"},
      {{}, "=SECOND(0.999999)", "0"},
      {{}, "=HOUR(0.999999)", "0"},
      {{}, "=HOUR(-1.25)", "6"},
      {{}, "=MINUTE(TIME(10,59,31))", "59"},
      {{}, "=SECOND(TIME(10,59,31))", "31"},
      {{}, "=WEEKDAY(45356)", "3"},
      {{}, "=WEEKDAY(45356,2)", "2"},
      {{}, "=WEEKDAY(45356,3)", "1"},
      {{}, "=WEEKDAY(45356,7)", "3"},
      {{}, "=WEEKDAY(45361,2)", "7"},  // a Sunday
      {{}, "=WEEKDAY(45361,3)", "6"},
      {{}, "=WEEKDAY(45356,\"x\")", "3"},
      {{}, "=WEEKDAY()", "7"},
      {{}, "=WEEKDAY(1/0)", "#DIV/0!"},
      {{}, "=TODAY()=INT(TODAY())", "TRUE"},
      {{}, "=AND(NOW()-TODAY()>=0,NOW()-TODAY()<1)", "TRUE"},
  });
}

}  // namespace
}  // namespace cadrel
