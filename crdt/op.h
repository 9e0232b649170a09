// Operations: the smallest unit of history. Internal to the library.
//
// Every write is one operation. Its id is implicit (the change's start
// counter plus its position in the change, with the change's author); ids
// inside it (object, element, predecessors) index the actor table of the
// change that holds it.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "crdt/ids.h"
#include "crdt/value.h"

namespace crdt {

// What a put or an insert writes: a scalar, or a new empty object (its id
// is the operation's own id). The first seven alternatives are those of
// `Scalar`, in the same order.
using OpValue =
    std::variant<Null, bool, std::int64_t, std::uint64_t, double, std::string, Bytes, ObjType>;

// The codes are written to files; never renumber them.
enum class OpAction : std::uint8_t {
  PutKey = 0,      // map: set `key` to `value`, superseding `pred`
  DeleteKey = 1,   // map: remove the values `pred` under `key`
  Insert = 2,      // list: a new element holding `value` after `elem`
  DeleteElem = 3,  // list: remove the values `pred` of element `elem`
};
inline constexpr std::uint8_t kOpActionCount = 4;

inline bool is_list_action(OpAction a) {
  return a == OpAction::Insert || a == OpAction::DeleteElem;
}
inline bool has_value(OpAction a) { return a == OpAction::PutKey || a == OpAction::Insert; }

struct Op {
  OpAction action = OpAction::PutKey;
  OpId obj;                // counter 0: the root map
  std::string key;         // map actions
  ElemId elem;             // list actions
  OpValue value;           // PutKey and Insert
  std::vector<OpId> pred;  // the values this operation supersedes
};

OpValue to_op_value(Scalar scalar);

}  // namespace crdt
