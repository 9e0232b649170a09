/*
 * Builds an ImportSheets action from a stored workbook, and writes the fixed sample workbook. The
 * import reads each stored sheet's inputs and formats, which are two maps keyed and ordered by
 * address. It merges them into one CellWrite per address, so a cell with both becomes a single
 * write and a format-only cell gets an empty input. The sample helpers parse A1-style addresses,
 * expand row-numbered formula patterns and fill inclusive format rectangles. All of them write
 * straight into the document before one final commit.
 */
#include "doc/stored_workbook.h"

#include <cassert>
#include <string>
#include <string_view>

#include "actions/identity.h"
#include "doc/sheet_cells.h"
#include "doc/workbook_layout.h"
#include "model/cell_address.h"

namespace cadrel {

// The stored document is only read. Each sheet gets a fresh identity from new_identity, so
// importing the same stored workbook twice yields distinct sheet ids.
ImportSheets stored_sheets_import(const WorkbookDocument& stored, Currency default_currency) {
  ImportSheets action;
  const std::vector<std::string> names = sheet_names(stored);
  action.sheets.reserve(names.size());
  for (std::size_t position = 0; position < names.size(); ++position) {
    SheetContents contents = read_sheet_contents(stored, position, default_currency);
    ImportedSheet sheet{names[position], new_identity(), {}};
    sheet.cells.reserve(contents.raw.size());
    // Both maps are ordered by address: walk them together so that a cell
    // with an input and a format becomes one write.
    auto raw = contents.raw.begin();
    auto fmt = contents.formats.begin();
    while (raw != contents.raw.end() || fmt != contents.formats.end()) {
      // A side is taken when the other map is exhausted, or when its own address is not after the
      // other's. At equal addresses both flags hold. For example, an input and a format both at B1
      // give one write with input "=A1*2" and fmt "currency:EUR". A format alone at C6 gives input
      // "" with that format.
      const bool take_raw = fmt == contents.formats.end() || (raw != contents.raw.end() && !(fmt->first < raw->first));
      const bool take_fmt = raw == contents.raw.end() || (fmt != contents.formats.end() && !(raw->first < fmt->first));
      const CellAddress at = take_raw ? raw->first : fmt->first;
      // The input is moved out of `contents`, a per-sheet local that is not read again.
      CellWrite write{at.col, at.row, take_raw ? std::move(raw->second) : std::string(), std::nullopt};
      if (take_fmt) write.fmt = format_key_text(fmt->second);
      sheet.cells.push_back(std::move(write));
      // Advancing both iterators on a shared address keeps the next comparison aligned. The loop
      // ends only when both maps are exhausted.
      if (take_raw) ++raw;
      if (take_fmt) ++fmt;
    }
    action.sheets.push_back(std::move(sheet));
  }
  return action;
}

namespace {

struct SampleCell {
  std::string_view at;
  std::string_view raw;
};

// Sample addresses are literals, and the assert checks them only when NDEBUG is not defined.
void write_cells(WorkbookDocument& doc, std::size_t sheet, std::initializer_list<SampleCell> cells) {
  for (const SampleCell& cell : cells) {
    std::optional<CellAddress> at = parse_cell_address(cell.at);
    assert(at && "sample cell addresses are valid");
    write_cell_raw(doc, sheet, *at, cell.raw);
  }
}

// Rows `first` to `last` of one column, each "=<prefix><row><middle><row>..."
// with the row number wherever `pattern` holds "{}".
void write_row_formulas(WorkbookDocument& doc, std::size_t sheet, std::string_view column, int first, int last,
                        std::string_view pattern) {
  // Rows are inclusive at both ends: first 2 and last 6 write five cells.
  for (int row = first; row <= last; ++row) {
    std::string text;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
      // A "{}" takes the row number, and ++i skips its closing brace. For example, "=SUM(B{}:D{})"
      // at row 3 gives "=SUM(B3:D3)". At the final character, compare sees fewer than two
      // characters and the character is copied as is.
      if (pattern.compare(i, 2, "{}") == 0) {
        text += std::to_string(row);
        ++i;
      } else {
        text += pattern[i];
      }
    }
    // The column letters and the row number form the address, so "E" and 3 give E3.
    std::optional<CellAddress> at = parse_cell_address(std::string(column) + std::to_string(row));
    write_cell_raw(doc, sheet, *at, text);
  }
}

// Fills the inclusive rectangle from `from` to `to`, one write per cell. `from` must be the
// top-left corner, or the loops write nothing. B2 to E7 covers columns 1–4 and rows 1–6, which is
// 24 cells.
void write_formats(WorkbookDocument& doc, std::size_t sheet, std::string_view from, std::string_view to,
                   NumberFormat format) {
  std::optional<CellAddress> a = parse_cell_address(from);
  std::optional<CellAddress> b = parse_cell_address(to);
  assert(a && b && "sample format ranges are valid");
  for (std::uint32_t row = a->row; row <= b->row; ++row)
    for (std::uint32_t col = a->col; col <= b->col; ++col) write_cell_format(doc, sheet, {col, row}, format);
}

}  // namespace

