/*
 * Implements the runtime's non-virtual defaults over an application's answers, and the dispatch
 * that lets the application take an action payload before the registry does.
 */
#include "runtime/ui/core/app_interface.h"

#include <algorithm>

#include "runtime/actions/dispatch.h"

namespace orvo {

std::set<std::string> AppInterface::operation_namespace_set() const {
  std::vector<std::string> names = operation_namespaces();
  return std::set<std::string>(names.begin(), names.end());
}

bool AppInterface::palette_has_key_bindings() const {
  std::vector<ControlBinding> bindings = palette_bindings();
  // Only bindings of kind Key count.
  return std::any_of(bindings.begin(), bindings.end(),
                     [](const ControlBinding& b) { return b.kind == ControlBinding::Kind::Key; });
}

BeginAnswer AppInterface::run_operation_now(OperationKind kind, std::string_view ns,
                                            std::span<const std::uint8_t> payload, const crdt::Document& document) {
  // Handled becomes completed with no results, an error becomes a failure carrying its message,
  // and anything else is not handled.
  RunAnswer answer = run_operation(kind, ns, payload, document);
  if (std::holds_alternative<RunHandled>(answer)) return BeginCompleted{};
  if (const auto* error = std::get_if<RunError>(&answer)) return BeginFailed{error->message};
  return BeginNotHandled{};
}

Expected<void, ActionError> perform_action_payload(AppInterface& app, State& state, const ActionRegistry& registry,
                                                   const EncodedAction& action, std::string_view app_id) {
  // The application's answer wins, failures included; only nothing falls through to
  // dispatch_encoded.
  if (std::optional<Expected<void, ActionError>> done = app.perform_action(state, action)) return std::move(*done);
  return dispatch_encoded(state, registry, action, nullptr, app_id, app.app_short_name());
}

}  // namespace orvo
