/*
 * Tests the translator by feeding built SDL_Event records through a fresh InputTranslator and
 * comparing a one-line text per output event with expected strings; further tests check
 * wheel_scroll, display_scale_of and key_name directly. Each builder zero-initialises the whole
 * event, so any field it does not set reads as 0.
 */
#include "runtime/ui/sdl/sdl_input.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace orvo {
namespace {

// The modifier state defaults to none; the scan code and the other keysym fields stay zero.
SDL_Event key(Uint32 type, SDL_Keycode code, Uint16 mod = KMOD_NONE) {
  SDL_Event e{};
  e.type = type;
  e.key.keysym.sym = code;
  e.key.keysym.mod = mod;
  return e;
}
SDL_Event down(SDL_Keycode code, Uint16 mod = KMOD_NONE) { return key(SDL_KEYDOWN, code, mod); }
// strncpy copies at most one byte less than the buffer, so the last byte keeps the zero from e{}
// and the text is always terminated; a longer string is cut.
SDL_Event text(const char* typed) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  std::strncpy(e.text.text, typed, sizeof e.text.text - 1);
  return e;
}
SDL_Event button(Uint32 type, Uint8 which, int x, int y) {
  SDL_Event e{};
  e.type = type;
  e.button.button = which;
  e.button.x = x;
  e.button.y = y;
  return e;
}
SDL_Event motion(int x, int y) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = x;
  e.motion.y = y;
  return e;
}
// The pointer sits at 300,200, the position every wheel expectation shows.
SDL_Event wheel(float x, float y, Uint32 direction = SDL_MOUSEWHEEL_NORMAL) {
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.preciseX = x;
  e.wheel.preciseY = y;
  e.wheel.direction = direction;
  e.wheel.mouseX = 300;
  e.wheel.mouseY = 200;
  return e;
}
SDL_Event window(Uint8 what) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = what;
  return e;
}

// A fresh translator per call keeps held presses and modifiers from leaking between rows; the
// closing flush sends a press still held, as the window loop does after each batch.
std::vector<InputEvent> translate(const std::vector<SDL_Event>& events, double scale = 1.0) {
  InputTranslator translator;
  std::vector<InputEvent> out;
  for (const SDL_Event& e : events) translator.feed(e, scale, out);
  translator.flush(out);
  return out;
}

// Keys print as "press KEY [TEXT] mods N"; the expected rows show Shift as 1, Ctrl 2, Alt 4 and
// Super 8.
std::string describe(const InputEvent& event) {
  if (const auto* k = std::get_if<KeyEvent>(&event))
    return std::string(k->pressed ? "press " : "release ") + k->key + " [" + k->text + "] mods " +
           std::to_string(k->modifiers);
  if (const auto* t = std::get_if<TextEvent>(&event)) return "text [" + t->text + "]";
  const auto& p = std::get<PointerEvent>(event);
  // Indexed by the phase's integer value, so the names must stay in the order of
  // PointerEvent::Phase: move, press, release, wheel.
  const char* phases[] = {"move", "press", "release", "wheel"};
  char buf[128];
  // %g prints 48 and -96 without decimals, which keeps the expected strings short; the button is 0
  // for moves and wheels.
  std::snprintf(buf, sizeof buf, "%s %d at %g,%g wheel %g,%g", phases[static_cast<int>(p.phase)], p.button,
                p.position.x, p.position.y, p.wheel.x, p.wheel.y);
  return buf;
}

std::vector<std::string> describe_all(const std::vector<InputEvent>& events) {
  std::vector<std::string> out;
  for (const InputEvent& e : events) out.push_back(describe(e));
  return out;
}

// One table row: a label printed on failure, the events fed in order, and the descriptions
// expected in order.
struct Row {
  const char* name;
  std::vector<SDL_Event> events;
  std::vector<std::string> expected;
};

