/*
 * Tests the accessibility tree and control activation on a laid-out app from FrameFixture, which
 * supplies app, state, perform, set_cells and frame, plus sheets identified by kAlpha and kBeta.
 * Each test lays out a frame before reading the tree, because bounds and visible spans come from
 * layout. It then either inspects nodes by position and id, or drives activate_control with those
 * ids and checks the resulting app state. A tree is a snapshot, so after changing state, tree() is
 * called again.
 */
#include "app/access_tree.h"

#include <gtest/gtest.h>

#include <functional>

#include "actions/action_builders.h"
#include "app/control_activation.h"
#include "app/frame_fixture.h"
#include "grid/selection.h"
#include "view/active_annotations.h"

namespace cadrel {
namespace {

using orvo::AccessNode;
using orvo::AccessRole;
using orvo::ControlInvocation;
using orvo::InvocationKind;
using testing::kAlpha;
using testing::kBeta;

// Fixed identities replace the generated ones in add_annotations, so expected control ids can be
// spelled out.
constexpr const char* kChart = "00000000-0000-4000-8000-00000000000a";
constexpr const char* kThread = "00000000-0000-4000-8000-0000000000c1";

// Returns the labels of the direct children only, in order.
std::vector<std::string> labels(const AccessNode& node) {
  std::vector<std::string> out;
  for (const AccessNode& child : node.children) out.push_back(child.label);
  return out;
}

const AccessNode* find_id(const AccessNode& node, std::string_view id) {
  if (node.id == id) return &node;
  for (const AccessNode& child : node.children)
    if (const AccessNode* found = find_id(child, id)) return found;
  return nullptr;
}

class AccessTree : public testing::FrameFixture {
 protected:
  AccessNode tree() { return build_access_tree(app); }
  // The worksheet grid is the root's third child; at() throws if the tree is shorter.
  const AccessNode& worksheet(const AccessNode& root) { return root.children.at(2); }
  // The cell node at (col, row) of the announced window.
  std::optional<AccessNode> cell(CellAddress at) {
    const AccessNode root = tree();
    for (const AccessNode& row : worksheet(root).children)
      for (const AccessNode& c : row.children)
        if (c.label == cell_address_text(at)) return c;
    return std::nullopt;
  }
  // Invokes with no value, so SetValue invocations must call activate_control directly.
  bool activate(std::string_view id, InvocationKind kind = InvocationKind::Activate) {
    return activate_control(app, state, id, ControlInvocation{kind, std::nullopt});
  }
  // Adds a line chart over B2:D7 and a comment on B2, optionally resolved. The overridden ids make
  // the cards' control ids predictable.
  void add_annotations(bool resolved) {
    PutChart chart = put_chart_action(0, kAlpha, "Spend", ChartKind::Line, {1, 1, 3, 6});
    chart.chart_id = kChart;
    perform(chart);
    PutComment comment = put_comment_action(0, kAlpha, {1, 1, 1, 1}, "Maya", "Check");
    comment.comment_id = kThread;
    perform(comment);
    if (resolved) perform(SetCommentResolved{0, kAlpha, kThread, true});
  }
};

// For {3, 5, 8}, the window shrinks to 5, and 3 − 2 = 1 clamps to 5 − 5 = 0, giving {0, 5}. For
// {10, 200, 24}, 10 − 12 = −2 clamps to 0, giving {0, 24}.
TEST(VisibleWindow, CentresOnTheActivePositionWithinTheCount) {
  struct Case {
    std::uint32_t active, count, window;
    PositionWindow expected;
  };
  for (const Case& c : {Case{2, 48, 8, {0, 8}}, Case{46, 48, 8, {40, 48}}, Case{20, 48, 8, {16, 24}},
                        Case{0, 0, 8, {0, 0}}, Case{3, 5, 8, {0, 5}}, Case{900, 48, 8, {40, 48}},  // past the end
                        Case{10, 200, 24, {0, 24}}, Case{100, 200, 24, {88, 112}}})
    EXPECT_EQ(visible_window(c.active, c.count, c.window), c.expected) << c.active << " of " << c.count;
}

// Checks the root's four children, the toolbar's order, ids and bounds, the tab ids through a
// rename, and the labels that flip with show_formulas and toolbar width.
TEST_F(AccessTree, NamesTheControlsInOrder) {
  frame();
  const AccessNode root = tree();
  EXPECT_EQ(root.role, AccessRole::Application);
  EXPECT_EQ(root.label, "Spreadsheet");
  EXPECT_EQ(root.description, "Editable workbook with formula bar and sheet tabs");
  EXPECT_EQ(labels(root), (std::vector<std::string>{"Spreadsheet actions", "Sheets", "Alpha", "Comments and charts"}));
  const AccessNode& bar = root.children[0];
  EXPECT_EQ(labels(bar), (std::vector<std::string>{"File menu", "Format menu", "AutoSum", "Document settings",
                                                   "Show formulas", "Name box", "Formula bar", "Add sheet"}));
  EXPECT_EQ(bar.children[0].id, "cadrel.toolbar.file");
  EXPECT_EQ(bar.children[0].bounds, app.chrome.toolbar.buttons[0].rect);
  EXPECT_EQ(bar.children[3].description, "Set workbook-wide currency, date, and time conventions");
  const AccessNode& name_box = bar.children[5];
  EXPECT_EQ(name_box.role, AccessRole::TextField);
  EXPECT_EQ(name_box.value, "A1");
  EXPECT_EQ(name_box.identity(), 0x626d0b1517d1cfa0ull);

  // Tabs carry the sheets' identities, so renaming keeps their ids.
  const AccessNode& tabs = root.children[1];
  ASSERT_EQ(tabs.children.size(), 2u);
  EXPECT_EQ(tabs.children[1].id, std::string("cadrel.tab:") + kBeta);
  EXPECT_EQ(tabs.children[1].position_in_set, 2u);
  EXPECT_EQ(tabs.children[1].set_size, 2u);
  EXPECT_TRUE(tabs.children[0].selected);
  EXPECT_FALSE(tabs.children[1].selected);
  perform(RenameSheet{1, kBeta, "Renamed"});
  EXPECT_EQ(tree().children[1].children[1].id, std::string("cadrel.tab:") + kBeta);

  // A sheet without an identity has no id, rather than the id every such sheet would share.
  app.view.sheet_entries.pop_back();
  const AccessNode nameless = tree().children[1].children[1];
  EXPECT_EQ(nameless.id, "");
  EXPECT_EQ(nameless.identity(), std::nullopt);

  // Flipping the flag without a new frame is enough, since the label is read from grid state
  // rather than layout.
  app.grid.show_formulas = true;
  EXPECT_EQ(tree().children[0].children[4].label, "Show calculated results");

  // A compact toolbar offers the menus alone.
  frame(300, 800);
  EXPECT_EQ(labels(tree().children[0]).front(), "File menu");
  EXPECT_EQ(labels(tree().children[0])[2], "More sheet actions");
  EXPECT_EQ(tree().children[0].children[3].label, "Show calculated results");
}

// A1 = 5, B1 = A1*2 and C1 holds text. Selecting A1:B1 leaves B1 active, as "Active cell B1"
// shows.
TEST_F(AccessTree, AnnouncesTheVisibleCells) {
  set_cells(kAlpha, {{0, 0, "5", std::nullopt}, {1, 0, "=A1*2", std::nullopt}, {2, 0, "hello", std::nullopt}});
  select_range(app.grid, {0, 0, 1, 0});
  frame();
  const AccessNode root = tree();
  const AccessNode& sheet = worksheet(root);
  EXPECT_EQ(sheet.role, AccessRole::Grid);
  EXPECT_EQ(sheet.description,
            "Worksheet; selected range A1:B1; 48 columns by 200 rows; only the visible grid window is announced");
  EXPECT_EQ(sheet.value, "Active cell B1");
  const VisibleSpan cols = app.grid.visible_columns();
  ASSERT_EQ(sheet.children[0].children.size(), cols.last - cols.first);
  EXPECT_EQ(sheet.children[0].children[1].label, "Column B");
  EXPECT_EQ(sheet.children[0].children[1].value, "B");
  const AccessNode& row1 = sheet.children[1];
  EXPECT_EQ(row1.label, "Row 1");
  EXPECT_TRUE(row1.selected);
  EXPECT_FALSE(sheet.children[2].selected);

  // B1 computes to 10 from A1 = 5, so both the result and the differing input are announced. The
  // empty D1 has no value but still has bounds.
  EXPECT_EQ(cell({1, 0})->value, "10 (input: =A1*2)");
  EXPECT_EQ(cell({1, 0})->description, "Column B, row 1");
  EXPECT_TRUE(cell({1, 0})->focused);
  EXPECT_TRUE(cell({0, 0})->selected);
  EXPECT_EQ(cell({2, 0})->value, "hello");
  EXPECT_EQ(cell({3, 0})->value, std::nullopt);
  EXPECT_EQ(cell({3, 0})->bounds, app.grid.cell_rect({3, 0}));
  app.grid.show_formulas = true;
  EXPECT_EQ(cell({1, 0})->value, "=A1*2");
  EXPECT_FALSE(sheet.busy);
  // Both flags are set together to show the veil, then cleared so later trees are not marked busy.
  app.env.screenshot_mode = app.env.loading_indicator = true;  // the loading veil is shown
  EXPECT_TRUE(worksheet(tree()).busy);
  app.env.screenshot_mode = app.env.loading_indicator = false;

  // With no cell area, 8 columns and 24 rows around the cursor.
  app.grid.select_cell({2, 2});
  // A height of 130 leaves no cell area. With the cursor at C3, visible_window(2, 48, 8) and
  // visible_window(2, 200, 24) both start at 0, giving columns A–H and rows 1–24 plus the header
  // row.
  frame(1280, 130);
  ASSERT_FALSE(app.grid.grid_has_cell_area());
  const AccessNode small = tree();
  EXPECT_EQ(worksheet(small).children[0].children.front().label, "Column A");
  EXPECT_EQ(worksheet(small).children[1].label, "Row 1");
  EXPECT_EQ(worksheet(small).children[0].children.size(), 8u);
  EXPECT_EQ(worksheet(small).children.size(), 1u + 24u);
}

// Charts come before comments, and an open thread offers "Resolve comment" as its last verb.
TEST_F(AccessTree, ListsCardsWithTheirVerbs) {
  add_annotations(false);
  frame();
  const AccessNode group = tree().children[3];
  ASSERT_EQ(group.children.size(), 2u);
  const AccessNode& chart = group.children[0];
  EXPECT_EQ(chart.role, AccessRole::Annotation);
  EXPECT_EQ(chart.label, "Spend chart");
  EXPECT_EQ(chart.description, "B2:D7; open, edit, or delete from the chart card");
  const std::string prefix = std::string("cadrel.annotation:chart:") + kChart;
  ASSERT_EQ(chart.children.size(), 3u);
  EXPECT_EQ(chart.children[0].id, prefix + ":open");
  EXPECT_EQ(chart.children[1].description, "Current value: Spend | line | B2:D7");
  EXPECT_EQ(chart.children[2].id, prefix + ":delete");
  const AccessNode& comment = group.children[1];
  EXPECT_EQ(comment.label, "Comment by Maya");
  EXPECT_EQ(comment.description, "Check; 0 replies; open");
  EXPECT_EQ(labels(comment), (std::vector<std::string>{"Reply to comment", "Edit comment", "Open comment anchor",
                                                       "Delete comment", "Resolve comment"}));
  EXPECT_EQ(comment.children[4].id, std::string("cadrel.annotation:comment:") + kThread + ":toggle");
}

// Activation toggles and switches menus, opens settings and the name-box or formula-bar editors,
// moves between sheets by identity and adds a sheet. Other invocation kinds, and ids that do not
// match exactly, return false.
TEST_F(AccessTree, ControlsActivateByTheirIds) {
  frame();
  EXPECT_TRUE(activate("cadrel.toolbar.file"));
  EXPECT_EQ(app.chrome.menus.open, 1);
  EXPECT_TRUE(activate("cadrel.toolbar.file"));
  EXPECT_EQ(app.chrome.menus.open, 0);
  EXPECT_TRUE(activate("cadrel.toolbar.format"));
  EXPECT_TRUE(activate("cadrel.toolbar.file", InvocationKind::Press));
  EXPECT_EQ(app.chrome.menus.open, 1);
  EXPECT_TRUE(activate("cadrel.toolbar.more"));  // open, though a wide toolbar shows no More button
  EXPECT_EQ(app.chrome.menus.open, 3);

  // Opening settings closes the open menu, and opening a menu closes settings.
  EXPECT_TRUE(activate("cadrel.toolbar.settings"));
  EXPECT_TRUE(app.chrome.settings.open);
  EXPECT_EQ(app.chrome.menus.open, 0);
  EXPECT_FALSE(app.chrome.settings.chips.empty());
  EXPECT_TRUE(activate("cadrel.toolbar.file"));
  EXPECT_FALSE(app.chrome.settings.open);

  EXPECT_TRUE(activate("cadrel.name-box"));
  EXPECT_TRUE(app.chrome.name_box.field.has_value());
  EXPECT_TRUE(tree().children[0].children[5].focused);
  app.chrome.name_box.field.reset();
  EXPECT_TRUE(activate("cadrel.formula-bar"));
  EXPECT_TRUE(app.grid.editor.has_value());
  EXPECT_TRUE(tree().children[0].children[6].focused);
  EXPECT_TRUE(activate("cadrel.formula-bar"));  // already open: stays open
  EXPECT_TRUE(app.grid.editor.has_value());
  app.grid.editor.reset();

  EXPECT_TRUE(activate("cadrel.toolbar.formula-view"));
  EXPECT_TRUE(app.grid.show_formulas);
  EXPECT_EQ(app.chrome.bubble.message(), "Showing formulas");

  // Tabs activate by sheet identity; kBeta is the second sheet, so active_sheet becomes 1.
  EXPECT_TRUE(activate(std::string("cadrel.tab:") + kBeta));
  EXPECT_EQ(app.active_sheet, 1u);
  EXPECT_FALSE(activate("cadrel.tab:Alpha"));  // a name is not an identity
  EXPECT_FALSE(activate("cadrel.tab:"));
  EXPECT_EQ(app.active_sheet, 1u);

  // The new sheet is appended as the third sheet and becomes active.
  EXPECT_TRUE(activate("cadrel.new-sheet"));
  EXPECT_EQ(app.view.sheet_names.size(), 3u);
  EXPECT_EQ(app.active_sheet, 2u);

  // Other kinds, and ids that name nothing, do nothing.
  for (InvocationKind kind : {InvocationKind::Focus, InvocationKind::ShowMenu, InvocationKind::ScrollIntoView})
    EXPECT_FALSE(activate("cadrel.toolbar.file", kind));
  EXPECT_FALSE(activate_control(app, state, "cadrel.toolbar.file", {InvocationKind::SetValue, "x"}));
  for (const char* id : {"", "cadrel", "cadrel.toolbar.FILE", "cadrel.toolbar.file ", "cadrel.annotation:"})
    EXPECT_FALSE(activate(id)) << id;
  EXPECT_EQ(app.chrome.menus.open, 0);  // as the name box, which closes the menus, left it
}

// Verb parsing is exact: a bare card id, extra segments, a verb of the other card kind and the
// Press kind are all refused. After that, the toggle reopens the thread and open moves the cursor
// to the chart's top-left cell, B2.
TEST_F(AccessTree, AnnotationIdsReachTheirVerbs) {
  add_annotations(true);
  frame();
  const std::string chart = std::string("cadrel.annotation:chart:") + kChart;
  const std::string comment = std::string("cadrel.annotation:comment:") + kThread;
  EXPECT_FALSE(activate(chart));                // the card's own id has no verb
  EXPECT_FALSE(activate(chart + ":open:x"));
  EXPECT_FALSE(activate(chart + ":reply"));     // not a chart verb
  EXPECT_FALSE(activate(comment + ":toggle", InvocationKind::Press));
  EXPECT_TRUE(app.view.annotations->comments[0].resolved);

  EXPECT_TRUE(activate(comment + ":toggle"));  // reopens the resolved thread
  EXPECT_FALSE(app.view.annotations->comments[0].resolved);
  EXPECT_EQ(app.chrome.bubble.message(), "Reopened comment");
  EXPECT_TRUE(activate(chart + ":open"));
  EXPECT_EQ(app.grid.cursor, (CellAddress{1, 1}));

  // After the delete the chart is gone, so edit finds no card and leaves the status message
  // untouched.
  EXPECT_TRUE(activate(chart + ":delete"));
  const std::string status = app.chrome.bubble.message();
  EXPECT_FALSE(activate(chart + ":edit"));  // deleted meanwhile: no verb, no message
  EXPECT_EQ(app.chrome.bubble.message(), status);
}

}  // namespace
}  // namespace cadrel
