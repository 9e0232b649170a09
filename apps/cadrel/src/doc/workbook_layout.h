// Where the workbook sits in the document, and its sheet tabs: the `wb` map,
// its `sheets` list of sheet maps, and each sheet's identity, name and tab
// colour.
//
// Layout from the root map: `wb` (map) holds `sheets` (list of sheet maps in
// tab order), `active` (integer, the initially active tab) and `settings`
// (map). A sheet map holds `resource_id` (its identity text), `name`,
// `color` (tab palette index), `cells`, `charts`, `comments` and
// `comment_replies`. A list element that is not a map keeps its place in
// the order but is no sheet: it has no identity and nothing is written into
// it.
//
// Reads take the document by const reference and never write: a missing
// `wb` or `sheets`, or one of the wrong kind, reads as a workbook without
// sheets. Only writers create the containers they write into, so showing a
// new workbook leaves its history (and its heads) untouched. Positions are
// zero-based places in `sheets`; a write aimed at a position without a sheet
// map does nothing. Nothing fails to its caller. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "doc/document_values.h"

namespace cadrel {

// --- structure -----------------------------------------------------------------

// Readers: the container, or nothing when it is missing or of another kind.
std::optional<crdt::ObjId> find_workbook_root(const WorkbookDocument& doc);
std::optional<crdt::ObjId> find_sheets_list(const WorkbookDocument& doc);

// Writers: the container, put new and empty when missing or of another kind.
crdt::ObjId workbook_root(WorkbookDocument& doc);
crdt::ObjId sheets_list(WorkbookDocument& doc);

std::size_t sheet_count(const WorkbookDocument& doc);
inline bool workbook_is_empty(const WorkbookDocument& doc) { return sheet_count(doc) == 0; }

// The sheet map at `position`; nothing past the end or for a non-map element.
std::optional<crdt::ObjId> sheet_object(const WorkbookDocument& doc, std::size_t position);

// `wb`.`active` clamped to the sheets (0 when missing, not an integer or
// when there are no sheets).
std::size_t active_sheet_index(const WorkbookDocument& doc);

// --- sheets --------------------------------------------------------------------

// The tab names in order; a missing, non-text or empty name shows as
// "Sheet{n}" with the one-based position.
std::vector<std::string> sheet_names(const WorkbookDocument& doc);

// The palette index stored under `color`: the low 32 bits of any stored
// integer; nothing when absent or not an integer.
std::optional<std::uint32_t> read_sheet_color(const WorkbookDocument& doc, std::size_t position);
std::vector<std::optional<std::uint32_t>> sheet_colors(const WorkbookDocument& doc);

// The identity of the sheet map `sheet`: its `resource_id` text, or its own
// object id text when it holds no text there.
std::string sheet_identity(const WorkbookDocument& doc, const crdt::ObjId& sheet);
// The identity of the sheet at `position`; nothing without a sheet map there.
std::optional<std::string> sheet_resource_id(const WorkbookDocument& doc, std::size_t position);
std::vector<std::optional<std::string>> sheet_resource_ids(const WorkbookDocument& doc);
// The first position whose identity equals `identity` byte for byte.
std::optional<std::size_t> find_sheet_by_id(const WorkbookDocument& doc, std::string_view identity);

// A new sheet map at the end of the tabs (or at min(position, count)) with
// `resource_id` (the object id text when `identity` is empty), `name`, and
// empty `cells`, `charts`, `comments` and `comment_replies`. Returns its
// position.
std::size_t append_sheet_object(WorkbookDocument& doc, std::string_view name, std::string_view identity);
std::size_t insert_sheet_object(WorkbookDocument& doc, std::size_t position, std::string_view name,
                                std::string_view identity);
inline std::size_t append_sheet_named(WorkbookDocument& doc, std::string_view name) {
  return append_sheet_object(doc, name, {});
}

// Deletes the element only when the list holds two or more and the position
// is inside it, so a workbook never loses its last sheet; true when deleted.
bool delete_sheet_object(WorkbookDocument& doc, std::size_t position);
void rename_sheet_object(WorkbookDocument& doc, std::size_t position, std::string_view name);
// Puts the palette index, or deletes `color` when none.
void set_sheet_color_value(WorkbookDocument& doc, std::size_t position, std::optional<std::uint32_t> color);

}  // namespace cadrel
