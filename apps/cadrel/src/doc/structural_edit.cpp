#include "doc/structural_edit.h"

#include <algorithm>
#include <limits>
#include <vector>
#include <optional>
#include <string>
#include <utility>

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

// One key's content before and after the edit.
struct Transition {
  const std::string* raw_before = nullptr;
  std::optional<NumberFormat> format_before;
  std::optional<std::string> raw_after;
  std::optional<NumberFormat> format_after;
};

void write_transition(WorkbookDocument& doc, const crdt::ObjId& cells, CellAddress at, const Transition& t) {
  const std::string key = cell_key(at);
  if (!t.raw_after && !t.format_after) {
    delete_key(doc, cells, key);  // only keys that held content come here
    return;
  }
  const crdt::ObjId cell = ensure_map_under(doc, cells, key);
  const bool raw_changed = t.raw_after ? (!t.raw_before || *t.raw_before != *t.raw_after) : t.raw_before != nullptr;
  if (raw_changed) put_text(doc, cell, "raw", t.raw_after ? std::string_view(*t.raw_after) : std::string_view());
  const NumberFormat before = t.format_before.value_or(NumberFormat::general());
  const NumberFormat after = t.format_after.value_or(NumberFormat::general());
  const std::string after_text = format_key_text(after);
  // Formats were read in dollars, so a stored key that leaves its currency
  // to the reader ("currency") compares equal to "currency:USD" but does not
  // read the same everywhere: compare the stored text then.
  const bool format_changed =
      !(before == after) || (t.format_after && text_under(doc, cell, "fmt") != after_text);
  if (format_changed) put_text(doc, cell, "fmt", after_text);
}

void move_cells(WorkbookDocument& doc, std::size_t position, StructuralEdit edit, std::uint32_t index) {
  const std::optional<crdt::ObjId> cells = find_cells_map(doc, position);
  if (!cells) return;
  const SheetContents contents = read_sheet_contents(doc, position, Currency::USD);
  // A cell moves along one axis only and keeps its order among the cells
  // that stay, so the contents after the edit come out sorted as well, and
  // one merge of the four sorted lists visits every key that changes.
  std::vector<std::pair<CellAddress, std::string>> raw_after;
  raw_after.reserve(contents.raw.size());
  for (const auto& [at, raw] : contents.raw) {
    if (const std::optional<CellAddress> to = moved(at, edit, index)) {
      // Every formula of the sheet is rewritten, whether or not it refers to the edited line.
      raw_after.emplace_back(*to, is_formula_input(raw) ? shift_formula_references(raw, edit, index) : raw);
    }
  }
  std::vector<std::pair<CellAddress, NumberFormat>> formats_after;
  formats_after.reserve(contents.formats.size());
  for (const auto& [at, format] : contents.formats) {
    if (const std::optional<CellAddress> to = moved(at, edit, index)) formats_after.emplace_back(*to, format);
  }
  auto raw_before = contents.raw.begin();
  auto format_before = contents.formats.begin();
  auto raw_next = raw_after.begin();
  auto format_next = formats_after.begin();
  while (raw_before != contents.raw.end() || format_before != contents.formats.end() || raw_next != raw_after.end() ||
         format_next != formats_after.end()) {
    CellAddress at{std::numeric_limits<std::uint32_t>::max(), std::numeric_limits<std::uint32_t>::max()};
    if (raw_before != contents.raw.end()) at = std::min(at, raw_before->first);
    if (format_before != contents.formats.end()) at = std::min(at, format_before->first);
    if (raw_next != raw_after.end()) at = std::min(at, raw_next->first);
    if (format_next != formats_after.end()) at = std::min(at, format_next->first);
    Transition t;
    if (raw_before != contents.raw.end() && raw_before->first == at) t.raw_before = &(raw_before++)->second;
    if (format_before != contents.formats.end() && format_before->first == at) t.format_before = (format_before++)->second;
    if (raw_next != raw_after.end() && raw_next->first == at) t.raw_after = std::move((raw_next++)->second);
    if (format_next != formats_after.end() && format_next->first == at) t.format_after = (format_next++)->second;
    write_transition(doc, *cells, at, t);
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
