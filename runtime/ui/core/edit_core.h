// EditCore: the caret and selection over a text that its owner keeps.
//
// Offsets are bytes of UTF-8 text and always fall on character (code point)
// boundaries. The core never changes the text: each editing call answers a
// TextEdit (a byte range to replace and its replacement) and moves its own
// offsets to where they are once the owner has applied that edit; the owner
// then applies it and calls clamp_to with the new text. Plain value; any
// thread; nothing fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvo {

struct TextEdit {
  std::size_t start = 0;
  std::size_t length = 0;
  std::string replacement;
  bool empty() const { return length == 0 && replacement.empty(); }
};

// Caret motions, by code: left, right, up, down (the line start and end in
// a one-line text), line start, line end, word left, word right.
enum class Motion : std::uint8_t { Left = 0, Right = 1, Up = 2, Down = 3, LineStart = 4, LineEnd = 5, WordLeft = 6, WordRight = 7 };

struct TextRange {
  std::size_t start = 0;
  std::size_t end = 0;
  bool empty() const { return start == end; }
};

class EditCore {
 public:
  std::size_t anchor = 0;  // the fixed end of the selection
  std::size_t cursor = 0;  // the caret
  // The x a vertical motion keeps; reset whenever the caret is placed.
  std::optional<double> preferred_x;

  // Both ends in order.
  TextRange range() const;
  // Places the caret (and, without `extend`, the anchor) at a byte offset,
  // taken back to a character boundary and the text's end.
  void place(std::string_view text, std::size_t offset, bool extend);

  // Replaces the selection (or inserts at the caret) with `inserted`; the
  // caret ends after it.
  TextEdit insert(std::string_view text, std::string_view inserted);
  // The selection, else the character before (after) the caret.
  TextEdit delete_backward(std::string_view text);
  TextEdit delete_forward(std::string_view text);
  void motion(std::string_view text, Motion motion, bool extend);
  void motion(std::string_view text, int code, bool extend);
  // Keeps both offsets inside `text` and on character boundaries.
  void clamp_to(std::string_view text);
};

// The byte offset of character `index` (the text's length past the end),
// and the number of characters before byte `offset`.
std::size_t byte_offset_of_char(std::string_view text, std::size_t index);
std::size_t chars_before(std::string_view text, std::size_t offset);
// Whether `offset` is 0, the end, or the first byte of a character.
bool is_char_boundary(std::string_view text, std::size_t offset);

}  // namespace orvo
