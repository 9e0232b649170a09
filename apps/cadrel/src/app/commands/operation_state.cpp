/*
 * These members carry out each transition of the interchange lifecycle. Each one looks for the
 * alternative of stage_ it accepts; if that alternative is absent, it returns nothing or false, or
 * does nothing. Only park_direct and open_chooser start from Idle, and they assert it. Later steps
 * keep the operation id from stage to stage, and take_outcome returns the lifecycle to Idle.
 */
#include "app/commands/operation_state.h"

#include <cassert>
#include <utility>

namespace cadrel {

// A DirectPathParked or OutcomeParked stage gives no id here. So does a chooser opened by a menu
// that no operation waits for yet.
std::optional<orvo::OperationId> InterchangeLifecycle::awaited() const {
  if (const auto* choosing = std::get_if<ChoosingFile>(&stage_)) return choosing->awaited;
  if (const auto* running = std::get_if<JobRunning>(&stage_)) return running->id;
  if (const auto* parked = std::get_if<ResultParked>(&stage_)) return parked->id;
  return std::nullopt;
}

void InterchangeLifecycle::park_direct(const orvo::OperationId& id, CadrelOperation operation) {
  assert(idle() && "an import or export is parked only when none is in progress");
  stage_ = DirectPathParked{id, std::move(operation)};
}

std::optional<CadrelOperation> InterchangeLifecycle::take_direct() {
  auto* parked = std::get_if<DirectPathParked>(&stage_);
  if (!parked) return std::nullopt;
  // The operation and id are read out before stage_ is replaced, because the assignment destroys
  // the alternative that `parked` points into.
  CadrelOperation operation = std::move(parked->operation);
  stage_ = JobRunning{parked->id};
  return operation;
}

void InterchangeLifecycle::open_chooser(orvo::portal::PendingPick pick, InterchangeDirection direction,
                                        InterchangeFormat format) {
  assert(idle() && "the file chooser opens only when no import or export is in progress");
  stage_ = ChoosingFile{std::nullopt, std::move(pick), direction, format};
}

bool InterchangeLifecycle::await_chooser(const orvo::OperationId& id) {
  auto* choosing = std::get_if<ChoosingFile>(&stage_);
  // Once an operation waits for the chooser, a second operation is refused.
  if (!choosing || choosing->awaited) return false;
  choosing->awaited = id;
  return true;
}

orvo::portal::PendingPick* InterchangeLifecycle::chooser() {
  auto* choosing = std::get_if<ChoosingFile>(&stage_);
  return choosing ? &choosing->pick : nullptr;
}

std::optional<ClosedChooser> InterchangeLifecycle::close_chooser() {
  auto* choosing = std::get_if<ChoosingFile>(&stage_);
  if (!choosing) return std::nullopt;
  // Direction and format are copied before the assignment below destroys the ChoosingFile.
  ClosedChooser closed{choosing->direction, choosing->format};
  if (choosing->awaited) stage_ = JobRunning{*choosing->awaited};
  else stage_ = LifecycleIdle{};
  return closed;
}

bool InterchangeLifecycle::park_result(InterchangeResult& result) {
  auto* running = std::get_if<JobRunning>(&stage_);
  if (!running) return false;
  // The request flag carries over, so a request made while the job ran still counts when its
  // result arrives in the same poll. The result is moved out only when this returns true.
  stage_ = ResultParked{running->id, std::move(result), running->outcome_requested};
  return true;
}

std::optional<InterchangeResult> InterchangeLifecycle::take_requested_result() {
  // Clears every pending request. For example, a request followed by a poll that finds no result
  // is gone, so a result parked later waits for a fresh request.
  if (auto* running = std::get_if<JobRunning>(&stage_)) running->outcome_requested = false;
  auto* parked = std::get_if<ResultParked>(&stage_);
  if (!parked || !parked->outcome_requested) {
    if (parked) parked->outcome_requested = false;
    return std::nullopt;
  }
  InterchangeResult result = std::move(parked->result);
  stage_ = JobRunning{parked->id};
  return result;
}

void InterchangeLifecycle::request_outcome(const orvo::OperationId& id) {
  // A request for any other id is ignored.
  if (auto* running = std::get_if<JobRunning>(&stage_); running && running->id == id) running->outcome_requested = true;
  if (auto* parked = std::get_if<ResultParked>(&stage_); parked && parked->id == id) parked->outcome_requested = true;
}

void InterchangeLifecycle::finish(orvo::OperationOutcome outcome) {
  orvo::OperationId id;
  if (const auto* running = std::get_if<JobRunning>(&stage_)) {
    id = running->id;
  } else if (const auto* parked = std::get_if<ResultParked>(&stage_)) {
    id = parked->id;
    // A parked result that was never applied is discarded before the outcome replaces it.
    discard_interchange_result(parked->result);
  } else {
    return;
  }
  stage_ = OutcomeParked{id, std::move(outcome)};
}

bool InterchangeLifecycle::cancel(const orvo::OperationId& id) {
  const auto* parked_direct = std::get_if<DirectPathParked>(&stage_);
  // A directly parked operation is matched separately because awaited() does not report it. A
  // chooser that no operation awaits cannot be cancelled.
  if (!(parked_direct && parked_direct->id == id) && awaited() != id) return false;
  if (const auto* parked = std::get_if<ResultParked>(&stage_)) discard_interchange_result(parked->result);
  stage_ = OutcomeParked{id, orvo::OperationCancelled{"spreadsheet operation cancelled before it changed data or files"}};
  return true;
}

std::optional<orvo::OperationOutcome> InterchangeLifecycle::take_outcome(const orvo::OperationId& id) {
  auto* parked = std::get_if<OutcomeParked>(&stage_);
  // An outcome parked for another id stays parked.
  if (!parked || parked->id != id) return std::nullopt;
  orvo::OperationOutcome outcome = std::move(parked->outcome);
  stage_ = LifecycleIdle{};
  return outcome;
}

}  // namespace cadrel
