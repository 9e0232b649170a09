/*
 * Checks four things. The import carries stored inputs and format keys unchanged. Once applied to
 * a live workbook with its own committed history, the import reads back the stored contents byte
 * for byte. An unnamed sheet comes in under its shown name. The sample workbook holds the expected
 * formulas, cell counts and formats.
 */
#include "doc/stored_workbook.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "actions/identity.h"
#include "doc/action_apply.h"
#include "doc/sheet_cells.h"
#include "doc/workbook_layout.h"

namespace cadrel {
namespace {

using ::testing::ElementsAre;

// Inputs that an evaluate-and-reimport route would rewrite: leading zeros,
// digits past ten decimals, a literal "inf", a formula, a formatted cell
// without input.
TEST(StoredSheetsImport, CarriesStoredInputsAndFormatKeysAsTheyAre) {
  WorkbookDocument stored;
  const std::size_t first = append_sheet_named(stored, "Ledger");
  // Addresses are {col, row} and zero-based: {0,0} is A1, {1,0} is B1 and {2,5} is C6.
  write_cell_raw(stored, first, {0, 0}, "007");
  write_cell_raw(stored, first, {0, 1}, "0.123456789012345678");
  write_cell_raw(stored, first, {0, 2}, "inf");
  write_cell_raw(stored, first, {1, 0}, "=A1*2");
  write_cell_format(stored, first, {1, 0}, NumberFormat::currency(Currency::EUR));
  write_cell_format(stored, first, {2, 5}, NumberFormat::percent());
  const std::size_t second = append_sheet_named(stored, "Notes");
  write_cell_raw(stored, second, {3, 3}, "  spaced  ");

  ImportSheets action = stored_sheets_import(stored, Currency::USD);
  ASSERT_EQ(action.sheets.size(), 2u);
  EXPECT_EQ(action.sheets[0].name, "Ledger");
  EXPECT_EQ(action.sheets[1].name, "Notes");
  EXPECT_TRUE(is_uuid_text(action.sheets[0].sheet_id));
  EXPECT_NE(action.sheets[0].sheet_id, action.sheets[1].sheet_id);
  const auto& cells = action.sheets[0].cells;
  // The five writes are three input-only cells in column A, then B1 with input and format merged
  // into one write, then C6 with a format alone. The writes come in column-then-row order.
  ASSERT_EQ(cells.size(), 5u);
  auto row = [](const CellWrite& w) { return std::tuple(w.col, w.row, w.raw, w.fmt); };
  EXPECT_EQ(row(cells[0]), std::tuple(0u, 0u, std::string("007"), std::optional<std::string>()));
  EXPECT_EQ(row(cells[1]), std::tuple(0u, 1u, std::string("0.123456789012345678"), std::optional<std::string>()));
  EXPECT_EQ(row(cells[2]), std::tuple(0u, 2u, std::string("inf"), std::optional<std::string>()));
  EXPECT_EQ(row(cells[3]), std::tuple(1u, 0u, std::string("=A1*2"), std::optional<std::string>("currency:EUR")));
  // A format without input yields an empty raw, not a missing one.
  EXPECT_EQ(row(cells[4]), std::tuple(2u, 5u, std::string(), std::optional<std::string>("percent")));

  // Applied to a live workbook with a history of its own, the new tabs read
  // back the stored inputs byte for byte.
  WorkbookDocument live;
  append_sheet_named(live, "Mine");
  // The commit gives the live document a history of its own before the action is applied.
  live.commit();
  ASSERT_TRUE(apply_cadrel_action(CadrelAction(action), live));
  // Imported sheets are appended after the existing tab, in stored order.
  EXPECT_THAT(sheet_names(live), ElementsAre("Mine", "Ledger", "Notes"));
  SheetContents ledger = read_sheet_contents(live, 1, Currency::USD);
  SheetContents original = read_sheet_contents(stored, 0, Currency::USD);
  EXPECT_EQ(ledger.raw, original.raw);
  EXPECT_EQ(ledger.formats, original.formats);
  // Position 2 is Notes, and the surrounding spaces survive the round trip.
  EXPECT_EQ(read_cell_raw(live, 2, {3, 3}), "  spaced  ");
}

TEST(StoredSheetsImport, AStoredSheetWithoutANameComesInUnderItsShownName) {
  WorkbookDocument stored;
  append_sheet_named(stored, "");
  ImportSheets action = stored_sheets_import(stored, Currency::USD);
  ASSERT_EQ(action.sheets.size(), 1u);
  // The empty stored name reads back through sheet_names as "Sheet1", and the import takes that
  // shown name.
  EXPECT_EQ(action.sheets[0].name, "Sheet1");
}

TEST(SampleWorkbook, WritesBudgetAndSalesWithTheirFormulasAndFormats) {
  WorkbookDocument doc;
  write_sample_workbook(doc);
  EXPECT_THAT(sheet_names(doc), ElementsAre("Budget", "Sales"));
  // {4,1} is E2, the first row that write_row_formulas filled.
  EXPECT_EQ(read_cell_raw(doc, 0, {4, 1}), "=SUM(B2:D2)");
  EXPECT_EQ(read_cell_raw(doc, 0, {5, 6}), "=AVERAGE(B7:D7)");
  EXPECT_EQ(read_cell_raw(doc, 0, {1, 9}), "=IF(B7>B9,\"OVER\",\"OK\")");
  EXPECT_EQ(read_cell_raw(doc, 0, {1, 11}), "0.18");
  EXPECT_EQ(read_cell_raw(doc, 1, {6, 1}), "=(E2-B2)/B2");
  EXPECT_EQ(read_cell_raw(doc, 1, {5, 5}), "=SUM(F2:F5)");

  SheetContents budget = read_sheet_contents(doc, 0, Currency::USD);
  // 7 + 30 + 1 + 6 + 8 = 52. Each item row holds four typed cells plus the E and F formulas.
  EXPECT_EQ(budget.raw.size(), 7u + 5 * 6 + 1 + 6 + 2 * 4);  // header, item rows, G2, totals, labelled rows
  EXPECT_EQ(budget.formats.at({4, 6}), NumberFormat::currency(Currency::USD));
  EXPECT_EQ(budget.formats.at({5, 1}), NumberFormat::number());
  EXPECT_EQ(budget.formats.at({6, 1}), NumberFormat::date(DateFormat::ISO));
  EXPECT_EQ(budget.formats.at({1, 11}), NumberFormat::percent());
  EXPECT_FALSE(budget.formats.contains({1, 9}));  // B10 keeps General
  SheetContents sales = read_sheet_contents(doc, 1, Currency::USD);
  EXPECT_EQ(sales.formats.at({5, 5}), NumberFormat::currency(Currency::EUR));
  EXPECT_EQ(sales.formats.at({6, 5}), NumberFormat::percent());
  // 25 euro cells in B2:F6 plus five percent cells in G2:G6.
  EXPECT_EQ(sales.formats.size(), 5u * 5 + 5);
}

}  // namespace
}  // namespace cadrel
