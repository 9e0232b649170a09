// The action kind "cadrel.action": the CadrelAction behind the runtime's
// typed-action interface, its payload decoder and its encoder.
//
// A CadrelTypedAction owns its action; applying it validates the whole
// action and then writes it (apply_cadrel_action). The decoder reads the
// compact JSON payload; a payload that does not decode is
// ActionError::Decode with type_id "cadrel.action" and the JSON error.
// Registration happens once at launch. Main thread (the document's).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "actions/action_records.h"
#include "actions/operation_records.h"  // kOperationNamespace
#include "runtime/actions/action_registry.h"
#include "runtime/actions/encoded_action.h"

namespace cadrel {

inline constexpr std::string_view kActionKind = "cadrel.action";

class CadrelTypedAction final : public orvo::TypedAction {
 public:
  explicit CadrelTypedAction(CadrelAction action) : action_(std::move(action)) {}

  std::string debug_text() const override;
  orvo::Expected<void, orvo::ActionError> apply(crdt::Document& document) const override;
  bool merges_with_previous() const override { return false; }

  const CadrelAction& action() const { return action_; }

 private:
  CadrelAction action_;
};

orvo::Expected<orvo::TypedActionPtr, orvo::ActionError> decode_action_payload(std::span<const std::uint8_t> payload);
void register_action_kind(orvo::ActionRegistry& registry, std::string_view kind);
void register_action_decoder(orvo::ActionRegistry& registry);
orvo::Expected<orvo::EncodedAction, orvo::ActionError> encode_for_dispatch(std::string_view kind,
                                                                           const CadrelAction& action);

}  // namespace cadrel
