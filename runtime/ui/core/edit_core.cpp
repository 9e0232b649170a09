/*
 * Tracks a caret and an anchor as byte offsets into UTF-8 text that is kept elsewhere, and steps
 * over whole code points by recognising continuation bytes. Each editing call first clamps the
 * offsets to the text it is given. It then describes the change as a TextEdit and moves the
 * offsets to where they belong once that edit is applied. Motions compute a target offset and hand
 * it to place, which keeps it on a boundary. The free functions convert between character indexes
 * and byte offsets by counting lead bytes.
 */
#include "runtime/ui/core/edit_core.h"

#include <algorithm>
#include <cctype>

namespace orvo {

namespace {

// Continuation bytes have the bit pattern 10xxxxxx; every other byte starts a code point.
bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

std::size_t previous_boundary(std::string_view text, std::size_t offset) {
  if (offset == 0) return 0;
  // Walks back from the byte just before the offset over continuation bytes; in "aé", offset 3
  // starts at 2 and stops at 1, the start of é.
  std::size_t at = std::min(offset, text.size()) - 1;
  while (at > 0 && is_continuation(static_cast<unsigned char>(text[at]))) --at;
  return at;
}

std::size_t next_boundary(std::string_view text, std::size_t offset) {
  if (offset >= text.size()) return text.size();
  // Skips the continuation bytes after the current byte; in "é€", offset 0 gives 2.
  std::size_t at = offset + 1;
  while (at < text.size() && is_continuation(static_cast<unsigned char>(text[at]))) ++at;
  return at;
}

// A boundary at or before `offset`.
std::size_t floor_boundary(std::string_view text, std::size_t offset) {
  // Offsets at or past the end become the size, which also clamps offsets left over from a longer
  // text.
  if (offset >= text.size()) return text.size();
  while (offset > 0 && is_continuation(static_cast<unsigned char>(text[offset]))) --offset;
  return offset;
}

// Every byte at or above 0x80 counts, so any non-ASCII character joins a word; the unsigned char
// keeps std::isalnum defined.
bool is_word_byte(unsigned char byte) { return byte >= 0x80 || std::isalnum(byte) || byte == '_'; }

}  // namespace

bool is_char_boundary(std::string_view text, std::size_t offset) {
  // Offsets past the end are not boundaries.
  return offset == 0 || offset == text.size() ||
         (offset < text.size() && !is_continuation(static_cast<unsigned char>(text[offset])));
}

std::size_t byte_offset_of_char(std::string_view text, std::size_t index) {
  std::size_t offset = 0;
  // Stops at the text's size once index exceeds the character count.
  for (std::size_t i = 0; i < index && offset < text.size(); ++i) offset = next_boundary(text, offset);
  return offset;
}

std::size_t chars_before(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  std::size_t count = 0;
  // Counts lead bytes only, so each character counts once however many bytes it has.
  for (std::size_t i = 0; i < offset; ++i)
    if (!is_continuation(static_cast<unsigned char>(text[i]))) ++count;
  return count;
}

TextRange EditCore::range() const { return {std::min(anchor, cursor), std::max(anchor, cursor)}; }

void EditCore::place(std::string_view text, std::size_t offset, bool extend) {
  cursor = floor_boundary(text, offset);
  if (!extend) anchor = cursor;
  // Floored even with extend, so an anchor left over from a longer text is pulled inside this one.
  anchor = floor_boundary(text, anchor);
  preferred_x.reset();
}

void EditCore::clamp_to(std::string_view text) {
  anchor = floor_boundary(text, anchor);
  cursor = floor_boundary(text, cursor);
}

TextEdit EditCore::insert(std::string_view text, std::string_view inserted) {
  // Clamping first keeps the edit's range inside text even when the offsets are from an older
  // text.
  clamp_to(text);
  const TextRange r = range();
  TextEdit edit{r.start, r.end - r.start, std::string(inserted)};
  // The caret lands after the inserted bytes in the new text: replacing bytes 1..3 with a one-byte
  // string leaves it at 2.
  anchor = cursor = r.start + inserted.size();
  preferred_x.reset();
  return edit;
}

TextEdit EditCore::delete_backward(std::string_view text) {
  clamp_to(text);
  TextRange r = range();
  // With no selection, the character before the caret is taken; at offset 0 the range stays empty
  // and the edit changes nothing.
  if (r.empty()) r.start = previous_boundary(text, r.end);
  anchor = cursor = r.start;
  preferred_x.reset();
  return TextEdit{r.start, r.end - r.start, {}};
}

TextEdit EditCore::delete_forward(std::string_view text) {
  clamp_to(text);
  TextRange r = range();
  // At the end, next_boundary answers the size, so the edit is empty.
  if (r.empty()) r.end = next_boundary(text, r.start);
  anchor = cursor = r.start;
  preferred_x.reset();
  return TextEdit{r.start, r.end - r.start, {}};
}

void EditCore::motion(std::string_view text, int code, bool extend) {
  // Codes outside the enum's range are ignored instead of being cast to a Motion.
  if (code < 0 || code > static_cast<int>(Motion::WordRight)) return;
  motion(text, static_cast<Motion>(code), extend);
}

void EditCore::motion(std::string_view text, Motion motion, bool extend) {
  clamp_to(text);
  const TextRange r = range();
  std::size_t to = cursor;
  switch (motion) {
    case Motion::Left:
      // Without extend, a selection collapses to its start.
      to = !extend && !r.empty() ? r.start : previous_boundary(text, cursor);
      break;
    case Motion::Right:
      // Without extend, a selection collapses to its end.
      to = !extend && !r.empty() ? r.end : next_boundary(text, cursor);
      break;
    case Motion::Up:
    case Motion::LineStart:
      to = 0;
      break;
    case Motion::Down:
    case Motion::LineEnd:
      to = text.size();
      break;
    // Skips non-word bytes before the caret, then the word itself: in "foo  bar" it goes from 8 to
    // 5, and from 5 to 0.
    case Motion::WordLeft:
      while (to > 0 && !is_word_byte(static_cast<unsigned char>(text[to - 1]))) --to;
      while (to > 0 && is_word_byte(static_cast<unsigned char>(text[to - 1]))) --to;
      // Keeps the target on a character boundary.
      to = floor_boundary(text, to);
      break;
    // Works like WordLeft, but forward: from 0 in "foo  bar" it passes "foo" and stops at 3,
    // before the spaces.
    case Motion::WordRight:
      while (to < text.size() && !is_word_byte(static_cast<unsigned char>(text[to]))) ++to;
      while (to < text.size() && is_word_byte(static_cast<unsigned char>(text[to]))) ++to;
      to = floor_boundary(text, to);
      break;
  }
  // When extending, place leaves the anchor where it is; in every case it clears preferred_x.
  place(text, to, extend);
}

}  // namespace orvo
