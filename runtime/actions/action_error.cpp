/*
 * Builds the user-facing text of an ActionError by visiting its variant: a refusal passes its
 * message through unchanged, while each other case prefixes its detail with the step that failed.
 */
#include "runtime/actions/action_error.h"

#include "runtime/base/overloaded.h"

namespace orvo {

std::string ActionError::text() const {
  return std::visit(
      Overloaded{
          [](const Refused& e) { return e.message; },
          [](const Decode& e) { return "could not decode a " + e.type_id + " payload: " + e.source; },
          [](const Encode& e) { return "could not encode the action: " + e.message; },
          [](const UnknownType& e) { return "no decoder is registered for action kind " + e.type_id; },
          [](const Document& e) { return "document error: " + e.message; },
      },
      kind);
}

}  // namespace orvo
