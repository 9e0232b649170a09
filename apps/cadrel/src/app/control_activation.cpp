/*
 * Maps a control id and an invocation kind to one action, trying the checks in a fixed order where
 * the first match returns. Menu buttons toggle their menu, ids the command table knows run their
 * command, and the formula bar id opens a cell edit. "cadrel.tab:" ids switch to the sheet whose
 * identity follows the prefix. "cadrel.annotation:" ids are split by parse_annotation_control and
 * resolved against the view's current charts and comments into a verb. Sheet switches and
 * annotation verbs run through a ChromeHost built over the app and the runtime state.
 */
#include "app/control_activation.h"

#include <string>

#include "app/chrome/annotation_cards.h"
#include "app/app_input.h"
#include "app/cadrel_app.h"
#include "app/chrome/menus.h"
#include "app/chrome/name_box.h"
#include "app/chrome/sheet_tabs.h"
#include "app/commands/command_table.h"
#include "grid/cell_editor.h"
#include "view/active_annotations.h"

namespace cadrel {

namespace {

// Both prefixes are compared with starts_with, and their sizes mark where the sheet identity or
// the annotation parts begin.
constexpr std::string_view kTabPrefix = "cadrel.tab:";
constexpr std::string_view kAnnotationPrefix = "cadrel.annotation:";

// Looks for the chart or comment thread whose id equals the control's id and turns the verb word
// into a verb carrying that item's id or its top-left cell. Any of these gives nullopt: no
// annotations in the view, an unknown kind, no matching item, or a verb word the kind does not
// have.
std::optional<AnnotationVerb> annotation_verb(const CadrelApp& app, const AnnotationControl& control) {
  if (!app.view.annotations) return std::nullopt;
  if (control.kind == "chart") {
    for (const SheetChart& chart : app.view.annotations->charts) {
      if (chart.id != control.id) continue;
      if (control.verb == "open") return verb::Open{{chart.c0, chart.r0}};
      if (control.verb == "edit") return verb::ChartEdit{chart.id};
      if (control.verb == "delete") return verb::ChartDelete{chart.id};
      // The first chart with a matching id decides the result: an unknown verb ends the search
      // instead of trying later charts.
      return std::nullopt;
    }
    return std::nullopt;
  }
  if (control.kind == "comment") {
    for (const CommentThread& thread : app.view.annotations->comments) {
      if (thread.id != control.id) continue;
      if (control.verb == "open") return verb::Open{{thread.c0, thread.r0}};
      if (control.verb == "reply") return verb::Reply{thread.id};
      if (control.verb == "edit") return verb::CommentEdit{thread.id};
      if (control.verb == "delete") return verb::CommentDelete{thread.id};
      // The verb carries the opposite of the thread's resolved flag as it is when pressed, so
      // pressing twice resolves the thread and then reopens it.
      if (control.verb == "toggle") return verb::SetResolved{thread.id, !thread.resolved};
      return std::nullopt;
    }
  }
  // Reached for an unknown kind and for a comment id that matches no thread.
  return std::nullopt;
}

}  // namespace

// Example: "cadrel.annotation:comment:7:toggle" leaves rest "comment:7:toggle", with first at 7
// and second at 9, giving kind "comment", id "7" and verb "toggle". A rest with fewer or more than
// two colons fails, but empty parts such as "::" pass. The views point into control_id, which must
// outlive the result.
std::optional<AnnotationControl> parse_annotation_control(std::string_view control_id) {
  if (!control_id.starts_with(kAnnotationPrefix)) return std::nullopt;
  std::string_view rest = control_id.substr(kAnnotationPrefix.size());
  const std::size_t first = rest.find(':');
  if (first == std::string_view::npos) return std::nullopt;
  const std::size_t second = rest.find(':', first + 1);
  if (second == std::string_view::npos || rest.find(':', second + 1) != std::string_view::npos) return std::nullopt;
  return AnnotationControl{rest.substr(0, first), rest.substr(first + 1, second - first - 1), rest.substr(second + 1)};
}

void toggle_menu(CadrelApp& app, std::uint8_t menu) {
  // The target is read before close_popups runs, so the comparison sees the menu that was open at
  // the press. Pressing the open menu's button closes it; any other button opens its menu.
  const std::uint8_t open = app.chrome.menus.open == menu ? kNoMenu : menu;
  close_popups(app.chrome);
  app.chrome.menus.open = open;
  build_main_menus(app.chrome, ChromeLook(app));
  app.env.repaint = true;
}

bool activate_control(CadrelApp& app, orvo::State& state, std::string_view id,
                      const orvo::ControlInvocation& invocation) {
  using orvo::InvocationKind;
  // Every other invocation kind is refused before any id is examined.
  if (invocation.kind != InvocationKind::Activate && invocation.kind != InvocationKind::Press) return false;

  // The comma operator runs the toggle and then returns true from a void call.
  if (id == "cadrel.toolbar.file") return toggle_menu(app, kFileMenu), true;
  if (id == "cadrel.toolbar.format") return toggle_menu(app, kFormatMenu), true;
  if (id == "cadrel.toolbar.more") return toggle_menu(app, kMoreMenu), true;
  // A command-table match wins over the tab and annotation prefixes checked below.
  if (const CommandSpec* command = command_for_control(id)) return run_command(app, state, command->id), true;
  if (id == "cadrel.formula-bar") {
    // An editor that is already open is left as it is; begin_cell_edit runs only when none exists.
    if (!app.grid.editor) begin_cell_edit(app.grid);
    app.env.repaint = true;
    return true;
  }
  // A tab without an identity has no id: "cadrel.tab:" alone names no sheet.
  if (id.starts_with(kTabPrefix) && id.size() > kTabPrefix.size()) {
    const std::string_view identity = id.substr(kTabPrefix.size());
    // An identity with no matching sheet entry falls through to the annotation check and then to
    // false.
    for (const SheetSearchEntry& entry : app.view.sheet_entries) {
      if (entry.identity != identity) continue;
      ChromeHost host(app, state);
      switch_to_sheet(host, entry.position);
      return true;
    }
  }
  if (auto control = parse_annotation_control(id)) {
    // A Press invocation reaches this point and is refused, because annotation ids act only on
    // Activate.
    if (invocation.kind != InvocationKind::Activate) return false;
    std::optional<AnnotationVerb> verb = annotation_verb(app, *control);
    if (!verb) return false;
    ChromeHost host(app, state);
    run_annotation_verb(host, *verb);
    return true;
  }
  return false;
}

}  // namespace cadrel
