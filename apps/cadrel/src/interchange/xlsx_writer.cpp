#include "interchange/xlsx_writer.h"

#include <xlsxwriter.h>
#include <zip.h>

#include <memory>

#include "interchange/formula_dialect.h"
#include "interchange/value_number.h"
#include "interchange/xml_text.h"
#include "model/cell_address.h"
#include "model/decimal_number.h"
#include "model/unicode.h"

namespace cadrel {
namespace {

struct WorkbookCloser {
  void operator()(lxw_workbook* wb) const {
    // Only reached on a failure path: the workbook is discarded unsaved by
    // closing it into a path nobody reads (the caller removes the file).
    if (wb) workbook_close(wb);
  }
};

std::string writer_error(std::string_view what, lxw_error e) {
  return std::string(what) + ": " + lxw_strerror(e);
}

bool ascii_equals_true(std::string_view s) {
  if (s.size() != 4) return false;
  const char* t = "true";
  for (std::size_t i = 0; i < 4; ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != t[i]) return false;
  }
  return true;
}

// One cell format per number-format code, made on first use.
class FormatCache {
 public:
  explicit FormatCache(lxw_workbook* wb) : wb_(wb) {}
  lxw_format* get(NumberFormat f) {
    auto code = xlsx_number_format_code(f);
    if (!code) return nullptr;
    for (auto& [c, fmt] : made_) {
      if (c == *code) return fmt;
    }
    lxw_format* fmt = workbook_add_format(wb_);
    format_set_num_format(fmt, std::string(*code).c_str());
    made_.emplace_back(std::string(*code), fmt);
    return fmt;
  }

