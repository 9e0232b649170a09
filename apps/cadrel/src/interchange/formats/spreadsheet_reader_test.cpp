/*
 * Tests the XLSX and ODS readers on small packages built in memory: cell kinds and their formats,
 * shared formulas, cells listed out of order, and times and durations. It also covers refusals of
 * hostile packages, such as bad ZIP or XML, cells off the grid, too many sheets or cells, and
 * inflation or cell-text amplification. Each refusal is checked by its exact message or a part of
 * it. Books from the testdata directory and the import-file checks finish the file. Most XLSX
 * cases share one workbook and only vary the rows of its first sheet.
 */
#include "interchange/formats/spreadsheet_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include "interchange/formats/csv/csv_format.h"
#include "interchange/formats/import_file.h"
#include "interchange/formats/import_limits.h"
#include "interchange/formats/test_address_space.h"
#include "interchange/formats/test_files.h"
#include "interchange/formats/test_many_sheets.h"
#include "interchange/formats/zip/test_zip.h"
#include "interchange/formats/zip/zip_input.h"
#include "model/cell_address.h"
#include "model/value_display.h"

namespace cadrel {
namespace {

using ::testing::HasSubstr;

// Two sheets, "First" and "Second", reached through relationships rId1 and rId2.
constexpr const char* kWorkbook =
    "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
    "<sheets><sheet name=\"First\" sheetId=\"1\" r:id=\"rId1\"/><sheet name=\"Second\" sheetId=\"2\" r:id=\"rId2\"/></sheets></workbook>";
// One worksheet target is relative to xl/ and one is absolute, and both must resolve to the
// entries xlsx() writes. The shared strings and styles sit under names found only through these
// relationships.
constexpr const char* kWorkbookRels =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"worksheets/a.xml\"/>"
    "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"/xl/worksheets/b.xml\"/>"
    "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" Target=\"strings.xml\"/>"
    "<Relationship Id=\"rId4\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>"
    "</Relationships>";
// Index 0 is plain, index 1 is rich runs joined without the phonetic rPh text, and index 2 holds
// escapes. _x0009_ becomes a tab, and _x005F_ is an escaped underscore, so "_x005F_x" reads as
// "_x".
constexpr const char* kStrings =
    "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<si><t>plain</t></si><si><r><t>rich </t></r><r><t>text</t></r><rPh><t>ignored</t></rPh></si>"
    "<si><t>tab_x0009_and_x005F_x</t></si></sst>";
// The s attribute of a cell indexes cellXfs. 0 is General, 1 is built-in format 14, a date, and 2
// is the custom dd/mm/yyyy date. 3 is a custom format whose only "d" is quoted text.
constexpr const char* kStyles =
    "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<numFmts><numFmt numFmtId=\"164\" formatCode=\"dd/mm/yyyy\"/><numFmt numFmtId=\"165\" formatCode=\"#,##0.00 &quot;d&quot;\"/></numFmts>"
    "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"164\"/><xf numFmtId=\"165\"/></cellXfs></styleSheet>";

std::string sheet_xml(const std::string& rows) {
  return "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" + rows +
         "</sheetData></worksheet>";
}

// The second sheet's rows default to none, giving an empty sheet.
std::string xlsx(const std::string& first_rows, const std::string& second_rows = "") {
  return test::make_zip({{"xl/workbook.xml", kWorkbook},
                         {"xl/_rels/workbook.xml.rels", kWorkbookRels},
                         {"xl/strings.xml", kStrings},
                         {"xl/styles.xml", kStyles},
                         {"xl/worksheets/a.xml", sheet_xml(first_rows)},
                         {"xl/worksheets/b.xml", sheet_xml(second_rows)}});
}

// Wraps the given tables in a content part with the office, table and text namespaces, beside an
// ODS mimetype entry.
std::string ods(const std::string& tables) {
  const std::string content =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
      "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
      "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
      "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:spreadsheet>" +
      tables + "</office:spreadsheet></office:body></office:document-content>";
  return test::make_zip({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}, {"content.xml", content}});
}

TEST(XlsxReader, ReadsEveryKindOfCell) {
  // The second formula cell in row 3 has no "r", so it lands one column after D3, at E3. H3 has a
  // formula with no cached value.
  auto read = read_xlsx_bytes(xlsx(
      "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c><c r=\"C1\" t=\"s\"><v>2</v></c>"
      "<c r=\"D1\" t=\"inlineStr\"><is><t>in_x000A_line</t></is></c><c r=\"E1\" t=\"b\"><v>1</v></c>"
      "<c r=\"F1\" t=\"e\"><v>#N/A</v></c></row>"
      "<row r=\"3\"><c r=\"A3\"><v>1.5</v></c><c r=\"B3\" s=\"1\"><v>45292</v></c><c r=\"C3\" s=\"2\"><v>45293</v></c>"
      "<c r=\"D3\" s=\"3\"><v>2</v></c><c s=\"0\"><f>_xlfn.IFS(A3&gt;1,\"y\")</f><v>y</v></c>"
      "<c r=\"H3\" t=\"str\"><f>A3&amp;\"\"</f></c></row>",
      "<row r=\"2\"><c r=\"C2\"><v>7</v></c></row>"));
  ASSERT_TRUE(read) << read.error();
  ASSERT_EQ(read->size(), 2u);
  const SheetGrid& g = (*read)[0];
  EXPECT_EQ(g.name, "First");
  auto at = [&](std::uint32_t c, std::uint32_t r) { return grid_cell_at(g, {c, r}); };
  EXPECT_EQ(at(0, 0)->value, "plain");
  EXPECT_EQ(at(0, 0)->format, NumberFormat::text());
  // The runs are joined, and the phonetic rPh text is left out.
  EXPECT_EQ(at(1, 0)->value, "rich text");
  EXPECT_EQ(at(2, 0)->value, "tab\tand_x");
  EXPECT_EQ(at(3, 0)->value, "in\nline");
  EXPECT_EQ(at(4, 0)->value, "TRUE");
  EXPECT_EQ(at(4, 0)->format, NumberFormat::boolean());
  EXPECT_EQ(at(5, 0)->value, "#N/A");
  // A number keeps its text as written, under General.
  EXPECT_EQ(at(0, 2)->value, "1.5");
  EXPECT_EQ(at(0, 2)->format, NumberFormat::general());
  // The built-in date style and the custom dd/mm/yyyy style both become the ISO date.
  EXPECT_EQ(at(1, 2)->format, NumberFormat::date(DateFormat::ISO));
  EXPECT_EQ(at(2, 2)->format, NumberFormat::date(DateFormat::ISO));
  EXPECT_EQ(at(3, 2)->format, NumberFormat::general());  // a quoted "d" is no date
  // The _xlfn. prefix is dropped, and the escaped "&gt;" reads as ">".
  EXPECT_EQ(at(4, 2)->formula, "=IFS(A3>1,\"y\")");         // a cell without "r" follows its neighbour
  EXPECT_EQ(at(4, 2)->value, "y");
  // A string formula with no cached value reads as an empty value under General.
  EXPECT_EQ(at(7, 2)->formula, "=A3&\"\"");
  EXPECT_EQ(at(7, 2)->value, "");
  EXPECT_EQ(at(7, 2)->format, NumberFormat::general());
  // The second sheet is read through its absolute target.
  EXPECT_EQ(grid_cell_at((*read)[1], {2, 1})->value, "7");
}

// A shared formula is written once in its master cell B1. Each follower shifts the relative
// references by its offset from B1 and leaves absolute ones as they are. C3 is one column right of
// B1 and two rows down, so A1 becomes B3.
TEST(XlsxReader, ExpandsSharedFormulas) {
  auto read = read_xlsx_bytes(xlsx(
      "<row r=\"1\"><c r=\"B1\"><f t=\"shared\" ref=\"B1:B3\" si=\"0\">A1*2+$A$1</f><v>2</v></c></row>"
      "<row r=\"2\"><c r=\"B2\"><f t=\"shared\" si=\"0\"/><v>4</v></c></row>"
      "<row r=\"3\"><c r=\"C3\"><f t=\"shared\" si=\"0\"/></c></row>"
      // Sheet names are no references to move: "Q1" stays in "'Q1 2024'!".
      "<row r=\"5\"><c r=\"D5\"><f t=\"shared\" ref=\"D5:D6\" si=\"1\">First!A1+'Q1 2024'!A1</f></c></row>"
      "<row r=\"6\"><c r=\"D6\"><f t=\"shared\" si=\"1\"/></c></row>"));
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(grid_cell_at((*read)[0], {1, 0})->formula, "=A1*2+$A$1");
  EXPECT_EQ(grid_cell_at((*read)[0], {1, 1})->formula, "=A2*2+$A$1");
  EXPECT_EQ(grid_cell_at((*read)[0], {2, 2})->formula, "=B3*2+$A$1");
  // A reference to the sheet's own name drops the prefix, and a reference to another sheet becomes
  // #REF!. D6 shifts A1 down to A2.
  EXPECT_EQ(grid_cell_at((*read)[0], {3, 4})->formula, "=A1+#REF!");
  EXPECT_EQ(grid_cell_at((*read)[0], {3, 5})->formula, "=A2+#REF!");
}

// Rows stored bottom-up, cells out of order within a row, a row listed
// twice and a position given twice (the later wins): the grid is the one the
// same cells give in row-major order.
TEST(XlsxReader, PlacesCellsListedInAnyOrder) {
  // A1 is given twice, 1 then 11, and B4 is given twice, 42 then 44. The later value of each is
  // expected.
  auto read = read_xlsx_bytes(xlsx(
      "<row r=\"4\"><c r=\"B4\"><v>42</v></c></row>"
      "<row r=\"3\"><c r=\"A3\"><v>31</v></c></row>"
      "<row r=\"2\"><c r=\"C2\"><v>23</v></c><c r=\"A2\"><v>21</v></c></row>"
      "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"A1\"><v>11</v></c></row>"
      "<row r=\"4\"><c r=\"A4\"><v>41</v></c><c r=\"B4\"><v>44</v></c></row>"
      "<row r=\"2\"><c r=\"B2\"><v>22</v></c></row>"));
  ASSERT_TRUE(read) << read.error();
  SheetGrid expected;
  expected.name = "First";
  const std::pair<CellAddress, double> cells[] = {{{0, 0}, 11}, {{0, 1}, 21}, {{1, 1}, 22}, {{2, 1}, 23},
                                                  {{0, 2}, 31}, {{0, 3}, 41}, {{1, 3}, 44}};
  for (const auto& [at, n] : cells) {
    // An expected number cell carries its general number text, the Number kind and the number
    // itself.
    GridCell c{general_number_text(n), std::nullopt, NumberFormat::general(), GridValueKind::Number, n};
    put_grid_cell(expected, at, std::move(c));
  }
  // The whole grid is compared, so no stray or duplicate cell may remain.
  EXPECT_EQ((*read)[0], expected);
}

// One package to refuse, with a part of the error it must produce.
struct HostileCase {
  const char* what;
  std::string bytes;
  const char* message;
};

TEST(SpreadsheetReaders, RefuseHostileFiles) {
  std::string many_cells;
  // 65,537 cells, one over the populated-cell limit, all in a single row.
  for (int i = 0; i < 65537; ++i) many_cells += "<c r=\"A" + std::to_string(i + 1) + "\"><v>1</v></c>";
  // XFE is column 16,385, one past XFD, the last column. Row 1,048,577 is one past the last row.
  // The workbook has 3 shared strings, so index 99 is missing. The malformed sheet never closes
  // its <v>.
  const HostileCase cases[] = {
      {"not a zip", "PK\x03\x04 broken", "the file is not a valid XLSX package"},
      {"cell past XFD", xlsx("<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>"), "a cell is outside the supported workbook grid"},
      {"row past the grid", xlsx("<row r=\"1048577\"><c r=\"A1048577\"><v>1</v></c></row>"),
       "a cell is outside the supported workbook grid"},
      {"65,537 cells", xlsx("<row>" + many_cells + "</row>"), "the workbook contains more than 65536 populated cells"},
      {"entity declaration",
       test::make_zip({{"xl/workbook.xml", "<!DOCTYPE w [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]><workbook>&b;</workbook>"}}),
       "declares a document type, which is not accepted"},
      {"missing shared string", xlsx("<row><c t=\"s\"><v>99</v></c></row>"), "shared string 99"},
      {"no workbook", test::make_zip({{"other.xml", "<x/>"}}), "it has no workbook part"},
      {"malformed", xlsx("<row><c><v>1</c></row>"), "malformed XML in xl/worksheets/a.xml"},
  };
  for (const auto& c : cases) {
    auto read = read_xlsx_bytes(c.bytes);
    ASSERT_FALSE(read) << c.what;
    // The messages are matched as parts because a refusal can carry more context around them.
    EXPECT_THAT(read.error(), HasSubstr(c.message)) << c.what;
  }
}

// A file of thousands of empty sheets is a few kilobytes: the read ends at
// the 65th sheet, before that sheet is held or anything after it is read
// (a malformed tail, sheets without a part), so it costs what 64 cost.
TEST(SpreadsheetReaders, StopAtTheSixtyFifthSheet) {
  const std::string refused(kImportSheetCountMessage);
  // A table nested inside a cell of another table. The "64 ODS tables" case with this table is
  // read as 64 sheets, so the nested table does not count as one.
  const std::string sub_table = "<table:table><table:table-row><table:table-cell><table:table/></table:table-cell>"
                                "</table:table-row></table:table>";
  struct Case {
    const char* what;
    // Each read happens once, when the case table is built.
    ImportedGrids read;
    std::size_t sheets;  // when read
  };
  // A count of 0 means the read is refused with the sheet-count message.
  const Case cases[] = {
      {"64 ODS tables", read_ods_bytes(test::ods_of_empty_tables(64)), 64},
      {"64 ODS tables, one holding a table in a cell", read_ods_bytes(test::ods_of_empty_tables(63, sub_table)), 64},
      {"65 ODS tables", read_ods_bytes(test::ods_of_empty_tables(65)), 0},
      {"5,000 ODS tables", read_ods_bytes(test::ods_of_empty_tables(5000)), 0},
      {"65 ODS tables, then malformed XML", read_ods_bytes(test::ods_of_empty_tables(65, "<table:table><")), 0},
      {"64 XLSX sheets", read_xlsx_bytes(test::xlsx_of_empty_sheets(64)), 64},
      {"65 XLSX sheets", read_xlsx_bytes(test::xlsx_of_empty_sheets(65)), 0},
      {"10,000 XLSX sheets", read_xlsx_bytes(test::xlsx_of_empty_sheets(10000)), 0},
      {"65 XLSX sheets without parts", read_xlsx_bytes(test::xlsx_of_empty_sheets(65, false)), 0},
  };
  for (const Case& c : cases) {
    if (c.sheets == 0) {
      ASSERT_FALSE(c.read) << c.what;
      EXPECT_EQ(c.read.error(), refused) << c.what;
    } else {
      ASSERT_TRUE(c.read) << c.what << ": " << c.read.error();
      EXPECT_EQ(c.read->size(), c.sheets) << c.what;
    }
  }
  // Sheets keep the file's order, so the 64th is the last one.
  EXPECT_EQ(read_xlsx_bytes(test::xlsx_of_empty_sheets(64))->back().name, "S64");
  // Without the limit in the way, the sheet without a part is what is refused.
  EXPECT_EQ(read_xlsx_bytes(test::xlsx_of_empty_sheets(64, false)).error(), "the sheet \"S1\" has no part");
}

TEST(SpreadsheetReaders, StopAZipBombAtTheInflationCap) {
  // 40 MiB of white space packs into a few tens of kilobytes; with a budget
  // of 4 MiB the read stops after the first chunks past it.
  std::string content = "<x>";
  // 40u << 20 is 41,943,040 bytes of spaces, far over the 4,194,304-byte cap set below.
  content.append(40u << 20, ' ');
  content += "</x>";
  const std::string bomb = test::make_zip({{"content.xml", content}});
  // The package is under 1 MiB, so the cap is what stops it, not the package size.
  EXPECT_LT(bomb.size(), 1u << 20);
  auto zip = ZipInput::open(bomb, "ODS");
  ASSERT_TRUE(zip);
  ImportBudget budget;
  budget.inflated_limit = 4u << 20;
  std::uint64_t seen = 0;
  // The read streams inflated chunks into the callback, which only counts them.
  auto read = zip->read("content.xml", budget, [&](std::string_view chunk) -> orvo::Expected<void, std::string> {
    seen += chunk.size();
    return {};
  });
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), "the file expands to more than 4 MiB of content");
  // No chunk past the cap reaches the callback.
  EXPECT_LE(seen, 4u << 20);
}

