/*
 * Turns the application's actions and operations into the runtime's ActionSpecs, each holding an
 * id, a label, an operation kind and a payload. Ready actions are encoded at once as kActionKind
 * JSON, and operations under kOperationNamespace. encode_action and operation_action end the
 * program if encoding fails, while resource_action stores the error in the spec. deferred_action
 * stores a builder that checks the write count and builds the action only when the command is
 * performed.
 */
#include "app/commands/action_specs.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "actions/cell_write_check.h"
#include "actions/record_json.h"
#include "app/commands/action_kind.h"
#include "app/commands/interchange_commands.h"

namespace cadrel {

namespace {

[[noreturn]] void stop(std::string_view message) {
  // Prints the message to standard error and aborts; reached only through expect_encoded on a
  // failed encoding.
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  std::abort();
}

orvo::EncodedAction expect_encoded(orvo::Expected<orvo::EncodedAction, orvo::ActionError> encoded,
                                   std::string_view message) {
  if (!encoded) stop(message);
  return std::move(*encoded);
}

bool is_export(const CadrelOperation& operation) {
  // Looks the command up by the operation's variant index; operations with no interchange command
  // give null and are not exports.
  const InterchangeCommand* command = interchange_command_of(operation.index());
  return command && command->direction == InterchangeDirection::Export;
}

}  // namespace

orvo::Expected<orvo::EncodedAction, orvo::ActionError> try_encode_action(const CadrelAction& action) {
  return encode_for_dispatch(kActionKind, action);
}

orvo::Expected<orvo::EncodedAction, orvo::ActionError> try_encode_operation(const CadrelOperation& operation) {
  // The JSON writer cannot fail on these records; the error side stays for
  // writers that can.
  return orvo::EncodedAction::from_text(kOperationNamespace, serialize_operation_json(operation));
}

orvo::ActionSpec encode_action(std::string_view action_id, std::string_view label, const CadrelAction& action) {
  return orvo::ActionSpec{std::string(action_id), std::string(label), orvo::OperationKind::Document,
                          expect_encoded(try_encode_action(action), "CadrelAction is serializable"), std::nullopt};
}

orvo::ActionSpec operation_action(std::string_view action_id, std::string_view label, orvo::OperationKind kind,
                                  const CadrelOperation& operation) {
  orvo::ActionSpec spec{std::string(action_id), std::string(label), kind,
                        expect_encoded(try_encode_operation(operation), "CadrelOperation is always serializable"),
                        std::nullopt};
  if (is_export(operation)) spec.is_destructive = true;
  return spec;
}

orvo::ActionSpec resource_action(std::string_view action_id, std::string_view label, const CadrelAction& action) {
  orvo::ActionSpec spec{std::string(action_id), std::string(label), orvo::OperationKind::Document, {}, std::nullopt};
  // The payload holds either the encoded action or the encoding error, so building this spec never
  // stops the program.
  if (auto encoded = try_encode_action(action))
    spec.payload = std::move(*encoded);
  else
    spec.payload = std::move(encoded.error());
  // Only the action id "delete" marks a resource action destructive.
  if (action_id == "delete") spec.is_destructive = true;
  return spec;
}

orvo::ActionSpec deferred_action(std::string_view action_id, std::string_view label, std::uint64_t writes,
                                 std::function<CadrelAction()> make) {
  return orvo::ActionSpec{std::string(action_id), std::string(label), orvo::OperationKind::Document,
                          orvo::ActionBuilder([writes, make = std::move(make)](const orvo::ActionArgs&)
                                                  -> orvo::Expected<orvo::EncodedAction, orvo::ActionError> {
                            // The count is checked before make() runs, so an oversized selection
                            // is refused without building its write list; the builder does not
                            // read its arguments.
                            if (writes > kMaxWritesPerAction) return orvo::unexpected(make_action_error(kTooManyCells));
                            return try_encode_action(make());
                          }),
                          std::nullopt};
}

orvo::ActionParameter value_parameter(std::string_view title, std::string_view help) {
  return orvo::ActionParameter{"value", std::string(title), std::string(help), false};
}

std::string_view argument_text(const orvo::ActionArgs& args) { return args.text().value_or(std::string_view()); }

}  // namespace cadrel