void write_sample_workbook(WorkbookDocument& doc) {
  // append_sheet_named answers the new sheet's position, which every later write for this sheet
  // uses.
  const std::size_t budget = append_sheet_named(doc, "Budget");
  write_cells(doc, budget,
              {{"A1", "Category"}, {"B1", "Jan"}, {"C1", "Feb"}, {"D1", "Mar"}, {"E1", "Q1 Total"},
               {"F1", "Average"}, {"G1", "Updated"},
               {"A2", "Rent"}, {"B2", "1200"}, {"C2", "1200"}, {"D2", "1200"},
               {"A3", "Groceries"}, {"B3", "420"}, {"C3", "460"}, {"D3", "510"},
               {"A4", "Utilities"}, {"B4", "180"}, {"C4", "165"}, {"D4", "200"},
               {"A5", "Transport"}, {"B5", "90"}, {"C5", "110"}, {"D5", "95"},
               {"A6", "Entertainment"}, {"B6", "150"}, {"C6", "200"}, {"D6", "175"}});
  write_row_formulas(doc, budget, "E", 2, 6, "=SUM(B{}:D{})");
  write_row_formulas(doc, budget, "F", 2, 6, "=AVERAGE(B{}:D{})");
  write_cells(doc, budget,
              {{"G2", "2024-01-15"},
               {"A7", "Total"}, {"B7", "=SUM(B2:B6)"}, {"C7", "=SUM(C2:C6)"}, {"D7", "=SUM(D2:D6)"},
               {"E7", "=SUM(E2:E6)"}, {"F7", "=AVERAGE(B7:D7)"},
               {"A9", "Monthly budget"}, {"B9", "2600"},
               {"A10", "Over budget?"}, {"B10", "=IF(B7>B9,\"OVER\",\"OK\")"},
               {"A11", "Headroom"}, {"B11", "=B9-B7"},
               {"A12", "Tax set-aside"}, {"B12", "0.18"}});
  // Amounts, totals, the budget and the headroom are in dollars. Averages take a plain number, the
  // tax rate takes percent and the date takes ISO. B10's text result stays General.
  const NumberFormat usd = NumberFormat::currency(Currency::USD);
  write_formats(doc, budget, "B2", "E7", usd);
  write_formats(doc, budget, "B9", "B9", usd);
  write_formats(doc, budget, "B11", "B11", usd);
  write_formats(doc, budget, "F2", "F7", NumberFormat::number());
  write_formats(doc, budget, "B12", "B12", NumberFormat::percent());
  write_formats(doc, budget, "G2", "G2", NumberFormat::date(DateFormat::ISO));

  const std::size_t sales = append_sheet_named(doc, "Sales");
  write_cells(doc, sales,
              {{"A1", "Region"}, {"B1", "Q1"}, {"C1", "Q2"}, {"D1", "Q3"}, {"E1", "Q4"}, {"F1", "Year"},
               {"G1", "Growth"},
               {"A2", "North"}, {"B2", "12000"}, {"C2", "13500"}, {"D2", "14200"}, {"E2", "15800"},
               {"A3", "South"}, {"B3", "9800"}, {"C3", "10200"}, {"D3", "9900"}, {"E3", "11500"},
               {"A4", "East"}, {"B4", "15200"}, {"C4", "16100"}, {"D4", "17400"}, {"E4", "18900"},
               {"A5", "West"}, {"B5", "8400"}, {"C5", "9100"}, {"D5", "9700"}, {"E5", "10800"}});
  write_row_formulas(doc, sales, "F", 2, 5, "=SUM(B{}:E{})");
  // Growth is the change from Q1 to Q4 over Q1, so row 2 gives "=(E2-B2)/B2".
  write_row_formulas(doc, sales, "G", 2, 5, "=(E{}-B{})/B{}");
  write_cells(doc, sales,
              {{"A6", "Total"}, {"B6", "=SUM(B2:B5)"}, {"C6", "=SUM(C2:C5)"}, {"D6", "=SUM(D2:D5)"},
               {"E6", "=SUM(E2:E5)"}, {"F6", "=SUM(F2:F5)"}});
  // 25 euro cells in B2:F6, plus five percent cells in G2:G6.
  write_formats(doc, sales, "B2", "F6", NumberFormat::currency(Currency::EUR));
  write_formats(doc, sales, "G2", "G6", NumberFormat::percent());
  // One commit after both sheets, so every write of the sample is committed together.
  doc.commit();
}

}  // namespace cadrel
