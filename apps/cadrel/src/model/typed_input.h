// Typed input recognition: what the user meant by a typed, pasted or imported
// text, as the raw text to store and the format the input suggests.
//
// Pure functions, safe on any thread; nothing fails (unrecognised is Text).
// No C locale is consulted: numbers are read by the system's own grammar.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/number_format.h"

namespace cadrel {

struct TypedInput {
  std::string raw;
  NumberFormat number_format;
  friend bool operator==(const TypedInput&, const TypedInput&) = default;
};

// A cell's input is a formula when its first character is "="; the formula
// is the text after it. Leading white space or an apostrophe first makes it
// text. The one test of formula input, for stored, typed and imported text.
constexpr bool is_formula_input(std::string_view input) { return !input.empty() && input.front() == '='; }

TypedInput parse_typed_input(std::string_view typed, Currency default_currency);
// Canonical raw text of a number: the shortest text that reads back as the
// same double, no grouping or exponent, an integer without a point; "NaN",
// "inf" and "-inf" for the rest.
std::string number_to_input_text(double number);
std::optional<double> parse_number_text(std::string_view text);
bool is_valid_date_parts(std::int64_t year, std::int64_t month, std::int64_t day);

}  // namespace cadrel
