// The application's chrome: one record per widget around the grid. Each
// widget's presses and drawing sit beside its record in this folder, and
// so does its layout: the frame (app/frame_layout.cpp) only splits the
// window into regions and has each widget lay out its own.
// This record only gathers the widgets for the application to own.
//
// Rectangles and hit lists are rebuilt by the layout before each frame is
// drawn; drawing reads them and changes nothing. Main thread only.
#pragma once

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

}  // namespace cadrel
