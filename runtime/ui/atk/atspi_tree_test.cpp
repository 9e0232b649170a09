/*
 * Tests AccessMirror against a fake AccessHost: each test builds a spreadsheet-shaped AccessNode
 * tree, passes it to update(), and inspects the resulting ATK objects through the ATK interfaces
 * (component, text, editable text, action, state sets, attributes) and their signals. FakeHost
 * records each activation and each fed key or text as a string, so a test can check the exact
 * order in which the mirror asked the application to act. The child() helper returns borrowed
 * pointers that rely on the mirror's own reference. Tests that need an object to outlive its node
 * take an explicit reference and drop it at the end.
 */
#include "runtime/ui/atk/atspi_tree.h"

#include <atk/atk.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvo {
namespace {

// Only nodes given an id are focusable. The cells, rows and containers built here have no id, so
// across updates they are matched by role and label instead of by identity.
AccessNode node(AccessRole role, std::string label, std::string id = {}, std::optional<Rect> bounds = {}) {
  AccessNode n;
  n.role = role;
  n.label = std::move(label);
  n.id = std::move(id);
  n.bounds = bounds;
  n.focusable = !n.id.empty();
  return n;
}

// A tree shaped as the application's: a toolbar with a menu button and the
// two text fields, and a grid of `rows` rows from `first_row` with three cells each.
AccessNode sample_tree(int first_row = 0, int rows = 3, std::string a1 = "10") {
  std::vector<AccessNode> toolbar;
  toolbar.push_back(node(AccessRole::Button, "File menu", "app.file", Rect{10, 20, 60, 44}));
  // The name box value is fixed at "A1", so editing the cell's value never changes this node.
  toolbar.push_back(node(AccessRole::TextField, "Name box", "app.name-box", Rect{0, 50, 80, 70}).with_optional_value("A1"));
  // The formula bar shows the same value as cell A1, so one edit of A1 changes two nodes, which is
  // why the edit below counts two changes.
  toolbar.push_back(node(AccessRole::TextField, "Formula bar", "app.formula-bar", Rect{90, 50, 400, 70})
                        .with_optional_value(a1));
  std::vector<AccessNode> grid_rows;
  for (int r = first_row; r < first_row + rows; ++r) {
    std::vector<AccessNode> cells;
    for (char c : std::string("ABC")) {
      // The reference is the column letter plus the one-based row, e.g. r=0 and c='B' give "B1",
      // and r=3 gives "A4" after a scroll.
      std::string ref = std::string(1, c) + std::to_string(r + 1);
      std::optional<std::string> value;
      // Only A1 carries a value; every other cell's value stays empty.
      if (ref == "A1") value = a1;
      cells.push_back(node(AccessRole::Cell, ref).with_optional_value(value));
    }
    // Rows have no id, so a scrolled tree keeps a row's object only while a row with the same
    // label "Row N" is still present.
    grid_rows.push_back(node(AccessRole::Row, "Row " + std::to_string(r + 1)).with_children(std::move(cells)));
  }
  std::vector<AccessNode> top;
  top.push_back(node(AccessRole::Toolbar, "Spreadsheet actions").with_children(std::move(toolbar)));
  top.push_back(node(AccessRole::Grid, "Sheet1").with_children(std::move(grid_rows)));
  // The root node has the Application role, but the test below expects it exposed as a frame under
  // the mirror's own application object.
  return node(AccessRole::Application, "Spreadsheet").with_children(std::move(top));
}

class FakeHost final : public AccessHost {
 public:
  std::optional<AccessNode> current_tree() const override { return tree; }
  // Each call is recorded as "id kind [value]", e.g. "app.name-box set-value B7" or "app.file
  // activate".
  bool activate(std::string_view id, const ControlInvocation& how) override {
    activations.push_back(std::string(id) + " " + std::string(invocation_kind_name(how.kind)) +
                          (how.value ? " " + *how.value : ""));
    // SetValue is answered by takes_values and every other kind by acts, so a test can have the
    // application refuse values while still accepting clicks.
    if (how.kind == InvocationKind::SetValue) return takes_values;
    return acts;
  }
  bool feed(const InputEvent& event) override {
    // Only key presses are recorded, with "+shift" when the shift modifier is set. Releases are
    // dropped, and every event is reported as consumed.
    if (const auto* key = std::get_if<KeyEvent>(&event)) {
      if (key->pressed) fed.push_back(key->key + (key->modifiers & kModShift ? "+shift" : ""));
    } else if (const auto* text = std::get_if<TextEvent>(&event)) {
      fed.push_back("text " + text->text);
    }
    return true;
  }
  // The window sits at (100,200) on screen and is 2560 by 1600 device pixels, given as corners,
  // with two device pixels per logical pixel.
  Rect screen_frame() const override { return Rect{100, 200, 100 + 2560, 200 + 1600}; }
  double display_scale() const override { return 2.0; }

