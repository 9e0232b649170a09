// A formula's cached result is written as the kind of value it is, whatever
// the cell's format, and our readers give back that kind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formula/cell_maps.h"
#include "formula/sheet_snapshot.h"
#include "interchange/formats/ods/ods_writer.h"
#include "interchange/formats/spreadsheet_reader.h"
#include "interchange/formats/test_files.h"
#include "interchange/formats/xlsx/xlsx_writer.h"
#include "interchange/formats/zip/test_zip.h"

namespace cadrel {
namespace {

using ::testing::HasSubstr;

// One row of the round-trip table: the formula typed into column A, the number format given to its
// cell, the value kind the evaluator must give it, and the exact text each writer must emit for
// it. The case at index i is written to cell A(i+1).
struct ResultCase {
  const char* input;
  NumberFormat format;
  GridValueKind kind;
  const char* xlsx;  // the cell's element after its address and style
  // The ODS fragment is matched anywhere in content.xml, so it begins after the formula attribute
  // and must include both the cached-value attributes and the displayed paragraph.
  const char* ods;   // the cell's attributes and paragraph after its formula
  // Null means both readers must give back the value text our evaluator produced. It is set where
  // ODS stores a text of its own (#ERROR!, #CYCLE!) that reads back as the XLSX error #VALUE!.
  const char* read_back = nullptr;  // the value read back, when not ours
};

// Rows run from strings, booleans and each error kind to a number in a Text-formatted cell and
// text in a Number-formatted one, so the kind written follows the result and not the format.
const ResultCase kCases[] = {
    {"=\"007\"", NumberFormat::general(), GridValueKind::Text, " t=\"str\"><f>\"007\"</f><v>007</v></c>",
     " office:value-type=\"string\" office:string-value=\"007\" calcext:value-type=\"string\"><text:p>007</text:p>"},
    {"=\"\"", NumberFormat::general(), GridValueKind::Text, " t=\"str\"><f>\"\"</f><v></v></c>",
     " office:value-type=\"string\" office:string-value=\"\" calcext:value-type=\"string\"><text:p></text:p>"},
    {"=1>0", NumberFormat::general(), GridValueKind::Bool, " t=\"b\"><f>1&gt;0</f><v>1</v></c>",
     " office:value-type=\"boolean\" office:boolean-value=\"true\" calcext:value-type=\"boolean\"><text:p>TRUE</text:p>"},
    {"=EXACT(\"a\",\"b\")", NumberFormat::general(), GridValueKind::Bool, " t=\"b\"><f>EXACT(\"a\",\"b\")</f><v>0</v></c>",
     " office:value-type=\"boolean\" office:boolean-value=\"false\" calcext:value-type=\"boolean\"><text:p>FALSE</text:p>"},
    {"=1/0", NumberFormat::general(), GridValueKind::Error, " t=\"e\"><f>1/0</f><v>#DIV/0!</v></c>",
     " office:value-type=\"string\" office:string-value=\"\" calcext:value-type=\"error\"><text:p>#DIV/0!</text:p>"},
    {"=IFS(1>2,1)", NumberFormat::general(), GridValueKind::Error, " t=\"e\"><f>_xlfn.IFS(1&gt;2,1)</f><v>#N/A</v></c>",
     " office:value-type=\"string\" office:string-value=\"\" calcext:value-type=\"error\"><text:p>#N/A</text:p>"},
    {"=NOSUCH(1)", NumberFormat::general(), GridValueKind::Error, " t=\"e\"><f>NOSUCH(1)</f><v>#NAME?</v></c>",
     " office:value-type=\"string\" office:string-value=\"\" calcext:value-type=\"error\"><text:p>#NAME?</text:p>"},
    {"=1+\"x\"", NumberFormat::general(), GridValueKind::Error, " t=\"e\"><f>1+\"x\"</f><v>#VALUE!</v></c>",
     " office:value-type=\"string\" office:string-value=\"\" calcext:value-type=\"error\"><text:p>#VALUE!</text:p>"},
    {"=MEDIAN(\"a\")", NumberFormat::general(), GridValueKind::Error, " t=\"e\"><f>MEDIAN(\"a\")</f><v>#NUM!</v></c>",
     " office:value-type=\"string\" office:string-value=\"\" calcext:value-type=\"error\"><text:p>#NUM!</text:p>"},
    // A formula that does not parse, and a cycle, have no error of the
    // files' own: XLSX holds the nearest, and both read back as it.
    {"=1+", NumberFormat::general(), GridValueKind::Error, " t=\"e\"><f>1+</f><v>#VALUE!</v></c>",
     " office:value-type=\"string\" office:string-value=\"\" calcext:value-type=\"error\"><text:p>#ERROR!</text:p>",
     "#VALUE!"},
    {"=A11", NumberFormat::general(), GridValueKind::Error, " t=\"e\"><f>A11</f><v>#VALUE!</v></c>",
     " office:value-type=\"string\" office:string-value=\"\" calcext:value-type=\"error\"><text:p>#CYCLE!</text:p>",
     "#VALUE!"},
    // A number stays a number in a cell formatted as Text.
    {"=MAX(1,10)", NumberFormat::text(), GridValueKind::Number, "><f>MAX(1,10)</f><v>10</v></c>",
     " office:value-type=\"float\" office:value=\"10\"><text:p>10</text:p>"},
    {"=\"7\"", NumberFormat::number(), GridValueKind::Text, " t=\"str\"><f>\"7\"</f><v>7</v></c>",
     " office:value-type=\"string\" office:string-value=\"7\" calcext:value-type=\"string\"><text:p>7</text:p>"},
};

// Builds a one-sheet book named "Results" whose column A holds every case in table order, row 0
// first, and evaluates it so each cell carries its cached result and kind.
std::vector<SheetGrid> results_book() {
  CellInputMap raw;
  CellFormatMap formats;
  std::uint32_t row = 0;
  for (const ResultCase& c : kCases) {
    raw.insert_or_assign(CellAddress{0, row}, c.input);
    // General cells are left out of the format map; only the Text and Number rows get an entry.
    if (!c.format.is_general()) formats.insert_or_assign(CellAddress{0, row}, c.format);
    ++row;
  }
  return {evaluate_sheet_snapshot("Results", raw, formats)};
}

// Writes the book as XLSX and ODS, matches each cell's XML against the table, then reads both
// files back and compares kind, value and formula with the evaluator's own cell.
TEST(FormulaResults, AreWrittenAndReadBackAsTheirOwnKind) {
  const std::vector<SheetGrid> book = results_book();
  test::ScratchDir dir;
  ASSERT_TRUE(write_xlsx(book, dir.file("r.xlsx")));
  ASSERT_TRUE(write_ods(book, dir.file("r.ods")));
  const std::string xlsx = test::read_file(dir.file("r.xlsx"));
  // The sheet XML comes from the written XLSX archive, while the ODS text comes from
  // ods_content_xml on the same book, not from the written file.
  const std::string sheet_xml = test::zip_entry(xlsx, "xl/worksheets/sheet1.xml");
  const std::string content_xml = ods_content_xml(book);
  auto from_xlsx = read_xlsx_bytes(xlsx);
  auto from_ods = read_ods_bytes(test::read_file(dir.file("r.ods")));
  ASSERT_TRUE(from_xlsx) << from_xlsx.error();
  ASSERT_TRUE(from_ods) << from_ods.error();

  std::uint32_t row = 0;
  for (const ResultCase& c : kCases) {
    const GridCell* ours = grid_cell_at(book[0], {0, row});
    ASSERT_NE(ours, nullptr) << c.input;
    // ASSERT stops the whole test at the first row whose evaluated kind differs, before any XML is
    // compared.
    ASSERT_EQ(ours->kind, c.kind) << c.input;
    // The reference is 1-based, so row 0 is "A1". General and Text cells expect no s="1", which is
    // why the MAX(1,10) row, formatted Text, expects a plain number element with neither style nor
    // t attribute.
    EXPECT_THAT(sheet_xml, HasSubstr("<c r=\"A" + std::to_string(row + 1) + "\"" +
                                     (c.format.is_general() || c.format.kind == FormatKind::Text ? "" : " s=\"1\"") +
                                     c.xlsx))
        << c.input;
    EXPECT_THAT(content_xml, HasSubstr(c.ods)) << c.input;
    // The same checks run on both read results; the pointer comparison only labels which file a
    // failure came from.
    for (const auto* read : {&*from_xlsx, &*from_ods}) {
      const GridCell* back = grid_cell_at((*read)[0], {0, row});
      ASSERT_NE(back, nullptr) << c.input;
      EXPECT_EQ(back->kind, c.kind) << c.input << (read == &*from_xlsx ? " xlsx" : " ods");
      // For "=1+" and the cycle the expected value is read_back, so both files must give "#VALUE!"
      // even though the ODS text shows "#ERROR!" or "#CYCLE!".
      EXPECT_EQ(back->value, c.read_back ? c.read_back : ours->value) << c.input;
      // The formula read back must match ours although the file text differs, as with "&gt;" and
      // "_xlfn.IFS" in the XLSX.
      EXPECT_EQ(back->formula, ours->formula) << c.input;
      // The kind of the cached value gives the cell no Text format.
      if (c.format.kind != FormatKind::Text) EXPECT_NE(back->format.kind, FormatKind::Text) << c.input;
    }
    // Advances in step with kCases, the same order results_book used to place the cells.
    ++row;
  }
}

// What LibreOffice writes for formula results reads as their own kinds; an
// error result keeps the cell's format, never Text for being an error.
TEST(FormulaResults, PeerCachedErrorsKeepTheCellsFormat) {
  // The same three cells are checked in each peer file; ext only picks the reader and labels
  // failures.
  for (const std::string ext : {"xlsx", "ods"}) {
    auto read = ext == "xlsx" ? read_xlsx(std::string(INTERCHANGE_TESTDATA) + "/lo_functions.xlsx")
                              : read_ods(std::string(INTERCHANGE_TESTDATA) + "/lo_functions.ods");
    ASSERT_TRUE(read) << ext << ": " << read.error();
    const SheetGrid& grid = (*read)[0];
    // Address {0, 5} is column A, 0-based row 5, which is A6 in the sheet.
    const GridCell* error = grid_cell_at(grid, {0, 5});  // A6: =1/0
    ASSERT_NE(error, nullptr) << ext;
    EXPECT_EQ(error->kind, GridValueKind::Error) << ext;
    EXPECT_EQ(error->value, "#DIV/0!") << ext;
    EXPECT_NE(error->format.kind, FormatKind::Text) << ext;
    // The result "007" must come back as text with its leading zeros, not as the number 7.
    const GridCell* text = grid_cell_at(grid, {0, 6});  // A7: ="007"
    ASSERT_NE(text, nullptr) << ext;
    EXPECT_EQ(text->kind, GridValueKind::Text) << ext;
    EXPECT_EQ(text->value, "007") << ext;
    const GridCell* boolean = grid_cell_at(grid, {0, 7});  // A8: =1>0
    ASSERT_NE(boolean, nullptr) << ext;
    // Only the kind is checked for the boolean result, not its value text.
    EXPECT_EQ(boolean->kind, GridValueKind::Bool) << ext;
  }
}

}  // namespace
}  // namespace cadrel
