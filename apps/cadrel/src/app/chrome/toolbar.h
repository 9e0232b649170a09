// The toolbar: the bar at the frame's top with its buttons, "File ▾",
// "Format ▾", "Σ Sum" and "Doc settings". A button either opens one of the
// main menus (menus.h) or runs a command of the command table, which also
// gives it its label. When the bar is too narrow for them all, or larger
// text meets a narrow window, the buttons after Format fold into a "More ▾"
// menu.
//
// The frame gives the toolbar its bar (layout_frame), the toolbar lays its
// buttons out in it; presses and drawing read them. Main thread only;
// nothing fails.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/chrome/chrome_host.h"
#include "app/commands/command_table.h"
#include "app/frame_layout.h"
#include "runtime/draw/scene.h"
#include "runtime/draw/text_renderer.h"
#include "runtime/draw/theme.h"
#include "runtime/ui/core/ui_records.h"

namespace cadrel {

// The menu a button opens: a main menu's number (menus.h), or
// kNoMenuOnButton for a command's button. kNoMenu is the open menu's
// value when none is open.
inline constexpr std::uint8_t kNoMenu = 0;
inline constexpr std::uint8_t kNoMenuOnButton = 255;

struct ToolbarButton {
  std::string_view label;  // the plain label; menu buttons are drawn "{} ▾"
  orvo::Rect rect;
  std::optional<CommandId> command;
  std::uint8_t menu = kNoMenuOnButton;
};

// The toolbar, as laid out by every layout.
struct Toolbar {
  orvo::Rect rect;
  std::vector<ToolbarButton> buttons;
};

// "{} ▾" for a button that opens a menu, the label itself otherwise.
std::string menu_button_label(std::string_view label, bool opens_menu);

// Adds the buttons' drawn labels to the labels the frame measures.
void add_toolbar_labels(std::vector<std::string_view>& labels);

// The bar's height: its buttons' with a margin, at least 44.
double toolbar_height(const LayoutMetrics& metrics);
// Takes `bar` as the toolbar's rectangle and lays the buttons out in a row
// from its left, centred in its height, folding the last ones into More.
void layout_toolbar(Toolbar& toolbar, const LayoutMetrics& metrics, orvo::Rect bar);

// A press on a button opens or closes its menu, or closes the open menu and
// runs its command; a press elsewhere on the bar is taken and does nothing.
bool toolbar_press(ChromeHost& host, const orvo::PointerEvent& press);

// The bar and its buttons, the open menu's button on the accent.
void draw_toolbar(const ChromeLook& look, orvo::Scene& scene, orvo::TextRenderer& text, const orvo::Theme& theme);

}  // namespace cadrel
