/*
 * Implements the resource helpers: kind names by position in a fixed table, argument lookup,
 * ActionSpec encoding by payload alternative, depth-first flattening and the "resource#action"
 * address. Escaping writes "%" and "#" as "%25" and "%23", so an encoded address holds exactly one
 * bare "#", the separator, and decode splits there.
 */
#include "runtime/actions/resource.h"

#include <array>

namespace orvo {

namespace {

// Ordered as the OperationKind enumerators: a name is found by the enum's value, and a value by
// the name's position.
constexpr std::array<std::string_view, 3> kKindNames = {"Document", "Effect", "View"};

// Pushes a resource's own actions before recursing into its children, so the order is root
// actions, then each child subtree in turn.
void flatten_into(const Resource& resource, std::vector<FlatAction>& out) {
  for (const ActionSpec& action : resource.actions)
    out.push_back(FlatAction{resource.id, resource.kind, resource.label, action});
  for (const Resource& child : resource.children) flatten_into(child, out);
}

// Other bytes pass unchanged, so "a#b" becomes "a%23b" and "%23" becomes "%2523".
void append_escaped(std::string& out, std::string_view part) {
  for (char c : part) {
    if (c == '%') out += "%25";
    else if (c == '#') out += "%23";
    else out.push_back(c);
  }
}

// Undoes append_escaped; any "%" not followed by "25" or "23", including one cut short at the end,
// fails the whole part.
std::optional<std::string> unescape(std::string_view part) {
  std::string out;
  out.reserve(part.size());
  for (std::size_t i = 0; i < part.size(); ++i) {
    if (part[i] != '%') {
      out.push_back(part[i]);
      continue;
    }
    // substr clamps at the end, so a trailing "%2" gives a two-byte code that matches neither
    // escape.
    std::string_view code = part.substr(i, 3);
    if (code == "%25") out.push_back('%');
    else if (code == "%23") out.push_back('#');
    else return std::nullopt;
    // Together with the loop's ++i, this moves past all three bytes of the escape.
    i += 2;
  }
  return out;
}

}  // namespace

std::string_view operation_kind_name(OperationKind kind) { return kKindNames[static_cast<std::size_t>(kind)]; }

// An exact, case-sensitive match: "view" finds nothing.
std::optional<OperationKind> operation_kind_from_name(std::string_view name) {
  for (std::size_t i = 0; i < kKindNames.size(); ++i)
    if (kKindNames[i] == name) return static_cast<OperationKind>(i);
  return std::nullopt;
}

std::optional<std::string_view> ActionArgs::text() const {
  // "value" is tried first, so it wins when both keys are set.
  for (std::string_view key : {std::string_view("value"), std::string_view("path")}) {
    auto it = values.find(key);
    if (it != values.end()) return std::string_view(it->second);
  }
  return std::nullopt;
}

std::optional<InputDescription> derive_input(const std::optional<ActionParameter>& parameter) {
  if (!parameter) return std::nullopt;
  // required is the inverse of optional, and the help text becomes the placeholder.
  return InputDescription{parameter->key, parameter->title, parameter->help, !parameter->optional};
}

Expected<EncodedAction, ActionError> ActionSpec::encode(const ActionArgs& args) const {
  // The ready action is copied out, so the spec can be encoded again.
  if (const auto* ready = std::get_if<EncodedAction>(&payload)) return *ready;
  if (const auto* builder = std::get_if<ActionBuilder>(&payload)) return (*builder)(args);
  return unexpected(std::get<ActionError>(payload));
}

Expected<EncodedAction, ActionError> enforce_operation_type(EncodedAction operation, OperationKind kind) {
  if (kind == OperationKind::Document)
    return unexpected(ActionError{ActionError::Encode{"an operation cannot be of kind Document"}});
  return operation;
}

std::vector<FlatAction> flatten(const Resource& root) {
  std::vector<FlatAction> out;
  flatten_into(root, out);
  return out;
}

std::string ActionAddress::encode() const {
  std::string out;
  out.reserve(resource.size() + action.size() + 1);
  append_escaped(out, resource);
  out.push_back('#');
  append_escaped(out, action);
  return out;
}

std::optional<ActionAddress> ActionAddress::decode(std::string_view text) {
  std::size_t hash = text.find('#');
  // Rejects text with no "#" or with a second one.
  if (hash == std::string_view::npos || text.find('#', hash + 1) != std::string_view::npos) return std::nullopt;
  auto resource = unescape(text.substr(0, hash));
  auto action = unescape(text.substr(hash + 1));
  // One bad escape in either part rejects the whole address.
  if (!resource || !action) return std::nullopt;
  return ActionAddress{std::move(*resource), std::move(*action)};
}

}  // namespace orvo
