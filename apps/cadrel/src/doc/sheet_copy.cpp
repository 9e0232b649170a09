#include "doc/sheet_copy.h"

#include <optional>
#include <string>
#include <vector>

#include "doc/action_validation.h"
#include "doc/document_settings.h"
#include "doc/sheet_annotations.h"
#include "doc/sheet_cells.h"
#include "doc/workbook_layout.h"

namespace cadrel {

namespace {

// Everything the readers give of one sheet.
struct SheetSnapshot {
  std::string name;
  std::vector<StoredCell> cells;  // in address order
  std::optional<std::uint32_t> color;
  std::vector<SheetChart> charts;
  std::vector<CommentThread> threads;
};

SheetSnapshot snapshot(const WorkbookDocument& doc, std::size_t position) {
  SheetSnapshot sheet;
  if (const std::optional<crdt::ObjId> object = sheet_object(doc, position)) {
    sheet.name = text_or_empty(doc, *object, "name");
    if (const std::optional<crdt::ObjId> cells = find_cells_map(doc, position))
      sheet.cells = read_stored_cells(doc, *cells, Currency::USD);
  }
  sheet.color = read_sheet_color(doc, position);
  sheet.charts = read_sheet_charts(doc, position);
  sheet.threads = read_sheet_comments(doc, position);
  return sheet;
}

// Puts a cell map with its input under the key of each cell that has one, in
// address order, into the new and empty `cells` map at hand, and answers the
// maps made. Every key is new, so they go in as one batch, which fills the
// map in key order.
std::vector<crdt::ObjId> write_inputs(WorkbookDocument& doc, const crdt::ObjId& cells,
                                      const std::vector<StoredCell>& stored) {
  std::vector<crdt::Document::NewMap> maps;
  maps.reserve(stored.size());
  for (const StoredCell& cell : stored) {
    if (cell.raw.empty()) continue;
    maps.push_back(crdt::Document::NewMap{cell_key(cell.at), cell.raw});
  }
  return put_map_objects(doc, cells, "raw", maps);
}

// Writes the snapshot into the sheet at `position`, whose `cells` map is new
// and empty: each cell becomes one new map with its input and its format.
// Every input goes first, in address order, then every format: the order
// of the operations in the history.
void write_snapshot(WorkbookDocument& doc, std::size_t position, const SheetSnapshot& sheet) {
  const std::optional<crdt::ObjId> cells = sheet_cells_map(doc, position);
  if (!cells) return;
  // The map made for each cell with an input, so that its format finds it
  // without a second lookup of the key.
  std::vector<crdt::ObjId> made = write_inputs(doc, *cells, sheet.cells);
  auto next_made = made.begin();
  for (const StoredCell& cell : sheet.cells) {
    const bool has_map = !cell.raw.empty();
    const crdt::ObjId* map = has_map ? &*next_made++ : nullptr;
    if (cell.format.is_general()) continue;
    const crdt::ObjId target = map ? *map : ensure_map_under(doc, *cells, cell_key(cell.at));
    put_text(doc, target, "fmt", format_key_text(cell.format));
  }
  for (const SheetChart& chart : sheet.charts) put_chart_object(doc, position, chart);
  for (const CommentThread& thread : sheet.threads) put_comment_object(doc, position, thread);
  if (sheet.color) set_sheet_color_value(doc, position, sheet.color);
}

}  // namespace

bool move_sheet_object(WorkbookDocument& doc, std::size_t from, std::size_t to) {
  const std::size_t count = sheet_count(doc);
  if (from == to || from >= count || to >= count) return false;
  const std::optional<std::string> identity = sheet_resource_id(doc, from);
  if (!identity) return false;
  const SheetSnapshot sheet = snapshot(doc, from);

  const crdt::ObjId sheets = sheets_list(doc);
  if (!doc.remove_at(sheets, from)) return false;
  const crdt::ObjId moved = insert_map_object(doc, sheets, to);
  put_text(doc, moved, "resource_id", *identity);
  put_text(doc, moved, "name", sheet.name);
  put_map_object(doc, moved, "cells");
  write_snapshot(doc, to, sheet);
  return true;
}

bool duplicate_sheet_object(WorkbookDocument& doc, std::size_t position, std::string_view new_identity) {
  if (!sheet_object(doc, position)) return false;
  const SheetSnapshot sheet = snapshot(doc, position);
  // A second copy of one sheet is named apart from the first ("Budget copy 2").
  const std::string name = unused_sheet_name(derived_sheet_name(sheet.name, " copy"), sheet_names(doc));
  const std::size_t copy = insert_sheet_object(doc, position + 1, name, new_identity);
  write_snapshot(doc, copy, sheet);
  return true;
}

void copy_workbook_sheets(const WorkbookDocument& from, WorkbookDocument& to) {
  const std::size_t count = sheet_count(from);
  for (std::size_t position = 0; position < count; ++position) {
    if (!sheet_object(from, position)) continue;
    const SheetSnapshot sheet = snapshot(from, position);
    const std::optional<std::string> identity = sheet_resource_id(from, position);
    const std::size_t copy = append_sheet_object(to, sheet.name, identity.value_or(std::string()));
    write_snapshot(to, copy, sheet);
  }
  if (find_settings_map(from)) write_doc_settings(to, doc_settings_read(from));
}

}  // namespace cadrel
