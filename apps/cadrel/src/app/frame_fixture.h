// AppFixture with a drawn frame: lays out and draws the application into a
// scene with the default theme, and finds what was drawn.
#pragma once

#include <string_view>

#include "app/app_fixture.h"
#include "runtime/draw/scene.h"
#include "runtime/draw/text_renderer.h"
#include "runtime/draw/theme.h"
#include "runtime/ui/core/frame_context.h"

namespace cadrel::testing {

class FrameFixture : public AppFixture {
 protected:
  orvo::FrameContext context() { return orvo::FrameContext{theme, text, theme.ui_scale, now, false, false}; }

  void frame(double width = 1280, double height = 800) {
    app.build_layout(context());
    app.apply_content_layout({0, 0, width, height}, {});
    app.layout_widgets(context());
    scene.clear();
    app.draw(scene, context());
  }

  // The first text run of exactly `text_of_run`, or null.
  const orvo::TextRun* run(std::string_view text_of_run) const {
    for (const orvo::SceneCommand& c : scene.commands())
      if (const auto* r = std::get_if<orvo::TextRun>(&c); r && r->text == text_of_run) return r;
    return nullptr;
  }

  orvo::Theme theme;
  orvo::TextRenderer text;
  orvo::Scene scene;
  orvo::StatusBubble::Clock::time_point now = orvo::StatusBubble::Clock::now();
};

}  // namespace cadrel::testing
