/*
 * Helpers shared by the chrome's widgets: whether a main menu, the settings panel or the tab menu
 * is open, closing all three at once, and the drawing every popup shares, namely its panel's
 * shadow, ground and border and the selected or hovered mark of an entry.
 */
#include "app/chrome/chrome.h"

#include "runtime/draw/painting.h"

namespace cadrel {

bool popup_open(const Chrome& chrome) {
  return chrome.menus.open != kNoMenu || chrome.settings.open || chrome.tabs.menu.has_value();
}

void close_popups(Chrome& chrome) {
  chrome.menus.open = kNoMenu;
  chrome.settings.open = false;
  chrome.tabs.menu.reset();
}

void draw_panel_chrome(orvo::Scene& scene, const orvo::Rect& rect, const orvo::Theme& theme, double radius) {
  orvo::chrome::shell::panel_shadow(scene, rect, radius, theme);
  orvo::chrome::shell::panel_ground(scene, rect, radius, theme);
  orvo::chrome::shell::panel_border(scene, rect, radius, theme);
}

void draw_menu_popup(orvo::Scene& scene, const orvo::Theme& theme, const orvo::Rect& rect, std::uint32_t flags) {
  const orvo::chrome::shell::SelectionTier tier =
      orvo::chrome::shell::selection_tier((flags & kPopupSelected) != 0, (flags & kPopupHovered) != 0);
  // The mark is inset by 2 at the top and bottom. It is filled only when the tier's alpha is
  // positive and outlined only when the tier asks for it.
  const orvo::Rect narrowed{rect.x0, rect.y0 + 2.0, rect.x1, rect.y1 - 2.0};
  if (tier.fill_alpha > 0.0f)
    scene.fill_rounded_rect(narrowed, theme.control_radius, theme.colors.accent.alpha_scaled(tier.fill_alpha));
  if (tier.outline) scene.stroke_rounded_rect(narrowed, theme.control_radius, theme.colors.accent, orvo::Stroke::solid(1.0));
}

}  // namespace cadrel
