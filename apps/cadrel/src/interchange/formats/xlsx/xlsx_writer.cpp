/*
 * Writes a list of grids as one XLSX package. write_xlsx first scans every cell: it refuses the
 * workbook at the first cell that is out of range or holds too long a text, and registers each
 * cell's number format in one XlsxCellStyles, so the styles part and every cell's style index
 * agree. It then builds the fixed XML parts in memory, adds them to a ZipOutput, and streams each
 * worksheet through write_sheet in pieces. The parts find one another by matching numbers:
 * worksheet i is part sheet(i+1).xml, relationship rId(i+1) and sheetId i+1, and the styles take
 * the next rId. Package errors come back behind one common prefix, while cell refusals come back
 * as they are.
 */
#include "interchange/formats/xlsx/xlsx_writer.h"

#include <ctime>

#include "interchange/formats/sheet_names.h"
#include "interchange/formats/xlsx/xlsx_sheet_data.h"
#include "interchange/formats/xml/xml_text.h"
#include "interchange/formats/zip/zip_output.h"
#include "model/cell_address.h"
#include "model/unicode.h"

namespace cadrel {
namespace {

// A cell text holds at most 32,767 characters in the format.
constexpr std::size_t kMaxCellTextChars = 32767;
// Both limits count from one, while cell indexes count from zero, so the last valid cell is column
// 16383, row 1048575.
constexpr std::uint32_t kXlsxColumns = 16384;
constexpr std::uint32_t kXlsxRows = 1048576;
// A worksheet's XML is handed to the package in pieces of about this size.
constexpr std::size_t kSheetChunkBytes = 128 * 1024;

constexpr std::string_view kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr std::string_view kMainNamespace = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr std::string_view kRelationshipTypes = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// Why a cell cannot be written, in the words office users know from Excel's
// limits; nothing when it can.
std::optional<std::string_view> cell_refusal(std::uint32_t column, std::uint32_t row, const GridCell& cell) {
  // The comparison uses >= because indexes are zero-based: column 16384 is the first column past
  // the last one, and it fails here; the test reports it as XFE1.
  if (column >= kXlsxColumns || row >= kXlsxRows) return "Worksheet row or column index out of range.";
  // A text has no more characters than bytes: most need no closer look.
  if (cell.value.size() <= kMaxCellTextChars) return std::nullopt;
  // A long value is refused only when it is written as a text ("str" or "inlineStr"); a value of
  // any other cell type passes whatever its length.
  const std::string_view type = xlsx_cell_type(cell);
  // char_count runs only past the byte check, so only long values pay for counting characters.
  // Example: 40,000 bytes of 'x' is 40,000 characters, which is more than 32,767, so the cell is
  // refused.
  if ((type == "str" || type == "inlineStr") && char_count(cell.value) > kMaxCellTextChars) {
    return "String exceeds Excel's limit of 32,767 characters.";
  }
  return std::nullopt;
}

// Index 0 gives "xl/worksheets/sheet1.xml". content_types_xml and write_sheet both call this, so
// each part's name and its content-type override always match.
std::string sheet_part_name(std::size_t index) { return "xl/worksheets/sheet" + std::to_string(index + 1) + ".xml"; }

std::string content_types_xml(std::size_t sheets) {
  std::string out(kXmlDeclaration);
  out += "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
         "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
         "<Override PartName=\"/docProps/app.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.extended-properties+xml\"/>"
         "<Override PartName=\"/docProps/core.xml\" "
         "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
         "<Override PartName=\"/xl/styles.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
         "<Override PartName=\"/xl/workbook.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>";
  // Each worksheet part needs its own Override; the names come from sheet_part_name, the same
  // names write_sheet opens.
  for (std::size_t i = 0; i < sheets; ++i) {
    out += "<Override PartName=\"/" + sheet_part_name(i) +
           "\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
  }
  out += "</Types>";
  return out;
}

// rId1 points to the workbook, rId2 to the core properties and rId3 to the app properties. These
// are the package's only top-level relationships.
std::string package_relationships_xml() {
  std::string out(kXmlDeclaration);
  out += "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
         "officeDocument\" Target=\"xl/workbook.xml\"/>"
         "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/"
         "core-properties\" Target=\"docProps/core.xml\"/>"
         "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
         "extended-properties\" Target=\"docProps/app.xml\"/>"
         "</Relationships>";
  return out;
}

// The worksheets are rId1 to rIdN, the styles rId(N+1).
std::string workbook_relationships_xml(std::size_t sheets) {
  std::string out(kXmlDeclaration);
  out += "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  for (std::size_t i = 0; i < sheets; ++i) {
    // Each Target is relative to xl/ and names the same part as sheet_part_name(i). Example: with
    // two sheets, rId1 and rId2 are the worksheets and rId3 is the styles.
    out += "<Relationship Id=\"rId" + std::to_string(i + 1) + "\" Type=\"" + std::string(kRelationshipTypes) +
           "/worksheet\" Target=\"worksheets/sheet" + std::to_string(i + 1) + ".xml\"/>";
  }
  // The styles take the rId after the last worksheet. With no sheets they would be rId1, but
  // write_xlsx always passes at least one sheet.
  out += "<Relationship Id=\"rId" + std::to_string(sheets + 1) + "\" Type=\"" + std::string(kRelationshipTypes) +
         "/styles\" Target=\"styles.xml\"/></Relationships>";
  return out;
}

// Readers recalculate on load (fullCalcOnLoad), as the cached results are
// ours.
std::string workbook_xml(const std::vector<std::string>& names) {
  std::string out(kXmlDeclaration);
  out += "<workbook xmlns=\"" + std::string(kMainNamespace) + "\" xmlns:r=\"" + std::string(kRelationshipTypes) +
         "\"><fileVersion appName=\"xl\" lastEdited=\"4\" lowestEdited=\"4\" rupBuild=\"4505\"/>"
         "<workbookPr defaultThemeVersion=\"124226\"/><bookViews><workbookView xWindow=\"240\" yWindow=\"15\" "
         "windowWidth=\"16095\" windowHeight=\"9660\"/></bookViews><sheets>";
  for (std::size_t i = 0; i < names.size(); ++i) {
    // sheetId and r:id share the number i+1, so sheet i resolves through
    // workbook_relationships_xml to worksheet part i+1.
    const std::string n = std::to_string(i + 1);
    // Names go through xml_escape_attr; the tests expect a name such as Q&A "1" <x> to appear as
    // &amp;, &quot; and &lt;/&gt;.
    out += "<sheet name=\"" + xml_escape_attr(names[i]) + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
  }
  out += "</sheets><calcPr calcId=\"124519\" fullCalcOnLoad=\"1\"/></workbook>";
  return out;
}

// One font, the two fills every reader expects, one border, and one cell
// format per number-format code after the default one.
std::string styles_xml(const XlsxCellStyles& styles) {
  std::string out(kXmlDeclaration);
  out += "<styleSheet xmlns=\"" + std::string(kMainNamespace) + "\">";
  const std::vector<std::string_view>& codes = styles.codes();
  // Codes of our own start at 164: the lower ids are the format's built-in
  // codes.
  if (!codes.empty()) {
    out += "<numFmts count=\"" + std::to_string(codes.size()) + "\">";
    for (std::size_t i = 0; i < codes.size(); ++i) {
      // Code i gets id 164+i. With five codes, the ids run from 164 to 168.
      out += "<numFmt numFmtId=\"" + std::to_string(164 + i) + "\" formatCode=\"" + xml_escape_attr(codes[i]) + "\"/>";
    }
    out += "</numFmts>";
  }
  out += "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font></fonts>"
         "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
         "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
         "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
         "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>";
  // The count includes xf 0, so five codes give count 6. This matches XlsxCellStyles, where code i
  // is xf i+1.
  out += "<cellXfs count=\"" + std::to_string(codes.size() + 1) + "\">";
  // xf 0 has no applyNumberFormat flag; cells whose format has no code use it.
  out += "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>";
  for (std::size_t i = 0; i < codes.size(); ++i) {
    // This xf sits at index i+1 and points to numFmtId 164+i. Example: xf 3 uses id 166, which is
    // the third code.
    out += "<xf numFmtId=\"" + std::to_string(164 + i) +
           "\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>";
  }
  out += "</cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
         "<dxfs count=\"0\"/><tableStyles count=\"0\" defaultTableStyle=\"TableStyleMedium9\" "
         "defaultPivotStyle=\"PivotStyleLight16\"/></styleSheet>";
  return out;
}

std::string core_properties_xml() {
  // gmtime_r is the POSIX thread-safe form, so this does not share gmtime's static buffer between
  // threads that save at the same time.
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char when[32];
  // The text has the form YYYY-MM-DDTHH:MM:SSZ, 20 characters plus the terminator, which fits in
  // 32.
  std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%SZ", &utc);
  std::string out(kXmlDeclaration);
  out += "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
         "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
         "xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
         "<dc:creator></dc:creator><cp:lastModifiedBy></cp:lastModifiedBy>";
  // Created and modified are stamped with the same UTC instant.
  out += "<dcterms:created xsi:type=\"dcterms:W3CDTF\">" + std::string(when) + "</dcterms:created>";
  out += "<dcterms:modified xsi:type=\"dcterms:W3CDTF\">" + std::string(when) + "</dcterms:modified>";
  out += "</cp:coreProperties>";
  return out;
}

std::string app_properties_xml(const std::vector<std::string>& names) {
  // The same count fills both the worksheet heading and the size of the titles vector, and a
  // reader checks these against the number of lpstr entries.
  const std::string count = std::to_string(names.size());
  std::string out(kXmlDeclaration);
  out += "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
         "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">"
         "<Application>Microsoft Excel</Application><DocSecurity>0</DocSecurity><ScaleCrop>false</ScaleCrop>"
         "<HeadingPairs><vt:vector size=\"2\" baseType=\"variant\"><vt:variant><vt:lpstr>Worksheets</vt:lpstr>"
         "</vt:variant><vt:variant><vt:i4>" + count + "</vt:i4></vt:variant></vt:vector></HeadingPairs>"
         "<TitlesOfParts><vt:vector size=\"" + count + "\" baseType=\"lpstr\">";
  // Names are escaped as element text here, while workbook_xml escapes them as attributes.
  for (const std::string& name : names) out += "<vt:lpstr>" + xml_escape_text(name) + "</vt:lpstr>";
  out += "</vt:vector></TitlesOfParts><Company></Company><LinksUpToDate>false</LinksUpToDate>"
         "<SharedDoc>false</SharedDoc><HyperlinksChanged>false</HyperlinksChanged><AppVersion>12.0000</AppVersion>"
         "</Properties>";
  return out;
}

// Streams one worksheet part: its frame, then its rows in pieces.
orvo::Expected<void, std::string> write_sheet(ZipOutput& zip, std::size_t index, const SheetGrid* grid,
                                              const XlsxCellStyles& styles) {
  // The part is opened before any bytes are handed over. The calls must go begin_entry, then
  // hand_over any number of times, then end_entry.
  if (auto begun = zip.begin_entry(sheet_part_name(index)); !begun) return begun;
  std::string out;
  // The reserve covers one piece plus slack, because a row can carry the buffer past the threshold
  // before it is handed over.
  out.reserve(kSheetChunkBytes + 64 * 1024);
  out += kXmlDeclaration;
  out += "<worksheet xmlns=\"" + std::string(kMainNamespace) + "\" xmlns:r=\"" + std::string(kRelationshipTypes) +
         "\"><dimension ref=\"" + (grid ? xlsx_dimension(*grid) : std::string("A1")) + "\"/>";
  // Only the first worksheet is marked tabSelected.
  out += index == 0 ? "<sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\"/></sheetViews>"
                    : "<sheetViews><sheetView workbookViewId=\"0\"/></sheetViews>";
  out += "<sheetFormatPr defaultRowHeight=\"15\"/><sheetData>";
  if (grid) {
    for (const GridRow& row : grid->rows) {
      append_xlsx_row(out, row, styles);
      // The size check runs after each whole row, so a row is never split between pieces; a piece
      // can exceed the threshold by one row.
      if (out.size() >= kSheetChunkBytes) {
        // The piece is deflated on the package's worker while the next is built.
        if (auto written = zip.hand_over(out); !written) return written;
        // The buffer is reserved again only when it comes back from hand_over with less room than
        // a piece needs.
        if (out.capacity() < kSheetChunkBytes) out.reserve(kSheetChunkBytes + 64 * 1024);
      }
    }
  }
  out += "</sheetData><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
         "footer=\"0.3\"/></worksheet>";
  // The last piece holds the rows that remain and the closing tags. It goes out even when it is
  // small, and only then is the part ended.
  if (auto written = zip.hand_over(out); !written) return written;
  return zip.end_entry();
}

}  // namespace

