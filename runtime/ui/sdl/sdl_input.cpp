/*
 * Converts SDL key, text, mouse, wheel and window events into InputEvents. feed dispatches on the
 * event type: a key press waits in held_ until the next event, a text event fills in its text, and
 * any other event first flushes the held press. Key events refresh modifiers_, which later pointer
 * events carry, and pointer_ and left_down_ remember enough to close a drag when the focus goes.
 * The free functions hold no state; display_scale_of also serves the window's measuring.
 */
#include "runtime/ui/sdl/sdl_input.h"

#include <cmath>

#include "runtime/base/utf8.h"

namespace orvo {

namespace {

// A non-null answer also tells feed to keep this name rather than replace it with the typed text;
// Return and keypad Enter both give "Enter".
const char* named_key(SDL_Keycode code) {
  switch (code) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return "Enter";
    case SDLK_ESCAPE: return "Escape";
    case SDLK_BACKSPACE: return "Backspace";
    case SDLK_TAB: return "Tab";
    case SDLK_SPACE: return "Space";
    case SDLK_DELETE: return "Delete";
    case SDLK_INSERT: return "Insert";
    case SDLK_HOME: return "Home";
    case SDLK_END: return "End";
    case SDLK_PAGEUP: return "PageUp";
    case SDLK_PAGEDOWN: return "PageDown";
    case SDLK_LEFT: return "ArrowLeft";
    case SDLK_RIGHT: return "ArrowRight";
    case SDLK_UP: return "ArrowUp";
    case SDLK_DOWN: return "ArrowDown";
    case SDLK_F1: return "F1";
    case SDLK_F2: return "F2";
    case SDLK_F3: return "F3";
    case SDLK_F4: return "F4";
    case SDLK_F5: return "F5";
    case SDLK_F6: return "F6";
    case SDLK_F7: return "F7";
    case SDLK_F8: return "F8";
    case SDLK_F9: return "F9";
    case SDLK_F10: return "F10";
    case SDLK_F11: return "F11";
    case SDLK_F12: return "F12";
    default: return nullptr;
  }
}

// Everything from space up to the last Unicode scalar passes except DEL and the surrogates, so
// append_utf8 only gets scalar values; masked codes such as SDLK_CAPSLOCK lie far above 0x10FFFF
// and fall out, as do negative codes.
bool printable(SDL_Keycode code) {
  // Key codes of printable keys are the Unicode scalar they type unshifted;
  // codes of the other keys carry SDL's scan-code mask (1 << 30).
  return code >= 0x20 && code != 0x7F && code < 0x110000 && !(code >= 0xD800 && code < 0xE000);
}

}  // namespace

// Lines multiply by kWheelLinePixels whatever the display scale; pixels divide by it. Example:
// Pixels (30, -60) at scale 2 gives per_unit 0.5 and the result (15, 30).
std::optional<Point> wheel_scroll(const WheelInput& wheel, double display_scale) {
  if (!std::isfinite(wheel.dx) || !std::isfinite(wheel.dy)) return std::nullopt;
  double per_unit = kWheelLinePixels;
  if (wheel.unit == WheelInput::Unit::Pixels) {
    // Only a pixel delta needs the scale, so only it is refused for a zero, negative or NaN scale.
    if (!std::isfinite(display_scale) || display_scale <= 0.0) return std::nullopt;
    per_unit = 1.0 / display_scale;
  }
  // Scrolling up (away from the user) moves toward earlier rows.
  Point scroll{wheel.dx * per_unit + 0.0, -wheel.dy * per_unit + 0.0};  // + 0.0: no negative zero
  // Finite input can still overflow: 1e308 lines times 48 is infinity, so the product is checked
  // again.
  if (!std::isfinite(scroll.x) || !std::isfinite(scroll.y)) return std::nullopt;
  return scroll;
}

// Named keys are tried first: Space (0x20) is also printable but must come back as "Space".
std::string key_name(SDL_Keycode code) {
  if (const char* name = named_key(code)) return name;
  std::string out;
  // An empty answer means nothing to send; feed drops such keys.
  if (printable(code)) append_utf8(out, static_cast<std::uint32_t>(code));
  return out;
}

// KMOD_SHIFT and the others cover both left and right keys; KMOD_MODE (AltGr) maps to no bit,
// which is why AltGr's text survives feed's chord test.
std::uint32_t modifier_bits(std::uint16_t sdl_mod) {
  std::uint32_t bits = 0;
  if (sdl_mod & KMOD_SHIFT) bits |= kModShift;
  if (sdl_mod & KMOD_CTRL) bits |= kModCtrl;
  if (sdl_mod & KMOD_ALT) bits |= kModAlt;
  if (sdl_mod & KMOD_GUI) bits |= kModSuper;
  return bits;
}

