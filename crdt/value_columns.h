// Operation values written field by field into four columns (tag, number,
// length, data), as both the history and the state image store them.
// Internal to the library.
#pragma once

#include <bit>
#include <cstdint>
#include <string>

#include "crdt/encoding/leb128.h"
#include "crdt/value_tag.h"

namespace crdt {

struct ValueColumnsOut {
  std::string& tag;
  std::string& number;  // Int zigzag, Uint; F64 as 8 bytes little-endian
  std::string& length;  // Text and Bytes
  std::string& data;
};

struct ValueColumnsIn {
  encoding::ByteReader& tag;
  encoding::ByteReader& number;
  encoding::ByteReader& length;
  encoding::ByteReader& data;
};

// The tag byte is always written. Null, False, True, NewMap and NewList carry nothing beyond it,
// so they add no bytes to the other columns. A bool's value lives in the tag alone, because
// value_tag picks True or False.
inline void put_value(const ValueColumnsOut& out, const OpValue& value) {
  const ValueTag tag = value_tag(value);
  out.tag.push_back(static_cast<char>(tag));
  switch (tag) {
    case ValueTag::Int: encoding::put_sleb(out.number, std::get<std::int64_t>(value)); break;
    case ValueTag::Uint: encoding::put_uleb(out.number, std::get<std::uint64_t>(value)); break;
    case ValueTag::F64: {
      const auto bits = std::bit_cast<std::uint64_t>(std::get<double>(value));
      // Low byte first, shifting by 0, 8 and on up to 56. For example, 1.0 has bits
      // 0x3FF0000000000000 and is written as 00 00 00 00 00 00 F0 3F.
      for (int i = 0; i < 8; ++i) out.number.push_back(static_cast<char>(bits >> (8 * i)));
      break;
    }
    case ValueTag::Text: {
      const auto& s = std::get<std::string>(value);
      // The length goes in its own column and the bytes in the data column. A reader needs the
      // length to know where the next value's data begins, since the data column has no
      // separators.
      encoding::put_uleb(out.length, s.size());
      out.data += s;
      break;
    }
    case ValueTag::Bytes: {
      const auto& b = std::get<Bytes>(value);
      encoding::put_uleb(out.length, b.size());
      encoding::put_bytes(out.data, b.data(), b.size());
      break;
    }
    default: break;
  }
}

// Reads one value; null on success, else what was wrong.
inline const char* read_value(const ValueColumnsIn& in, OpValue& value) {
  // The tag is read first and ok() checked after. An exhausted tag column is therefore reported as
  // an unknown value type and is never used as a tag.
  const std::uint8_t tag = in.tag.byte();
  if (!in.tag.ok() || tag >= kValueTagCount) return "unknown value type";
  switch (static_cast<ValueTag>(tag)) {
    case ValueTag::Null: value = Null{}; break;
    case ValueTag::False: value = false; break;
    case ValueTag::True: value = true; break;
    case ValueTag::Int: value = in.number.sleb(); break;
    case ValueTag::Uint: value = in.number.uleb(); break;
    case ValueTag::F64: {
      auto b = in.number.bytes(8);
      std::uint64_t bits = 0;
      // The loop is bounded by the bytes actually returned, so a short number column is never
      // indexed past its end. The shortfall is reported by the number check after the switch.
      for (std::size_t i = 0; i < b.size(); ++i) bits |= std::uint64_t{b[i]} << (8 * i);
      value = std::bit_cast<double>(bits);
      break;
    }
    case ValueTag::Text:
    case ValueTag::Bytes: {
      // The length must be read before the data so that the data read knows how many bytes to
      // take. Text and Bytes share this path and differ only in what they build.
      const std::size_t n = in.length.count(0);
      if (!in.length.ok()) return "value lengths are cut short";
      auto data = in.data.bytes(n);
      if (!in.data.ok()) return "value data is cut short";
      if (tag == static_cast<std::uint8_t>(ValueTag::Text)) {
        value = std::string(reinterpret_cast<const char*>(data.data()), data.size());
      } else {
        value = Bytes(data.begin(), data.end());
      }
      break;
    }
    case ValueTag::NewMap: value = ObjType::Map; break;
    case ValueTag::NewList: value = ObjType::List; break;
  }
  // This single check after the switch covers the Int, Uint and F64 reads from the number column.
  if (!in.number.ok()) return "value numbers are cut short";
  return nullptr;
}

}  // namespace crdt
