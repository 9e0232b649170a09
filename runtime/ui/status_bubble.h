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
// animation (fading in, holding before the fade-out, fading out).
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
  bool needs_frame(Clock::time_point now) const;
  // The instant the bubble is gone (the end of its fade-out) when that is
  // still ahead of `now` and no hover holds it; nothing otherwise. A window
  // without animations repaints then to hide it at once.
  std::optional<Clock::time_point> hides_at(Clock::time_point now) const;

 private:
  std::optional<Clock::time_point> shown_at_;  // start of the current showing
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
