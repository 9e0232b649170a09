// Cell addresses, ranges and A1 text; the grid's size; two sheet-name rules.
//
// Addresses are zero-based and not limited to the grid: each user checks the
// grid where it matters. Pure functions, safe on any thread; readers return
// nothing instead of an error so callers choose their own message.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cadrel {

inline constexpr std::uint32_t kGridColumns = 16384;   // A to XFD
inline constexpr std::uint32_t kGridRows = 1048576;

struct CellAddress {
  std::uint32_t col = 0;
  std::uint32_t row = 0;
  friend bool operator==(const CellAddress&, const CellAddress&) = default;
  friend auto operator<=>(const CellAddress&, const CellAddress&) = default;
};

// Inclusive corners; a selection may hold them in either order, a stored range
// (chart source, comment anchor) has c0 <= c1 and r0 <= r1.
struct CellRange {
  std::uint32_t c0 = 0;
  std::uint32_t r0 = 0;
  std::uint32_t c1 = 0;
  std::uint32_t r1 = 0;
  friend bool operator==(const CellRange&, const CellRange&) = default;
};

std::string column_letters(std::uint32_t col);                            // 0 "A", 16383 "XFD"
std::optional<std::uint32_t> column_index_from_letters(std::string_view text);
std::string cell_address_text(std::uint32_t col, std::uint32_t row);      // (0, 0) "A1"
inline std::string cell_address_text(CellAddress a) { return cell_address_text(a.col, a.row); }
std::optional<CellAddress> parse_cell_address(std::string_view text);    // " $b$2 " (1, 1)
bool grid_range_is_valid(std::uint32_t c0, std::uint32_t r0, std::uint32_t c1, std::uint32_t r1);
// Whether the cell lies inside the grid (A1 to XFD1048576).
inline bool on_grid(CellAddress cell) { return cell.col < kGridColumns && cell.row < kGridRows; }

// True for any character in U+0000..U+001F or U+007F..U+009F.
bool has_control_chars(std::string_view text);
// Replaces each of [ ] : * ? / and backslash by "_", one for one.
std::string sanitize_sheet_name(std::string_view name);

}  // namespace cadrel
