// Counts, criteria functions and exact lookups over areas that hold formulas
// not evaluated yet (a range over its own cell, cycles through ranges) give
// the values of a walk over every cell:
// the tallied recalculation against the walking one, on hand-made sheets, on
// random ones and through the kept sheet's edits.
#include "formula/area_tallies.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "formula/eval_context.h"
#include "formula/recalculate.h"
#include "formula/sheet_fixture.h"

namespace cadrel {
namespace {

using testing::at;
using testing::shown;

std::string cat_area(const std::string& a, const std::string& b) { return a + ":" + b; }

CellValueMap walked(const CellInputMap& in) {
  EvalContext::Options options;
  options.tally_areas = false;
  return EvalContext(in, options).evaluate_all_cells();
}

// Every cell shown the same by both recalculations, and bit for bit.
void expect_same(const CellValueMap& tallied, const CellValueMap& walked, const CellInputMap& in,
                 const std::string& where) {
  ASSERT_EQ(tallied.size(), walked.size()) << where;
  for (auto t = tallied.begin(), w = walked.begin(); t != tallied.end(); ++t, ++w) {
    ASSERT_TRUE(testing::same_value(t->second, w->second))
        << where << ": " << cell_address_text(t->first) << " " << *in.find(t->first) << " is " << shown(t->second)
        << ", walked " << shown(w->second);
  }
}

TEST(AreaTallies, HandMadeSheetsCountAsAWalkDoes) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> cells;  // cell, input
    std::vector<std::pair<const char*, const char*>> expected;  // cell, shown value
  };
  const std::vector<Case> cases = {
      {"self counting square",
       {{"A1", "=COUNTIF(A1:B2,\"#CYCLE!\")"}, {"B1", "=COUNTIF(A1:B2,\"#CYCLE!\")"},
        {"A2", "=COUNTIF(A1:B2,\"#CYCLE!\")"}, {"B2", "=COUNTIF(A1:B2,\"#CYCLE!\")"}},
       // A1 first, then the range row by row: A1 -> B1 -> A2 -> B2 nest.
       {{"A1", "1"}, {"B1", "2"}, {"A2", "3"}, {"B2", "4"}}},
      {"whole sheet COUNTBLANK, COUNTA, COUNT",
       {{"A1", "=COUNTBLANK(A1:XFD1048576)"}, {"B1", "=COUNTA(A1:XFD1048576)"}, {"A2", "=COUNT(A1:XFD1048576)"},
        {"C3", "7"}, {"C4", "' '"}, {"D4", "   "}},
       {{"A1", "4294967295"}, {"B1", "5"}, {"A2", "1"}}},
      {"whole column over its own cell",
       {{"A1", "1"}, {"A2", "=COUNTA(A1:A1048576)"}, {"A3", "=COUNTBLANK(A1:A1048576)"}, {"A4", "=A9"},
        {"B1", "=COUNT(A1:A1048576)"}},
       // A4 is an Empty value from a formula: blank to COUNTBLANK, not to COUNTA.
       {{"A2", "3"}, {"A3", "1048573"}, {"B1", "3"}}},
      {"whole row, a cycle through a reference",
       {{"A1", "=COUNTA(A1:XFD1)+B2"}, {"B1", "=COUNT(A1:XFD1)"}, {"B2", "=A1*10"}, {"C1", "x"}},
       {{"A1", "#CYCLE!"}, {"B1", "0"}, {"B2", "#CYCLE!"}}},
      {"a range that leaves its own cell out",
       {{"A1", "=COUNTA(B1:C3)"}, {"B1", "=COUNTBLANK(C1:C3)"}, {"C1", "=COUNT(A1:A3)"}, {"C2", "2"}},
       {{"A1", "3"}, {"B1", "1"}, {"C1", "0"}}},
      {"partial overlaps",
       {{"A1", "=COUNTA(A1:B2)"}, {"B1", "=COUNTA(B1:C2)"}, {"C1", "=COUNT(A1:C1)"}, {"B2", "=COUNTBLANK(A2:C3)"},
        {"C2", "=COUNTIF(A1:C1,\">0\")"}, {"A2", "5"}},
       {}},
      {"SUM stops at the cycle, COUNT goes on",
       {{"A1", "=SUM(A1:B3)"}, {"B1", "=COUNT(A1:B3)"}, {"A2", "=IFERROR(SUM(A1:B3),-1)"}, {"B2", "3"}},
       {{"A1", "#CYCLE!"}}},
      {"criteria from cells and errors",
       {{"A1", "=COUNTIF(A1:C3,B3)"}, {"B1", "=COUNTIF(A1:C3,\"<>\")"}, {"C1", "=COUNTIF(A1:C3,A3)"},
        {"A3", "=1/0"}, {"B3", "#CYCLE!"}, {"C3", "=COUNTIF(A1:C3,\"\")"}},
       {}},
      {"two ranges in one count",
       {{"A1", "=COUNTA(A1:A3,B1:B3)"}, {"B1", "=COUNTBLANK(A1:B3,A1:A2)"}, {"A2", "=COUNT(B1:B3,A1:B1)"}},
       {}},
      {"self summing square",
       {{"A1", "=SUMIF(A1:B2,\"<10\")"}, {"B1", "=SUMIF(A1:B2,\"<10\")"}, {"A2", "=SUMIF(A1:B2,\"<10\")"},
        {"B2", "=SUMIF(A1:B2,\"<10\")"}, {"C1", "=AVERAGEIF(A1:B2,\"<>\",A1:B2)"}},
       {{"A1", "0"}, {"B2", "0"}, {"C1", "0"}}},
      {"criteria functions over the whole sheet",
       {{"A1", "=SUMIF(A1:XFD1048576,\">0\")"}, {"B1", "=COUNTIFS(A1:XFD1048576,\">0\",A1:XFD1048576,\"<>\")"},
        {"A2", "=AVERAGEIF(A1:XFD1048576,\">=0\")"}, {"B2", "=SUMIFS(A1:XFD1048576,A1:XFD1048576,\"<9\")"},
        {"C1", "=AVERAGEIFS(A1:XFD1048576,A1:XFD1048576,\">0\",A1:XFD1048576,\"<8\")"}, {"D9", "4"}, {"D10", "'6"}},
       // Innermost first: B2 finds only D9 and D10 final, 4 + 6 (a numeric
       // text); A2 adds a tiny average, which C1 averages with 4 and 6; B1
       // counts the five final cells.
       {{"B2", "10"}, {"C1", "3.3333333349"}, {"B1", "5"}}},
      {"sums that may round depend on the order, so they are walked",
       {{"A1", "=SUMIF(A1:B4,\"<>x\")"}, {"B1", "=SUMIFS(A1:B4,A1:B4,\">0\")"}, {"A2", "0.1"}, {"B2", "0.2"},
        {"A3", "0.3"}, {"B3", "1e300"}, {"A4", "=AVERAGEIF(A1:B4,\"<1\")"}, {"B4", "-1e300"}},
       {}},
      {"infinities and NaN among the values",
       {{"A1", "=SUMIF(A1:C3,\">0\")"}, {"B1", "=SUMIFS(A1:C3,A1:C3,\"<>\")"}, {"C1", "=AVERAGEIF(A1:C3,\"<0\")"},
        {"A2", "inf"}, {"B2", "=-A2"}, {"C2", "=A2+B2"}, {"A3", "=SUMIF(A1:C2,\"<0\")"}, {"B3", "3"}},
       {}},
      {"error criteria: used by the single ones, returned by the others",
       {{"A1", "=SUMIF(A1:B3,B3)"}, {"B1", "=COUNTIFS(A1:B3,\">0\",A1:B3,B3)"}, {"A2", "=SUMIFS(A1:B3,A1:B3,1/0)"},
        {"B2", "=AVERAGEIF(A1:B3,\"#CYCLE!\")"}, {"A3", "=COUNTIFS(A1:B3,\"#CYCLE!\")"}, {"B3", "=MATCH(9,D1:D2,0)"}},
       {{"B1", "#N/A"}, {"A2", "#DIV/0!"}}},
      {"ranges of different areas pair by position",
       {{"A1", "=SUMIF(A1:A3,\">0\",B1:B3)"}, {"B1", "=COUNTIFS(A1:A3,\"<>\",B1:B3,\"<>\")"},
        {"A2", "=SUMIFS(A1:B2,A1:B2,\"<5\",A1:XFD1048576,\"<5\")"}, {"B2", "2"}, {"A3", "=SUMIF(A1:B3,\"<9\",A1:B3)"}},
       {}},
      {"counts read by lookups and conditions",
       {{"A1", "=IF(COUNTA(A1:C3)>2,VLOOKUP(1,B1:C3,2,FALSE),0)"}, {"B1", "1"}, {"C1", "=COUNTBLANK(A1:C3)"},
        {"B2", "=IFERROR(COUNTIF(A1:C3,\"#CYCLE!\"),-1)"}, {"C2", "=MATCH(2,A1:A3,0)"}},
       {}},
  };
  for (const Case& c : cases) {
    CellInputMap in;
    for (const auto& [cell, input] : c.cells) in[at(cell)] = input;
    const CellValueMap tallied = recalculate_cells(in);
    expect_same(tallied, walked(in), in, c.name);
    for (const auto& [cell, value] : c.expected) EXPECT_EQ(shown(tallied.value_at(at(cell))), value) << c.name << " " << cell;
  }
}

