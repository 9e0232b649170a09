// Changes: one transaction's operations, with the author, its place in the
// author's sequence and the heads it was made on. Internal to the library.
//
// A change is immutable once made and shared by `shared_ptr<const Change>`
// between a document and its forks, so copying a history copies pointers.
// Its hash is SHA-256 of the canonical encoding below, which depends only on
// the change's meaning (actors spelled out in full), never on the order of
// any actor table.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "crdt/ids.h"
#include "crdt/op.h"

namespace crdt {

struct Change {
  std::uint64_t seq = 0;       // 1 for an actor's first change
  std::uint64_t start_op = 0;  // counter of the first operation (> every counter seen)
  std::vector<ChangeHash> deps;  // the heads the change was made on, ascending
  std::vector<ActorId> actors;   // the actor table of the ops; [0] is the author
  std::vector<Op> ops;
  ChangeHash hash;  // of the canonical encoding, set by `seal`

  const ActorId& author() const { return actors.front(); }
  std::uint64_t max_op() const { return start_op + ops.size() - 1; }
  OpId op_id(std::size_t index) const { return OpId{start_op + index, 0}; }
};

using ChangePtr = std::shared_ptr<const Change>;

// Canonical encoding, hashed with SHA-256:
//   author(16) seq start_op        (unsigned LEB128 numbers)
//   ndeps, deps(32 bytes each, as held: ascending)
//   nactors, the other actors(16 each) ascending; an actor is then written as
//     0 for the author, 1 + its rank among the others
//   nops, then per op: action(1), obj counter [obj actor unless counter 0],
//     key (len, bytes) for map actions or elem counter [elem actor unless 0],
//     value for PutKey/Insert (tag as in file_format.h, payload),
//     npred, per pred: counter, actor
std::string canonical_bytes(const Change& change);

// Computes and stores the hash.
void seal(Change& change);

}  // namespace crdt
