// The readers' number formats from cell styles, and the count of what a
// file holds that an import leaves out, on small hand-written files.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "interchange/formats/spreadsheet_reader.h"
#include "interchange/formats/test_files.h"
#include "interchange/formats/zip/test_zip.h"

namespace cadrel {
namespace {

// The namespace of the workbook, styles and worksheet elements; each generated part is built with
// it.
constexpr const char* kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
// The namespace of relationship types and of the r: prefix that ties a sheet entry or drawing to
// its relationship Id.
constexpr const char* kRelTypes = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// A workbook of sheets "A" and "B" (B in `b_state`), with the styles and A's
// sheet XML given and any further parts.
std::string xlsx_book(const std::string& styles, const std::string& sheet_a,
                      std::vector<std::pair<std::string, std::string>> more = {}, const char* b_state = "visible") {
  // rId1 and rId2 point at the two sheets and rId3 at the styles. Sheet B is always an empty
  // sheetData, so only sheet A carries the cases and B is there only for its state.
  std::vector<std::pair<std::string, std::string>> parts = {
      {"xl/workbook.xml", std::string("<workbook xmlns=\"") + kMain + "\" xmlns:r=\"" + kRelTypes +
                              "\"><sheets><sheet name=\"A\" sheetId=\"1\" r:id=\"rId1\"/>"
                              "<sheet name=\"B\" sheetId=\"2\" state=\"" + b_state + "\" r:id=\"rId2\"/></sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       std::string("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                   "<Relationship Id=\"rId1\" Type=\"") + kRelTypes + "/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
                   "<Relationship Id=\"rId2\" Type=\"" + kRelTypes + "/worksheet\" Target=\"worksheets/sheet2.xml\"/>"
                   "<Relationship Id=\"rId3\" Type=\"" + kRelTypes + "/styles\" Target=\"styles.xml\"/></Relationships>"},
      {"xl/styles.xml", std::string("<styleSheet xmlns=\"") + kMain + "\">" + styles + "</styleSheet>"},
      {"xl/worksheets/sheet1.xml",
       std::string("<worksheet xmlns=\"") + kMain + "\" xmlns:r=\"" + kRelTypes + "\">" + sheet_a + "</worksheet>"},
      {"xl/worksheets/sheet2.xml", std::string("<worksheet xmlns=\"") + kMain + "\"><sheetData/></worksheet>"},
  };
  // Extra parts are added after the standard ones, so a test can supply a sheet's relationships
  // and its drawing without repeating the workbook.
  for (auto& p : more) parts.push_back(std::move(p));
  return test::make_zip(parts);
}

std::string ods_book(const std::string& automatic_styles, const std::string& tables) {
  // Every prefix the ODS snippets use (office, table, text, style, number, draw, xlink) is
  // declared on the root element, so the tests can pass bare fragments.
  const std::string content =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
      "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
      "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
      "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
      "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
      "xmlns:number=\"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0\" "
      "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
      "xmlns:xlink=\"http://www.w3.org/1999/xlink\">"
      "<office:automatic-styles>" + automatic_styles + "</office:automatic-styles>"
      "<office:body><office:spreadsheet>" + tables + "</office:spreadsheet></office:body></office:document-content>";
  // Only the mimetype and content.xml are written, so every style a test uses has to come in
  // through automatic_styles.
  return test::make_zip({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}, {"content.xml", content}});
}

// `what` names the style, either "id N" for a built-in id or the format code itself. `value` is
// the stored number and `format` is the format expected back.
struct StyledCase {
  const char* what;
  double value;
  NumberFormat format;
};

