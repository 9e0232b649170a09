#include "runtime/ui/sdl/renderer_choice.h"

#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

#include <array>
#include <cctype>
#include <cstdlib>
#include <string>

namespace orvo {

bool opengl_is_software(const DisplayFacts& facts) {
  if (facts.always_software) {
    // Mesa reads the variable as a boolean: 1, true, y or yes (any case).
    std::string value(*facts.always_software);
    for (char& c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (value == "1" || value == "true" || value == "y" || value == "yes") return true;
  }
  // Without DRI2 or DRI3 Mesa's X client can only rasterise in software;
  // NVIDIA's own driver offers neither but renders directly through NV-GLX.
  // Other window systems (Wayland) keep OpenGL: nothing cheap tells there.
  return facts.x11 && !facts.direct_rendering;
}

DisplayFacts display_facts(SDL_Window* window) {
  DisplayFacts facts;
  if (const char* software = std::getenv("LIBGL_ALWAYS_SOFTWARE")) facts.always_software = software;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return facts;
  facts.x11 = true;
  Display* display = info.info.x11.display;
  for (const char* name : std::array{"DRI3", "DRI2", "NV-GLX"}) {
    int opcode = 0, event = 0, error = 0;
    if (XQueryExtension(display, name, &opcode, &event, &error)) {
      facts.direct_rendering = true;
      break;
    }
  }
  return facts;
}

bool prefer_software_renderer(SDL_Window* window) {
  if (!opengl_is_software(display_facts(window))) return false;
  // At normal priority: the same hints in the environment win. Without the
  // framebuffer hint SDL would back the window's surface with an OpenGL
  // texture, loading the rasteriser all the same.
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  return true;
}

}  // namespace orvo
