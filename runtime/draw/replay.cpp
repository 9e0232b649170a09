#include <cairo.h>

#include "runtime/draw/scene.h"
#include "runtime/draw/shaped_text.h"

namespace orvo {

void replay(const Scene& scene, cairo_t* cr, double device_scale) {
  (void)scene;
  (void)cr;
  (void)device_scale;
}

}  // namespace orvo
