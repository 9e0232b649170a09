// TextStyle: how a text run is set (size, line height, weight, slant).
//
// A plain value; sizes are logical pixels before the text renderer's text
// scale. The line box of a style is size x line_height x text scale high.
#pragma once

#include <cstdint>

namespace orvo {

struct TextStyle {
  float size = 12.0f;
  float line_height = 1.25f;  // factor of the size
  std::uint8_t weight = 0;    // weight step: 0 regular, 2 semibold, 3 bold
  bool italic = false;        // the first style flag

  friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

// The style the renderer completes from a size: line height 1.25, regular, upright.
inline TextStyle renderer_input_style(float size) { return TextStyle{size, 1.25f, 0, false}; }

}  // namespace orvo
