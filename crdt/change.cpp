/*
 * Encodes a change's operations into compact bytes, builds the change record around them and reads
 * the bytes back. The span form of make_change numbers each op from start_op and encodes it with
 * encode_op. The string form sorts the dependencies and puts the actors after the author in
 * ascending order, decoding the ops with OpReader and encoding them again with new actor indices.
 * It then hashes a header plus the op bytes with SHA-256 into the change's hash. OpReader walks
 * the op bytes in order, one op per next() call.
 */
#include "crdt/change.h"

#include <openssl/evp.h>

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>
#include <memory>

#include "crdt/encoding/leb128.h"
#include "crdt/value_tag.h"

namespace crdt {

using encoding::ByteReader;
using encoding::put_bytes;
using encoding::put_sleb;
using encoding::put_uleb;

OpValue to_op_value(Scalar scalar) {
  return std::visit([](auto&& v) -> OpValue { return OpValue(std::move(v)); }, std::move(scalar));
}

namespace {

// Writes a one-byte tag, then the payload; tags without a case here carry the whole value in the
// tag. F64 goes out as eight bytes, lowest first, whatever the host byte order. Text and bytes go
// out as a length, then the contents, matching OpReader::next.
void encode_value(std::string& out, const OpValue& value) {
  const ValueTag tag = value_tag(value);
  out.push_back(static_cast<char>(tag));
  switch (tag) {
    case ValueTag::Int: put_sleb(out, std::get<std::int64_t>(value)); break;
    case ValueTag::Uint: put_uleb(out, std::get<std::uint64_t>(value)); break;
    case ValueTag::F64: {
      const auto bits = std::bit_cast<std::uint64_t>(std::get<double>(value));
      for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>(bits >> (8 * i)));
      break;
    }
    case ValueTag::Text: {
      const auto& s = std::get<std::string>(value);
      put_uleb(out, s.size());
      out += s;
      break;
    }
    case ValueTag::Bytes: {
      const auto& b = std::get<Bytes>(value);
      put_uleb(out, b.size());
      put_bytes(out, b.data(), b.size());
      break;
    }
    default: break;
  }
}

// These bytes are hashed ahead of the op bytes. Deps are sorted and actors put in canonical order
// first, so the same content gives the same hash whatever order the caller passed.
std::string header_bytes(const Change& c) {
  std::string out;
  put_bytes(out, c.author().bytes.data(), 16);
  put_uleb(out, c.seq);
  put_uleb(out, c.start_op);
  put_uleb(out, c.deps.size());
  for (const ChangeHash& d : c.deps) put_bytes(out, d.bytes.data(), 32);
  // Counts only the actors after index 0; the assertion in make_change keeps the list non-empty,
  // so this cannot wrap.
  put_uleb(out, c.actors.size() - 1);
  for (std::size_t a = 1; a < c.actors.size(); ++a) put_bytes(out, c.actors[a].bytes.data(), 16);
  put_uleb(out, c.op_count);
  return out;
}

// Fills c.hash with SHA-256 over the header, then the ops; the unique_ptr frees the context on
// every path.
void hash_change(Change& c) {
  struct Free {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
  };
  std::unique_ptr<EVP_MD_CTX, Free> ctx(EVP_MD_CTX_new());
  const std::string header = header_bytes(c);
  unsigned int len = 0;
  const bool ok = ctx && EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) == 1 &&
                  EVP_DigestUpdate(ctx.get(), header.data(), header.size()) == 1 &&
                  EVP_DigestUpdate(ctx.get(), c.ops.data(), c.ops.size()) == 1 &&
                  EVP_DigestFinal_ex(ctx.get(), c.hash.bytes.data(), &len) == 1;
  // Hashing memory only fails when the process is out of memory.
  assert(ok && len == 32 && "SHA-256 of an in-memory buffer does not fail");
  (void)ok;
}

}  // namespace

// own is the op's own counter. A reference is written as the distance own - counter, then the
// actor index; an id with counter 0 is a lone 0 with no actor. E.g. own 105 referring to op 100 of
// actor 2 writes 5, then 2. List actions carry an element reference where others carry a
// length-prefixed key.
void encode_op(std::string& out, std::uint64_t own, OpAction action, OpId obj,
               std::string_view key, ElemId elem, const OpValue& value,
               std::span<const OpId> pred) {
  auto put_ref = [&](OpId id) {
    assert(id.counter < own && "an op refers only to earlier ops");
    put_uleb(out, id.counter == 0 ? 0 : own - id.counter);
    if (id.counter != 0) put_uleb(out, id.actor);
  };
  out.push_back(static_cast<char>(action));
  put_ref(obj);
  if (is_list_action(action)) {
    put_ref(elem.op);
  } else {
    put_uleb(out, key.size());
    out += key;
  }
  if (has_value(action)) encode_value(out, value);
  put_uleb(out, pred.size());
  for (const OpId& p : pred) put_ref(p);
}

// Op i gets counter start_op + i; the 12 bytes per op are only an initial reservation, and longer
// ops grow the string.
ChangePtr make_change(std::uint64_t seq, std::uint64_t start_op, std::vector<ChangeHash> deps,
                      std::vector<ActorId> actors, std::span<const Op> ops) {
  std::string bytes;
  bytes.reserve(ops.size() * 12);
  for (std::size_t i = 0; i < ops.size(); ++i) {
    const Op& op = ops[i];
    encode_op(bytes, start_op + i, op.action, op.obj, op.key, op.elem, op.value, op.pred);
  }
  return make_change(seq, start_op, std::move(deps), std::move(actors), std::move(bytes),
                     ops.size());
}

