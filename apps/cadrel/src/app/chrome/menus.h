// The main menus: the File, Format and More menus that open under their
// toolbar buttons (toolbar.h), their popup layout and presses. An entry
// runs its command of the command table (command_table.h), which also gives
// the entries their labels.
//
// Main thread only, inside the runtime's input call.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/chrome/chrome_host.h"
#include "app/chrome/toolbar.h"
#include "app/commands/command_table.h"
#include "app/frame_layout.h"
#include "model/number_format.h"
#include "runtime/draw/scene.h"
#include "runtime/draw/text_renderer.h"
#include "runtime/draw/theme.h"
#include "runtime/ui/core/ui_records.h"

namespace cadrel {

struct Chrome;

// Menus: 0 none, 1 File, 2 Format, 3 More.
inline constexpr std::uint8_t kFileMenu = 1;
inline constexpr std::uint8_t kFormatMenu = 2;
inline constexpr std::uint8_t kMoreMenu = 3;

// The command of a menu entry, with a number format's parameter (the
// currency, date or time style; 0 for the others).
struct MenuCommand {
  CommandId id = CommandId::FormatGeneral;
  std::uint8_t param = 0;
  friend bool operator==(const MenuCommand&, const MenuCommand&) = default;
};

MenuCommand format_command(NumberFormat format);
// The drawn label of a command ("Currency", "Import CSV", "Show/hide formulas").
std::string_view menu_command_label(MenuCommand command);

struct MenuEntry {
  orvo::Rect rect;
  MenuCommand command;
  std::string sizing_label;  // the text the popup is sized for
};

// The File, Format and More menus: which is open and its laid-out popup.
struct MainMenus {
  std::uint8_t open = kNoMenu;
  std::vector<MenuEntry> entries;  // the open menu's, rebuilt by build_main_menus
  orvo::Rect rect;
};

// Adds the labels of the File and Format menus' entries to the labels the
// frame measures.
void add_menu_labels(std::vector<std::string_view>& labels);

// The nine Format entries, the locale's currency, date and time style.
std::vector<MenuEntry> build_format_menu(const EffectiveLocale& locale);
// Rebuilds the open menu's entries and rectangle (none when its button is
// not on the toolbar), then the tab menu's and the settings panel's layout.
void build_main_menus(Chrome& chrome, const ChromeLook& look);
void build_main_menus(ChromeHost& host);
// Lays the entries out under `anchor` inside `content`; answers the popup's rectangle.
orvo::Rect layout_menu_entries(const LayoutMetrics& metrics, orvo::Rect content, orvo::Rect anchor,
                               std::vector<MenuEntry>& entries, double requested_width);

// A press on an entry closes the menu and runs the entry's command; one
// inside the popup is taken; one outside the popup and the toolbar closes
// the menu and goes on. Answers whether it took the press.
bool menu_press(ChromeHost& host, const orvo::PointerEvent& press);
// Escape with a menu, the settings panel or the tab menu open closes all three.
bool close_popups_on_escape(ChromeHost& host, const orvo::KeyEvent& key);

// The open menu's popup, as laid out, the active cell's format marked.
void draw_main_menu(const ChromeLook& look, orvo::Scene& scene, orvo::TextRenderer& text, const orvo::Theme& theme);

}  // namespace cadrel
