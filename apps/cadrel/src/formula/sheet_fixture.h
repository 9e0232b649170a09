// Test support: a small sheet written as A1-style cells, recalculated into
// the texts a reader of a test expects. Numbers show in their General text,
// texts between single quotes ('abc'), Bools as TRUE/FALSE, errors by name,
// Empty as the empty text. Header-only; for tests only.
#pragma once

#include <bit>
#include <cassert>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "formula/recalculate.h"
#include "formula/value_conversions.h"
#include "model/cell_address.h"

namespace cadrel::testing {

// Values equal as stored: same kind, numbers bit for bit (NaN included).
inline bool same_value(const CellValue& a, const CellValue& b) {
  if (a.index() != b.index()) return false;
  if (const double* x = std::get_if<double>(&a))
    return std::bit_cast<std::uint64_t>(*x) == std::bit_cast<std::uint64_t>(std::get<double>(b));
  return a == b;
}

inline CellAddress at(std::string_view a1) {
  auto cell = parse_cell_address(a1);
  assert(cell && "fixture cell must be an A1 address");
  return *cell;
}

inline std::string shown(const CellValue& v) {
  if (is_text(v)) return "'" + std::get<std::string>(v) + "'";
  return value_to_text(v);
}

using Cells = std::initializer_list<std::pair<std::string_view, std::string_view>>;

inline CellInputMap sheet(Cells cells) {
  CellInputMap inputs;
  for (const auto& [a1, raw] : cells) inputs[at(a1)] = std::string(raw);
  return inputs;
}

// The shown value of `cell` after recalculating `inputs`.
inline std::string shown_at(const CellInputMap& inputs, std::string_view cell) {
  return shown(recalculate_cells(inputs).value_at(at(cell)));
}

// The shown value of `formula` ("=...") placed in Z99 of a sheet of `cells`.
inline std::string eval_formula(std::string_view formula, Cells cells = {}) {
  CellInputMap inputs = sheet(cells);
  inputs[at("Z99")] = std::string(formula);
  return shown_at(inputs, "Z99");
}

}  // namespace cadrel::testing
