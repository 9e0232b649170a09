// Unicode helpers over UTF-8 text, on ICU: white-space trimming, character
// counts and cuts, case mapping and the repair of invalid UTF-8.
//
// Pure functions, safe on any thread. Text that enters the system from outside
// (typed, pasted, imported) is repaired once where it enters, so everything
// inside holds valid UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace cadrel {

// Removes leading and trailing characters with the Unicode White_Space property.
std::string_view trim_white_space(std::string_view text);
bool is_valid_utf8(std::string_view text);
// Each ill-formed sequence becomes U+FFFD; valid text comes back unchanged.
std::string repair_utf8(std::string_view text);
// Count of Unicode code points.
std::size_t char_count(std::string_view text);
// The first `count` code points of valid UTF-8 text (all of it when shorter),
// so a name cut to a limit never ends inside a character.
std::string_view first_chars(std::string_view text, std::size_t count);
// Full Unicode case mapping (upper of "straße" is "STRASSE").
std::string to_upper(std::string_view text);
std::string to_lower(std::string_view text);

}  // namespace cadrel
