// The type tags of operation values, shared by the canonical change
// encoding and the file format. Internal; written to files: never renumber.
#pragma once

#include <cstdint>
#include <variant>

#include "crdt/op.h"

namespace crdt {

enum class ValueTag : std::uint8_t {
  Null = 0,
  False = 1,
  True = 2,
  Int = 3,    // zigzag LEB128
  Uint = 4,   // LEB128
  F64 = 5,    // 8 bytes, IEEE 754 little-endian
  Text = 6,   // length, UTF-8 bytes
  Bytes = 7,  // length, bytes
  NewMap = 8,
  NewList = 9,
};
inline constexpr std::uint8_t kValueTagCount = 10;

inline ValueTag value_tag(const OpValue& v) {
  switch (v.index()) {
    case 0: return ValueTag::Null;
    case 1: return std::get<bool>(v) ? ValueTag::True : ValueTag::False;
    case 2: return ValueTag::Int;
    case 3: return ValueTag::Uint;
    case 4: return ValueTag::F64;
    case 5: return ValueTag::Text;
    case 6: return ValueTag::Bytes;
    default: return std::get<ObjType>(v) == ObjType::Map ? ValueTag::NewMap : ValueTag::NewList;
  }
}

}  // namespace crdt
