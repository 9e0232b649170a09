/*
 * Builds and parses text identifiers for sheets and cells. A sheet URI is the prefix followed by
 * the sheet identity. A cell URI adds the column and row, each separated by a colon. For example,
 * cell_resource_uri("abc", {2, 7}) gives "cadrel.cell:abc:2:7", which parses back to "abc", column
 * 2, row 7. The parsers return views into their input, so those views are valid only while the
 * input's storage lives.
 */
#include "view/resource_uri.h"

#include <cstdint>

#include "runtime/base/ascii.h"

namespace cadrel {

namespace {

constexpr std::string_view kSheetPrefix = "cadrel.sheet:";
constexpr std::string_view kCellPrefix = "cadrel.cell:";

}  // namespace

// Accepts an optional leading '+' followed by digits only. An empty string, a lone "+", or any
// other character gives nothing. For example, "007" gives 7, while "4294967296" gives nothing.
std::optional<std::uint32_t> parse_unsigned_decimal(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (!orvo::is_ascii_digit(c)) return std::nullopt;
    // Leading zeros are allowed, so the length alone does not bound the value.
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checking on every digit keeps the 64-bit accumulator from overflowing, because the value is
    // at most 0xFFFFFFFF before each multiply by 10.
    if (value > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

std::string sheet_resource_uri(std::string_view identity) { return std::string(kSheetPrefix) + std::string(identity); }

std::optional<std::string_view> parse_sheet_resource_uri(std::string_view uri) {
  // Only the prefix is checked, so "cadrel.sheet:" alone parses to an empty identity.
  if (!uri.starts_with(kSheetPrefix)) return std::nullopt;
  return uri.substr(kSheetPrefix.size());
}

std::string cell_resource_uri(std::string_view identity, CellAddress cell) {
  return std::string(kCellPrefix) + std::string(identity) + ":" + std::to_string(cell.col) + ":" +
         std::to_string(cell.row);
}

std::optional<CellResourceUri> parse_cell_resource_uri(std::string_view uri) {
  if (!uri.starts_with(kCellPrefix)) return std::nullopt;
  const std::string_view rest = uri.substr(kCellPrefix.size());
  // The identity is the text before the first colon. Exactly two colons must follow the prefix, so
  // any third colon rejects the URI.
  const std::size_t first = rest.find(':');
  if (first == std::string_view::npos) return std::nullopt;
  const std::size_t second = rest.find(':', first + 1);
  if (second == std::string_view::npos || rest.find(':', second + 1) != std::string_view::npos) return std::nullopt;
  const auto col = parse_unsigned_decimal(rest.substr(first + 1, second - first - 1));
  const auto row = parse_unsigned_decimal(rest.substr(second + 1));
  // A column or row outside the grid, such as a row equal to kGridRows, is rejected even though it
  // fits in 32 bits.
  if (!col || !row || *col >= kGridColumns || *row >= kGridRows) return std::nullopt;
  return CellResourceUri{rest.substr(0, first), CellAddress{*col, *row}};
}

}  // namespace cadrel
