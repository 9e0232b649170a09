// AutoSum: a SUM of the run of numbers and formulas directly above the
// active cell, written into it. The toolbar button, the More menu and the
// palette's "AutoSum column" share the rule and the formula; the button and
// the menu read the inputs from the document, the palette from the view.
//
// Main thread only; autosum_active_cell runs inside the runtime's input call
// or a caller holding the State, and shows one status message.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "model/cell_address.h"
#include "runtime/actions/resource.h"
#include "runtime/actions/state.h"

namespace cadrel {

class CadrelApp;

// Whether AutoSum counts a cell with this input: a number in the decimal
// grammar once trimmed, or a formula.
bool sums_into_autosum(std::string_view input);
// The top row of the run directly above `cursor` whose inputs (`input_at`)
// AutoSum counts; none on the first row or when the cell above is not counted.
std::optional<std::uint32_t> autosum_top(CellAddress cursor,
                                         const std::function<std::string(CellAddress)>& input_at);
// "=SUM(top:above)" in the cursor's column, down to the row above the cursor.
std::string autosum_formula(CellAddress cursor, std::uint32_t top);

// The palette's "AutoSum column": the active cell's sum, reading the inputs
// above it from the view; none where there is no run to sum.
std::optional<orvo::ActionSpec> autosum_palette_action(const CadrelApp& app);

// AutoSum on the active cell, reading the inputs above it from the document;
// an open editor is committed first.
void autosum_active_cell(CadrelApp& app, orvo::State& state);

}  // namespace cadrel
