// A small typed action over the CRDT document for the framework's tests:
// puts one text under a root key, refusing an empty key.
#pragma once

#include <string>
#include <utility>

#include "runtime/actions/typed_action.h"

namespace orvo::testing {

class PutText final : public TypedAction {
 public:
  PutText(std::string key, std::string text, bool merges = false)
      : key_(std::move(key)), text_(std::move(text)), merges_(merges) {}

  std::string debug_text() const override { return "PutText { key: \"" + key_ + "\" }"; }
  Expected<void, ActionError> apply(crdt::Document& document) const override {
    if (key_.empty()) return unexpected(ActionError::refused("key is empty"));
    if (!document.put(crdt::kRoot, key_, crdt::Scalar(text_)))
      return unexpected(ActionError{ActionError::Document{"put failed"}});
    return {};
  }
  bool merges_with_previous() const override { return merges_; }

 private:
  std::string key_;
  std::string text_;
  bool merges_;
};

}  // namespace orvo::testing