// Example: 1920 over 1280 gives 1.5. Width 0 gives infinity and 0 over 0 gives NaN, and a zero or
// negative drawable gives a non-positive ratio; each keeps `previous`.
double display_scale_of(int drawable_width, int window_width, double previous) {
  double scale = static_cast<double>(drawable_width) / static_cast<double>(window_width);
  return std::isfinite(scale) && scale > 0.0 ? scale : previous;
}

void InputTranslator::flush(std::vector<InputEvent>& out) {
  // The move leaves the optional engaged, so reset is what marks that nothing is held.
  if (held_) out.emplace_back(std::move(*held_));
  held_.reset();
}

void InputTranslator::feed(const SDL_Event& event, double display_scale, std::vector<InputEvent>& out) {
  if (event.type == SDL_TEXTINPUT) {
    std::string text = event.text.text;
    // The text is never emitted on its own while a press is held: it is attached, or dropped for a
    // chord, and the press goes out.
    if (held_) {
      // The held press typed this text (Space already carries its own). A
      // chord with Ctrl or Super types nothing, whatever text the platform
      // or an input method sent with it (Super+S sends "s" on X11); AltGr
      // is neither, so what it types is kept.
      if (held_->text.empty() && !(held_->modifiers & (kModCtrl | kModSuper))) {
        held_->text = std::move(text);
        // A printable key is named by what it typed ("A" with Shift);
        // named keys keep their names.
        if (!named_key(held_code_)) held_->key = held_->text;
      }
      flush(out);
    } else if (!text.empty()) {
      flush(out);
      out.emplace_back(TextEvent{std::move(text)});
    }
    return;
  }
  // Any other event sends a waiting press without text first, so it keeps its place before what
  // follows.
  flush(out);
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const SDL_Keysym& sym = event.key.keysym;
      modifiers_ = modifier_bits(sym.mod);
      std::string key = key_name(sym.sym);
      if (key.empty()) break;  // a modifier or a key without a name
      KeyEvent key_event{std::move(key), event.type == SDL_KEYDOWN, modifiers_, {}};
      // A release never waits for text.
      if (!key_event.pressed) {
        out.emplace_back(std::move(key_event));
        break;
      }
      // Space gets its text here; SDL's " " that follows then finds the text non-empty and is
      // dropped rather than doubled.
      if (sym.sym == SDLK_SPACE && !(modifiers_ & (kModCtrl | kModSuper))) key_event.text = " ";
      // Kept apart because held_->key may be replaced by the typed text, while named_key must see
      // the original code.
      held_code_ = sym.sym;
      held_ = std::move(key_event);
      break;
    }
    case SDL_MOUSEMOTION:
      pointer_ = Point{static_cast<double>(event.motion.x), static_cast<double>(event.motion.y)};
      out.emplace_back(PointerEvent{PointerEvent::Phase::Move, pointer_, 0, {}, modifiers_});
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      pointer_ = Point{static_cast<double>(event.button.x), static_cast<double>(event.button.y)};
      bool down = event.type == SDL_MOUSEBUTTONDOWN;
      // Only the left button is tracked, so only it gets a release on focus loss.
      if (event.button.button == SDL_BUTTON_LEFT) left_down_ = down;
      out.emplace_back(PointerEvent{down ? PointerEvent::Phase::Press : PointerEvent::Phase::Release, pointer_,
                                    event.button.button, {}, modifiers_});
      break;
    }
    case SDL_MOUSEWHEEL: {
      const SDL_MouseWheelEvent& w = event.wheel;
      // A flipped wheel is negated on both axes. SDL's precise values go in as lines, so
      // display_scale has no effect here.
      double flip = w.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0 : 1.0;
      auto scroll = wheel_scroll(WheelInput{WheelInput::Unit::Lines, flip * w.preciseX, flip * w.preciseY},
                                 display_scale);
      if (!scroll) break;
      // The wheel's own mouse position is used and pointer_ stays as it was.
      Point at{static_cast<double>(w.mouseX), static_cast<double>(w.mouseY)};
      out.emplace_back(PointerEvent{PointerEvent::Phase::Wheel, at, 0, *scroll, modifiers_});
      break;
    }
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        // Cleared so pointer events carry no modifiers until the next key event; the synthetic
        // release also carries none.
        modifiers_ = 0;
        if (left_down_) {
          left_down_ = false;
          out.emplace_back(PointerEvent{PointerEvent::Phase::Release, pointer_, SDL_BUTTON_LEFT, {}, 0});
        }
      }
      break;
    default:
      break;
  }
}

}  // namespace orvo
