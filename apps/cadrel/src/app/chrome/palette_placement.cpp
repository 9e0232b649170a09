/*
 * Centres the open palette horizontally in the content area near its top, sizes it to the widget's
 * wanted size, then lays the widget out in that rectangle.
 */
#include "app/chrome/palette_placement.h"

#include <algorithm>

namespace cadrel {

void layout_palette(PalettePlacement& palette, orvo::TextRenderer& text, const orvo::Theme& theme, orvo::Rect content) {
  if (!palette.widget.is_open()) return;
  const orvo::Size want = palette.widget.desired_size(theme, {content.width(), content.height()});
  const double px0 = content.center().x - want.width / 2.0;
  // The top sits 12% of the content height down, but never less than 24 from the top.
  const double py0 = content.y0 + std::max(0.12 * content.height(), 24.0);
  palette.rect = {px0, py0, px0 + want.width, py0 + want.height};
  palette.widget.layout(text, theme, palette.rect);
}

}  // namespace cadrel