TEST(OdsReader, ReadsValuesParagraphsAndRepeats) {
  // The first row, repeated twice, holds only empty cells. It places nothing but still moves the
  // row index, so the third row is index 2.
  auto read = read_ods_bytes(ods(
      "<table:table table:name=\"T\"><table:table-column/>"
      "<table:table-row table:number-rows-repeated=\"2\"><table:table-cell table:number-columns-repeated=\"3\"/></table:table-row>"
      "<table:table-row><table:table-cell/>"
      "<table:table-cell office:value-type=\"float\" office:value=\"2.5\"><text:p>2,50</text:p></table:table-cell>"
      "<table:table-cell office:value-type=\"string\"><text:p>a<text:s text:c=\"2\"/>b<text:tab/>c<text:line-break/>d  e</text:p>\n   <text:p>second</text:p></table:table-cell>"
      "<table:table-cell office:value-type=\"boolean\" office:boolean-value=\"false\"><text:p>FALSE</text:p></table:table-cell>"
      "<table:table-cell office:value-type=\"date\" office:date-value=\"2024-01-01\"><text:p>01/01/24</text:p></table:table-cell>"
      "<table:table-cell office:value-type=\"date\" office:date-value=\"2024-01-01T12:00:00\"/>"
      "<table:table-cell office:value-type=\"date\" office:date-value=\"2024-13-01\"/>"
      "<table:table-cell office:value-type=\"time\" office:time-value=\"PT12H30M00S\"/>"
      "<table:table-cell table:formula=\"of:=SUM([.B3:.B3];2)\" office:value-type=\"float\" office:value=\"4.5\"><text:p>4.5</text:p></table:table-cell>"
      "<table:table-cell office:value-type=\"string\"><office:annotation><text:p>note</text:p></office:annotation><text:p>shown</text:p></table:table-cell>"
      "</table:table-row>"
      "<table:table-row table:number-rows-repeated=\"2\"><table:table-cell table:number-columns-repeated=\"2\" office:value-type=\"float\" office:value=\"1\"/></table:table-row>"
      "<table:table-row table:number-rows-repeated=\"1048000\"><table:table-cell table:number-columns-repeated=\"16000\"/></table:table-row>"
      "</table:table><table:table table:name=\"Second\"/>"));
  ASSERT_TRUE(read) << read.error();
  ASSERT_EQ(read->size(), 2u);
  const SheetGrid& g = (*read)[0];
  EXPECT_EQ(g.name, "T");
  auto at = [&](std::uint32_t c, std::uint32_t r) { return grid_cell_at(g, {c, r}); };
  // The value comes from office:value, not from the shown "2,50".
  EXPECT_EQ(at(1, 2)->value, "2.5");
  EXPECT_EQ(at(1, 2)->format, NumberFormat::general());
  // text:s with c=2 gives two spaces, text:tab a tab and text:line-break a newline. The literal "d
  // e" collapses to one space. Paragraphs are joined by newlines, and the white space between them
  // is dropped.
  EXPECT_EQ(at(2, 2)->value, "a  b\tc\nd e\nsecond");
  EXPECT_EQ(at(3, 2)->value, "FALSE");
  // 2024-01-01 is serial day 45,292 under ISO date. The same day at noon adds .5.
  EXPECT_EQ(at(4, 2)->value, "45292");
  EXPECT_EQ(at(4, 2)->format, NumberFormat::date(DateFormat::ISO));
  EXPECT_EQ(at(5, 2)->value, "45292.5");
  EXPECT_EQ(at(6, 2)->value, "2024-13-01");  // not a date: stays the text
  EXPECT_EQ(at(6, 2)->format, NumberFormat::text());
  // 12 hours 30 minutes is 45,000 of 86,400 seconds, a time of day.
  EXPECT_EQ(at(7, 2)->number, 0.5208333333333334);
  EXPECT_EQ(at(7, 2)->format, NumberFormat::time(TimeFormat::H24));
  // The of:= prefix is dropped, [.B3:.B3] becomes B3:B3, and the ";" separator becomes ",".
  EXPECT_EQ(at(8, 2)->formula, "=SUM(B3:B3,2)");
  // The annotation's paragraph is not part of the value.
  EXPECT_EQ(at(9, 2)->value, "shown");
  // A row repeated twice with a value cell repeated twice fills A4, B4, A5 and B5.
  for (std::uint32_t r : {3u, 4u}) {
    for (std::uint32_t c : {0u, 1u}) EXPECT_EQ(at(c, r)->value, "1");
  }
  EXPECT_EQ(g.height, 5u);  // empty repeated rows and columns place nothing
  // The empty second table is still listed as a sheet.
  EXPECT_EQ((*read)[1].name, "Second");
}

