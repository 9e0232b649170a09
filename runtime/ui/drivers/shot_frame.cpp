/*
 * Checks the pixel size and drives one screenshot frame through a frame runner. It then replays
 * the frame's scene offscreen and encodes it. render_shot_frame adds the file write, and every
 * failure is returned as text.
 */
#include "runtime/ui/drivers/shot_frame.h"

#include "runtime/draw/offscreen.h"
#include "runtime/file_atomic/atomic_write.h"
#include "runtime/ui/core/frame_runner.h"

namespace orvo {

Expected<void, std::string> check_shot_size(WindowSize size) {
  // Both sides must lie in 1 to kMaxShotSide, so 0x10 and 16385x10 fail while 1x1 passes.
  auto fits = [](std::uint32_t side) { return side >= 1 && side <= kMaxShotSide; };
  if (fits(size.width) && fits(size.height)) return {};
  return unexpected("the size " + std::to_string(size.width) + "x" + std::to_string(size.height) +
                    " is outside 1 to " + std::to_string(kMaxShotSide) + " pixels per side");
}

Expected<std::vector<std::uint8_t>, std::string> shot_frame_png(AppInterface& app, State& state, WindowSize size,
                                                                const ShotStage& stage) {
  if (auto checked = check_shot_size(size); !checked) return unexpected(checked.error());
  const Theme theme = launch::shot_theme();
  // A non-positive UI scale falls back to 1, which keeps the root division below finite.
  const double scale = theme.ui_scale > 0.0 ? theme.ui_scale : 1.0;
  TextRenderer text;
  text.set_text_scale(static_cast<float>(theme.ui_scale));
  FrameRunner runner(app, state, theme, text, FrameRunner::Options{.reduced_motion = false, .screenshot = true});

  runner.poll();
  // The staging runs after the poll, so it sees what the workers delivered. It runs before the
  // paint, so its reduced motion and instant apply to this frame. Without a staging the frame gets
  // normal motion and the current time.
  ShotStaged staged = stage ? stage() : ShotStaged{};
  runner.set_reduced_motion(staged.reduced_motion);
  // The root is in logical pixels: a 64x48 image at scale 2 lays out a 32x24 root.
  const Rect root{0.0, 0.0, size.width / scale, size.height / scale};
  runner.paint(FrameRequest{root, staged.now.value_or(FrameClock::now()), true});

  auto image = OffscreenRenderer::create(size.width, size.height, scale);
  if (!image) return unexpected(image.error());
  if (auto rendered = image->render_resilient(runner.scene(), theme.colors.background); !rendered)
    return unexpected(rendered.error());
  return image->encode_png();
}

Expected<void, std::string> render_shot_frame(AppInterface& app, State& state, const ShotRequest& request,
                                              const ShotStage& stage) {
  // Without a path the size is not checked either, and success is returned.
  if (!request.output) return {};
  auto png = shot_frame_png(app, state, request.size, stage);
  if (!png) return unexpected(png.error());
  std::string_view bytes(reinterpret_cast<const char*>(png->data()), png->size());
  if (auto written = file_atomic::write_creating_parent(*request.output, bytes); !written)
    return unexpected("cannot write " + request.output->string() + ": " + written.error());
  return {};
}

}  // namespace orvo