 private:
  lxw_workbook* wb_;
  std::vector<std::pair<std::string, lxw_format*>> made_;
};

struct CellXml {
  std::string_view type;  // the "t" attribute, empty for a number
  std::string content;
};

bool has_edge_white_space(std::string_view s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  return !s.empty() && (space(s.front()) || space(s.back()));
}

// A number's shortest text that reads back as the same double: the library's
// "%.16G" loses the last digits of many.
std::string number_value(double n) { return "<v>" + shortest_number_text(n) + "</v>"; }

// The cell's "t" attribute: "str" for a formula with a text (or no) result,
// "" for a number, "b" for a boolean, "inlineStr" for a text. Only a finite
// number has a numeric form in the file; "inf" and "nan" stay texts rather
// than becoming a corrupt or zero cell.
std::string_view cell_type(const GridCell& cell) {
  const bool number = grid_cell_number(cell).has_value();
  if (cell.formula) return number ? "" : "str";
  if (number && cell.format.kind != FormatKind::Text) return "";
  if (cell.format.kind == FormatKind::Boolean && !parse_decimal_number(cell.value)) return "b";
  return "inlineStr";
}

CellXml cell_xml(const GridCell& cell) {
  const std::string_view type = cell_type(cell);
  std::string content;
  if (cell.formula) {
    const std::string formula = add_function_prefixes(*cell.formula, FormulaDialect::Xlsx);
    std::string_view text = formula;
    if (!text.empty() && text.front() == '=') text.remove_prefix(1);
    content = "<f>" + xlsx_escape_text(text) + "</f>";
  }
  if (type.empty()) return {type, content + number_value(*grid_cell_number(cell))};
  // A formula's empty cached text reads back as "no result yet".
  if (type == "str") return {type, content + "<v>" + xlsx_escape_text(cell.value) + "</v>"};
  if (type == "b") return {type, ascii_equals_true(cell.value) ? "<v>1</v>" : "<v>0</v>"};
  const char* space = has_edge_white_space(cell.value) ? " xml:space=\"preserve\"" : "";
  return {type, std::string("<is><t") + space + ">" + xlsx_escape_text(cell.value) + "</t></is>"};
}

// A cell text holds at most 32,767 characters in the format, a limit the
// library checks only on what it writes itself.
constexpr std::size_t kMaxCellTextChars = 32767;

// The library writes the package, the styles and each cell's place and
// style, but it cuts texts at a NUL, writes formulas and cached texts
// unescaped and numbers with 16 digits. So every cell goes through it as a
// placeholder (the number 0 in the cell's style) and fill_worksheet_cells
// then writes the cell's own content into the worksheet part.
lxw_error write_placeholder(lxw_worksheet* ws, lxw_row_t r, lxw_col_t c, const GridCell& cell, FormatCache& formats) {
  const std::string_view type = cell_type(cell);
  if ((type == "str" || type == "inlineStr") && char_count(cell.value) > kMaxCellTextChars) {
    return LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED;
  }
  return worksheet_write_number(ws, r, c, 0, formats.get(cell.format));
}

// The value of `name="..."` in one start tag, or nothing.
std::optional<std::string_view> tag_attribute(std::string_view tag, std::string_view name) {
  const std::string key = " " + std::string(name) + "=\"";
  const std::size_t at = tag.find(key);
  if (at == std::string_view::npos) return std::nullopt;
  const std::size_t start = at + key.size();
  const std::size_t end = tag.find('"', start);
  if (end == std::string_view::npos) return std::nullopt;
  return tag.substr(start, end - start);
}

// The worksheet part with each placeholder cell replaced by its cell's own
// XML. The placeholders stand in the grid's order (rows, then columns), each
// `<c r="A1" s="1"><v>0</v></c>`; the reference of every one is checked.
orvo::Expected<std::string, std::string> fill_worksheet_cells(std::string_view part, const SheetGrid& grid) {
  std::string out;
  out.reserve(part.size() + part.size() / 2);
  std::size_t pos = 0;
  for (const GridRow& row : grid.rows) {
    for (const PlacedCell& placed : row.cells) {
      const std::string ref = cell_address_text(placed.column, row.index);
      const std::size_t start = part.find("<c r=\"", pos);
      const std::size_t tag_end = start == std::string_view::npos ? start : part.find('>', start);
      if (tag_end == std::string_view::npos) return orvo::unexpected("the worksheet holds no cell " + ref);
      const std::string_view tag = part.substr(start, tag_end - start + 1);
      std::size_t end = tag_end + 1;
      if (tag[tag.size() - 2] != '/') {
        end = part.find("</c>", tag_end);
        if (end == std::string_view::npos) return orvo::unexpected("the worksheet's cell " + ref + " is not closed");
        end += 4;
      }
      if (tag_attribute(tag, "r") != ref) return orvo::unexpected("the worksheet holds no cell " + ref);
      const CellXml cell = cell_xml(placed.cell);
      out.append(part.substr(pos, start - pos));
      out += "<c r=\"" + ref + "\"";
      if (auto style = tag_attribute(tag, "s")) out.append(" s=\"").append(*style).append("\"");
      if (!cell.type.empty()) out.append(" t=\"").append(cell.type).append("\"");
      out += ">" + cell.content + "</c>";
      pos = end;
    }
  }
  out.append(part.substr(pos));
  return out;
}

// Writes each grid's cells into its worksheet part of the package at `path`
// ("xl/worksheets/sheet1.xml" for the first grid, and so on).
orvo::Expected<void, std::string> fill_package_cells(const std::string& path, const std::vector<SheetGrid>& grids) {
  int code = 0;
  zip_t* z = zip_open(path.c_str(), 0, &code);
  if (!z) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return orvo::unexpected("could not reopen the XLSX package: " + text);
  }
  auto fail = [&](std::string text) -> orvo::Expected<void, std::string> {
    zip_discard(z);
    return orvo::unexpected(std::move(text));
  };
  std::vector<std::string> parts;  // alive until zip_close, which reads them
  parts.reserve(grids.size());
  for (std::size_t i = 0; i < grids.size(); ++i) {
    const std::string name = "xl/worksheets/sheet" + std::to_string(i + 1) + ".xml";
    const zip_int64_t index = zip_name_locate(z, name.c_str(), 0);
    zip_stat_t st;
    zip_file_t* f = index < 0 ? nullptr : zip_fopen_index(z, static_cast<zip_uint64_t>(index), 0);
    if (!f || zip_stat_index(z, static_cast<zip_uint64_t>(index), 0, &st) < 0) {
      if (f) zip_fclose(f);
      return fail("the XLSX package has no part " + name);
    }
    std::string part;
    char buf[65536];
    zip_int64_t n = 0;
    while ((n = zip_fread(f, buf, sizeof buf)) > 0) part.append(buf, static_cast<std::size_t>(n));
    zip_fclose(f);
    if (n < 0) return fail("could not read the XLSX part " + name);
    auto filled = fill_worksheet_cells(part, grids[i]);
    if (!filled) return fail(grids[i].name + ": " + filled.error());
    parts.push_back(std::move(*filled));
    zip_source_t* src = zip_source_buffer(z, parts.back().data(), parts.back().size(), 0);
    const auto at = static_cast<zip_uint64_t>(index);
    if (!src) return fail(zip_strerror(z));
    if (zip_file_replace(z, at, src, 0) < 0) {
      zip_source_free(src);
      return fail(zip_strerror(z));
    }
    if (zip_set_file_compression(z, at, ZIP_CM_DEFLATE, 0) < 0 || zip_file_set_mtime(z, at, st.mtime, 0) < 0) {
      return fail(zip_strerror(z));
    }
  }
  if (zip_close(z) < 0) return fail("could not save the XLSX package: " + std::string(zip_strerror(z)));
  return {};
}

}  // namespace

