// The edit hint: what a dispatched action that changed cells of one sheet
// only wrote, so that the next view sync lays those writes over the sheet's
// kept evaluation instead of reading the whole workbook again.
//
// Plain records; the hint is built by whoever dispatches the action, right
// after the document applied it, and taken by the next sync. Main thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "actions/action_records.h"
#include "crdt/ids.h"
#include "model/cell_address.h"
#include "model/number_format.h"

namespace cadrel {

// One cell write of a dispatched action, as the document reads back after
// it: an input (empty: the input is cleared) and/or a format.
struct CellPatch {
  CellAddress cell;
  std::optional<std::string> raw;
  std::optional<NumberFormat> format;
};

// Left by a dispatch of an action that changed cells of one sheet only: the
// document moved from `before` to `after` by exactly these writes.
struct SheetEditHint {
  crdt::Heads before;
  crdt::Heads after;
  std::string identity;
  std::vector<CellPatch> patches;
};

// The hint for `action`, applied at `before` and giving `after`; nothing
// when the action changes more than cells of one sheet.
std::optional<SheetEditHint> edit_hint_for(const CadrelAction& action, crdt::Heads before, crdt::Heads after);

}  // namespace cadrel
