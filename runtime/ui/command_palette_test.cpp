/*
 * Tests the palette through its public calls only. Most cases use a palette of three entries built
 * from FlatActions: a required parameter, no parameter, and an optional parameter. They check
 * opening, word filtering, choosing a row, dropping an empty optional argument, and the keyboard
 * flow through the argument prompt.
 */
#include "runtime/ui/command_palette.h"

#include <gtest/gtest.h>

namespace orvo {
namespace {

FlatAction flat(std::string resource_label, std::string id, std::string label,
                std::optional<ActionParameter> parameter = std::nullopt) {
  ActionSpec spec{id, label, OperationKind::View, EncodedAction::from_text("k", "{}"), std::move(parameter)};
  // The resource id is "res:" plus the label, which the request assertions rely on.
  return FlatAction{"res:" + resource_label, "kind", resource_label, std::move(spec)};
}

// Entry 0 has a required parameter, entry 1 none (under "Budget"), and entry 2 the optional
// parameter that EmptyOptionalArgumentIsNotPassed depends on.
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
  // An empty query shows every entry in push order.
  EXPECT_EQ(palette.visible(), (std::vector<std::size_t>{0, 1, 2}));
  palette.clear();
  EXPECT_TRUE(palette.entries().empty());
}

TEST(CommandPalette, FilterMatchesEveryWordInLabelOrResourceIgnoringCase) {
  CommandPalette palette = filled();
  palette.open();
  // The surrounding spaces are ignored. "DELETE" matches entry 1's label and "budget" its resource
  // label.
  palette.set_query("  DELETE budget ");
  EXPECT_EQ(palette.visible(), (std::vector<std::size_t>{1}));
  palette.set_query("workbook");
  EXPECT_EQ(palette.visible(), (std::vector<std::size_t>{0, 2}));
  // "nothing" occurs in no label, so under the every-word rule the list empties and choose(0)
  // refuses.
  palette.set_query("delete nothing");
  EXPECT_TRUE(palette.visible().empty());
  EXPECT_FALSE(palette.choose(0));
}

TEST(CommandPalette, ChosenRowBecomesTheRequestOnceAndCloses) {
  CommandPalette palette = filled();
  palette.entry(0)->argument = "B12";
  palette.open();
  // Choosing directly skips the argument prompt and sends the prefilled "B12".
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
  // Row 0 of the "export" filter maps to entry 2, whose empty optional argument is left out of the
  // request.
  ASSERT_TRUE(palette.choose(0));
  auto request = palette.take_request();
  ASSERT_TRUE(request);
  EXPECT_TRUE(request->args.values.empty());
  palette.entry(2)->argument = "/tmp/out.csv";
  // open() clears the filter so all three rows return; move_highlight(5) clamps to the last one,
  // 2.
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
  // Enter on a parameterized entry opens the prompt rather than recording a request.
  palette.handle(KeyEvent{"Enter", true, 0, {}});
  ASSERT_TRUE(palette.argument_entry());
  EXPECT_FALSE(palette.take_request());
  palette.handle(TextEvent{"Costs"});
  palette.handle(KeyEvent{"Backspace", true, 0, {}});
  // Escape drops the edited copy, so the typed "Cost" is lost.
  palette.handle(KeyEvent{"Escape", true, 0, {}});  // back to the list, still open
  EXPECT_TRUE(palette.is_open());
  EXPECT_FALSE(palette.argument_entry());
  // The reopened prompt starts from the stored entry's empty argument, so the request carries "Q1"
  // alone.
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
