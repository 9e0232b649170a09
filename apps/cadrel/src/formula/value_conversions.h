// How formulas see values: the conversions of a value to a number (a text
// through the one decimal grammar, model/decimal_number.h), a text and a
// truth, the comparisons of the operators and of the lookup functions, and
// the value of a literal (non-formula) input.
//
// Pure functions, safe on any thread; none fails (a value without a number
// gives nothing, a comparison that cannot order gives #VALUE!).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "formula/expr.h"
#include "model/cell_value.h"

namespace cadrel {

std::optional<double> value_to_number(const CellValue& value);
std::string value_to_text(const CellValue& value);
bool value_is_truthy(const CellValue& value);
// The value of a raw input that is not a formula ("12.5%", " true ", "1e3").
CellValue value_from_input(std::string_view raw);

// A comparison operator applied to two values: a Bool, or #VALUE! when both
// are numbers and either is NaN. `op` must be one of Eq, Ne, Lt, Gt, Le, Ge.
CellValue compare_values(BinaryOp op, const CellValue& left, const CellValue& right);

// Equality and ordering of the lookup functions and SWITCH: numbers when both
// sides have one, else texts (ASCII case-insensitive for equality, Unicode
// lower case for ordering).
bool lookup_values_equal(const CellValue& a, const CellValue& b);
bool lookup_value_le(const CellValue& a, const CellValue& b);

// Whole numbers from numbers: truncated towards zero, saturating at the ends
// of the signed 64-bit range, NaN as 0.
std::int64_t whole_number(double number);
// Counts and positions returned as numbers saturate at 4294967295.
double count_to_number(std::uint64_t count);

}  // namespace cadrel
