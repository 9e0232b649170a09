// Resources and their actions: how an application describes what it can do,
// for the command palette, for search results and for outside callers.
//
// A Resource (id, kind, label) carries ActionSpecs and child resources; the
// tree is rebuilt on request and never kept. An ActionSpec is either ready
// (an EncodedAction), or a builder that turns the user's ActionArgs into
// one, or an encoding failure carried to the moment the action is chosen.
// `flatten` lists every action of a tree in tree order: a resource's own
// actions first, then each child's, depth first. ActionAddress names one
// action of one resource as a single text (used as a search result's target).
//
// Plain values (builders are copyable callables); any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "runtime/actions/action_error.h"
#include "runtime/actions/encoded_action.h"
#include "runtime/base/result.h"

namespace orvo {

// How an action or operation touches the application: Document actions
// change the document, Effect operations reach outside (files), View
// operations change only what is shown.
enum class OperationKind : std::uint8_t { Document, Effect, View };

// "Document", "Effect", "View".
std::string_view operation_kind_name(OperationKind kind);
std::optional<OperationKind> operation_kind_from_name(std::string_view name);

// The arguments the runtime collected for a parameterised action.
struct ActionArgs {
  std::map<std::string, std::string, std::less<>> values;

  // The text under "value", else under "path"; nothing when neither is given.
  std::optional<std::string_view> text() const;
};

// One text parameter of an action.
struct ActionParameter {
  std::string key;    // "value" or "path"
  std::string title;  // "Cell reference"
  std::string help;   // "e.g. B12"
  bool optional = false;
  friend bool operator==(const ActionParameter&, const ActionParameter&) = default;
};

// What the runtime asks the user for before building the action.
struct InputDescription {
  std::string key;
  std::string title;
  std::string placeholder;
  bool required = true;
  friend bool operator==(const InputDescription&, const InputDescription&) = default;
};
std::optional<InputDescription> derive_input(const std::optional<ActionParameter>& parameter);

using ActionBuilder = std::function<Expected<EncodedAction, ActionError>(const ActionArgs& args)>;

// How the runtime runs an operation: at once, or begun and awaited.
enum class Execution : std::uint8_t { Immediate, Lifecycle };
// What the runtime expects back: nothing, or an outcome to report.
enum class Returns : std::uint8_t { Nothing, Outcome };

struct ActionSpec {
  std::string action_id;
  std::string label;
  OperationKind kind = OperationKind::Document;
  std::variant<EncodedAction, ActionBuilder, ActionError> payload;
  std::optional<ActionParameter> parameter;
  bool is_destructive = false;
  Execution execution_mode = Execution::Immediate;
  Returns return_mode = Returns::Nothing;

  ActionSpec destructive() && {
    is_destructive = true;
    return std::move(*this);
  }
  ActionSpec execution(Execution mode) && {
    execution_mode = mode;
    return std::move(*this);
  }
  ActionSpec returns(Returns mode) && {
    return_mode = mode;
    return std::move(*this);
  }

  // The encoded action for these arguments: the ready one, the builder's
  // answer, or the carried failure.
  [[nodiscard]] Expected<EncodedAction, ActionError> encode(const ActionArgs& args) const;
};

// An encoded operation as a builder answers it: operations are never of kind
// Document, so asking for that is an encoding failure.
[[nodiscard]] Expected<EncodedAction, ActionError> enforce_operation_type(EncodedAction operation,
                                                                          OperationKind kind);

struct Resource {
  std::string id;
  std::string kind;
  std::string label;
  std::vector<ActionSpec> actions;
  std::vector<Resource> children;

  Resource with_action(ActionSpec action) && {
    actions.push_back(std::move(action));
    return std::move(*this);
  }
  Resource with_child(Resource child) && {
    children.push_back(std::move(child));
    return std::move(*this);
  }
};

// One action of a flattened tree with the resource it belongs to.
struct FlatAction {
  std::string resource_id;
  std::string resource_kind;
  std::string resource_label;
  ActionSpec action;
};
std::vector<FlatAction> flatten(const Resource& root);

// (resource id, action id) as one text: "resource#action", with "%" and "#"
// inside either part written as "%25" and "%23", so any ids round-trip.
struct ActionAddress {
  std::string resource;
  std::string action;

  std::string encode() const;
  static std::optional<ActionAddress> decode(std::string_view text);
  friend bool operator==(const ActionAddress&, const ActionAddress&) = default;
};

}  // namespace orvo
