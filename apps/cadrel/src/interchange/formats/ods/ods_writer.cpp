#include "interchange/formats/ods/ods_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <unordered_set>

#include "interchange/formats/formula_dialect.h"
#include "interchange/formats/sheet_names.h"
#include "interchange/formats/value_number.h"
#include "model/cell_address.h"
#include "model/decimal_number.h"
#include "interchange/formats/xml/xml_text.h"
#include "interchange/formats/zip/zip_output.h"
#include "model/unicode.h"
#include "model/value_display.h"

namespace cadrel {
namespace {

constexpr std::string_view kMimetype = "application/vnd.oasis.opendocument.spreadsheet";
// content.xml is handed to the package in pieces of about this size.
constexpr std::size_t kContentChunkBytes = 128 * 1024;

// The root declares the "of" namespace of the formula attributes: without
// it office suites cannot resolve "of:=" and open every formula as an error.
constexpr std::string_view kContentStart =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
    "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
    "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
    "xmlns:number=\"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0\" "
    "xmlns:of=\"urn:oasis:names:tc:opendocument:xmlns:of:1.2\" "
    "xmlns:calcext=\"urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0\" "
    "office:version=\"1.2\">";

std::string number_element(int decimals) {
  return "<number:number number:decimal-places=\"" + std::to_string(decimals) +
         "\" number:min-integer-digits=\"1\" number:grouping=\"true\"/>";
}

std::string symbol_element(std::string_view symbol) {
  return "<number:currency-symbol>" + std::string(symbol) + "</number:currency-symbol>";
}

std::string styles_block() {
  struct CurrencyStyle { std::string_view code; std::string children; };
  const std::string n2 = number_element(2);
  const CurrencyStyle currencies[] = {
      {"USD", symbol_element("$") + n2},
      {"EUR", n2 + "<number:text> </number:text>" + symbol_element("\xE2\x82\xAC")},
      {"GBP", symbol_element("\xC2\xA3") + n2},
      {"JPY", symbol_element("\xC2\xA5") + number_element(0)},
      {"CNY", symbol_element("\xC2\xA5") + n2},
      {"CHF", n2 + "<number:text> CHF</number:text>"},
      {"INR", symbol_element("\xE2\x82\xB9") + n2},
      {"CAD", symbol_element("$") + n2},
      {"AUD", symbol_element("$") + n2},
  };
  std::string out = "<office:automatic-styles>";
  for (const auto& c : currencies) {
    out += "<number:currency-style style:name=\"ce" + std::string(c.code) + "\">" + c.children + "</number:currency-style>";
  }
  out += "<number:percentage-style style:name=\"cePct\"><number:number number:decimal-places=\"2\" "
         "number:min-integer-digits=\"1\"/><number:text>%</number:text></number:percentage-style>";
  out += "<number:date-style style:name=\"ceDate\"><number:year number:style=\"long\"/><number:text>-</number:text>"
         "<number:month number:style=\"long\"/><number:text>-</number:text><number:day number:style=\"long\"/>"
         "</number:date-style>";
  // Number and Time have styles too, so that a reader (ours among them)
  // shows and reads back the format each was written with.
  out += "<number:number-style style:name=\"ceNum\">" + n2 + "</number:number-style>";
  out += "<number:time-style style:name=\"ceTime\"><number:hours number:style=\"long\"/><number:text>:</number:text>"
         "<number:minutes number:style=\"long\"/></number:time-style>";
  for (std::string_view name :
       {"USD", "EUR", "GBP", "JPY", "CNY", "CHF", "INR", "CAD", "AUD", "Pct", "Date", "Num", "Time"}) {
    out += "<style:style style:name=\"co" + std::string(name) + "\" style:family=\"table-cell\" style:data-style-name=\"ce" +
           std::string(name) + "\"/>";
  }
  out += "</office:automatic-styles>";
  return out;
}

// Where content.xml goes: whole into `text`, or, with a package, piece by
// piece into its open entry, to be deflated while the next piece is built.
struct ContentOut {
  std::string text;
  ZipOutput* zip = nullptr;
  orvo::Expected<void, std::string> status;

