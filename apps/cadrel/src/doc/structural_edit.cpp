#include "doc/structural_edit.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "doc/sheet_annotations.h"
#include "doc/sheet_cells.h"
#include "model/cell_address.h"
#include "model/typed_input.h"

namespace cadrel {

namespace {

bool is_row_edit(StructuralEdit edit) { return edit == StructuralEdit::InsertRow || edit == StructuralEdit::DeleteRow; }
bool is_insert(StructuralEdit edit) {
  return edit == StructuralEdit::InsertRow || edit == StructuralEdit::InsertColumn;
}

// Where the cell at `at` goes, or nothing when the edit deletes its line.
std::optional<CellAddress> moved(CellAddress at, StructuralEdit edit, std::uint32_t index) {
  std::uint32_t& coordinate = is_row_edit(edit) ? at.row : at.col;
  if (is_insert(edit)) {
    if (coordinate >= index) ++coordinate;
  } else {
    if (coordinate == index) return std::nullopt;
    if (coordinate > index) --coordinate;
  }
  return at;
}

// A cell with content after the edit: where it lands, what it held, and
// its formula with the references rewritten, if it holds one. Small, since
// a large sheet makes one for every cell.
struct Landing {
  static constexpr std::uint32_t kLiteral = std::numeric_limits<std::uint32_t>::max();
  CellAddress at;
  std::uint32_t from = 0;               // its place among the cells read
  std::uint32_t rewritten = kLiteral;   // its place among the rewritten formulas
};

// Brings the key of `at` from what `was` held (null: no content there) to
// what `now` brings (null: nothing), writing only the fields that differ.
void write_transition(WorkbookDocument& doc, const crdt::ObjId& cells, CellAddress at, const StoredCell* was,
                      const StoredCell* now, const std::string* now_rewritten) {
  const std::string* raw_before = was && !was->raw.empty() ? &was->raw : nullptr;
  const std::optional<NumberFormat> format_before =
      was && !was->format.is_general() ? std::optional(was->format) : std::nullopt;
  const std::string* raw_after = nullptr;
  std::optional<NumberFormat> format_after;
  if (now) {
    if (!now->raw.empty()) raw_after = now_rewritten ? now_rewritten : &now->raw;
    if (!now->format.is_general()) format_after = now->format;
  }
  if (!raw_after && !format_after) {
    delete_key(doc, cells, cell_key(at));  // only keys that held content come here
    return;
  }
  // The cell map under the key, when the read found it there, is what
  // ensure_map would answer without writing.
  const bool known = was && was->map;
  const crdt::ObjId cell = known ? *was->map : ensure_map_under(doc, cells, cell_key(at));
  const bool raw_changed = raw_after ? (!raw_before || *raw_before != *raw_after) : raw_before != nullptr;
  if (raw_changed) put_text(doc, cell, "raw", raw_after ? std::string_view(*raw_after) : std::string_view());
  const NumberFormat before = format_before.value_or(NumberFormat::general());
  const NumberFormat after = format_after.value_or(NumberFormat::general());
  if (!(before == after)) {
    put_text(doc, cell, "fmt", format_key_text(after));
    return;
  }
  if (!format_after) return;
  // Formats were read in dollars, so a stored key that leaves its currency
  // to the reader ("currency") compares equal to "currency:USD" but does not
  // read the same everywhere: compare the stored text then (`after` is
  // `was`'s format here, whose stored text the read already compared).
  const std::string after_text = format_key_text(after);
  const bool stored = known ? was->fmt_is_key_text : text_under(doc, cell, "fmt") == after_text;
  if (!stored) put_text(doc, cell, "fmt", after_text);
}

void move_cells(WorkbookDocument& doc, std::size_t position, StructuralEdit edit, std::uint32_t index) {
  const std::optional<crdt::ObjId> cells = find_cells_map(doc, position);
  if (!cells) return;
  const std::vector<StoredCell> before = read_stored_cells(doc, *cells, Currency::USD);
  // A cell moves along one axis only and keeps its order among the cells
  // that stay, so the contents after the edit come out sorted as well, and
  // one merge of the two sorted lists visits every key that changes, in
  // address order (the order of the edit's operations in the history).
  std::vector<Landing> after;
  std::vector<std::string> formulas;
  after.reserve(before.size());
  for (std::uint32_t i = 0; i < before.size(); ++i) {
    const StoredCell& cell = before[i];
    if (!cell.has_content()) continue;
    const std::optional<CellAddress> to = moved(cell.at, edit, index);
    if (!to) continue;
    Landing& landing = after.emplace_back();
    landing.at = *to;
    landing.from = i;
    // Every formula of the sheet is rewritten, whether or not it refers to the edited line.
    if (is_formula_input(cell.raw)) {
      landing.rewritten = static_cast<std::uint32_t>(formulas.size());
      formulas.push_back(shift_formula_references(cell.raw, edit, index));
    }
  }
  auto was = before.begin();
  auto now = after.begin();
  while (true) {
    while (was != before.end() && !was->has_content()) ++was;
    if (was == before.end() && now == after.end()) break;
    const CellAddress at = was == before.end() ? now->at : now == after.end() ? was->at : std::min(was->at, now->at);
    const StoredCell* from = was != before.end() && was->at == at ? &*was++ : nullptr;
    const StoredCell* to = nullptr;
    const std::string* rewritten = nullptr;
    if (now != after.end() && now->at == at) {
      to = &before[now->from];
      if (now->rewritten != Landing::kLiteral) rewritten = &formulas[now->rewritten];
      ++now;
    }
    write_transition(doc, *cells, at, from, to, rewritten);
  }
}

// The pair of bounds an edit on this axis moves: rows r0, r1 or columns c0, c1.
struct Axis {
  bool rows;
  std::uint32_t& low(std::uint32_t& c0, std::uint32_t& r0) const { return rows ? r0 : c0; }
  std::uint32_t& high(std::uint32_t& c1, std::uint32_t& r1) const { return rows ? r1 : c1; }
  std::uint32_t last() const { return rows ? kGridRows - 1 : kGridColumns - 1; }
};

template <class Annotation>
void order_corners(Annotation& a) {
  if (a.c0 > a.c1) std::swap(a.c0, a.c1);
  if (a.r0 > a.r1) std::swap(a.r0, a.r1);
}

// A bound at or after the inserted line moves one on, but not off the grid.
std::uint32_t after_insert(std::uint32_t v, std::uint32_t index, std::uint32_t last) {
  return v >= index && v < last ? v + 1 : v;
}
std::uint32_t after_delete(std::uint32_t v, std::uint32_t index) { return v > index ? v - 1 : v; }

void shift_for_insert(WorkbookDocument& doc, std::size_t position, Axis axis, std::uint32_t index) {
  for (SheetChart chart : read_sheet_charts(doc, position)) {
    std::uint32_t& lo = axis.low(chart.c0, chart.r0);
    std::uint32_t& hi = axis.high(chart.c1, chart.r1);
    lo = after_insert(lo, index, axis.last());
    hi = after_insert(hi, index, axis.last());
    order_corners(chart);
    put_chart_object(doc, position, chart);
  }
  for (CommentThread thread : read_sheet_comments(doc, position)) {
    std::uint32_t& lo = axis.low(thread.c0, thread.r0);
    std::uint32_t& hi = axis.high(thread.c1, thread.r1);
    lo = after_insert(lo, index, axis.last());
    hi = after_insert(hi, index, axis.last());
    order_corners(thread);
    put_comment_object(doc, position, thread);
  }
}

void shift_for_delete(WorkbookDocument& doc, std::size_t position, Axis axis, std::uint32_t index) {
  for (SheetChart chart : read_sheet_charts(doc, position)) {
    std::uint32_t& lo = axis.low(chart.c0, chart.r0);
    std::uint32_t& hi = axis.high(chart.c1, chart.r1);
    if (lo == index || hi == index) {
      delete_chart_object(doc, position, chart.id);
      continue;
    }
    lo = after_delete(lo, index);
    hi = after_delete(hi, index);
    order_corners(chart);
    put_chart_object(doc, position, chart);
  }
  for (CommentThread thread : read_sheet_comments(doc, position)) {
    std::uint32_t& lo = axis.low(thread.c0, thread.r0);
    std::uint32_t& hi = axis.high(thread.c1, thread.r1);
    if (lo == index && hi == index) {
      delete_comment_object(doc, position, thread.id);
      continue;
    }
    if (lo == index) {
      // Collapses onto its far corner.
      thread.c0 = thread.c1;
      thread.r0 = thread.r1;
      hi = after_delete(hi, index);
      lo = hi;
    } else if (hi == index) {
      thread.c1 = thread.c0;
      thread.r1 = thread.r0;
      lo = after_delete(lo, index);
      hi = lo;
    } else {
      lo = after_delete(lo, index);
      hi = after_delete(hi, index);
      order_corners(thread);
    }
    put_comment_object(doc, position, thread);
  }
}

}  // namespace

void shift_annotations_for_row_insert(WorkbookDocument& doc, std::size_t position, std::uint32_t row) {
  shift_for_insert(doc, position, Axis{true}, row);
}
void shift_annotations_for_row_delete(WorkbookDocument& doc, std::size_t position, std::uint32_t row) {
  shift_for_delete(doc, position, Axis{true}, row);
}
void shift_annotations_for_column_insert(WorkbookDocument& doc, std::size_t position, std::uint32_t col) {
  shift_for_insert(doc, position, Axis{false}, col);
}
void shift_annotations_for_column_delete(WorkbookDocument& doc, std::size_t position, std::uint32_t col) {
  shift_for_delete(doc, position, Axis{false}, col);
}

void apply_structural_edit(WorkbookDocument& doc, std::size_t position, StructuralEdit edit, std::uint32_t index) {
  move_cells(doc, position, edit, index);
  switch (edit) {
    case StructuralEdit::InsertRow: shift_annotations_for_row_insert(doc, position, index); break;
    case StructuralEdit::DeleteRow: shift_annotations_for_row_delete(doc, position, index); break;
    case StructuralEdit::InsertColumn: shift_annotations_for_column_insert(doc, position, index); break;
    case StructuralEdit::DeleteColumn: shift_annotations_for_column_delete(doc, position, index); break;
  }
}

}  // namespace cadrel