// Random 5x5 sheets of counts and criteria functions over ranges that hold
// their own cell, in part or not at all, with cycles through references and
// conditions, and fractions whose sums round.
TEST(AreaTallies, RandomSheetsCountAsAWalkDoes) {
  std::uint64_t seed = 0x5eed1234abcdULL;
  auto next = [&](std::uint32_t n) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::uint32_t>((seed >> 33) % n);
  };
  auto cell = [&] { return cell_address_text(next(5), next(5)); };
  auto area = [&]() -> std::string {
    switch (next(6)) {
      case 0: return "A1:XFD1048576";
      case 1: return cat_area(column_letters(next(5)) + "1", column_letters(next(5)) + "1048576");
      case 2: return cat_area("A" + std::to_string(next(5) + 1), "XFD" + std::to_string(next(5) + 1));
      default: return cat_area(cell(), cell());
    }
  };
  auto criterion = [&]() -> std::string {
    const char* const literals[] = {"\">1\"", "\"#CYCLE!\"", "\"\"", "\"<>\"", "0", "TRUE", "\"=x\""};
    return next(4) == 0 ? cell() : literals[next(7)];
  };
  // A criteria function over one area (mostly) or several.
  auto criteria_call = [&]() -> std::string {
    const std::string a = area();
    auto range = [&] { return next(5) == 0 ? area() : a; };
    switch (next(5)) {
      case 0: return "SUMIF(" + a + "," + criterion() + (next(2) ? "," + range() : std::string()) + ")";
      case 1: return "AVERAGEIF(" + a + "," + criterion() + (next(2) ? "," + range() : std::string()) + ")";
      case 2: return "COUNTIFS(" + a + "," + criterion() + (next(2) ? "," + range() + "," + criterion() : "") + ")";
      case 3: return "SUMIFS(" + a + "," + range() + "," + criterion() + (next(2) ? "," + range() + "," + criterion() : "") + ")";
      default: return "AVERAGEIFS(" + a + "," + range() + "," + criterion() + ")";
    }
  };
  // An exact or ordered lookup along a line: a whole or part column or row.
  auto lookup = [&]() -> std::string {
    const std::string key = next(3) == 0 ? cell() : std::to_string(next(4));
    const std::string col = column_letters(next(5)), row = std::to_string(next(5) + 1);
    const char* const vlookup_kinds[] = {",FALSE)", ",TRUE)", ")"};
    if (next(2)) return "VLOOKUP(" + key + "," + col + "1:" + column_letters(next(5)) + "1048576,1" + vlookup_kinds[next(3)];
    const std::string line = next(2) ? col + "1:" + col + (next(2) ? "1048576" : row) : "A" + row + ":XFD" + row;
    const char* const match_kinds[] = {",0)", ",1)", ",-1)", ")"};
    return "MATCH(" + key + "," + line + match_kinds[next(4)];
  };
  std::function<std::string(int)> expr = [&](int depth) -> std::string {
    if (next(12) == 0) return lookup();
    switch (depth > 2 ? next(6) : next(12)) {
      case 0: return "COUNTBLANK(" + area() + ")";
      case 1: return "COUNTA(" + area() + ")";
      case 2: return "COUNT(" + area() + ")";
      case 3: return "COUNTIF(" + area() + "," + criterion() + ")";
      case 4: return cell();
      case 5: return criteria_call();
      case 6: return "COUNTA(" + area() + "," + area() + ")";
      case 7: return "IFERROR(" + expr(depth + 1) + ",-1)";
      case 8: return "IF(" + expr(depth + 1) + ">3," + expr(depth + 1) + "," + expr(depth + 1) + ")";
      case 9: return "SUM(" + area() + ")";
      case 10: return criteria_call();
      default: return expr(depth + 1) + "+" + expr(depth + 1);
    }
  };
  int with_cycles = 0;
  for (int round = 0; round < 2000; ++round) {
    CellInputMap in;
    for (std::uint32_t c = 0; c < 5; ++c) {
      for (std::uint32_t r = 0; r < 5; ++r) {
        const std::uint32_t kind = next(8);
        if (kind == 0) continue;
        if (kind == 1) in[{c, r}] = next(2) ? std::to_string(next(4)) : next(2) ? "x" : "0.1";
        else if (kind == 2) in[{c, r}] = next(2) ? "=COUNTIF(A1:XFD1048576,\"#CYCLE!\")" : "=SUMIF(A1:XFD1048576,\">1\")";
        else in[{c, r}] = "=" + expr(0);
      }
    }
    const CellValueMap tallied = recalculate_cells(in);
    expect_same(tallied, walked(in), in, "round " + std::to_string(round));
    if (::testing::Test::HasFatalFailure()) return;
    for (const auto& [key, value] : tallied) with_cycles += value == CellValue{ErrorValue::Cycle};
  }
  EXPECT_GT(with_cycles, 100);  // the sheets do meet cycles
}

