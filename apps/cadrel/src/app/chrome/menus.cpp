/*
 * Builds, lays out, presses and draws the toolbar's drop-down menus. build_main_menus turns the
 * chrome's open menu number into entries through menu_of and places them under the toolbar button
 * whose menu matches. menu_press and draw_main_menu read only those stored entries and rectangles,
 * so changing the open menu needs build_main_menus before the next press or frame; every closing
 * path here rebuilds at once.
 */
#include "app/chrome/menus.h"

#include <algorithm>
#include <array>

#include "app/chrome/chrome.h"
#include "app/chrome/settings_panel.h"
#include "app/chrome/sheet_tabs.h"
#include "app/commands/interchange_commands.h"

namespace cadrel {

namespace {

// The menu's entries with the width it asks for.
constexpr auto kFileMenuCommands = [] {
  // NewSheet takes slot 0 and the interchange commands follow in their table's order, so the array
  // is exactly one longer than that table.
  std::array<CommandId, 1 + kInterchangeCommands.size()> ids{CommandId::NewSheet};
  for (std::size_t i = 0; i < kInterchangeCommands.size(); ++i) ids[i + 1] = kInterchangeCommands[i].id;
  return ids;
}();
constexpr CommandId kFormatMenuCommands[] = {
    CommandId::FormatGeneral, CommandId::FormatNumber,  CommandId::FormatCurrency, CommandId::FormatPercent,
    CommandId::FormatDate,    CommandId::FormatTime,    CommandId::FormatBoolean,  CommandId::FormatText,
    CommandId::ClearFormat};

// The entries of menu number `menu`, with the popup's minimum width written to `requested`; any
// other number gives no entries and leaves `requested` as the caller set it.
std::vector<MenuEntry> menu_of(const ChromeLook& look, std::uint8_t menu, double& requested) {
  std::vector<MenuEntry> entries;
  // An entry is sized for `sizing`, which need not be the drawn text: drawing uses the command
  // table's label, while FormulaView below is sized for the grid-dependent formula_view_label.
  auto add = [&](CommandId id, std::string_view sizing) {
    entries.push_back(MenuEntry{{}, MenuCommand{id, 0}, std::string(sizing)});
  };
  switch (menu) {
    case kFileMenu:
      requested = 196.0;
      for (CommandId id : kFileMenuCommands) add(id, command_spec(id).label);
      break;
    case kFormatMenu:
      requested = 160.0;
      entries = build_format_menu(look.effective_locale());
      break;
    case kMoreMenu:
      requested = 190.0;
      add(CommandId::AutoSum, command_spec(CommandId::AutoSum).label);
      add(CommandId::DocSettings, command_spec(CommandId::DocSettings).label);
      add(CommandId::FormulaView, formula_view_label(look.grid()));
      break;
    default:
      break;
  }
  return entries;
}

}  // namespace

// Labels go by command id alone, so the Format menu's locale parameters add nothing here, and the
// More menu's labels are not added.
void add_menu_labels(std::vector<std::string_view>& labels) {
  for (CommandId id : kFileMenuCommands) labels.push_back(command_spec(id).label);
  for (CommandId id : kFormatMenuCommands) labels.push_back(command_spec(id).label);
}

MenuCommand format_command(NumberFormat format) { return MenuCommand{format_command_id(format), format.param}; }

std::string_view menu_command_label(MenuCommand command) { return command_spec(command.id).label; }

// Eight format entries, each sized for its command's label, then Clear format: nine in all.
std::vector<MenuEntry> build_format_menu(const EffectiveLocale& locale) {
  const NumberFormat formats[] = {NumberFormat::general(),          NumberFormat::number(),
                                  NumberFormat::currency(locale.currency), NumberFormat::percent(),
                                  NumberFormat::date(locale.date_format),  NumberFormat::time(locale.time_format),
                                  NumberFormat::boolean(),          NumberFormat::text()};
  std::vector<MenuEntry> entries;
  for (NumberFormat format : formats) {
    const MenuCommand command = format_command(format);
    entries.push_back(MenuEntry{{}, command, std::string(menu_command_label(command))});
  }
  entries.push_back(MenuEntry{{}, MenuCommand{CommandId::ClearFormat, 0}, "Clear format"});
  return entries;
}

orvo::Rect layout_menu_entries(const LayoutMetrics& metrics, orvo::Rect content, orvo::Rect anchor,
                               std::vector<MenuEntry>& entries, double requested_width) {
  const LayoutMetrics& m = metrics;
  const orvo::Rect& c = content;
  const double h = std::max(m.body_line + m.space_md, 30.0);
  double widest = 0.0;
  for (const MenuEntry& e : entries) widest = std::max(widest, label_width(m, e.sizing_label));
  // The width fits the widest sizing label with two space_sm either side and is at least
  // `requested_width`, but is never wider than the content less space_xs each side, nor under 1.
  // With space_sm 8, a widest label of 120 gives 152, which a requested 160 raises to 160.
  const double width =
      std::min(std::max(widest + 4.0 * m.space_sm, requested_width), std::max(c.width() - 2.0 * m.space_xs, 1.0));
  // Starts at the anchor's left edge, shifted left so the right edge stays space_xs inside the
  // content; when even that cannot fit, the left bound wins. With content 0..1280, width 160 and
  // space_xs 4, an anchor at 1250 moves to 1116.
  const double x0 = std::max(std::min(anchor.x0, c.x1 - width - m.space_xs), c.x0 + m.space_xs);
  const double y0 = anchor.y1 + m.space_xs;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const double top = y0 + m.space_sm + static_cast<double>(i) * h;
    entries[i].rect = {x0 + m.space_sm, top, x0 + width - m.space_sm, top + h};
  }
  return {x0, y0, x0 + width, y0 + 2.0 * m.space_sm + static_cast<double>(entries.size()) * h};
}

