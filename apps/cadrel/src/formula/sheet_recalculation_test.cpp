#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "formula/recalculate.h"
#include "formula/sheet_fixture.h"

namespace cadrel {
namespace {

using testing::at;
using testing::same_value;
using testing::sheet;
using testing::shown;

// The kept values must be those of a full recalculation of the kept inputs,
// and the inputs those of the model the changes were applied to.
void expect_full_equivalence(const SheetRecalculation& kept, const CellInputMap& model, const std::string& trace) {
  ASSERT_EQ(kept.inputs(), model) << trace;
  const CellValueMap full = recalculate_cells(model);
  ASSERT_EQ(kept.values().size(), full.size()) << trace;
  for (auto k = kept.values().begin(), f = full.begin(); f != full.end(); ++k, ++f) {
    ASSERT_EQ(k->first, f->first) << trace;
    ASSERT_TRUE(same_value(k->second, f->second))
        << cell_address_text(f->first) << ": " << shown(k->second) << " kept, " << shown(f->second)
        << " in full\n" << trace;
  }
}

void apply_to_model(CellInputMap& model, const std::vector<InputChange>& changes) {
  for (const InputChange& c : changes) {
    if (c.raw) model.insert_or_assign(c.cell, *c.raw);
    else model.erase(c.cell);
  }
}

TEST(SheetRecalculation, ReevaluatesOnlyWhatDependsOnTheChange) {
  CellInputMap in = sheet({{"A1", "1"}, {"A2", "2"}, {"A3", "3"}, {"B1", "=A1*2"}, {"B2", "=B1+A2"},
                           {"C1", "=SUM(A$1:A3)"}, {"D1", "=A3+1"}, {"E5", "=SUM(A:A)"}});
  // "=SUM(A:A)" does not parse (no whole-column syntax); it names nothing.
  SheetRecalculation kept(in);
  auto touched = kept.apply({{at("A1"), "10"}});
  ASSERT_TRUE(touched);
  EXPECT_EQ(*touched, (std::vector<CellAddress>{at("A1"), at("B1"), at("B2"), at("C1")}));
  EXPECT_EQ(shown(kept.values().value_at(at("B2"))), "22");
  EXPECT_EQ(shown(kept.values().value_at(at("C1"))), "15");

  // A new cell inside a range, a removed one, and a formula rewritten to
  // name other cells (its old precedents no longer reach it).
  touched = kept.apply({{at("A4"), "7"}, {at("A2"), std::nullopt}, {at("D1"), "=A2*3"}});
  ASSERT_TRUE(touched);
  EXPECT_EQ(*touched, (std::vector<CellAddress>{at("A2"), at("A4"), at("B2"), at("C1"), at("D1")}));
  EXPECT_EQ(shown(kept.values().value_at(at("D1"))), "0");
  touched = kept.apply({{at("A3"), "100"}});
  ASSERT_TRUE(touched);
  EXPECT_EQ(*touched, (std::vector<CellAddress>{at("A3"), at("C1")}));
  CellInputMap model = in;
  apply_to_model(model, {{at("A1"), "10"}, {at("A4"), "7"}, {at("A2"), std::nullopt}, {at("D1"), "=A2*3"},
                         {at("A3"), "100"}});
  expect_full_equivalence(kept, model, "fixed sequence");
}

// A formula that is one exact lookup hit is reached only by its key, the
// key column down to its first match and the result cell of that row; each
// time it is evaluated again, what it read is taken anew.
TEST(SheetRecalculation, ExactLookupsAreReachedOnlyThroughTheirFirstMatch) {
  struct Step {
    const char* cell;
    const char* raw;
    bool reached;       // whether B1 is evaluated again
    const char* shown;  // B1 afterwards
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  // Key column D: 10 20 30 20 50; results in E; F is a third column. A1 = 20
  // first matches D2.
  const std::vector<Case> cases = {
      {"result of another row", {{"E4", "q", false, "'b'"}}},
      {"result of the matched row", {{"E2", "q", true, "'q'"}}},
      {"key column after the match", {{"D4", "99", false, "'b'"}, {"D5", "20", false, "'b'"}}},
      {"key column before the match", {{"D1", "20", true, "'a'"}, {"E2", "q", false, "'a'"}, {"E1", "w", true, "'w'"}}},
      {"the matched key changes", {{"D2", "21", true, "'d'"}, {"E2", "q", false, "'d'"}, {"E4", "z", true, "'z'"}}},
      {"another column of the table", {{"F2", "z", false, "'b'"}}},
      {"the key", {{"A1", "30", true, "'c'"}, {"E2", "q", false, "'c'"}}},
      {"no match: every key cell counts", {{"A1", "99", true, "#N/A"}, {"D5", "99", true, "'e'"}}},
      {"formulas in the key column",
       {{"D4", "=C1*2", false, "'b'"}, {"C1", "5", false, "'b'"}, {"D1", "=C1*4", true, "'a'"}, {"C1", "1", true, "'b'"}}},
  };
  for (const Case& c : cases) {
    CellInputMap model = sheet({{"A1", "20"}, {"B1", "=VLOOKUP(A1,D1:F5,2,FALSE)"}, {"C1", "10"},
                                {"D1", "10"}, {"D2", "20"}, {"D3", "30"}, {"D4", "20"}, {"D5", "50"},
                                {"E1", "a"}, {"E2", "b"}, {"E3", "c"}, {"E4", "d"}, {"E5", "e"},
                                {"F1", "x"}, {"F2", "y"}});
    SheetRecalculation kept(model);
    // A change that evaluates the lookup again, so that what it read is known.
    ASSERT_TRUE(kept.apply({{at("A1"), "20"}})) << c.name;
    for (const Step& step : c.steps) {
      const std::vector<InputChange> change{{at(step.cell), std::string(step.raw)}};
      apply_to_model(model, change);
      auto touched = kept.apply(change);
      ASSERT_TRUE(touched) << c.name << ", " << step.cell;
      EXPECT_EQ(std::find(touched->begin(), touched->end(), at("B1")) != touched->end(), step.reached)
          << c.name << ", " << step.cell;
      EXPECT_EQ(shown(kept.values().value_at(at("B1"))), step.shown) << c.name << ", " << step.cell;
      expect_full_equivalence(kept, model, std::string(c.name) + ", " + step.cell);
    }
  }
  // Anything more than the lookup alone is reached through its whole table.
  SheetRecalculation joined(sheet({{"A1", "2"}, {"B1", "=VLOOKUP(A1,D1:E3,2,FALSE)&\"\""}, {"D1", "1"}, {"D2", "2"},
                                   {"E1", "a"}, {"E2", "b"}, {"E3", "c"}}));
  ASSERT_TRUE(joined.apply({{at("A1"), "2"}}));
  auto touched = joined.apply({{at("E3"), "q"}});
  ASSERT_TRUE(touched);
  EXPECT_EQ(*touched, (std::vector<CellAddress>{at("B1"), at("E3")}));
}

// A line of literals keeps its lookup index from one recalculation to the
// next; any write to the line must give the answers of a fresh evaluation.
// Column D (rows 1..40 but 20) and row 50 are tables large enough to be
// indexed; each step writes to one of them, and the values are checked after
// the change and again after a recalculation of everything.
TEST(SheetRecalculation, KeptLookupIndexesFollowWritesToTheirLine) {
  struct Case {
    const char* name;
    std::vector<InputChange> changes;
  };
  const std::vector<Case> cases = {
      {"a table value changed", {{at("D5"), "999"}}},
      {"a value moved above its old row", {{at("D2"), "70"}}},
      {"text inserted into the gap", {{at("D20"), "x"}}},
      {"a cell cleared", {{at("D7"), std::nullopt}}},
      {"a cell past the area written", {{at("D41"), "999"}}},
      {"a formula written into the line", {{at("D9"), "=2*5"}}},
      {"a row table value changed", {{at("H50"), "999"}}},
      {"a row table cell cleared", {{at("C50"), std::nullopt}}},
  };
  std::vector<std::pair<std::string, std::string>> cells;
  for (int r = 1; r <= 40; ++r) {
    if (r == 20) continue;
    cells.emplace_back("D" + std::to_string(r), std::to_string(r * 10));
    cells.emplace_back("E" + std::to_string(r), "v" + std::to_string(r));
  }
  const char* columns[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q",
                           "R", "S", "T", "U", "V", "W", "X", "Y", "Z"};
  for (int c = 0; c < 26; ++c) cells.emplace_back(std::string(columns[c]) + "50", std::to_string((c + 1) * 10));
  const char* keys[] = {"10", "50", "999", "0", "x", "70", "400", "30", "'20", "100", "20", "v"};
  for (int k = 0; k < 12; ++k) {
    const std::string n = std::to_string(k + 1);
    cells.emplace_back("A" + n, keys[k]);
    cells.emplace_back("B" + n, "=VLOOKUP(A" + n + ",$D$1:$E$40,2,FALSE)");
    cells.emplace_back("C" + n, "=MATCH(A" + n + ",$A$50:$Z$50,0)");
  }
  CellInputMap initial;
  for (const auto& [a1, raw] : cells) initial[at(a1)] = raw;
  for (const Case& c : cases) {
    CellInputMap model = initial;
    SheetRecalculation kept(model);
    kept.recalculate_all();  // the indexes are in use
    expect_full_equivalence(kept, model, std::string(c.name) + ", before");
    apply_to_model(model, c.changes);
    kept.apply(c.changes);
    expect_full_equivalence(kept, model, std::string(c.name) + ", after the change");
    kept.recalculate_all();
    expect_full_equivalence(kept, model, std::string(c.name) + ", after a recalculation of everything");
  }
}

// Areas of every size find their formulas: one cell, blocks of rows of each
// bin size, a whole column, and areas wider than the per-column bins.
TEST(SheetRecalculation, AreasOfEverySizeReachTheirFormulas) {
  CellInputMap in = sheet({{"ZZ1", "=SUM(A1:A1048576)"}, {"ZZ2", "=SUM(B100:B5000)"}, {"ZZ3", "=SUM(A1:BZ1)"},
                           {"ZZ4", "=SUM(B60:B70)"}, {"ZZ5", "=B65*2"}, {"ZZ6", "=SUM(A2:BZ9)"},
                           {"ZZ7", "=SUM(B262143:B262145)"}, {"ZZ8", "=SUM(C12:F12)+E12"}});
  SheetRecalculation kept(in);
  struct Edit {
    const char* cell;
    std::vector<const char*> reached;  // besides the cell itself
  };
  const Edit edits[] = {
      {"A1048576", {"ZZ1"}}, {"A1", {"ZZ1", "ZZ3"}}, {"B100", {"ZZ2"}}, {"B5001", {}},
      {"B65", {"ZZ4", "ZZ5"}}, {"BZ1", {"ZZ3"}}, {"CA1", {}}, {"AM5", {"ZZ6"}},
      {"B262144", {"ZZ7"}}, {"B262146", {}}, {"B59", {}}, {"B4999", {"ZZ2"}},
      {"E12", {"ZZ8"}}, {"F12", {"ZZ8"}}, {"G12", {}}, {"E13", {}},  // one row over a few columns, named twice
  };
  CellInputMap model = in;
  for (const Edit& e : edits) {
    std::vector<CellAddress> expected = {at(e.cell)};
    for (const char* r : e.reached) expected.push_back(at(r));
    std::sort(expected.begin(), expected.end());
    auto touched = kept.apply({{at(e.cell), "3"}});
    ASSERT_TRUE(touched) << e.cell;
    EXPECT_EQ(*touched, expected) << e.cell;
    model.insert_or_assign(at(e.cell), "3");
  }
  expect_full_equivalence(kept, model, "areas");
}

TEST(SheetRecalculation, CyclesAndVolatileFormulasTakeTheFullPath) {
  // Inside a cycle that IFERROR catches, values depend on which cell is
  // visited first; the kept values must still be those of a full pass.
  CellInputMap in = sheet({{"A1", "=IFERROR(B1,5)"}, {"B1", "=A1*2"}, {"C1", "1"}});
  SheetRecalculation kept(in);
  EXPECT_EQ(shown(kept.values().value_at(at("A1"))), "5");
  EXPECT_EQ(shown(kept.values().value_at(at("B1"))), "#CYCLE!");
  EXPECT_FALSE(kept.apply({{at("C1"), "2"}}));
  EXPECT_FALSE(kept.apply({{at("A1"), "3"}}));  // no cycle meets the change any more...
  EXPECT_EQ(shown(kept.values().value_at(at("B1"))), "6");
  EXPECT_TRUE(kept.apply({{at("C1"), "4"}}));  // ...so the next change is incremental again

  SheetRecalculation clock(sheet({{"A1", "=TODAY()"}, {"B1", "=A1-A1"}, {"C1", "1"}, {"D1", "=C1"}}));
  auto touched = clock.apply({{at("C1"), "2"}});
  ASSERT_TRUE(touched);
  EXPECT_EQ(*touched, (std::vector<CellAddress>{at("A1"), at("B1"), at("C1"), at("D1")}));
}

// Random sheets and random edit sequences: after every change the kept
// values equal a full recalculation of the same inputs.
TEST(SheetRecalculation, RandomEditsMatchFullRecalculation) {
  std::mt19937 rng(20261214);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  auto cell_name = [&] { return std::string(1, static_cast<char>('A' + pick(4))) + std::to_string(1 + pick(6)); };
  auto range_name = [&] {
    std::string a = cell_name(), b = cell_name();
    return a + ":" + b;
  };
  auto random_input = [&]() -> std::string {
    switch (pick(16)) {
      case 0: return std::to_string(pick(20));
      case 1: return "x" + std::to_string(pick(3));
      case 2: return "TRUE";
      case 3: return "=" + cell_name() + "+" + cell_name();
      case 4: return "=" + cell_name() + "*2+1";
      case 5: return "=SUM(" + range_name() + ")";
      case 6: return "=IFERROR(" + cell_name() + "," + std::to_string(pick(9)) + ")";
      case 7: return "=IF(" + cell_name() + ">3," + cell_name() + ",\"no\")";
      case 8: return "=COUNT(" + range_name() + ")";
      case 9: return "=" + cell_name() + "&\"-\"";
      case 10: return "=VLOOKUP(" + cell_name() + ",A1:B6,2,FALSE)";
      case 11: return "=INDEX(" + range_name() + ",2,1)";
      case 12: return "=MATCH(" + cell_name() + ",A1:A6,0)";
      case 13: return "=1/" + cell_name();
      case 14: return "=SUM(A$1:A" + std::to_string(1 + pick(6)) + ")";
      default: return "=" + cell_name();
    }
  };
  int incremental = 0;
  for (int round = 0; round < 300; ++round) {
    CellInputMap model;
    const int filled = 4 + pick(16);
    for (int i = 0; i < filled; ++i) model.insert_or_assign(at(cell_name()), random_input());
    SheetRecalculation kept(model);
    std::string trace;
    for (const auto& [cell, raw] : model) trace += cell_address_text(cell) + " " + raw + "\n";
    for (int step = 0; step < 12; ++step) {
      std::vector<InputChange> changes;
      const int count = 1 + pick(3);
      for (int i = 0; i < count; ++i) {
        CellAddress cell = at(cell_name());
        if (pick(5) == 0) changes.push_back({cell, std::nullopt});
        else changes.push_back({cell, random_input()});
        trace += "> " + cell_address_text(cell) + " " + changes.back().raw.value_or("(removed)") + "\n";
      }
      apply_to_model(model, changes);
      if (kept.apply(changes)) ++incremental;
      expect_full_equivalence(kept, model, trace);
      if (::testing::Test::HasFatalFailure()) return;
      if (step % 3 == 2) {
        // The whole sheet again, from the values and shapes kept so far.
        kept.recalculate_all();
        expect_full_equivalence(kept, model, trace + "(everything again)\n");
        if (::testing::Test::HasFatalFailure()) return;
      }
    }
  }
  EXPECT_GT(incremental, 300);  // the incremental path itself was exercised
}

// Large batches of distinct cells (a paste into empty and filled cells, a
// cleared block) add and drop their keys in one pass; the result is still
// that of a full recalculation.
TEST(SheetRecalculation, LargeBatchesMatchFullRecalculation) {
  std::mt19937 rng(1215);
  auto pick = [&](unsigned n) { return rng() % n; };
  // Formulas stand right of column M and name cells left of it: no cycles,
  // which would send every later change down the full path.
  auto left = [&] { return std::string(1, static_cast<char>('A' + pick(13))) + std::to_string(1 + pick(40)); };
  auto name = [&] { return std::string(1, static_cast<char>('A' + pick(26))) + std::to_string(1 + pick(40)); };
  auto input = [&](CellAddress cell) -> std::string {
    switch (cell.col < 13 ? 3 : pick(8)) {
      case 0: return "=" + left() + "+1";
      case 1: return "=SUM(A1:" + left() + ")";
      case 2: return "word";
      default: return std::to_string(pick(100));
    }
  };
  CellInputMap model;
  for (int i = 0; i < 500; ++i) model.insert_or_assign(at(name()), std::to_string(pick(100)));
  SheetRecalculation kept(model);
  int incremental = 0;
  for (int step = 0; step < 40; ++step) {
    std::vector<CellAddress> cells;
    for (std::uint32_t col = 0; col < 26; ++col)
      for (std::uint32_t row = 0; row < 40; ++row) cells.push_back({col, row});
    std::shuffle(cells.begin(), cells.end(), rng);
    cells.resize(65 + pick(100));
    std::vector<InputChange> changes;
    for (CellAddress cell : cells) {
      if (pick(3) == 0) changes.push_back({cell, std::nullopt});
      else changes.push_back({cell, input(cell)});
    }
    apply_to_model(model, changes);
    if (kept.apply(changes)) ++incremental;
    expect_full_equivalence(kept, model, "step " + std::to_string(step));
    if (::testing::Test::HasFatalFailure()) return;
    kept.recalculate_all();
    expect_full_equivalence(kept, model, "step " + std::to_string(step) + ", everything again");
    if (::testing::Test::HasFatalFailure()) return;
  }
  EXPECT_GT(incremental, 20);  // the one-pass path itself was exercised
}

}  // namespace
}  // namespace cadrel
