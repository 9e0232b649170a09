// ActionRegistry: the runtime's map from an action kind text to the decoder
// that turns a payload of that kind into a TypedAction.
//
// An application registers its kinds once at launch, before any payload can
// arrive; registering a kind again replaces (and drops) the earlier decoder.
// Decoding an unregistered kind answers ActionError::UnknownType; a decoder's
// own failure (normally ActionError::Decode) is passed through unchanged.
//
// Owned by the runtime's App object; used on the main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/actions/encoded_action.h"
#include "runtime/actions/typed_action.h"

namespace orvo {

using ActionDecoder = std::function<Expected<TypedActionPtr, ActionError>(std::span<const std::uint8_t> payload)>;

class ActionRegistry {
 public:
  void register_kind(std::string_view kind, ActionDecoder decoder);
  bool has_kind(std::string_view kind) const { return decoders_.find(kind) != decoders_.end(); }
  std::size_t size() const { return decoders_.size(); }
  // The registered kinds in ascending order.
  std::vector<std::string> kinds() const;

  [[nodiscard]] Expected<TypedActionPtr, ActionError> decode(const EncodedAction& action) const;

 private:
  std::map<std::string, ActionDecoder, std::less<>> decoders_;
};

}  // namespace orvo
