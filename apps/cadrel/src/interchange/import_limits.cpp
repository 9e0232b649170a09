/*
 * Builds the import limit messages and charges an ImportBudget: each add_ call adds to its running
 * total first and fails once that total passes its limit, so totals include the charge that
 * failed.
 */
#include "interchange/import_limits.h"


namespace cadrel {

std::string too_many_cells_message() {
  return "the workbook contains more than " + std::to_string(kImportCellLimit) + " populated cells";
}

std::string outside_grid_message() { return "a cell is outside the supported workbook grid"; }

orvo::Expected<void, std::string> ImportBudget::add_cell() {
  // The cell is counted before the check, so 65,536 cells pass and the 65,537th fails.
  if (++cells > kImportCellLimit) return orvo::unexpected(too_many_cells_message());
  return {};
}

orvo::Expected<void, std::string> ImportBudget::add_inflated(std::uint64_t bytes) {
  inflated_bytes += bytes;
  if (inflated_bytes > inflated_limit) {
    // Shifting by 20 gives whole MiB, rounding down, so the default 256 MiB limit reads as 256.
    return orvo::unexpected("the file expands to more than " + std::to_string(inflated_limit >> 20) + " MiB of content");
  }
  return {};
}

orvo::Expected<void, std::string> ImportBudget::add_text(std::uint64_t bytes) {
  text_bytes += bytes;
  if (text_bytes > kImportTextLimitBytes) {
    return orvo::unexpected("the file holds more than " + std::to_string(kImportTextLimitBytes >> 20) + " MiB of cell text");
  }
  return {};
}

}  // namespace cadrel
