// Small helpers shared by the built-in function groups: reading an argument
// as a text, a number or a whole number, counting characters, and walking an
// argument's cells by their position in its area.
//
// Every helper evaluates at most the argument it is given and follows the
// evaluator's conversions; none fails. Like the functions themselves they may
// be unwound by the context's internal resumption (see eval_context.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "formula/function_api.h"

namespace cadrel {

// The text of argument i: value_to_text of its value, an error as its name.
std::string arg_text(const FunctionArgs& args, std::size_t i);
// arg_text without a copy when argument i is a text literal: the literal as
// written in the tree; any other argument's text is put in `scratch`.
std::string_view arg_text_view(const FunctionArgs& args, std::size_t i, std::string& scratch);
// The text of a value, taking a text value's string over instead of copying it.
std::string owned_text(CellValue value);
// The text of argument i, or "" when the call has fewer arguments.
std::string optional_arg_text(const FunctionArgs& args, std::size_t i);
// value_to_number of argument i (nothing for texts, errors and missing arguments).
std::optional<double> arg_number(const FunctionArgs& args, std::size_t i);

// A text result, or #VALUE! when it is longer than a formula may produce.
CellValue text_result(std::string text);

// Byte offset of the character `chars` characters into `text` (the end when
// the text is shorter). Text inside the engine is valid UTF-8.
std::size_t utf8_offset_of_char(std::string_view text, std::uint64_t chars);

// One argument's cells by position: the area's cells row by row (position
// (row - r0) * width + (col - c0)) when the argument is written as a range or
// a reference, else its one value at position 0. Only cells with input are
// visited; `length` counts every position, so the others are Empty.
struct PositionedWalk {
  std::uint64_t length = 0;
  bool completed = true;
};
PositionedWalk visit_positions(const FunctionArgs& args, std::size_t i,
                               FunctionRef<bool(std::uint64_t position, const CellValue&)> visit);

}  // namespace cadrel