// Each number-format id and code as the format it shows: the built-in ids
// for percent, dates and times, the codes our writer writes, elapsed-time
// codes (a duration: a time of day below a day, else its days as General),
// and any other date code (a date, or a time without a day part).
TEST(XlsxReader, ReadsNumberFormatsFromStyles) {
  // The custom codes get numFmtId 164 upward in this order, so "[h]:mm:ss" is id 164 and "[mm]:ss"
  // is id 165.
  const char* const codes[] = {
      "[h]:mm:ss", "[mm]:ss", "#,##0.00", "$#,##0.00", "[$$-1009]#,##0.00", "[$$-C09]#,##0.00", "\xC2\xA5#,##0",
      "\xC2\xA5#,##0.00", "#,##0.00 &quot;CHF&quot;", "0.00%", "yyyy-mm-dd", "hh:mm", "dd/mm/yyyy", "0.0",
  };
  // These built-in ids are referenced directly from an xf with no numFmt entry.
  const std::pair<const char*, std::uint32_t> ids[] = {
      {"0", 0}, {"9", 9}, {"10", 10}, {"14", 14}, {"18", 18}, {"20", 20}, {"22", 22}, {"45", 45}, {"46", 46},
  };
  std::string num_fmts, xfs;
  std::vector<std::pair<std::string, std::size_t>> style_of;  // what → xf index
  // The id styles come first, so xf indices 0 to 8 are the nine ids and the codes follow from
  // index 9; "[h]:mm:ss" is xf 9.
  for (const auto& [name, id] : ids) {
    style_of.emplace_back(std::string("id ") + name, style_of.size());
    xfs += "<xf numFmtId=\"" + std::to_string(id) + "\"/>";
  }
  for (std::size_t i = 0; i < std::size(codes); ++i) {
    num_fmts += "<numFmt numFmtId=\"" + std::to_string(164 + i) + "\" formatCode=\"" + codes[i] + "\"/>";
    style_of.emplace_back(codes[i], style_of.size());
    xfs += "<xf numFmtId=\"" + std::to_string(164 + i) + "\"/>";
  }
  // An unknown name records a failure and falls back to xf 0 (id 0), so the row is still written.
  auto xf = [&](std::string_view what) {
    for (const auto& [w, i] : style_of) {
      if (w == what) return i;
    }
    ADD_FAILURE() << "no style " << what;
    return std::size_t{0};
  };
  const NumberFormat general = NumberFormat::general(), time = NumberFormat::time(TimeFormat::H24),
                     date = NumberFormat::date(DateFormat::ISO);
  // Several ids and codes appear twice with values on each side of one day, because the chosen
  // format depends on the value as well as the style: id 46 gives General for 1.5 but Time for
  // 0.25, and id 14 gives Date for 45292 but Time for 0.25.
  const StyledCase cases[] = {
      {"id 0", 1.5, general},
      {"id 9", 0.5, NumberFormat::percent()},
      {"id 10", 0.125, NumberFormat::percent()},
      {"id 14", 45292, date},
      {"id 14", 0.25, time},  // a date-time without a day part
      {"id 18", 0.75, NumberFormat::time(TimeFormat::H12)},
      {"id 20", 0.75, time},
      {"id 22", 45292.5, date},
      {"id 45", 0.01, time},
      {"id 46", 1.5, general},  // [h]:mm:ss
      {"id 46", 0.25, time},
      {"[h]:mm:ss", 1.5, general},
      {"[h]:mm:ss", -0.25, general},
      {"[h]:mm:ss", 0.5, time},
      {"[mm]:ss", 2, general},
      {"[mm]:ss", 0.01, time},
      {"#,##0.00", 1234.5, NumberFormat::number()},
      {"$#,##0.00", 12, NumberFormat::currency(Currency::USD)},
      {"[$$-1009]#,##0.00", 12, NumberFormat::currency(Currency::CAD)},
      {"[$$-C09]#,##0.00", 12, NumberFormat::currency(Currency::AUD)},
      {"\xC2\xA5#,##0", 12, NumberFormat::currency(Currency::JPY)},
      {"\xC2\xA5#,##0.00", 12, NumberFormat::currency(Currency::CNY)},
      {"#,##0.00 &quot;CHF&quot;", 12, NumberFormat::currency(Currency::CHF)},
      {"0.00%", 0.5, NumberFormat::percent()},
      {"yyyy-mm-dd", 0.5, date},     // our Date, whatever the value
      {"hh:mm", 45292.75, time},     // our Time, whatever the value
      {"dd/mm/yyyy", 45292, date},
      {"dd/mm/yyyy", 0.5, time},
      {"0.0", 1.25, general},        // a code this program has no format for
  };
  std::string rows;
  // Case i goes in row i+1, cell A(i+1), so it reads back at column 0, row i.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // std::to_string writes six decimals (0.125 as 0.125000), which keeps every value here exact,
    // so the tight tolerance below holds.
    rows += "<row r=\"" + std::to_string(i + 1) + "\"><c r=\"A" + std::to_string(i + 1) + "\" s=\"" +
            std::to_string(xf(cases[i].what)) + "\"><v>" + std::to_string(cases[i].value) + "</v></c></row>";
  }
  const std::string codes_xml = "<numFmts>" + num_fmts + "</numFmts><cellXfs>" + xfs + "</cellXfs>";
  auto read = read_xlsx_bytes(xlsx_book(codes_xml, "<sheetData>" + rows + "</sheetData>"));
  ASSERT_TRUE(read) << read.error();
  for (std::uint32_t i = 0; i < std::size(cases); ++i) {
    // The address is {column, row}, so each case is read down column A.
    const GridCell* cell = grid_cell_at((*read)[0], {0, i});
    ASSERT_NE(cell, nullptr) << cases[i].what;
    EXPECT_EQ(cell->format, cases[i].format) << cases[i].what << " " << cases[i].value;
    // The number is checked too, so a format choice that changed the stored value would fail here.
    EXPECT_NEAR(cell->number, cases[i].value, 1e-9) << cases[i].what;
  }
}