// A time of day comes as a duration since midnight (ODS) or as a date-time
// on the day the serials start: both are its fraction of a day under Time.
// A duration of a day or more, or a negative one, is its number of days,
// General, so that formulas compute with it; one in months or years, or a
// text that is no duration, stays its text.
TEST(OdsReader, ReadsTimesOfDayAsTimesAndDurationsAsDays) {
  struct Case {
    const char* attributes;
    std::optional<double> days;  // nothing: the text of the value
    NumberFormat format;
  };
  const NumberFormat time = NumberFormat::time(TimeFormat::H24), general = NumberFormat::general();
  // 13:45 is 49,500 seconds. PT24H is a whole day, so it reads as 1.0 under General rather than as
  // a time. A negative zero is still midnight under Time.
  const Case cases[] = {
      {"office:value-type=\"time\" office:time-value=\"PT13H45M00S\"", 49500.0 / 86400, time},
      {"office:value-type=\"time\" office:time-value=\"P0DT1H30M\"", 5400.0 / 86400, time},
      {"office:value-type=\"time\" office:time-value=\"PT23H59M59.5S\"", 86399.5 / 86400, time},
      {"office:value-type=\"time\" office:time-value=\"P0Y0M0DT0H0M0S\"", 0.0, time},
      {"office:value-type=\"time\" office:time-value=\"PT24H\"", 1.0, general},  // a whole day
      {"office:value-type=\"time\" office:time-value=\"PT36H00M00S\"", 1.5, general},
      {"office:value-type=\"time\" office:time-value=\"PT036H00M00S\"", 1.5, general},  // as Gnumeric writes it
      {"office:value-type=\"time\" office:time-value=\"P1DT1H\"", 25.0 / 24, general},
      {"office:value-type=\"time\" office:time-value=\"-PT06H00M00S\"", -0.25, general},
      {"office:value-type=\"time\" office:time-value=\"-PT0S\"", 0.0, time},
      {"office:value-type=\"time\" office:time-value=\"P1MT1H\"", std::nullopt, general},  // a month has no fixed length
      {"office:value-type=\"time\" office:time-value=\"--PT1H\"", std::nullopt, general},
      {"office:value-type=\"time\" office:time-value=\"PT1S2H\"", std::nullopt, general},  // units out of order
      {"office:value-type=\"time\" office:time-value=\"PT1.5H\"", std::nullopt, general},  // only seconds have fractions
      {"office:value-type=\"time\" office:time-value=\"PT\"", std::nullopt, general},
      {"office:value-type=\"time\" office:time-value=\"-\"", std::nullopt, general},
      {"office:value-type=\"time\" office:time-value=\"13:45\"", std::nullopt, general},
      {"office:value-type=\"date\" office:date-value=\"1899-12-30T13:45:00\"", 49500.0 / 86400, time},
  };
  std::string row;
  // All cases go in one row, and case i lands in column i.
  for (const Case& c : cases) row += "<table:table-cell " + std::string(c.attributes) + "/>";
  auto read = read_ods_bytes(ods("<table:table table:name=\"T\"><table:table-row>" + row + "</table:table-row></table:table>"));
  ASSERT_TRUE(read) << read.error();
  for (std::uint32_t i = 0; i < std::size(cases); ++i) {
    const GridCell* cell = grid_cell_at((*read)[0], {i, 0});
    ASSERT_NE(cell, nullptr) << cases[i].attributes;
    if (cases[i].days) {
      EXPECT_EQ(cell->format, cases[i].format) << cases[i].attributes;
      EXPECT_EQ(cell->kind, GridValueKind::Number) << cases[i].attributes;
      EXPECT_EQ(cell->number, *cases[i].days) << cases[i].attributes;
    } else {
      EXPECT_EQ(cell->format, NumberFormat::text()) << cases[i].attributes;
      // A refused value keeps its text as written, so it is found within the case's attributes.
      EXPECT_NE(std::string(cases[i].attributes).find(cell->value), std::string::npos) << cell->value;
    }
  }
}

