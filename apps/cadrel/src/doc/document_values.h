// Forgiving reads and checked writes of single values in the workbook
// document: the vocabulary every layout function is written in.
//
// A read never writes and never fails: a missing object or key, a value of
// another kind or a key holding a list where a map is wanted all read as
// absent. Writes go into the document's open local transaction. A scalar
// write that the document refuses is skipped (the rest of an edit goes on);
// creating a new map is expected never to fail, because its target was just
// verified, and a failure stops the program with a message. Main thread only,
// like the document.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "crdt/document.h"

namespace cadrel {

// The live workbook: the CRDT document the runtime owns and lends out.
using WorkbookDocument = crdt::Document;

// --- reads: the current (winning) value under a map key --------------------

std::optional<crdt::ObjId> map_under(const WorkbookDocument& doc, const crdt::ObjId& obj, std::string_view key);
std::optional<crdt::ObjId> list_under(const WorkbookDocument& doc, const crdt::ObjId& obj, std::string_view key);
std::optional<std::string> text_under(const WorkbookDocument& doc, const crdt::ObjId& obj, std::string_view key);
std::optional<std::int64_t> int_under(const WorkbookDocument& doc, const crdt::ObjId& obj, std::string_view key);
std::optional<bool> bool_under(const WorkbookDocument& doc, const crdt::ObjId& obj, std::string_view key);
// The text, or the empty text when the key holds no text.
std::string text_or_empty(const WorkbookDocument& doc, const crdt::ObjId& obj, std::string_view key);

// Every concurrent value under the key that is a map, in the document's order
// of concurrent values (the winner first).
std::vector<crdt::ObjId> maps_under(const WorkbookDocument& doc, const crdt::ObjId& obj, std::string_view key);

// --- writes ------------------------------------------------------------------

// Puts a new empty map under the key; stops the program if the document
// refuses (the caller has verified that `obj` is a map of this document).
crdt::ObjId put_map_object(WorkbookDocument& doc, const crdt::ObjId& obj, std::string_view key);
crdt::ObjId put_list_object(WorkbookDocument& doc, const crdt::ObjId& obj, std::string_view key);
// Puts a new map holding `field` under each key in turn (`put_maps`: one
// batch, in key order into a map without keys); stops the program if the
// document refuses.
std::vector<crdt::ObjId> put_map_objects(WorkbookDocument& doc, const crdt::ObjId& obj, std::string_view field,
                                         std::span<const crdt::Document::NewMap> maps);
// Inserts a new empty map at `index` of a verified list (index <= length).
crdt::ObjId insert_map_object(WorkbookDocument& doc, const crdt::ObjId& list, std::size_t index);

// The map under the key, or a new empty map put there when it holds no map.
crdt::ObjId ensure_map_under(WorkbookDocument& doc, const crdt::ObjId& obj, std::string_view key);

void put_text(WorkbookDocument& doc, const crdt::ObjId& obj, std::string_view key, std::string_view text);
void put_int(WorkbookDocument& doc, const crdt::ObjId& obj, std::string_view key, std::int64_t value);
void put_bool(WorkbookDocument& doc, const crdt::ObjId& obj, std::string_view key, bool value);
// Deletes the key only when it holds something: deleting an empty key would
// still be recorded in the history.
void delete_key(WorkbookDocument& doc, const crdt::ObjId& obj, std::string_view key);

// The same puts, skipped when the key already holds exactly that one value
// (no concurrent alternatives), so that rewriting unchanged content adds
// nothing to the history.
void put_text_if_changed(WorkbookDocument& doc, const crdt::ObjId& obj, std::string_view key, std::string_view text);
void put_int_if_changed(WorkbookDocument& doc, const crdt::ObjId& obj, std::string_view key, std::int64_t value);
void put_bool_if_changed(WorkbookDocument& doc, const crdt::ObjId& obj, std::string_view key, bool value);

}  // namespace cadrel
