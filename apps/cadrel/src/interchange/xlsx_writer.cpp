/*
 * Writes a list of sheet grids to an XLSX file through libxlsxwriter in constant-memory mode.
 * write_xlsx gives each grid a unique, sanitized sheet name and adds a worksheet for it. It then
 * sends each placed cell, row by row, through write_cell. write_cell takes a shared number format
 * from FormatCache and picks the formula, number, boolean or string form. The workbook is saved
 * only by the final close; any earlier failure returns, and the unique_ptr deleter closes it
 * instead.
 */
#include "interchange/xlsx_writer.h"

#include <xlsxwriter.h>

#include <array>
#include <memory>

#include "interchange/formula_dialect.h"
#include "interchange/value_number.h"
#include "model/decimal_number.h"
#include "model/cell_address.h"
#include "model/unicode.h"

namespace cadrel {
namespace {

// This is the deleter of the unique_ptr in write_xlsx; the success path releases the pointer
// first, so the workbook is closed exactly once.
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

// The first `n` characters of `s`.
std::string first_chars(std::string_view s, std::size_t n) {
  // Only UTF-8 lead bytes (not 10xxxxxx) are counted, and the cut falls on the lead byte of
  // character n+1. For example, "éa" with n = 1 keeps both bytes of "é".
  std::size_t chars = 0, i = 0;
  while (i < s.size()) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      if (chars == n) break;
      ++chars;
    }
    ++i;
  }
  return std::string(s.substr(0, i));
}

// Matches "true" in any ASCII letter case, so "TRUE" and "True" pass and "yes" or "1" do not.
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
  // Formats are keyed by their code string, so different NumberFormat values with the same code
  // share one lxw_format. A linear search is used because the code set is small.
  lxw_format* get(NumberFormat f) {
    auto code = xlsx_number_format_code(f);
    // General, Boolean and Text have no code, so their cells are written with no format.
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

// The checks run in this order: formula first, then a finite number, then a Boolean-formatted
// text, and finally a plain string.
lxw_error write_cell(lxw_worksheet* ws, lxw_row_t r, lxw_col_t c, const GridCell& cell, FormatCache& formats) {
  lxw_format* fmt = formats.get(cell.format);
  if (cell.formula) {
    const std::string formula = add_function_prefixes(*cell.formula, FormulaDialect::Xlsx);
    // Without a cached result the writer would store 0; an empty text result
    // reads back as "no result yet".
    if (cell.value.empty()) return worksheet_write_formula_str(ws, r, c, formula.c_str(), fmt, "");
    // A numeric cached result is stored as a number, so the file shows it without recalculating;
    // any other text is stored as a string result.
    if (auto n = finite_value_number(cell.value)) return worksheet_write_formula_num(ws, r, c, formula.c_str(), fmt, *n);
    return worksheet_write_formula_str(ws, r, c, formula.c_str(), fmt, cell.value.c_str());
  }
  // Only a finite number has a numeric form in the file; "inf" and "nan"
  // stay texts rather than becoming a corrupt or zero cell.
  if (auto n = finite_value_number(cell.value)) {
    if (fmt) return worksheet_write_number(ws, r, c, *n, fmt);
    // A numeric-looking value under the Text format stays a string, so "007" keeps its zeros
    // instead of becoming 7.
    if (cell.format.kind == FormatKind::Text) return worksheet_write_string(ws, r, c, cell.value.c_str(), nullptr);
    return worksheet_write_number(ws, r, c, *n, nullptr);
  }
  // Finite numbers were handled above, so this branch only sees non-numeric text. Anything other
  // than a case-insensitive "true" becomes FALSE.
  if (cell.format.kind == FormatKind::Boolean && !parse_decimal_number(cell.value)) {
    return worksheet_write_boolean(ws, r, c, ascii_equals_true(cell.value) ? 1 : 0, nullptr);
  }
  return worksheet_write_string(ws, r, c, cell.value.c_str(), fmt);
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

// Replaces the seven characters [ ] : * ? / and backslash with "_", one byte for one byte, so the
// length never changes.
std::string collect_sanitized_sheet_name(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (c == '[' || c == ']' || c == ':' || c == '*' || c == '?' || c == '/' || c == '\\') c = '_';
  }
  return out;
}

// Names are compared in lower case, so "sheet" and "Sheet" collide. The first clash gets " (2)",
// and the base is cut to 27 characters so the result stays at 31 characters.
std::string unique_xlsx_sheet_name(std::string_view name, std::unordered_set<std::string>& used) {
  std::string clean = collect_sanitized_sheet_name(name);
  if (clean.empty()) clean = "Sheet";
  const std::string base = first_chars(clean, 31);
  std::string chosen = base;
  // The counter rises until a free name turns up; with "Sheet" and "Sheet (2)" already used, the
  // next call gives "Sheet (3)".
  for (unsigned n = 2; used.count(to_lower(chosen)); ++n) {
    const std::string suffix = " (" + std::to_string(n) + ")";
    chosen = first_chars(base, 31 - suffix.size()) + suffix;
  }
  used.insert(to_lower(chosen));
  return chosen;
}

orvo::Expected<void, std::string> write_xlsx(const std::vector<SheetGrid>& grids, const std::string& path) {
  lxw_workbook_options options{};
  // In libxlsxwriter's constant-memory mode, rows must be written in increasing order, so the loop
  // below depends on grid.rows and their cells being in that order.
  options.constant_memory = LXW_TRUE;
  lxw_workbook* raw = workbook_new_opt(path.c_str(), &options);
  if (!raw) return orvo::unexpected(std::string("could not create the XLSX workbook"));
  std::unique_ptr<lxw_workbook, WorkbookCloser> wb(raw);
  FormatCache formats(raw);

  std::unordered_set<std::string> used;
  for (const SheetGrid& grid : grids) {
    const std::string name = unique_xlsx_sheet_name(grid.name, used);
    // Validating first gives an error that names the rejected sheet, before workbook_add_worksheet
    // fails with no reason.
    if (lxw_error e = workbook_validate_sheet_name(raw, name.c_str()); e != LXW_NO_ERROR) {
      return orvo::unexpected(writer_error("sheet name '" + name + "'", e));
    }
    lxw_worksheet* ws = workbook_add_worksheet(raw, name.c_str());
    if (!ws) return orvo::unexpected("could not add the worksheet '" + name + "'");
    for (const GridRow& row : grid.rows) {
      for (const PlacedCell& placed : row.cells) {
        if (lxw_error e = write_cell(ws, row.index, static_cast<lxw_col_t>(placed.column), placed.cell, formats);
            e != LXW_NO_ERROR) {
          // The error names the sheet and the A1 address of the cell that failed.
          return orvo::unexpected(writer_error(name + "!" + cell_address_text(placed.column, row.index), e));
        }
      }
    }
  }
  // A workbook needs at least one worksheet to be a valid file.
  if (grids.empty() && !workbook_add_worksheet(raw, nullptr)) {
    return orvo::unexpected(std::string("could not add a worksheet"));
  }
  // The pointer is released before the close, so the deleter does not close the workbook a second
  // time; the return value reports whether the save succeeded.
  lxw_error e = workbook_close(wb.release());
  if (e != LXW_NO_ERROR) return orvo::unexpected(writer_error("could not save the XLSX workbook", e));
  return {};
}

}  // namespace cadrel
