// CadrelApp: the one root object of the program, which the runtime creates
// through the launch record's factory and drives only through AppInterface.
//
// It never holds the workbook document: the runtime's State owns it and lends
// it to the poll, input and control operations (and, read-only, to the
// resource operations). It keeps the workbook view read from the document
// (with the search handles), the grid view, the user's locale and the
// dispatch report.
// Every interface operation runs on the runtime's main thread; the search
// catalog is the only state shared with other threads (view/search_index.h).
#pragma once

#include <array>
#include <cstddef>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/chrome/annotation_verb.h"
#include "app/chrome/status_bubble.h"
#include "app/app_input.h"
#include "app/clipboard.h"
#include "app/frame_layout.h"
#include "app/chrome/menus.h"
#include "app/operation_state.h"
#include "app/chrome/settings_panel.h"
#include "app/chrome/sheet_tabs.h"
#include "doc/workbook_persistence.h"
#include "grid/grid_view.h"
#include "grid/selection_summary.h"
#include "model/locale.h"
#include "model/number_format.h"
#include "runtime/ui/core/app_interface.h"
#include "runtime/ui/core/command_palette.h"
#include "runtime/ui/core/status_bubble.h"
#include "runtime/ui/core/text_input.h"
#include "runtime/ui/core/text_selection.h"
#include "view/view_sync.h"

namespace cadrel {

class CadrelApp final : public orvo::AppInterface {
 public:
  CadrelApp();  // nothing loaded yet: the first poll starts the load

  // --- the application interface ---
  std::string app_type_name() const override { return "cadrel::app::CadrelApp"; }
  void poll_workers(orvo::State& state) override;
  void build_layout(const orvo::FrameContext& frame) override;
  void apply_content_layout(orvo::Rect root, orvo::Point offset) override;
  // Pointer, wheel and key events (app_input.cpp).
  bool handle_event(orvo::State& state, const orvo::InputEvent& event) override;
  // The frame's picture (frame_draw.cpp).
  void draw(orvo::Scene& scene, const orvo::FrameContext& frame) override;
  std::vector<std::string> operation_namespaces() const override;
  // Operations (operations.cpp): view operations run at once; imports and
  // exports are begun and their outcome handed out later.
  orvo::RunAnswer run_operation(orvo::OperationKind kind, std::string_view ns, std::span<const std::uint8_t> payload,
                                const crdt::Document& document) override;
  orvo::BeginAnswer begin_operation(const orvo::OperationId& id, orvo::OperationKind kind, std::string_view ns,
                                    std::span<const std::uint8_t> payload, const crdt::Document& document) override;
  std::optional<orvo::OperationOutcome> operation_outcome(const orvo::OperationId& id, bool cancel) override;
  std::string app_short_name() const override { return "CadrelApp"; }
  orvo::Rect current_content_rect() const override { return content_rect; }
  // The application never asks the desktop for attention.
  bool host_flag() const override { return false; }
  void clear_host_flag() override {}
  void set_host_option(bool reduced_motion_on) override { reduced_motion = reduced_motion_on; }
  std::optional<orvo::PaletteRequest> take_palette_request() override { return palette.take_request(); }
  // Shown as menus, tabs and cards show theirs: "{what} failed: {refusal}".
  void command_refused(std::string_view what, std::string_view refusal) override;
  std::vector<orvo::ControlBinding> palette_bindings() const override { return palette.control_action_bindings(); }
  std::optional<orvo::LabeledText> active_sheet_label() const override;
  // The status message as the bubble shows it, without the selection's summary.
  std::optional<std::string> status_text() const override;
  std::vector<orvo::Resource> sheet_action_resources(const crdt::Document& document) const override;
  std::vector<orvo::Resource> workbook_action_resources(const orvo::ResourceRequest& request) const override;
  std::optional<orvo::Resource> resolve_action_address(const crdt::Document& document,
                                                       std::string_view address) const override;
  std::vector<orvo::SearchProviderPtr> search_provider() const override;
  std::optional<crdt::Heads> take_dispatch_report() override { return std::exchange(dispatch_report, std::nullopt); }
  bool needs_frame() const override;
  bool is_dirty() const override { return repaint || grid.repaint; }
  void collect_damage(std::vector<orvo::Rect>& damage) const override;
  void clear_dirty() override;
  // A save runs or is due, the sheets are first read, or the search index
  // is being brought up to date: the runtime keeps polling before the
  // process ends, and headless waits wait for it.
  bool work_in_flight() const override {
    return persistence.work_in_flight() || indexing_in_flight(view.search) || view.index_behind() || view.reading();
  }
  // Until the saved workbook is loaded, failed or set aside, and its sheets
  // are read and evaluated.
  bool is_loading() const override { return !persistence.ready() || view.reading(); }
  std::optional<orvo::OperationKind> operation_kind(std::string_view ns,
                                                    std::span<const std::uint8_t> payload) const override;
  // A "cadrel.action" payload that the runtime holds (a palette entry, a
  // script line) goes through the application's own dispatch (dispatch.cpp).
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
  EffectiveLocale effective_locale() const { return effective_locale_fields(user_locale, view.doc_settings); }
  Currency default_currency() const { return effective_locale().currency; }
  NumberFormat active_cell_format() const;

