// CharCursor: formula text as Unicode characters with a position, and the
// scanners that the tokenizer, the reference rewriters and TEXT's pattern
// reader share. Positions and lengths count characters, not bytes.
//
// The cursor does not own its characters: the u32string it views must outlive
// it. Pure helpers, safe on any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "runtime/base/ascii.h"
#include "runtime/base/white_space.h"

namespace cadrel {

// ASCII letter, ASCII digit, "$", "." or "_".
inline bool is_identifier_char(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '$' || c == '.' || c == '_';
}
using orvo::is_ascii_digit;
using orvo::is_ascii_letter;
using orvo::is_white_space;

// Valid UTF-8 decoded to characters; an ill-formed byte becomes U+FFFD.
std::u32string decode_utf8(std::string_view text);
std::string encode_utf8(std::u32string_view chars);

struct CharCursor {
  std::u32string_view chars;
  std::size_t pos = 0;

  bool at_end() const { return pos >= chars.size(); }
  char32_t peek() const { return at_end() ? U'\0' : chars[pos]; }

  void skip_whitespace();
  void scan_number_chars();     // ASCII digits and "."
  void scan_digits();
  void scan_identifier_chars();
  void scan_to_quote();         // up to, not including, the next double quote
  void scan_reference_chars();  // "$", ASCII digits and ASCII letters

  // The characters from `start` to the current position, as UTF-8.
  std::string text_since(std::size_t start) const;
  // Whether the characters from the current position begin with `ascii`.
  bool starts_with(std::string_view ascii) const;
};

}  // namespace cadrel
