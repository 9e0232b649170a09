// The names of the workbook's sheet and cell resources ("cadrel.sheet:{id}",
// "cadrel.cell:{id}:{col}:{row}"), built and read in this one place so that
// history entries, search results and the resource tree name a cell alike.
//
// Pure functions, safe on any thread. A name that does not read as a cell of
// the grid reads as nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/cell_address.h"

namespace cadrel {

// An unsigned 32-bit decimal number: digits with an optional leading "+"
// (leading zeros allowed); nothing for any other text or a larger number.
std::optional<std::uint32_t> parse_unsigned_decimal(std::string_view text);

std::string sheet_resource_uri(std::string_view identity);
// The sheet identity of a sheet resource name (a view into it), or nothing.
std::optional<std::string_view> parse_sheet_resource_uri(std::string_view uri);
// Zero-based column and row in decimal: B3 of sheet "s" is "cadrel.cell:s:1:2".
std::string cell_resource_uri(std::string_view identity, CellAddress cell);

struct CellResourceUri {
  std::string_view sheet_identity;  // a view into the name that was read
  CellAddress cell;
};
// Exactly sheet, column and row; numbers are unsigned decimals with an optional
// leading "+" and leading zeros, and the cell lies on the grid.
std::optional<CellResourceUri> parse_cell_resource_uri(std::string_view uri);

}  // namespace cadrel
