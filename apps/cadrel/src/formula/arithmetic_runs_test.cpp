#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "formula/eval_context.h"
#include "formula/recalculate.h"
#include "formula/sheet_fixture.h"

namespace cadrel {
namespace {

using testing::at;
using testing::same_value;
using testing::shown;

using Cells = std::vector<std::pair<std::string, std::string>>;

// `pattern` filled down `column` from row `first` to `last`, with {n}, {n-1}
// and {n+1} standing for the row and its neighbours.
Cells fill(const std::string& column, int first, int last, const std::string& pattern) {
  Cells cells;
  for (int n = first; n <= last; ++n) {
    std::string text = pattern;
    for (const auto& [mark, row] : {std::pair{"{n-1}", n - 1}, std::pair{"{n+1}", n + 1}, std::pair{"{n}", n}}) {
      for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark))
        text.replace(at, std::string(mark).size(), std::to_string(row));
    }
    cells.emplace_back(column + std::to_string(n), text);
  }
  return cells;
}

// Every cell on its own, without runs: what each way of evaluating must give.
CellValueMap cell_by_cell(const CellInputMap& inputs) {
  EvalContext::Options options;
  options.evaluate_runs = false;
  return EvalContext(inputs, options).evaluate_all_cells();
}

// The cells where `got` differs from `want`, bit for bit, named.
std::string differences(const CellValueMap& got, const CellValueMap& want) {
  if (got.size() != want.size()) return "a different number of cells";
  std::string text;
  for (auto g = got.begin(), w = want.begin(); w != want.end(); ++g, ++w) {
    if (g->first != w->first) return "different cells";
    if (!same_value(g->second, w->second))
      text += cell_address_text(w->first) + ": " + shown(g->second) + " instead of " + shown(w->second) + "\n";
  }
  return text;
}

CellInputMap sheet_of(const std::vector<Cells>& parts) {
  CellInputMap inputs;
  for (const Cells& part : parts)
    for (const auto& [a1, raw] : part) inputs.insert_or_assign(at(a1), raw);
  return inputs;
}

