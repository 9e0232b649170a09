// StatusBubble: when the status pill is shown and how opaque it is.
//
// A poke shows the bubble again: it fades in, stays fully shown for a while,
// then fades out. While the pointer hovers it (or the application pins it) it
// stays fully shown, and when the hover ends it stays for the full time again
// before fading. Time is always passed in (a monotonic instant), so the
// bubble holds no clock and is tested with made-up instants.
//
// A plain value owned by the application; main thread only; nothing fails.
// needs_frame tells the runtime whether frames must keep coming for the
// animation: only while the bubble fades in or out. Between the fades the
// picture holds still, so no frame is needed; the drawing marks the instant
// it showed the bubble at (drawn_at), and repaint_at answers the next instant
// after it at which that picture goes stale (the end of the fade-in, the
// start of the fade-out, the end of the fade-out), so a loop that sleeps
// until then still runs every step of the animation.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

#include "runtime/draw/scene.h"
#include "runtime/draw/text_renderer.h"
#include "runtime/draw/theme.h"

namespace orvo {

class StatusBubble {
 public:
  using Clock = std::chrono::steady_clock;

  static constexpr std::chrono::milliseconds kFadeIn{150};
  static constexpr std::chrono::milliseconds kHold{2800};
  static constexpr std::chrono::milliseconds kFadeOut{450};

  // Shows the bubble again from the start of its fade-in.
  void poke(Clock::time_point now);
  // While hovered the bubble stays fully shown; leaving restarts the hold.
  void set_hover(bool hovered, Clock::time_point now);

  bool is_visible(Clock::time_point now) const { return alpha(now) > 0.0f; }
  // 0 (hidden) to 1 (fully shown).
  float alpha(Clock::time_point now) const;
  // Whether the bubble fades (in or out) at `now`.
  bool needs_frame(Clock::time_point now) const;
  // The picture now shows the bubble as it is at `now`.
  void drawn_at(Clock::time_point now) { drawn_at_ = now; }
  // The first instant after the one last drawn at which the picture must be
  // repainted without input; nothing while hovered or once drawn gone. Under
  // reduced motion the bubble has no fades: it shows at once and hides at
  // once at the end of its fade-out, the only instant answered then.
  // The answer does not move with the clock, so it stays due until drawn.
  std::optional<Clock::time_point> repaint_at(bool reduced_motion) const;

 private:
  std::optional<Clock::time_point> shown_at_;  // start of the current showing
  std::optional<Clock::time_point> drawn_at_;  // the instant the picture shows
  bool hovered_ = false;
};

// The pill the bubble is drawn as: the text in a rounded, dark ground.
namespace status_bubble {
// Horizontal padding on each side of the text and vertical padding above and below it.
inline constexpr double kPadX = 12.0;
inline constexpr double kPadY = 6.0;
// The pill's natural size for `text` at `size` (the text plus its padding).
Size pill_size(std::string_view text, float size, TextRenderer& renderer);
// Draws the pill filling `rect`, the text vertically centred at its left padding.
void draw_pill(Scene& scene, const Rect& rect, std::string_view text, float size, TextRenderer& renderer,
               const Theme& theme);
}  // namespace status_bubble

}  // namespace orvo