TEST(XlsxReader, ReadsADateTimeWithoutADayAsATime) {
  // Style 1 is the built-in date and style 2 the custom one. Values from 0 up to under 1 read as
  // times, and values of 1 or more or below 0 stay dates. G1 has no style.
  auto read = read_xlsx_bytes(xlsx(
      "<row r=\"1\"><c r=\"A1\" s=\"1\"><v>0.572916666666667</v></c><c r=\"B1\" s=\"1\"><v>0</v></c>"
      "<c r=\"C1\" s=\"2\"><v>0.999</v></c><c r=\"D1\" s=\"1\"><v>1.5</v></c><c r=\"E1\" s=\"1\"><v>-0.25</v></c>"
      "<c r=\"F1\" s=\"1\"><v>45292.25</v></c><c r=\"G1\"><v>0.5</v></c></row>"));
  ASSERT_TRUE(read) << read.error();
  const NumberFormat time = NumberFormat::time(TimeFormat::H24), date = NumberFormat::date(DateFormat::ISO);
  const std::pair<std::uint32_t, NumberFormat> cases[] = {
      {0, time}, {1, time}, {2, time}, {3, date}, {4, date}, {5, date}, {6, NumberFormat::general()},
  };
  for (const auto& [col, format] : cases) EXPECT_EQ(grid_cell_at((*read)[0], {col, 0})->format, format) << col;
  // The time keeps the stored number exactly.
  EXPECT_EQ(grid_cell_at((*read)[0], {0, 0})->number, 0.572916666666667);
}