  // --- view and widgets ---
  GridView grid;
  LayoutMetrics layout_metrics = cadrel::layout_metrics();
  double ui_scale = 1.0;
  orvo::Rect content_rect;
  bool repaint = true;
  bool reduced_motion = false;
  bool screenshot_mode = false;
  bool loading_indicator = false;  // the screenshot scene's stand-in for the load state
  std::uint8_t open_menu = kNoMenu;
  bool settings_open = false;  // the document settings panel
  orvo::Rect settings_rect;
  std::array<double, 3> settings_row_tops{};  // currency, date and time rows
  std::vector<SettingsChip> settings_chips;

  // --- frame regions, rebuilt by every layout (frame_layout.h) ---
  orvo::Rect toolbar_rect;
  orvo::Rect formula_row_rect;
  orvo::Rect tab_strip_rect;
  std::vector<ToolbarButton> toolbar_buttons;
  orvo::Rect name_box_rect;
  orvo::Rect fx_rect;
  orvo::Rect formula_field_rect;
  std::vector<TabRect> tab_rects;
  orvo::Rect new_sheet_rect;
  TabStripScroll tab_scroll;
  orvo::Rect palette_rect;               // rebuilt by draw
  std::vector<CardTarget> card_targets;  // the cards' hit areas, rebuilt by draw
  std::vector<double> caret_positions;   // x of each caret position of the formula bar's text, rebuilt by draw
  orvo::CommandPalette palette = orvo::CommandPalette::commands();

  // --- menus, tab menu, name box and rename field ---
  std::vector<MenuEntry> menu_entries;  // the open menu's, rebuilt by build_main_menus
  orvo::Rect menu_rect;
  std::optional<std::size_t> tab_menu;  // open for this sheet position
  orvo::Rect tab_menu_rect;
  std::vector<TabMenuRow> tab_menu_items;
  std::vector<ColourSwatch> colour_swatches;
  std::optional<orvo::TextInput> name_box;  // "sheet_name_box" while a reference is typed
  std::optional<TabRename> rename;          // "sheet_tab_rename" while a tab is renamed

  // --- input (app_input.h) ---
  orvo::Point pointer;
  std::optional<PressRecord> last_press;
  // The clock presses are timed with (a test sets its own).
  std::function<std::chrono::steady_clock::time_point()> input_clock = [] { return std::chrono::steady_clock::now(); };
  bool formula_bar_drag = false;
  std::optional<InternalClipboard> clipboard;
  std::vector<orvo::InputEvent> held_input;  // while the first read runs (view.reading())
  std::shared_ptr<orvo::text_selection::Clipboard> text_clipboard = orvo::text_selection::system_clipboard();

  // --- the workbook view (view/view_sync.h) ---
  WorkbookView view;
  std::size_t active_sheet = 0;

  // --- status ---
  std::string status_message = "Ready";
  StatusBubbleState bubble;  // chrome/status_bubble.h
  // The instant the bubble is shown and looked at: the clock, except in the
  // screenshot mode, where a fixed instant makes two shots of one state equal.
  orvo::StatusBubble::Clock::time_point status_now() const;
  SelectionSummary summary;
  NumberFormat active_format;
  Locale user_locale;

  // --- persistence (persistence_steps.h) ---
  WorkbookPersistence persistence;  // the user's data directory
  bool first_poll = false;

  // --- operations, file chooser and interchange (interchange_steps.h) ---
  OperationState ops;

  // --- dispatch ---
  std::optional<crdt::Heads> dispatch_report;
};

}  // namespace cadrel
