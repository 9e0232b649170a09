/*
 * Keeps the workbook's shape inside a CRDT document: a map under the root key "wb" holds a
 * "sheets" list of sheet maps and an "active" integer. The find_ and read functions only look, and
 * give nullopt, zero or an empty list when any level is absent. Writers go through workbook_root
 * and sheets_list, which supply the containers a sheet needs. Sheets are addressed by their list
 * position. Each sheet map carries a resource_id, a name, an optional color and four sub-maps made
 * when it is inserted.
 */
#include "doc/workbook_layout.h"

#include <algorithm>
#include <utility>

namespace cadrel {

namespace {

constexpr std::string_view kWorkbookKey = "wb";
constexpr std::string_view kSheetsKey = "sheets";
constexpr std::string_view kActiveKey = "active";

}  // namespace

std::optional<crdt::ObjId> find_workbook_root(const WorkbookDocument& doc) {
  return map_under(doc, crdt::kRoot, kWorkbookKey);
}

std::optional<crdt::ObjId> find_sheets_list(const WorkbookDocument& doc) {
  const std::optional<crdt::ObjId> wb = find_workbook_root(doc);
  if (!wb) return std::nullopt;
  return list_under(doc, *wb, kSheetsKey);
}

crdt::ObjId workbook_root(WorkbookDocument& doc) { return ensure_map_under(doc, crdt::kRoot, kWorkbookKey); }

// Reuses the existing list and puts a new one only when none is found, so writers can call this on
// a document without sheets.
crdt::ObjId sheets_list(WorkbookDocument& doc) {
  const crdt::ObjId wb = workbook_root(doc);
  if (std::optional<crdt::ObjId> list = list_under(doc, wb, kSheetsKey)) return *list;
  return put_list_object(doc, wb, kSheetsKey);
}

std::size_t sheet_count(const WorkbookDocument& doc) {
  const std::optional<crdt::ObjId> sheets = find_sheets_list(doc);
  return sheets ? doc.length(*sheets) : 0;
}

// Gives nullopt for a position past the end and for an entry that is not a map object, so such an
// entry reads as a missing sheet.
std::optional<crdt::ObjId> sheet_object(const WorkbookDocument& doc, std::size_t position) {
  const std::optional<crdt::ObjId> sheets = find_sheets_list(doc);
  if (!sheets) return std::nullopt;
  const std::optional<crdt::Value> v = doc.get_at(*sheets, position);
  if (!v) return std::nullopt;
  const crdt::ObjectRef* ref = crdt::as_object(*v);
  if (!ref || ref->type != crdt::ObjType::Map) return std::nullopt;
  return ref->id;
}

// The stored index is clamped into range: with 3 sheets, 7 gives 2, while a negative or absent
// value gives 0. With no sheets the result is 0 even though no sheet exists.
std::size_t active_sheet_index(const WorkbookDocument& doc) {
  const std::size_t count = sheet_count(doc);
  if (count == 0) return 0;
  const std::optional<crdt::ObjId> wb = find_workbook_root(doc);
  const std::optional<std::int64_t> active = wb ? int_under(doc, *wb, kActiveKey) : std::nullopt;
  if (!active || *active < 0) return 0;
  return static_cast<std::size_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(*active), count - 1));
}

std::vector<std::string> sheet_names(const WorkbookDocument& doc) {
  const std::size_t count = sheet_count(doc);
  std::vector<std::string> names;
  names.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::optional<crdt::ObjId> sheet = sheet_object(doc, i);
    std::string name = sheet ? text_or_empty(doc, *sheet, "name") : std::string();
    // The fallback is only in the returned list and is never written back. An unnamed sheet at
    // position 1 reads as "Sheet2".
    if (name.empty()) name = "Sheet" + std::to_string(i + 1);
    names.push_back(std::move(name));
  }
  return names;
}

std::optional<std::uint32_t> read_sheet_color(const WorkbookDocument& doc, std::size_t position) {
  const std::optional<crdt::ObjId> sheet = sheet_object(doc, position);
  if (!sheet) return std::nullopt;
  const std::optional<std::int64_t> color = int_under(doc, *sheet, "color");
  if (!color) return std::nullopt;
  // The stored int64 keeps only its low 32 bits, so -1 reads as 0xFFFFFFFF.
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(*color));
}