// The same small book as LibreOffice writes it in both formats (see
// testdata/README.md): a number shown with grouping, times of day, a short
// and a long duration, and formulas naming sheets.
TEST(SpreadsheetReaders, ReadLibreOfficeBooksWithTheirMeanings) {
  const NumberFormat time = NumberFormat::time(TimeFormat::H24);
  for (const std::string ext : {"ods", "xlsx"}) {
    // INTERCHANGE_TESTDATA is the testdata directory.
    const std::string path = std::string(INTERCHANGE_TESTDATA) + "/libreoffice_book." + ext;
    auto read = ext == "ods" ? read_ods(path) : read_xlsx(path);
    ASSERT_TRUE(read) << ext << ": " << read.error();
    ASSERT_EQ(read->size(), 2u) << ext;
    const SheetGrid& data = (*read)[0];
    const SheetGrid& second = (*read)[1];
    EXPECT_EQ(data.name, "Data");
    EXPECT_EQ(second.name, "Second");
    auto at = [&](const SheetGrid& g, const char* a1) {
      const GridCell* cell = grid_cell_at(g, *parse_cell_address(a1));
      // A missing cell becomes a placeholder, so the checks below fail instead of dereferencing
      // null.
      return cell ? *cell : GridCell{"(missing)", std::nullopt, NumberFormat::general()};
    };
    // Shown with grouping and two decimals: this program's Number.
    EXPECT_EQ(at(data, "B2").number, 1234.5) << ext;
    EXPECT_EQ(at(data, "B2").format, NumberFormat::number()) << ext;
    EXPECT_EQ(at(data, "B3").format, time) << ext;
    // 13:45 is 13.75 hours, taken as a fraction of 24.
    EXPECT_NEAR(at(data, "B3").number, 13.75 / 24, 1e-12) << ext;
    EXPECT_EQ(at(data, "B5").format, time) << ext;
    // 2:30 is read as a time of day.
    EXPECT_NEAR(at(data, "B5").number, 2.5 / 24, 1e-12) << ext;
    // 36:30 is a duration: its days, shown as no time of day.
    EXPECT_NEAR(at(data, "B8").number, 36.5 / 24, 1e-12) << ext;
    EXPECT_EQ(at(data, "B8").format, NumberFormat::general()) << ext;
    // Another sheet's cell cannot be named here; the own sheet's can.
    EXPECT_EQ(at(data, "B6").formula, "=#REF!*2") << ext;
    EXPECT_EQ(at(data, "B7").formula, "=B4+1") << ext;
    EXPECT_EQ(at(second, "A2").formula, "=#REF!") << ext;
  }
}

