/*
 * Checks the evaluated sheet snapshot end to end: each test builds a CellInputMap of {column, row}
 * keys and raw texts, optionally with explicit formats, runs evaluate_sheet_snapshot and reads
 * cells back with grid_cell_at. The tests cover the extent, the sparse row list, each cell's value
 * text, formula text and kind, format inference and row-major order. The last test calls
 * put_grid_cell directly on an empty grid.
 */
#include "formula/sheet_snapshot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace cadrel {
namespace {

// Keys are {column, row}, so {2, 2} is C3.
CellInputMap inputs(std::initializer_list<CellInputMap::Entry> cells) { return CellInputMap(cells); }

GridCell text_cell(std::string value) {
  GridCell cell;
  cell.value = std::move(value);
  return cell;
}

TEST(SheetSnapshot, ExtentCoversTheLastUsedRowAndColumn) {
  // An empty map has 0 as its largest column and row, so width and height come out as 0 + 1 = 1
  // while rows stays empty.
  const SheetGrid empty = evaluate_sheet_snapshot("Sheet1", {}, {});
  EXPECT_EQ(empty.name, "Sheet1");
  EXPECT_EQ(empty.width, 1u);  // one row holding one empty cell
  EXPECT_EQ(empty.height, 1u);
  EXPECT_TRUE(empty.rows.empty());

  const SheetGrid c3 = evaluate_sheet_snapshot("S", inputs({{{2, 2}, "x"}}), {});
  EXPECT_EQ(c3.width, 3u);
  EXPECT_EQ(c3.height, 3u);
  ASSERT_EQ(c3.rows.size(), 1u);
  // B2 lies inside the 3 by 3 extent but has no input, so no cell exists for it.
  EXPECT_EQ(grid_cell_at(c3, {1, 1}), nullptr);
  ASSERT_NE(grid_cell_at(c3, {2, 2}), nullptr);
  EXPECT_EQ(grid_cell_at(c3, {2, 2})->value, "x");
}

// One input in the last cell of the grid costs one cell, not 1.7e10.
TEST(SheetSnapshot, HoldsOnlyTheCellsWithInput) {
  // The inputs are listed out of row order, yet the grid must still list row 0 before row 1048575.
  const SheetGrid far = evaluate_sheet_snapshot("S", inputs({{{16383, 1048575}, "=1+1"}, {{0, 0}, "a"}}), {});
  EXPECT_EQ(far.width, 16384u);
  EXPECT_EQ(far.height, 1048576u);
  ASSERT_EQ(far.rows.size(), 2u);
  EXPECT_EQ(far.rows[0].index, 0u);
  EXPECT_EQ(far.rows[1].index, 1048575u);
  EXPECT_EQ(far.rows[1].cells.at(0).cell.value, "2");
}

TEST(SheetSnapshot, ValueTextsAndFormulaTexts) {
  const CellInputMap cells = inputs({
      {{0, 0}, "=1/0"},
      {{0, 1}, "=2*3"},
      {{0, 2}, "=\"a\"&\"b\""},
      {{0, 3}, " abc "},
      {{0, 4}, "12.50"},
      {{0, 5}, "  =1+2"},
      {{0, 6}, "007"},
      {{0, 7}, "=SQRT(-1)"},
      {{0, 8}, "=-1E308*10"},
      {{0, 9}, "=Z99"},
      {{0, 10}, "true"},
      {{0, 11}, "'007"},
  });
  // Only an input that starts with '=' is a formula, so "  =1+2" stays plain text. Non-formula
  // numbers such as "12.50" and "007" show their general number text, while "true" keeps its raw
  // input even though its kind is Bool.
  const SheetGrid grid = evaluate_sheet_snapshot("S", cells, {});
  struct Row {
    std::uint32_t row;
    const char* value;
    const char* formula;  // null: none
    GridValueKind kind;
  } rows[] = {
      {0, "#DIV/0!", "=1/0", GridValueKind::Error},
      {1, "6", "=2*3", GridValueKind::Number},
      {2, "ab", "=\"a\"&\"b\"", GridValueKind::Text},
      {3, " abc ", nullptr, GridValueKind::Text},
      {4, "12.5", nullptr, GridValueKind::Number},
      {5, "  =1+2", nullptr, GridValueKind::Text},
      {6, "7", nullptr, GridValueKind::Number},
      {7, "#NUM!", "=SQRT(-1)", GridValueKind::Number},  // NaN: writers see the kind and number
      {8, "-∞", "=-1E308*10", GridValueKind::Number},
      {9, "", "=Z99", GridValueKind::Empty},
      {10, "true", nullptr, GridValueKind::Bool},  // a literal keeps its input as stored
      {11, "007", nullptr, GridValueKind::Text},    // forced text, without its apostrophe
  };
  for (const Row& r : rows) {
    const GridCell* cell = grid_cell_at(grid, {0, r.row});
    ASSERT_NE(cell, nullptr) << r.row;
    EXPECT_EQ(cell->value, r.value) << r.row;
    EXPECT_EQ(cell->formula, r.formula ? std::optional<std::string>(r.formula) : std::nullopt) << r.row;
    EXPECT_EQ(cell->kind, r.kind) << r.row;
  }
  EXPECT_TRUE(std::isnan(grid_cell_at(grid, {0, 7})->number));
  EXPECT_TRUE(std::isinf(grid_cell_at(grid, {0, 8})->number));
}

TEST(SheetSnapshot, FormatsExplicitOrInferred) {
  // A1 carries an explicit EUR format and C1 an explicit percent; B1 and D1 have none, so theirs
  // can only come from inference.
  const CellInputMap cells = inputs({{{0, 0}, "5"}, {{1, 0}, "=A1*2"}, {{2, 0}, "=A1*3"}, {{3, 0}, "=B1"}});
  const CellFormatMap formats = {{{0, 0}, NumberFormat::currency(Currency::EUR)},
                                 {{2, 0}, NumberFormat::percent()}};
  const SheetGrid grid = evaluate_sheet_snapshot("S", cells, formats);
  EXPECT_EQ(grid_cell_at(grid, {0, 0})->format, NumberFormat::currency(Currency::EUR));
  EXPECT_EQ(grid_cell_at(grid, {1, 0})->format, NumberFormat::currency(Currency::EUR));  // inferred
  EXPECT_EQ(grid_cell_at(grid, {2, 0})->format, NumberFormat::percent());                // explicit wins
  // B1's inferred format does not feed D1's inference.
  EXPECT_EQ(grid_cell_at(grid, {3, 0})->format, NumberFormat::general());
}

TEST(SheetSnapshot, RowsComeInRowMajorOrder) {
  // The inputs are given in scrambled order: row 0 must come out as a1 then c1, and b2 must land
  // at column 1 of row 1.
  const SheetGrid grid = evaluate_sheet_snapshot(
      "S", inputs({{{2, 0}, "c1"}, {{0, 1}, "a2"}, {{0, 0}, "a1"}, {{1, 1}, "b2"}}), {});
  ASSERT_EQ(grid.rows.size(), 2u);
  ASSERT_EQ(grid.rows[0].cells.size(), 2u);
  EXPECT_EQ(grid.rows[0].cells[0].cell.value, "a1");
  EXPECT_EQ(grid.rows[0].cells[1].cell.value, "c1");
  EXPECT_EQ(grid.rows[1].cells[1].column, 1u);
}

TEST(SheetGrid, PutKeepsRowsAndCellsOrdered) {
  SheetGrid grid;
  // Width and height follow the largest column and row plus one: column 3 gives 4 and row 5 gives
  // 6. Writing {3, 5} again keeps a single cell there.
  put_grid_cell(grid, {3, 5}, text_cell("x"));
  put_grid_cell(grid, {1, 5}, text_cell("y"));
  put_grid_cell(grid, {0, 2}, text_cell("z"));
  put_grid_cell(grid, {3, 5}, text_cell("w"));  // replaces
  EXPECT_EQ(grid.width, 4u);
  EXPECT_EQ(grid.height, 6u);
  ASSERT_EQ(grid.rows.size(), 2u);
  EXPECT_EQ(grid.rows[0].index, 2u);
  ASSERT_EQ(grid.rows[1].cells.size(), 2u);
  EXPECT_EQ(grid.rows[1].cells[0].cell.value, "y");
  EXPECT_EQ(grid_cell_at(grid, {3, 5})->value, "w");
  EXPECT_EQ(grid_cell_at(grid, {2, 5}), nullptr);
}

}  // namespace
}  // namespace cadrel
