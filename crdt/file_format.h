// The saved form of a document: its whole history, compact and checked.
// Internal to the library; `Document::save` and `Document::load` use it.
//
// File layout (extension `kFileExtension`, "orcd"):
//
//   magic       4 bytes  "ORCD"
//   version     1 byte   1
//   compression 1 byte   0 = body stored as is, 1 = body is one zstd frame
//   body size   LEB128   size of the body once decompressed
//   body        the rest of the file; nothing may follow it
//
// Body (all numbers unsigned LEB128 unless marked zigzag):
//
//   actors      count, then 16 bytes per actor (order of first use)
//   keys        count, then per map key: length, UTF-8 bytes (first use)
//   changes     count of changes
//   heads       count, then 32-byte SHA-256 hashes, ascending: the heads
//               the history must have once loaded (this checks every hash)
//   columns     17 columns, each its length then its bytes, in the order of
//               `Column` in file_format.cpp; every column must be used up.
//
// Changes come in causal order (a change after every change it depends
// on), one row per change in the change columns: author (actor index), seq,
// start_op (zigzag delta from the previous change's), op count, dep count,
// then each dep as (own index - dep index) >= 1, then the count of other
// actors its ops name and their actor indices; an op names an actor by its
// place in that change's table: 0 is the author, 1.. the others.
// Every key of the table must be used.
//
// Ops follow, one row per op of every change in turn. An op's own counter is
// its change's start_op plus its place, so it is not stored; every counter
// an op refers to (object, element, predecessor) is earlier than its own and
// is stored as (own counter - counter), a "distance", with 0 meaning the root
// map or the list head (no actor follows then). Columns:
//   action      1 byte (op.h)
//   object      0 or 1: the object of the most recent op of this change, or
//               the one before it (a different one); both start as the root;
//               otherwise 2 + distance [object actor]
//   key         map ops: 0 for the next key of the key table not used yet
//               (keys are stored in order of first use), else 1 + its index
//   element     list ops: distance [element actor]
//   value tag   PutKey and Insert (value_tag.h), then the value in the
//               number column (Int zigzag, Uint, F64 as 8 bytes
//               little-endian) or the length and data columns (Text, Bytes)
//   pred        count, then per predecessor: distance, actor
//
// Loading checks every count and length against the bytes that remain, every
// index against its table, the decompressed size against 1024 times the
// compressed size (plus 1 MiB; `save` stores a body raw rather than exceed
// that), and rejects trailing bytes; the document then checks every
// dependency and object reference as it applies the changes, and the
// recomputed heads against the stored ones. Nothing recurses on nesting.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "crdt/change.h"
#include "crdt/error.h"
#include "runtime/base/result.h"

namespace crdt {

inline constexpr std::uint8_t kFormatVersion = 1;

struct DecodedHistory {
  std::vector<ChangePtr> changes;  // hashed, in causal order
  Heads heads;                     // as stored
};

// `changes` in causal order (every dep before its dependents).
std::string encode_history(const std::vector<ChangePtr>& changes, const Heads& heads);

orvo::Expected<DecodedHistory, Error> decode_history(std::span<const std::uint8_t> bytes);

}  // namespace crdt
