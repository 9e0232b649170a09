/*
 * Checks the action executor using the PutText action. Each dispatch records one history entry
 * whose heads follow on from the previous entry. A refusal leaves both history and document
 * untouched, and a failing transport still keeps the local change. Merging actions fold into the
 * matching previous entry, the before/report pair files exactly one report, and dispatch_encoded
 * decodes through a registry and labels the entry from the debug text. Debug text is read back
 * through history_debug_text, using a registry that maps kind "t" to PutText.
 */
#include "runtime/actions/dispatch.h"

#include <gtest/gtest.h>

#include "runtime/actions/test_actions.h"

namespace orvo {
namespace {

// Only the label varies between calls, so contexts with equal labels also share the resource, and
// the merging test relies on that.
ActionContext context_labelled(std::string label) {
  return ActionContext{std::move(label), ResourceRef{"test.doc", "Doc", "test.doc"}, "org.example.test", "Test"};
}

// Decodes kind "t": the payload is the key of a PutText.
ActionRegistry put_text_registry() {
  ActionRegistry registry;
  registry.register_kind("t", [](std::span<const std::uint8_t> payload) -> Expected<TypedActionPtr, ActionError> {
    // The decoded action always writes "v" and takes its key from the payload, so its debug text
    // shows the payload: payload "a" reads as PutText { key: "a" }.
    return TypedActionPtr(std::make_unique<testing::PutText>(std::string(payload.begin(), payload.end()), "v"));
  });
  return registry;
}

// Answers every change with the error "offline", which the executor should keep in the entry's
// replication_error while the dispatch still succeeds.
class FailingTransport final : public Transport {
 public:
  Expected<void, std::string> replicate(const ReplicatedChange&) override { return unexpected(std::string("offline")); }
};

TEST(Executor, RecordsEachActionWithHeadsBeforeAndAfter) {
  State state;
  EXPECT_TRUE(state.document.heads().empty());
  LocalTransport transport;
  // These bytes go to each dispatch and are compared below with what the entry keeps.
  const auto& actor = state.document.actor().bytes;

  testing::PutText first("a", "1");
  ASSERT_TRUE(dispatch_by_with_context(state, first, EncodedAction::from_text("t", "a"), transport, actor,
                                       context_labelled("First")));
  testing::PutText second("b", "2");
  ASSERT_TRUE(dispatch_by_with_context(state, second, EncodedAction::from_text("t", "b"), transport, actor,
                                       context_labelled("Second")));

  ASSERT_EQ(state.history.size(), 2u);
  EXPECT_EQ(state.history[0].context.label, "First");
  EXPECT_TRUE(state.history[0].heads_before.empty());
  // The second dispatch starts where the first ended, because nothing else changes the document
  // between them.
  EXPECT_EQ(state.history[0].heads_after, state.history[1].heads_before);
  EXPECT_EQ(state.history[1].heads_after, state.document.heads());
  EXPECT_EQ(state.history[1].action, EncodedAction::from_text("t", "b"));
  EXPECT_EQ(state.history[1].actor, std::vector<std::uint8_t>(actor.begin(), actor.end()));
  const ActionRegistry registry = put_text_registry();
  // The text is made now from the stored payload "a", not captured when the action was dispatched.
  EXPECT_EQ(history_debug_text(state.history[0], registry).value(), "PutText { key: \"a\" }");
  EXPECT_EQ(history_debug_text(state.history[1], registry).value(), "PutText { key: \"b\" }");
  HistoryEntry unknown;
  unknown.action = EncodedAction::from_text("unknown", "b");
  // Kind "unknown" has no decoder, so the registry's decoding failure comes back instead of a
  // text.
  EXPECT_FALSE(history_debug_text(unknown, registry));
}

TEST(Executor, RefusalRecordsNothingAndLeavesTheDocument) {
  State state;
  LocalTransport transport;
  // An empty key makes PutText::apply refuse before any write.
  testing::PutText refused("", "x");
  auto result = dispatch_by_with_context(state, refused, EncodedAction::from_text("t", ""), transport, {},
                                         context_labelled("Refused"));
  ASSERT_FALSE(result);
  EXPECT_EQ(*result.error().refusal(), "key is empty");
  EXPECT_TRUE(state.history.empty());
  EXPECT_TRUE(state.document.heads().empty());
}

TEST(Executor, TransportFailureKeepsTheLocalChange) {
  State state;
  FailingTransport transport;
  testing::PutText action("a", "1");
  ASSERT_TRUE(dispatch_by_with_context(state, action, EncodedAction::from_text("t", "a"), transport, {},
                                       context_labelled("Put")));
  ASSERT_EQ(state.history.size(), 1u);
  // The failure text is recorded, yet the put under "a" is still in the document.
  EXPECT_EQ(state.history[0].replication_error, "offline");
  EXPECT_TRUE(state.document.get(crdt::kRoot, "a"));
}

TEST(Executor, MergingActionExtendsTheMatchingPreviousEntry) {
  State state;
  LocalTransport transport;
  testing::PutText first("a", "1", true);
  testing::PutText again("a", "2", true);
  testing::PutText other("a", "3", true);
  ASSERT_TRUE(dispatch_by_with_context(state, first, {}, transport, {}, context_labelled("Type")));
  // These are the heads before the first typing; merging must keep this starting point while
  // moving heads_after forward.
  crdt::Heads start = state.history[0].heads_before;
  ASSERT_TRUE(dispatch_by_with_context(state, again, EncodedAction::from_text("t", "again"), transport, {},
                                       context_labelled("Type")));
  ASSERT_EQ(state.history.size(), 1u);
  EXPECT_EQ(history_debug_text(state.history[0], put_text_registry()).value(), "PutText { key: \"again\" }")
      << "the merged entry reads as its latest action";
  EXPECT_EQ(state.history[0].heads_before, start);
  EXPECT_EQ(state.history[0].heads_after, state.document.heads());
  // A different label does not merge, so a second entry starts.
  ASSERT_TRUE(dispatch_by_with_context(state, other, {}, transport, {}, context_labelled("Other")));
  EXPECT_EQ(state.history.size(), 2u);
}

TEST(Executor, BeforeRecordAndReportBracketADispatch) {
  State state;
  LocalTransport transport;
  // Taken before the dispatch, so the report spans from the empty heads to the heads after it.
  auto before = typed_action_before(state);
  ASSERT_TRUE(before);
  testing::PutText action("a", "1");
  ASSERT_TRUE(dispatch_by_with_context(state, action, {}, transport, {}, context_labelled("Put")));
  report_typed_action(state, *before, state.document.heads());
  auto reports = state.take_reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_TRUE(reports[0].heads_before.empty());
  EXPECT_EQ(reports[0].heads_after, state.document.heads());
  // take_reports hands over the queue and leaves it empty.
  EXPECT_FALSE(state.has_reports());
}

TEST(Executor, DispatchEncodedDecodesAndLabelsFromTheDebugText) {
  State state;
  ActionRegistry registry;
  registry.register_kind("test.action", [](std::span<const std::uint8_t> payload) -> Expected<TypedActionPtr, ActionError> {
    return TypedActionPtr(std::make_unique<testing::PutText>(std::string(payload.begin(), payload.end()), "v"));
  });
  // No context is given, so the label comes from humanizing "PutText" into "Put text" and the
  // resource kind is the action's kind.
  ASSERT_TRUE(dispatch_encoded(state, registry, EncodedAction::from_text("test.action", "k")));
  ASSERT_EQ(state.history.size(), 1u);
  EXPECT_EQ(state.history[0].context.label, "Put text");
  EXPECT_EQ(state.history[0].context.resource.kind, "test.action");
  // dispatch_encoded also files one report for the frame loop.
  EXPECT_EQ(state.take_reports().size(), 1u);

  // Kind "nope" fails at decoding, before anything is applied or recorded.
  auto unknown = dispatch_encoded(state, registry, EncodedAction::from_text("nope", "k"));
  ASSERT_FALSE(unknown);
  EXPECT_EQ(state.history.size(), 1u);
}

}  // namespace
}  // namespace orvo