std::optional<std::string_view> xlsx_number_format_code(NumberFormat format) {
  // Each kind returns a fixed code. Kinds with no code fall back to xf 0 in the styles.
  switch (format.kind) {
    case FormatKind::General:
    case FormatKind::Boolean:
    case FormatKind::Text:
      return std::nullopt;
    case FormatKind::Number:
      return "#,##0.00";
    case FormatKind::Percent:
      return "0.00%";
    case FormatKind::Date:
      return "yyyy-mm-dd";
    case FormatKind::Time:
      return "hh:mm";
    case FormatKind::Currency:
      // This inner switch has no default, so a currency not listed here falls through to the
      // nullopt at the end.
      switch (format.currency_code()) {
        case Currency::USD: return "$#,##0.00";
        // The dollars share their symbol; the locale tag (English in Canada,
        // in Australia) tells them apart, so that each reads back as itself.
        case Currency::CAD: return "[$$-1009]#,##0.00";
        case Currency::AUD: return "[$$-C09]#,##0.00";
        case Currency::EUR: return "#,##0.00 \xE2\x82\xAC";
        case Currency::GBP: return "\xC2\xA3#,##0.00";
        case Currency::JPY: return "\xC2\xA5#,##0";
        case Currency::CHF: return "#,##0.00 \"CHF\"";
        case Currency::CNY: return "\xC2\xA5#,##0.00";
        case Currency::INR: return "\xE2\x82\xB9#,##0.00";
      }
  }
  // This return is reached only by a kind or currency that the switches do not list.
  return std::nullopt;
}