TEST(OdsReader, StopsRepeatBombsAndCellsOffTheGrid) {
  // 1,000,000,000 rows of 100 value cells are refused by the cell count before they are placed.
  // 16,384 empty cells push the next one to column index 16,384, one past the last. 1,048,576
  // empty rows do the same to the next row. A space count of 99,999,999,999 is refused by the text
  // cap.
  const std::pair<std::string, const char*> cases[] = {
      {"<table:table table:name=\"B\"><table:table-row table:number-rows-repeated=\"1000000000\">"
       "<table:table-cell table:number-columns-repeated=\"100\" office:value-type=\"float\" office:value=\"1\"/>"
       "</table:table-row></table:table>",
       "the workbook contains more than 65536 populated cells"},
      {"<table:table table:name=\"B\"><table:table-row><table:table-cell table:number-columns-repeated=\"16384\"/>"
       "<table:table-cell office:value-type=\"string\"><text:p>off</text:p></table:table-cell></table:table-row></table:table>",
       "a cell is outside the supported workbook grid"},
      {"<table:table table:name=\"B\"><table:table-row table:number-rows-repeated=\"1048576\"><table:table-cell/></table:table-row>"
       "<table:table-row><table:table-cell office:value-type=\"float\" office:value=\"1\"/></table:table-row></table:table>",
       "a cell is outside the supported workbook grid"},
      {"<table:table table:name=\"B\"><table:table-row><table:table-cell office:value-type=\"string\">"
       "<text:p><text:s text:c=\"99999999999\"/></text:p></table:table-cell></table:table-row></table:table>",
       "the file holds more than 64 MiB of cell text"},
  };
  for (const auto& [tables, message] : cases) {
    auto read = read_ods_bytes(ods(tables));
    ASSERT_FALSE(read) << message;
    // These messages must match exactly.
    EXPECT_EQ(read.error(), message);
  }
}

