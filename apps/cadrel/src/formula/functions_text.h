// The text group's helper that others may reuse: proper casing.
//
// Pure; safe on any thread.
#pragma once

#include <string>
#include <string_view>

namespace cadrel {

// Each alphabetic character (an ASCII letter, or from U+00AA on one with the
// Unicode Alphabetic property) in upper case after a non-alphabetic one and in
// lower case inside a word; every other character copied ("2nd o'neil" gives
// "2Nd O'Neil").
std::string proper_case(std::string_view text);

}  // namespace cadrel
