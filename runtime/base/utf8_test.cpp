#include "runtime/base/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/base/ascii.h"

namespace orvo {
namespace {

std::u32string decode_all(std::string_view text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) out.push_back(next_code_point(text, i));
  return out;
}

TEST(Utf8, EncodesAndDecodesAtEachLengthBoundary) {
  struct Row {
    char32_t c;
    std::string bytes;
  };
  const std::vector<Row> rows = {
      {0x00, std::string(1, '\0')}, {0x7F, "\x7F"},         {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},           {0x800, "\xE0\xA0\x80"}, {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"}, {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const Row& row : rows) {
    std::string out;
    append_utf8(out, row.c);
    EXPECT_EQ(out, row.bytes) << std::hex << static_cast<unsigned>(row.c);
    EXPECT_EQ(decode_all(row.bytes), std::u32string(1, row.c)) << std::hex << static_cast<unsigned>(row.c);
  }
}

TEST(Utf8, IllFormedBytesReadAsReplacementOneByteAtATime) {
  constexpr char32_t R = kReplacementCharacter;
  struct Row {
    std::string bytes;
    std::u32string chars;
  };
  const std::vector<Row> rows = {
      {"\x80" "a", {R, U'a'}},                // stray continuation byte
      {"\xC0\xAF", {R, R}},                   // overlong "/" (lead C0 never starts a character)
      {"\xE0\x80\xAF", {R, R, R}},            // overlong three-byte form
      {"\xF0\x80\x80\xAF", {R, R, R, R}},     // overlong four-byte form
      {"\xED\xA0\x80", {R, R, R}},            // surrogate U+D800
      {"\xF4\x90\x80\x80", {R, R, R, R}},     // past U+10FFFF
      {"\xF5\x80", {R, R}},                   // lead byte past F4
      {"\xE2\x82" "a", {R, R, U'a'}},         // cut short: the next character survives
      {"a\xF0\x9F\x98", {U'a', R, R, R}},     // cut short at the end of the text
  };
  for (const Row& row : rows) EXPECT_EQ(decode_all(row.bytes), row.chars) << row.bytes.size();
}

TEST(Ascii, FoldsOnlyAsciiLetters) {
  EXPECT_TRUE(ascii_iequals("InFinity", "infINITY"));
  EXPECT_FALSE(ascii_iequals("inf", "infinity"));
  EXPECT_FALSE(ascii_iequals("\xC3\x89", "\xC3\xA9"));  // "É" and "é"
  EXPECT_FALSE(ascii_iequals("@", "`"));                // the bytes next to 'A' and 'a'
  EXPECT_FALSE(ascii_iequals("[", "{"));                // and next to 'Z' and 'z'
  EXPECT_TRUE(is_ascii_digit('0') && is_ascii_digit('9'));
  EXPECT_FALSE(is_ascii_digit('/') || is_ascii_digit(':') || is_ascii_digit(U'\uFF11'));  // fullwidth 1
}

}  // namespace
}  // namespace orvo
