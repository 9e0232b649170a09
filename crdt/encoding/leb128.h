// LEB128 varints, zigzag signed numbers and a bounds-checked byte reader.
//
// The reader never reads past its end: a read that would sets a sticky
// failure flag and returns 0, so a decoder can read a whole record and check
// `ok()` once before trusting any of it. It does not own the bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace crdt::encoding {

inline void put_uleb(std::string& out, std::uint64_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<char>((v & 0x7F) | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<char>(v));
}

inline std::uint64_t zigzag(std::int64_t v) {
  return (static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63);
}
inline std::int64_t unzigzag(std::uint64_t v) {
  return static_cast<std::int64_t>(v >> 1) ^ -static_cast<std::int64_t>(v & 1);
}

inline void put_sleb(std::string& out, std::int64_t v) { put_uleb(out, zigzag(v)); }

inline void put_bytes(std::string& out, const void* data, std::size_t n) {
  out.append(static_cast<const char*>(data), n);
}

class ByteReader {
 public:
  ByteReader() = default;
  explicit ByteReader(std::span<const std::uint8_t> bytes)
      : p_(bytes.data()), end_(bytes.data() + bytes.size()) {}

  bool ok() const { return ok_; }
  bool at_end() const { return p_ == end_; }
  std::size_t remaining() const { return static_cast<std::size_t>(end_ - p_); }
  void fail() {
    ok_ = false;
    p_ = end_;
  }

  std::uint8_t byte() {
    if (p_ == end_) {
      fail();
      return 0;
    }
    return *p_++;
  }

  // At most ten bytes; a value above 64 bits fails.
  std::uint64_t uleb() {
    std::uint64_t v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      if (p_ == end_) break;
      const std::uint8_t b = *p_++;
      if (shift == 63 && b > 1) break;
      v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
      if ((b & 0x80) == 0) return v;
    }
    fail();
    return 0;
  }

  std::int64_t sleb() { return unzigzag(uleb()); }

  // A count of items that each take at least `min_item_bytes` of this
  // reader: fails when the rest of the input could not hold them, so that a
  // decoder may reserve room for the count.
  std::size_t count(std::size_t min_item_bytes = 1) {
    const std::uint64_t n = uleb();
    if (!ok_ || (min_item_bytes > 0 && n > remaining() / min_item_bytes)) {
      fail();
      return 0;
    }
    return static_cast<std::size_t>(n);
  }

  // The next `n` bytes, or an empty span (and failure) when fewer remain.
  std::span<const std::uint8_t> bytes(std::size_t n) {
    if (n > remaining()) {
      fail();
      return {};
    }
    std::span<const std::uint8_t> out(p_, n);
    p_ += n;
    return out;
  }

  std::string_view text(std::size_t n) {
    auto b = bytes(n);
    return {reinterpret_cast<const char*>(b.data()), b.size()};
  }

 private:
  const std::uint8_t* p_ = nullptr;
  const std::uint8_t* end_ = nullptr;
  bool ok_ = true;
};

}  // namespace crdt::encoding
