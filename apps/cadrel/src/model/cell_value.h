// CellValue: what a cell evaluates to. Errors are ordinary values.
//
// A plain variant in the fixed order Empty, Number, Text, Bool, Error.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace cadrel {

enum class ErrorValue : std::uint8_t { DivZero, Name, Ref, Value, NA, Num, Cycle, Error };

std::string_view error_value_name(ErrorValue e);  // "#DIV/0!" ...

using CellValue = std::variant<std::monostate, double, std::string, bool, ErrorValue>;

inline bool is_empty(const CellValue& v) { return std::holds_alternative<std::monostate>(v); }
inline bool is_number(const CellValue& v) { return std::holds_alternative<double>(v); }
inline bool is_text(const CellValue& v) { return std::holds_alternative<std::string>(v); }
inline bool is_bool(const CellValue& v) { return std::holds_alternative<bool>(v); }
inline bool is_error(const CellValue& v) { return std::holds_alternative<ErrorValue>(v); }

}  // namespace cadrel
