// Character cursor and UTF-8 helpers.
#include "formula/char_cursor.h"

namespace cadrel {

bool is_unicode_space(char32_t c) {
  if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
  switch (c) {
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

std::u32string decode_utf8(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      out.push_back(b);
      ++i;
      continue;
    }
    int len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
    if (b >= 0xF8 || len == 0 || i + len > text.size()) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    char32_t c = b & (0x7F >> len);
    bool ok = true;
    for (int k = 1; k < len; ++k) {
      unsigned char t = static_cast<unsigned char>(text[i + k]);
      if ((t & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      c = (c << 6) | (t & 0x3F);
    }
    if (!ok) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    out.push_back(c);
    i += len;
  }
  return out;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string encode_utf8(std::u32string_view chars) {
  std::string out;
  out.reserve(chars.size());
  for (char32_t c : chars) append_utf8(out, c);
  return out;
}

void CharCursor::skip_whitespace() {
  while (!at_end() && is_unicode_space(chars[pos])) ++pos;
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
  if (pos > chars.size() || chars.size() - pos < ascii.size()) return false;
  for (std::size_t i = 0; i < ascii.size(); ++i) {
    if (chars[pos + i] != static_cast<unsigned char>(ascii[i])) return false;
  }
  return true;
}

}  // namespace cadrel
