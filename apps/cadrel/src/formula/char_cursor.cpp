// Character cursor and UTF-8 helpers.
#include "formula/char_cursor.h"

#include "runtime/base/utf8.h"

namespace cadrel {

// Reserving text.size() is enough because each code point takes at least one byte. The loop never
// advances i itself; it relies on next_code_point moving i past what it read.
std::u32string decode_utf8(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) out.push_back(orvo::next_code_point(text, i));
  return out;
}

std::string encode_utf8(std::u32string_view chars) {
  std::string out;
  // Reserving chars.size() bytes is only a lower bound: a character above U+007F takes two to four
  // bytes and makes the string grow.
  out.reserve(chars.size());
  for (char32_t c : chars) orvo::append_utf8(out, c);
  return out;
}

void CharCursor::skip_whitespace() {
  while (!at_end() && is_white_space(chars[pos])) ++pos;
}
void CharCursor::scan_number_chars() {
  while (!at_end() && (is_ascii_digit(chars[pos]) || chars[pos] == '.')) ++pos;
}
void CharCursor::scan_digits() {
  while (!at_end() && is_ascii_digit(chars[pos])) ++pos;
}
void CharCursor::scan_identifier_chars() {
  while (!at_end() && is_identifier_char(chars[pos])) ++pos;
}
void CharCursor::scan_to_quote() {
  while (!at_end() && chars[pos] != '"') ++pos;
}
void CharCursor::scan_reference_chars() {
  while (!at_end() && (chars[pos] == '$' || is_ascii_digit(chars[pos]) || is_ascii_letter(chars[pos]))) ++pos;
}

std::string CharCursor::text_since(std::size_t start) const {
  return encode_utf8(chars.substr(start, pos - start));
}

bool CharCursor::starts_with(std::string_view ascii) const {
  // The first test keeps the subtraction from wrapping when pos has been set past the end. An
  // empty pattern matches even at the end.
  if (pos > chars.size() || chars.size() - pos < ascii.size()) return false;
  for (std::size_t i = 0; i < ascii.size(); ++i) {
    // Each pattern byte is widened as unsigned char, so a byte above 0x7F is not sign-extended
    // before the comparison.
    if (chars[pos + i] != static_cast<unsigned char>(ascii[i])) return false;
  }
  return true;
}

}  // namespace cadrel