// Traces: wheel(1, 2) gives 1 * 48 = 48 across and -2 * 48 = -96 down. In the dead-key row the
// press takes "á" and is flushed, so the later "b" finds nothing held and becomes a text event.
// AltGr sets no modifier bit, so its row shows mods 0 and keeps "€".
TEST(InputTranslator, TranslatesEventSequences) {
  const Row rows[] = {
      {"a press merges with the text it typed", {down(SDLK_a), text("a")}, {"press a [a] mods 0"}},
      {"shifted: named by the typed text", {down(SDLK_a, KMOD_LSHIFT), text("A")}, {"press A [A] mods 1"}},
      {"ctrl: the key code's character, no text", {down(SDLK_c, KMOD_LCTRL)}, {"press c [] mods 2"}},
      {"super: the key code's character", {down(SDLK_v, KMOD_LGUI)}, {"press v [] mods 8"}},
      {"ctrl+shift keeps the unshifted character", {down(SDLK_z, KMOD_LCTRL | KMOD_LSHIFT)}, {"press z [] mods 3"}},
      {"space is named and types one space", {down(SDLK_SPACE), text(" ")}, {"press Space [ ] mods 0"}},
      // A chord never types, whatever text SDL sends with it.
      {"ctrl: text sent with the chord is dropped", {down(SDLK_s, KMOD_LCTRL), text("s")}, {"press s [] mods 2"}},
      {"super: text sent with the chord is dropped", {down(SDLK_s, KMOD_LGUI), text("s")}, {"press s [] mods 8"}},
      {"ctrl+space types no space", {down(SDLK_SPACE, KMOD_LCTRL), text(" ")}, {"press Space [] mods 2"}},
      {"AltGr (the mode key) types its character", {down(SDLK_e, KMOD_MODE), text("€")}, {"press € [€] mods 0"}},
      {"right Alt types its character", {down(SDLK_q, KMOD_RALT), text("@")}, {"press @ [@] mods 4"}},
      {"a press without text goes out before the next event",
       {down(SDLK_RETURN), down(SDLK_b), text("b")},
       {"press Enter [] mods 0", "press b [b] mods 0"}},
      {"a release carries no text", {key(SDL_KEYUP, SDLK_a)}, {"release a [] mods 0"}},
      {"arrows and function keys by name", {down(SDLK_LEFT), down(SDLK_F2)}, {"press ArrowLeft [] mods 0", "press F2 [] mods 0"}},
      {"modifier keys alone give nothing", {down(SDLK_LSHIFT), down(SDLK_LCTRL)}, {}},
      {"composed text without a press", {text("é")}, {"text [é]"}},
      {"a dead key then its text", {down(SDLK_a), text("á"), text("b")}, {"press á [á] mods 0", "text [b]"}},
      {"buttons with their positions",
       {motion(10, 20), button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 11, 21),
        button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 12, 22)},
       {"move 0 at 10,20 wheel 0,0", "press 1 at 11,21 wheel 0,0", "release 1 at 12,22 wheel 0,0"}},
      {"focus lost during a drag releases the left button",
       {button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 5, 6), motion(40, 50), window(SDL_WINDOWEVENT_FOCUS_LOST)},
       {"press 1 at 5,6 wheel 0,0", "move 0 at 40,50 wheel 0,0", "release 1 at 40,50 wheel 0,0"}},
      {"focus lost without a held button gives nothing",
       {button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 5, 6), window(SDL_WINDOWEVENT_FOCUS_LOST)},
       {"press 3 at 5,6 wheel 0,0"}},
      {"wheel notch down scrolls 48 pixels down", {wheel(0, -1)}, {"wheel 0 at 300,200 wheel 0,48"}},
      {"wheel notch up and right", {wheel(1, 2)}, {"wheel 0 at 300,200 wheel 48,-96"}},
      {"a flipped wheel turns back", {wheel(0, -1, SDL_MOUSEWHEEL_FLIPPED)}, {"wheel 0 at 300,200 wheel 0,-48"}},
      {"a non-finite wheel delta is dropped", {wheel(std::numeric_limits<float>::quiet_NaN(), 1)}, {}},
      {"an infinite wheel delta is dropped", {wheel(0, std::numeric_limits<float>::infinity())}, {}},
  };
  // Comparing whole vectors checks both the count and the order of the events.
  for (const Row& row : rows) EXPECT_EQ(describe_all(translate(row.events)), row.expected) << row.name;
}

