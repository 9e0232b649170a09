// ShapedText: a line of text shaped by pango into cairo glyph runs, ready to
// draw without shaping again. Private to the drawing library.
#pragma once

#include <cairo.h>

#include <vector>

#include "runtime/draw/scene.h"

namespace orvo {

struct ShapedGlyphRun {
  cairo_scaled_font_t* font = nullptr;  // one reference held
  std::vector<cairo_glyph_t> glyphs;    // positions relative to the line box's top-left
};

struct ShapedText {
  std::vector<ShapedGlyphRun> runs;
  float width = 0.0f;
  float height = 0.0f;

  ShapedText() = default;
  ShapedText(const ShapedText&) = delete;
  ShapedText& operator=(const ShapedText&) = delete;
  ~ShapedText() {
    for (ShapedGlyphRun& run : runs) cairo_scaled_font_destroy(run.font);
  }
};

}  // namespace orvo
