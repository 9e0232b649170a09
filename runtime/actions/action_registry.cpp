/*
 * Stores one decoder per kind in an ordered map and decodes an encoded action by looking up its
 * kind. Because the map is ordered, kinds() lists them in ascending order.
 */
#include "runtime/actions/action_registry.h"

#include <cassert>
#include <utility>

namespace orvo {

void ActionRegistry::register_kind(std::string_view kind, ActionDecoder decoder) {
  assert(decoder && "an action kind needs a decoder");
  // Replaces any earlier decoder for the same kind, so the size stays unchanged.
  decoders_.insert_or_assign(std::string(kind), std::move(decoder));
}

std::vector<std::string> ActionRegistry::kinds() const {
  std::vector<std::string> out;
  for (const auto& [kind, decoder] : decoders_) out.push_back(kind);
  return out;
}

Expected<TypedActionPtr, ActionError> ActionRegistry::decode(const EncodedAction& action) const {
  auto it = decoders_.find(action.kind);
  if (it == decoders_.end()) return unexpected(ActionError{ActionError::UnknownType{action.kind}});
  // The decoder's result, success or error, is returned as it is.
  return it->second(std::span<const std::uint8_t>(action.payload));
}

}  // namespace orvo