// The data style of a cell's style as the format of its number; a
// percentage or currency value type as Percent or its office:currency.
TEST(OdsReader, ReadsNumberFormatsFromStyles) {
  // Ngroup, with grouping and two decimals, should come back as Number; Nplain, with one decimal
  // and no grouping, as General. The date and time styles test the data style alone, since each
  // cell says float.
  const std::string styles =
      "<number:number-style style:name=\"Ngroup\"><number:number number:decimal-places=\"2\" number:grouping=\"true\"/></number:number-style>"
      "<number:number-style style:name=\"Nplain\"><number:number number:decimal-places=\"1\"/></number:number-style>"
      "<number:percentage-style style:name=\"Npct\"><number:number/><number:text>%</number:text></number:percentage-style>"
      "<number:currency-style style:name=\"Npound\"><number:currency-symbol>\xC2\xA3</number:currency-symbol><number:number/></number:currency-style>"
      "<number:currency-style style:name=\"Ndollar\"><number:currency-symbol number:language=\"en\" number:country=\"US\">$</number:currency-symbol><number:number/></number:currency-style>"
      "<number:date-style style:name=\"Ndate\"><number:day/><number:text>.</number:text><number:month/></number:date-style>"
      "<number:time-style style:name=\"Ntime\"><number:hours/><number:text>:</number:text><number:minutes/><number:am-pm/></number:time-style>"
      "<style:style style:name=\"c1\" style:family=\"table-cell\" style:data-style-name=\"Ngroup\"/>"
      "<style:style style:name=\"c2\" style:family=\"table-cell\" style:data-style-name=\"Nplain\"/>"
      "<style:style style:name=\"c3\" style:family=\"table-cell\" style:data-style-name=\"Npct\"/>"
      "<style:style style:name=\"c4\" style:family=\"table-cell\" style:data-style-name=\"Npound\"/>"
      "<style:style style:name=\"c5\" style:family=\"table-cell\" style:data-style-name=\"Ndollar\"/>"
      "<style:style style:name=\"c6\" style:family=\"table-cell\" style:data-style-name=\"Ndate\"/>"
      "<style:style style:name=\"c7\" style:family=\"table-cell\" style:data-style-name=\"Ntime\"/>"
      "<style:style style:name=\"c8\" style:family=\"table-cell\" style:data-style-name=\"Nmissing\"/>";
  struct Case {
    const char* attributes;
    NumberFormat format;
  };
  // c8 names an undefined data style and "nowhere" an undefined cell style; both fall back to
  // General. A percentage value type is Percent even without a style. For c5 the office:currency
  // attribute (CAD) wins over the style's US dollar symbol, "inr" matches INR regardless of case,
  // and an unknown code leaves General.
  const Case cases[] = {
      {"table:style-name=\"c1\" office:value-type=\"float\"", NumberFormat::number()},
      {"table:style-name=\"c2\" office:value-type=\"float\"", NumberFormat::general()},
      {"table:style-name=\"c3\" office:value-type=\"percentage\"", NumberFormat::percent()},
      {"office:value-type=\"percentage\"", NumberFormat::percent()},
      {"table:style-name=\"c4\" office:value-type=\"currency\"", NumberFormat::currency(Currency::GBP)},
      {"table:style-name=\"c5\" office:value-type=\"currency\" office:currency=\"CAD\"", NumberFormat::currency(Currency::CAD)},
      {"office:value-type=\"currency\" office:currency=\"inr\"", NumberFormat::currency(Currency::INR)},
      {"office:value-type=\"currency\" office:currency=\"XYZ\"", NumberFormat::general()},
      {"table:style-name=\"c6\" office:value-type=\"float\"", NumberFormat::date(DateFormat::ISO)},
      {"table:style-name=\"c7\" office:value-type=\"float\"", NumberFormat::time(TimeFormat::H12)},
      {"table:style-name=\"c8\" office:value-type=\"float\"", NumberFormat::general()},
      {"table:style-name=\"nowhere\" office:value-type=\"float\"", NumberFormat::general()},
  };
  std::string rows;
  // Every cell stores the same 0.5, so only the attributes and styles differ between rows. Under
  // c6 it still comes out as Date, unlike the XLSX date code "dd/mm/yyyy", where a value below one
  // gives Time.
  for (const Case& c : cases) {
    rows += "<table:table-row><table:table-cell " + std::string(c.attributes) +
            " office:value=\"0.5\"/></table:table-row>";
  }
  auto read = read_ods_bytes(ods_book(styles, "<table:table table:name=\"T\">" + rows + "</table:table>"));
  ASSERT_TRUE(read) << read.error();
  for (std::uint32_t i = 0; i < std::size(cases); ++i) {
    const GridCell* cell = grid_cell_at((*read)[0], {0, i});
    ASSERT_NE(cell, nullptr) << cases[i].attributes;
    EXPECT_EQ(cell->format, cases[i].format) << cases[i].attributes;
    // An exact comparison works because 0.5 is exactly representable.
    EXPECT_EQ(cell->number, 0.5) << cases[i].attributes;
  }
}

