/*
 * Builds the import's limit messages and keeps ImportBudget's running totals of cells, cell-input
 * bytes, inflated bytes and text bytes. Each add method returns a message once its total passes
 * its limit.
 */
#include "interchange/formats/import_limits.h"

#include "model/cell_address.h"
#include "model/integer_math.h"
#include "runtime/base/utf8.h"

namespace cadrel {

std::string too_many_cells_message() {
  return "the workbook contains more than " + std::to_string(kImportCellLimit) + " populated cells";
}

std::string outside_grid_message() { return "a cell is outside the supported workbook grid"; }

std::string too_much_input_message() {
  return "the imported cells hold more than " + std::to_string(kImportInputLimitBytes) + " bytes of cell text";
}

std::string cell_too_large_message(std::uint64_t column, std::uint64_t row) {
  return "cell " + cell_address_text(static_cast<std::uint32_t>(column), static_cast<std::uint32_t>(row)) +
         " holds more than " + std::to_string(kImportCellInputLimitBytes) + " bytes of text";
}

// Counts code points, not bytes, so no multi-byte character is split. Text of up to
// kQuotedTextLimit code points comes back whole; longer text is cut after that many and gets "…".
// With a limit of 100, 150 "é" give the first 100 (200 bytes) plus "…".
std::string quoted_text(std::string_view text) {
  std::size_t cut = 0;
  for (std::size_t chars = 0; cut < text.size() && chars < kQuotedTextLimit; ++chars) orvo::next_code_point(text, cut);
  if (cut == text.size()) return std::string(text);
  return std::string(text.substr(0, cut)) + "…";
}

orvo::Expected<void, std::string> ImportBudget::add_cells(std::uint64_t count, std::uint64_t bytes) {
  // Both totals are checked before either is stored, so a refused call leaves the budget
  // unchanged; saturating_add keeps a huge count from wrapping round below the limit.
  const std::uint64_t next_cells = saturating_add(cells, count);
  if (next_cells > kImportCellLimit) return orvo::unexpected(too_many_cells_message());
  const std::uint64_t next_bytes = saturating_add(input_bytes, bytes);
  if (next_bytes > kImportInputLimitBytes) return orvo::unexpected(too_much_input_message());
  cells = next_cells;
  input_bytes = next_bytes;
  return {};
}

orvo::Expected<void, std::string> ImportBudget::add_inflated(std::uint64_t bytes) {
  inflated_bytes += bytes;
  // Compared with the budget's own inflated_limit rather than a constant; the message gives it in
  // MiB by shifting right 20 bits.
  if (inflated_bytes > inflated_limit) {
    return orvo::unexpected("the file expands to more than " + std::to_string(inflated_limit >> 20) + " MiB of content");
  }
  return {};
}

orvo::Expected<void, std::string> ImportBudget::add_text(std::uint64_t bytes) {
  // The total is stored before the check, so after one refusal every later call refuses too.
  text_bytes = saturating_add(text_bytes, bytes);
  if (text_bytes > kImportTextLimitBytes) {
    return orvo::unexpected("the file holds more than " + std::to_string(kImportTextLimitBytes >> 20) + " MiB of cell text");
  }
  return {};
}

}  // namespace cadrel