std::string unique_xlsx_sheet_name(std::string_view name, std::unordered_set<std::string>& used) {
  // kXlsxSheetNameChars caps a name; a test shows 40 characters cut to 31.
  return unique_file_sheet_name(name, kXlsxSheetNameChars, used);
}

std::vector<std::string> xlsx_sheet_names(const std::vector<SheetGrid>& grids) {
  // write_xlsx calls this function too, so the names a caller sees are the names the file holds.
  return file_sheet_names(grids, kXlsxSheetNameChars);
}

orvo::Expected<void, std::string> write_xlsx(const std::vector<SheetGrid>& grids, const std::string& path) {
  // Everything that can refuse the workbook is checked, and every format
  // the cells use is known, before the first byte is written.
  std::vector<std::string> names = xlsx_sheet_names(grids);
  XlsxCellStyles styles;
  // Scanning the cells before creating the file means a refused workbook leaves no file behind.
  for (std::size_t i = 0; i < grids.size(); ++i) {
    const SheetGrid& grid = grids[i];
    const std::string& name = names[i];
    for (const GridRow& row : grid.rows) {
      for (const PlacedCell& placed : row.cells) {
        if (auto refusal = cell_refusal(placed.column, row.index, placed.cell)) {
          // The refusal reads "sheet!address: reason", for example "Long!B3: ...". It is not given
          // the "could not save" prefix.
          return orvo::unexpected(name + "!" + cell_address_text(placed.column, row.index) + ": " + std::string(*refusal));
        }
        // Every cell's format is added here, so styles_xml lists every code and append_xlsx_row's
        // lookups find each one.
        styles.add(placed.cell.format);
      }
    }
  }
  // A workbook needs at least one worksheet to be a valid file.
  if (grids.empty()) names.emplace_back("Sheet1");

  // Package and file-system errors get this prefix; cell refusals above do not.
  auto fail = [](std::string text) -> orvo::Expected<void, std::string> {
    return orvo::unexpected("could not save the XLSX workbook: " + text);
  };
  auto zip = ZipOutput::create(path);
  if (!zip) return fail(std::move(zip.error()));
  // All the fixed parts are built before the first add_entry. styles_xml needs the complete scan,
  // and [Content_Types].xml is the first entry in the package.
  const std::pair<const char*, std::string> parts[] = {
      {"[Content_Types].xml", content_types_xml(names.size())},
      {"_rels/.rels", package_relationships_xml()},
      {"xl/_rels/workbook.xml.rels", workbook_relationships_xml(names.size())},
      {"xl/workbook.xml", workbook_xml(names)},
      {"xl/styles.xml", styles_xml(styles)},
      {"docProps/core.xml", core_properties_xml()},
      {"docProps/app.xml", app_properties_xml(names)},
  };
  for (const auto& [name, bytes] : parts) {
    if (auto added = zip->add_entry(name, bytes); !added) return fail(std::move(added.error()));
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Worksheets follow the fixed parts in index order, matching the numbering used by the
    // relationships and workbook parts.
    if (auto written = write_sheet(*zip, i, i < grids.size() ? &grids[i] : nullptr, styles); !written) {
      return fail(std::move(written.error()));
    }
  }
  // finish must run after the last entry; if it fails, the partly written file is left for the
  // caller to remove.
  if (auto finished = zip->finish(); !finished) return fail(std::move(finished.error()));
  return {};
}

}  // namespace cadrel
