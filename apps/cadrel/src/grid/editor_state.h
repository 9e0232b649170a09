// The in-cell editor's state as the grid view holds it (its operations are
// in cell_editor.h).
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "model/cell_address.h"
#include "runtime/ui/core/edit_core.h"

namespace cadrel {

struct CellEditor {
  std::string text;
  orvo::EditCore core;
  CellAddress cell;
  std::string sheet;  // the identity of the sheet on view when it opened
  // Opened by typing into the cell (its text replacing the input), not to
  // edit the input: Up and Down then end the entry.
  bool typed_into = false;
};

// Point mode: where the pointed reference begins (characters), the cell
// pointed at first, and whether the press that pointed it is still held.
struct PointState {
  std::optional<std::size_t> start;
  CellAddress anchor;
  bool drag = false;
};

}  // namespace cadrel
