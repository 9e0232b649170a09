// The real application on its sample workbook (no load or save workers),
// driven by a frame runner over a 1280 x 800 window and settled: what the
// benchmarks of whole frames, the chrome and the accessibility tree start
// from.
#pragma once

#include "app/cadrel_app.h"
#include "runtime/ui/core/frame_runner.h"

namespace cadrel::bench {

struct SampleFrame {
  orvo::State state;
  CadrelApp app;
  orvo::Theme theme;
  orvo::TextRenderer text;
  orvo::FrameRunner runner{app, state, theme, text, orvo::FrameRunner::Options{.reduced_motion = true}};
  orvo::FrameRequest request{orvo::Rect{0, 0, 1280, 800}, orvo::FrameClock::now(), false};

  SampleFrame() {
    app.env.screenshot_mode = true;  // the sample workbook, without load or save workers
    settle();
  }
  // Runs frames until one has nothing left to paint.
  void settle() {
    runner.run(request);
    while (runner.run(request)) {
    }
  }
};

}  // namespace cadrel::bench
