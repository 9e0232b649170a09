// What the application keeps between an operation's start and its outcome.
//
// InterchangeLifecycle is the one import or export in progress as a state
// machine, from the moment it is begun (or a menu opens the file chooser)
// to the outcome handed to the runtime:
//
//   Idle --park_direct--> DirectPathParked --take_direct--> JobRunning
//   Idle --open_chooser--> ChoosingFile --close_chooser--> JobRunning (awaited) or Idle
//   JobRunning --park_result--> ResultParked --take_requested_result--> JobRunning
//   JobRunning, ResultParked --finish--> OutcomeParked --take_outcome--> Idle
//   DirectPathParked, an awaited ChoosingFile, JobRunning, ResultParked
//       --cancel--> OutcomeParked (cancelled)
//
// Every transition is a member below; the poll's steps (interchange_steps.h)
// and the operation entry points (operations.cpp) only call them. The job
// itself (its channel, busy flag and generations) is InterchangeRunner's; a
// job that a menu started without an operation runs while the lifecycle is
// Idle, and its result is applied at once. The parked reveal of a sheet or
// cell is separate: it is a view operation's effect, carried out by the next
// poll whatever the lifecycle is doing.
//
// Plain state owned by CadrelApp and touched only on the main thread; the
// file chooser and the interchange worker reach it only through their
// channels' receiving ends held here.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "actions/operation_records.h"
#include "interchange/interchange_job.h"
#include "model/cell_address.h"
#include "runtime/portal/file_chooser.h"
#include "runtime/ui/core/ui_records.h"

namespace cadrel {

struct ParkedReveal {
  std::string sheet_id;
  CellAddress cell;
};

// Nothing in progress.
struct LifecycleIdle {};
// Begun with a path; the next poll starts its job.
struct DirectPathParked {
  orvo::OperationId id;
  CadrelOperation operation;
};
// The file chooser is open for an import or export; `awaited` is the
// operation waiting for it, none when a menu or command opened it.
struct ChoosingFile {
  std::optional<orvo::OperationId> awaited;
  orvo::portal::PendingPick pick;
  InterchangeDirection direction = InterchangeDirection::Import;
  InterchangeFormat format = InterchangeFormat::Csv;
};
// The awaited operation's job runs (or its parked result was taken and is
// being applied). `outcome_requested`: the runtime asked for the outcome
// since the last poll.
struct JobRunning {
  orvo::OperationId id;
  bool outcome_requested = false;
};
// The job's result, kept until the runtime asks for the outcome.
struct ResultParked {
  orvo::OperationId id;
  InterchangeResult result;
  bool outcome_requested = false;
};
// The outcome, kept until the runtime takes it.
struct OutcomeParked {
  orvo::OperationId id;
  orvo::OperationOutcome outcome;
};

using InterchangeStage =
    std::variant<LifecycleIdle, DirectPathParked, ChoosingFile, JobRunning, ResultParked, OutcomeParked>;

// What the closed file chooser was opened for.
struct ClosedChooser {
  InterchangeDirection direction = InterchangeDirection::Import;
  InterchangeFormat format = InterchangeFormat::Csv;
};

class InterchangeLifecycle {
 public:
  const InterchangeStage& stage() const { return stage_; }
  bool idle() const { return std::holds_alternative<LifecycleIdle>(stage_); }
  bool choosing_file() const { return std::holds_alternative<ChoosingFile>(stage_); }
  bool has_parked_result() const { return std::holds_alternative<ResultParked>(stage_); }
  // The operation whose job or chooser is in progress, if any.
  std::optional<orvo::OperationId> awaited() const;

  // Idle -> DirectPathParked.
  void park_direct(const orvo::OperationId& id, CadrelOperation operation);
  // DirectPathParked -> JobRunning; the operation to start. Nothing otherwise.
  std::optional<CadrelOperation> take_direct();

  // Idle -> ChoosingFile, for a menu or command (nothing awaits it yet).
  void open_chooser(orvo::portal::PendingPick pick, InterchangeDirection direction, InterchangeFormat format);
  // An operation waits for the open chooser; false when there is none or
  // another operation already waits for it.
  bool await_chooser(const orvo::OperationId& id);
  orvo::portal::PendingPick* chooser();
  // ChoosingFile -> JobRunning for the operation that waited for it, else
  // Idle. Nothing when no chooser is open.
  std::optional<ClosedChooser> close_chooser();

  // JobRunning -> ResultParked; false (the result is not taken) when no
  // operation awaits a job.
  bool park_result(InterchangeResult& result);
  // Once per poll: a parked result whose outcome the runtime asked for goes
  // back to JobRunning and is handed out to be applied; every outcome
  // request is then cleared.
  std::optional<InterchangeResult> take_requested_result();
  // The runtime asks for the outcome of `id`: noted when `id` is awaited.
  void request_outcome(const orvo::OperationId& id);

  // JobRunning or ResultParked -> OutcomeParked with `outcome` (a parked
  // result is discarded); nothing when no job is awaited.
  void finish(orvo::OperationOutcome outcome);
  // Any stage that belongs to `id` -> OutcomeParked (cancelled): the chooser
  // is abandoned (its answer never read), a parked result discarded. False
  // when nothing in progress belongs to `id`.
  bool cancel(const orvo::OperationId& id);
  // OutcomeParked for `id` -> Idle; the outcome.
  std::optional<orvo::OperationOutcome> take_outcome(const orvo::OperationId& id);

 private:
  InterchangeStage stage_;
};

struct OperationState {
  std::shared_ptr<const orvo::portal::FileChooser> file_chooser = orvo::portal::system_file_chooser();
  InterchangeRunner interchange;
  InterchangeLifecycle lifecycle;
  std::optional<ParkedReveal> parked_reveal;

  // An import or export is in progress in any stage, or its job runs.
  bool interchange_pending() const {
    return !lifecycle.idle() || interchange.busy() || interchange.has_receiver();
  }
};

}  // namespace cadrel