// Pictures and shapes count as drawings, an object frame as a chart; a
// shape's own text is no cell's. A very hidden sheet counts as hidden;
// merged cells repeated over rows and columns count each.
TEST(SpreadsheetReaders, CountDrawingsHiddenSheetsAndMergedAreas) {
  // One picture, one shape and one chart frame, each under a different anchor kind, so each anchor
  // form is read.
  const std::string drawing =
      "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
      "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">"
      "<xdr:twoCellAnchor><xdr:pic/><xdr:clientData/></xdr:twoCellAnchor>"
      "<xdr:oneCellAnchor><xdr:sp/><xdr:clientData/></xdr:oneCellAnchor>"
      "<xdr:absoluteAnchor><xdr:graphicFrame><a:graphic><a:graphicData><c:chart "
      "xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\"/></a:graphicData></a:graphic>"
      "</xdr:graphicFrame></xdr:absoluteAnchor></xdr:wsDr>";
  // Sheet A has two merged ranges and a drawing. Its relationships also list a comments part whose
  // target does not exist, and the read is still expected to succeed; sheet B is very hidden.
  auto xlsx = read_xlsx_book(xlsx_book(
      "", "<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData>"
          "<mergeCells><mergeCell ref=\"A1:B1\"/><mergeCell ref=\"A3:C9\"/></mergeCells><drawing r:id=\"rId1\"/>",
      {{"xl/worksheets/_rels/sheet1.xml.rels",
        std::string("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                    "<Relationship Id=\"rId1\" Type=\"") + kRelTypes + "/drawing\" Target=\"../drawings/d1.xml\"/>"
                    "<Relationship Id=\"rId2\" Type=\"" + kRelTypes + "/comments\" Target=\"../missing.xml\"/>"
                    "</Relationships>"},
       {"xl/drawings/d1.xml", drawing}},
      "veryHidden"));
  ASSERT_TRUE(xlsx) << xlsx.error();
  // The two merged ranges count 2 whatever their size (A3:C9 covers 21 cells), and the chart frame
  // is counted apart from the picture and the shape.
  EXPECT_EQ(xlsx->left_out, (ImportLeftOut{0, 1, 2, 2, 1, 0}));

  // A table style with display false hides its table; sheet A uses "show" and sheet B uses "hide".
  const std::string styles =
      "<style:style style:name=\"hide\" style:family=\"table\"><style:table-properties table:display=\"false\"/></style:style>"
      "<style:style style:name=\"show\" style:family=\"table\"><style:table-properties table:display=\"true\"/></style:style>";
  auto ods = read_ods_book(ods_book(
      styles,
      "<table:table table:name=\"A\" table:style-name=\"show\"><table:table-row table:number-rows-repeated=\"2\">"
      "<table:table-cell table:number-columns-spanned=\"2\" table:number-columns-repeated=\"3\"/></table:table-row>"
      "<table:table-row><table:table-cell table:number-rows-spanned=\"2\" office:value-type=\"string\">"
      "<draw:custom-shape><text:p>shape text</text:p></draw:custom-shape><text:p>cell</text:p></table:table-cell>"
      "<table:table-cell><draw:frame><draw:image xlink:href=\"Pictures/p.png\"/></draw:frame></table:table-cell>"
      "</table:table-row></table:table>"
      "<table:table table:name=\"B\" table:style-name=\"hide\"/>"));
  ASSERT_TRUE(ods) << ods.error();
  // Seven merged areas: the twice-repeated row holds a two-column span repeated three times,
  // giving 2 × 3 = 6, plus the one row span. The two drawings are the custom shape and the framed
  // image.
  EXPECT_EQ(ods->left_out, (ImportLeftOut{0, 0, 2, 7, 1, 0}));
  // The first row element is repeated twice and fills rows 0 and 1, so the spanned cell is at row
  // 2. Its text is only "cell", because the shape's paragraph is not taken in.
  EXPECT_EQ(grid_cell_at(ods->grids[0], {0, 2})->value, "cell");
}

