/*
 * Performs decoded actions on the document and records them in the state's history.
 * dispatch_encoded decodes through the registry and takes the caller's ActionContext or builds
 * one. dispatch_by_with_context then applies the action, replicates the change and appends or
 * merges a history entry. Last, a report of the heads before and after is added. A failed
 * replication does not fail the dispatch; its error is kept on the history entry.
 */
#include "runtime/actions/dispatch.h"

#include <cctype>
#include <utility>

namespace orvo {

std::optional<TypedActionBefore> typed_action_before(State& state) {
  // Always returns a value: the heads and history size captured before the action runs.
  return TypedActionBefore{state.document.heads(), state.history.size()};
}

Expected<void, ActionError> dispatch_by_with_context(State& state, const TypedAction& action,
                                                     const EncodedAction& encoded, Transport& transport,
                                                     std::span<const std::uint8_t> actor,
                                                     const ActionContext& context) {
  crdt::Heads before = state.document.heads();
  // A failed apply returns before replication or history, so the history stays unchanged.
  if (auto applied = action.apply(state.document); !applied) return unexpected(std::move(applied).error());
  crdt::Heads after = state.document.heads();  // commits the action as one change

  std::optional<std::string> replication_error;
  // The action is already applied, so a replication error is stored on the entry rather than
  // returned.
  if (auto sent = transport.replicate(ReplicatedChange{encoded, actor, before, after}); !sent)
    replication_error = std::move(sent).error();

  // Merges only when the action asks for it, the context matches, and the last entry ended at the
  // heads this action started from. The merged entry keeps its own heads before and actor, and
  // takes the newest encoded action and heads after. An earlier replication error stays unless a
  // new one replaces it.
  if (action.merges_with_previous() && !state.history.empty() && state.history.back().context == context &&
      state.history.back().heads_after == before) {
    HistoryEntry& last = state.history.back();
    last.action = encoded;
    last.heads_after = std::move(after);
    if (replication_error) last.replication_error = std::move(replication_error);
    return {};
  }
  state.history.push_back(HistoryEntry{context, encoded, std::vector<std::uint8_t>(actor.begin(), actor.end()), std::move(before),
                                       std::move(after), std::move(replication_error)});
  return {};
}

Expected<std::string, ActionError> history_debug_text(const HistoryEntry& entry, const ActionRegistry& registry) {
  auto decoded = registry.decode(entry.action);
  if (!decoded) return unexpected(std::move(decoded).error());
  return (*decoded)->debug_text();
}

void report_typed_action(State& state, const TypedActionBefore& before, const crdt::Heads& heads_after) {
  state.reports_.push_back(TypedActionReport{before.heads, heads_after});
}

ActionContext runtime_action_context(const TypedAction& action, std::string_view kind, std::string_view app_id,
                                     std::string_view display_name) {
  std::string debug = action.debug_text();
  std::size_t end = 0;
  while (end < debug.size() && (std::isalnum(static_cast<unsigned char>(debug[end])) || debug[end] == '_')) ++end;
  std::string label = end == 0 ? std::string("Update") : humanize_identifier(std::string_view(debug).substr(0, end));
  // The resource id and kind are both the action kind, and its label is the display name.
  return ActionContext{std::move(label), ResourceRef{std::string(kind), std::string(display_name), std::string(kind)},
                       std::string(app_id), std::string(display_name)};
}

Expected<void, ActionError> dispatch_encoded(State& state, const ActionRegistry& registry,
                                             const EncodedAction& encoded, const ActionContext* context,
                                             std::string_view app_id, std::string_view display_name) {
  auto decoded = registry.decode(encoded);
  if (!decoded) return unexpected(std::move(decoded).error());
  const TypedAction& action = **decoded;
  // A context given by the caller takes precedence over one built from the action.
  ActionContext own = context ? *context : runtime_action_context(action, encoded.kind, app_id, display_name);
  std::optional<TypedActionBefore> before = typed_action_before(state);
  const crdt::ActorId& actor = state.document.actor();
  LocalTransport transport;
  auto done = dispatch_by_with_context(state, action, encoded, transport, actor.bytes, own);
  if (!done) return done;
  // The heads are read after the dispatch, so the report spans the whole change.
  if (before) report_typed_action(state, *before, state.document.heads());
  return {};
}

}  // namespace orvo
