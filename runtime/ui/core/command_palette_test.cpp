/*
 * Exercises the palette only through its public calls: word filtering, including non-ASCII white
 * space, recording a request once, dropping an empty optional argument, the argument prompt and
 * its editing keys, caret placement by press after layout, and provider matches listed after the
 * commands. Most tests start from filled, whose three entries cover a required parameter, none and
 * an optional one. go_to_b2 starts in the prompt with "B2" selected, and submitted presses Enter
 * and reads back the argument.
 */
#include "runtime/ui/core/command_palette.h"

#include <gtest/gtest.h>

namespace orvo {
namespace {

// The resource id is "res:" followed by the label, so a request shows which resource it came from.
FlatAction flat(std::string resource_label, std::string id, std::string label,
                std::optional<ActionParameter> parameter = std::nullopt) {
  ActionSpec spec{id, label, OperationKind::View, EncodedAction::from_text("k", "{}"), std::move(parameter)};
  return FlatAction{"res:" + resource_label, "kind", resource_label, std::move(spec)};
}

// Entry 0 takes a required argument, entry 1 has no parameter and entry 2 an optional one; the
// tests' indices follow this order.
CommandPalette filled() {
  CommandPalette palette = CommandPalette::commands();
  palette.push(CommandEntry::from_flat_action(
      flat("Workbook", "go-to-cell", "Go to cell…", ActionParameter{"value", "Cell reference", "e.g. B12", false})));
  palette.push(CommandEntry::from_flat_action(flat("Budget", "delete", "Delete sheet")));
  palette.push(CommandEntry::from_flat_action(
      flat("Workbook", "export-csv", "Export CSV", ActionParameter{"path", "Direct spreadsheet path", "", true})));
  return palette;
}

TEST(CommandPalette, StartsEmptyAndClosedAndOpensOnRequest) {
  CommandPalette palette = CommandPalette::commands();
  EXPECT_FALSE(palette.is_open());
  EXPECT_TRUE(palette.entries().empty());
  palette = filled();
  palette.open();
  EXPECT_TRUE(palette.is_open());
  EXPECT_EQ(palette.visible(), (std::vector<std::size_t>{0, 1, 2}));
  palette.clear();
  EXPECT_TRUE(palette.entries().empty());
}

TEST(CommandPalette, FilterMatchesEveryWordInLabelOrResourceIgnoringCase) {
  CommandPalette palette = filled();
  palette.open();
  // The extra spaces leave the words "DELETE" and "budget"; the first occurs in entry 1's label,
  // the second in its resource label.
  palette.set_query("  DELETE budget ");
  EXPECT_EQ(palette.visible(), (std::vector<std::size_t>{1}));
  palette.set_query("workbook");
  EXPECT_EQ(palette.visible(), (std::vector<std::size_t>{0, 2}));
  // "nothing" occurs in no entry, so every entry drops out.
  palette.set_query("delete nothing");
  EXPECT_TRUE(palette.visible().empty());
  // With no matching commands and no providers, there is no row 0.
  EXPECT_FALSE(palette.choose(0));
}

// Words are split on every white-space character a user can type, not only
// ASCII ones: an input method's ideographic space or a no-break space.
TEST(CommandPalette, WordsAreSplitOnUnicodeWhiteSpace) {
  CommandPalette palette = filled();
  palette.open();
  struct Row {
    const char* query;
    std::vector<std::size_t> visible;
  };
  // Each query is applied to the same palette in turn; set_query replaces the filter, so each row
  // stands alone.
  const Row rows[] = {
      {"delete\u3000budget", {1}},             // ideographic space
      {"\u00a0export\u00a0csv\u00a0", {2}},  // no-break spaces around
      {"delete\u2003\u2003sheet", {1}},       // a run of em spaces
      {"\u3000\u00a0 ", {0, 1, 2}},           // nothing but white space
      {"delete\u200bbudget", {}},              // a zero-width space is not white space
  };
  for (const Row& row : rows) {
    palette.set_query(row.query);
    EXPECT_EQ(palette.visible(), row.visible) << row.query;
  }
}

TEST(CommandPalette, ChosenRowBecomesTheRequestOnceAndCloses) {
  CommandPalette palette = filled();
  palette.entry(0)->argument = "B12";
  palette.open();
  // choose skips the prompt even for an entry with a parameter and uses the argument set on the
  // entry.
  ASSERT_TRUE(palette.choose_highlighted());
  EXPECT_FALSE(palette.is_open());
  auto request = palette.take_request();
  ASSERT_TRUE(request);
  EXPECT_EQ(request->resource_id, "res:Workbook");
  EXPECT_EQ(request->action_id, "go-to-cell");
  EXPECT_EQ(request->args.text(), "B12");
  EXPECT_FALSE(palette.take_request());
}

TEST(CommandPalette, EmptyOptionalArgumentIsNotPassed) {
  CommandPalette palette = filled();
  palette.open();
  palette.set_query("export");
  // Row 0 here is the first visible row, which is entry 2.
  ASSERT_TRUE(palette.choose(0));
  auto request = palette.take_request();
  ASSERT_TRUE(request);
  EXPECT_TRUE(request->args.values.empty());
  palette.entry(2)->argument = "/tmp/out.csv";
  // open clears the filter, so all three entries show again and a step of 5 clamps to index 2.
  palette.open();
  palette.move_highlight(5);
  EXPECT_EQ(palette.highlighted(), 2u);
  ASSERT_TRUE(palette.choose_highlighted());
  EXPECT_EQ(palette.take_request()->args.text(), "/tmp/out.csv");
}

}  // namespace
}  // namespace orvo

