#include "app/commands/command_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "app/commands/app_commands.h"
#include "app/commands/app_resources.h"
#include "app/app_fixture.h"
#include "app/control_activation.h"
#include "grid/cell_editor.h"
#include "grid/selection.h"

namespace cadrel {
namespace {

using testing::kAlpha;

// The palette entry's payload as it would be dispatched; none when the
// palette does not offer it or it is refused.
std::optional<std::string> palette_payload(const CadrelApp& app, CommandId id) {
  const std::string_view action_id = command_spec(id).palette_id;
  for (const orvo::ActionSpec& spec : app_commands(app).commands) {
    if (spec.action_id != action_id) continue;
    auto encoded = spec.encode(orvo::ActionArgs{});
    if (!encoded) return std::nullopt;
    return std::string(encoded->payload.begin(), encoded->payload.end());
  }
  return std::nullopt;
}

orvo::KeyEvent key(std::string name, std::uint32_t modifiers, bool pressed = true) {
  return orvo::KeyEvent{std::move(name), pressed, modifiers, {}};
}

class CommandTable : public testing::AppFixture {};

TEST_F(CommandTable, EveryEntrySitsAtItsIdAndNamesItsControlAndPaletteEntryOnce) {
  std::set<std::string_view> controls, palette_ids, chords;
  for (std::size_t i = 0; i < command_table().size(); ++i) {
    const CommandSpec& spec = command_table()[i];
    EXPECT_EQ(static_cast<std::size_t>(spec.id), i);
    // A menu entry, button, key or control runs the command; a row without
    // any is offered by the palette alone, through the action its entry
    // carries.
    const bool reached_directly =
        !spec.label.empty() || !spec.button_label.empty() || !spec.chord.empty() || !spec.control_id.empty();
    EXPECT_EQ(spec.run != nullptr, reached_directly) << i;
    if (!spec.run) {
      EXPECT_NE(spec.selection_entry, nullptr) << i;
    }
    if (spec.selection_entry) {
      EXPECT_FALSE(spec.palette_id.empty()) << i;
    }
    if (!spec.control_id.empty()) {
      EXPECT_TRUE(controls.insert(spec.control_id).second) << spec.control_id;
    }
    if (!spec.palette_id.empty()) {
      EXPECT_TRUE(palette_ids.insert(spec.palette_id).second) << spec.palette_id;
    }
    if (!spec.chord.empty()) {
      EXPECT_TRUE(chords.insert(spec.chord).second) << spec.chord;
    }
  }
  for (std::string_view control : controls) {
    ASSERT_NE(command_for_control(control), nullptr) << control;
    EXPECT_EQ(command_for_control(control)->control_id, control);
  }
  EXPECT_EQ(command_for_control(""), nullptr);
  EXPECT_EQ(command_for_control("cadrel.toolbar.file"), nullptr);  // a menu, not a command
}

// The workbook resource the palette is filled from lists each row of the
// table that has a palette id once (the selection's and the workbook's own
// entries), under the row's label, and nothing that is not a row. A number
// above the cursor lets AutoSum be offered too.
TEST_F(CommandTable, ThePaletteListsEachRowWithAPaletteEntryOnceAndNothingElse) {
  set_cells(kAlpha, {{1, 0, "4", std::nullopt}});
  app.grid.select_cell({1, 1});
  std::vector<std::string> rows;
  for (const CommandSpec& spec : command_table())
    if (!spec.palette_id.empty()) rows.emplace_back(spec.palette_id);
  std::vector<std::string> listed;
  for (const orvo::ActionSpec& action : register_workbook_resources(app_commands(app)).actions) {
    listed.push_back(action.action_id);
    const auto row = std::find_if(command_table().begin(), command_table().end(),
                                  [&](const CommandSpec& spec) { return spec.palette_id == action.action_id; });
    ASSERT_NE(row, command_table().end()) << action.action_id << " is no command";
    if (!row->palette_label.empty()) {
      EXPECT_EQ(action.label, row->palette_label) << action.action_id;
    }
  }
  std::sort(rows.begin(), rows.end());
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, rows);
}

TEST_F(CommandTable, KeyChordsFindTheirCommandAndTheEditorKeepsItsOwn) {
  struct Row {
    std::string key;
    std::uint32_t modifiers;
    std::optional<CommandId> expected;
  };
  const Row rows[] = {
      {"f", orvo::kModCtrl | orvo::kModShift, CommandId::FormulaView},
      {"F", orvo::kModSuper | orvo::kModShift, CommandId::FormulaView},
      {"f", orvo::kModCtrl, CommandId::Search},  // without Shift: the palette's search
      {"k", orvo::kModCtrl | orvo::kModShift, CommandId::OpenPalette},  // Shift not named: either
      {"g", orvo::kModCtrl, CommandId::GoToCell},
      {"D", orvo::kModCtrl, CommandId::FillDown},
      {"r", orvo::kModSuper, CommandId::FillRight},
      {"c", orvo::kModCtrl, CommandId::Copy},
      {"x", orvo::kModCtrl, CommandId::Cut},
      {"v", orvo::kModCtrl, CommandId::Paste},
      {"a", orvo::kModCtrl, CommandId::SelectAll},
      {"d", 0, std::nullopt},                         // no Ctrl or Super: typing
      {"d", orvo::kModShift, std::nullopt},
      {"z", orvo::kModCtrl, std::nullopt},            // no command has it
      {"Escape", orvo::kModCtrl, std::nullopt},       // not a character
      {"ArrowDown", orvo::kModCtrl, std::nullopt},
  };
  for (const Row& row : rows) {
    const CommandSpec* found = command_for_key(app, key(row.key, row.modifiers));
    if (!row.expected) {
      EXPECT_EQ(found, nullptr) << row.key;
      continue;
    }
    ASSERT_NE(found, nullptr) << row.key;
    EXPECT_EQ(found->id, *row.expected) << row.key;
    EXPECT_EQ(command_for_key(app, key(row.key, row.modifiers, false)), nullptr) << "release " << row.key;
  }
  // In the editor its own chords edit its text; the others still find their command.
  begin_cell_edit(app.grid);
  for (const char* own : {"a", "c", "x", "v"}) EXPECT_EQ(command_for_key(app, key(own, orvo::kModCtrl)), nullptr) << own;
  ASSERT_NE(command_for_key(app, key("d", orvo::kModCtrl)), nullptr);
  EXPECT_EQ(command_for_key(app, key("d", orvo::kModCtrl))->id, CommandId::FillDown);
  ASSERT_NE(command_for_key(app, key("G", orvo::kModSuper)), nullptr);
  EXPECT_EQ(command_for_key(app, key("G", orvo::kModSuper))->id, CommandId::GoToCell);
  EXPECT_EQ(command_for_key(app, key("s", orvo::kModCtrl)), nullptr);
}

// The keys and the palette fill through one implementation: the same
// selection gives byte for byte the same SetCells, a moved formula and a
// kept format included.
TEST_F(CommandTable, TheKeysAndThePaletteFillAlike) {
  set_cells(kAlpha, {{0, 0, "=C1+1", std::nullopt}, {1, 0, "5", "currency:EUR"}, {0, 1, "7", std::nullopt}});
  const struct {
    CommandId id;
    std::string key;
  } fills[] = {{CommandId::FillDown, "d"}, {CommandId::FillRight, "r"}};
  for (const auto& fill : fills) {
    select_range(app.grid, {0, 0, 1, 2});
    const std::optional<std::string> palette = palette_payload(app, fill.id);
    ASSERT_TRUE(palette) << fill.key;
    const std::size_t before = state.history.size();
    app.handle_event(state, key(fill.key, orvo::kModCtrl));
    ASSERT_EQ(state.history.size(), before + 1) << app.chrome.bubble.message();
    EXPECT_EQ(state.history.back().action.payload_text(), *palette) << fill.key;
  }
  EXPECT_EQ(raw(0, 0, 2), "=C3+1");
}

// The toolbar's AutoSum reads the document and the palette's the view; both
// apply one rule, so they insert the same formula or neither offers one.
TEST_F(CommandTable, TheButtonAndThePaletteAutoSumAlike) {
  struct Row {
    std::vector<std::string> above;  // B1 down to the row above the cursor
    std::string formula;             // empty: no run
  };
  const Row rows[] = {
      {{"1", "2", "=B1*2", "4", "5"}, "=SUM(B1:B5)"},
      {{" 12 ", "1e3"}, "=SUM(B1:B2)"},  // trimmed numbers and exponents count
      {{"abc", "3"}, "=SUM(B2:B2)"},     // a text ends the run
      {{"1", "12 apples"}, ""},
      {{"1", ""}, ""},  // an empty cell directly above
  };
  for (const Row& row : rows) {
    testing::AppHarness h;
    std::vector<CellWrite> writes;
    for (std::uint32_t i = 0; i < row.above.size(); ++i)
      if (!row.above[i].empty()) writes.push_back({1, i, row.above[i], std::nullopt});
    h.set_cells(kAlpha, writes);
    const CellAddress cursor{1, static_cast<std::uint32_t>(row.above.size())};
    select_range(h.app.grid, {cursor.col, cursor.row, cursor.col, cursor.row});
    const std::optional<std::string> palette = palette_payload(h.app, CommandId::AutoSum);
    EXPECT_EQ(command_spec(CommandId::AutoSum).available(h.app), palette.has_value());
    EXPECT_EQ(palette.has_value(), !row.formula.empty()) << row.formula;
    if (palette) {
      EXPECT_NE(palette->find("\"" + row.formula + "\""), std::string::npos) << *palette;
    }
    run_command(h.app, h.state, CommandId::AutoSum);
    if (row.formula.empty()) {
      EXPECT_EQ(h.app.chrome.bubble.message(), "No numeric run above");
      continue;
    }
    EXPECT_EQ(h.app.chrome.bubble.message(), "Inserted " + row.formula);
    EXPECT_EQ(h.raw(0, cursor.col, cursor.row), row.formula);
  }
}

}  // namespace
}  // namespace cadrel