  std::optional<AccessNode> tree;
  bool acts = true;           // answers plain activations
  bool takes_values = false;  // answers activations with a value
  std::vector<std::string> activations;
  std::vector<std::string> fed;
};

class MirrorTest : public ::testing::Test {
 protected:
  // Refs the child and unrefs it at once, so the returned pointer is only valid while the mirror
  // still holds that child.
  AtkObject* child(AtkObject* parent, int i) {
    AtkObject* c = atk_object_ref_accessible_child(parent, i);
    g_object_unref(c);  // the mirror keeps its own reference
    return c;
  }
  FakeHost host;
  // This name is what the application object reports, not the label of the tree's root node.
  AccessMirror mirror{host, "Cadrel"};
};

TEST_F(MirrorTest, ExposesTheTreeUnderTheApplicationObject) {
  mirror.update(sample_tree());
  AtkObject* app = mirror.root();
  // The application object carries the mirror's name; the tree's Application node becomes its
  // single child, a frame named by the node's label.
  EXPECT_STREQ(atk_object_get_name(app), "Cadrel");
  EXPECT_EQ(atk_object_get_role(app), ATK_ROLE_APPLICATION);
  ASSERT_EQ(atk_object_get_n_accessible_children(app), 1);
  AtkObject* frame = child(app, 0);
  EXPECT_EQ(atk_object_get_role(frame), ATK_ROLE_FRAME);
  EXPECT_STREQ(atk_object_get_name(frame), "Spreadsheet");
  EXPECT_EQ(atk_object_get_parent(frame), app);

  AtkObject* toolbar = child(frame, 0);
  EXPECT_EQ(atk_object_get_role(toolbar), ATK_ROLE_TOOL_BAR);
  EXPECT_STREQ(atk_object_get_name(toolbar), "Spreadsheet actions");
  AtkObject* file = child(toolbar, 0);
  EXPECT_EQ(file, mirror.find("app.file"));
  EXPECT_EQ(atk_object_get_role(file), ATK_ROLE_PUSH_BUTTON);
  // The node's id is offered as the ATK accessible id.
  EXPECT_STREQ(atk_object_get_accessible_id(file), "app.file");
  EXPECT_EQ(atk_object_get_index_in_parent(file), 0);
  // A button offers no text interface, while text fields offer editable text and cells offer plain
  // text.
  EXPECT_FALSE(ATK_IS_TEXT(file));
  AtkObject* name_box = mirror.find("app.name-box");
  EXPECT_EQ(atk_object_get_role(name_box), ATK_ROLE_ENTRY);
  ASSERT_TRUE(ATK_IS_EDITABLE_TEXT(name_box));

  AtkObject* grid = child(frame, 1);
  EXPECT_EQ(atk_object_get_role(grid), ATK_ROLE_TABLE);
  AtkObject* cell = child(child(grid, 0), 0);
  EXPECT_EQ(atk_object_get_role(cell), ATK_ROLE_TABLE_CELL);
  EXPECT_STREQ(atk_object_get_name(cell), "A1");
  // An end offset of -1 reads to the end of the text.
  gchar* text = atk_text_get_text(ATK_TEXT(cell), 0, -1);
  EXPECT_STREQ(text, "10");
  g_free(text);
  // an object count: the application, the frame, the toolbar and its three
  // children, the grid, three rows of three cells
  EXPECT_EQ(mirror.object_count(), 1u + 1 + 4 + 1 + 3 * 4);
}

TEST_F(MirrorTest, ScreenBoundsAddTheWindowOriginToScaledRectangles) {
  mirror.update(sample_tree());
  gint x, y, w, h;
  // Worked example: Rect{10,20,60,44} is in logical pixels with corner coordinates. At scale 2 the
  // width is (60-10)*2=100 and the height (44-20)*2=48. The screen position adds the window
  // origin: 100+10*2=120 and 200+20*2=240.
  atk_component_get_extents(ATK_COMPONENT(mirror.find("app.file")), &x, &y, &w, &h, ATK_XY_SCREEN);
  EXPECT_EQ((std::vector<gint>{x, y, w, h}), (std::vector<gint>{120, 240, 100, 48}));
  atk_component_get_extents(ATK_COMPONENT(mirror.find("app.file")), &x, &y, &w, &h, ATK_XY_WINDOW);
  // Window coordinates drop the window origin and leave only the scaled offset (20,40).
  EXPECT_EQ((std::vector<gint>{x, y, w, h}), (std::vector<gint>{20, 40, 100, 48}));
  // the frame without bounds of its own covers the window
  atk_component_get_extents(ATK_COMPONENT(child(mirror.root(), 0)), &x, &y, &w, &h, ATK_XY_SCREEN);
  EXPECT_EQ((std::vector<gint>{x, y, w, h}), (std::vector<gint>{100, 200, 2560, 1600}));
}

TEST_F(MirrorTest, AnUnchangedTreeKeepsEveryObjectAndTellsNothing) {
  mirror.update(sample_tree());
  // The path runs root, frame, grid (index 1), first row, first cell, which is A1.
  AtkObject* cell = child(child(child(child(mirror.root(), 0), 1), 0), 0);
  int events = 0;
  // The unary + turns the captureless lambda into the plain function pointer GSignal expects.
  // Returning TRUE keeps the hook installed. An emission hook sees the signal on every ATK object,
  // so any children or state change anywhere would be counted.
  auto on_any = +[](GSignalInvocationHint*, guint, const GValue*, gpointer data) -> gboolean {
    ++*static_cast<int*>(data);
    return TRUE;
  };
  guint children_changed = g_signal_lookup("children-changed", ATK_TYPE_OBJECT);
  guint state_change = g_signal_lookup("state-change", ATK_TYPE_OBJECT);
  gulong h1 = g_signal_add_emission_hook(children_changed, 0, on_any, &events, nullptr);
  gulong h2 = g_signal_add_emission_hook(state_change, 0, on_any, &events, nullptr);

  // The tree is freshly built but equal, so this checks that the mirror compares content and not
  // addresses.
  AccessUpdate same = mirror.update(sample_tree());
  EXPECT_FALSE(same.any());
  EXPECT_EQ(events, 0);
  // The same object pointer is expected, not merely an equal one.
  EXPECT_EQ(child(child(child(child(mirror.root(), 0), 1), 0), 0), cell);

  // one cell edited: that cell and the formula bar change, nothing is made
  // again, and the cell tells readers its old text went and the new came
  std::vector<std::string> text_events;
  auto on_text = +[](AtkText*, gint position, gint length, gchar* text, gpointer data) {
    static_cast<std::vector<std::string>*>(data)->push_back(std::to_string(position) + "+" + std::to_string(length) +
                                                            " " + text);
  };
  g_signal_connect(cell, "text-remove", G_CALLBACK(on_text), &text_events);
  g_signal_connect(cell, "text-insert", G_CALLBACK(on_text), &text_events);
  // "42€" is three characters but five bytes in UTF-8, which the event check below relies on to
  // tell characters from bytes.
  AccessUpdate edit = mirror.update(sample_tree(0, 3, "42€"));
  EXPECT_EQ(edit.created, 0u);
  EXPECT_EQ(edit.removed, 0u);
  EXPECT_EQ(edit.changed, 2u);
  EXPECT_EQ(child(child(child(child(mirror.root(), 0), 1), 0), 0), cell);
  gchar* text = atk_text_get_text(ATK_TEXT(cell), 0, -1);
  EXPECT_STREQ(text, "42€");
  g_free(text);
  EXPECT_EQ(text_events, (std::vector<std::string>{"0+2 10", "0+3 42€"}));  // counted in characters
  EXPECT_EQ(events, 0);
  // The hooks are global to the signal and point at a local counter, so they must go before the
  // test returns.
  g_signal_remove_emission_hook(children_changed, h1);
  g_signal_remove_emission_hook(state_change, h2);
}

TEST_F(MirrorTest, AScrollKeepsTheRowsStillShownAndReplacesTheRest) {
  mirror.update(sample_tree(0, 3));
  AtkObject* grid = child(child(mirror.root(), 0), 1);
  AtkObject* row2 = child(grid, 1);
  AtkObject* row1 = child(grid, 0);
  // An extra reference, like a reader's, lets row 1 survive its removal so its state can be
  // inspected afterwards.
  g_object_ref(row1);
  int added = 0, removed = 0;
  // One handler counts both details, each into its own counter.
  auto on_add = +[](AtkObject*, guint, gpointer, gpointer data) { ++*static_cast<int*>(data); };
  g_signal_connect(grid, "children-changed::add", G_CALLBACK(on_add), &added);
  g_signal_connect(grid, "children-changed::remove", G_CALLBACK(on_add), &removed);

  // Rows 2 and 3 match by label and keep their objects. Row 1 and its three cells are let go (4
  // objects), and Row 4 and its three cells are made (4 objects).
  AccessUpdate scroll = mirror.update(sample_tree(1, 3));  // rows 2 to 4
  EXPECT_EQ(scroll.created, 4u);  // row 4 and its cells
  EXPECT_EQ(scroll.removed, 4u);  // row 1 and its cells
  // The grid hears one add and one remove: cells that come or go with their row are not announced
  // to the grid separately.
  EXPECT_EQ(added, 1);
  EXPECT_EQ(removed, 1);
  // Row 2 moves from index 1 to index 0 as the same object.
  EXPECT_EQ(child(grid, 0), row2);
  EXPECT_STREQ(atk_object_get_name(child(grid, 2)), "Row 4");
  // the reader's reference outlives the node: defunct, parentless
  AtkStateSet* states = atk_object_ref_state_set(row1);
  EXPECT_TRUE(atk_state_set_contains_state(states, ATK_STATE_DEFUNCT));
  g_object_unref(states);
  EXPECT_EQ(atk_object_get_parent(row1), nullptr);
  EXPECT_EQ(atk_object_get_n_accessible_children(row1), 0);
  g_object_unref(row1);
}

// Takes a reference on the state set and drops it before answering.
bool has_state(AtkObject* object, AtkStateType state) {
  AtkStateSet* set = atk_object_ref_state_set(object);
  bool has = atk_state_set_contains_state(set, state);
  g_object_unref(set);
  return has;
}

TEST_F(MirrorTest, AnotherSheetRenamesTheWorksheetAndKeepsItsObjects) {
  mirror.update(sample_tree());
  AtkObject* grid = child(child(mirror.root(), 0), 1);
  AtkObject* cell = child(child(grid, 0), 0);
  AccessNode other = sample_tree(0, 3, "7");
  // Only the grid's label changes here, along with A1's value.
  other.children[1].label = "Sheet2";
  AccessUpdate update = mirror.update(other);
  EXPECT_EQ(update.created, 0u);
  EXPECT_EQ(update.removed, 0u);
  // The test expects the renamed grid to keep its object, and the cells below it keep theirs too.
  EXPECT_EQ(child(child(mirror.root(), 0), 1), grid);
  EXPECT_STREQ(atk_object_get_name(grid), "Sheet2");
  EXPECT_EQ(child(child(grid, 0), 0), cell);
  // A node with an id is never taken for another.
  AccessNode renamed = other;
  // Only the id changes; role and label stay, yet the button still counts as a new node.
  renamed.children[0].children[0].id = "app.other";
  AtkObject* file = mirror.find("app.file");
  g_object_ref(file);  // kept, so that its address cannot be reused
  update = mirror.update(renamed);
  EXPECT_EQ(update.created, 1u);
  EXPECT_EQ(update.removed, 1u);
  // The node with the new id gets a different object from the one the old id had.
  EXPECT_NE(mirror.find("app.other"), file);
  EXPECT_TRUE(has_state(file, ATK_STATE_DEFUNCT));
  g_object_unref(file);
}

TEST_F(MirrorTest, TheFrameTellsWhenTheWindowIsActive) {
  mirror.update(sample_tree());
  AtkObject* frame = child(mirror.root(), 0);
  ASSERT_TRUE(ATK_IS_WINDOW(frame));
  EXPECT_FALSE(has_state(frame, ATK_STATE_ACTIVE));
  std::vector<std::string> heard;
  auto on_activate = +[](AtkObject*, gpointer data) { static_cast<std::vector<std::string>*>(data)->push_back("on"); };
  auto on_deactivate = +[](AtkObject*, gpointer data) { static_cast<std::vector<std::string>*>(data)->push_back("off"); };
  g_signal_connect(frame, "activate", G_CALLBACK(on_activate), &heard);
  g_signal_connect(frame, "deactivate", G_CALLBACK(on_deactivate), &heard);
  mirror.set_active(true);
  EXPECT_TRUE(has_state(frame, ATK_STATE_ACTIVE));
  // A repeat of the same state is expected to emit neither activate nor deactivate.
  mirror.set_active(true);  // no change, nothing told
  mirror.set_active(false);
  EXPECT_FALSE(has_state(frame, ATK_STATE_ACTIVE));
  EXPECT_EQ(heard, (std::vector<std::string>{"on", "off"}));
}

TEST_F(MirrorTest, StatesPlacesAndFocusEvents) {
  AccessNode tree = sample_tree();
  tree.children[0].children[1].focused = true;  // the name box
  AccessNode& row = tree.children[1].children[1];
  row.selected = true;
  row.position_in_set = 2;
  // A large set size is passed through unchanged as attribute text.
  row.set_size = 1048576;
  tree.children[1].busy = true;
  mirror.update(tree);

  AtkObject* name_box = mirror.find("app.name-box");
  AtkObject* bar = mirror.find("app.formula-bar");
  AtkObject* grid = child(child(mirror.root(), 0), 1);
  AtkObject* row_object = child(grid, 1);
  EXPECT_TRUE(has_state(name_box, ATK_STATE_FOCUSABLE));
  EXPECT_TRUE(has_state(name_box, ATK_STATE_FOCUSED));
  EXPECT_TRUE(has_state(name_box, ATK_STATE_EDITABLE));
  EXPECT_FALSE(has_state(bar, ATK_STATE_FOCUSED));
  EXPECT_TRUE(has_state(row_object, ATK_STATE_SELECTED));
  EXPECT_FALSE(has_state(child(grid, 0), ATK_STATE_SELECTED));
  EXPECT_TRUE(has_state(grid, ATK_STATE_BUSY));
  EXPECT_FALSE(has_state(grid, ATK_STATE_SHOWING));  // no bounds given
  // The name box has bounds, unlike the grid, and is showing.
  EXPECT_TRUE(has_state(name_box, ATK_STATE_SHOWING));

  AtkAttributeSet* attributes = atk_object_get_attributes(row_object);
  std::vector<std::string> pairs;
  for (GSList* a = attributes; a; a = a->next) {
    auto* attribute = static_cast<AtkAttribute*>(a->data);
    pairs.push_back(std::string(attribute->name) + "=" + attribute->value);
  }
  atk_attribute_set_free(attributes);
  // The attributes are expected in this order: position first, then set size.
  EXPECT_EQ(pairs, (std::vector<std::string>{"posinset=2", "setsize=1048576"}));

  // The focus moves to the formula bar: one event each, lost then gained.
  std::vector<std::string> events;
  auto on_state = +[](AtkObject* object, gchar* name, gboolean on, gpointer data) {
    static_cast<std::vector<std::string>*>(data)->push_back(std::string(atk_object_get_name(object)) + " " + name +
                                                            (on ? " on" : " off"));
  };
  g_signal_connect(name_box, "state-change", G_CALLBACK(on_state), &events);
  g_signal_connect(bar, "state-change", G_CALLBACK(on_state), &events);
  tree.children[0].children[1].focused = false;
  tree.children[0].children[2].focused = true;
  AccessUpdate moved = mirror.update(tree);
  // Only the two fields whose focus flipped count as changed.
  EXPECT_EQ(moved.changed, 2u);
  // The loss is expected before the gain, each as one state-change.
  EXPECT_EQ(events, (std::vector<std::string>{"Name box focused off", "Formula bar focused on"}));
  EXPECT_TRUE(has_state(bar, ATK_STATE_FOCUSED));
}

TEST_F(MirrorTest, ClickActivatesOnlyANodeTheApplicationStillHas) {
  host.tree = sample_tree();
  mirror.update(*host.tree);
  AtkObject* file = mirror.find("app.file");
  // A node with an id offers exactly one action, "click".
  ASSERT_EQ(atk_action_get_n_actions(ATK_ACTION(file)), 1);
  EXPECT_STREQ(atk_action_get_name(ATK_ACTION(file), 0), "click");
  EXPECT_TRUE(atk_action_do_action(ATK_ACTION(file), 0));
  EXPECT_EQ(host.activations, std::vector<std::string>{"app.file activate"});
  // An index past the offered actions fails.
  EXPECT_FALSE(atk_action_do_action(ATK_ACTION(file), 1));

  // Gone from the application's tree before the mirror heard of it: a
  // failure, and the application is not asked.
  host.tree->children[0].children.erase(host.tree->children[0].children.begin());
  host.activations.clear();
  // The click fails because current_tree() no longer has the id, and activate is never called.
  EXPECT_FALSE(atk_action_do_action(ATK_ACTION(file), 0));
  EXPECT_TRUE(host.activations.empty());

  // Gone from the mirror too, while a reader holds the object.
  g_object_ref(file);
  mirror.update(*host.tree);
  EXPECT_EQ(mirror.find("app.file"), nullptr);
  // Once defunct, the object offers no actions at all.
  EXPECT_EQ(atk_action_get_n_actions(ATK_ACTION(file)), 0);
  EXPECT_FALSE(atk_action_do_action(ATK_ACTION(file), 0));
  EXPECT_TRUE(host.activations.empty());
  g_object_unref(file);

  // Nodes without an id offer no action.
  AtkObject* cell = child(child(child(child(mirror.root(), 0), 1), 0), 0);
  // Without an id there is nothing to activate, so no action is offered.
  EXPECT_EQ(atk_action_get_n_actions(ATK_ACTION(cell)), 0);
}

TEST_F(MirrorTest, TextFieldsReadTheirValueAndAreTypedIntoWhenSet) {
  host.tree = sample_tree();
  mirror.update(*host.tree);
  AtkObject* name_box = mirror.find("app.name-box");
  gchar* text = atk_text_get_text(ATK_TEXT(name_box), 0, -1);
  EXPECT_STREQ(text, "A1");
  g_free(text);
  // The count is in characters: "A1" gives 2.
  EXPECT_EQ(atk_text_get_character_count(ATK_TEXT(name_box)), 2);

  // The application takes the value whole.
  host.takes_values = true;
  // A single set-value activation that the host accepts ends the request; no input is fed.
  atk_editable_text_set_text_contents(ATK_EDITABLE_TEXT(name_box), "B7");
  EXPECT_EQ(host.activations, std::vector<std::string>{"app.name-box set-value B7"});
  EXPECT_TRUE(host.fed.empty());

  // It does not: the field is opened as a click opens it and typed over.
  host.takes_values = false;
  host.activations.clear();
  AtkObject* bar = mirror.find("app.formula-bar");
  atk_editable_text_set_text_contents(ATK_EDITABLE_TEXT(bar), "=1+1");
  // The set-value is tried first and refused, then a plain activation opens the field.
  EXPECT_EQ(host.activations, (std::vector<std::string>{"app.formula-bar set-value =1+1", "app.formula-bar activate"}));
  // Home then shift+End selects the whole contents, and the text event types over that selection.
  EXPECT_EQ(host.fed, (std::vector<std::string>{"Home", "End+shift", "text =1+1"}));

  // Emptied: the selection is deleted instead.
  host.fed.clear();
  atk_editable_text_set_text_contents(ATK_EDITABLE_TEXT(bar), "");
  // With no text to type, Backspace deletes the selection.
  EXPECT_EQ(host.fed, (std::vector<std::string>{"Home", "End+shift", "Backspace"}));

  // A field that cannot be opened is not typed into.
  host.acts = false;
  host.fed.clear();
  // The opening activation is refused, so the key sequence is never fed.
  atk_editable_text_set_text_contents(ATK_EDITABLE_TEXT(bar), "x");
  EXPECT_TRUE(host.fed.empty());

  // Committing is Enter, and only into a field the application has focused
  // now, whether or not a frame has shown it yet.
  host.acts = true;
  // Text fields offer a second action at index 1, after click.
  EXPECT_STREQ(atk_action_get_name(ATK_ACTION(bar), 1), "activate");
  // The formula bar is not focused in the host's current tree, so no Enter is fed.
  EXPECT_FALSE(atk_action_do_action(ATK_ACTION(bar), 1));
  EXPECT_TRUE(host.fed.empty());
  // Only the host's tree changes and the mirror is not updated; that alone is enough for Enter to
  // be fed.
  host.tree->children[0].children[2].focused = true;
  EXPECT_TRUE(atk_action_do_action(ATK_ACTION(bar), 1));
  EXPECT_EQ(host.fed, std::vector<std::string>{"Enter"});
}

}  // namespace
}  // namespace orvo
