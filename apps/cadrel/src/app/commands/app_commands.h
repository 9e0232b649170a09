// The command list of the current selection: what the palette and the
// active range resource offer, the command table's rows that build an entry
// from the selection (charts, comment, sum, rows and columns, formats,
// fills, AutoSum, go to cell, the formula view) in table order, with the
// sheet list it was built against.
//
// Rebuilt from the view cache, the selection and the cursor on every
// request; nothing is kept between requests. New chart and comment ids are
// made when the list is built. The format and fill commands, whose actions
// hold one write per cell, capture the selection and their source inputs
// and build the action only when performed, so listing stays cheap over a
// large selection; one that would write more cells than one action may is
// refused when performed, with the count, before any write is listed.
// Main thread (reads CadrelApp).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "actions/action_builders.h"
#include "app/cadrel_app.h"
#include "runtime/actions/resource.h"

namespace cadrel {

struct ActiveRange {
  std::string sheet_identity;
  // The A1 text of a single selected cell, else "first:last" of the bounds.
  std::string selection_text;
};

struct AppCommands {
  std::vector<std::string> sheet_names;
  std::vector<SheetSearchEntry> sheet_entries;
  std::vector<orvo::ActionSpec> commands;
  ActiveRange active_range;
};

AppCommands app_commands(const CadrelApp& app);

// Every cell of the ranges once (the first range that holds it), with `format`.
std::vector<FormatInput> selected_formats(const std::vector<CellRange>& ranges, NumberFormat format);

}  // namespace cadrel