// A table of one row repeated `rows` times of one string cell repeated
// `columns` times, whose text is "x", `spaces` kept spaces and "y".
std::string repeated_spaces_table(std::uint64_t rows, std::uint64_t columns, std::uint64_t spaces) {
  // Each cell's text is spaces + 2 bytes long.
  return "<table:table table:name=\"B\"><table:table-row table:number-rows-repeated=\"" + std::to_string(rows) +
         "\"><table:table-cell table:number-columns-repeated=\"" + std::to_string(columns) +
         "\" office:value-type=\"string\"><text:p>x<text:s text:c=\"" + std::to_string(spaces) +
         "\"/>y</text:p></table:table-cell></table:table-row></table:table>";
}

// A worksheet of `rows` rows of `columns` cells, each written as `cell`.
std::string repeated_cells(int rows, int columns, const std::string& cell) {
  // The row is built once and then appended `rows` times.
  std::string row = "<row>";
  for (int c = 0; c < columns; ++c) row += cell;
  row += "</row>";
  std::string out;
  for (int r = 0; r < rows; ++r) out += row;
  return out;
}

// A package whose one shared string is `length` letters.
std::string xlsx_with_long_string(std::size_t length, const std::string& rows) {
  // The package has no styles part.
  return test::make_zip({{"xl/workbook.xml", kWorkbook},
                         {"xl/_rels/workbook.xml.rels", kWorkbookRels},
                         {"xl/strings.xml", "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><si><t>" +
                                                std::string(length, 'w') + "</t></si></sst>"},
                         {"xl/worksheets/a.xml", sheet_xml(rows)},
                         {"xl/worksheets/b.xml", sheet_xml("")}});
}

// Files of a kilobyte or so that expand one text into gigabytes of cells.
std::vector<HostileCase> cell_text_amplifiers() {
  // The master formula is "$B$1" followed by 6,000 copies of "+$B$1", 30,004 bytes in all. It is
  // shared down 30,000 more rows, all absolute, so each follower would copy the full text.
  const std::string shared_formula = "<row><c><f t=\"shared\" si=\"0\">" + [] {
    std::string f = "$B$1";
    for (int i = 0; i < 6000; ++i) f += "+$B$1";
    return f;
  }() + "</f></c></row>" + repeated_cells(30000, 1, "<c><f t=\"shared\" si=\"0\"/></c>");
  return {
      // 65,536 cells of 30,002 bytes: 1.9 GB of input from one cell.
      {"ODS spaces repeated", ods(repeated_spaces_table(4, 16384, 30000)),
       "the imported cells hold more than 8388608 bytes of cell text"},
      {"ODS a million spaces in one cell", ods(repeated_spaces_table(4, 16384, 1000000)),
       "cell A1 holds more than 32768 bytes of text"},
      {"ODS 32,769 bytes in one cell", ods(repeated_spaces_table(1, 1, 32767)),
       "cell A1 holds more than 32768 bytes of text"},
      // 257 cells of 32,768 bytes, one cell more than 8 MiB holds.
      {"ODS 8 MiB and one cell more", ods(repeated_spaces_table(257, 1, 32766)),
       "the imported cells hold more than 8388608 bytes of cell text"},
      {"ODS formula repeated",
       ods("<table:table table:name=\"B\"><table:table-row table:number-rows-repeated=\"64\">"
           "<table:table-cell table:number-columns-repeated=\"1024\" table:formula=\"of:=" +
           std::string(20000, '1') + "\"/></table:table-row></table:table>"),
       "the imported cells hold more than 8388608 bytes of cell text"},
      {"XLSX shared string in 65,536 cells", xlsx_with_long_string(30000, repeated_cells(4, 16384, "<c t=\"s\"><v>0</v></c>")),
       "the imported cells hold more than 8388608 bytes of cell text"},
      {"XLSX shared string over 32,768 bytes", xlsx_with_long_string(32769, "<row><c t=\"s\"><v>0</v></c></row>"),
       "cell A1 holds more than 32768 bytes of text"},
      // Formulas whose cached result is the long string: the grid holds the
      // results too, so they are charged to the text the file may hold.
      {"XLSX shared string as formula results",
       xlsx_with_long_string(30000, repeated_cells(4, 16384, "<c t=\"s\"><f>1</f><v>0</v></c>")),
       "the file holds more than 64 MiB of cell text"},
      {"XLSX shared formula down 30,000 rows", xlsx_with_long_string(1, shared_formula),
       "the imported cells hold more than 8388608 bytes of cell text"},
  };
}

