// ASCII character classes and case folding, for the fixed words of formats and
// protocols (keywords, type names, codes), where case rules must not depend on
// the locale or on Unicode. Text in the user's language uses the Unicode case
// mapping instead. Bytes outside ASCII are never a digit or a letter and fold
// to themselves. Pure functions, safe on any thread.
#pragma once

#include <cstddef>
#include <string_view>

namespace orvo {

// Takes a char32_t so one test serves bytes and decoded characters alike.
constexpr bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
constexpr bool is_ascii_upper(char32_t c) { return c >= 'A' && c <= 'Z'; }
constexpr bool is_ascii_lower(char32_t c) { return c >= 'a' && c <= 'z'; }
constexpr bool is_ascii_letter(char32_t c) { return is_ascii_upper(c) || is_ascii_lower(c); }
constexpr char ascii_lower(char c) { return is_ascii_upper(c) ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char ascii_upper(char c) { return is_ascii_lower(c) ? static_cast<char>(c - 'a' + 'A') : c; }

// Equal once ASCII letters are folded ("Inf" equals "INF"; "É" does not equal "é").
constexpr bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

}  // namespace orvo