// A formula filled down a column is evaluated as one run, from text (its
// shapes found ahead) and on an open sheet (its shapes kept); every cell on
// its own is the reference.
// Each sheet breaks a run somewhere, and a few cells say what the break must
// show, so that the two ways cannot agree on a wrong value.
TEST(ArithmeticRuns, EveryBreakInARunGivesTheCellByCellValues) {
  struct Case {
    const char* name;
    std::vector<Cells> cells;  // later parts overwrite earlier ones
    std::vector<std::pair<const char*, const char*>> expected;
    const char* removed = nullptr;  // a cell taken out after the fill
  };
  const std::vector<Case> cases = {
      {"plain", {fill("A", 1, 8, "{n}"), fill("B", 1, 8, "=A{n}*2+1")}, {{"B1", "3"}, {"B8", "17"}}},
      {"text operand", {fill("A", 1, 8, "{n}"), fill("B", 1, 8, "=A{n}*2+1"), {{"A4", "abc"}}},
       {{"B3", "7"}, {"B4", "#VALUE!"}, {"B5", "11"}}},
      // Column A has a gap, so its cells are searched for, not stepped to.
      {"blank operand", {fill("A", 1, 8, "{n}"), fill("B", 1, 8, "=A{n}*2+1")}, {{"B5", "1"}, {"B6", "13"}}, "A5"},
      {"empty input operand", {fill("A", 1, 8, "{n}"), fill("B", 1, 8, "=A{n}*2+1"), {{"A5", ""}}},
       {{"B5", "1"}, {"B6", "13"}}},
      {"error operand", {fill("A", 1, 8, "{n}"), fill("B", 1, 8, "=A{n}*2+1"), {{"A4", "=1/0"}}},
       {{"B4", "#DIV/0!"}, {"B5", "11"}}},
      {"bool and number text", {fill("A", 1, 8, "{n}"), fill("B", 1, 8, "=A{n}*2+1"), {{"A2", "TRUE"}, {"A3", "'5"}}},
       {{"B2", "3"}, {"B3", "11"}}},
      {"division by zero", {fill("A", 1, 8, "{n}"), fill("B", 1, 8, "=10/A{n}"), {{"A3", "0"}}},
       {{"B2", "5"}, {"B3", "#DIV/0!"}, {"B4", "2.5"}}},
      {"another shape in the middle", {fill("A", 1, 8, "{n}"), fill("B", 1, 8, "=A{n}*2+1"), {{"B4", "=A4+100"}}},
       {{"B4", "104"}, {"B5", "11"}}},
      {"a function in the middle", {fill("A", 1, 8, "{n}"), fill("B", 1, 8, "=A{n}*2+1"), {{"B4", "=SUM(A1:A4)"}}},
       {{"B4", "10"}, {"B5", "11"}}},
      {"running total", {fill("A", 1, 8, "{n}"), fill("B", 2, 8, "=B{n-1}+A{n}"), {{"B1", "=A1"}}},
       {{"B8", "36"}}},
      {"running total through an error",
       {fill("A", 1, 8, "{n}"), fill("B", 2, 8, "=B{n-1}+A{n}"), {{"B1", "=A1"}, {"A4", "x"}}},
       {{"B3", "6"}, {"B4", "#VALUE!"}, {"B8", "#VALUE!"}}},
      {"running total from below", {fill("A", 1, 8, "{n}"), fill("B", 1, 7, "=B{n+1}+A{n}"), {{"B8", "=A8"}}},
       {{"B1", "36"}, {"B7", "15"}}},
      {"reading its own cell", {fill("A", 1, 8, "{n}"), fill("B", 1, 8, "=B{n}+A{n}")},
       {{"B1", "#CYCLE!"}, {"B8", "#CYCLE!"}}},
      {"anchored operands", {fill("A", 1, 8, "{n}"), fill("B", 1, 8, "=A{n}*$C$1+A$1"), {{"C1", "10"}}},
       {{"B1", "11"}, {"B8", "81"}}},
      {"anchored operand is text", {fill("A", 1, 8, "{n}"), fill("B", 1, 8, "=A{n}*$C$1"), {{"C1", "ten"}}},
       {{"B1", "#VALUE!"}, {"B8", "#VALUE!"}}},
      {"operand rows starting below the run", {fill("A", 3, 8, "{n}"), fill("B", 1, 8, "=A{n}*2+1")},
       {{"B2", "1"}, {"B3", "7"}}},
      {"operand column not there", {fill("A", 1, 8, "{n}"), fill("B", 1, 8, "=A{n}+D{n}")}, {{"B3", "3"}}},
      {"unary and power", {fill("A", 1, 8, "{n}"), fill("B", 1, 8, "=-A{n}^2+-(A{n}/3)")}, {}},
      {"operand rows shorter than the run", {fill("A", 1, 4, "{n}"), fill("B", 1, 8, "=A{n}*2+1")},
       {{"B4", "9"}, {"B5", "1"}}},
      {"last rows and columns",
       {fill("XFC", 1048572, 1048576, "{n}"), fill("XFD", 1048573, 1048576, "=XFD{n-1}+XFC{n}"),
        {{"XFD1048572", "=XFC1048572"}, {"XFC1048575", ""}}},
       {{"XFD1048574", "3145719"}, {"XFD1048575", "3145719"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CellInputMap inputs = sheet_of(c.cells);
    if (c.removed) inputs.erase(at(c.removed));
    const CellValueMap alone = cell_by_cell(inputs);
    for (const auto& [a1, text] : c.expected) EXPECT_EQ(shown(alone.value_at(at(a1))), text) << a1;
    EXPECT_EQ(differences(recalculate_cells(inputs), alone), "") << "from text";

    SheetRecalculation open(inputs);  // keeps each formula's shape on the way
    open.recalculate_all();           // now the filled formulas go as runs
    EXPECT_EQ(differences(open.values(), alone), "") << "open";

    // Changing the first column's first and last cells reaches runs that read
    // down and up, which are evaluated again as runs of stale cells.
    const CellAddress first_operand = inputs.begin()->first;
    CellAddress last_operand = first_operand;
    for (const auto& [cell, raw] : inputs)
      if (cell.col == first_operand.col) last_operand = cell;
    const std::vector<InputChange> changes = {{first_operand, std::string("7")}, {last_operand, std::string("-2")}};
    CellInputMap changed = inputs;
    for (const InputChange& change : changes) changed.insert_or_assign(change.cell, *change.raw);
    open.apply(changes);  // a cycle makes it recalculate everything, which must agree too
    const CellValueMap expected = cell_by_cell(changed);
    EXPECT_EQ(differences(open.values(), expected), "") << "open, after the change";
    EXPECT_EQ(differences(recalculate_cells(changed), expected), "") << "from text, after the change";
  }
}

// Filled columns with random breaks, read every way, before and after a
// random change.
TEST(ArithmeticRuns, RandomFillsGiveTheCellByCellValues) {
  std::mt19937 rng(1215);
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  const std::vector<std::string> literals = {"0", "-2.5", "x", "TRUE", "=1/0", "", "1e308"};
  const std::vector<std::string> shapes = {"=A{n}*2+1",     "=C{n-1}+A{n}", "=C{n+1}-B{n}", "=A{n}/B{n}",
                                           "=$A$1*B{n}+A$2", "=-A{n}^2",     "=D{n-1}+C{n}", "=C{n}+D{n+1}"};
  auto check = [](const CellInputMap& inputs, const SheetRecalculation& open, const std::string& trace) {
    const CellValueMap alone = cell_by_cell(inputs);
    ASSERT_EQ(differences(open.values(), alone), "") << "open\n" << trace;
    ASSERT_EQ(differences(recalculate_cells(inputs), alone), "") << "from text\n" << trace;
  };
  for (int round = 0; round < 200; ++round) {
    std::vector<Cells> parts;
    for (const char* column : {"A", "B"}) {
      Cells cells = fill(column, 1, 12, "{n}");
      for (auto& [a1, raw] : cells)
        if (pick(4) == 0) raw = literals[pick(literals.size())];
      parts.push_back(cells);
    }
    for (const char* column : {"C", "D"}) {
      parts.push_back(fill(column, 1 + static_cast<int>(pick(3)), 12, shapes[pick(shapes.size())]));
      const int row = 1 + static_cast<int>(pick(12));
      parts.push_back(fill(column, row, row, shapes[pick(shapes.size())]));
    }
    CellInputMap inputs = sheet_of(parts);
    if (pick(2) == 0) inputs.erase(at("A" + std::to_string(1 + pick(12))));
    std::string trace;
    for (const auto& [cell, raw] : inputs) trace += cell_address_text(cell) + " " + raw + "\n";
    SheetRecalculation open(inputs);
    open.recalculate_all();
    check(inputs, open, trace);
    if (::testing::Test::HasFatalFailure()) return;
    const CellAddress cell = at(std::string(pick(2) ? "A" : "B") + std::to_string(1 + pick(12)));
    const std::string raw = std::to_string(pick(9));
    inputs.insert_or_assign(cell, raw);
    open.apply({{cell, raw}});
    check(inputs, open, trace + "> " + cell_address_text(cell) + " " + raw + "\n");
    if (::testing::Test::HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace cadrel