ImportedGrids read_either(const HostileCase& c) {
  // The case name's "ODS" prefix picks the reader.
  return std::string_view(c.what).starts_with("ODS") ? read_ods_bytes(c.bytes) : read_xlsx_bytes(c.bytes);
}

// They are refused by the bytes their cells would hold, before those are made.
TEST(SpreadsheetReaders, RefuseFilesWhoseCellsHoldTooMuchText) {
  for (const HostileCase& c : cell_text_amplifiers()) {
    // Every input is under 8 KiB, so a refusal here comes from what it would expand to.
    EXPECT_LT(c.bytes.size(), 8192u) << c.what;
    auto read = read_either(c);
    ASSERT_FALSE(read) << c.what;
    EXPECT_EQ(read.error(), c.message) << c.what;
  }
}

// And refusing them takes little memory: each is read in a child process
// whose address space is held to 1 GiB, where expanding any of them would
// fail to allocate. Sanitizers reserve terabytes of address space, so there
// the limit cannot be set and the test is skipped.
TEST(SpreadsheetReaders, RefuseAmplifiersWithinALittleMemory) {
  CADREL_SKIP_WITHOUT_ADDRESS_SPACE_LIMIT();
  const std::vector<HostileCase> cases = cell_text_amplifiers();
  // 1ull << 30 is 1 GiB. The child returns 3 if any amplifier is read, and 0 once all are refused.
  const int exit = test::run_within_address_space(1ull << 30, [&] {
    for (const HostileCase& c : cases) {
      if (read_either(c)) return 3;
    }
    return 0;
  });
  EXPECT_EQ(exit, test::kChildDone) << "2: no limit, 3: an amplifier was read, 4: out of memory, -1: killed";
}

TEST(SpreadsheetReaders, AcceptCellTextUpToTheLimits) {
  // "x", 32,766 spaces and "y": 32,768 bytes, 256 times, is 8 MiB exactly.
  auto at_limits = read_ods_bytes(ods(repeated_spaces_table(256, 1, 32766)));
  ASSERT_TRUE(at_limits) << at_limits.error();
  // 256 rows of one cell each.
  EXPECT_EQ((*at_limits)[0].rows.size(), 256u);
  EXPECT_EQ(grid_cell_at((*at_limits)[0], {0, 255})->value.size(), 32768u);

  // 2 × 128 cells of a shared string of 32,768 bytes is 8 MiB exactly, with each cell at the
  // per-cell limit.
  auto shared = read_xlsx_bytes(xlsx_with_long_string(32768, repeated_cells(2, 128, "<c t=\"s\"><v>0</v></c>")));
  ASSERT_TRUE(shared) << shared.error();
  EXPECT_EQ(grid_cell_at((*shared)[0], {127, 1})->value, std::string(32768, 'w'));
}

TEST(ImportFile, ChecksTheFileThroughOneDescriptor) {
  test::ScratchDir dir;
  // A directory is refused before anything is read.
  EXPECT_EQ(read_import_file(dir.path()).error(), "the selected path is not a regular file");
  EXPECT_THAT(read_import_file(dir.file("missing.csv")).error(), HasSubstr("cannot inspect missing.csv: "));

  const std::string big = dir.file("big.csv");
  test::write_file(big, "");
  // One byte over 64 MiB is refused, while exactly 64 MiB is read below, so the limit includes its
  // own size.
  std::filesystem::resize_file(big, (64u << 20) + 1);
  EXPECT_EQ(read_import_file(big).error(), "big.csv is larger than the 64 MiB import limit");
  std::filesystem::resize_file(big, 64u << 20);
  EXPECT_EQ(read_import_file(big)->size(), 64u << 20);

  test::write_file(dir.file("a.csv"), "x,y\n");
  EXPECT_EQ(read_import_file(dir.file("a.csv")).value(), "x,y\n");
  // A CSV sheet is named after the file's name without its extension.
  auto sheet = read_csv_file(dir.file("a.csv"));
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->name, "a");
  EXPECT_EQ(grid_cell_at(*sheet, {1, 0})->value, "y");
  // The display name is the last path component.
  EXPECT_EQ(path_display_name("/tmp/dir/name.ods"), "name.ods");
}

}  // namespace
}  // namespace cadrel
