// Changes: one transaction's operations, with the author, its place in the
// author's sequence and the heads it was made on. Internal to the library.
//
// A change is immutable once made and shared by `shared_ptr<const Change>`
// between a document and its forks, so copying a history copies pointers.
// Its operations are kept encoded (a dozen bytes or so each, see below) and
// decoded with `OpReader` when a change is applied, checked or saved.
//
// The hash is SHA-256 of the canonical encoding, which depends only on the
// change's meaning:
//   author(16) seq start_op                 (unsigned LEB128 numbers)
//   ndeps, deps (32 bytes each, ascending)
//   nactors, the other actors (16 bytes each, ascending)
//   nops, then the operations as kept in `Change::ops`:
//     action(1); object distance [object actor];
//     map ops: key length, key bytes; list ops: element distance [actor];
//     PutKey and Insert: value tag (value_tag.h) and its payload;
//     npred, then per predecessor: distance, actor.
// A distance is (the op's own counter - the counter referred to), 0 for the
// root map or the list head (then no actor follows); an actor is its place
// in the change's table: 0 for the author, 1.. for the others in ascending
// byte order.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "crdt/ids.h"
#include "crdt/op.h"

namespace crdt {

struct Change {
  std::uint64_t seq = 0;         // 1 for an actor's first change
  std::uint64_t start_op = 0;    // counter of the first operation (> every counter seen)
  std::vector<ChangeHash> deps;  // the heads the change was made on, ascending
  std::vector<ActorId> actors;   // [0] the author, then the others ascending
  std::uint64_t op_count = 0;
  std::string ops;               // the encoded operations (canonical form)
  ChangeHash hash;

  const ActorId& author() const { return actors.front(); }
  std::uint64_t max_op() const { return start_op + op_count - 1; }
};

using ChangePtr = std::shared_ptr<const Change>;

// Appends one op, whose own counter is `own`, in the encoding of
// `Change::ops`; actor indices are taken as they are. `value` is read for
// PutKey and Insert only.
void encode_op(std::string& out, std::uint64_t own, OpAction action, OpId obj,
               std::string_view key, ElemId elem, const OpValue& value,
               std::span<const OpId> pred);

// Makes and hashes a change from `op_count` ops encoded by `encode_op`.
// `actors[0]` is the author; the ops' actor indices refer to `actors` in the
// order given, which is brought to the canonical one (renumbering the ops)
// when it is not already. `deps` need not be sorted. Needs at least one op.
ChangePtr make_change(std::uint64_t seq, std::uint64_t start_op, std::vector<ChangeHash> deps,
                      std::vector<ActorId> actors, std::string ops, std::uint64_t op_count);

// The same from decoded ops.
ChangePtr make_change(std::uint64_t seq, std::uint64_t start_op, std::vector<ChangeHash> deps,
                      std::vector<ActorId> actors, std::span<const Op> ops);

// Decodes a change's operations in order. The bytes were written by
// `make_change`, so decoding cannot fail.
class OpReader {
 public:
  explicit OpReader(const Change& change);
  bool done() const { return index_ == count_; }
  // Decodes the next op into `op`, reusing its storage; returns its own
  // counter. Call only while !done().
  std::uint64_t next(Op& op);

 private:
  const std::uint8_t* p_;
  const std::uint8_t* end_;
  std::uint64_t start_;
  std::uint64_t index_ = 0;
  std::uint64_t count_;
};

}  // namespace crdt
