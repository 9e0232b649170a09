/*
 * Typed accessors over the workbook's CRDT document. The optional readers return std::nullopt when
 * a key is missing or holds a different kind of value, so callers treat a wrong kind as absent.
 * Object-creating writers stop the process with a message if the document refuses, while scalar
 * writers drop a refusal; the if_changed writers skip the put when the key already holds exactly
 * that one value.
 */
#include "doc/document_values.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace cadrel {

namespace {

// Prints the context and the document's error to stderr, then aborts; [[noreturn]] lets callers
// use the result right after the check.
[[noreturn]] void stop(const char* message, const crdt::Error& error) {
  std::fprintf(stderr, "%s: %s\n", message, error.message.c_str());
  std::abort();
}

// A key holding a scalar, or an object of another type, gives no id: a list where a map is asked
// reads as missing.
std::optional<crdt::ObjId> object_under(const WorkbookDocument& doc, const crdt::ObjId& obj, std::string_view key,
                                        crdt::ObjType type) {
  const std::optional<crdt::Value> v = doc.get(obj, key);
  if (!v) return std::nullopt;
  const crdt::ObjectRef* ref = crdt::as_object(*v);
  if (!ref || ref->type != type) return std::nullopt;
  return ref->id;
}

template <class T>
std::optional<T> scalar_under(const WorkbookDocument& doc, const crdt::ObjId& obj, std::string_view key) {
  std::optional<crdt::Value> v = doc.get(obj, key);
  if (!v) return std::nullopt;
  // get_if picks the stored alternative only if it is T, so an int64 stored where text is asked
  // yields nothing instead of converting.
  T* value = std::get_if<T>(&*v);
  if (!value) return std::nullopt;
  // v is a local, so its value can be moved out.
  return std::move(*value);
}

// True when the key holds exactly one value and it equals `value`.
template <class T>
bool holds_only(const WorkbookDocument& doc, const crdt::ObjId& obj, std::string_view key, const T& value) {
  const std::vector<crdt::Value> all = doc.get_all(obj, key);
  // Several values, as get_all can give for one key, count as not matching, so the caller writes.
  if (all.size() != 1) return false;
  const auto* held = std::get_if<T>(&all.front());
  return held && *held == value;
}

}  // namespace

std::optional<crdt::ObjId> map_under(const WorkbookDocument& doc, const crdt::ObjId& obj, std::string_view key) {
  return object_under(doc, obj, key, crdt::ObjType::Map);
}

std::optional<crdt::ObjId> list_under(const WorkbookDocument& doc, const crdt::ObjId& obj, std::string_view key) {
  return object_under(doc, obj, key, crdt::ObjType::List);
}

std::optional<std::string> text_under(const WorkbookDocument& doc, const crdt::ObjId& obj, std::string_view key) {
  return scalar_under<std::string>(doc, obj, key);
}

std::optional<std::int64_t> int_under(const WorkbookDocument& doc, const crdt::ObjId& obj, std::string_view key) {
  return scalar_under<std::int64_t>(doc, obj, key);
}

std::optional<bool> bool_under(const WorkbookDocument& doc, const crdt::ObjId& obj, std::string_view key) {
  return scalar_under<bool>(doc, obj, key);
}

// Missing and non-text keys both give an empty string, so an empty stored text cannot be told
// apart from them.
std::string text_or_empty(const WorkbookDocument& doc, const crdt::ObjId& obj, std::string_view key) {
  std::optional<std::string> text = text_under(doc, obj, key);
  return text ? std::move(*text) : std::string();
}

// Keeps every map among all values under key, in get_all's order, dropping scalars and lists.
std::vector<crdt::ObjId> maps_under(const WorkbookDocument& doc, const crdt::ObjId& obj, std::string_view key) {
  std::vector<crdt::ObjId> maps;
  for (const crdt::Value& v : doc.get_all(obj, key)) {
    if (const crdt::ObjectRef* ref = crdt::as_object(v); ref && ref->type == crdt::ObjType::Map) {
      maps.push_back(ref->id);
    }
  }
  return maps;
}

crdt::ObjId put_map_object(WorkbookDocument& doc, const crdt::ObjId& obj, std::string_view key) {
  auto made = doc.put_object(obj, key, crdt::ObjType::Map);
  // Any refusal aborts the process through stop, as in each object writer below.
  if (!made) stop("put_object on a freshly-verified object never fails", made.error());
  return *made;
}

crdt::ObjId put_list_object(WorkbookDocument& doc, const crdt::ObjId& obj, std::string_view key) {
  auto made = doc.put_object(obj, key, crdt::ObjType::List);
  if (!made) stop("put_object on a freshly-verified object never fails", made.error());
  return *made;
}

std::vector<crdt::ObjId> put_map_objects(WorkbookDocument& doc, const crdt::ObjId& obj, std::string_view field,
                                         std::span<const crdt::Document::NewMap> maps) {
  auto made = doc.put_maps(obj, field, maps);
  if (!made) stop("put_maps on a freshly-verified object never fails", made.error());
  return std::move(*made);
}

crdt::ObjId insert_map_object(WorkbookDocument& doc, const crdt::ObjId& list, std::size_t index) {
  auto made = doc.insert_object(list, index, crdt::ObjType::Map);
  if (!made) stop("insert_object at a freshly-verified index never fails", made.error());
  return *made;
}

crdt::ObjId ensure_map_under(WorkbookDocument& doc, const crdt::ObjId& obj, std::string_view key) {
  auto map = doc.ensure_map(obj, key);
  if (!map) stop("ensure_map on a freshly-verified object never fails", map.error());
  return *map;
}

// Scalar writes that the document refuses are skipped on purpose: a
// half-applied field is better than an edit stopped halfway.
void put_text(WorkbookDocument& doc, const crdt::ObjId& obj, std::string_view key, std::string_view text) {
  (void)doc.put(obj, key, std::string(text));
}

void put_int(WorkbookDocument& doc, const crdt::ObjId& obj, std::string_view key, std::int64_t value) {
  (void)doc.put(obj, key, value);
}

void put_bool(WorkbookDocument& doc, const crdt::ObjId& obj, std::string_view key, bool value) {
  (void)doc.put(obj, key, value);
}

void delete_key(WorkbookDocument& doc, const crdt::ObjId& obj, std::string_view key) {
  // Removes only when get finds a value, so deleting a missing key makes no call to remove; a
  // refused remove is ignored like the scalar puts.
  if (doc.get(obj, key)) (void)doc.remove(obj, key);
}

void put_text_if_changed(WorkbookDocument& doc, const crdt::ObjId& obj, std::string_view key, std::string_view text) {
  // The text is copied into a std::string so holds_only compares it against the stored string
  // alternative.
  if (!holds_only(doc, obj, key, std::string(text))) put_text(doc, obj, key, text);
}

void put_int_if_changed(WorkbookDocument& doc, const crdt::ObjId& obj, std::string_view key, std::int64_t value) {
  // Compares against an int64 value, so a key holding the same number as another kind still gets
  // the put.
  if (!holds_only(doc, obj, key, value)) put_int(doc, obj, key, value);
}

void put_bool_if_changed(WorkbookDocument& doc, const crdt::ObjId& obj, std::string_view key, bool value) {
  if (!holds_only(doc, obj, key, value)) put_bool(doc, obj, key, value);
}

}  // namespace cadrel
