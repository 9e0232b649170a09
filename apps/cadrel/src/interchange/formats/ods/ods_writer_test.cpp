/*
 * Tests the ODS writer through its public functions only. `content_of_one` puts one cell in a
 * sheet and checks the text of that cell's element inside content.xml. Package tests build bytes
 * with `build_ods` and read them back with `read_ods_bytes`, or open them with libzip to check
 * entry order and compression. The last tests cover a sheet large enough to be handed to the
 * package in several pieces, and a write that fails for lack of space.
 */
#include "interchange/formats/ods/ods_writer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zip.h>

#include <charconv>
#include <cmath>

#include "interchange/formats/test_files.h"
#include "interchange/formats/test_sheets.h"
#include "interchange/formats/spreadsheet_reader.h"
#include "interchange/formats/xml/xml_text.h"
#include "model/value_display.h"
#include "interchange/formats/zip/test_zip.h"

namespace cadrel {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Builds a cell from its value, format and optional formula. Every other field keeps the default
// GridCell gives it.
GridCell cell(std::string value, NumberFormat format = NumberFormat::general(),
              std::optional<std::string> formula = std::nullopt) {
  return GridCell{std::move(value), std::move(formula), format};
}

// A formula cell with a computed number, as the evaluated sheet holds one.
GridCell number_result(double n, std::string formula) {
  // The kind and number must both be set. `append_cell` drops the number of any formula cell whose
  // kind is not Number, so without them the result would be written as a text or an error.
  GridCell c{general_number_text(n), std::move(formula), NumberFormat::general()};
  c.kind = GridValueKind::Number;
  c.number = n;
  return c;
}

// The cell goes to column 0, row 0 of a sheet named "S", so an expected substring can be that one
// cell's whole element.
std::string content_of_one(GridCell c, std::string name = "S") {
  SheetGrid grid;
  grid.name = std::move(name);
  put_grid_cell(grid, {0, 0}, std::move(c));
  return ods_content_xml({grid});
}

TEST(OdsWriter, DeclaresTheFormulaNamespaceAtTheRoot) {
  // With no grids at all, the root, the styles block and an empty spreadsheet are still written.
  // The last expectation shows that coTime is the final style and that the body follows the styles
  // directly.
  const std::string xml = ods_content_xml({});
  EXPECT_THAT(xml, HasSubstr("xmlns:of=\"urn:oasis:names:tc:opendocument:xmlns:of:1.2\""));
  EXPECT_THAT(xml, HasSubstr("<number:currency-style style:name=\"ceEUR\"><number:number number:decimal-places=\"2\" "
                             "number:min-integer-digits=\"1\" number:grouping=\"true\"/><number:text> </number:text>"
                             "<number:currency-symbol>\xE2\x82\xAC</number:currency-symbol></number:currency-style>"));
  EXPECT_THAT(xml, HasSubstr("<style:style style:name=\"coTime\" style:family=\"table-cell\" style:data-style-name=\"ceTime\"/>"
                             "</office:automatic-styles><office:body><office:spreadsheet></office:spreadsheet>"));
}

TEST(OdsWriter, WritesEachCellKind) {
  // Each pair is a cell and a substring its output must contain. The EUR case shows the display
  // text, its comma decimal and the office:currency code. The Text-formatted "7" has no formula,
  // so it stays a string. The infinite result has no finite number, so it goes through the
  // formula-result path as "#NUM!".
  const std::pair<GridCell, const char*> cases[] = {
      {cell("0.25", NumberFormat::percent()),
       "<table:table-cell table:style-name=\"coPct\" office:value-type=\"percentage\" office:value=\"0.25\"><text:p>25.00%</text:p></table:table-cell>"},
      {cell("45292", NumberFormat::date(DateFormat::ISO)),
       "<table:table-cell table:style-name=\"coDate\" office:value-type=\"float\" office:value=\"45292\"><text:p>2024-01-01</text:p></table:table-cell>"},
      {cell("1234.5", NumberFormat::currency(Currency::EUR)),
       "<table:table-cell table:style-name=\"coEUR\" office:value-type=\"currency\" office:currency=\"EUR\" office:value=\"1234.5\"><text:p>1.234,50 \xE2\x82\xAC</text:p></table:table-cell>"},
      {cell("1234.5", NumberFormat::number()),
       "<table:table-cell table:style-name=\"coNum\" office:value-type=\"float\" office:value=\"1234.5\"><text:p>1,234.50</text:p></table:table-cell>"},
      {cell("0.5", NumberFormat::time(TimeFormat::H24)),
       "<table:table-cell table:style-name=\"coTime\" office:value-type=\"float\" office:value=\"0.5\"><text:p>12:00</text:p></table:table-cell>"},
      {cell("x < y & z"),
       "<table:table-cell office:value-type=\"string\"><text:p>x &lt; y &amp; z</text:p></table:table-cell>"},
      {number_result(3, "=A1+1"),
       "<table:table-cell table:formula=\"of:=[.A1]+1\" office:value-type=\"float\" office:value=\"3\"><text:p>3</text:p></table:table-cell>"},
      {cell("TRUE", NumberFormat::boolean()),
       "<table:table-cell office:value-type=\"boolean\" office:boolean-value=\"true\"><text:p>TRUE</text:p></table:table-cell>"},
      {cell("7", NumberFormat::text()),
       "<table:table-cell office:value-type=\"string\"><text:p>7</text:p></table:table-cell>"},
      // A result that is not finite has no numeric form: it is the error office suites give it.
      {number_result(INFINITY, "=1/0*0"),
       "<table:table-cell table:formula=\"of:=1/0*0\" office:value-type=\"string\" office:string-value=\"\" "
       "calcext:value-type=\"error\"><text:p>#NUM!</text:p></table:table-cell>"},
      // One paragraph per line, as office suites write multi-line cells.
      {cell("a  b\tc\nd"),
       "<table:table-cell office:value-type=\"string\"><text:p>a <text:s/>b<text:tab/>c</text:p><text:p>d</text:p></table:table-cell>"},
      {cell("l1\r\nl2\rl3\n\n"),
       "<text:p>l1</text:p><text:p>l2</text:p><text:p>l3</text:p><text:p></text:p><text:p></text:p></table:table-cell>"},
      {cell("hi", NumberFormat::general(), "=CONCAT(\"h\",\"i\")"),
       "table:formula=\"of:=COM.MICROSOFT.CONCAT(&quot;h&quot;;&quot;i&quot;)\""},
  };
  // The cell's value is printed on failure to tell the cases apart.
  for (const auto& [c, expected] : cases) EXPECT_THAT(content_of_one(c), HasSubstr(expected)) << c.value;
}

TEST(OdsWriter, WritesTablesWithRepeatsForEmptyRuns) {
  SheetGrid grid;
  // The sheet name holds '&', '<' and '>', so the table name attribute must come out escaped.
  grid.name = "R&D <2024>";
  // Addresses are {column, row}. The widest cell, at column 4, sets the width to 5. Row 0 is one
  // empty cell, "a", then 5 - 2 = 3 repeated empties. Row 1 opens with 4 repeated empties. Rows 2
  // and 3 become one row repeated twice.
  put_grid_cell(grid, {1, 0}, cell("a"));
  put_grid_cell(grid, {4, 1}, cell("b"));
  put_grid_cell(grid, {2, 4}, cell("c"));
  const std::string xml = ods_content_xml({grid});
  EXPECT_THAT(xml, HasSubstr("<table:table table:name=\"R&amp;D &lt;2024&gt;\">"
                             "<table:table-column table:number-columns-repeated=\"5\"/>"
                             "<table:table-row><table:table-cell/><table:table-cell office:value-type=\"string\"><text:p>a</text:p>"
                             "</table:table-cell><table:table-cell table:number-columns-repeated=\"3\"/></table:table-row>"
                             "<table:table-row><table:table-cell table:number-columns-repeated=\"4\"/>"));
  EXPECT_THAT(xml, HasSubstr("<table:table-row table:number-rows-repeated=\"2\"><table:table-cell table:number-columns-repeated=\"5\"/></table:table-row>"));

  // A grid with no cells still gets width 1 and height 1: a single row holding one empty cell.
  SheetGrid empty;
  empty.name = "E";
  EXPECT_THAT(ods_content_xml({empty}), HasSubstr("<table:table-column table:number-columns-repeated=\"1\"/>"
                                                  "<table:table-row><table:table-cell/></table:table-row></table:table>"));
}

TEST(OdsWriter, GivesEveryTableAUniqueName) {
  // Office suites compare table names ignoring case; a repeated one makes
  // the file corrupt to some and renamed by others.
  std::vector<SheetGrid> grids(4);
  // Names are compared ignoring case, and each earlier name is reserved. The second "Data" becomes
  // "Data (2)". "DATA" clashes with both and becomes "DATA (3)". "Data (2)" is then taken, so the
  // fourth becomes "Data (2) (2)".
  grids[0].name = "Data";
  grids[1].name = "Data";
  grids[2].name = "DATA";
  grids[3].name = "Data (2)";
  const std::string xml = ods_content_xml(grids);
  for (const char* name : {"Data", "Data (2)", "DATA (3)", "Data (2) (2)"})
    EXPECT_THAT(xml, HasSubstr("<table:table table:name=\"" + std::string(name) + "\">")) << name;
  auto read = read_ods_bytes(build_ods(grids).value());
  ASSERT_TRUE(read) << read.error();
  ASSERT_EQ(read->size(), 4u);
  EXPECT_EQ((*read)[1].name, "Data (2)");
}

// LibreOffice refuses the characters [ ] * ? : / \ in a sheet name and
// opens such a table under a name of its own ("Sheet3"): they are replaced as
// the XLSX export replaces them, and names stay unique after replacing.
TEST(OdsWriter, WritesSheetNamesOfficeSuitesAccept) {
  // Each forbidden character becomes '_', and uniqueness is checked after replacing. "a*b" turns
  // into "a_b", already used by "a:b", so it gets " (2)". "A?B" clashes with both ignoring case,
  // so it gets " (3)". The right column is the name as written, XML-escaped.
  const std::pair<const char*, const char*> rows[] = {
      {"Q1/Q2 [old]", "Q1_Q2 _old_"},
      {"a:b", "a_b"},
      {"a*b", "a_b (2)"},  // the same name once replaced
      {"A?B", "A_B (3)"},  // compared ignoring case
      {"back\\slash", "back_slash"},
      {"R&D <2024>", "R&amp;D &lt;2024&gt;"},
      {"caf\u00e9 \u00fc.1", "caf\u00e9 \u00fc.1"},
  };
  std::vector<SheetGrid> grids;
  for (const auto& [name, written] : rows) {
    grids.emplace_back().name = name;
    // Each cell holds its sheet's original name, so the read-back can show that only the table
    // name was changed.
    put_grid_cell(grids.back(), {0, 0}, cell(name));
  }
  const std::string xml = ods_content_xml(grids);
  for (const auto& [name, written] : rows) {
    EXPECT_THAT(xml, HasSubstr("<table:table table:name=\"" + std::string(written) + "\">")) << name;
  }
  auto read = read_ods_bytes(build_ods(grids).value());
  ASSERT_TRUE(read) << read.error();
  ASSERT_EQ(read->size(), std::size(rows));
  EXPECT_EQ((*read)[0].name, "Q1_Q2 _old_");
  EXPECT_EQ(grid_cell_at((*read)[0], {0, 0})->value, "Q1/Q2 [old]");
}

TEST(OdsWriter, AFarCellCostsOneCellOfText) {
  SheetGrid grid;
  grid.name = "Far";
  // This is the last column and row. Repeat counts keep the whole text to a few rows' worth rather
  // than one element per empty cell.
  put_grid_cell(grid, {16383, 1048575}, cell("x"));
  EXPECT_LT(ods_content_xml({grid}).size(), 5000u);
}

TEST(OdsWriter, PackagesMimetypeFirstAndStored) {
  auto bytes = build_ods({});
  ASSERT_TRUE(bytes);
  // Readers sniff the type from the first local header: "mimetype" stored.
  EXPECT_EQ(bytes->substr(30, 8), "mimetype");
  EXPECT_EQ(bytes->substr(38, 46), "application/vnd.oasis.opendocument.spreadsheet");
  EXPECT_EQ(test::zip_entry(*bytes, "META-INF/manifest.xml"), kOdsManifest);
  // The manifest's length is pinned, so any change to its text shows up here.
  EXPECT_EQ(kOdsManifest.size(), 397u);

  zip_error_t error;
  zip_error_init(&error);
  // libzip reads the buffer. Entry 0 must be stored and both later entries deflated, in the order
  // the writer adds them.
  zip_t* z = zip_open_from_source(zip_source_buffer_create(bytes->data(), bytes->size(), 0, &error), ZIP_RDONLY, &error);
  ASSERT_NE(z, nullptr);
  ASSERT_EQ(zip_get_num_entries(z, 0), 3);
  const char* names[] = {"mimetype", "META-INF/manifest.xml", "content.xml"};
  for (zip_uint64_t i = 0; i < 3; ++i) {
    zip_stat_t st;
    ASSERT_EQ(zip_stat_index(z, i, 0, &st), 0);
    EXPECT_STREQ(st.name, names[i]);
    EXPECT_EQ(st.comp_method, i == 0 ? ZIP_CM_STORE : ZIP_CM_DEFLATE);
  }
  zip_discard(z);
  zip_error_fini(&error);
}

TEST(OdsWriter, RoundTripsThroughOurReader) {
  SheetGrid grid;
  grid.name = "Data";
  put_grid_cell(grid, {0, 0}, cell("12.5"));
  // Leading and trailing spaces, runs of spaces, a tab and a newline must all read back exactly.
  put_grid_cell(grid, {1, 0}, cell("  two  spaces\tand\nlines "));
  put_grid_cell(grid, {2, 0}, cell("FALSE", NumberFormat::boolean()));
  put_grid_cell(grid, {0, 2}, cell("25", NumberFormat::general(), "=SUM(A1:A2)*2"));
  // The ';' and '[' inside strings must survive the switch to the ODS argument separator and
  // reference brackets.
  put_grid_cell(grid, {1, 2}, cell("x;y", NumberFormat::general(), "=IF(A1>1,\"x;y\",\"[z]\")"));
  put_grid_cell(grid, {2, 2}, cell("ab", NumberFormat::general(), "=TEXTJOIN(\",\",TRUE,\"a\",\"b\")"));
  put_grid_cell(grid, {3, 2}, cell("\nline\n\n last \n"));
  put_grid_cell(grid, {0, 3}, cell("50", NumberFormat::general(), "=SUM(A1:C1)*$A$1+A$1/$B1"));
  put_grid_cell(grid, {1, 3}, cell("12.5", NumberFormat::general(), "=SUM($A$1:$A$1,B$2:$C3)"));
  put_grid_cell(grid, {2, 3}, cell("-4", NumberFormat::general(), "=-2^2"));
  SheetGrid second;
  second.name = "Two";
  put_grid_cell(second, {3, 5}, cell("far"));

  auto bytes = build_ods({grid, second});
  ASSERT_TRUE(bytes);
  auto read = read_ods_bytes(*bytes);
  ASSERT_TRUE(read) << read.error();
  ASSERT_EQ(read->size(), 2u);
  const SheetGrid& g = (*read)[0];
  EXPECT_EQ(g.name, "Data");
  EXPECT_EQ(grid_cell_at(g, {0, 0})->value, "12.5");
  EXPECT_EQ(grid_cell_at(g, {1, 0})->value, "  two  spaces\tand\nlines ");
  EXPECT_EQ(grid_cell_at(g, {2, 0})->value, "FALSE");
  EXPECT_EQ(grid_cell_at(g, {2, 0})->format, NumberFormat::boolean());
  EXPECT_EQ(grid_cell_at(g, {0, 2})->formula, "=SUM(A1:A2)*2");
  EXPECT_EQ(grid_cell_at(g, {0, 2})->value, "25");
  EXPECT_EQ(grid_cell_at(g, {1, 2})->formula, "=IF(A1>1,\"x;y\",\"[z]\")");
  EXPECT_EQ(grid_cell_at(g, {2, 2})->formula, "=TEXTJOIN(\",\",TRUE,\"a\",\"b\")");
  EXPECT_EQ(grid_cell_at(g, {3, 2})->value, "\nline\n\n last \n");
  // Anchored references come back anchored.
  EXPECT_EQ(grid_cell_at(g, {0, 3})->formula, "=SUM(A1:C1)*$A$1+A$1/$B1");
  // The single-cell range "$A$1:$A$1" reads back as the one reference "$A$1".
  EXPECT_EQ(grid_cell_at(g, {1, 3})->formula, "=SUM($A$1,B$2:$C3)");
  // Parenthesised for office suites, and computing what it did.
  EXPECT_EQ(grid_cell_at(g, {2, 3})->formula, "=-(2^2)");
  // The empty row between the written rows produces no cells when read back.
  EXPECT_EQ(grid_cell_at(g, {0, 1}), nullptr);
  EXPECT_EQ((*read)[1].name, "Two");
  EXPECT_EQ(grid_cell_at((*read)[1], {3, 5})->value, "far");
}

// The same awkward cells as the XLSX test: ODS defines no escape for what
// XML cannot hold, so each such character reads back as U+FFFD, and nothing
// else changes.
TEST(OdsWriter, AwkwardTextsAndNumbersReadBack) {
  const SheetGrid sheet = test::awkward_sheet();
  auto bytes = build_ods({sheet});
  ASSERT_TRUE(bytes);
  EXPECT_EQ(test::first_malformed_xml_part(*bytes), "");
  auto read = read_ods_bytes(*bytes);
  ASSERT_TRUE(read) << read.error();
  const SheetGrid& g = (*read)[0];
  EXPECT_EQ(g.name, "Notes\uFFFD");
  // Six awkward cells are expected to keep their values unchanged.
  EXPECT_EQ(test::expect_awkward_cells_kept(g), 6u);
  auto at = [&](std::uint32_t c, std::uint32_t r) { return test::awkward_cell_at(g, c, r); };
  EXPECT_EQ(at(1, 0).value, "\uFFFD");
  EXPECT_EQ(at(3, 1).value, "\uFFFD and \uFFFD");
  EXPECT_EQ(at(4, 0).formula, "=\"r\uFFFD\"&CHAR(27)");
}

// The quick paths for common numbers and texts write what the general ones
// write: the value's shortest fixed form, and the paragraph writer's text.
TEST(OdsWriter, NumbersAndTextsAreWrittenAsTheGeneralPathsWriteThem) {
  // These sit around the integer path's bound 2^53. 9007199254740991 takes the integer path.
  // 9007199254740992, and -9007199254740993 (which rounds to -2^53), take the fixed path. -0.0 is
  // kept off the integer path so that it is written as "-0".
  const double numbers[] = {0.0,    -0.0,  1.0,  -1.0, 12.0, 1e15, 9007199254740991.0, 9007199254740992.0, -9007199254740993.0,
                            1e20,   0.5,   1.25, -3.75, 1e-7, 123456.789};
  for (double n : numbers) {
    GridCell c = cell("x");
    c.kind = GridValueKind::Number;
    c.number = n;
    char fixed[400];
    const auto end = std::to_chars(fixed, fixed + sizeof fixed, n, std::chars_format::fixed).ptr;
    EXPECT_THAT(content_of_one(c), HasSubstr("office:value=\"" + std::string(fixed, end) + "\"")) << n;
  }
  // "a", "item 7", "a b c d" and "~!" take the quick path; '~' is below 0x7F. The others fall back
  // to `append_ods_paragraphs` through double or edge spaces, markup characters, a tab, non-ASCII
  // bytes, a newline or a control byte.
  const char* texts[] = {"", "a", "item 7", "a  b", " a", "a ", "a & b", "<x>", "tab\tx", "\xC3\xA9 \xC3\xBC", "two\nlines",
                         "~!", "12,50 \xE2\x82\xAC", "a b c d", "bad \x01 byte"};
  for (std::string_view text : texts) {
    std::string paragraphs;
    append_ods_paragraphs(paragraphs, text);
    EXPECT_THAT(content_of_one(cell(std::string(text))), HasSubstr("\"string\">" + paragraphs + "</table:table-cell>"))
        << text;
  }
}

TEST(OdsWriter, ASheetOfManyPiecesIsPackedWholeAndReadsBack) {
  // 6000 rows give more than 1 MB of content, so several 128 KiB pieces are handed over. The
  // deflated entry must still equal the single string from `ods_content_xml`.
  const SheetGrid grid = test::many_rows(6000);
  const std::string content = ods_content_xml({grid});
  ASSERT_GT(content.size(), 1'000'000u);  // several pieces
  auto bytes = build_ods({grid});
  ASSERT_TRUE(bytes) << bytes.error();
  EXPECT_EQ(test::zip_entry(*bytes, "content.xml"), content);
  test::ScratchDir dir;
  // The file written to disk must be byte for byte the in-memory package.
  ASSERT_TRUE(write_ods({grid}, dir.file("many.ods")));
  EXPECT_EQ(test::read_file(dir.file("many.ods")), *bytes);

  auto read = read_ods_bytes(*bytes);
  ASSERT_TRUE(read) << read.error();
  ASSERT_EQ(read->size(), 1u);
  test::expect_rows_read_back(grid, read->front());
}

TEST(OdsWriter, AFullDiskFailsTheWrite) {
  // Writes to /dev/full fail with ENOSPC. The returned error must carry the system's message for
  // it.
  auto written = write_ods({test::many_rows(6000)}, "/dev/full");
  ASSERT_FALSE(written);
  EXPECT_THAT(written.error(), HasSubstr("No space left on device"));
}

}  // namespace
}  // namespace cadrel
