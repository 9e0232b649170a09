/*
 * Writes a sheet's cells as SpreadsheetML text, appending straight into one output string.
 * append_xlsx_row emits a row element and, for each cell, its address, style index, type
 * attribute, formula and cached or inline value. XlsxCellStyles gives each number format a style
 * index, and every format must be added before rows are written because of() only looks up.
 * xlsx_dimension reports the used range from the non-empty rows.
 */
#include "interchange/formats/xlsx/xlsx_sheet_data.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <optional>

#include "interchange/formats/formula_dialect.h"
#include "interchange/formats/value_number.h"
#include "interchange/formats/xlsx/xlsx_writer.h"
#include "interchange/formats/xml/xml_text.h"
#include "model/cell_address.h"
#include "model/decimal_number.h"
#include "model/typed_input.h"

namespace cadrel {
namespace {

// Only "true" in any letter case matches; "1" or "yes" count as false.
bool ascii_equals_true(std::string_view s) {
  return s.size() == 4 && (s[0] | 0x20) == 't' && (s[1] | 0x20) == 'r' && (s[2] | 0x20) == 'u' && (s[3] | 0x20) == 'e';
}

// Leading or trailing white space makes the writer add xml:space="preserve", so readers keep those
// spaces.
bool has_edge_white_space(std::string_view s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  return !s.empty() && (space(s.front()) || space(s.back()));
}

template <typename Number>
void append_number(std::string& out, Number n) {
  char buf[32];  // "-2.2250738585072014e-308" is the longest double
  // Without a format argument to_chars writes the shortest text that reads back to the same value.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n);
  if (ec != std::errc()) {
    out += '0';
    return;
  }
  out.append(buf, end);
}

// "B12" for (1, 11), built in place: a cell written through temporaries
// costs more than its XML.
void append_address(std::string& out, std::uint32_t column, std::uint32_t row) {
  char letters[4];
  int n = 0;
  // Column letters are built last first, in bijective base 26: column 27 gives c = 28, hence 'B',
  // then c = 1, hence 'A', read backwards as "AB".
  for (std::uint32_t c = column + 1; c > 0; c = (c - 1) / 26) letters[n++] = static_cast<char>('A' + (c - 1) % 26);
  while (n > 0) out += letters[--n];
  // Rows are 1-based in the file; widening first keeps the last row index from wrapping to 0.
  append_number(out, std::uint64_t{row} + 1);
}

// A formula's cached result is stored as the kind of value it is, whatever
// the cell's format: a reader that trusts the cache ("007" stays a text,
// TRUE a boolean, #DIV/0! an error) sees what the cell holds.
std::string_view formula_cell_type(const GridCell& cell, bool number) {
  switch (cell.kind) {
    case GridValueKind::Number: return number ? "" : "e";  // "#NUM!", "∞": no numeric form
    case GridValueKind::Bool: return "b";
    case GridValueKind::Error: return "e";
    case GridValueKind::Empty: return "";
    case GridValueKind::Text: break;
  }
  return "str";
}

std::string_view cell_type(const GridCell& cell, bool number) {
  if (cell.formula) return formula_cell_type(cell, number);
  // A number in any format but Text gets no "t" attribute, which SpreadsheetML reads as a number.
  if (number && cell.format.kind != FormatKind::Text) return "";
  if (cell.format.kind == FormatKind::Boolean && !parse_decimal_number(cell.value)) return "b";
  // Everything else, text-formatted numbers included, is written as an inline string.
  return "inlineStr";
}

// The error an XLSX cell can hold for an error value: the file knows only
// its own errors, so this program's others (a cycle) are "#VALUE!"; a
// number without a numeric form is "#NUM!".
std::string_view xlsx_error_text(const GridCell& cell) {
  static constexpr std::string_view kFileErrors[] = {"#NULL!", "#DIV/0!", "#VALUE!", "#REF!",
                                                     "#NAME?", "#NUM!",   "#N/A",    "#GETTING_DATA"};
  if (cell.kind == GridValueKind::Number) return "#NUM!";
  for (std::string_view e : kFileErrors) {
    if (cell.value == e) return e;
  }
  return "#VALUE!";
}

void append_cell(std::string& out, std::uint32_t column, std::uint32_t row, const GridCell& cell, std::int32_t style) {
  // Computed once: it decides both the type attribute and the value written under <v>.
  const std::optional<double> number = grid_cell_number(cell);
  const std::string_view type = cell_type(cell, number.has_value());
  out += "<c r=\"";
  append_address(out, column, row);
  out += '"';
  // Style 0 is the default, so the attribute is left out.
  if (style != 0) {
    out += " s=\"";
    append_number(out, style);
    out += '"';
  }
  if (!type.empty()) out.append(" t=\"").append(type).append("\"");
  out += '>';
  if (cell.formula) {
    const std::string formula = xlsx_formula_text(*cell.formula);
    std::string_view text = formula;
    // The <f> element holds the formula without the character that marks it as formula input.
    if (is_formula_input(text)) text.remove_prefix(1);
    out.append("<f>").append(xlsx_escape_text(text)).append("</f>");
  }
  if (type.empty()) {
    // A formula without a result yet has no cached value.
    if (!number) {
      out += "</c>";
      return;
    }
    out += "<v>";
    append_number(out, *number);
    out += "</v>";
  } else if (type == "str") {
    out.append("<v>").append(xlsx_escape_text(cell.value)).append("</v>");
  } else if (type == "b") {
    // Boolean values are stored as 1 or 0.
    out += ascii_equals_true(cell.value) ? "<v>1</v>" : "<v>0</v>";
  } else if (type == "e") {
    out.append("<v>").append(xlsx_error_text(cell)).append("</v>");
  } else {
    out += has_edge_white_space(cell.value) ? "<is><t xml:space=\"preserve\">" : "<is><t>";
    out.append(xlsx_escape_text(cell.value)).append("</t></is>");
  }
  out += "</c>";
}

}  // namespace

// Uses the same choice as append_cell, so callers see the type each cell is written with.
std::string_view xlsx_cell_type(const GridCell& cell) { return cell_type(cell, grid_cell_number(cell).has_value()); }

std::int32_t XlsxCellStyles::add(NumberFormat format) {
  // A format already added keeps its first index: a linear scan over the formats seen so far.
  for (const auto& [f, index] : by_format_) {
    if (f == format) return index;
  }
  std::int32_t index = 0;
  if (auto code = xlsx_number_format_code(format)) {
    auto known = std::find(codes_.begin(), codes_.end(), *code);
    if (known == codes_.end()) known = codes_.insert(known, *code);
    // Indices start at 1 and follow first-seen order of codes: adding number then percent gives 1
    // and 2; formats sharing a code share an index, and a format with no code gets 0.
    index = static_cast<std::int32_t>(known - codes_.begin()) + 1;
  }
  by_format_.emplace_back(format, index);
  return index;
}

// Looks up only; a format never added falls back to style 0.
std::int32_t XlsxCellStyles::of(NumberFormat format) const {
  for (const auto& [f, index] : by_format_) {
    if (f == format) return index;
  }
  assert(!xlsx_number_format_code(format) && "every cell's format is added before its row is written");
  return 0;
}

std::string xlsx_dimension(const SheetGrid& grid) {
  std::uint32_t first_column = UINT32_MAX, last_column = 0;
  for (const GridRow& row : grid.rows) {
    if (row.cells.empty()) continue;
    // Takes each row's first and last cell as its least and greatest column.
    first_column = std::min(first_column, row.cells.front().column);
    last_column = std::max(last_column, row.cells.back().column);
  }
  // A grid with no cells still reports "A1".
  if (first_column == UINT32_MAX) return "A1";
  auto first_row = std::find_if(grid.rows.begin(), grid.rows.end(), [](const GridRow& r) { return !r.cells.empty(); });
  auto last_row = std::find_if(grid.rows.rbegin(), grid.rows.rend(), [](const GridRow& r) { return !r.cells.empty(); });
  std::string out = cell_address_text(first_column, first_row->index);
  // A single cell is reported alone, as "B3", without a range.
  if (first_column != last_column || first_row->index != last_row->index) {
    out += ":" + cell_address_text(last_column, last_row->index);
  }
  return out;
}

void append_xlsx_row(std::string& out, const GridRow& row, const XlsxCellStyles& styles) {
  // Rows without cells are left out of the sheet data altogether.
  if (row.cells.empty()) return;
  out += "<row r=\"";
  append_number(out, std::uint64_t{row.index} + 1);
  out += "\">";
  for (const PlacedCell& placed : row.cells) {
    append_cell(out, placed.column, row.index, placed.cell, styles.of(placed.cell.format));
  }
  out += "</row>";
}

}  // namespace cadrel
