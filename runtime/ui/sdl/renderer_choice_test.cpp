/*
 * Checks opengl_is_software against a table of display facts: an X display with and without direct
 * rendering, a display that is not X, and LIBGL_ALWAYS_SOFTWARE values that do and do not count as
 * true.
 */
#include "runtime/ui/sdl/renderer_choice.h"

#include <gtest/gtest.h>

namespace orvo {
namespace {

TEST(RendererChoice, SoftwareOnlyWhereOpenGLWouldBeMesasRasteriser) {
  struct Case {
    DisplayFacts facts;
    bool software;
  };
  // The "TRUE" row shows the value is compared without regard to case; "0", "false" and the empty
  // string fall through to the display test, which has direct rendering in those rows and so
  // answers false.
  const Case cases[] = {
      {{.x11 = true, .direct_rendering = false, .always_software = {}}, true},  // Xvfb, a remote display
      {{.x11 = true, .direct_rendering = true, .always_software = {}}, false},  // a GPU driver on X
      {{.x11 = false, .direct_rendering = false, .always_software = {}}, false},  // Wayland keeps OpenGL
      {{.x11 = true, .direct_rendering = true, .always_software = "1"}, true},
      {{.x11 = true, .direct_rendering = true, .always_software = "TRUE"}, true},
      {{.x11 = false, .direct_rendering = false, .always_software = "yes"}, true},
      {{.x11 = true, .direct_rendering = true, .always_software = "0"}, false},
      {{.x11 = true, .direct_rendering = true, .always_software = "false"}, false},
      {{.x11 = true, .direct_rendering = true, .always_software = ""}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(opengl_is_software(c.facts), c.software)
        << "x11 " << c.facts.x11 << ", direct " << c.facts.direct_rendering << ", LIBGL_ALWAYS_SOFTWARE "
        << c.facts.always_software.value_or("(unset)");
  }
}

}  // namespace
}  // namespace orvo
