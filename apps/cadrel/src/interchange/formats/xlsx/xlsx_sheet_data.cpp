#include "interchange/formats/xlsx/xlsx_sheet_data.h"

#include <algorithm>

#include "interchange/formats/formula_dialect.h"
#include "interchange/formats/value_number.h"
#include "interchange/formats/xml/xml_text.h"
#include "model/cell_address.h"
#include "model/decimal_number.h"
#include "model/typed_input.h"

namespace cadrel {
namespace {

bool ascii_equals_true(std::string_view s) {
  return s.size() == 4 && (s[0] | 0x20) == 't' && (s[1] | 0x20) == 'r' && (s[2] | 0x20) == 'u' && (s[3] | 0x20) == 'e';
}

bool has_edge_white_space(std::string_view s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  return !s.empty() && (space(s.front()) || space(s.back()));
}

void append_cell(std::string& out, std::uint32_t column, std::uint32_t row, const GridCell& cell, std::int32_t style) {
  const std::string_view type = xlsx_cell_type(cell);
  out += "<c r=\"";
  out += cell_address_text(column, row);
  out += '"';
  if (style != 0) out.append(" s=\"").append(std::to_string(style)).append("\"");
  if (!type.empty()) out.append(" t=\"").append(type).append("\"");
  out += '>';
  if (cell.formula) {
    const std::string formula = add_function_prefixes(*cell.formula, FormulaDialect::Xlsx);
    std::string_view text = formula;
    if (is_formula_input(text)) text.remove_prefix(1);
    out.append("<f>").append(xlsx_escape_text(text)).append("</f>");
  }
  if (type.empty()) {
    out.append("<v>").append(shortest_number_text(*grid_cell_number(cell))).append("</v>");
  } else if (type == "str") {
    // A formula's empty cached text reads back as "no result yet".
    out.append("<v>").append(xlsx_escape_text(cell.value)).append("</v>");
  } else if (type == "b") {
    out += ascii_equals_true(cell.value) ? "<v>1</v>" : "<v>0</v>";
  } else {
    out += has_edge_white_space(cell.value) ? "<is><t xml:space=\"preserve\">" : "<is><t>";
    out.append(xlsx_escape_text(cell.value)).append("</t></is>");
  }
  out += "</c>";
}

}  // namespace

std::string_view xlsx_cell_type(const GridCell& cell) {
  const bool number = grid_cell_number(cell).has_value();
  if (cell.formula) return number ? "" : "str";
  if (number && cell.format.kind != FormatKind::Text) return "";
  if (cell.format.kind == FormatKind::Boolean && !parse_decimal_number(cell.value)) return "b";
  return "inlineStr";
}

XlsxSheetData xlsx_sheet_data(const SheetGrid& grid, const std::function<std::int32_t(NumberFormat)>& style_of) {
  XlsxSheetData out;
  std::uint32_t first_column = UINT32_MAX, last_column = 0;
  std::size_t cells = 0;
  for (const GridRow& row : grid.rows) cells += row.cells.size();
  out.sheet_data.reserve(64 + cells * 48);  // about what a cell takes: growing costs more than an unused tail
  out.sheet_data = "<sheetData>";
  for (const GridRow& row : grid.rows) {
    if (row.cells.empty()) continue;
    first_column = std::min(first_column, row.cells.front().column);
    last_column = std::max(last_column, row.cells.back().column);
    out.sheet_data.append("<row r=\"").append(std::to_string(std::uint64_t{row.index} + 1)).append("\">");
    for (const PlacedCell& placed : row.cells) {
      append_cell(out.sheet_data, placed.column, row.index, placed.cell, style_of(placed.cell.format));
    }
    out.sheet_data += "</row>";
  }
  out.sheet_data += "</sheetData>";
  if (first_column == UINT32_MAX) {
    out.dimension = "A1";
  } else {
    auto first_row = std::find_if(grid.rows.begin(), grid.rows.end(), [](const GridRow& r) { return !r.cells.empty(); });
    auto last_row = std::find_if(grid.rows.rbegin(), grid.rows.rend(), [](const GridRow& r) { return !r.cells.empty(); });
    out.dimension = cell_address_text(first_column, first_row->index);
    if (first_column != last_column || first_row->index != last_row->index) {
      out.dimension += ":" + cell_address_text(last_column, last_row->index);
    }
  }
  return out;
}

}  // namespace cadrel