ChangePtr make_change(std::uint64_t seq, std::uint64_t start_op, std::vector<ChangeHash> deps,
                      std::vector<ActorId> actors, std::string ops, std::uint64_t op_count) {
  assert(!actors.empty() && op_count > 0 && "a change has an author and operations");
  auto c = std::make_shared<Change>();
  c->seq = seq;
  c->start_op = start_op;
  std::sort(deps.begin(), deps.end());
  c->deps = std::move(deps);
  c->op_count = op_count;
  c->ops = std::move(ops);
  c->actors = std::move(actors);

  // Canonical actor order: the author, then the others ascending.
  if (!std::is_sorted(c->actors.begin() + 1, c->actors.end())) {
    // order lists indices 1 to n-1 sorted by actor id, and rank maps each old index to its new
    // one; rank[0] stays 0, so the author keeps index 0. E.g. actors [A, Z, M] give order [2, 1],
    // rank [0, 2, 1] and sorted [A, M, Z].
    std::vector<std::uint32_t> order(c->actors.size() - 1);
    for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i + 1;
    std::sort(order.begin(), order.end(),
              [&](std::uint32_t a, std::uint32_t b) { return c->actors[a] < c->actors[b]; });
    std::vector<std::uint32_t> rank(c->actors.size(), 0);
    std::vector<ActorId> sorted{c->actors[0]};
    for (std::uint32_t r = 0; r < order.size(); ++r) {
      rank[order[r]] = r + 1;
      sorted.push_back(c->actors[order[r]]);
    }
    // Ids with counter 0 hold no actor and stay as they are; counters are unchanged, so every
    // distance stays the same and only actor indices move.
    auto renumber = [&](OpId id) { return id.counter == 0 ? id : OpId{id.counter, rank[id.actor]}; };
    std::string bytes;
    bytes.reserve(c->ops.size());
    Op op;
    // The reader decodes the old c->ops, which is replaced only after the loop.
    for (OpReader reader(*c); !reader.done();) {
      const std::uint64_t own = reader.next(op);
      for (OpId& p : op.pred) p = renumber(p);
      encode_op(bytes, own, op.action, renumber(op.obj), op.key, ElemId{renumber(op.elem.op)},
                op.value, op.pred);
    }
    c->ops = std::move(bytes);
    c->actors = std::move(sorted);
  }
  c->ops.shrink_to_fit();
  hash_change(*c);
  return c;
}

// Points into change.ops, so the change must outlive the reader and its ops must not change
// meanwhile.
OpReader::OpReader(const Change& change)
    : p_(reinterpret_cast<const std::uint8_t*>(change.ops.data())),
      end_(p_ + change.ops.size()),
      start_(change.start_op),
      count_(change.op_count) {}

// Decodes the op numbered start_ + index_ at the current position, reading references as the
// inverse of encode_op's, then moves p_ past the bytes read.
std::uint64_t OpReader::next(Op& op) {
  assert(!done() && "read past the last op");
  ByteReader in(std::span<const std::uint8_t>(p_, end_));
  const std::uint64_t own = start_ + index_;
  auto ref = [&] {
    const std::uint64_t back = in.uleb();
    if (back == 0) return OpId{};
    return OpId{own - back, static_cast<std::uint32_t>(in.uleb())};
  };
  op.action = static_cast<OpAction>(in.byte());
  op.obj = ref();
  if (is_list_action(op.action)) {
    op.elem = ElemId{ref()};
    op.key.clear();
  } else {
    op.key.assign(in.text(in.uleb()));
  }
  if (has_value(op.action)) {
    switch (static_cast<ValueTag>(in.byte())) {
      case ValueTag::Null: op.value = Null{}; break;
      case ValueTag::False: op.value = false; break;
      case ValueTag::True: op.value = true; break;
      case ValueTag::Int: op.value = in.sleb(); break;
      case ValueTag::Uint: op.value = in.uleb(); break;
      case ValueTag::F64: {
        auto b = in.bytes(8);
        std::uint64_t bits = 0;
        for (std::size_t i = 0; i < b.size(); ++i) bits |= std::uint64_t{b[i]} << (8 * i);
        op.value = std::bit_cast<double>(bits);
        break;
      }
      case ValueTag::Text: op.value = std::string(in.text(in.uleb())); break;
      case ValueTag::Bytes: {
        auto b = in.bytes(in.uleb());
        op.value = Bytes(b.begin(), b.end());
        break;
      }
      case ValueTag::NewMap: op.value = ObjType::Map; break;
      case ValueTag::NewList: op.value = ObjType::List; break;
    }
  } else {
    // Actions without a value get Null, so an Op reused across calls does not keep the previous
    // value.
    op.value = Null{};
  }
  op.pred.resize(in.uleb());
  for (OpId& p : op.pred) p = ref();
  assert(in.ok() && "a change's own encoding decodes");
  p_ = end_ - in.remaining();
  ++index_;
  return own;
}

}  // namespace crdt
