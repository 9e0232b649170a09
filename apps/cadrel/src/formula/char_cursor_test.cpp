/*
 * Checks that the cursor's positions and scanners count decoded characters and that text_since
 * re-encodes them as UTF-8. Also checks that valid text round-trips and that ill-formed bytes
 * become U+FFFD.
 */
#include "formula/char_cursor.h"

#include <gtest/gtest.h>

namespace cadrel {
namespace {

TEST(CharCursor, ScannersCountCharactersNotBytes) {
  std::u32string chars = decode_utf8("\u00a0 $B$2.x_1(\"\u00e9\u00e9\"12.5e3");
  CharCursor cur{chars};
  cur.skip_whitespace();
  // The no-break space takes two bytes but is one character, and with the ASCII space pos is 2.
  EXPECT_EQ(cur.pos, 2u);
  std::size_t start = cur.pos;
  cur.scan_reference_chars();
  EXPECT_EQ(cur.text_since(start), "$B$2");
  cur.pos = start;
  // Identifier characters also take "." and "_", so this scan runs past "$B$2" up to the "(".
  cur.scan_identifier_chars();
  EXPECT_EQ(cur.text_since(start), "$B$2.x_1");
  EXPECT_TRUE(cur.starts_with("(\""));
  EXPECT_FALSE(cur.starts_with("(x"));
  cur.pos += 2;
  start = cur.pos;
  cur.scan_to_quote();
  EXPECT_EQ(cur.pos - start, 2u);  // two characters, four bytes
  EXPECT_EQ(cur.text_since(start), "\u00e9\u00e9");
  ++cur.pos;
  start = cur.pos;
  // The scan stops at "e", so an exponent is not part of the number characters.
  cur.scan_number_chars();
  EXPECT_EQ(cur.text_since(start), "12.5");
  // At "e" there are no digits, so the position stays put.
  cur.scan_digits();
  EXPECT_EQ(cur.peek(), U'e');
  cur.pos = chars.size();
  EXPECT_TRUE(cur.at_end());
  EXPECT_FALSE(cur.starts_with("x"));
  EXPECT_TRUE(cur.starts_with(""));
}

TEST(CharCursor, Utf8RoundTripAndRepair) {
  const char* text = "a\u00e9\u20ac\U0001F600";
  EXPECT_EQ(decode_utf8(text).size(), 4u);
  EXPECT_EQ(encode_utf8(decode_utf8(text)), text);
  // A lone 0xFF and a lead byte 0xC3 cut off at the end each become a single U+FFFD.
  EXPECT_EQ(decode_utf8("\xff" "a\xc3"), (std::u32string{0xFFFD, U'a', 0xFFFD}));
  EXPECT_TRUE(is_white_space(U'\u3000'));
  EXPECT_TRUE(is_white_space(U'\u0085'));
  EXPECT_FALSE(is_white_space(U'\u200b'));  // zero width space is not White_Space
}

}  // namespace
}  // namespace cadrel
