#include "runtime/base/white_space.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

namespace orvo {
namespace {

// The table must be exactly Unicode's White_Space property, which ICU reads
// from the character database: checked for every code point.
TEST(WhiteSpace, IsUnicodesWhiteSpacePropertyForEveryCodePoint) {
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    ASSERT_EQ(is_white_space(c), u_isUWhiteSpace(static_cast<UChar32>(c)) != 0) << std::hex << "U+" << +c;
  }
}

TEST(WhiteSpace, OnlyAsciiBytesAreWhiteSpaceOnTheirOwn) {
  EXPECT_TRUE(is_white_space_byte(' '));
  EXPECT_TRUE(is_white_space_byte('\t'));
  EXPECT_TRUE(is_white_space_byte('\r'));
  EXPECT_FALSE(is_white_space_byte('\x1F'));
  // The lead and continuation bytes of U+0085 and U+00A0 (C2 85, C2 A0).
  EXPECT_FALSE(is_white_space_byte('\x85'));
  EXPECT_FALSE(is_white_space_byte('\xA0'));
  EXPECT_FALSE(is_white_space_byte('\xC2'));
}

}  // namespace
}  // namespace orvo
