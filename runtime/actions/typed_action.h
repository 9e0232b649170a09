// TypedAction: a decoded action behind the runtime's typed-action interface,
// so the executor can apply an application's action without knowing its type.
//
// The application derives one class per action kind and holds its own record
// inside. The operations, in order: a debug text for logs and dumps; apply,
// which validates the whole action and only then writes it into the
// document (a refusal must leave the document untouched); and whether the
// action merges into the previous history entry instead of making its own.
//
// Ownership: the executor borrows a TypedAction for one dispatch; decoders
// hand them out as unique_ptr. Threads: used on the thread that owns the
// document. Failures are returned as ActionError, never thrown.
#pragma once

#include <memory>
#include <string>

#include "crdt/document.h"
#include "runtime/actions/action_error.h"
#include "runtime/base/result.h"

namespace orvo {

class TypedAction {
 public:
  virtual ~TypedAction() = default;

  virtual std::string debug_text() const = 0;
  [[nodiscard]] virtual Expected<void, ActionError> apply(crdt::Document& document) const = 0;
  // True when this action extends the previous history entry of the same
  // label and resource rather than starting a new one.
  virtual bool merges_with_previous() const { return false; }
};

using TypedActionPtr = std::unique_ptr<TypedAction>;

}  // namespace orvo
