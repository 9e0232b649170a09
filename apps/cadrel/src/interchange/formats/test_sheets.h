// Test helper: a sheet of the cells that writers once got wrong, evaluated
// as an export writes it, and what every writer must keep of it.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "formula/cell_maps.h"
#include "formula/sheet_snapshot.h"
#include "model/sheet_grid.h"

namespace cadrel::test {

// A sheet of `rows` rows of four cells (a number, a text, a formula and a
// currency amount), large enough at a few thousand rows that a writer sends
// its sheet part to the package in many pieces.
inline SheetGrid many_rows(std::uint32_t rows) {
  SheetGrid grid;
  grid.name = "Many";
  for (std::uint32_t r = 0; r < rows; ++r) {
    const std::string n = std::to_string(r + 1);
    put_grid_cell(grid, {0, r}, GridCell{n, std::nullopt, NumberFormat::general()});
    put_grid_cell(grid, {1, r}, GridCell{"row " + n + " & more", std::nullopt, NumberFormat::general()});
    put_grid_cell(grid, {2, r}, GridCell{std::to_string(2 * (r + 1)), "=A" + n + "*2", NumberFormat::general()});
    put_grid_cell(grid, {3, r}, GridCell{n + ".25", std::nullopt, NumberFormat::currency(Currency::EUR)});
  }
  return grid;
}

// `back`, as a reader gave it, has every row of `want` (rows of four
// cells) with the same values and formulas.
inline void expect_rows_read_back(const SheetGrid& want, const SheetGrid& back) {
  ASSERT_EQ(back.rows.size(), want.rows.size());
  for (std::size_t r = 0; r < want.rows.size(); ++r) {
    ASSERT_EQ(back.rows[r].cells.size(), 4u) << "row " << r;
    for (std::size_t c = 0; c < 4; ++c) {
      const GridCell& expected = want.rows[r].cells[c].cell;
      const GridCell& got = back.rows[r].cells[c].cell;
      ASSERT_EQ(got.value, expected.value) << "row " << r << " column " << c;
      ASSERT_EQ(got.formula, expected.formula) << "row " << r << " column " << c;
    }
  }
}

// Cells that writers once got wrong, evaluated as an export writes them: a
// control character as a formula's cached result (the cells after it were
// lost), a NUL inside a literal text and inside a formula, U+FFFE and U+FFFF
// in texts, results and the sheet's name, a literal that looks like an
// escape, and numbers that need all 17 digits, as values and as results.
inline SheetGrid awkward_sheet() {
  CellInputMap raw;
  auto put = [&](std::uint32_t col, std::uint32_t row, std::string input) {
    raw.insert_or_assign(CellAddress{col, row}, std::move(input));
  };
  put(0, 0, "keep");
  put(1, 0, "=CHAR(7)");
  put(2, 0, "after");
  put(0, 1, "row 2");
  put(1, 1, std::string("x\0y", 3));
  put(2, 1, std::string("=\"p\0q\"", 6));
  put(3, 0, "_x0041_ stays");
  put(3, 1, "\xEF\xBF\xBE and \xEF\xBF\xBF");
  put(4, 0, "=\"r\xEF\xBF\xBF\"&CHAR(27)");
  put(4, 1, "tab\there\nnext line");
  put(5, 0, "12345678901234567");
  put(5, 1, "0.30000000000000004");
  put(6, 0, "=1/3");
  put(6, 1, "=2^0.5*1E300");
  put(7, 0, "=1E-300/3");
  put(7, 1, "-4.9406564584124654e-324");
  return evaluate_sheet_snapshot("Notes\xEF\xBF\xBF", raw, CellFormatMap{});
}

// The cell of `grid` at (col, row), or a text "(missing)" where there is none.
inline GridCell awkward_cell_at(const SheetGrid& grid, std::uint32_t col, std::uint32_t row) {
  const GridCell* found = grid_cell_at(grid, {col, row});
  return found ? *found : GridCell{"(missing)", std::nullopt, NumberFormat::general()};
}

// What every writer keeps of awkward_sheet() once read back as `got`: the
// plain texts, the cells after the cached control character, a NUL as
// U+FFFD without cutting the text or the formula, and each number exactly,
// as a number. Returns how many numbers were checked.
inline std::size_t expect_awkward_cells_kept(const SheetGrid& got) {
  EXPECT_EQ(awkward_cell_at(got, 0, 0).value, "keep");
  EXPECT_EQ(awkward_cell_at(got, 2, 0).value, "after");
  EXPECT_EQ(awkward_cell_at(got, 0, 1).value, "row 2");
  EXPECT_EQ(awkward_cell_at(got, 1, 1).value, "x\uFFFDy");
  EXPECT_EQ(awkward_cell_at(got, 2, 1).formula, "=\"p\uFFFDq\"");
  EXPECT_EQ(awkward_cell_at(got, 3, 0).value, "_x0041_ stays");
  EXPECT_EQ(awkward_cell_at(got, 4, 1).value, "tab\there\nnext line");
  std::size_t numbers = 0;
  for (const GridRow& row : awkward_sheet().rows) {
    for (const PlacedCell& placed : row.cells) {
      if (placed.cell.kind != GridValueKind::Number) continue;
      ++numbers;
      const GridCell back = awkward_cell_at(got, placed.column, row.index);
      EXPECT_EQ(back.kind, GridValueKind::Number) << placed.cell.value;
      EXPECT_EQ(back.number, placed.cell.number) << placed.cell.value << " read back as " << back.value;
    }
  }
  return numbers;
}

// A workbook of the cases an XLSX package most easily gets wrong, evaluated
// as an export writes it: texts and formulas that need XML escaping, a
// control character and CR, formulas with string literals, every kind of
// number format, a sheet name with quotes, an ampersand and angle brackets,
// an empty sheet, a name of exactly 31 characters and one cut to 31.
inline std::vector<SheetGrid> tricky_workbook() {
  CellInputMap raw;
  CellFormatMap formats;
  auto put = [&](std::uint32_t col, std::uint32_t row, std::string input, NumberFormat f = NumberFormat::general()) {
    raw.insert_or_assign(CellAddress{col, row}, std::move(input));
    if (!f.is_general()) formats.insert_or_assign(CellAddress{col, row}, f);
  };
  put(0, 0, "a < b & c > \"d\"");
  put(1, 0, "=CONCATENATE(\"a&b\",\"<c>\")");
  put(2, 0, "=\"say \"&CHAR(34)&\"hi\"&CHAR(34)");
  put(3, 0, "=IF(E2>1,\"big & <bold>\",\"small\")");
  put(4, 0, "=LEN(\"x&y\")");
  put(0, 1, "bell \x07 and cr \r here");
  put(1, 1, "45292", NumberFormat::date(DateFormat::ISO));
  put(2, 1, "=B2+30", NumberFormat::date(DateFormat::ISO));
  put(3, 1, "0.5", NumberFormat::time(TimeFormat::H24));
  put(4, 1, "1234.5", NumberFormat::currency(Currency::CHF));
  put(5, 1, "1234.5", NumberFormat::number());
  put(6, 1, "0.125", NumberFormat::percent());
  put(7, 1, "TRUE", NumberFormat::boolean());
  put(8, 1, "007", NumberFormat::text());
  put(0, 3, "]]> <![CDATA[ &amp; _x0041_");
  std::vector<SheetGrid> book;
  book.push_back(evaluate_sheet_snapshot("Q&A \"1\" <x>", raw, formats));
  book.push_back(evaluate_sheet_snapshot("Empty", CellInputMap{}, CellFormatMap{}));
  CellInputMap one;
  one.insert_or_assign(CellAddress{0, 0}, "31");
  book.push_back(evaluate_sheet_snapshot("A name of exactly 31 characters", one, CellFormatMap{}));
  book.push_back(evaluate_sheet_snapshot("Bob's & Alice's quarterly figures 2026", one, CellFormatMap{}));
  return book;
}

// The names tricky_workbook()'s sheets are written under.
inline std::vector<std::string> tricky_workbook_names() {
  return {"Q&A \"1\" <x>", "Empty", "A name of exactly 31 characters", "Bob's & Alice's quarterly figur"};
}

}  // namespace cadrel::test
