/*
 * Drives TextInput and EditableLabel through handle and paste alone, checking the answers and the
 * resulting text, and checks nearest_index on ties and an empty list.
 */
#include "runtime/ui/core/text_input.h"

#include <gtest/gtest.h>

namespace orvo {
namespace {

// Builds a pressed key with the given modifiers and typed text.
KeyEvent key(std::string name, std::uint32_t modifiers = 0, std::string text = {}) {
  return KeyEvent{std::move(name), true, modifiers, std::move(text)};
}

TEST(TextInput, EditsThroughKeysAndTypedTextKeepingOnlyWhatTheFilterAccepts) {
  TextInput input("field", "C5", [](char32_t c) { return c != ' '; });
  input.select_all();
  EXPECT_EQ(input.handle(TextEvent{"b2 :d4"}), FieldAnswer::Changed);  // replaces the selection
  EXPECT_EQ(input.text(), "b2:d4");
  EXPECT_EQ(input.handle(TextEvent{" "}), FieldAnswer::None);
  // From "b2:d4" with the caret at the end: Backspace gives "b2:d", then Home and Delete give
  // "2:d".
  input.handle(key("Backspace"));
  input.handle(key("Home"));
  input.handle(key("Delete"));
  EXPECT_EQ(input.text(), "2:d");
  input.handle(key("End"));
  input.handle(key("ArrowLeft", kModShift));
  // Shift+Left selected "d"; the key's text "é", not its name "x", replaces it.
  input.handle(key("x", 0, "é"));
  EXPECT_EQ(input.text(), "2:é");
  input.handle(key("a", kModCtrl));
  input.handle(key("Backspace"));
  EXPECT_EQ(input.text(), "");
  EXPECT_EQ(input.handle(key("Enter")), FieldAnswer::Submitted);
  EXPECT_EQ(input.handle(key("Escape")), FieldAnswer::Cancelled);
  EXPECT_EQ(input.handle(KeyEvent{"Enter", false, 0, {}}), FieldAnswer::None);  // releases do nothing
}

TEST(TextInput, PastesFromTheGivenClipboardAsOneLineOverTheSelection) {
  text_selection::MemoryClipboard clipboard;
  TextInput input("field", "A1:B2");
  input.handle(key("ArrowLeft", kModShift));
  // The caret started at the end, so two extending steps select "B2".
  input.handle(key("ArrowLeft", kModShift));  // "B2" selected
  // The clipboard has never been copied to, so paste yields nothing and the answer is None.
  EXPECT_EQ(input.handle(key("v", kModCtrl), &clipboard), FieldAnswer::None);  // an empty clipboard
  clipboard.clipboard_copy("a\r\nb\tc\nd\re");
  EXPECT_EQ(input.handle(key("v", kModCtrl)), FieldAnswer::None);  // no clipboard given: nothing
  EXPECT_EQ(input.text(), "A1:B2");
  // The upper-case key with Super also pastes.
  EXPECT_EQ(input.handle(key("V", kModSuper), &clipboard), FieldAnswer::Changed);
  EXPECT_EQ(input.text(), "A1:a b c d e");  // every break and tab one space, nothing lost
  // The caret ends after the pasted text.
  EXPECT_EQ(input.core().cursor, input.text().size());

  TextInput filtered("field", "", [](char32_t c) { return c != ' '; });
  filtered.paste("C\n3");
  EXPECT_EQ(filtered.text(), "C3");  // the filter applies as to typing
}

TEST(EditableLabel, CommitsOrCancelsOnceThenStopsEditing) {
  EditableLabel label("sheet_tab_rename", "Alpha", 14.0f);
  EXPECT_EQ(label.handle(TextEvent{"x"}), FieldAnswer::None);  // not editing yet
  label.begin_editing();
  // begin_editing selected "Alpha", so the typed text replaces all of it.
  label.handle(TextEvent{"Costs"});  // the whole name was selected
  EXPECT_EQ(label.text(), "Costs");
  EXPECT_EQ(label.handle(key("Enter")), FieldAnswer::Submitted);
  EXPECT_FALSE(label.editing());
  // After the commit, events are ignored until editing begins again.
  EXPECT_EQ(label.handle(key("Enter")), FieldAnswer::None);
}

TEST(NearestIndex, PicksTheClosestAndTheFirstOnATie) {
  const std::vector<double> xs{10, 20, 30};
  EXPECT_EQ(nearest_index(xs, 24), 1u);
  EXPECT_EQ(nearest_index(xs, 25), 1u);  // a tie: the earlier
  EXPECT_EQ(nearest_index(xs, 100), 2u);
  EXPECT_EQ(nearest_index({}, 5), 0u);
}

}  // namespace
}  // namespace orvo
