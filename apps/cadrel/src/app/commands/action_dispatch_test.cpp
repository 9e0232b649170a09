/*
 * Exercises the application's dispatch of CadrelActions from start to finish on an AppFixture.
 * Each dispatched edit adds one labelled history entry and updates the grid view. It also sets a
 * dispatch report that keeps the heads from before the first edit until it is taken. Payloads the
 * runtime holds go through the same path once the registered decoder turns them into actions,
 * while a decode failure or a validation refusal leaves document, history and report as they were.
 * Pending grid edits become one SetCells of the active sheet before commit, and the last test
 * checks that encoding and decoding agree on the compact JSON.
 */
#include "app/commands/action_dispatch.h"

#include <gtest/gtest.h>

#include "actions/record_json.h"
#include "app/commands/action_kind.h"
#include "app/commands/action_labels.h"
#include "app/app_fixture.h"
#include "doc/sheet_cells.h"
#include "runtime/actions/dispatch.h"
#include "runtime/ui/drivers/launch_record.h"

namespace cadrel {
namespace {

using testing::kAlpha;
using testing::kBeta;

class Dispatch : public testing::AppFixture {};

TEST_F(Dispatch, RecordsLabelledHistoryAndKeepsTheFirstReport) {
  // Captured before any edit, so both the first entry's heads_before and the report can be
  // compared with the state before both edits.
  crdt::Heads start = state.document.heads();
  set_cells(kAlpha, {CellWrite{0, 0, "1", std::nullopt}});
  // Two cells in one call make one SetCells and so one history entry, whose resource label counts
  // the writes and whose id names only the sheet.
  set_cells(kAlpha, {CellWrite{1, 0, "2", std::nullopt}, CellWrite{2, 0, "3", std::nullopt}});
  ASSERT_EQ(state.history.size(), 2u);
  EXPECT_EQ(state.history[0].context.label, "Edit range");
  EXPECT_EQ(state.history[1].context.resource, (orvo::ResourceRef{std::string("cadrel.range:") + kAlpha, "2 cells",
                                                                    "cadrel.range"}));
  EXPECT_EQ(state.history[0].action.kind, "cadrel.action");
  EXPECT_EQ(state.history[0].heads_before, start);
  // The entry's text is made when read, and reads as the action's own.
  orvo::ActionRegistry registry;
  // history_debug_text needs the decoder for the entry's kind; a registry holding only that
  // decoder is enough.
  register_action_decoder(registry);
  EXPECT_EQ(orvo::history_debug_text(state.history[1], registry).value(),
            action_debug_text(SetCells{0, kAlpha, {CellWrite{1, 0, "2", std::nullopt}, CellWrite{2, 0, "3", std::nullopt}}}));
  // The report keeps the heads from before the first edit until taken.
  EXPECT_EQ(app.take_dispatch_report(), start);
  // Taking the report clears it, so a second take finds nothing.
  EXPECT_EQ(app.take_dispatch_report(), std::nullopt);
  // The state's own reports are kept apart from the dispatch report: one per dispatched edit, two
  // here.
  EXPECT_EQ(state.take_reports().size(), 2u);
}

// A payload that the runtime holds (a palette entry, a script line) is
// performed through the application's own dispatch: the same history label
// and resource as the application's own edit, the same report, and the view
// shows the edit at once.
TEST_F(Dispatch, PayloadsTheRuntimePerformsAreLabelledAsTheApplicationsOwn) {
  orvo::App runtime;
  register_action_decoder(runtime.action_registry_mut());
  crdt::Heads start = state.document.heads();
  // Writes A1 = 1, A2 = 2 and A3 = A1+A2 on kAlpha; the formula shows whether the view recomputed
  // after dispatch.
  const std::string payload = std::string(R"({"SetCells":{"sheet":0,"sheet_id":")") + kAlpha +
                              R"(","cells":[{"col":0,"row":0,"raw":"1","fmt":null},)"
                              R"({"col":0,"row":1,"raw":"2","fmt":null},{"col":0,"row":2,"raw":"=A1+A2","fmt":null}]}})";
  auto done = orvo::perform_action_payload(app, state, runtime.action_registry(),
                                           orvo::EncodedAction::from_text(kActionKind, payload), kAppId);
  ASSERT_TRUE(done) << done.error().text();
  ASSERT_EQ(state.history.size(), 1u);
  // Compared with the label the application gives the same decoded action, so the runtime path and
  // the application path must agree.
  EXPECT_EQ(state.history[0].context, action_history_label(std::get<SetCells>(*action_from_json(payload))));
  EXPECT_EQ(state.history[0].context.label, "Edit range");
  EXPECT_EQ(state.history[0].context.resource,
            (orvo::ResourceRef{std::string("cadrel.range:") + kAlpha, "3 cells", "cadrel.range"}));
  EXPECT_EQ(app.take_dispatch_report(), start);
  ASSERT_NE(app.grid.cell_value_at({0, 2}), nullptr);
  // {0, 2} is column 0, row 2, that is A3; 1 + 2 gives 3.0.
  EXPECT_EQ(*app.grid.cell_value_at({0, 2}), CellValue(3.0));

  // A payload that does not decode is the decoder's error, and nothing else happens.
  auto bad = orvo::perform_action_payload(app, state, runtime.action_registry(),
                                          orvo::EncodedAction::from_text(kActionKind, "{"), kAppId);
  ASSERT_FALSE(bad);
  EXPECT_TRUE(std::holds_alternative<orvo::ActionError::Decode>(bad.error().kind));
  // The failed decode added no entry; the count is still the one from the good payload.
  EXPECT_EQ(state.history.size(), 1u);
}

TEST_F(Dispatch, RefusedActionChangesNothing) {
  crdt::Heads start = state.document.heads();
  // The sheet id names no sheet, so validation refuses the whole action before anything is
  // written.
  auto refused = dispatch_cadrel_action(app, state, SetCells{0, "no-such-sheet", {CellWrite{0, 0, "1", std::nullopt}}});
  ASSERT_FALSE(refused);
  // A non-null refusal() tells a validation refusal apart from a decode error.
  EXPECT_NE(refused.error().refusal(), nullptr);
  EXPECT_EQ(state.document.heads(), start);
  EXPECT_TRUE(state.history.empty());
  EXPECT_EQ(app.take_dispatch_report(), std::nullopt);
}

TEST_F(Dispatch, CommittedEditsBecomeOneSetCellsOfTheActiveSheet) {
  // Moving to sheet 1 and syncing the view makes kBeta the sheet that the pending edits target.
  app.active_sheet = 1;
  sync_from_document(app, state.document);
  std::vector<PendingCellWrite> pending = {
      {{0, 0}, "12%"},         // parsed: a percentage keeps its format
      {{1, 0}, "42"},          // parsed as General: no format
      {{2, 0}, std::nullopt},  // skipped
      {{3, 0}, ""},            // cleared: empty input, no format
      {{4, 0}, "=A1*2"},
  };
  // Five pending entries with one lacking input give four writes in their given order, so index 2
  // is the cleared cell at column 3.
  std::optional<SetCells> action = cell_writes_action(app, pending);
  ASSERT_TRUE(action);
  EXPECT_EQ(action->sheet, 1u);
  EXPECT_EQ(action->sheet_id, kBeta);
  ASSERT_EQ(action->cells.size(), 4u);
  // "12%" is stored as its number, 0.12, with the percent format key beside it.
  EXPECT_EQ(action->cells[0].raw, "0.12");
  EXPECT_EQ(action->cells[0].fmt, "percent");
  EXPECT_EQ(action->cells[1].raw, "42");
  EXPECT_EQ(action->cells[1].fmt, std::nullopt);
  EXPECT_EQ(action->cells[2].col, 3u);
  EXPECT_EQ(action->cells[2].raw, "");
  EXPECT_EQ(action->cells[2].fmt, std::nullopt);

  ASSERT_TRUE(commit_cell_writes(app, state, pending));
  // The formula in E1 is kept as typed; its value reads A1 = 0.12 and so is 0.24.
  EXPECT_EQ(read_cell_raw(state.document, 1, {4, 0}), "=A1*2");
  const CellValue* value = app.grid.cell_value_at({4, 0});
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(*value, CellValue(0.24));

  std::size_t before = state.history.size();
  // A list whose only entry has no input still counts as success, but builds and dispatches no
  // action.
  EXPECT_TRUE(commit_cell_writes(app, state, std::vector<PendingCellWrite>{{{0, 0}, std::nullopt}}));
  EXPECT_EQ(state.history.size(), before);  // nothing to commit, nothing dispatched
}

TEST(ActionKind, RegistersTheDecoderAndReplacesAnEarlierOne) {
  orvo::ActionRegistry registry;
  // A decoder that refuses everything; if it survived the later registration the decode below
  // would fail.
  registry.register_kind(kActionKind, [](std::span<const std::uint8_t>) -> orvo::Expected<orvo::TypedActionPtr, orvo::ActionError> {
    return orvo::unexpected(orvo::ActionError::refused("old decoder"));
  });
  register_action_decoder(registry);
  auto decoded = registry.decode(orvo::EncodedAction::from_text(kActionKind, R"({"AddSheet":{"name":"X","new_sheet_id":"n"}})"));
  ASSERT_TRUE(decoded);
  // Debug text is the action's record form, not its JSON.
  EXPECT_EQ((*decoded)->debug_text(), R"(AddSheet { name: "X", new_sheet_id: "n" })");

  // An unknown variant name fails as Decode, carrying the kind and a non-empty parser message.
  auto bad = registry.decode(orvo::EncodedAction::from_text(kActionKind, R"({"Nope":{}})"));
  ASSERT_FALSE(bad);
  const auto* decode = std::get_if<orvo::ActionError::Decode>(&bad.error().kind);
  ASSERT_NE(decode, nullptr);
  EXPECT_EQ(decode->type_id, "cadrel.action");
  EXPECT_FALSE(decode->source.empty());

  auto encoded = encode_for_dispatch(kActionKind, AddSheet{"X", "n"});
  ASSERT_TRUE(encoded);
  // The encoder writes the same compact JSON the decoder reads.
  EXPECT_EQ(encoded->payload_text(), R"({"AddSheet":{"name":"X","new_sheet_id":"n"}})");
}

}  // namespace
}  // namespace cadrel
