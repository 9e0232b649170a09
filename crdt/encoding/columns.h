// Columns: a record's fields stored field by field, so that a compressor
// sees long runs of like data (all the action codes, then all the key
// indices, ...).
//
// Layout: for each of a fixed number of columns, its length as a LEB128
// varint followed by its bytes. The reader checks every length against the
// bytes that remain and hands out one bounded reader per column.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "crdt/encoding/leb128.h"

namespace crdt::encoding {

class ColumnWriter {
 public:
  explicit ColumnWriter(std::size_t count) : columns_(count) {}
  std::string& operator[](std::size_t i) { return columns_[i]; }
  void append_to(std::string& out) const {
    for (const std::string& c : columns_) {
      put_uleb(out, c.size());
      out += c;
    }
  }

 private:
  std::vector<std::string> columns_;
};

// Splits `count` columns off the front of `in`; nothing when a length runs
// past the end.
inline std::optional<std::vector<ByteReader>> read_columns(ByteReader& in, std::size_t count) {
  std::vector<ByteReader> columns;
  columns.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t n = in.count(1);
    auto bytes = in.bytes(n);
    if (!in.ok()) return std::nullopt;
    columns.emplace_back(bytes);
  }
  return columns;
}

}  // namespace crdt::encoding
