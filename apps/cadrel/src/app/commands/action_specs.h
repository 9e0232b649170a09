// How the application's commands become the runtime's ActionSpecs: a ready
// CadrelAction (kind Document) or CadrelOperation (kind View or Effect), or a
// builder that turns the user's one text argument into one.
//
// The records always serialise, so the encoders that stop the program on a
// failure only guard that invariant; the resource action builder and the
// parameter builders carry a failure in their answer instead. Builders never
// refuse bad text themselves: they build an action that validation refuses
// when it is dispatched. Plain values; any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "actions/action_records.h"
#include "actions/operation_records.h"
#include "runtime/actions/resource.h"

namespace cadrel {

// A Document spec carrying the encoded action; stops the program with
// "CadrelAction is serializable" when encoding fails.
orvo::ActionSpec encode_action(std::string_view action_id, std::string_view label, const CadrelAction& action);
// A spec of `kind` carrying the operation under "cadrel.operation"; stops the
// program with "CadrelOperation is always serializable" on failure. Exports
// are marked destructive (they may overwrite a file).
orvo::ActionSpec operation_action(std::string_view action_id, std::string_view label, orvo::OperationKind kind,
                                  const CadrelOperation& operation);
// As encode_action, but a failure is carried in the ActionSpec; "delete" is
// marked destructive.
orvo::ActionSpec resource_action(std::string_view action_id, std::string_view label, const CadrelAction& action);

// A Document spec whose action holds one write per cell: `make` builds it
// when the command is performed, from what it captured when the list was
// made, so listing commands over a large selection costs no more than over
// one cell. The number of `writes` is known from the selection's shape alone;
// over the limit of one action the command is refused as validation would
// refuse it, before any list is built.
orvo::ActionSpec deferred_action(std::string_view action_id, std::string_view label, std::uint64_t writes,
                                 std::function<CadrelAction()> make);

// The encoded action, or the framework's error.
orvo::Expected<orvo::EncodedAction, orvo::ActionError> try_encode_action(const CadrelAction& action);
orvo::Expected<orvo::EncodedAction, orvo::ActionError> try_encode_operation(const CadrelOperation& operation);

// The one text parameter "value" of a parameterised action.
orvo::ActionParameter value_parameter(std::string_view title, std::string_view help);
// The argument text; an absent argument is the empty text.
std::string_view argument_text(const orvo::ActionArgs& args);

}  // namespace cadrel
