/*
 * Times a status pill's visibility from the instant it was last poked: it fades in, holds, then
 * fades out, and hovering keeps it fully shown. alpha gives the opacity at an instant. needs_frame
 * says when a fade needs every frame. repaint_at names the next phase boundary not yet drawn, so
 * an idle loop can sleep until then. Two helpers size and draw the pill from measured text with
 * fixed padding.
 */
#include "runtime/ui/core/status_bubble.h"

namespace orvo {

void StatusBubble::poke(Clock::time_point now) { shown_at_ = now; }

void StatusBubble::set_hover(bool hovered, Clock::time_point now) {
  // Leaving the hover sets shown_at_ one fade-in ago, so alpha is 1 and the hold starts over.
  if (hovered_ && !hovered) shown_at_ = now - kFadeIn;  // fully shown, then the whole hold again
  hovered_ = hovered;
}

float StatusBubble::alpha(Clock::time_point now) const {
  if (hovered_) return 1.0f;
  // Never shown, or shown in the future: invisible.
  if (!shown_at_ || now < *shown_at_) return 0.0f;
  using Seconds = std::chrono::duration<float>;
  const auto elapsed = now - *shown_at_;
  // Linear ramp: a quarter of kFadeIn after showing gives 0.25.
  if (elapsed < kFadeIn) return Seconds(elapsed).count() / Seconds(kFadeIn).count();
  if (elapsed < kFadeIn + kHold) return 1.0f;
  const auto fading = elapsed - kFadeIn - kHold;
  // Falls linearly from 1 to 0 over kFadeOut.
  if (fading < kFadeOut) return 1.0f - Seconds(fading).count() / Seconds(kFadeOut).count();
  return 0.0f;
}

std::optional<StatusBubble::Clock::time_point> StatusBubble::repaint_at(bool reduced_motion) const {
  if (hovered_ || !shown_at_) return std::nullopt;
  const Clock::time_point shown = *shown_at_;
  const Clock::time_point full = shown + kFadeIn;
  const Clock::time_point fading = full + kHold;
  const Clock::time_point gone = fading + kFadeOut;
  // Without fades the bubble shows from the first instant its alpha is above
  // zero and nothing changes until it is gone.
  if (reduced_motion) {
    // At shown the alpha is still 0; one clock tick later it is above zero.
    for (Clock::time_point step : {shown + Clock::duration(1), gone})
      if (!drawn_at_ || *drawn_at_ < step) return step;
    return std::nullopt;
  }
  // Answers the first phase boundary that drawn_at_ has not yet reached, or the first boundary
  // when nothing is recorded.
  for (Clock::time_point step : {shown, full, fading, gone})
    if (!drawn_at_ || *drawn_at_ < step) return step;
  return std::nullopt;
}

bool StatusBubble::needs_frame(Clock::time_point now) const {
  if (hovered_ || !shown_at_ || now < *shown_at_) return false;
  const auto elapsed = now - *shown_at_;
  const bool fading_in = elapsed < kFadeIn;
  // The hold needs no frames; repaint_at covers its end.
  const bool fading_out = elapsed >= kFadeIn + kHold && elapsed < kFadeIn + kHold + kFadeOut;
  return fading_in || fading_out;
}

namespace status_bubble {

Size pill_size(std::string_view text, float size, TextRenderer& renderer) {
  const TextSize measured = renderer.measure(text, size);
  return {measured.width + 2.0 * kPadX, measured.height + 2.0 * kPadY};
}

void draw_pill(Scene& scene, const Rect& rect, std::string_view text, float size, TextRenderer& renderer,
               const Theme& theme) {
  // Half the height gives the pill round ends.
  const double radius = rect.height() / 2.0;
  scene.fill_rounded_rect(rect, CornerRadii::uniform(radius).limited_to(rect), theme.colors.bubble);
  const TextSize measured = renderer.measure(text, size);
  // Centres the text vertically; horizontally it starts kPadX in from the left edge.
  const double top = rect.y0 + (rect.height() - measured.height) / 2.0;
  renderer.draw_text(scene, Affine::translate(rect.x0 + kPadX, top), text, size, theme.colors.on_bubble);
}

}  // namespace status_bubble

}  // namespace orvo
