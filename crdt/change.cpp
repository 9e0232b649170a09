#include "crdt/change.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>

#include "crdt/encoding/leb128.h"
#include "crdt/value_tag.h"

namespace crdt {

using encoding::put_bytes;
using encoding::put_sleb;
using encoding::put_uleb;

OpValue to_op_value(Scalar scalar) {
  return std::visit([](auto&& v) -> OpValue { return OpValue(std::move(v)); }, std::move(scalar));
}

namespace {

void put_f64(std::string& out, double d) {
  std::uint64_t bits = std::bit_cast<std::uint64_t>(d);
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>(bits >> (8 * i)));
}

}  // namespace

std::string canonical_bytes(const Change& c) {
  assert(!c.actors.empty() && "a change has an author");
  // Rank the other actors by their bytes, whatever order the table has.
  std::vector<std::uint32_t> order(c.actors.size() - 1);
  for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i + 1;
  std::sort(order.begin(), order.end(),
            [&](std::uint32_t a, std::uint32_t b) { return c.actors[a] < c.actors[b]; });
  std::vector<std::uint32_t> rank(c.actors.size(), 0);
  for (std::uint32_t r = 0; r < order.size(); ++r) rank[order[r]] = r + 1;

  std::string out;
  out.reserve(64 + c.ops.size() * 12);
  put_bytes(out, c.author().bytes.data(), 16);
  put_uleb(out, c.seq);
  put_uleb(out, c.start_op);
  put_uleb(out, c.deps.size());
  for (const ChangeHash& d : c.deps) put_bytes(out, d.bytes.data(), 32);
  put_uleb(out, order.size());
  for (std::uint32_t a : order) put_bytes(out, c.actors[a].bytes.data(), 16);
  put_uleb(out, c.ops.size());
  auto put_id = [&](OpId id) {
    put_uleb(out, id.counter);
    if (id.counter != 0) put_uleb(out, rank[id.actor]);
  };
  for (const Op& op : c.ops) {
    out.push_back(static_cast<char>(op.action));
    put_id(op.obj);
    if (is_list_action(op.action)) {
      put_id(op.elem.op);
    } else {
      put_uleb(out, op.key.size());
      out += op.key;
    }
    if (has_value(op.action)) {
      const ValueTag tag = value_tag(op.value);
      out.push_back(static_cast<char>(tag));
      switch (tag) {
        case ValueTag::Int: put_sleb(out, std::get<std::int64_t>(op.value)); break;
        case ValueTag::Uint: put_uleb(out, std::get<std::uint64_t>(op.value)); break;
        case ValueTag::F64: put_f64(out, std::get<double>(op.value)); break;
        case ValueTag::Text: {
          const auto& s = std::get<std::string>(op.value);
          put_uleb(out, s.size());
          out += s;
          break;
        }
        case ValueTag::Bytes: {
          const auto& b = std::get<Bytes>(op.value);
          put_uleb(out, b.size());
          put_bytes(out, b.data(), b.size());
          break;
        }
        default: break;
      }
    }
    put_uleb(out, op.pred.size());
    for (const OpId& p : op.pred) put_id(p);
  }
  return out;
}

void seal(Change& change) {
  const std::string bytes = canonical_bytes(change);
  unsigned int len = 0;
  const bool ok = EVP_Digest(bytes.data(), bytes.size(), change.hash.bytes.data(), &len,
                             EVP_sha256(), nullptr) == 1;
  assert(ok && len == 32 && "SHA-256 of an in-memory buffer does not fail");
  (void)ok;
}

}  // namespace crdt
