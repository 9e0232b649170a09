// CadrelApp: the one root object of the program, which the runtime creates
// through the launch record's factory and drives only through AppInterface.
//
// It never holds the workbook document: the runtime's State owns it and lends
// it to the poll, input and control operations (and, read-only, to the
// resource operations). It keeps ten members, each owning one concern: the
// workbook view read from the document (with the search handles) and the
// active sheet, the grid view, the chrome (each widget's state in its own
// record, app/chrome/), the input state, the clipboards, the frame
// environment (metrics, scale, repaint, the user's locale), persistence,
// the operations and the dispatch report.
// Every interface operation runs on the runtime's main thread; the search
// catalog is the only state shared with other threads (view/search_index.h).
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "app/app_input.h"
#include "app/chrome/chrome.h"
#include "app/clipboard.h"
#include "app/frame_layout.h"
#include "app/commands/operation_state.h"
#include "app/workbook_follow.h"
#include "doc/workbook_persistence.h"
#include "grid/grid_view.h"
#include "model/locale.h"
#include "model/number_format.h"
#include "runtime/ui/core/app_interface.h"
#include "runtime/ui/core/status_bubble.h"
#include "view/view_sync.h"

namespace cadrel {

class CadrelApp final : public orvo::AppInterface {
 public:
  CadrelApp();  // nothing loaded yet: the first poll starts the load