namespace orvo {
namespace {

TEST(CommandPalette, EntryWithAParameterAsksForItsArgumentFirst) {
  CommandPalette palette = CommandPalette::commands();
  ActionSpec spec{"rename", "Rename sheet", OperationKind::Document, EncodedAction::from_text("k", "{}"),
                  ActionParameter{"value", "Name", "sheet name…", false}};
  palette.push(CommandEntry::from_flat_action(FlatAction{"res", "cadrel.sheet", "Alpha", spec}));
  palette.open();
  // Enter on an entry with a parameter opens the prompt instead of choosing.
  palette.handle(KeyEvent{"Enter", true, 0, {}});
  ASSERT_TRUE(palette.argument_entry());
  EXPECT_FALSE(palette.take_request());
  palette.handle(TextEvent{"Costs"});
  palette.handle(KeyEvent{"Backspace", true, 0, {}});
  // Escape discards the typed "Cost"; Enter then opens the prompt from the entry's own empty
  // argument, so the request carries "Q1" and not "CostQ1".
  palette.handle(KeyEvent{"Escape", true, 0, {}});  // back to the list, still open
  EXPECT_TRUE(palette.is_open());
  EXPECT_FALSE(palette.argument_entry());
  palette.handle(KeyEvent{"Enter", true, 0, {}});
  palette.handle(TextEvent{"Q1"});
  palette.handle(KeyEvent{"Enter", true, 0, {}});
  EXPECT_FALSE(palette.is_open());
  auto request = palette.take_request();
  ASSERT_TRUE(request);
  EXPECT_EQ(request->action_id, "rename");
  EXPECT_EQ(request->args.text(), "Q1");
}

}  // namespace
}  // namespace orvo

