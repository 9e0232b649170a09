// The one grammar of decimal numbers in texts: typed input, the formula
// engine's text-to-number conversion, the file readers and writers and the
// commands all read numbers through it, so a text is the same number (or not
// a number) wherever it is met.
//
// Pure functions, safe on any thread; none fails (a text outside the grammar
// gives nothing).
#pragma once

#include <optional>
#include <string_view>

namespace cadrel {

// An optional sign, then digits with at most one "." and at least one digit
// ("5", "5.", ".5"), then an optional exponent ("e" or "E", an optional sign,
// digits); or "inf", "infinity", "nan" in any case after the optional sign.
// Nothing around it, not even white space. The value is the correctly rounded
// double; a value beyond the largest double is an infinity and one below the
// smallest is zero, however many digits the mantissa has.
std::optional<double> parse_decimal_number(std::string_view text);

}  // namespace cadrel