  // --- the application interface ---
  // The name the program gives its application type: a fixed text the
  // runtime reports, not the C++ name (the class lives in namespace cadrel).
  std::string app_type_name() const override { return "cadrel::app::CadrelApp"; }
  void poll_workers(orvo::State& state) override;
  void build_layout(const orvo::FrameContext& frame) override;
  void apply_content_layout(orvo::Rect root, orvo::Point offset) override;
  // Pointer, wheel and key events (app_input.cpp).
  bool handle_event(orvo::State& state, const orvo::InputEvent& event) override;
  // The frame's text-measuring layout and its picture (frame_draw.cpp):
  // drawing reads what the layout steps left and changes nothing.
  void layout_widgets(const orvo::FrameContext& frame) override;
  void draw(orvo::Scene& scene, const orvo::FrameContext& frame) const override;
  std::vector<std::string> operation_namespaces() const override;
  // Operations (commands/operations.cpp): view operations run at once; imports and
  // exports are begun and their outcome handed out later.
  orvo::RunAnswer run_operation(orvo::OperationKind kind, std::string_view ns, std::span<const std::uint8_t> payload,
                                const crdt::Document& document) override;
  orvo::BeginAnswer begin_operation(const orvo::OperationId& id, orvo::OperationKind kind, std::string_view ns,
                                    std::span<const std::uint8_t> payload, const crdt::Document& document) override;
  std::optional<orvo::OperationOutcome> operation_outcome(const orvo::OperationId& id, bool cancel) override;
  std::string app_short_name() const override { return "CadrelApp"; }
  orvo::Rect current_content_rect() const override { return env.content_rect; }
  // The application never asks the desktop for attention.
  bool host_flag() const override { return false; }
  void clear_host_flag() override {}
  void set_host_option(bool reduced_motion_on) override { env.reduced_motion = reduced_motion_on; }
  std::optional<orvo::PaletteRequest> take_palette_request() override { return chrome.palette.widget.take_request(); }
  // Shown as menus, tabs and cards show theirs: "{what} failed: {refusal}".
  void command_refused(std::string_view what, std::string_view refusal) override;
  std::vector<orvo::ControlBinding> palette_bindings() const override {
    return chrome.palette.widget.control_action_bindings();
  }
  // The active sheet's name; nothing when the active sheet is not in the list.
  std::optional<orvo::LabeledText> active_sheet_label() const;
  // The status message as the bubble shows it, without the selection's summary.
  std::optional<std::string> status_text() const override;
  // The sheet-level resources (the workbook with its sheets and the active
  // range), and the workbook resource alone on request (commands/app_resources.h).
  std::vector<orvo::Resource> sheet_action_resources(const crdt::Document& document) const;
  std::vector<orvo::Resource> workbook_action_resources(const orvo::ResourceRequest& request) const;
  // The resource tree the runtime performs commands from is the sheet-level
  // resources. A script's "sheets" dump lists their sheets, and its "status"
  // dump names the active sheet ("active_sheet").
  std::vector<orvo::Resource> action_resources(const crdt::Document& document) const override {
    return sheet_action_resources(document);
  }
  std::vector<std::string> script_dump_names() const override { return {"sheets"}; }
  std::optional<std::string> script_dump(std::string_view name, const crdt::Document& document) const override;
  std::vector<orvo::NamedJson> script_status_fields() const override;
  std::optional<orvo::Resource> resolve_action_address(const crdt::Document& document,
                                                       std::string_view address) const override;
  std::vector<orvo::SearchProviderPtr> search_provider() const override;
  std::optional<crdt::Heads> take_dispatch_report() override { return std::exchange(dispatch_report, std::nullopt); }
  bool needs_frame() const override;
  bool is_dirty() const override { return env.repaint || grid.repaint; }
  void collect_damage(std::vector<orvo::Rect>& damage) const override;
  void clear_dirty() override;
  // A save runs or is due, the sheets are first read, or the search index
  // is being brought up to date: the runtime keeps polling before the
  // process ends, and headless waits wait for it.
  bool work_in_flight() const override {
    return persistence.work_in_flight() || indexing_in_flight(view.search) || view.index_behind() || view.reading();
  }
  // At exit a save that cannot take the lock keeps the document beside the
  // workbook, and the runtime prints where.
  void prepare_exit() override { persistence.begin_exit(); }
  std::optional<std::string> exit_note() const override { return persistence.exit_note(); }
  // Until the saved workbook is loaded, failed or set aside, and its sheets
  // are read and evaluated.
  bool is_loading() const override { return !persistence.ready() || view.reading(); }
  std::optional<orvo::OperationKind> operation_kind(std::string_view ns,
                                                    std::span<const std::uint8_t> payload) const override;
  // A "cadrel.action" payload that the runtime holds (a palette entry, a
  // script line) goes through the application's own dispatch (commands/action_dispatch.cpp).
  std::optional<orvo::Expected<void, orvo::ActionError>> perform_action(orvo::State& state,
                                                                       const orvo::EncodedAction& action) override;
  // A save, an import or export, an open file chooser or parked work: the
  // window keeps polling on its tick.
  bool work_pending() const override;
  // Under reduced motion the status bubble hides at once: the window repaints then.
  std::optional<orvo::StatusBubble::Clock::time_point> repaint_at() const override;
  // The accessibility tree (access_tree.h) and the controls it names
  // (control_activation.h).
  std::optional<orvo::AccessNode> access_tree() const override;
  bool activate_control(orvo::State& state, std::string_view control_id,
                        const orvo::ControlInvocation& invocation) override;

  // --- accessors other parts share ---
  // The identity of the sheet at `position` in the view cache; empty when none.
  std::string sheet_id_at(std::size_t position) const;
  EffectiveLocale effective_locale() const { return effective_locale_fields(env.user_locale, view.doc_settings); }
  Currency default_currency() const { return effective_locale().currency; }
  NumberFormat active_cell_format() const;

  // The instant the bubble is shown and looked at: the clock, except in the
  // screenshot mode, where a fixed instant makes two shots of one state equal.
  orvo::StatusBubble::Clock::time_point status_now() const;

  // --- members ---
  WorkbookView view;  // view/view_sync.h
  std::size_t active_sheet = 0;
  GridView grid;
  Chrome chrome;  // the widgets around the grid, each with its state (chrome/)
  InputState input;  // app_input.h
  Clipboards clipboard;  // clipboard.h
  FrameEnvironment env;  // frame_layout.h
  WorkbookPersistence persistence;  // the user's data directory (persistence_steps.h)
  OperationState ops;  // operations, file chooser and interchange (interchange_steps.h)
  std::optional<WorkbookFollow> follow;  // a read-only copy's look at the file (persistence_steps.h)
  std::optional<crdt::Heads> dispatch_report;
};

}  // namespace cadrel
