/*
 * Checks the UTF-8 helpers with tables of inputs: trimming by the White_Space property, validity
 * and repair of ill-formed bytes, code point counts, cuts on character boundaries and root-locale
 * case mapping. Every repaired text must also be valid UTF-8.
 */
#include "model/unicode.h"

#include <gtest/gtest.h>

namespace cadrel {
namespace {

// Trimming stops at the first character that lacks White_Space, whether a zero width space or an
// ill-formed byte.
TEST(TrimWhiteSpace, UsesTheWhiteSpaceProperty) {
  const struct {
    std::string_view text;
    std::string_view trimmed;
  } cases[] = {
      {"", ""},
      {"  ", ""},
      {"\t a b \r\n", "a b"},
      {"\u00A0x\u00A0", "x"},                // no-break space
      {"\u3000\u2003x\u2028\u0085", "x"},    // ideographic, em space, line separator, next line
      {"\u200Bx", "\u200Bx"},                // zero width space is no White_Space
      {"\u00E9 ", "\u00E9"},
      {" \xFF ", "\xFF"},                    // ill-formed bytes are no white space
  };
  for (const auto& c : cases) EXPECT_EQ(trim_white_space(c.text), c.trimmed) << c.text;
}

// Repair works by maximal subpart. An overlong, surrogate or out-of-range lead cannot begin a
// valid sequence, so each of its bytes gets its own U+FFFD, while a truncated but well-begun
// sequence such as E2 82 becomes a single U+FFFD.
TEST(Utf8, ValidityAndRepair) {
  const struct {
    std::string_view text;
    bool valid;
    std::string_view repaired;
  } cases[] = {
      {"plain", true, "plain"},
      {"\u00E9\u20AC\U0001F600", true, "\u00E9\u20AC\U0001F600"},
      {"a\xFFz", false, "a\uFFFDz"},
      {"\xC0\xAF", false, "\uFFFD\uFFFD"},             // overlong
      {"\xED\xA0\x80", false, "\uFFFD\uFFFD\uFFFD"},   // a surrogate
      {"\xF4\x90\x80\x80", false, "\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\xE2\x82", false, "\uFFFD"},                   // truncated: one maximal subpart
      {"\xE2\x82z", false, "\uFFFDz"},
      {"\x80\x80", false, "\uFFFD\uFFFD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_valid_utf8(c.text), c.valid) << c.text;
    EXPECT_EQ(repair_utf8(c.text), c.repaired) << c.text;
    EXPECT_TRUE(is_valid_utf8(repair_utf8(c.text)));
  }
}

// Counts code points, not bytes: ß is one and an emoji is one.
TEST(CharCount, CodePoints) {
  EXPECT_EQ(char_count(""), 0u);
  EXPECT_EQ(char_count("abc"), 3u);
  EXPECT_EQ(char_count("stra\u00DFe"), 6u);
  EXPECT_EQ(char_count("\U0001F600\u20AC"), 2u);
  EXPECT_EQ(char_count("a\xFFz"), 3u);  // one per replacement a repair would make
}

TEST(FirstChars, CutsOnCharacterBoundaries) {
  EXPECT_EQ(first_chars("abc", 2), "ab");
  EXPECT_EQ(first_chars("abc", 3), "abc");
  EXPECT_EQ(first_chars("abc", 9), "abc");
  EXPECT_EQ(first_chars("abc", 0), "");
  EXPECT_EQ(first_chars("\u00E9\u20AC\U0001F600x", 3), "\u00E9\u20AC\U0001F600");  // 2, 3 and 4 bytes
  EXPECT_EQ(first_chars("\u00E9\u20AC\U0001F600x", 2), "\u00E9\u20AC");
}

TEST(CaseMapping, FullMapping) {
  EXPECT_EQ(to_upper("stra\u00DFe"), "STRASSE");
  EXPECT_EQ(to_upper("abc-XYZ"), "ABC-XYZ");
  EXPECT_EQ(to_upper("\u00E9t\u00E9"), "\u00C9T\u00C9");
  EXPECT_EQ(to_lower("\u00C9T\u00C9 ABC"), "\u00E9t\u00E9 abc");
  EXPECT_EQ(to_lower("\u0130"), "i\u0307");  // root locale, not Turkish
  EXPECT_EQ(to_upper("i"), "I");
}

}  // namespace
}  // namespace cadrel
