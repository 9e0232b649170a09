#include "model/unicode.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <climits>
#include <cstdint>

namespace cadrel {
namespace {

bool is_ascii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// The ASCII members of White_Space: tab, line feed, vertical tab, form feed,
// carriage return and space.
bool is_ascii_white_space(unsigned char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

const std::uint8_t* bytes(std::string_view text) {
  return reinterpret_cast<const std::uint8_t*>(text.data());
}

std::size_t leading_white_space(std::string_view text) {
  const std::uint8_t* s = bytes(text);
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t i = 0;
  while (i < length) {
    if (s[i] < 0x80) {
      if (!is_ascii_white_space(s[i])) break;
      ++i;
      continue;
    }
    std::int32_t next = i;
    UChar32 c;
    U8_NEXT(s, next, length, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    i = next;
  }
  return static_cast<std::size_t>(i);
}

std::size_t trailing_white_space_start(std::string_view text) {
  const std::uint8_t* s = bytes(text);
  std::int32_t end = static_cast<std::int32_t>(text.size());
  while (end > 0) {
    if (s[end - 1] < 0x80) {
      if (!is_ascii_white_space(s[end - 1])) break;
      --end;
      continue;
    }
    std::int32_t prev = end;
    UChar32 c;
    U8_PREV(s, 0, prev, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    end = prev;
  }
  return static_cast<std::size_t>(end);
}

std::string from_unicode_string(const icu::UnicodeString& u) {
  std::string out;
  u.toUTF8String(out);
  return out;
}

icu::UnicodeString to_unicode_string(std::string_view text) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
}

// ICU counts in 32-bit offsets; a text too long for it is mapped in ASCII only.
bool needs_icu(std::string_view text) { return text.size() <= INT32_MAX && !is_ascii(text); }

}  // namespace

std::string_view trim_white_space(std::string_view text) {
  // Texts longer than ICU's 32-bit offsets are never trimmed; no typed or
  // imported cell text comes near that size.
  if (text.size() > INT32_MAX) return text;
  const std::size_t begin = leading_white_space(text);
  text.remove_prefix(begin);
  text = text.substr(0, trailing_white_space_start(text));
  return text;
}

bool is_valid_utf8(std::string_view text) {
  const std::uint8_t* s = bytes(text);
  const std::size_t length = text.size();
  std::size_t i = 0;
  while (i < length) {
    if (s[i] < 0x80) {
      ++i;
      continue;
    }
    // Decode in windows that fit ICU's 32-bit offsets; a sequence is at most
    // four bytes, so a window never splits one that it accepts.
    const auto window = static_cast<std::int32_t>(std::min<std::size_t>(length - i, 4));
    std::int32_t k = 0;
    UChar32 c;
    U8_NEXT(s + i, k, window, c);
    if (c < 0) return false;
    i += static_cast<std::size_t>(k);
  }
  return true;
}

std::string repair_utf8(std::string_view text) {
  if (is_valid_utf8(text)) return std::string(text);
  std::string out;
  out.reserve(text.size() + 8);
  const std::uint8_t* s = bytes(text);
  const std::size_t length = text.size();
  std::size_t i = 0;
  while (i < length) {
    if (s[i] < 0x80) {
      out.push_back(static_cast<char>(s[i]));
      ++i;
      continue;
    }
    const auto window = static_cast<std::int32_t>(std::min<std::size_t>(length - i, 4));
    std::int32_t k = 0;
    UChar32 c;
    // U8_NEXT consumes the maximal subpart of an ill-formed sequence, so each
    // such subpart becomes one U+FFFD (the practice Unicode recommends).
    U8_NEXT(s + i, k, window, c);
    if (c < 0) {
      out += "\xEF\xBF\xBD";
    } else {
      out.append(text.substr(i, static_cast<std::size_t>(k)));
    }
    i += static_cast<std::size_t>(k);
  }
  return out;
}

std::size_t char_count(std::string_view text) {
  const std::uint8_t* s = bytes(text);
  const std::size_t length = text.size();
  std::size_t count = 0;
  std::size_t i = 0;
  while (i < length) {
    if (s[i] < 0x80) {
      ++i;
    } else {
      const auto window = static_cast<std::int32_t>(std::min<std::size_t>(length - i, 4));
      std::int32_t k = 0;
      UChar32 c;
      U8_NEXT(s + i, k, window, c);
      i += static_cast<std::size_t>(k);
    }
    ++count;
  }
  return count;
}

std::string to_upper(std::string_view text) {
  if (needs_icu(text)) return from_unicode_string(to_unicode_string(text).toUpper(icu::Locale::getRoot()));
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string to_lower(std::string_view text) {
  if (needs_icu(text)) return from_unicode_string(to_unicode_string(text).toLower(icu::Locale::getRoot()));
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace cadrel
