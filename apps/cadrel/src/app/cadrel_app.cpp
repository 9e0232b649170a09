/*
 * Implements CadrelApp's hooks into the orvo runtime. It takes layout and zoom from the frame
 * theme, builds resource trees and resolves addresses through app_resources, and produces
 * scripting dumps and status fields as JSON. It also tracks damage and plans repaints. Most
 * methods read the view cache and chrome state. The document is passed in only where sheet
 * identities must be checked.
 */
#include "app/cadrel_app.h"

#include <algorithm>
#include <cmath>

#include "app/access_tree.h"
#include "app/commands/action_kind.h"
#include "app/commands/app_resources.h"
#include "app/control_activation.h"
#include "app/user_locale.h"
#include "runtime/ui/drivers/script_line.h"

namespace cadrel {

CadrelApp::CadrelApp() = default;

void CadrelApp::build_layout(const orvo::FrameContext& frame) {
  // A host can report a zero, negative or non-finite scale while a window
  // moves between displays: the last good scale stays.
  const double scale = frame.theme.ui_scale;
  if (std::isfinite(scale) && scale > 0.0) env.ui_scale = scale;
  // The zoom is reapplied every frame from the last good scale.
  grid.set_zoom(env.ui_scale);
}

void CadrelApp::apply_content_layout(orvo::Rect root, orvo::Point offset) {
  // The content rect must be set before layout_frame, which reads it.
  env.content_rect = root.moved(offset);
  layout_frame(*this);
}

std::vector<std::string> CadrelApp::operation_namespaces() const { return {std::string(kOperationNamespace)}; }

std::optional<orvo::LabeledText> CadrelApp::active_sheet_label() const {
  // An active sheet index past the cached names yields no label instead of reading out of range.
  if (active_sheet >= view.sheet_names.size()) return std::nullopt;
  return orvo::LabeledText{"Sheet", view.sheet_names[active_sheet]};
}

void CadrelApp::command_refused(std::string_view what, std::string_view refusal) {
  chrome.bubble.show_refusal(what, refusal);
  // Setting the repaint flag makes the refusal appear on the next frame.
  env.repaint = true;
}

std::optional<std::string> CadrelApp::status_text() const {
  // Only a message that shown_status_message reports as visible is returned.
  if (std::optional<std::string_view> shown = shown_status_message(chrome.bubble.message())) return std::string(*shown);
  return std::nullopt;
}

std::vector<orvo::Resource> CadrelApp::sheet_action_resources(const crdt::Document& document) const {
  return sheet_resource_commands(*this, document);
}

std::optional<std::string> CadrelApp::script_dump(std::string_view name, const crdt::Document& document) const {
  // "sheets" is the only dump name answered here.
  if (name != "sheets") return std::nullopt;
  std::string json = "[";
  bool any = false;
  for (const orvo::Resource& root : sheet_action_resources(document))
    for (const orvo::Resource& sheet : root.children) {
      // A comma goes before every element after the first, and with no sheets the result is "[]".
      if (any) json.push_back(',');
      any = true;
      orvo::append_resource_json(json, orvo::ResourceRef{sheet.id, sheet.label, sheet.kind});
    }
  return json + "]";
}

std::vector<orvo::NamedJson> CadrelApp::script_status_fields() const {
  // The JSON literal null stands for no active sheet; otherwise the label text is emitted as a
  // quoted string.
  std::string sheet = "null";
  if (std::optional<orvo::LabeledText> label = active_sheet_label()) {
    sheet.clear();
    orvo::append_json_string(sheet, label->text);
  }
  return {orvo::NamedJson{"active_sheet", std::move(sheet)}};
}

std::vector<orvo::Resource> CadrelApp::workbook_action_resources(const orvo::ResourceRequest& request) const {
  // Scoped requests and depth-0 requests get nothing, so only an unscoped request with depth of at
  // least 1 receives the workbook commands.
  if (request.scope || request.depth == 0) return {};
  std::vector<orvo::Resource> list;
  list.push_back(register_workbook_resources(app_commands(*this)));
  return list;
}

std::optional<orvo::Resource> CadrelApp::resolve_action_address(const crdt::Document& document,
                                                                std::string_view address) const {
  return resolve_search_address(*this, document, address);
}

std::vector<orvo::SearchProviderPtr> CadrelApp::search_provider() const {
  std::vector<orvo::SearchProviderPtr> providers;
  providers.push_back(std::make_unique<CadrelSearchProvider>(view.search));
  return providers;
}

bool CadrelApp::needs_frame() const {
  // The status bubble's fade is the only animation; the screenshot mode
  // draws it at one fixed instant, so there it never moves.
  return !env.reduced_motion && !env.screenshot_mode && chrome.bubble.fade.needs_frame(status_now());
}

orvo::StatusBubble::Clock::time_point CadrelApp::status_now() const {
  // Screenshot mode pins time to one hour past the clock's epoch, so the bubble is drawn the same
  // way every run.
  if (env.screenshot_mode) return orvo::StatusBubble::Clock::time_point{} + std::chrono::hours(1);
  return orvo::StatusBubble::Clock::now();
}

bool CadrelApp::work_pending() const {
  // Work counts as pending while anything is in flight, interchange is pending, a reveal is parked
  // or the follow watcher is looking.
  return work_in_flight() || ops.interchange_pending() || ops.parked_reveal.has_value() ||
         (follow && follow->looking());
}

std::optional<orvo::StatusBubble::Clock::time_point> CadrelApp::repaint_at() const {
  // Frames come on their own only while the bubble fades; its other changes
  // (fully shown, the fade-out starting, gone) are planned.
  if (env.screenshot_mode) return std::nullopt;
  std::optional<orvo::StatusBubble::Clock::time_point> at = chrome.bubble.fade.repaint_at(env.reduced_motion);
  // A read-only window looks at the workbook file once a second.
  if (std::optional<WorkbookFollow::Clock::time_point> look = follow ? follow->next_look() : std::nullopt)
    at = at ? std::min(*at, *look) : *look;
  return at;
}

void CadrelApp::collect_damage(std::vector<orvo::Rect>& damage) const {
  // Damage is all or nothing: the whole content rect when dirty.
  if (is_dirty()) damage.push_back(env.content_rect);
}

void CadrelApp::clear_dirty() {
  // Both flags are cleared together, since is_dirty presumably reads them.
  env.repaint = false;
  grid.repaint = false;
}

std::optional<orvo::AccessNode> CadrelApp::access_tree() const { return build_access_tree(*this); }

bool CadrelApp::activate_control(orvo::State& state, std::string_view control_id,
                                 const orvo::ControlInvocation& invocation) {
  return cadrel::activate_control(*this, state, control_id, invocation);
}

std::string CadrelApp::sheet_id_at(std::size_t position) const {
  // Entries are in position order, but positions without a sheet have none.
  auto it = std::lower_bound(view.sheet_entries.begin(), view.sheet_entries.end(), position,
                             [](const SheetSearchEntry& entry, std::size_t at) { return entry.position < at; });
  return it != view.sheet_entries.end() && it->position == position ? it->identity : std::string();
}

NumberFormat CadrelApp::active_cell_format() const {
  // Without a view record or sheet, and when find returns null for an unformatted cell, the
  // default format is used.
  if (!view.view_record || !view.view_record->sheet) return NumberFormat{};
  const NumberFormat* format = view.view_record->sheet->display_formats.find(grid.cursor);
  return format ? *format : NumberFormat{};
}

}  // namespace cadrel
