// The command palette over the frame: its list of commands, arguments, and
// what closes when it opens, driven through script input lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/commands/app_resources.h"
#include "app/chrome/chrome_fixture.h"
#include "runtime/ui/drivers/palette_performer.h"

namespace cadrel {
namespace {

using testing::ChromeFixture;
// Adds nothing to ChromeFixture; the tests drive its app and state through its key, type and click
// helpers.
class PaletteTest : public ChromeFixture {};

TEST_F(PaletteTest, PaletteListsEachCommandOnceAndPerformsTheChosenOne) {
  key("Ctrl+k");
  ASSERT_TRUE(app.chrome.palette.widget.is_open());
  const auto& entries = app.chrome.palette.widget.entries();
  // Counts entries with this action id, so the command must appear exactly once in the list.
  EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                          [](const orvo::CommandEntry& e) { return e.action_id == "insert-row-active"; }),
            1);
  // The first entry is go-to-cell, which the next test reaches with a bare Enter.
  EXPECT_EQ(entries.front().action_id, "go-to-cell");
  EXPECT_FALSE(app.chrome.palette.rect.width() <= 0);
  type("insert row");
  key("Enter");
  EXPECT_FALSE(app.chrome.palette.widget.is_open());
  orvo::ActionRegistry registry;
  orvo::PalettePerformer performer(registry, "org.cadrel.Cadrel");
  // The history length is taken before performing, so exactly one new entry can be checked.
  const std::size_t before = state.history.size();
  // Enter closes the palette and leaves a request on the app; nothing changes until the performer
  // performs it.
  auto request = app.take_palette_request();
  ASSERT_TRUE(request);
  auto answer = performer.perform(app, state, *request);
  EXPECT_TRUE(std::holds_alternative<orvo::CommandPerformed>(answer));
  EXPECT_EQ(state.history.size(), before + 1);
}

TEST_F(PaletteTest, PaletteAsksForAnArgumentAndFollowsAViewOperation) {
  key("Ctrl+k");
  key("Enter");  // "Go to cell…" takes an argument, prefilled with the cursor's cell
  // Enter on the first entry, go-to-cell, opens an argument entry instead of producing a request.
  ASSERT_TRUE(app.chrome.palette.widget.argument_entry());
  EXPECT_EQ(app.chrome.palette.widget.argument_entry()->argument, "A1");
  type("a7");  // the prefilled "A1" is selected: typing replaces it
  key("Enter");
  orvo::ActionRegistry registry;
  orvo::PalettePerformer performer(registry, "org.cadrel.Cadrel");
  auto request = app.take_palette_request();
  ASSERT_TRUE(request);
  auto answer = performer.perform(app, state, *request);
  // A view operation may answer CommandBegun; follow is called while the performer is pending, up
  // to 100 times, so the loop ends even if it never finishes.
  if (std::holds_alternative<orvo::CommandBegun>(answer)) {
    for (int i = 0; i < 100 && performer.pending(); ++i) (void)performer.follow(app);
  } else {
    EXPECT_FALSE(std::holds_alternative<orvo::CommandRefused>(answer));
  }
  // "a7" is column 0 and zero-based row 6.
  EXPECT_EQ(app.grid.cursor, (CellAddress{0, 6}));
}

TEST_F(PaletteTest, PaletteClosesPopupsAndFieldsWhenItOpens) {
  click_rect(button("File").rect);
  key("Ctrl+g");
  // Opens the palette directly, after the click opened the File menu and Ctrl+g the name box
  // field, and checks that both were closed.
  open_command_palette(app, state.document);
  EXPECT_EQ(app.chrome.menus.open, kNoMenu);
  EXPECT_FALSE(app.chrome.name_box.field);
  // Escape now only has the palette to close.
  key("Escape");
  EXPECT_FALSE(app.chrome.palette.widget.is_open());
}

}  // namespace
}  // namespace cadrel
