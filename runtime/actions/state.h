// State: the runtime's state object, owner of the live document and of the
// history of the actions performed on it.
//
// A new State holds an empty document (no history, empty heads) with a fresh
// actor, an empty history and no pending reports. The runtime lends the
// document by reference to the application's poll, input and control
// operations; the application never keeps it. The executor (dispatch.h)
// appends one HistoryEntry per performed action and, through
// report_typed_action, one TypedActionReport that the frame loop takes to
// learn that the document changed.
//
// Owned by the runtime on the main thread; not shared with other threads
// (a worker gets a fork of the document, never the State).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "crdt/document.h"
#include "runtime/actions/action_context.h"
#include "runtime/actions/encoded_action.h"

namespace orvo {

struct HistoryEntry {
  ActionContext context;
  EncodedAction action;  // its debug text is made only when asked (history_debug_text)
  std::vector<std::uint8_t> actor;  // the bytes of the actor that performed it
  crdt::Heads heads_before;
  crdt::Heads heads_after;
  std::optional<std::string> replication_error;  // the transport's failure, if any
};

// What the runtime notes before a typed dispatch, so that it can report the
// change afterwards against the same starting point.
struct TypedActionBefore {
  crdt::Heads heads;
  std::size_t history_length = 0;
};

struct TypedActionReport {
  crdt::Heads heads_before;
  crdt::Heads heads_after;
};

class State {
 public:
  State() = default;
  explicit State(crdt::Document document) : document(std::move(document)) {}

  crdt::Document document;
  std::vector<HistoryEntry> history;

  // Reports since the frame loop last took them, oldest first.
  std::vector<TypedActionReport> take_reports() { return std::exchange(reports_, {}); }
  bool has_reports() const { return !reports_.empty(); }

 private:
  friend void report_typed_action(State&, const TypedActionBefore&, const crdt::Heads&);
  std::vector<TypedActionReport> reports_;
};

}  // namespace orvo
