/*
 * Wraps a CadrelAction in the runtime's TypedAction interface and converts it to and from the JSON
 * payload of kind kActionKind. The decoder views the payload bytes as text and parses them with
 * action_from_json, while the encoder copies serialize_action_json's output into the payload
 * bytes. Registration binds the decoder to a kind in a registry, and registering the same kind
 * again replaces the earlier decoder.
 */
#include "app/commands/action_kind.h"

#include <memory>
#include <string>

#include "actions/record_json.h"
#include "doc/action_apply.h"

namespace cadrel {

std::string CadrelTypedAction::debug_text() const { return action_debug_text(action_); }

orvo::Expected<void, orvo::ActionError> CadrelTypedAction::apply(crdt::Document& document) const {
  return apply_cadrel_action(action_, document);
}

orvo::Expected<orvo::TypedActionPtr, orvo::ActionError> decode_action_payload(std::span<const std::uint8_t> payload) {
  // The bytes are viewed as text without a copy; the view is used only while parsing.
  std::string_view text(reinterpret_cast<const char*>(payload.data()), payload.size());
  auto decoded = action_from_json(text);
  // Any parse failure becomes a Decode error naming kActionKind, with the parser's message as its
  // source.
  if (!decoded) return orvo::unexpected(orvo::ActionError::decode(kActionKind, decoded.error().text()));
  return orvo::TypedActionPtr(std::make_unique<CadrelTypedAction>(std::move(decoded).value()));
}

void register_action_kind(orvo::ActionRegistry& registry, std::string_view kind) {
  registry.register_kind(kind, &decode_action_payload);
}

void register_action_decoder(orvo::ActionRegistry& registry) { register_action_kind(registry, kActionKind); }

orvo::Expected<orvo::EncodedAction, orvo::ActionError> encode_for_dispatch(std::string_view kind,
                                                                           const CadrelAction& action) {
  // The JSON writer cannot fail on these records (record_json.h), so the
  // error side is never taken here; it stays in the signature for writers
  // that can.
  orvo::EncodedAction encoded;
  encoded.kind = std::string(kind);
  encoded.payload.reserve(128);
  std::string json = serialize_action_json(action);
  // The payload is a byte copy of the JSON text, so the returned action owns its bytes.
  encoded.payload.assign(json.begin(), json.end());
  return encoded;
}

}  // namespace cadrel