// Number formats LibreOffice wrote that no format of ours shows are counted
// as left out; a time of day keeps the Time format whatever its size.
TEST(SpreadsheetReaders, CountTheNumberFormatsTheyLeaveOut) {
  const NumberFormat general = NumberFormat::general(), time = NumberFormat::time(TimeFormat::H24);
  // A format left out leaves the nearest format or none: only the value is sure.
  const struct {
    double value;
    std::optional<NumberFormat> format;
    const char* what;
  } rows[] = {
      {1234.5, std::nullopt, "grouping with three decimals: left out"},
      {0.5, std::nullopt, "fraction: left out"},
      {12345, std::nullopt, "exponent: left out"},
      {5, std::nullopt, "unit: left out"},
      {1.5, general, "elapsed hours over a day: left out, a number of days"},
      {1.5, time, "time of day over a day"},
      {25.25, time, "time of day over 25 days"},
      {1234.5, NumberFormat::number(), "grouping with two decimals"},
      {0.25, NumberFormat::percent(), "percent"},
      {7, general, "general"},
  };
  // The same rows are checked in both files, so both readers have to agree on every value, format
  // and count.
  for (const std::string ext : {"xlsx", "ods"}) {
    const std::string bytes = test::read_file(std::string(INTERCHANGE_TESTDATA) + "/lo_formats." + ext);
    auto book = ext == "xlsx" ? read_xlsx_book(bytes) : read_ods_book(bytes);
    ASSERT_TRUE(book) << ext << ": " << book.error();
    // Five rows carry a format that is left out: the four with no expected format and the
    // elapsed-hours row.
    EXPECT_EQ(book->left_out.number_formats, 5u) << ext;
    EXPECT_EQ(left_out_text(book->left_out), "number format of 5 cells") << ext;
    for (std::uint32_t r = 0; r < std::size(rows); ++r) {
      const GridCell* cell = grid_cell_at(book->grids[0], {0, r});
      ASSERT_NE(cell, nullptr) << ext << " " << rows[r].what;
      // Every row has to stay a Number whatever happens to its format.
      EXPECT_EQ(cell->kind, GridValueKind::Number) << ext << " " << rows[r].what;
      EXPECT_NEAR(cell->number, rows[r].value, 1e-9) << ext << " " << rows[r].what;
      // Rows without an expected format only have their value checked. Under a time-of-day format,
      // 1.5 and 25.25 stay Time, while 1.5 under elapsed hours becomes General.
      if (rows[r].format) EXPECT_EQ(cell->format, *rows[r].format) << ext << " " << rows[r].what;
    }
  }
}

}  // namespace
}  // namespace cadrel
