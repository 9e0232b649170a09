// Numbers in the value texts that the file writers meet: the strict reading
// that decides whether a value is written as a number, and the plain decimal
// form a number is written in.
//
// Pure functions, safe on any thread; none fails.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace cadrel {

// An optional sign, then digits with an optional point and exponent, or one
// of "inf", "infinity", "nan" in any case; nothing around it, not even spaces.
std::optional<double> parse_value_number(std::string_view text);

// The value as a file may store it as a number: only a finite one. An "inf"
// or "nan" has no numeric form in XLSX or ODS and is written as text.
std::optional<double> finite_value_number(std::string_view text);

// The shortest decimal that reads back as the same number, never in exponent
// form ("0.5", "1234", "0.000001", "100000000000000000000").
std::string plain_decimal_text(double number);

}  // namespace cadrel
