// The action executor: performs a typed action on the State's document and
// records it, with its context, in the State's history.
//
// dispatch_by_with_context applies the action (which validates everything
// before its first write), then commits and records a HistoryEntry with the
// heads before and after, and hands the change to the transport. A refusal
// answers the action's ActionError and records nothing; the document is as
// it was. A transport failure does not undo the local change: it is kept in
// the entry's `replication_error` and the dispatch still succeeds.
//
// typed_action_before / report_typed_action bracket a dispatch made by an
// application: the first notes the starting point, the second files a
// TypedActionReport that the frame loop takes (State::take_reports).
//
// dispatch_encoded is how the runtime itself performs an action it holds as
// a payload (a palette entry, a script line): decode through the registry,
// then the same executor with a LocalTransport.
//
// Main thread only; nothing here throws.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "runtime/actions/action_context.h"
#include "runtime/actions/action_registry.h"
#include "runtime/actions/state.h"
#include "runtime/actions/transport.h"

namespace orvo {

std::optional<TypedActionBefore> typed_action_before(State& state);

[[nodiscard]] Expected<void, ActionError> dispatch_by_with_context(State& state, const TypedAction& action,
                                                                   const EncodedAction& encoded,
                                                                   Transport& transport,
                                                                   std::span<const std::uint8_t> actor,
                                                                   const ActionContext& context);

void report_typed_action(State& state, const TypedActionBefore& before, const crdt::Heads& heads_after);

// The debug text of an entry's action, made from its payload when someone
// reads it: a dispatch formats none, as a large action's text costs about
// as much as writing it. The registry's decoding failure when it has none.
[[nodiscard]] Expected<std::string, ActionError> history_debug_text(const HistoryEntry& entry,
                                                                    const ActionRegistry& registry);

// The context the runtime gives an action it performs without one from the
// application: the label humanized from the leading name of the action's
// debug text ("SetCells { .. }" -> "Set cells"), the kind as resource.
ActionContext runtime_action_context(const TypedAction& action, std::string_view kind, std::string_view app_id,
                                     std::string_view display_name);

// `context` when given, else runtime_action_context with the two names.
[[nodiscard]] Expected<void, ActionError> dispatch_encoded(State& state, const ActionRegistry& registry,
                                                           const EncodedAction& encoded,
                                                           const ActionContext* context = nullptr,
                                                           std::string_view app_id = {},
                                                           std::string_view display_name = {});

}  // namespace orvo
