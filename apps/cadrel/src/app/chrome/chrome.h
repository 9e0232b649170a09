// The application's chrome: one record per widget around the grid. Each
// widget's presses and drawing sit beside its record in this folder, and
// so does its layout: the frame (app/frame_layout.cpp) only splits the
// window into regions and has each widget lay out its own. A widget sees
// the rest of the application only through the host of chrome_host.h. This
// record gathers the widgets for the application to own, says which popups
// exclude each other, and draws the look every popup shares.
//
// Rectangles and hit lists are rebuilt by the layout before each frame is
// drawn; drawing reads them and changes nothing. Main thread only.
#pragma once

#include <cstdint>

#include "app/chrome/annotation_cards.h"
#include "app/chrome/formula_bar.h"
#include "app/chrome/menus.h"
#include "app/chrome/name_box.h"
#include "app/chrome/palette_placement.h"
#include "app/chrome/settings_panel.h"
#include "app/chrome/sheet_tabs.h"
#include "app/chrome/status_message.h"
#include "app/chrome/toolbar.h"

namespace cadrel {

struct Chrome {
  Toolbar toolbar;
  MainMenus menus;
  FormulaBar formula_bar;
  NameBox name_box;
  SheetTabs tabs;
  SettingsPanel settings;
  PalettePlacement palette;
  Cards cards;
  StatusBubbleState bubble;  // with the status message
};

// The popups over the frame: a main menu, the settings panel, the tab menu.
// At most one is open; opening one closes the others.
bool popup_open(const Chrome& chrome);
// Closes every popup; the caller lays the menus out again.
void close_popups(Chrome& chrome);

// The look of every popup panel: shadow, ground and border.
void draw_panel_chrome(orvo::Scene& scene, const orvo::Rect& rect, const orvo::Theme& theme, double radius);
// The mark of one popup entry: flags bit 0 selected, bit 8 hovered.
inline constexpr std::uint32_t kPopupSelected = 1u << 0;
inline constexpr std::uint32_t kPopupHovered = 1u << 8;
void draw_menu_popup(orvo::Scene& scene, const orvo::Theme& theme, const orvo::Rect& rect, std::uint32_t flags);

}  // namespace cadrel
