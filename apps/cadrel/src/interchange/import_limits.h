// The limits every import is held to, and the messages that name them.
//
// One budget per import: a reader charges it as it goes and stops at the
// first limit crossed, so a hostile file (a ZIP bomb, a table of billions of
// repeated cells, a shared-string table of gigabytes) costs no more memory or
// time than a legal one. Plain value; one import owns one budget.
#pragma once

#include <cstdint>
#include <string>

#include "model/cell_address.h"  // kGridColumns, kGridRows
#include "runtime/base/result.h"

namespace cadrel {

inline constexpr std::uint64_t kImportFileLimitBytes = 64ull * 1024 * 1024;
inline constexpr std::uint64_t kImportCellLimit = 65536;
inline constexpr std::uint64_t kCsvDenseCellLimit = 1000000;
// What the parts of one XLSX or ODS archive may inflate to, all together. A
// sheet of 65,536 cells is a few megabytes of XML; this leaves room for files
// padded with styles and unused parts, and stops a bomb long before memory.
inline constexpr std::uint64_t kDecompressedLimitBytes = 256ull * 1024 * 1024;
// Texts held while a file is read (shared strings, cell texts).
inline constexpr std::uint64_t kImportTextLimitBytes = 64ull * 1024 * 1024;
inline constexpr std::uint64_t kSharedStringLimit = 1048576;

std::string too_many_cells_message();          // "the workbook contains more than 65536 populated cells"
std::string outside_grid_message();            // "a cell is outside the supported workbook grid"

// What one import has used so far.
struct ImportBudget {
  std::uint64_t inflated_limit = kDecompressedLimitBytes;  // smaller in tests
  std::uint64_t cells = 0;
  std::uint64_t inflated_bytes = 0;
  std::uint64_t text_bytes = 0;

  // One more populated cell; fails at the 65,537th.
  [[nodiscard]] orvo::Expected<void, std::string> add_cell();
  [[nodiscard]] orvo::Expected<void, std::string> add_inflated(std::uint64_t bytes);
  [[nodiscard]] orvo::Expected<void, std::string> add_text(std::uint64_t bytes);
};

}  // namespace cadrel
