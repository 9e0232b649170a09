#include "interchange/import_conversion.h"

#include <gtest/gtest.h>

#include "actions/identity.h"
#include "doc/action_validation.h"
#include "interchange/formats/csv/csv_format.h"
#include "interchange/interop_fixture.h"
#include "interchange/formats/test_files.h"

namespace cadrel {
namespace {

// A General cell takes the format its input suggests; a number read through
// grouping or a percent sign is stored as typing stores it, other inputs as
// they were.
TEST(ImportConversion, RecognisesGeneralInputs) {
  auto grid = read_csv("50%,\"1,234\",12,abc\n=A1*2\n", "s");
  ASSERT_TRUE(grid);
  GridCell date{"45292", std::nullopt, NumberFormat::date(DateFormat::ISO)};
  put_grid_cell(*grid, {3, 3}, date);
  auto sheets = convert_imported_sheets({*grid}, Currency::EUR);
  ASSERT_TRUE(sheets);
  ASSERT_EQ(sheets->size(), 1u);
  const ImportedSheet& s = (*sheets)[0];
  EXPECT_EQ(s.name, "s");
  EXPECT_TRUE(is_uuid_text(s.sheet_id));
  const std::vector<CellWrite> expected = {
      {0, 0, "0.5", "percent"}, {1, 0, "1234", "number"}, {2, 0, "12", std::nullopt},
      {3, 0, "abc", "text"},    {0, 1, "=A1*2", std::nullopt}, {3, 3, "45292", "date:ISO"},
  };
  ASSERT_EQ(s.cells.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(s.cells[i].col, expected[i].col) << i;
    EXPECT_EQ(s.cells[i].row, expected[i].row) << i;
    EXPECT_EQ(s.cells[i].raw, expected[i].raw) << i;
    EXPECT_EQ(s.cells[i].fmt, expected[i].fmt) << i;
  }
}

// A CSV as other spreadsheets write it: a byte-order mark first, amounts
// with grouping, a currency symbol or a percent sign. The first field is the
// text "Name", and every amount computes, sums and exports as the number its
// format shows.
TEST(ImportConversion, CsvAmountsComputeAsTheNumbersTheyShow) {
  auto grid = read_csv_file(std::string(INTERCHANGE_TESTDATA) + "/bom_grouped.csv");
  ASSERT_TRUE(grid) << grid.error();
  EXPECT_EQ(grid_cell_at(*grid, {0, 0})->value, "Name");
  auto sheets = convert_imported_sheets({*grid}, Currency::USD);
  ASSERT_TRUE(sheets) << sheets.error();
  const std::vector<CellWrite> expected = {
      {0, 0, "Name", "text"},    {1, 0, "Amount", "text"},       {0, 1, "rent", "text"},
      {1, 1, "1234.5", "number"}, {0, 2, "fee", "text"},          {1, 2, "1000", "currency:USD"},
      {0, 3, "share", "text"},   {1, 3, "12.5", "percent"},      {0, 4, "plain", "text"},
      {1, 4, "350.5", std::nullopt},
  };
  const std::vector<CellWrite>& cells = (*sheets)[0].cells;
  ASSERT_EQ(cells.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(cells[i].raw, expected[i].raw) << i;
    EXPECT_EQ(cells[i].fmt, expected[i].fmt) << i;
  }

  ImportedSheet sheet = (*sheets)[0];
  sheet.cells.push_back({2, 0, "=A1=\"Name\"", std::nullopt});
  sheet.cells.push_back({2, 1, "=B2*1", std::nullopt});
  sheet.cells.push_back({2, 2, "=SUM(B2:B5)", std::nullopt});
  sheet.cells.push_back({2, 3, "=COUNT(B2:B5)", std::nullopt});
  const SheetGrid evaluated = test::evaluate_imported_sheet(sheet);
  EXPECT_EQ(grid_cell_at(evaluated, {2, 0})->value, "TRUE");
  EXPECT_EQ(grid_cell_at(evaluated, {2, 1})->value, "1234.5");
  EXPECT_EQ(grid_cell_at(evaluated, {2, 2})->value, "2597.5");  // 1234.5 + 1000 + 12.5 + 350.5
  EXPECT_EQ(grid_cell_at(evaluated, {2, 3})->value, "4");
  const std::string csv = write_csv(evaluated).value();
  EXPECT_EQ(csv.substr(0, 3), "Nam");  // no byte-order mark travels on
  EXPECT_NE(csv.find("rent,1234.5,"), std::string::npos) << csv;
  EXPECT_NE(csv.find("fee,1000,"), std::string::npos) << csv;
}

TEST(ImportConversion, CountsCellsAcrossSheets) {
  SheetGrid a, b;
  for (std::uint32_t r = 0; r < 40000; ++r) {
    put_grid_cell(a, {0, r}, GridCell{"1", std::nullopt, NumberFormat::general()});
    put_grid_cell(b, {0, r}, GridCell{"1", std::nullopt, NumberFormat::general()});
  }
  EXPECT_EQ(convert_imported_sheets({a, b}, Currency::USD).error(), "the workbook contains more than 65536 populated cells");
  auto one = convert_imported_sheets({a}, Currency::USD);
  ASSERT_TRUE(one);
  EXPECT_EQ(imported_cell_count(*one), 40000u);
}

// Grids from anywhere are held to the sizes the import action allows before
// the action is built and encoded.
TEST(ImportConversion, RefusesCellTextTheActionCannotHold) {
  SheetGrid grid;
  put_grid_cell(grid, {1, 2}, GridCell{"=\"" + std::string(32765, 'f') + "\"", std::nullopt, NumberFormat::general()});
  EXPECT_TRUE(convert_imported_sheets({grid}, Currency::USD));
  put_grid_cell(grid, {2, 2}, GridCell{"", "=\"" + std::string(32767, 'f') + "\"", NumberFormat::general()});
  EXPECT_EQ(convert_imported_sheets({grid}, Currency::USD).error(), "cell C3 holds more than 32768 bytes of text");

  SheetGrid half;
  for (std::uint32_t r = 0; r < 128; ++r) put_grid_cell(half, {0, r}, GridCell{std::string(32768, 'h'), std::nullopt, NumberFormat::text()});
  EXPECT_TRUE(convert_imported_sheets({half, half}, Currency::USD));
  put_grid_cell(half, {1, 0}, GridCell{"1", std::nullopt, NumberFormat::general()});
  EXPECT_EQ(convert_imported_sheets({half, half}, Currency::USD).error(),
            "the imported cells hold more than 8388608 bytes of cell text");
}

// Grids from anywhere are held to the 64 sheets an import may bring before
// any is converted or named.
TEST(ImportConversion, RefusesMoreSheetsThanAnImportHolds) {
  const std::vector<SheetGrid> sixty_four(64);
  auto converted = convert_imported_sheets(sixty_four, Currency::USD);
  ASSERT_TRUE(converted) << converted.error();
  EXPECT_EQ(converted->size(), 64u);
  EXPECT_EQ(convert_imported_sheets(std::vector<SheetGrid>(65), Currency::USD).error(), kImportSheetCount);
}

TEST(ImportConversion, NamesBlankSheetsImported) {
  EXPECT_EQ(imported_sheet_name("   "), "Imported");
  EXPECT_EQ(imported_sheet_name(""), "Imported");
  EXPECT_EQ(imported_sheet_name(" Data "), " Data ");
  // A name from a file or a file name is made valid, never refused: cut to
  // 100 characters on a character boundary, unwritable characters replaced.
  const std::string long_name = std::string(99, 'n') + "\u00E9\u00E9";
  EXPECT_EQ(imported_sheet_name(long_name), std::string(99, 'n') + "\u00E9");
  EXPECT_EQ(imported_sheet_name("a\tb\x7F\xC2\x85" "c\xFF"), "a\uFFFDb\uFFFD\uFFFDc\uFFFD");
  for (const std::string& name : {long_name, std::string(300, 'x'), std::string("\n\x01")}) {
    EXPECT_TRUE(sheet_name_is_valid(imported_sheet_name(name))) << name;
  }
  SheetGrid blank;
  blank.name = "\t";
  auto sheets = convert_imported_sheets({blank, blank}, Currency::USD);
  ASSERT_TRUE(sheets);
  EXPECT_EQ((*sheets)[1].name, "Imported");
  EXPECT_NE((*sheets)[0].sheet_id, (*sheets)[1].sheet_id);
}

// A CSV file's base name becomes the sheet's name: a long one is cut, not
// refused as an invalid sheet name.
TEST(ImportConversion, ALongCsvFileNameGivesAValidSheetName) {
  test::ScratchDir dir;
  const std::string base(101, 'c');
  test::write_file(dir.file(base + ".csv"), "1,2\n");
  auto grid = read_csv_file(dir.file(base + ".csv"));
  ASSERT_TRUE(grid) << grid.error();
  auto sheets = convert_imported_sheets({*grid}, Currency::USD);
  ASSERT_TRUE(sheets) << sheets.error();
  EXPECT_EQ((*sheets)[0].name, std::string(100, 'c'));
  EXPECT_EQ((*sheets)[0].cells.size(), 2u);
}

TEST(ImportConversion, SortsCellsStablyByRowThenColumn) {
  auto writes = cell_writes_from_import_cells({{{1, 0}, "b", std::nullopt}, {{0, 1}, "c", std::nullopt}, {{0, 0}, "a", std::nullopt}});
  ASSERT_EQ(writes.size(), 3u);
  EXPECT_EQ(writes[0].raw, "a");
  EXPECT_EQ(writes[1].raw, "b");
  EXPECT_EQ(writes[2].raw, "c");
}

}  // namespace
}  // namespace cadrel
