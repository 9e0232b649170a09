/*
 * Lays out, hit-tests and draws the toolbar's row of buttons from a fixed table of four entries:
 * two open main menus and two run commands. layout_toolbar sums the entries' natural widths. When
 * they do not fit, or text is enlarged in a window under 720 wide, it keeps the first two and ends
 * the row with a More menu button. toolbar_press and draw_toolbar read only the laid-out
 * Toolbar::buttons, so layout has to run before either. A button's menu field decides its kind:
 * kNoMenuOnButton means it runs its command, any other value names the menu it opens.
 */
#include "app/chrome/toolbar.h"

#include <algorithm>

#include "app/chrome/chrome.h"
#include "app/chrome/menus.h"
#include "runtime/draw/painting.h"

namespace cadrel {

namespace {

// One row of the fixed table. menu is kNoMenuOnButton for a command button, and command is empty
// for a menu button.
struct ToolbarEntry {
  std::string_view label;
  std::uint8_t menu;
  std::optional<CommandId> command;
};

// A command's button is labelled by the command table.
ToolbarEntry command_button(CommandId id) { return {command_spec(id).button_label, kNoMenuOnButton, id}; }

// Order matters: layout folds from index 2 onward, so the two menu entries must stay first and the
// command entries after them.
const ToolbarEntry kToolbarEntries[] = {
    {"File", kFileMenu, std::nullopt},
    {"Format", kFormatMenu, std::nullopt},
    command_button(CommandId::AutoSum),
    command_button(CommandId::DocSettings),
};
// The fold button's label. It is measured and drawn with the menu mark and opens kMoreMenu.
constexpr std::string_view kMoreLabel = "More";
// The entries' labels as drawn, for measuring.
constexpr std::string_view kToolbarLabels[] = {"File ▾", "Format ▾", "Σ Sum", "Doc settings"};

// A button opens a menu exactly when its menu number is not the kNoMenuOnButton marker.
bool opens_menu(const ToolbarEntry& entry) { return entry.menu != kNoMenuOnButton; }

// The width of a button whose label may carry the menu mark, looked up
// without building the marked text when it is cached under that text.
double entry_button_width(const LayoutMetrics& m, std::string_view label, bool menu) {
  // A menu button is measured by its marked text, the same string draw_toolbar builds and centres,
  // so the width laid out here fits the label drawn later.
  if (!menu) return button_width(m, label);
  return button_width(m, menu_button_label(label, true));
}

// Height is a body line plus a medium space, but never below 32 scaled by text_scale. In the test
// at scale 1 this gives 32, centred in a 44-high bar at y 6 to 38.
double toolbar_button_height(const LayoutMetrics& m) { return std::max(m.body_line + m.space_md, 32.0 * m.text_scale); }

}  // namespace

// Layout, drawing and the tests' label checks all build the marked label here, and kToolbarLabels
// holds the same strings for measuring, so a change to the mark must be made in both places.
std::string menu_button_label(std::string_view label, bool menu) {
  std::string text(label);
  if (menu) text += " ▾";
  return text;
}

// Appends and never clears, so the frame can gather labels from several parts of the chrome before
// measuring them.
void add_toolbar_labels(std::vector<std::string_view>& labels) {
  labels.insert(labels.end(), std::begin(kToolbarLabels), std::end(kToolbarLabels));
}

double toolbar_height(const LayoutMetrics& metrics) {
  // The bar is the button height plus a medium space, with 44 as the floor, so larger text grows
  // the bar only once its buttons outgrow it.
  return std::max(metrics.space_md + toolbar_button_height(metrics), 44.0);
}

void layout_toolbar(Toolbar& toolbar, const LayoutMetrics& metrics, orvo::Rect bar) {
  const LayoutMetrics& m = metrics;
  toolbar.rect = bar;
  const double width = bar.x1 - bar.x0;
  const double button_h = toolbar_button_height(m);
  // Centres the row vertically: a 32-high button in a 44-high bar starts 6 below the bar's top.
  const double y0 = bar.y0 + (bar.height() - button_h) / 2.0;
  double natural = 0.0;
  // The natural width counts each button plus the small gap before it, the same steps the placing
  // loop below advances by.
  for (const ToolbarEntry& e : kToolbarEntries) natural += m.space_sm + entry_button_width(m, e.label, opens_menu(e));
  // Two ways to fold. At text_scale 1.25 and width 700 the first clause folds even if everything
  // would fit. At width 200 the second clause folds at any scale, because the buttons plus both
  // side margins exceed the bar.
  const bool compact = (m.text_scale > 1.0 && width < 720.0) || natural > width - 2.0 * m.space_sm;
  // Cleared on every layout, so a relayout at another width never keeps buttons from the previous
  // one.
  toolbar.buttons.clear();
  double x = bar.x0 + m.space_sm;
  for (std::size_t i = 0; i < std::size(kToolbarEntries); ++i) {
    const ToolbarEntry& e = kToolbarEntries[i];
    // In compact mode index 2 becomes More and the loop stops. The row is then File, Format and
    // More, and More carries no command.
    if (compact && i == 2) {
      const double w = entry_button_width(m, kMoreLabel, true);
      toolbar.buttons.push_back({kMoreLabel, {x, y0, x + w, y0 + button_h}, std::nullopt, kMoreMenu});
      break;
    }
    const double w = entry_button_width(m, e.label, opens_menu(e));
    toolbar.buttons.push_back({e.label, {x, y0, x + w, y0 + button_h}, e.command, e.menu});
    x += w + m.space_sm;
  }
}

// Buttons are tested in row order and the first hit wins. A menu button toggles: its own open menu
// closes, otherwise its menu replaces whatever was open. The menus are rebuilt after each change
// to open so the popup's entries follow it.
bool toolbar_press(ChromeHost& host, const orvo::PointerEvent& press) {
  Chrome& chrome = host.chrome();
  for (const ToolbarButton& button : chrome.toolbar.buttons) {
    if (!button.rect.contains(press.position)) continue;
    if (button.menu != kNoMenuOnButton) {
      chrome.menus.open = chrome.menus.open == button.menu ? kNoMenu : button.menu;
      build_main_menus(host);
      host.request_repaint();
    } else {
      const std::optional<CommandId> command = button.command;
      // Any open popup is closed and rebuilt before the command runs, so pressing a command button
      // also dismisses a menu.
      chrome.menus.open = kNoMenu;
      build_main_menus(host);
      if (command) host.run_command(*command);
    }
    return true;
  }
  // A press on the bar's empty space is taken (true) but changes nothing. A press outside the bar
  // returns false so it can go elsewhere.
  return chrome.toolbar.rect.contains(press.position);
}

void draw_toolbar(const ChromeLook& look, orvo::Scene& scene, orvo::TextRenderer& text, const orvo::Theme& theme) {
  const LayoutMetrics& m = look.metrics();
  const Chrome& chrome = look.chrome();
  const orvo::Colors& c = theme.colors;
  scene.fill_rect(chrome.toolbar.rect, c.surface);
  for (const ToolbarButton& button : chrome.toolbar.buttons) {
    const bool opens = button.menu != kNoMenuOnButton;
    const bool open = opens && button.menu == chrome.menus.open;
    // Fills: the accent for the open menu's button, an accent chip for the Sum button, and a plain
    // surface card for every other button.
    if (open) scene.fill_rounded_rect(button.rect, theme.control_radius, c.accent);
    else if (button.command == CommandId::AutoSum)
      orvo::surface::card(scene, button.rect, theme.control_radius, c.accent_chip_on());
    else orvo::surface::card(scene, button.rect, theme.control_radius, c.surface);
    // The label is rebuilt with its mark, then centred horizontally by its measured width and
    // vertically by the body line height.
    const std::string label = menu_button_label(button.label, opens);
    const double w = text.measure(label, m.body_size).width;
    const double x = (button.rect.x0 + button.rect.x1) / 2.0 - w / 2.0;
    const double y = button.rect.y0 + (button.rect.height() - m.body_line) / 2.0;
    text.draw_text(scene, orvo::Affine::translate(x, y), label, m.body_size, open ? c.on_accent() : c.text);
  }
  const orvo::Rect& r = chrome.toolbar.rect;
  // A one-pixel edge line along the bar's bottom separates it from the grid below.
  scene.fill_rect({r.x0, r.y1 - 1.0, r.x1, r.y1}, orvo::surface::edge_on(c.surface));
}

}  // namespace cadrel
