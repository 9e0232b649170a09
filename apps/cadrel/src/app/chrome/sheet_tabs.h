// The sheet tabs: the strip's tabs with their colours, switching, adding,
// the tab menu with its colour picker (rename, duplicate, insert, move left
// or right, delete, colour), and the rename field laid over a tab.
//
// The frame's layout gives the strip its rectangle and lays the tabs out in
// it here. Each tab action goes through the host's dispatch and looks at the
// result: a refusal shows "{what} failed: {refusal}" and leaves the active
// sheet and the selection alone. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/chrome/chrome_host.h"
#include "app/frame_layout.h"
#include "runtime/actions/state.h"
#include "runtime/draw/scene.h"
#include "runtime/draw/text_renderer.h"
#include "runtime/draw/theme.h"
#include "runtime/ui/core/text_input.h"
#include "runtime/ui/core/ui_records.h"

namespace cadrel {

struct TabRect {
  orvo::Rect rect;
  std::size_t position = 0;
};

struct TabMenuItem {
  enum class Kind : std::uint8_t { SetColour, Rename, Duplicate, InsertSheet, MoveLeft, MoveRight, Delete };
  Kind kind = Kind::Rename;
  std::optional<std::uint32_t> colour;  // SetColour: a palette index, none clears
  friend bool operator==(const TabMenuItem&, const TabMenuItem&) = default;
};

struct TabMenuRow {
  orvo::Rect rect;
  TabMenuItem item;
};

struct ColourSwatch {
  orvo::Rect rect;
  std::optional<std::uint32_t> index;  // none: the default swatch
};

// The rename field over a tab.
struct TabRename {
  orvo::EditableLabel label;
  std::size_t position = 0;
  orvo::Rect rect;
};

// The strip's scroll, for when the tabs do not all fit: the add button then
// stays at the strip's right end, the tabs scroll in the part left of it,
// and the active tab is kept in view from the moment another sheet becomes
// active or the number of sheets changes until the wheel scrolls the strip.
// Kept by the layout.
struct TabStripScroll {
  double offset = 0.0;   // how far the tabs are moved left, 0 while they fit
  bool overflows = false;
  orvo::Rect area;       // where tabs are shown and pressed
  std::optional<std::size_t> revealed_sheet;  // the active sheet last brought into view
  std::size_t revealed_count = 0;             // and the number of sheets then
  bool follow_active = true;                  // keep the active tab in view until the wheel scrolls
};

// The strip, the tab menu and the rename field. The rectangles are rebuilt
// by every layout; the menu and the rename field are open between frames.
struct SheetTabs {
  orvo::Rect strip_rect;
  std::vector<TabRect> rects;
  orvo::Rect new_sheet_rect;
  TabStripScroll scroll;
  std::optional<std::size_t> menu;  // the tab menu, open for this sheet position
  orvo::Rect menu_rect;
  std::vector<TabMenuRow> menu_items;
  std::vector<ColourSwatch> swatches;
  std::optional<TabRename> rename;  // "sheet_tab_rename" while a tab is renamed
};

std::string_view sheet_tab_menu_label(TabMenuItem::Kind kind);
// Adds the tab menu's labels, its items' then its colour row's, to the
// labels the frame measures.
void add_tab_menu_labels(std::vector<std::string_view>& labels);

// The colour of a tab's palette index (six colours, then again).
orvo::Color tab_palette_color(std::uint32_t index);

// The tabs in a row from the left of `tabs.strip_rect`, each as wide as its
// name allows, and the add button after the last; when the add button would
// not fit, it moves to the strip's right end and the tabs scroll in the part
// left of it, keeping `active_sheet` in view (see TabStripScroll).
void layout_tabs(SheetTabs& tabs, const LayoutMetrics& metrics, std::span<const std::string> sheet_names,
                 std::size_t active_sheet);

void switch_to_sheet(ChromeHost& host, std::size_t position);
void add_sheet(ChromeHost& host);
void open_tab_menu(ChromeHost& host, std::size_t position);
void run_tab_menu_item(ChromeHost& host, std::size_t position, TabMenuItem item);
// The tab menu's rectangle, items and swatches over its anchor tab, inside `content`.
void layout_tab_menu(SheetTabs& tabs, const LayoutMetrics& metrics, orvo::Rect content);
// The rename field's rectangle over its tab (the add button when it is gone).
void layout_rename(SheetTabs& tabs, const LayoutMetrics& metrics, orvo::Rect content);

// Routing steps of the input call; each answers whether it took the event.
bool rename_event(ChromeHost& host, const orvo::InputEvent& event);
bool tab_menu_press(ChromeHost& host, const orvo::PointerEvent& press);
bool tab_strip_press(ChromeHost& host, const orvo::PointerEvent& press);
bool tab_secondary_press(ChromeHost& host, const orvo::PointerEvent& press);
// A wheel over the strip scrolls the tabs (either axis; toward later tabs
// for positive amounts) when they overflow it; answers whether it took it.
bool tab_strip_wheel(ChromeHost& host, const orvo::PointerEvent& wheel);

// The tab strip with its add button, and the open tab menu with its colours.
void draw_tab_strip(const ChromeLook& look, orvo::Scene& scene, orvo::TextRenderer& text, const orvo::Theme& theme);
void draw_tab_menu(const ChromeLook& look, orvo::Scene& scene, orvo::TextRenderer& text, const orvo::Theme& theme);

}  // namespace cadrel
