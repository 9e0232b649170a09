// InputTranslator: turns SDL events into the runtime's InputEvents.
//
// It only reads the event records (no SDL call), so it is tested from built
// events without a window. The rules:
// - A key press and the text it types arrive from SDL as two events; they
//   are merged into one KeyEvent carrying the text. The press is held until
//   the next event shows whether text follows, and flush() ends a batch.
// - With Ctrl or Super held the key is the character of the key code and
//   carries no text, even where SDL sends some; otherwise a printable key is
//   named by the text it typed. AltGr (SDL's mode key) is not Ctrl: its
//   characters type. Space is the named key "Space" with the text " ".
// - A text without a key press (an input method) is a TextEvent.
// - Losing the focus while the left button is down gives a synthetic
//   left-button release at the last pointer position, so no drag is left open.
// - The wheel scrolls 48 logical pixels per line; pixel deltas are divided by
//   the display scale; a delta that is not finite is dropped.
//
// Positions are SDL's window coordinates, which are the logical pixels the
// application lays out in. One translator per window; main thread only.
#pragma once

#include <SDL2/SDL_events.h>

#include <optional>
#include <vector>

#include "runtime/ui/core/ui_records.h"

namespace orvo {

inline constexpr double kWheelLinePixels = 48.0;

// A wheel movement as the platform reports it: in lines (a mouse wheel's
// notches) or in device pixels (a precise touchpad).
struct WheelInput {
  enum class Unit : std::uint8_t { Lines, Pixels };
  Unit unit = Unit::Lines;
  double dx = 0.0;  // positive to the right
  double dy = 0.0;  // positive away from the user (scrolling up)
};

// The logical pixels to scroll by (positive toward later columns and rows),
// or nothing for a delta that is not finite or a pixel delta under a display
// scale that is not finite and positive.
std::optional<Point> wheel_scroll(const WheelInput& wheel, double display_scale);

// The key's name for a key code: the named keys ("Enter", "ArrowLeft", "F5",
// "Space", ...), the UTF-8 character of a printable code, or empty for a
// modifier or a key without a name.
std::string key_name(SDL_Keycode code);

std::uint32_t modifier_bits(std::uint16_t sdl_mod);

// The display scale: device pixels per logical pixel along x (the drawable
// width over the window width); `previous` when that is not finite and
// positive (a window of width 0, a drawable that is not there yet).
double display_scale_of(int drawable_width, int window_width, double previous);

class InputTranslator {
 public:
  // Appends what `event` gives to `out` (possibly nothing, possibly a held
  // key press released by this event).
  void feed(const SDL_Event& event, double display_scale, std::vector<InputEvent>& out);
  // Ends a batch of events: a key press still held goes out without text.
  void flush(std::vector<InputEvent>& out);

 private:
  std::optional<KeyEvent> held_;  // a press waiting for its text
  SDL_Keycode held_code_ = 0;
  Point pointer_;
  bool left_down_ = false;
  std::uint32_t modifiers_ = 0;
};

}  // namespace orvo
