// What the application keeps between an operation's start and its outcome:
// the parked direct-path import or export and the parked reveal (performed by
// the next poll), the open file-chooser request, the interchange job, the
// awaited operation with its parked result, and the outcome waiting to be
// handed to the runtime.
//
// Plain state owned by CadrelApp and touched only on the main thread; the
// file chooser and the interchange worker reach it only through their
// channels' receiving ends held here.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "actions/operation_records.h"
#include "interchange/interchange_job.h"
#include "model/cell_address.h"
#include "runtime/portal/file_chooser.h"
#include "runtime/ui/ui_records.h"

namespace cadrel {

struct ParkedDirectOperation {
  orvo::OperationId id;
  CadrelOperation operation;
};

struct ParkedReveal {
  std::string sheet_id;
  CellAddress cell;
};

struct ParkedOutcome {
  orvo::OperationId id;
  orvo::OperationOutcome outcome;
};

struct OperationState {
  std::shared_ptr<const orvo::portal::FileChooser> file_chooser = orvo::portal::system_file_chooser();
  std::optional<orvo::portal::PendingPick> portal_receiver;
  InterchangeDirection pending_portal_direction = InterchangeDirection::Import;
  InterchangeFormat pending_portal_format = InterchangeFormat::Csv;

  InterchangeRunner interchange;
  std::optional<ParkedDirectOperation> parked_direct;
  std::optional<ParkedReveal> parked_reveal;
  std::optional<orvo::OperationId> awaited_operation;
  std::optional<InterchangeResult> parked_interchange_result;
  std::optional<ParkedOutcome> parked_outcome;
  std::optional<orvo::OperationId> outcome_request;  // the runtime asked for this outcome
};

}  // namespace cadrel