// Past the budget of kept entries (many different areas, each over hundreds
// of formulas not evaluated yet) counts walk their areas, with the same values.
TEST(AreaTallies, AreasPastTheBudgetAreWalked) {
  CellInputMap in;
  for (std::uint32_t r = 0; r < 400; ++r) {
    in[{0, r}] = "=COUNTIF(A1:B" + std::to_string(400 + r) + ",\"#CYCLE!\")";
    in[{1, r}] = "=COUNTA(A1:A" + std::to_string(400 + r) + ")";
  }
  const CellValueMap tallied = recalculate_cells(in);
  expect_same(tallied, walked(in), in, "past the budget");
  EXPECT_EQ(tallied.value_at({0, 0}), CellValue{1.0});  // A1 in progress alone when it counts
}

// Thousands of formulas down a column, each counting the column: those that
// are more than one count nest a level each, past the evaluator's stack
// budget, so the walks are abandoned and evaluated again on the way; those
// that are one count are left for the walk under way to finish.
TEST(AreaTallies, DeepNestingThroughCountsCountsAsAWalkDoes) {
  CellInputMap in;
  for (std::uint32_t r = 0; r < 3000; ++r) {
    in[{0, r}] = r % 3 == 0 ? "=COUNTIF(A1:A1048576,\"#CYCLE!\")" : "=COUNTIF(A1:A1048576,\"#CYCLE!\")+COUNT(A1:A1048576)";
  }
  const CellValueMap tallied = recalculate_cells(in);
  expect_same(tallied, walked(in), in, "deep nesting");
  // The last cell finds every formula in progress.
  EXPECT_EQ(tallied.value_at({0, 2999}), CellValue{3000.0});
}

