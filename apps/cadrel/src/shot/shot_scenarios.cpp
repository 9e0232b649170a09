#include "shot/shot_scenarios.h"

#include <array>

#include "actions/action_builders.h"
#include "app/app_resources.h"
#include "app/dispatch.h"
#include "app/persistence_steps.h"
#include "app/sheet_tabs.h"
#include "app/view_sync.h"
#include "grid/selection.h"

namespace cadrel {

namespace {

void show_status(CadrelApp& app, std::string_view message) {
  app.status_message = std::string(message);
  poke_status(app);
}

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
  submit_cadrel_action(app, state, spend);
  submit_cadrel_action(app, state, trend);
  PutComment comment =
      put_comment_action(sheet, id, {1, 1, 4, 1}, "Maya", "Check the rent increase before sending this budget.");
  comment.comment_id = "00000000-0000-4000-8000-000000000003";
  submit_cadrel_action(app, state, comment);
  ReplyComment reply = reply_comment_action(sheet, id, comment.comment_id, "Tom", "I will verify the change.");
  reply.reply_id = "00000000-0000-4000-8000-000000000004";
  submit_cadrel_action(app, state, reply);
  submit_cadrel_action(app, state, SetCommentResolved{sheet, id, comment.comment_id, true});
  sync_from_document(app, state.document);
  show_status(app, "2 charts and 1 resolved comment thread added");
}

constexpr std::array<ShotScenario, 20> kScenarios = {{
    {"file", [](CadrelApp& app, orvo::State&) { app.open_menu = 1; }},
    {"format", [](CadrelApp& app, orvo::State&) { app.open_menu = 2; }},
    {"more", [](CadrelApp& app, orvo::State&) { app.open_menu = 3; }},
    {"docsettings", [](CadrelApp& app, orvo::State&) { app.settings_open = true; }},
    {"editing", nullptr},     // needs the in-cell editor
    {"pointmode", nullptr},   // needs the in-cell editor's point mode
    {"summary",
     [](CadrelApp& app, orvo::State&) {
       select_b2_b6(app);
       poke_status(app);
     }},
    {"multiselect",
     [](CadrelApp& app, orvo::State&) {
       select_b2_b6(app);
       add_selection_range(app.grid, {4, 1, 4, 6});
       poke_status(app);
     }},
    {"tabmenu", [](CadrelApp& app, orvo::State&) { open_tab_menu(app, app.active_sheet); }},
    {"fbarselect", nullptr},  // needs the in-cell editor
    {"commandpalette", [](CadrelApp& app, orvo::State& state) { open_command_palette(app, state.document); }},
    {"fillseries", nullptr},  // needs the fill commit
    {"scrollbars", [](CadrelApp& app, orvo::State&) { app.grid.scroll_by(540, 260); }},
    {"pasteformula", nullptr},  // needs the clipboard
    {"loading", [](CadrelApp& app, orvo::State&) { app.loading_indicator = true; }},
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
  for (const ShotScenario& scenario : kScenarios)
    if (scenario.name == name) return &scenario;
  return nullptr;
}

}  // namespace cadrel
