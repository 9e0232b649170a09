// FrameContext: what the runtime lends an application for one frame's
// layout and drawing: the theme, the text renderer, the interface scale,
// the frame's instant, reduced motion and whether the frame is a screenshot.
//
// Built by the frame runner for each frame and valid only during the call
// that receives it; the renderer is the runtime's, shared by every frame.
// Main thread only.
#pragma once

#include <chrono>

#include "runtime/draw/text_renderer.h"
#include "runtime/draw/theme.h"

namespace orvo {

struct FrameContext {
  const Theme& theme;
  TextRenderer& text;
  double ui_scale = 1.0;
  std::chrono::steady_clock::time_point now;
  bool reduced_motion = false;
  // A screenshot frame: time-dependent looks (fades) are taken at a fixed
  // instant so that two shots of one state give the same pixels.
  bool screenshot = false;
};

}  // namespace orvo