namespace orvo {
namespace {

KeyEvent press_key(std::string name, std::uint32_t modifiers = 0) { return KeyEvent{std::move(name), true, modifiers, {}}; }

// "Go to cell…" with the cursor's address, as the application fills it.
CommandPalette go_to_b2() {
  CommandPalette palette = CommandPalette::commands();
  palette.push(CommandEntry::from_flat_action(
      flat("Workbook", "go-to-cell", "Go to cell…", ActionParameter{"value", "Cell reference", "e.g. B12", false})));
  palette.entry(0)->argument = "B2";
  palette.open();
  // Enter opens the prompt with "B2" prefilled and selected.
  palette.handle(press_key("Enter"));
  return palette;
}

std::string submitted(CommandPalette& palette) {
  palette.handle(press_key("Enter"));
  std::optional<PaletteRequest> request = palette.take_request();
  return request ? std::string(request->args.text().value_or("<none>")) : "<no request>";
}

TEST(CommandPalette, PrefilledArgumentIsSelectedWholeSoTypingReplacesIt) {
  CommandPalette palette = go_to_b2();
  ASSERT_TRUE(palette.argument_entry());
  EXPECT_EQ(palette.field().text(), "B2");
  EXPECT_EQ(palette.field().core().range().start, 0u);
  EXPECT_EQ(palette.field().core().range().end, 2u);
  palette.handle(TextEvent{"c300"});
  EXPECT_EQ(submitted(palette), "c300");
}

TEST(CommandPalette, ArgumentFieldEditsByCharacterAndPastes) {
  text_selection::MemoryClipboard clipboard;
  clipboard.clipboard_copy("7");
  struct Case {
    const char* what;
    std::vector<InputEvent> events;
    const char* argument;
  };
  // Each case starts from "B2" fully selected. In the Left case, Left collapses the selection to
  // 0, Right moves to 1, and é gives "Bé2"; Left and Right then step over é as one character, so x
  // lands after it.
  const Case cases[] = {
      {"End keeps the text and types after it", {press_key("End"), TextEvent{"0"}}, "B20"},
      {"Home types before it", {press_key("Home"), TextEvent{"$"}}, "$B2"},
      {"Left collapses the selection to its start, Right steps one character",
       {press_key("ArrowLeft"), press_key("ArrowRight"), TextEvent{"é"}, press_key("ArrowLeft"), press_key("ArrowRight"),
        TextEvent{"x"}},
       "Béx2"},
      {"Shift+Left takes the character before the caret",
       {press_key("End"), press_key("ArrowLeft", kModShift), TextEvent{"9"}}, "B9"},
      {"Backspace removes the selection, then one character",
       {press_key("Backspace"), TextEvent{"éA"}, press_key("Backspace")}, "é"},
      {"Ctrl+A then typing replaces everything", {press_key("End"), press_key("a", kModCtrl), TextEvent{"D4"}}, "D4"},
      {"Ctrl+V pastes over the selection", {press_key("v", kModCtrl)}, "7"},
      {"Delete takes the character after the caret", {press_key("Home"), press_key("Delete")}, "2"},
  };
  for (const Case& c : cases) {
    // A fresh palette for each case keeps the cases from affecting one another.
    CommandPalette palette = go_to_b2();
    // handle answers true for every event while open, editing keys included.
    for (const InputEvent& event : c.events) EXPECT_TRUE(palette.handle(event, &clipboard)) << c.what;
    EXPECT_EQ(submitted(palette), c.argument) << c.what;
  }
}

TEST(CommandPalette, PressInTheFieldPlacesTheCaret) {
  CommandPalette palette = go_to_b2();
  Theme theme;
  TextRenderer text;
  Scene scene;
  const Rect panel{100, 100, 660, 260};
  // layout gives the prompt's field its rectangle and caret positions before the press.
  palette.layout(text, theme, panel);
  palette.draw(scene, text, theme);
  const std::vector<double> xs = palette.field().caret_xs();
  // "B2" has three caret positions: before B, between the letters and after 2.
  ASSERT_EQ(xs.size(), 3u);
  // 10 below the field's top edge, so the presses land inside the field.
  const double y = palette.field().rect().y0 + 10.0;
  palette.press(PointerEvent{PointerEvent::Phase::Press, {xs[1], y}, 1, {}, 0}, panel);
  palette.handle(TextEvent{"x"});
  EXPECT_EQ(palette.field().text(), "Bx2");
  // Shift extends from the caret to the press.
  palette.press(PointerEvent{PointerEvent::Phase::Press, {xs[0], y}, 1, {}, kModShift}, panel);
  palette.handle(TextEvent{"Q"});
  EXPECT_EQ(submitted(palette), "Q2");
}

// A provider whose catalog holds one cell, "Paris" in Data!B3, found by any
// query with an "s"; it counts the searches it is asked for.
class OneCellProvider final : public SearchProvider {
 public:
  // Mutable so that the const search calls can count.
  mutable int searches = 0;
  std::string name() const override { return "Test"; }
  std::size_t entry_count() const override { return 1; }
  bool cursor_is_current(const SearchCursor&) const override { return false; }
  // search goes through search_limited, so every search is counted.
  std::vector<SearchResult> search(std::string_view query) const override { return search_limited(query, 256); }
  std::vector<SearchResult> search_limited(std::string_view query, std::size_t) const override {
    ++searches;
    if (query.find('s') == std::string_view::npos) return {};
    return {SearchResult{"cell:b3", "Sheet cells", "Data!B3", "Paris",
                         SearchResult::target_for_address({"cadrel.cell:data:1:2", "open"})}};
  }
  SearchPage query_page(std::string_view, std::optional<SearchCursor>, std::size_t) const override { return {}; }
  std::optional<Resource> resolve(const ActionAddress&) const override { return std::nullopt; }
};

TEST(CommandPalette, ListsSearchMatchesBelowTheCommandsAndChoosesTheirAddress) {
  auto provider = std::make_shared<OneCellProvider>();
  CommandPalette palette = filled();
  palette.set_search({provider});
  palette.open();
  EXPECT_EQ(palette.row_count(), 3u);  // a blank filter lists the commands and searches nothing
  EXPECT_EQ(provider->searches, 0);

  // Typing "s" through handle filters again: "Go to cell…" in "Workbook" has no s, so only entries
  // 1 and 2 remain, followed by the one match.
  palette.handle(TextEvent{"s"});
  EXPECT_EQ(palette.visible(), (std::vector<std::size_t>{1, 2}));  // "Delete sheet", "Export CSV"
  ASSERT_EQ(palette.results().size(), 1u);
  EXPECT_EQ(palette.row_count(), 3u);

  Theme theme;
  TextRenderer text;
  Scene scene;
  palette.layout(text, theme, {0, 0, 560, 200});
  palette.draw(scene, text, theme);
  auto drawn = [&](std::string_view wanted) -> const TextRun* {
    for (const SceneCommand& command : scene.commands())
      if (const auto* run = std::get_if<TextRun>(&command); run && run->text == wanted) return run;
    return nullptr;
  };
  ASSERT_TRUE(drawn("Data!B3") && drawn("Paris") && drawn("Export CSV"));
  EXPECT_GT(drawn("Data!B3")->origin.y, drawn("Export CSV")->origin.y);  // below the commands
  // The subtitle is drawn on the same row as its title.
  EXPECT_EQ(drawn("Data!B3")->origin.y, drawn("Paris")->origin.y);

  // From row 0, a step of 2 reaches row 2, the match after the two commands.
  palette.move_highlight(2);
  palette.handle(press_key("Enter"));
  EXPECT_FALSE(palette.is_open());
  std::optional<PaletteRequest> request = palette.take_request();
  ASSERT_TRUE(request);
  EXPECT_EQ(request->resource_id, "cadrel.cell:data:1:2");
  EXPECT_EQ(request->action_id, "open");
  // A chosen match carries no arguments.
  EXPECT_TRUE(request->args.values.empty());

  // A filter that finds nothing says so.
  palette.open();
  // "zzz" matches no command and has no "s", so the provider finds nothing either.
  palette.handle(TextEvent{"zzz"});
  EXPECT_EQ(palette.row_count(), 0u);
  Scene empty;
  palette.layout(text, theme, {0, 0, 560, 200});
  palette.draw(empty, text, theme);
  // drawn holds scene by reference, so moving the new scene into it makes drawn check the
  // empty-list frame.
  scene = std::move(empty);
  EXPECT_TRUE(drawn("No matching commands"));
}

}  // namespace
}  // namespace orvo
