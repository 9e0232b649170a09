// The runtime's performer of a chosen command (a palette entry, or a
// headless {"command": [resource, action, argument]} line).
//
// The request names a resource and one of its actions; the performer asks
// the application for its resources again (so it performs what the
// document holds now; a resource outside the tree, such as a search match's
// cell, is resolved through the application's search providers, then the
// application), builds the action's payload from the argument, and
// then by the action's kind: a Document action is performed as every held
// payload is (perform_action_payload: the application's own dispatch, its
// history label and view update); a View or Effect action is begun as an
// operation under the payload's namespace and followed, frame by frame,
// until it has its outcome. One operation is followed at a time; a request
// that comes while one is pending waits for the next frame. A refusal is
// answered and also told to the application (command_refused), so that it
// can show it. Main thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "runtime/actions/action_error.h"
#include "runtime/actions/state.h"
#include "runtime/base/result.h"
#include "runtime/ui/core/app_interface.h"
#include "runtime/ui/drivers/launch_record.h"
#include "runtime/ui/core/ui_records.h"

namespace orvo {

// What performing a request came to.
struct CommandPerformed {};                          // a Document action applied
struct CommandBegun {};                              // an operation is followed
struct CommandRefused {
  std::string message;                               // no such action, a builder's or the dispatch's refusal
  std::string what;                                  // the action's label, or its id when there is no such action
};
using CommandAnswer = std::variant<CommandPerformed, CommandBegun, BeginCompleted, CommandRefused>;

class PalettePerformer {
 public:
  PalettePerformer(const ActionRegistry& registry, std::string app_id) : registry_(registry), app_id_(std::move(app_id)) {}

  CommandAnswer perform(AppInterface& app, State& state, const PaletteRequest& request);
  bool pending() const { return pending_.has_value(); }
  // The pending operation's outcome, once; cancel asks it to stop.
  std::optional<OperationOutcome> follow(AppInterface& app, bool cancel = false);
  // One frame's work: follow the pending operation, else take the
  // application's palette request and perform it.
  void tick(AppInterface& app, State& state);

 private:
  const ActionRegistry& registry_;
  std::string app_id_;
  CommandAnswer perform_found(AppInterface& app, State& state, const PaletteRequest& request);

  std::optional<OperationId> pending_;
  std::uint64_t counter_ = 0;
};

}  // namespace orvo