// Thousands of exact and ordered lookups down the column they look in: each
// nests into the next pending one as the scan does, past the evaluator's
// stack budget.
TEST(AreaTallies, DeepNestingThroughLookupsFindsAsAScanDoes) {
  CellInputMap in;
  for (std::uint32_t r = 0; r < 3000; ++r) {
    in[{0, r}] = r % 3 == 0   ? "=MATCH(1,A1:A1048576,0)"
                 : r % 3 == 1 ? "=IFERROR(VLOOKUP(2,A1:B1048576,1,FALSE),2)"
                              : "=IFERROR(MATCH(2,A1:A1048576,0),1)";
    in[{2, r}] = r % 2 == 0 ? "=MATCH(1,C1:C1048576)" : "=VLOOKUP(3,C1:D1048576,2)";
  }
  in[{1, 2000}] = "=MATCH(3,A1:A1048576,0)+1";
  in[{3, 1000}] = "=MATCH(2,C1:C1048576,-1)";
  const CellValueMap tallied = recalculate_cells(in);
  expect_same(tallied, walked(in), in, "deep lookups");
  // Only the innermost cell, which finds every other in progress, falls back to 1.
  EXPECT_EQ(tallied.value_at({0, 0}), CellValue{3000.0});
}

// A kept sheet of self-counting formulas, edited anywhere, holds what a
// recalculation of its inputs by walking gives.
TEST(AreaTallies, EditsOfASelfCountingSheetKeepTheWalkedValues) {
  SheetRecalculation kept;
  std::vector<InputChange> square;
  for (std::uint32_t c = 0; c < 6; ++c) {
    for (std::uint32_t r = 0; r < 6; ++r) {
      const char* formula = (c + r) % 3 == 0 ? "=COUNTBLANK(A1:XFD1048576)"
                            : (c + r) % 3 == 1 ? "=COUNTIF(A1:XFD1048576,\"#CYCLE!\")"
                                               : "=COUNT(A1:F6)";
      square.push_back(InputChange{CellAddress{c, r}, formula});
    }
  }
  const std::vector<std::vector<InputChange>> edits = {
      square,
      {{CellAddress{300, 5000}, "5"}},
      {{CellAddress{2, 2}, "x"}},
      {{CellAddress{300, 5000}, std::nullopt}, {CellAddress{7, 7}, "=COUNTA(A1:H8)"}},
      {{CellAddress{2, 2}, "=COUNTIF(A1:XFD1048576,\">5\")"}},
      {{CellAddress{3, 3}, "=SUMIFS(A1:XFD1048576,A1:XFD1048576,\"<50\")"}, {CellAddress{4, 1}, "=AVERAGEIF(A1:F6,\">0\")"},
       {CellAddress{1, 4}, "=COUNTIFS(A1:F6,\">1\",A1:F6,\"<20\")"}},
      {{CellAddress{300, 5000}, "0.1"}},
      {{CellAddress{0, 0}, std::nullopt}},
  };
  for (std::size_t step = 0; step < edits.size(); ++step) {
    (void)kept.apply(edits[step]);
    expect_same(kept.values(), walked(kept.inputs()), kept.inputs(), "edit " + std::to_string(step));
  }
  kept.recalculate_all();
  expect_same(kept.values(), walked(kept.inputs()), kept.inputs(), "recalculated");
}

}  // namespace
}  // namespace cadrel
