/*
 * Builds, places, fades and draws the status bubble shown near the grid's lower right corner.
 * show_status and show_refusal record a telling; refresh_status_bubble compares the telling count
 * with the one last shown, so the same words said again restart the fade. layout_status_bubble
 * runs each frame and stores the text, rectangle and opacity that draw_status_bubble then reads,
 * so layout must come before drawing.
 */
#include "app/chrome/status_message.h"

#include <algorithm>

#include "app/chrome/chrome.h"
#include "app/chrome/chrome_host.h"
#include "grid/grid_view.h"

namespace cadrel {

// Gives "{what} failed: {refusal}", e.g. "Paste failed: too many cells in one action".
void StatusBubbleState::show_refusal(std::string_view what, std::string_view refusal) {
  std::string text(what);
  text += " failed: ";
  text += refusal;
  show_status(std::move(text));
}

const std::string& status_bubble_text(StatusBubbleState& bubble, const ChromeLook& look) {
  const WorkbookView& view = look.view();
  const ViewRecord* record = view.view_record ? &*view.view_record : nullptr;
  const SheetEvaluation* sheet = record ? record->sheet.get() : nullptr;
  return bubble.summary.text(bubble.message(), look.grid(), sheet ? &sheet->values() : nullptr,
                             record ? record->version : nullptr, bubble.active_format);
}

void refresh_status_bubble(StatusBubbleState& bubble, const ChromeLook& look) {
  const std::string& text = status_bubble_text(bubble, look);
  // told() changes with every telling, so a repeated message counts as new even when its words
  // match.
  const bool told_again = bubble.told() != bubble.shown_told;
  if (text == bubble.text && !told_again) return;
  bubble.shown_told = bubble.told();
  // An empty text records the telling but does not restart the fade.
  if (!text.empty()) bubble.fade.poke(look.status_now());
  if (text != bubble.text) bubble.text = text;
}

void poke_status(StatusBubbleState& bubble, const ChromeLook& look) {
  bubble.pinned = true;
  bubble.fade.poke(look.status_now());
}

std::optional<orvo::Rect> status_bubble_rect(const ChromeLook& look, std::string_view text,
                                             orvo::TextRenderer& renderer) {
  if (text.empty()) return std::nullopt;
  const LayoutMetrics& m = look.metrics();
  const orvo::Size size = orvo::status_bubble::pill_size(text, m.body_size, renderer);
  const double x1 = look.frame().content_rect.x1 - m.space_md;
  // In a 1280 x 800 window whose grid ends at 762, the pill's bottom is 762 - 16 - 8 = 738.
  const double y1 = look.grid().grid_rect.y1 - kScrollbarSize - m.space_sm;
  // The pill is never shorter than one body line with small padding above and below.
  const double h = std::max(size.height, m.body_line + 2.0 * m.space_sm);
  return orvo::Rect{x1 - size.width, y1 - h, x1, y1};
}

void layout_status_bubble(StatusBubbleState& bubble, const ChromeLook& look, orvo::TextRenderer& renderer,
                          orvo::StatusBubble::Clock::time_point now) {
  bubble.fade.drawn_at(now);
  bubble.shown = status_bubble_text(bubble, look);
  bubble.rect = status_bubble_rect(look, bubble.shown, renderer);
  // Opacity starts at zero, so an empty text leaves nothing to draw.
  bubble.opacity = 0.0f;
  if (!bubble.rect) return;
  const orvo::Point pointer = look.grid().last_pointer;
  // The hover band runs from 40 left of and 24 above the pill to the content's right edge and the
  // top of the tab strip.
  const orvo::Rect band{bubble.rect->x0 - 40.0, bubble.rect->y0 - 24.0, look.frame().content_rect.x1,
                        look.chrome().tabs.strip_rect.y0};
  bubble.fade.set_hover(bubble.pinned || band.contains(pointer), now);
  // With reduced motion the bubble is fully shown or hidden, never partly faded.
  if (look.frame().reduced_motion) bubble.opacity = bubble.fade.is_visible(now) ? 1.0f : 0.0f;
  else bubble.opacity = bubble.fade.alpha(now);
}

void draw_status_bubble(const ChromeLook& look, orvo::Scene& scene, orvo::TextRenderer& renderer,
                        const orvo::Theme& theme) {
  const StatusBubbleState& bubble = look.chrome().bubble;
  if (!bubble.rect || !(bubble.opacity > 0.0f)) return;
  scene.push_clip(bubble.rect->grown(12.0, 14.0), bubble.opacity);
  orvo::status_bubble::draw_pill(scene, *bubble.rect, bubble.shown, look.metrics().body_size, renderer, theme);
  scene.pop_clip();
}

}  // namespace cadrel