std::optional<std::string_view> xlsx_number_format_code(NumberFormat format) {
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
      switch (format.currency_code()) {
        case Currency::USD: case Currency::CAD: case Currency::AUD: return "$#,##0.00";
        case Currency::EUR: return "#,##0.00 \xE2\x82\xAC";
        case Currency::GBP: return "\xC2\xA3#,##0.00";
        case Currency::JPY: return "\xC2\xA5#,##0";
        case Currency::CHF: return "#,##0.00 \"CHF\"";
        case Currency::CNY: return "\xC2\xA5#,##0.00";
        case Currency::INR: return "\xE2\x82\xB9#,##0.00";
      }
  }
  return std::nullopt;
}

std::string unique_xlsx_sheet_name(std::string_view name, std::unordered_set<std::string>& used) {
  // The library escapes a name but cannot write what XML cannot hold.
  std::string clean = xml_safe_text(sanitize_sheet_name(name));
  if (clean.empty()) clean = "Sheet";
  const std::string base(first_chars(clean, 31));
  std::string chosen = base;
  for (unsigned n = 2; used.count(to_lower(chosen)); ++n) {
    const std::string suffix = " (" + std::to_string(n) + ")";
    chosen = std::string(first_chars(base, 31 - suffix.size())) + suffix;
  }
  used.insert(to_lower(chosen));
  return chosen;
}

orvo::Expected<void, std::string> write_xlsx(const std::vector<SheetGrid>& grids, const std::string& path) {
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  lxw_workbook* raw = workbook_new_opt(path.c_str(), &options);
  if (!raw) return orvo::unexpected(std::string("could not create the XLSX workbook"));
  std::unique_ptr<lxw_workbook, WorkbookCloser> wb(raw);
  FormatCache formats(raw);

  std::unordered_set<std::string> used;
  for (const SheetGrid& grid : grids) {
    const std::string name = unique_xlsx_sheet_name(grid.name, used);
    if (lxw_error e = workbook_validate_sheet_name(raw, name.c_str()); e != LXW_NO_ERROR) {
      return orvo::unexpected(writer_error("sheet name '" + name + "'", e));
    }
    lxw_worksheet* ws = workbook_add_worksheet(raw, name.c_str());
    if (!ws) return orvo::unexpected("could not add the worksheet '" + name + "'");
    for (const GridRow& row : grid.rows) {
      for (const PlacedCell& placed : row.cells) {
        if (lxw_error e = write_placeholder(ws, row.index, static_cast<lxw_col_t>(placed.column), placed.cell, formats);
            e != LXW_NO_ERROR) {
          return orvo::unexpected(writer_error(name + "!" + cell_address_text(placed.column, row.index), e));
        }
      }
    }
  }
  // A workbook needs at least one worksheet to be a valid file.
  if (grids.empty() && !workbook_add_worksheet(raw, nullptr)) {
    return orvo::unexpected(std::string("could not add a worksheet"));
  }
  lxw_error e = workbook_close(wb.release());
  if (e != LXW_NO_ERROR) return orvo::unexpected(writer_error("could not save the XLSX workbook", e));
  return fill_package_cells(path, grids);
}

}  // namespace cadrel