void build_main_menus(Chrome& chrome, const ChromeLook& look) {
  const LayoutMetrics& m = look.metrics();
  const orvo::Rect content = look.frame().content_rect;
  // Cleared first, so a closed menu, or one whose button is not on the toolbar, leaves nothing to
  // draw or press.
  chrome.menus.entries.clear();
  chrome.menus.rect = {};
  if (chrome.menus.open != kNoMenu) {
    auto anchor = std::find_if(chrome.toolbar.buttons.begin(), chrome.toolbar.buttons.end(),
                               [&](const ToolbarButton& b) { return b.menu == chrome.menus.open; });
    if (anchor != chrome.toolbar.buttons.end()) {
      double requested = 0.0;
      chrome.menus.entries = menu_of(look, chrome.menus.open, requested);
      chrome.menus.rect = layout_menu_entries(m, content, anchor->rect, chrome.menus.entries, requested);
    }
  }
  // The tab menu is laid out only while open; the settings panel every time.
  if (chrome.tabs.menu) layout_tab_menu(chrome.tabs, m, content);
  layout_settings_panel(chrome.settings, m, content);
}

void build_main_menus(ChromeHost& host) { build_main_menus(host.chrome(), host.look()); }

bool menu_press(ChromeHost& host, const orvo::PointerEvent& press) {
  Chrome& chrome = host.chrome();
  if (chrome.menus.open == kNoMenu) return false;
  for (const MenuEntry& entry : chrome.menus.entries) {
    if (!entry.rect.contains(press.position)) continue;
    const MenuCommand command = entry.command;
    // Closed and rebuilt before the command runs, so the command runs with no menu open.
    chrome.menus.open = kNoMenu;
    build_main_menus(host);
    host.run_command(command.id, command.param);
    return true;
  }
  // A press in the popup's padding, around the entries, is taken and does nothing.
  if (chrome.menus.rect.contains(press.position)) return true;
  // A press outside both closes the menu yet answers false, so it goes on; one on the toolbar
  // leaves the menu open and also answers false.
  if (!chrome.toolbar.rect.contains(press.position)) {
    chrome.menus.open = kNoMenu;
    build_main_menus(host);
    host.request_repaint();
  }
  return false;
}

bool close_popups_on_escape(ChromeHost& host, const orvo::KeyEvent& key) {
  // Only a press of Escape counts, whatever its modifiers; with nothing open it answers false so
  // Escape goes on.
  if (!key.pressed || key.key != "Escape") return false;
  if (!popup_open(host.chrome())) return false;
  close_popups(host.chrome());
  build_main_menus(host);
  host.request_repaint();
  return true;
}

void draw_main_menu(const ChromeLook& look, orvo::Scene& scene, orvo::TextRenderer& text, const orvo::Theme& theme) {
  const MainMenus& menus = look.chrome().menus;
  if (menus.open == kNoMenu || menus.entries.empty()) return;
  const LayoutMetrics& m = look.metrics();
  draw_panel_chrome(scene, menus.rect, theme, theme.card_radius);
  // Entries are matched by command id alone, so Currency is marked for a currency cell in any
  // currency.
  const MenuCommand active = format_command(look.active_cell_format());
  const orvo::Point pointer = look.pointer();
  for (const MenuEntry& entry : menus.entries) {
    const bool selected = entry.command.id == active.id;
    const bool hovered = entry.rect.contains(pointer);
    draw_menu_popup(scene, theme, entry.rect, (selected ? kPopupSelected : 0u) | (hovered ? kPopupHovered : 0u));
    // Drawn with the command table's label, centred vertically in the row.
    text.draw_text(scene,
                   orvo::Affine::translate(entry.rect.x0 + m.space_sm,
                                           entry.rect.y0 + (entry.rect.height() - m.body_line) / 2.0),
                   menu_command_label(entry.command), m.body_size, theme.colors.text);
  }
}

}  // namespace cadrel
