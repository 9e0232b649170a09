// Values held by the CRDT document: scalars and references to nested objects.
//
// Plain value types. The document writes text, signed integers and booleans
// for its users; the other scalar kinds exist so that a copy written by
// another program still loads and reads back unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "crdt/ids.h"

namespace crdt {

enum class ObjType : std::uint8_t { Map, List };

struct Null {
  bool operator==(const Null&) const = default;
};
using Bytes = std::vector<std::uint8_t>;

// What a put writes. Construct it explicitly (`std::string("x")`,
// `std::int64_t{5}`, `true`) so that the intended kind is clear.
using Scalar = std::variant<Null, bool, std::int64_t, std::uint64_t, double, std::string, Bytes>;

// A nested object as read back: its kind and its id.
struct ObjectRef {
  ObjType type = ObjType::Map;
  ObjId id;
  bool operator==(const ObjectRef&) const = default;
};

// What a read returns: a scalar (same alternatives, same order as `Scalar`)
// or a nested object.
using Value =
    std::variant<Null, bool, std::int64_t, std::uint64_t, double, std::string, Bytes, ObjectRef>;

// Convenience readers: the alternative when the value holds it, else null.
inline const std::string* as_text(const Value& v) { return std::get_if<std::string>(&v); }
inline const std::int64_t* as_int(const Value& v) { return std::get_if<std::int64_t>(&v); }
inline const bool* as_bool(const Value& v) { return std::get_if<bool>(&v); }
inline const ObjectRef* as_object(const Value& v) { return std::get_if<ObjectRef>(&v); }

}  // namespace crdt
