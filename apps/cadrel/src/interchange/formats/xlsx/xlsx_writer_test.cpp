/*
 * Tests write_xlsx by writing workbooks to a scratch directory, then reading them back with the
 * project's own read_xlsx and comparing cells, names and formats. Some tests also open the raw ZIP
 * entries to check the written XML directly: dimensions, escaped names, style ids and the formula
 * text. Further cases cover refusals, a workbook with no grids, a sheet large enough to be handed
 * over in several pieces, and a full disk.
 */
#include "interchange/formats/xlsx/xlsx_writer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "interchange/formats/test_sheets.h"
#include "interchange/formats/spreadsheet_reader.h"
#include "interchange/formats/test_files.h"
#include "interchange/formats/zip/test_zip.h"

namespace cadrel {
namespace {

using ::testing::HasSubstr;

GridCell cell(std::string value, NumberFormat format = NumberFormat::general(),
              std::optional<std::string> formula = std::nullopt) {
  // GridCell's fields go in the order value, formula, format, so the helper's defaults produce a
  // plain General cell with no formula.
  return GridCell{std::move(value), std::move(formula), format};
}

TEST(XlsxSheetNames, AreCleanedShortenedAndUnique) {
  std::unordered_set<std::string> used;
  EXPECT_EQ(unique_xlsx_sheet_name("Data", used), "Data");
  // Names compare without regard to case, so "data" and "DATA" collide with "Data" and get " (2)"
  // and " (3)".
  EXPECT_EQ(unique_xlsx_sheet_name("data", used), "data (2)");
  EXPECT_EQ(unique_xlsx_sheet_name("DATA", used), "DATA (3)");
  // "/", "[" and "]" are replaced with "_"; the space is kept.
  EXPECT_EQ(unique_xlsx_sheet_name("Q1/Q2 [old]", used), "Q1_Q2 _old_");
  EXPECT_EQ(unique_xlsx_sheet_name("", used), "Sheet");
  const std::string forty(40, 'n');
  EXPECT_EQ(unique_xlsx_sheet_name(forty, used), std::string(31, 'n'));
  // The second 40-character name becomes 27 characters plus " (2)", which is 31 in all, to stay
  // under the cap.
  EXPECT_EQ(unique_xlsx_sheet_name(forty, used), std::string(27, 'n') + " (2)");
  EXPECT_EQ(unique_xlsx_sheet_name("ÄÖÜ", used), "ÄÖÜ");
  // "äöü" collides with "ÄÖÜ" only because the comparison lower-cases beyond ASCII.
  EXPECT_EQ(unique_xlsx_sheet_name("äöü", used), "äöü (2)");  // full Unicode lower-casing
}

TEST(XlsxNumberFormatCode, CoversEveryFormat) {
  EXPECT_EQ(xlsx_number_format_code(NumberFormat::general()), std::nullopt);
  EXPECT_EQ(xlsx_number_format_code(NumberFormat::text()), std::nullopt);
  EXPECT_EQ(xlsx_number_format_code(NumberFormat::boolean()), std::nullopt);
  EXPECT_EQ(xlsx_number_format_code(NumberFormat::percent()), "0.00%");
  // The date and time codes ignore the style chosen: a US date still gets yyyy-mm-dd, and a
  // 12-hour time still gets hh:mm.
  EXPECT_EQ(xlsx_number_format_code(NumberFormat::date(DateFormat::US)), "yyyy-mm-dd");
  EXPECT_EQ(xlsx_number_format_code(NumberFormat::time(TimeFormat::H12)), "hh:mm");
  EXPECT_EQ(xlsx_number_format_code(NumberFormat::currency(Currency::CHF)), "#,##0.00 \"CHF\"");
  // The JPY code has no decimal places, unlike the other currencies.
  EXPECT_EQ(xlsx_number_format_code(NumberFormat::currency(Currency::JPY)), "\xC2\xA5#,##0");
  EXPECT_EQ(xlsx_number_format_code(NumberFormat::currency(Currency::USD)), "$#,##0.00");
  EXPECT_EQ(xlsx_number_format_code(NumberFormat::currency(Currency::AUD)), "[$$-C09]#,##0.00");
}

TEST(XlsxWriter, RoundTripsThroughOurReader) {
  test::ScratchDir dir;
  SheetGrid grid;
  grid.name = "Data";
  put_grid_cell(grid, {0, 0}, cell("0.125", NumberFormat::percent()));
  put_grid_cell(grid, {1, 0}, cell("7", NumberFormat::text()));
  put_grid_cell(grid, {2, 0}, cell("7"));
  put_grid_cell(grid, {3, 0}, cell("TRUE", NumberFormat::boolean()));
  put_grid_cell(grid, {4, 0}, cell("TRUE", NumberFormat::text()));
  // The formula's cached error result must come back as "#DIV/0!" together with its formula.
  put_grid_cell(grid, {0, 1}, cell("#DIV/0!", NumberFormat::general(), "=1/0"));
  // A formula with an empty result is written with no "t" attribute and reads back with an empty
  // value.
  put_grid_cell(grid, {1, 1}, cell("", NumberFormat::general(), "=A1"));
  put_grid_cell(grid, {2, 1}, cell("45292", NumberFormat::date(DateFormat::ISO)));
  // CONCAT is written with the "_xlfn." prefix and reads back without it.
  put_grid_cell(grid, {3, 1}, cell("ab", NumberFormat::general(), "=CONCAT(\"a\",\"b\")"));
  // "inf" has no numeric form, so it is written as a text and reads back in the Text format.
  put_grid_cell(grid, {4, 1}, cell("inf"));
  put_grid_cell(grid, {5, 1}, cell("14", NumberFormat::currency(Currency::EUR), "=C1*2"));
  // A newline, a control character and the XML specials <, & and > must all survive escaping.
  put_grid_cell(grid, {0, 3}, cell("line\nbreak \x01 <&>"));
  SheetGrid other;
  // "data" collides with "Data" and reads back as "data (2)".
  other.name = "data";
  put_grid_cell(other, {0, 0}, cell("x"));

  const std::string path = dir.file("out.xlsx");
  auto written = write_xlsx({grid, other}, path);
  ASSERT_TRUE(written) << written.error();

  // The file itself: the prefixed name that office suites expect.
  EXPECT_THAT(test::zip_entry(test::read_file(path), "xl/worksheets/sheet1.xml"), HasSubstr("_xlfn.CONCAT("));

  auto read = read_xlsx(path);
  ASSERT_TRUE(read) << read.error();
  ASSERT_EQ(read->size(), 2u);
  const SheetGrid& g = (*read)[0];
  EXPECT_EQ(g.name, "Data");
  EXPECT_EQ((*read)[1].name, "data (2)");
  auto at = [&](std::uint32_t c, std::uint32_t r) { return grid_cell_at(g, {c, r}); };
  EXPECT_EQ(at(0, 0)->value, "0.125");
  EXPECT_EQ(at(1, 0)->value, "7");
  EXPECT_EQ(at(1, 0)->format, NumberFormat::text());
  EXPECT_EQ(at(2, 0)->format, NumberFormat::general());
  EXPECT_EQ(at(3, 0)->value, "TRUE");
  EXPECT_EQ(at(3, 0)->format, NumberFormat::boolean());
  EXPECT_EQ(at(4, 0)->format, NumberFormat::text());
  EXPECT_EQ(at(0, 1)->formula, "=1/0");
  EXPECT_EQ(at(0, 1)->value, "#DIV/0!");
  EXPECT_EQ(at(1, 1)->formula, "=A1");
  EXPECT_EQ(at(1, 1)->value, "");
  EXPECT_EQ(at(2, 1)->value, "45292");
  EXPECT_EQ(at(2, 1)->format, NumberFormat::date(DateFormat::ISO));
  EXPECT_EQ(at(3, 1)->formula, "=CONCAT(\"a\",\"b\")");
  EXPECT_EQ(at(3, 1)->value, "ab");
  EXPECT_EQ(at(4, 1)->value, "inf");
  EXPECT_EQ(at(4, 1)->format, NumberFormat::text());
  EXPECT_EQ(at(5, 1)->value, "14");
  EXPECT_EQ(at(5, 1)->formula, "=C1*2");
  EXPECT_EQ(at(0, 3)->value, "line\nbreak \x01 <&>");
}

TEST(XlsxWriter, WritesAFarCellWithoutTheRectangle) {
  test::ScratchDir dir;
  SheetGrid grid;
  grid.name = "Far";
  // These are the last valid zero-based column and row. The dimension is this single cell, not a
  // range from A1.
  put_grid_cell(grid, {16383, 1048575}, cell("x"));
  ASSERT_TRUE(write_xlsx({grid}, dir.file("far.xlsx")));
  EXPECT_THAT(test::zip_entry(test::read_file(dir.file("far.xlsx")), "xl/worksheets/sheet1.xml"),
              HasSubstr("<dimension ref=\"XFD1048576\"/>"));
  auto read = read_xlsx(dir.file("far.xlsx"));
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(grid_cell_at((*read)[0], {16383, 1048575})->value, "x");
}

// Every part of the file is well-formed XML and every cell reads back: a
// cached control character, a NUL and U+FFFF no longer break or cut the
// file, and numbers keep all 17 digits, as values and as cached results.
TEST(XlsxWriter, AwkwardTextsAndNumbersReadBack) {
  test::ScratchDir dir;
  const SheetGrid sheet = test::awkward_sheet();
  SheetGrid ends;
  ends.name = "Ends";
  // CR, LF and CRLF line endings must all be kept exactly.
  put_grid_cell(ends, {0, 0}, cell("cr\r\nlf\rcr"));
  // Leading spaces and a trailing tab must not be trimmed.
  put_grid_cell(ends, {1, 0}, cell("  padded\t"));
  const std::string path = dir.file("awkward.xlsx");
  auto written = write_xlsx({sheet, ends}, path);
  ASSERT_TRUE(written) << written.error();
  // An empty result means every XML part in the package parsed.
  EXPECT_EQ(test::first_malformed_xml_part(test::read_file(path)), "");
  EXPECT_THAT(test::zip_entry(test::read_file(path), "xl/worksheets/sheet1.xml"), HasSubstr("<dimension ref=\"A1:H2\"/>"));

  auto read = read_xlsx(path);
  ASSERT_TRUE(read) << read.error();
  ASSERT_EQ(read->size(), 2u);
  const SheetGrid& g = (*read)[0];
  EXPECT_EQ(g.name, "Notes\uFFFD");  // a name has no escape: U+FFFD
  EXPECT_EQ(test::expect_awkward_cells_kept(g), 6u);  // the fixture's numbers all were evaluated as such
  auto at = [&](std::uint32_t c, std::uint32_t r) { return test::awkward_cell_at(g, c, r); };
  EXPECT_EQ(at(1, 0).value, "\x07");
  EXPECT_EQ(at(1, 0).formula, "=CHAR(7)");
  EXPECT_EQ(at(2, 1).value, "p\uFFFDq");
  EXPECT_EQ(at(3, 1).value, "\uFFFE and \uFFFF");
  EXPECT_EQ(at(4, 0).formula, "=\"r\uFFFF\"&CHAR(27)");
  EXPECT_EQ(at(4, 0).value, "r\uFFFF\x1B");
  EXPECT_EQ(grid_cell_at((*read)[1], {0, 0})->value, "cr\r\nlf\rcr");
  EXPECT_EQ(grid_cell_at((*read)[1], {1, 0})->value, "  padded\t");
}

// The tricky cases read back cell for cell: each value, formula and kind of
// format, under the names it was written with, and the package's parts are
// well-formed XML that name every worksheet.
TEST(XlsxWriter, TrickyWorkbookReadsBackCellForCell) {
  test::ScratchDir dir;
  const std::vector<SheetGrid> book = test::tricky_workbook();
  const std::string path = dir.file("tricky.xlsx");
  auto written = write_xlsx(book, path);
  ASSERT_TRUE(written) << written.error();
  const std::string bytes = test::read_file(path);
  EXPECT_EQ(test::first_malformed_xml_part(bytes), "");
  // The sheet name is escaped as an XML attribute.
  EXPECT_THAT(test::zip_entry(bytes, "xl/workbook.xml"), HasSubstr("<sheet name=\"Q&amp;A &quot;1&quot; &lt;x&gt;\""));
  // The fourth worksheet's part must have its content-type override.
  EXPECT_THAT(test::zip_entry(bytes, "[Content_Types].xml"), HasSubstr("/xl/worksheets/sheet4.xml"));
  // An empty sheet gets the dimension "A1".
  EXPECT_THAT(test::zip_entry(bytes, "xl/worksheets/sheet2.xml"), HasSubstr("<dimension ref=\"A1\"/>"));
  // One code per format the cells use, in order of first use, each with its cell format.
  const std::string styles = test::zip_entry(bytes, "xl/styles.xml");
  // The codes take ids 164 to 168 in order of first use across all sheets.
  EXPECT_THAT(styles, HasSubstr("<numFmts count=\"5\"><numFmt numFmtId=\"164\" formatCode=\"yyyy-mm-dd\"/>"
                                "<numFmt numFmtId=\"165\" formatCode=\"hh:mm\"/>"
                                "<numFmt numFmtId=\"166\" formatCode=\"#,##0.00 &quot;CHF&quot;\"/>"
                                "<numFmt numFmtId=\"167\" formatCode=\"#,##0.00\"/>"
                                "<numFmt numFmtId=\"168\" formatCode=\"0.00%\"/></numFmts>"));
  EXPECT_THAT(styles, HasSubstr("<cellXfs count=\"6\">"));
  // s="3" is xf 3, which is code 2 with id 166. The number is written as its shortest text.
  EXPECT_THAT(test::zip_entry(bytes, "xl/worksheets/sheet1.xml"), HasSubstr("<c r=\"E2\" s=\"3\"><v>1234.5</v></c>"));

  auto read = read_xlsx(path);
  ASSERT_TRUE(read) << read.error();
  ASSERT_EQ(read->size(), book.size());
  const std::vector<std::string> names = test::tricky_workbook_names();
  for (std::size_t s = 0; s < book.size(); ++s) {
    EXPECT_EQ((*read)[s].name, names[s]);
    std::size_t cells = 0;
    for (const GridRow& row : book[s].rows) {
      for (const PlacedCell& placed : row.cells) {
        ++cells;
        // The label uses numeric column:row rather than an A1 address, for failure messages.
        const std::string where = names[s] + "!" + std::to_string(placed.column) + ":" + std::to_string(row.index);
        const GridCell* got = grid_cell_at((*read)[s], {placed.column, row.index});
        ASSERT_NE(got, nullptr) << where;
        EXPECT_EQ(got->value, placed.cell.value) << where;
        EXPECT_EQ(got->formula, placed.cell.formula) << where;
        // Our reader takes only dates, times and booleans from a number-format code.
        const FormatKind kind = placed.cell.format.kind;
        if (kind == FormatKind::Date || kind == FormatKind::Time || kind == FormatKind::Boolean) {
          EXPECT_EQ(got->format.kind, kind) << where << " " << placed.cell.value;
        }
      }
    }
    // Counting cells catches cells the reader invents as well as cells it drops.
    std::size_t read_cells = 0;
    for (const GridRow& row : (*read)[s].rows) read_cells += row.cells.size();
    EXPECT_EQ(read_cells, cells) << names[s];
  }
}

// A workbook needs a worksheet to be a valid file: one without grids gets an
// empty "Sheet1".
TEST(XlsxWriter, AWorkbookWithoutGridsStillHasASheet) {
  test::ScratchDir dir;
  // The padding "Sheet1" comes from write_xlsx adding a name when there are no grids.
  ASSERT_TRUE(write_xlsx({}, dir.file("none.xlsx")));
  EXPECT_EQ(test::first_malformed_xml_part(test::read_file(dir.file("none.xlsx"))), "");
  auto read = read_xlsx(dir.file("none.xlsx"));
  ASSERT_TRUE(read) << read.error();
  ASSERT_EQ(read->size(), 1u);
  EXPECT_EQ((*read)[0].name, "Sheet1");
  EXPECT_TRUE((*read)[0].rows.empty());
}

TEST(XlsxWriter, ReportsTheWritersRefusal) {
  test::ScratchDir dir;
  SheetGrid long_text;
  long_text.name = "Long";
  put_grid_cell(long_text, {1, 2}, cell(std::string(40000, 'x')));  // past the format's 32,767 characters
  auto written = write_xlsx({long_text}, dir.file("long.xlsx"));
  ASSERT_FALSE(written);
  // Column 1, row 2 gives B3. The check is for a substring, so any prefix is accepted.
  EXPECT_THAT(written.error(), HasSubstr("Long!B3: "));

  SheetGrid off_grid;
  off_grid.name = "Off";
  put_grid_cell(off_grid, {16384, 0}, cell("x"));  // one column past XFD
  written = write_xlsx({off_grid}, dir.file("off.xlsx"));
  ASSERT_FALSE(written);
  // Column 16384 is one past the limit and is named XFE1 in the refusal.
  EXPECT_THAT(written.error(), HasSubstr("Off!XFE1: "));
}

TEST(XlsxWriter, ASheetOfManyPiecesReadsBackWhole) {
  test::ScratchDir dir;
  const SheetGrid grid = test::many_rows(6000);
  ASSERT_TRUE(write_xlsx({grid}, dir.file("many.xlsx")));
  const std::string bytes = test::read_file(dir.file("many.xlsx"));
  // More than 1,000,000 bytes is more than seven 131,072-byte pieces, so the part was handed over
  // many times.
  ASSERT_GT(test::zip_entry(bytes, "xl/worksheets/sheet1.xml").size(), 1'000'000u);  // several pieces
  EXPECT_EQ(test::first_malformed_xml_part(bytes), "");

  auto read = read_xlsx(dir.file("many.xlsx"));
  ASSERT_TRUE(read) << read.error();
  ASSERT_EQ(read->size(), 1u);
  test::expect_rows_read_back(grid, read->front());
}

TEST(XlsxWriter, AFullDiskFailsTheWrite) {
  // Writes to /dev/full fail with no space left, so the error must reach the caller.
  auto written = write_xlsx({test::many_rows(6000)}, "/dev/full");
  ASSERT_FALSE(written);
  EXPECT_THAT(written.error(), HasSubstr("No space left on device"));
}

// Office suites read "-2^2" as (-2)^2 and "2^3^2" as (2^3)^2: the file holds
// the formulas parenthesised to compute what we computed, and they read back
// computing it still.
TEST(XlsxWriter, WritesSignsAndPowersAsOfficeSuitesReadThem) {
  test::ScratchDir dir;
  SheetGrid grid;
  grid.name = "Data";
  const std::pair<const char*, const char*> rows[] = {
      {"=-2^2", "-(2^2)"}, {"=2^3^2", "2^(3^2)"}, {"=-B1^2", "-(B1^2)"}, {"=2^-1", "2^-1"}};
  std::uint32_t r = 0;
  // The cached value "1" does not matter here; only the formula text is checked.
  for (const auto& [ours, file] : rows) put_grid_cell(grid, {0, r++}, cell("1", NumberFormat::general(), ours));
  const std::string path = dir.file("powers.xlsx");
  ASSERT_TRUE(write_xlsx({grid}, path));
  const std::string sheet = test::zip_entry(test::read_file(path), "xl/worksheets/sheet1.xml");
  // The file stores the formula without its leading "=".
  for (const auto& [ours, file] : rows) EXPECT_THAT(sheet, HasSubstr("<f>" + std::string(file) + "</f>")) << ours;
  auto read = read_xlsx(path);
  ASSERT_TRUE(read) << read.error();
  r = 0;
  // The reader adds "=" back and keeps the parentheses.
  for (const auto& [ours, file] : rows) EXPECT_EQ(grid_cell_at((*read)[0], {0, r++})->formula, "=" + std::string(file));
}

}  // namespace
}  // namespace cadrel
