#include "model/unicode.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <climits>
#include <cstdint>

#include "runtime/base/white_space.h"

namespace cadrel {
namespace {

bool is_ascii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

const std::uint8_t* bytes(std::string_view text) {
  return reinterpret_cast<const std::uint8_t*>(text.data());
}

// ICU decodes with 32-bit offsets; the helpers below hand it windows of at
// most four bytes (the longest sequence), so texts of any length work.
constexpr std::size_t kMaxSequence = 4;

// The code point starting at `i`, and its length; negative for an ill-formed
// sequence, whose length is then its maximal subpart.
UChar32 decode_at(std::string_view text, std::size_t i, std::size_t& length) {
  const auto window = static_cast<std::int32_t>(std::min(text.size() - i, kMaxSequence));
  std::int32_t k = 0;
  UChar32 c;
  U8_NEXT(bytes(text) + i, k, window, c);
  length = static_cast<std::size_t>(k);
  return c;
}

// The code point ending just before `end`, and its length.
UChar32 decode_before(std::string_view text, std::size_t end, std::size_t& length) {
  const std::size_t base = end - std::min(end, kMaxSequence);
  auto k = static_cast<std::int32_t>(end - base);
  UChar32 c;
  U8_PREV(bytes(text) + base, 0, k, c);
  length = end - base - static_cast<std::size_t>(k);
  return c;
}

std::size_t leading_white_space(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      if (!orvo::is_white_space(b)) break;
      ++i;
      continue;
    }
    std::size_t length = 0;
    const UChar32 c = decode_at(text, i, length);
    if (c < 0 || !orvo::is_white_space(static_cast<char32_t>(c))) break;
    i += length;
  }
  return i;
}

std::size_t trailing_white_space_start(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    const auto b = static_cast<unsigned char>(text[end - 1]);
    if (b < 0x80) {
      if (!orvo::is_white_space(b)) break;
      --end;
      continue;
    }
    std::size_t length = 0;
    const UChar32 c = decode_before(text, end, length);
    if (c < 0 || !orvo::is_white_space(static_cast<char32_t>(c))) break;
    end -= length;
  }
  return end;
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
  // Most texts start and end with a visible ASCII character.
  if (!text.empty() && static_cast<unsigned char>(text.front()) - 0x21u < 0x5Eu &&
      static_cast<unsigned char>(text.back()) - 0x21u < 0x5Eu) {
    return text;
  }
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
    std::size_t sequence = 0;
    if (decode_at(text, i, sequence) < 0) return false;
    i += sequence;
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
    // Each maximal subpart of an ill-formed sequence becomes one U+FFFD, the
    // practice Unicode recommends.
    std::size_t sequence = 0;
    if (decode_at(text, i, sequence) < 0) {
      out += "\xEF\xBF\xBD";
    } else {
      out.append(text.substr(i, sequence));
    }
    i += sequence;
  }
  return out;
}

std::string_view first_chars(std::string_view text, std::size_t count) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;  // a continuation byte
    if (chars == count) return text.substr(0, i);
    ++chars;
  }
  return text;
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
      std::size_t sequence = 0;
      decode_at(text, i, sequence);
      i += sequence;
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
