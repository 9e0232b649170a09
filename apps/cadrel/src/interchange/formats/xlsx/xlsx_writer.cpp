#include "interchange/formats/xlsx/xlsx_writer.h"

#include <xlsxwriter.h>
#include <zip.h>

#include <cassert>
#include <cstdint>
#include <memory>

#include "interchange/formats/xlsx/xlsx_sheet_data.h"
#include "interchange/formats/xml/xml_text.h"
#include "model/cell_address.h"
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

// One cell format per number-format code, made on first use, with its
// cell-format (xf) index: asking for the index is what makes the library
// write the format into the styles.
class FormatCache {
 public:
  explicit FormatCache(lxw_workbook* wb) : wb_(wb) {}
  // The xf index of `f`, 0 for a format without a code; a new format is made
  // only before the workbook is closed.
  std::int32_t style(NumberFormat f) {
    auto code = xlsx_number_format_code(f);
    if (!code) return 0;
    for (const auto& [c, index] : made_) {
      if (c == *code) return index;
    }
    lxw_format* fmt = workbook_add_format(wb_);
    format_set_num_format(fmt, std::string(*code).c_str());
    const std::int32_t index = lxw_format_get_xf_index(fmt);
    made_.emplace_back(std::string(*code), index);
    return index;
  }
  // The xf index of a format made before; 0 for one without a code.
  std::int32_t made_style(NumberFormat f) const {
    auto code = xlsx_number_format_code(f);
    for (const auto& [c, index] : made_) {
      if (code && c == *code) return index;
    }
    assert(!code && "every cell's format is made before the workbook is closed");
    return 0;
  }

 private:
  lxw_workbook* wb_;
  std::vector<std::pair<std::string, std::int32_t>> made_;
};

// A cell text holds at most 32,767 characters in the format.
constexpr std::size_t kMaxCellTextChars = 32767;
constexpr std::uint32_t kXlsxColumns = 16384;
constexpr std::uint32_t kXlsxRows = 1048576;

// What the library would refuse of a cell, had it written the cell itself.
lxw_error check_cell(std::uint32_t column, std::uint32_t row, const GridCell& cell) {
  if (column >= kXlsxColumns || row >= kXlsxRows) return LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE;
  const std::string_view type = xlsx_cell_type(cell);
  if ((type == "str" || type == "inlineStr") && char_count(cell.value) > kMaxCellTextChars) {
    return LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED;
  }
  return LXW_NO_ERROR;
}

// `text` with its only `from` replaced by `to`, or nothing when `from` is
// missing.
std::optional<std::string> replace_once(std::string_view text, std::string_view from, std::string_view to) {
  const std::size_t at = text.find(from);
  if (at == std::string_view::npos) return std::nullopt;
  std::string out;
  out.reserve(text.size() - from.size() + to.size());
  out.append(text.substr(0, at)).append(to).append(text.substr(at + from.size()));
  return out;
}

// Writes each grid's cells into its worksheet part of the package at `path`
// ("xl/worksheets/sheet1.xml" for the first grid, and so on), which the
// library wrote without cells: `<dimension ref="A1"/>` and `<sheetData/>`.
orvo::Expected<void, std::string> fill_package_cells(const std::string& path, const std::vector<SheetGrid>& grids,
                                                     const FormatCache& formats) {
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
    char buf[16384];
    zip_int64_t n = 0;
    while ((n = zip_fread(f, buf, sizeof buf)) > 0) part.append(buf, static_cast<std::size_t>(n));
    zip_fclose(f);
    if (n < 0) return fail("could not read the XLSX part " + name);

    XlsxSheetData cells = xlsx_sheet_data(grids[i], [&](NumberFormat format) { return formats.made_style(format); });
    auto filled = replace_once(part, "<dimension ref=\"A1\"/>", "<dimension ref=\"" + cells.dimension + "\"/>");
    if (filled) filled = replace_once(*filled, "<sheetData/>", cells.sheet_data);
    if (!filled) return fail("the XLSX part " + name + " is not the empty worksheet it should be");
    parts.push_back(std::move(*filled));

    // Deleted and added anew rather than replaced: libzip keeps no level for
    // a replaced entry of the same method and then packs at its slowest.
    zip_source_t* src = zip_source_buffer(z, parts.back().data(), parts.back().size(), 0);
    if (!src) return fail(zip_strerror(z));
    zip_int64_t added = -1;
    if (zip_delete(z, static_cast<zip_uint64_t>(index)) < 0 ||
        (added = zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8)) < 0) {
      zip_source_free(src);
      return fail(zip_strerror(z));
    }
    // zlib's usual level, as the library packs the other parts.
    const auto at = static_cast<zip_uint64_t>(added);
    if (zip_set_file_compression(z, at, ZIP_CM_DEFLATE, 1) < 0 || zip_file_set_mtime(z, at, st.mtime, 0) < 0) {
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
    // The cells are written after the library's save (see fill_package_cells);
    // here they are checked as the library would and their formats made.
    for (const GridRow& row : grid.rows) {
      for (const PlacedCell& placed : row.cells) {
        if (lxw_error e = check_cell(placed.column, row.index, placed.cell); e != LXW_NO_ERROR) {
          return orvo::unexpected(writer_error(name + "!" + cell_address_text(placed.column, row.index), e));
        }
        formats.style(placed.cell.format);
      }
    }
  }
  // A workbook needs at least one worksheet to be a valid file.
  if (grids.empty() && !workbook_add_worksheet(raw, nullptr)) {
    return orvo::unexpected(std::string("could not add a worksheet"));
  }
  lxw_error e = workbook_close(wb.release());
  if (e != LXW_NO_ERROR) return orvo::unexpected(writer_error("could not save the XLSX workbook", e));
  return fill_package_cells(path, grids, formats);
}

}  // namespace cadrel
