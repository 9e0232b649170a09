#include "app/commands/operation_state.h"

#include <gtest/gtest.h>

namespace cadrel {
namespace {

orvo::OperationId op_id(std::uint8_t n) {
  orvo::OperationId id;
  id.bytes[15] = n;
  return id;
}

orvo::portal::PendingPick open_pick() { return orvo::make_channel<orvo::portal::PickAnswer>().second; }

InterchangeResult import_result() {
  return InterchangeResult{InterchangeDirection::Import, InterchangeFormat::Csv, 1, "/tmp/a.csv", ImportedGridList{}};
}

// The transitions' guards: each stage answers only for its own operation.
TEST(InterchangeLifecycle, EachStageBelongsToOneOperation) {
  InterchangeLifecycle life;
  EXPECT_FALSE(life.cancel(op_id(1)));  // nothing in progress
  life.finish(orvo::OperationSucceeded{});  // nothing awaited: no outcome appears
  EXPECT_TRUE(life.idle());

  // A chooser that a menu opened is taken by the first operation that waits
  // for it, and by that one only.
  life.open_chooser(open_pick(), InterchangeDirection::Export, InterchangeFormat::Ods);
  EXPECT_FALSE(life.awaited());
  EXPECT_TRUE(life.await_chooser(op_id(1)));
  EXPECT_FALSE(life.await_chooser(op_id(2)));
  EXPECT_FALSE(life.cancel(op_id(2)));
  std::optional<ClosedChooser> closed = life.close_chooser();
  ASSERT_TRUE(closed);
  EXPECT_EQ(closed->format, InterchangeFormat::Ods);
  EXPECT_EQ(life.awaited(), op_id(1));

  // A result waits for its own operation's outcome request.
  InterchangeResult result = import_result();
  ASSERT_TRUE(life.park_result(result));
  life.request_outcome(op_id(2));
  EXPECT_FALSE(life.take_requested_result());
  EXPECT_TRUE(life.has_parked_result());
  life.request_outcome(op_id(1));
  ASSERT_TRUE(life.take_requested_result());
  EXPECT_FALSE(life.take_requested_result());  // taken once
  life.finish(orvo::OperationFailed{"cadrel.io_failed", "disk full", false});
  EXPECT_FALSE(life.take_outcome(op_id(2)));
  EXPECT_EQ(life.take_outcome(op_id(1)),
            orvo::OperationOutcome(orvo::OperationFailed{"cadrel.io_failed", "disk full", false}));
  EXPECT_TRUE(life.idle());
}

// A request made while the job runs still counts when its result arrives in
// the same poll; a request is forgotten at the next poll otherwise.
TEST(InterchangeLifecycle, AnOutcomeRequestLastsUntilTheNextPoll) {
  InterchangeLifecycle life;
  life.park_direct(op_id(3), ExportCsv{std::string("/tmp/x.csv")});
  ASSERT_TRUE(life.take_direct());
  life.request_outcome(op_id(3));
  InterchangeResult result = import_result();
  ASSERT_TRUE(life.park_result(result));
  EXPECT_TRUE(life.take_requested_result());

  life.request_outcome(op_id(3));
  EXPECT_FALSE(life.take_requested_result());  // the poll without a result clears it
  InterchangeResult later = import_result();
  ASSERT_TRUE(life.park_result(later));
  EXPECT_FALSE(life.take_requested_result());

  // Cancelling the parked result discards it and parks the cancelled outcome.
  ASSERT_TRUE(life.cancel(op_id(3)));
  EXPECT_TRUE(std::holds_alternative<orvo::OperationCancelled>(*life.take_outcome(op_id(3))));
}

}  // namespace
}  // namespace cadrel
