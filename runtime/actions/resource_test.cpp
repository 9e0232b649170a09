/*
 * Checks the resource description helpers: flattening order, the ActionSpec modifiers, encoding
 * through each payload alternative, input derivation, operation-kind names, address round-trips
 * and refusals, and the labels humanize_identifier makes.
 */
#include "runtime/actions/resource.h"

#include <gtest/gtest.h>

#include "runtime/actions/action_context.h"

namespace orvo {
namespace {

// A spec with a ready payload of kind "k" and payload "p"; only the id varies.
ActionSpec ready(std::string id) {
  return ActionSpec{std::move(id), "label", OperationKind::Document, EncodedAction::from_text("k", "p"), {}};
}

TEST(Flatten, ListsOwnActionsFirstThenChildrenDepthFirst) {
  // Actions and children are added interleaved, yet r2 is listed before a's subtree, because each
  // resource's own actions come first.
  Resource root = Resource{"root", "k.root", "Root", {}, {}}
                      .with_action(ready("r1"))
                      .with_child(Resource{"a", "k.child", "A", {}, {}}
                                      .with_action(ready("a1"))
                                      .with_child(Resource{"a.x", "k.leaf", "AX", {}, {}}.with_action(ready("ax1")))
                                      .with_action(ready("a2")))
                      .with_child(Resource{"b", "k.child", "B", {}, {}}.with_action(ready("b1")))
                      .with_action(ready("r2"));
  std::vector<std::string> order;
  for (const FlatAction& flat : flatten(root)) order.push_back(flat.resource_id + "/" + flat.action.action_id);
  EXPECT_EQ(order, (std::vector<std::string>{"root/r1", "root/r2", "a/a1", "a/a2", "a.x/ax1", "b/b1"}));
}

TEST(ActionSpecs, MarksBuildersAndCarriedFailures) {
  // The modifiers take an rvalue, so they chain on the temporary returned by ready.
  ActionSpec spec = ready("delete").destructive().execution(Execution::Lifecycle).returns(Returns::Outcome);
  EXPECT_TRUE(spec.is_destructive);
  EXPECT_EQ(spec.execution_mode, Execution::Lifecycle);
  EXPECT_EQ(spec.return_mode, Returns::Outcome);

  ActionSpec built{"rename", "Rename", OperationKind::Document,
                   ActionBuilder([](const ActionArgs& args) -> Expected<EncodedAction, ActionError> {
                     return EncodedAction::from_text("k", args.text().value_or("<none>"));
                   }),
                   ActionParameter{"value", "Name", "sheet name…", false}};
  ActionArgs args;
  EXPECT_EQ(built.encode(args)->payload_text(), "<none>");
  args.values["path"] = "/tmp/x";
  EXPECT_EQ(built.encode(args)->payload_text(), "/tmp/x");
  args.values["value"] = "v";
  EXPECT_EQ(built.encode(args)->payload_text(), "v");  // "value" wins over "path"
  // optional false becomes required true, and the help becomes the placeholder.
  EXPECT_EQ(derive_input(built.parameter), (InputDescription{"value", "Name", "sheet name…", true}));
  EXPECT_FALSE(derive_input(std::nullopt));

  // The carried error comes back unchanged at each encode.
  ActionSpec failed{"x", "X", OperationKind::Document, ActionError{ActionError::Encode{"broken"}}, {}};
  ASSERT_FALSE(failed.encode({}));
  EXPECT_EQ(failed.encode({}).error(), (ActionError{ActionError::Encode{"broken"}}));

  EXPECT_TRUE(enforce_operation_type(EncodedAction::from_text("op", "{}"), OperationKind::Effect));
  // Effect is accepted and Document is refused.
  EXPECT_FALSE(enforce_operation_type(EncodedAction::from_text("op", "{}"), OperationKind::Document));
}

TEST(OperationKinds, NamesRoundTrip) {
  for (OperationKind kind : {OperationKind::Document, OperationKind::Effect, OperationKind::View})
    EXPECT_EQ(operation_kind_from_name(operation_kind_name(kind)), kind);
  EXPECT_EQ(operation_kind_name(OperationKind::Effect), "Effect");
  // Lookup is case-sensitive, so a lower-case name does not match.
  EXPECT_FALSE(operation_kind_from_name("view"));
}

TEST(ActionAddresses, RoundTripAnyIdsAndRefuseMalformedText) {
  // The cases cover separators and escape signs inside ids, empty parts, and an id that already
  // looks like an escape.
  const ActionAddress cases[] = {
      {"cadrel.cell:s:1:2", "open"},
      {"a#b", "c%d"},
      {"", ""},
      {"%23", "#"},
  };
  for (const ActionAddress& address : cases) EXPECT_EQ(ActionAddress::decode(address.encode()), address);
  // Ids without "%" or "#" encode as the two ids joined by "#".
  EXPECT_EQ((ActionAddress{"cadrel.sheet:x", "open"}.encode()), "cadrel.sheet:x#open");
  EXPECT_FALSE(ActionAddress::decode("no-separator"));
  EXPECT_FALSE(ActionAddress::decode("a#b#c"));
  // "%2" followed by "#" is not a full escape, so the resource part fails.
  EXPECT_FALSE(ActionAddress::decode("a%2#b"));  // a cut escape
}

TEST(Humanize, TurnsIdentifiersIntoLabels) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"SetCommentResolved", "Set comment resolved"},
      {"ImportSheets", "Import sheets"},
      {"import_csv", "Import csv"},
      {"XMLExport", "XML export"},
      {"Sheet2Copy", "Sheet2 copy"},
      {"", ""},
  };
  // The cases cover camel case split into lower-case words after the first, underscores as spaces,
  // a capital run kept whole until the capital before a lower-case letter, digits kept with the
  // preceding word, and an empty identifier.
  for (auto [identifier, label] : cases) EXPECT_EQ(humanize_identifier(identifier), label) << identifier;
}

}  // namespace
}  // namespace orvo
