// Which of SDL's renderers the window asks for, chosen before it creates one.
//
// SDL's OpenGL renderer is the default. Where OpenGL could only be Mesa's
// software rasteriser (an X display without direct rendering, or
// LIBGL_ALWAYS_SOFTWARE), the window takes SDL's software renderer instead:
// the rasteriser costs about a second to load before the first frame, and
// then only copies the same pixels to the window. The SDL hints
// SDL_RENDER_DRIVER and SDL_FRAMEBUFFER_ACCELERATION, set in the
// environment, still decide over this choice.
//
// Main thread only (it reads SDL's window); no failure: what cannot be
// learnt keeps the default.
#pragma once

#include <SDL2/SDL.h>

#include <optional>
#include <string_view>

namespace orvo {

// What is known about the display the window is on.
struct DisplayFacts {
  bool x11 = false;  // the window is on an X display
  // Direct rendering the X display offers: DRI3, DRI2 or NVIDIA's GLX.
  bool direct_rendering = false;
  // LIBGL_ALWAYS_SOFTWARE, when set.
  std::optional<std::string_view> always_software;
};

// Whether OpenGL on that display would be drawn in software.
bool opengl_is_software(const DisplayFacts& facts);

// Learns the facts for `window` (one query of the X server's extensions).
DisplayFacts display_facts(SDL_Window* window);

// Asks SDL for its software renderer, with the window's own framebuffer,
// when OpenGL on `window`'s display would be drawn in software. Answers
// whether it did.
bool prefer_software_renderer(SDL_Window* window);

}  // namespace orvo
