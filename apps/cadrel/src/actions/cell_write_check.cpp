/*
 * Validates the writes of cell and format actions and yields the first refusal as a Refused
 * ActionError. Each entry point first runs the passed sheet check. The per-write checks then run
 * in one fixed order through check_one, and check_list applies them to each write of a list in
 * turn. check_list also checks the write count and shares one set of packed coordinates across the
 * list to catch repeats.
 */
#include "actions/cell_write_check.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "model/cell_address.h"
#include "model/number_format.h"

namespace cadrel {

namespace {

CheckResult refuse(std::string_view message) { return orvo::unexpected(make_action_error(message)); }

// The checks of one write after the count: grid, input size (when the write
// has an input), format key, then the repeated cell, recorded in `seen`.
CheckResult check_one(std::uint32_t col, std::uint32_t row, std::optional<std::string_view> input,
                      std::optional<std::string_view> format_key, std::unordered_set<std::uint64_t>& seen) {
  if (col >= kGridColumns || row >= kGridRows) return refuse(kCellOutsideGrid);
  if (input && input->size() > kMaxCellInputBytes) return refuse(kCellInputTooLarge);
  if (format_key && !format_key_is_valid(*format_key)) return refuse(kCellFormatInvalid);
  // Packs col into the high 32 bits and row into the low 32, so every pair gets a distinct key.
  // For example, col 1, row 3 gives 0x100000003. insert returns false when the key was already
  // present.
  if (!seen.insert((std::uint64_t{col} << 32) | row).second) return refuse(kCellRepeated);
  return {};
}

template <class Write, class Fields>
CheckResult check_list(const SheetIdentityCheck& check_sheet, std::string_view sheet_id,
                       std::span<const Write> writes, Fields fields) {
  if (CheckResult sheet = check_sheet(sheet_id); !sheet) return sheet;
  std::unordered_set<std::uint64_t> seen;
  // Bounded by the write limit, so a huge list cannot make the reserve larger than a passing list
  // ever needs.
  seen.reserve(std::min(writes.size(), kMaxWritesPerAction));
  for (std::size_t i = 0; i < writes.size(); ++i) {
    // The count comes before the write's own checks.
    if (i == kMaxWritesPerAction) return refuse(kTooManyCells);
    const auto [input, format_key] = fields(writes[i]);
    if (CheckResult one = check_one(writes[i].col, writes[i].row, input, format_key, seen); !one) return one;
  }
  return {};
}

}  // namespace

orvo::ActionError make_action_error(std::string_view message) { return orvo::ActionError::refused(message); }

CheckResult validate_cell_write(const SheetIdentityCheck& check_sheet, std::string_view sheet_id, CellAddress cell,
                                std::string_view input, std::optional<std::string_view> format_key) {
  if (CheckResult sheet = check_sheet(sheet_id); !sheet) return sheet;
  std::unordered_set<std::uint64_t> seen;
  // A fresh empty set, because a single write can never repeat a cell.
  return check_one(cell.col, cell.row, input, format_key, seen);
}

CheckResult validate_cell_writes(const SheetIdentityCheck& check_sheet, std::string_view sheet_id,
                                 std::span<const CellWrite> writes) {
  return check_list(check_sheet, sheet_id, writes, [](const CellWrite& w) {
    return std::pair<std::optional<std::string_view>, std::optional<std::string_view>>(
        w.raw, w.fmt ? std::optional<std::string_view>(*w.fmt) : std::nullopt);
  });
}

CheckResult validate_format_writes(const SheetIdentityCheck& check_sheet, std::string_view sheet_id,
                                   std::span<const FormatWrite> writes) {
  // A format write has no input, so it has no size check.
  return check_list(check_sheet, sheet_id, writes, [](const FormatWrite& w) {
    return std::pair<std::optional<std::string_view>, std::optional<std::string_view>>(std::nullopt, w.fmt);
  });
}

}  // namespace cadrel