  // Called between rows: hands a full piece over.
  void piece_done() {
    if (!zip || text.size() < kContentChunkBytes || !status) return;
    status = zip->hand_over(text);
    if (text.capacity() < kContentChunkBytes) text.reserve(kContentChunkBytes + 64 * 1024);
  }
};

void append_empty_cells(std::string& out, std::uint64_t n) {
  if (n == 1) out += "<table:table-cell/>";
  else if (n > 1) out += "<table:table-cell table:number-columns-repeated=\"" + std::to_string(n) + "\"/>";
}

// A cell text as its paragraphs. Most are one line of printable ASCII with
// single spaces between words, which the paragraph writer would copy as they
// are: those skip it.
void append_cell_paragraphs(std::string& out, std::string_view text) {
  bool plain = text.empty() || (text.front() != ' ' && text.back() != ' ');
  for (std::size_t i = 0; plain && i < text.size(); ++i) {
    const char c = text[i];
    plain = c == ' ' ? text[i - 1] != ' ' : c > ' ' && c < 0x7F && c != '&' && c != '<' && c != '>';
  }
  if (!plain) {
    append_ods_paragraphs(out, text);
    return;
  }
  out.append("<text:p>").append(text).append("</text:p>");
}

// A finite number as the shortest text that reads back as it, in fixed
// notation. Whole numbers below 2^53 are their integer digits, the common
// case, which integer conversion writes far faster.
void append_fixed_number(std::string& out, double number) {
  char digits[400];  // the largest double in fixed form has 309 digits
  std::to_chars_result written;
  if (number == std::trunc(number) && std::fabs(number) < 9007199254740992.0 && !(number == 0 && std::signbit(number))) {
    written = std::to_chars(digits, digits + sizeof digits, static_cast<std::int64_t>(number));
  } else {
    written = std::to_chars(digits, digits + sizeof digits, number, std::chars_format::fixed);
  }
  if (written.ec == std::errc()) out.append(digits, written.ptr);
  else out.push_back('0');
}

bool ascii_equals_true(std::string_view s) {
  return s.size() == 4 && (s[0] | 0x20) == 't' && (s[1] | 0x20) == 'r' && (s[2] | 0x20) == 'u' && (s[3] | 0x20) == 'e';
}

// A formula's result that is no number and no text: a boolean, an error
// (as office suites write one: an empty string value marked as an error,
// its name as the paragraph) or nothing yet. A number without a numeric
// form ("∞") is the error "#NUM!".
template <class OpenCell>
void append_formula_result(std::string& out, const GridCell& cell, OpenCell& open_cell) {
  open_cell("");
  switch (cell.kind) {
    case GridValueKind::Bool: {
      const bool t = ascii_equals_true(cell.value);
      out.append(" office:value-type=\"boolean\" office:boolean-value=\"").append(t ? "true" : "false");
      out.append("\" calcext:value-type=\"boolean\"><text:p>").append(t ? "TRUE" : "FALSE");
      out += "</text:p></table:table-cell>";
      return;
    }
    case GridValueKind::Empty:
      out += "/>";
      return;
    default:
      break;
  }
  out += " office:value-type=\"string\" office:string-value=\"\" calcext:value-type=\"error\">";
  append_cell_paragraphs(out, cell.kind == GridValueKind::Error ? std::string_view(cell.value) : "#NUM!");
  out += "</table:table-cell>";
}

// Appends in place: a cell built from temporaries costs more than the rest of
// the writing together.
void append_cell(std::string& out, const GridCell& cell) {
  auto open_cell = [&](std::string_view style) {
    out += "<table:table-cell";
    if (!style.empty()) out.append(" table:style-name=\"").append(style).append("\"");
    if (cell.formula) {
      out.append(" table:formula=\"");
      append_xml_escaped_attr(out, ods_formula_text(*cell.formula));
      out.push_back('"');
    }
  };
  const FormatKind kind = cell.format.kind;
  // Only a finite number is written as one; "inf" and "nan" are texts.
  std::optional<double> number = grid_cell_number(cell);
  if (cell.formula && cell.kind != GridValueKind::Number) number.reset();
  // A formula's cached result is stored as the kind of value it is, whatever
  // the cell's format: a number in a Text-formatted cell stays a number.
  if (number && (kind != FormatKind::Text || cell.formula)) {
    char currency_style[8] = "co";
    std::string_view style;
    std::string_view type = "float";
    if (kind == FormatKind::Currency) {
      const std::string_view code = currency_code(cell.format.currency_code());
      const std::size_t n = std::min(code.size(), sizeof currency_style - 2);
      std::copy_n(code.data(), n, currency_style + 2);
      style = std::string_view(currency_style, 2 + n);
      type = "currency";
    } else if (kind == FormatKind::Percent) {
      style = "coPct";
      type = "percentage";
    } else if (kind == FormatKind::Date) {
      style = "coDate";
    } else if (kind == FormatKind::Number) {
      style = "coNum";
    } else if (kind == FormatKind::Time) {
      style = "coTime";
    }
    open_cell(style);
    out.append(" office:value-type=\"").append(type);
    // The currency's code: the dollars (and the yens) share a symbol.
    if (kind == FormatKind::Currency) out.append("\" office:currency=\"").append(currency_style + 2, style.size() - 2);
    out.append("\" office:value=\"");
    append_fixed_number(out, *number);
    out.append("\">");
    append_cell_paragraphs(out, format_cell_value(CellValue{*number}, cell.format));
    out += "</table:table-cell>";
    return;
  }
  if (cell.formula && cell.kind != GridValueKind::Text) {
    append_formula_result(out, cell, open_cell);
    return;
  }
  if (kind == FormatKind::Boolean && !parse_decimal_number(cell.value)) {
    const bool t = ascii_equals_true(cell.value);
    open_cell("");
    out.append(" office:value-type=\"boolean\" office:boolean-value=\"").append(t ? "true" : "false");
    out.append("\"><text:p>").append(t ? "TRUE" : "FALSE").append("</text:p></table:table-cell>");
    return;
  }
  open_cell("");
  if (cell.formula) {
    // The value as an attribute too, as office suites write a formula's
    // text: an empty result is a text, not a missing one.
    out += " office:value-type=\"string\" office:string-value=\"";
    append_xml_escaped_attr(out, cell.value);
    out += "\" calcext:value-type=\"string\">";
  } else {
    out += " office:value-type=\"string\">";
  }
  append_cell_paragraphs(out, cell.value);
  out += "</table:table-cell>";
}

void append_table(ContentOut& content, const SheetGrid& grid, std::string_view name) {
  std::string& out = content.text;
  std::uint64_t width = 1;
  for (const GridRow& row : grid.rows) {
    if (!row.cells.empty()) width = std::max<std::uint64_t>(width, std::uint64_t{row.cells.back().column} + 1);
  }
  width = std::max<std::uint64_t>(width, grid.width);
  const std::uint64_t height = std::max<std::uint64_t>(grid.height, 1);
  out += "<table:table table:name=\"" + xml_escape_attr(name) + "\">";
  out += "<table:table-column table:number-columns-repeated=\"" + std::to_string(width) + "\"/>";
  auto empty_rows = [&](std::uint64_t n) {
    if (n == 0) return;
    out += n == 1 ? "<table:table-row>" : "<table:table-row table:number-rows-repeated=\"" + std::to_string(n) + "\">";
    append_empty_cells(out, width);
    out += "</table:table-row>";
  };
  std::uint64_t next_row = 0;
  for (const GridRow& row : grid.rows) {
    if (!content.status) return;
    empty_rows(row.index - next_row);
    out += "<table:table-row>";
    std::uint64_t next_col = 0;
    for (const PlacedCell& placed : row.cells) {
      append_empty_cells(out, placed.column - next_col);
      append_cell(out, placed.cell);
      next_col = std::uint64_t{placed.column} + 1;
    }
    append_empty_cells(out, width - next_col);
    out += "</table:table-row>";
    next_row = std::uint64_t{row.index} + 1;
    content.piece_done();
  }
  empty_rows(height > next_row ? height - next_row : 0);
  out += "</table:table>";
}

void append_content(ContentOut& content, const std::vector<SheetGrid>& grids) {
  content.text += kContentStart;
  content.text += styles_block();
  content.text += "<office:body><office:spreadsheet>";
  const std::vector<std::string> names = ods_table_names(grids);
  for (std::size_t i = 0; i < grids.size(); ++i) append_table(content, grids[i], names[i]);
  content.text += "</office:spreadsheet></office:body></office:document-content>";
}

orvo::Expected<void, std::string> write_package(ZipOutput& zip, const std::vector<SheetGrid>& grids) {
  // "mimetype" first and stored: readers sniff the type from its bytes.
  if (auto r = zip.add_entry("mimetype", kMimetype, ZipMethod::Stored); !r) return r;
  if (auto r = zip.add_entry("META-INF/manifest.xml", kOdsManifest); !r) return r;
  if (auto r = zip.begin_entry("content.xml"); !r) return r;
  ContentOut content;
  content.zip = &zip;
  content.text.reserve(kContentChunkBytes + 64 * 1024);
  append_content(content, grids);
  if (!content.status) return content.status;
  if (auto r = zip.hand_over(content.text); !r) return r;
  if (auto r = zip.end_entry(); !r) return r;
  return zip.finish();
}

}  // namespace

std::vector<std::string> ods_table_names(const std::vector<SheetGrid>& grids) {
  // Office suites refuse in a table name what they refuse in a worksheet
  // name (LibreOffice opens a table named "Q1/Q2" as "Sheet1"), and call a
  // file with two tables of one name, ignoring case, corrupt; a table name
  // has no length limit.
  return file_sheet_names(grids, SIZE_MAX);
}

std::string ods_content_xml(const std::vector<SheetGrid>& grids) {
  std::size_t cells = 0;
  for (const SheetGrid& grid : grids) {
    for (const GridRow& row : grid.rows) cells += row.cells.size();
  }
  ContentOut content;
  content.text.reserve(4096 + cells * 128);  // about what a cell takes: growing costs more than an unused tail
  append_content(content, grids);
  return std::move(content.text);
}

orvo::Expected<std::string, std::string> build_ods(const std::vector<SheetGrid>& grids) {
  std::string bytes;
  {
    auto zip = ZipOutput::create_in_memory(bytes);
    if (!zip) return orvo::unexpected(std::move(zip.error()));
    if (auto written = write_package(*zip, grids); !written) return orvo::unexpected(std::move(written.error()));
  }
  return bytes;
}

orvo::Expected<void, std::string> write_ods(const std::vector<SheetGrid>& grids, const std::string& path) {
  auto zip = ZipOutput::create(path);
  if (!zip) return orvo::unexpected(std::move(zip.error()));
  return write_package(*zip, grids);
}

}  // namespace cadrel
