/*
 * Takes one screenshot of an application: the requested size is checked first, then a frame runner
 * built with the screenshot theme polls, runs the caller's staging and paints one frame. The
 * resulting scene is replayed onto an offscreen image of that size, encoded as PNG and written
 * through the atomic file writer. The first failure ends the run and comes back as text.
 */
#include "runtime/ui/shot_frame.h"

#include "runtime/draw/offscreen.h"
#include "runtime/file_atomic/atomic_write.h"
#include "runtime/ui/frame_runner.h"

namespace orvo {

Expected<void, std::string> check_shot_size(WindowSize size) {
  // Each side must lie between 1 and kMaxShotSide pixels, both included.
  auto fits = [](std::uint32_t side) { return side >= 1 && side <= kMaxShotSide; };
  if (fits(size.width) && fits(size.height)) return {};
  return unexpected("the size " + std::to_string(size.width) + "x" + std::to_string(size.height) +
                    " is outside 1 to " + std::to_string(kMaxShotSide) + " pixels per side");
}

Expected<void, std::string> render_shot_frame(AppInterface& app, State& state, const ShotRequest& request,
                                              const std::function<void()>& stage) {
  // Without an output path nothing is checked or rendered, and the answer is success.
  if (!request.output) return {};
  if (auto checked = check_shot_size(request.size); !checked) return checked;

  const Theme theme = launch::shot_theme();
  TextRenderer text;
  // Text is scaled by the theme's UI scale.
  text.set_text_scale(static_cast<float>(theme.ui_scale));
  FrameRunner runner(app, state, theme, text, FrameRunner::Options{.reduced_motion = false, .screenshot = true});
  const Rect root{0.0, 0.0, static_cast<double>(request.size.width), static_cast<double>(request.size.height)};

  runner.poll();
  // Staging runs after the poll and before the paint, so whatever it sets up is drawn in the
  // frame.
  if (stage) stage();
  runner.paint(FrameRequest{root, FrameClock::now(), true});

  auto image = OffscreenRenderer::create(request.size.width, request.size.height);
  if (!image) return unexpected(image.error());
  if (auto rendered = image->render_resilient(runner.scene(), theme.colors.background); !rendered)
    return unexpected(rendered.error());
  auto png = image->encode_png();
  if (!png) return unexpected(png.error());
  std::string_view bytes(reinterpret_cast<const char*>(png->data()), png->size());
  // The error names the output path ahead of the writer's own reason.
  if (auto written = file_atomic::write_creating_parent(*request.output, bytes); !written)
    return unexpected("cannot write " + request.output->string() + ": " + written.error());
  return {};
}

}  // namespace orvo