std::vector<std::optional<std::uint32_t>> sheet_colors(const WorkbookDocument& doc) {
  const std::size_t count = sheet_count(doc);
  std::vector<std::optional<std::uint32_t>> colors;
  colors.reserve(count);
  for (std::size_t i = 0; i < count; ++i) colors.push_back(read_sheet_color(doc, i));
  return colors;
}

std::string sheet_identity(const WorkbookDocument& doc, const crdt::ObjId& sheet) {
  // A sheet without a stored resource_id is identified by its object id text, which changes if the
  // sheet is rebuilt as a new object.
  if (std::optional<std::string> id = text_under(doc, sheet, "resource_id")) return std::move(*id);
  return crdt::to_text(sheet);
}

std::optional<std::string> sheet_resource_id(const WorkbookDocument& doc, std::size_t position) {
  const std::optional<crdt::ObjId> sheet = sheet_object(doc, position);
  if (!sheet) return std::nullopt;
  return sheet_identity(doc, *sheet);
}

std::vector<std::optional<std::string>> sheet_resource_ids(const WorkbookDocument& doc) {
  const std::size_t count = sheet_count(doc);
  std::vector<std::optional<std::string>> ids;
  ids.reserve(count);
  for (std::size_t i = 0; i < count; ++i) ids.push_back(sheet_resource_id(doc, i));
  return ids;
}

// Scans positions in order and returns the first match, so duplicate identities resolve to the
// lowest position.
std::optional<std::size_t> find_sheet_by_id(const WorkbookDocument& doc, std::string_view identity) {
  const std::size_t count = sheet_count(doc);
  for (std::size_t i = 0; i < count; ++i) {
    const std::optional<std::string> id = sheet_resource_id(doc, i);
    if (id && *id == identity) return i;
  }
  return std::nullopt;
}

std::size_t insert_sheet_object(WorkbookDocument& doc, std::size_t position, std::string_view name,
                                std::string_view identity) {
  const crdt::ObjId sheets = sheets_list(doc);
  // A position past the end appends: position 10 in a 3-sheet list inserts at 3, and the actual
  // position is returned.
  const std::size_t at = std::min(position, doc.length(sheets));
  const crdt::ObjId sheet = insert_map_object(doc, sheets, at);
  // A sheet made without an identity takes its own object id text, so the
  // identity stays the same when the sheet is later moved into a new map.
  put_text(doc, sheet, "resource_id", identity.empty() ? crdt::to_text(sheet) : std::string(identity));
  put_text(doc, sheet, "name", name);
  put_map_object(doc, sheet, "cells");
  put_map_object(doc, sheet, "charts");
  put_map_object(doc, sheet, "comments");
  put_map_object(doc, sheet, "comment_replies");
  return at;
}

std::size_t append_sheet_object(WorkbookDocument& doc, std::string_view name, std::string_view identity) {
  return insert_sheet_object(doc, sheet_count(doc), name, identity);
}

bool delete_sheet_object(WorkbookDocument& doc, std::size_t position) {
  const std::optional<crdt::ObjId> sheets = find_sheets_list(doc);
  if (!sheets) return false;
  const std::size_t count = doc.length(*sheets);
  // Refuses to remove the last remaining sheet or an out-of-range position, returning false
  // without touching the document.
  if (count < 2 || position >= count) return false;
  return doc.remove_at(*sheets, position).has_value();
}

void rename_sheet_object(WorkbookDocument& doc, std::size_t position, std::string_view name) {
  // An out-of-range position is ignored without any error.
  if (const std::optional<crdt::ObjId> sheet = sheet_object(doc, position)) put_text(doc, *sheet, "name", name);
}

void set_sheet_color_value(WorkbookDocument& doc, std::size_t position, std::optional<std::uint32_t> color) {
  const std::optional<crdt::ObjId> sheet = sheet_object(doc, position);
  if (!sheet) return;
  // A nullopt color removes the key, so read_sheet_color gives nullopt afterwards. A value is
  // widened to int64, so it is stored non-negative and reads back unchanged.
  if (color) {
    put_int(doc, *sheet, "color", static_cast<std::int64_t>(*color));
  } else {
    delete_key(doc, *sheet, "color");
  }
}

}  // namespace cadrel
