// A set of heads as stored in a saved body: their count, then each change
// hash's 32 bytes.
#pragma once

#include <cstring>
#include <string>

#include "crdt/encoding/leb128.h"
#include "crdt/ids.h"

namespace crdt::encoding {

inline void put_heads(std::string& out, const Heads& heads) {
  put_uleb(out, heads.size());
  for (const ChangeHash& h : heads) put_bytes(out, h.bytes.data(), 32);
}

// The heads at the front of `in`; none, with `in` failed, when they are cut
// short.
inline Heads read_heads(ByteReader& in) {
  Heads heads(in.count(32));
  for (ChangeHash& h : heads) std::memcpy(h.bytes.data(), in.bytes(32).data(), 32);
  return heads;
}

}  // namespace crdt::encoding
