/*
 * Drives EditCore through multi-byte text and checks that offsets move by whole characters and
 * stay within the text. Edits are applied the way an owner must apply them: replace first, then
 * clamp.
 */
#include "runtime/ui/core/edit_core.h"

#include <gtest/gtest.h>

namespace orvo {
namespace {

// Applies an edit as an owner does.
void apply(std::string& text, EditCore& core, const TextEdit& edit) {
  // The edit's range is in the old text, so it is applied before clamp_to sees the new one.
  text.replace(edit.start, edit.length, edit.replacement);
  core.clamp_to(text);
}

TEST(EditCore, EditsAndMotionsStepByCharacterNotByte) {
  std::string text = "aé€";  // 1 + 2 + 3 bytes
  EditCore core;
  // The text is 6 bytes, so the caret sits at 6, after "€".
  core.place(text, text.size(), false);
  // Removes "€" (bytes 3..6), which leaves the caret at 3.
  apply(text, core, core.delete_backward(text));
  EXPECT_EQ(text, "aé");
  EXPECT_EQ(core.cursor, 3u);
  core.motion(text, Motion::Left, false);
  // One step left skips both bytes of "é".
  EXPECT_EQ(core.cursor, 1u);
  apply(text, core, core.insert(text, "ß"));
  EXPECT_EQ(text, "aßé");
  // "ß" is 2 bytes, so the caret goes from 1 to 3.
  EXPECT_EQ(core.cursor, 3u);
  apply(text, core, core.delete_forward(text));
  EXPECT_EQ(text, "aß");
  core.motion(text, Motion::LineStart, true);
  EXPECT_EQ(core.range().start, 0u);
  // The anchor stays at 3 and the caret goes to 0; range orders them.
  EXPECT_EQ(core.range().end, 3u);
  apply(text, core, core.insert(text, "x"));  // replaces the selection
  EXPECT_EQ(text, "x");
  EXPECT_EQ(core.cursor, 1u);
}

TEST(EditCore, OffsetsStayOnBoundariesAndInsideTheText) {
  const std::string text = "é€";
  EditCore core;
  core.place(text, 2, false);  // inside "€"
  EXPECT_EQ(core.cursor, 2u);
  core.place(text, 3, false);
  // Offset 3 is the second byte of "€", which is floored to its lead byte at 2.
  EXPECT_EQ(core.cursor, 2u);
  core.anchor = 99, core.cursor = 4;
  core.clamp_to(text);
  // 99 is past the 5-byte text, so it becomes the size.
  EXPECT_EQ(core.anchor, text.size());
  EXPECT_EQ(core.cursor, 2u);
  // Left without extend collapses a selection to its start.
  core.anchor = 0, core.cursor = text.size();
  core.motion(text, Motion::Left, false);
  EXPECT_EQ(core.cursor, 0u);
  EXPECT_EQ(core.anchor, 0u);
  // Deleting at either end of the text changes nothing.
  EXPECT_TRUE(core.delete_backward(text).empty());
  core.place(text, text.size(), false);
  EXPECT_TRUE(core.delete_forward(text).empty());
}

TEST(EditCore, CharacterIndexesAndByteOffsetsConvert) {
  const std::string text = "aé€b";
  EXPECT_EQ(byte_offset_of_char(text, 0), 0u);
  EXPECT_EQ(byte_offset_of_char(text, 2), 3u);
  EXPECT_EQ(byte_offset_of_char(text, 4), text.size());
  EXPECT_EQ(byte_offset_of_char(text, 40), text.size());
  EXPECT_EQ(chars_before(text, 6), 3u);
  EXPECT_EQ(chars_before(text, 99), 4u);
  // Offset 2 is the second byte of "é".
  EXPECT_FALSE(is_char_boundary(text, 2));
}

}  // namespace
}  // namespace orvo