// The Shift press gives no KeyEvent because a modifier has no name, yet its state reaches the
// button press, the single event out.
TEST(InputTranslator, ModifiersOfPointerEventsFollowTheKeyboard) {
  auto out = translate({down(SDLK_LSHIFT, KMOD_LSHIFT), button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1, 1)});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(std::get<PointerEvent>(out[0]).modifiers, kModShift);
}

// The second case gives -24 at scale 2 because lines ignore the scale: 0.5 * 48 = 24, negated for
// upward.
TEST(WheelScroll, LinesAndPixelsByDisplayScale) {
  struct Case {
    WheelInput input;
    double scale;
    std::optional<Point> expected;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {{WheelInput::Unit::Lines, 0, 1}, 1.0, Point{0, -48}},
      {{WheelInput::Unit::Lines, 0, 0.5}, 2.0, Point{0, -24}},  // lines ignore the display scale
      {{WheelInput::Unit::Pixels, 30, -60}, 2.0, Point{15, 30}},
      {{WheelInput::Unit::Pixels, 30, -60}, 1.0, Point{30, 60}},
      {{WheelInput::Unit::Pixels, 1, 1}, 0.0, std::nullopt},   // a zero scale is refused
      {{WheelInput::Unit::Pixels, 1, 1}, -2.0, std::nullopt},  // so is a negative one
      {{WheelInput::Unit::Pixels, 1, 1}, nan, std::nullopt},
      {{WheelInput::Unit::Lines, nan, 1}, 1.0, std::nullopt},
      {{WheelInput::Unit::Lines, 0, inf}, 1.0, std::nullopt},
      {{WheelInput::Unit::Lines, 0, 1e308}, 1.0, std::nullopt},  // overflows to infinity once scaled
  };
  for (const Case& c : cases) {
    auto got = wheel_scroll(c.input, c.scale);
    // ASSERT stops the case on a presence mismatch, before *c.expected could be read from an empty
    // optional.
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.input.dx << "," << c.input.dy << " @" << c.scale;
    if (got) {
      EXPECT_EQ(*got, *c.expected);
    }
  }
}

// Exact equality on doubles holds because these ratios are exact in binary: 2560/1280 = 2 and
// 1920/1280 = 1.5.
TEST(DisplayScale, IgnoresZeroNegativeAndNonFiniteScales) {
  EXPECT_EQ(display_scale_of(2560, 1280, 1.0), 2.0);
  EXPECT_EQ(display_scale_of(1280, 1280, 2.0), 1.0);
  EXPECT_EQ(display_scale_of(1920, 1280, 1.0), 1.5);
  EXPECT_EQ(display_scale_of(0, 1280, 1.5), 1.5);    // no drawable yet
  EXPECT_EQ(display_scale_of(1280, 0, 1.5), 1.5);    // a window of width 0: infinite
  EXPECT_EQ(display_scale_of(0, 0, 1.5), 1.5);       // NaN
  EXPECT_EQ(display_scale_of(-640, 1280, 1.5), 1.5); // negative
}

// 0xE9 is printable and comes back as its two-byte UTF-8 form; Caps Lock and right Alt carry the
// scan-code mask and no name, so they give empty strings.
TEST(KeyName, NamedPrintableAndUnnamedCodes) {
  EXPECT_EQ(key_name(SDLK_KP_ENTER), "Enter");
  EXPECT_EQ(key_name(SDLK_DELETE), "Delete");
  EXPECT_EQ(key_name(SDLK_PAGEDOWN), "PageDown");
  EXPECT_EQ(key_name(SDLK_SLASH), "/");
  EXPECT_EQ(key_name(0xE9), "é");          // a layout's printable key, as UTF-8
  EXPECT_EQ(key_name(SDLK_CAPSLOCK), "");  // scan-code keys without a name
  EXPECT_EQ(key_name(SDLK_RALT), "");
}

}  // namespace
}  // namespace orvo
