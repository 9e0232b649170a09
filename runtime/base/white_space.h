// The one white-space rule: the characters with Unicode's White_Space
// property. Trimming what a user typed, splitting a query into words, the
// formula tokenizer, the name box and search all use it, so a no-break space
// or an input method's ideographic space counts as a space wherever it is
// typed. File formats keep their own white space (JSON's, XML's).
//
// Pure functions, safe on any thread.
#pragma once

namespace orvo {

// Tab, line feed, vertical tab, form feed, carriage return, space, next line,
// no-break space, Ogham space mark, en quad to hair space, line and paragraph
// separators, narrow no-break space, medium mathematical space, ideographic
// space (Unicode 15; the property has not changed since Unicode 6).
constexpr bool is_white_space(char32_t c) {
  if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
  switch (c) {
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

// A byte of UTF-8 text that is white space on its own: an ASCII one. Bytes
// from 0x80 up are parts of longer characters, never white space alone.
constexpr bool is_white_space_byte(char b) {
  const auto u = static_cast<unsigned char>(b);
  return u < 0x80 && is_white_space(u);
}

}  // namespace orvo
