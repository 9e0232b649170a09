/*
 * Defines a fixed table of named screenshot scenarios, each pairing a name with a function that
 * puts the app into one state just before a shot is taken. Callers find a scenario by scanning the
 * table for an exact name match, and stage_shot_scenario then runs its stage function. Some stages
 * only change chrome or grid state. Others submit document actions and then call
 * sync_from_document, so the view matches the document before the frame is drawn. The "charts" and
 * "comments" entries share one stage function.
 */
#include "shot/shot_scenarios.h"

#include <array>
#include <vector>

#include "actions/action_builders.h"
#include "app/app_input.h"
#include "app/commands/app_resources.h"
#include "app/chrome/settings_panel.h"
#include "app/chrome/sheet_tabs.h"
#include "app/chrome/status_message.h"
#include "app/clipboard.h"
#include "app/commands/action_dispatch.h"
#include "app/persistence_steps.h"
#include "app/selection_fill.h"
#include "app/document_sync.h"
#include "grid/cell_editor.h"
#include "grid/selection.h"
#include "runtime/ui/core/text_selection.h"

namespace cadrel {

namespace {

// Storing the message alone is not enough; poke_status is then called with a ChromeLook built from
// the app, the same call the selection scenarios make after changing the selection.
void show_status(CadrelApp& app, std::string_view message) {
  app.chrome.bubble.show_status(std::string(message));
  poke_status(app.chrome.bubble, ChromeLook(app));
}

// Columns and rows count from zero, so {1, 1, 1, 5} spans column 1 (B) from row 1 to row 5, which
// is B2 through B6.
void select_b2_b6(CadrelApp& app) { select_range(app.grid, {1, 1, 1, 5}); }

// The charts and the comment thread of the annotation demo, on the active
// sheet. Cards are ordered by identity, so the demo's identities are fixed
// rather than random: every shot shows the charts in the same order.
void stage_annotations(CadrelApp& app, orvo::State& state) {
  const std::uint64_t sheet = app.active_sheet;
  const std::string id = app.sheet_id_at(app.active_sheet);
  PutChart spend = put_chart_action(sheet, id, "Quarterly spend", ChartKind::Column, {1, 1, 4, 6});
  spend.chart_id = "00000000-0000-4000-8000-000000000001";
  PutChart trend = put_chart_action(sheet, id, "Monthly trend", ChartKind::Line, {1, 1, 3, 6});
  trend.chart_id = "00000000-0000-4000-8000-000000000002";
  // Both charts are submitted before the comment thread is built; each submission goes through the
  // same dispatch as user actions.
  submit_cadrel_action(app, state, spend);
  submit_cadrel_action(app, state, trend);
  PutComment comment =
      put_comment_action(sheet, id, {1, 1, 4, 1}, "Maya", "Check the rent increase before sending this budget.");
  comment.comment_id = "00000000-0000-4000-8000-000000000003";
  submit_cadrel_action(app, state, comment);
  // The reply names its thread by comment.comment_id, so the fixed identity must be assigned
  // (above) before the reply is built.
  ReplyComment reply = reply_comment_action(sheet, id, comment.comment_id, "Tom", "I will verify the change.");
  reply.reply_id = "00000000-0000-4000-8000-000000000004";
  submit_cadrel_action(app, state, reply);
  // The thread is resolved only after the reply is added, so the shot shows a resolved thread that
  // already holds its reply.
  submit_cadrel_action(app, state, SetCommentResolved{sheet, id, comment.comment_id, true});
  // A single sync after all five submissions brings the charts and the thread into the view at
  // once.
  sync_from_document(app, state.document);
  show_status(app, "2 charts and 1 resolved comment thread added");
}

// The fill demo: three series filled in one step each by the fill commit.
void stage_fill_series(CadrelApp& app, orvo::State& state) {
  // Row 14 holds the labels and row 15 holds the seeds. Only Count also gets a second seed in row
  // 16, so its fill starts from the two values 1 and 2.
  const std::vector<PendingCellWrite> writes = {
      {{0, 14}, "Fill demo"}, {{1, 14}, "Count"}, {{2, 14}, "Weekday"}, {{3, 14}, "Task"},
      {{1, 15}, "1"},         {{1, 16}, "2"},     {{2, 15}, "Mon"},     {{3, 15}, "Task 1"},
  };
  (void)commit_cell_writes(app, state, writes);
  // Both Count seeds, rows 15 and 16, are selected as the fill source, and the fill then runs down
  // to row 20. The other two columns start from a single seed cell.
  select_range(app.grid, {1, 15, 1, 16});
  fill_in_one_step(app, state, {1, 20});
  app.grid.select_cell({2, 15});
  fill_in_one_step(app, state, {2, 20});
  app.grid.select_cell({3, 15});
  fill_in_one_step(app, state, {3, 20});
  // The last selection covers all three filled columns from row 15 to row 20, so the shot
  // highlights every filled cell.
  select_range(app.grid, {1, 15, 3, 20});
  sync_from_document(app, state.document);
}

// E2's formula copied to F2 through the application's clipboard; the
// screenshot keeps its own clipboard in memory, never the user's.
void stage_paste_formula(CadrelApp& app, orvo::State& state) {
  // The clipboard is replaced before copy_selection runs, so the copy and the paste both go
  // through the in-memory clipboard.
  app.clipboard.system = orvo::text_selection::memory_clipboard();
  app.grid.select_cell({4, 1});
  copy_selection(app, false);
  app.grid.select_cell({5, 1});
  paste_into_selection(app, state);
  // F2 is selected again after the paste, so the pasted cell is active whatever selection the
  // paste left behind.
  app.grid.select_cell({5, 1});
  sync_from_document(app, state.document);
}

// The array length, 20, must match the number of entries. Entries are looked up in this order, and
// the first entry with a matching name wins.
constexpr std::array<ShotScenario, 20> kScenarios = {{
    {"file", [](CadrelApp& app, orvo::State&) { app.chrome.menus.open = 1; }},
    {"format", [](CadrelApp& app, orvo::State&) { app.chrome.menus.open = 2; }},
    {"more", [](CadrelApp& app, orvo::State&) { app.chrome.menus.open = 3; }},
    {"docsettings",
     [](CadrelApp& app, orvo::State& state) {
       ChromeHost host(app, state);
       open_settings_panel(host);
     }},
    {"editing", [](CadrelApp& app, orvo::State&) { begin_cell_edit(app.grid); }},
    {"pointmode",
     [](CadrelApp& app, orvo::State&) {
       app.grid.select_cell({2, 9});
       open_cell_editor(app.grid, "=");
       // Starting from "=", the editor text gains a reference to one point, then a typed "+", then
       // a reference to a second point.
       insert_point_reference_once(app.grid, 1, 1);
       editor_insert_text(app.grid, "+");
       insert_point_reference_once(app.grid, 2, 1);
     }},
    {"summary",
     [](CadrelApp& app, orvo::State&) {
       select_b2_b6(app);
       // Without this poke, the bubble would not reflect the new B2:B6 selection.
       poke_status(app.chrome.bubble, ChromeLook(app));
     }},
    {"multiselect",
     [](CadrelApp& app, orvo::State&) {
       select_b2_b6(app);
       // E2:E7 is added as a second range beside B2:B6 instead of replacing it.
       add_selection_range(app.grid, {4, 1, 4, 6});
       poke_status(app.chrome.bubble, ChromeLook(app));
     }},
    {"tabmenu",
     [](CadrelApp& app, orvo::State& state) {
       ChromeHost host(app, state);
       open_tab_menu(host, app.active_sheet);
     }},
    {"fbarselect",
     [](CadrelApp& app, orvo::State&) {
       app.grid.select_cell({4, 1});
       begin_cell_edit(app.grid);
       // The first call places the editor cursor at 5. The second call, with the flag set, moves
       // it to 10, which gives the span this shot shows.
       set_editor_cursor(app.grid, 5, false);
       set_editor_cursor(app.grid, 10, true);
     }},
    {"commandpalette", [](CadrelApp& app, orvo::State& state) { open_command_palette(app, state.document); }},
    {"fillseries", &stage_fill_series},
    {"scrollbars", [](CadrelApp& app, orvo::State&) { app.grid.scroll_by(540, 260); }},
    {"pasteformula", &stage_paste_formula},
    {"loading", [](CadrelApp& app, orvo::State&) { app.env.loading_indicator = true; }},
    {"error",
     [](CadrelApp& app, orvo::State&) { show_status(app, "Excel import failed: the workbook is password protected"); }},
    {"conflict",
     [](CadrelApp& app, orvo::State&) {
       show_status(app, "Budget was updated by a collaborator; showing the latest value");
     }},
    {"reducedmotion",
     [](CadrelApp& app, orvo::State&) {
       app.set_host_option(true);
       show_status(app, "Changes saved");
     }},
    {"charts", &stage_annotations},
    {"comments", &stage_annotations},
}};

}  // namespace

std::span<const ShotScenario> shot_scenarios() { return kScenarios; }

const ShotScenario* find_shot_scenario(std::string_view name) {
  // The scan is linear and compares names exactly, with case counting. It returns a pointer into
  // the static table, which stays valid for the life of the program.
  for (const ShotScenario& scenario : kScenarios)
    if (scenario.name == name) return &scenario;
  return nullptr;
}

void stage_shot_scenario(CadrelApp& app, orvo::State& state, std::string_view name) {
  const ShotScenario* scenario = find_shot_scenario(name);
  // No match and a null stage are treated the same way: nothing is staged.
  if (scenario && scenario->stage) scenario->stage(app, state);
  // This runs even when nothing was staged, so the bubble's format always comes from the cell
  // active at the end.
  app.chrome.bubble.active_format = app.active_cell_format();
}

}  // namespace cadrel
