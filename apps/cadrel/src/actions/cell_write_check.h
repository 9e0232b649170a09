// The cell-write check shared by the validation of SetCell, SetFormat,
// SetCells and SetFormats: grid bounds, input size, canonical format keys,
// repeated cells and the number of writes, in that order, the first failure
// deciding. Also the form of every validation failure (make_action_error).
//
// The sheet-identity check belongs to the document store; it is passed in so
// that these rules stay pure. Functions are safe on any thread as far as the
// passed check is; they report only the first failure and change nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "actions/action_records.h"
#include "model/cell_address.h"
#include "runtime/actions/action_error.h"
#include "runtime/base/result.h"

namespace cadrel {

using CheckResult = orvo::Expected<void, orvo::ActionError>;

// Refuses an empty identity or one that names no sheet, with its own message.
using SheetIdentityCheck = std::function<CheckResult(std::string_view sheet_id)>;

inline constexpr std::size_t kMaxWritesPerAction = 16384;
inline constexpr std::size_t kMaxCellInputBytes = 32768;

inline constexpr std::string_view kCellOutsideGrid = "cell coordinate is outside the workbook grid";
inline constexpr std::string_view kCellInputTooLarge = "cell input is too large";
inline constexpr std::string_view kCellFormatInvalid = "cell format is invalid";
inline constexpr std::string_view kCellRepeated = "the same cell appears more than once in one action";
inline constexpr std::string_view kTooManyCells = "too many cells in one action";

// The Refused error carrying a copy of `message`.
orvo::ActionError make_action_error(std::string_view message);

// One write of SetCell (its raw and fmt) or SetFormat (an empty input and
// its fmt).
[[nodiscard]] CheckResult validate_cell_write(const SheetIdentityCheck& check_sheet, std::string_view sheet_id,
                                              CellAddress cell, std::string_view input,
                                              std::optional<std::string_view> format_key);

// The writes of SetCells and of SetFormats, in list order; an empty list
// passes (after the sheet check).
[[nodiscard]] CheckResult validate_cell_writes(const SheetIdentityCheck& check_sheet, std::string_view sheet_id,
                                               std::span<const CellWrite> writes);
[[nodiscard]] CheckResult validate_format_writes(const SheetIdentityCheck& check_sheet, std::string_view sheet_id,
                                                 std::span<const FormatWrite> writes);

}  // namespace cadrel
