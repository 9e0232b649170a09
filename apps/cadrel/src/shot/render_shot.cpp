#include "shot/render_shot.h"

#include <iostream>
#include <span>

#include "app/cadrel_app.h"
#include "doc/workbook_persistence.h"
#include "runtime/draw/offscreen.h"
#include "runtime/draw/text_renderer.h"
#include "runtime/draw/theme.h"
#include "runtime/file_atomic/atomic_write.h"
#include "runtime/ui/frame_context.h"
#include "shot/shot_scenarios.h"

namespace cadrel {

namespace {

constexpr std::string_view kFailed = "Cadrel screenshot failed: ";

std::string failure(std::string_view reason) { return std::string(kFailed) + std::string(reason); }

}  // namespace

orvo::Expected<std::vector<std::uint8_t>, std::string> render_shot_png(const orvo::ShotRequest& request) {
  const orvo::WindowSize size = request.size;
  if (size.width == 0 || size.height == 0 || size.width > orvo::OffscreenRenderer::kMaxSide ||
      size.height > orvo::OffscreenRenderer::kMaxSide) {
    return orvo::unexpected(failure("the size " + std::to_string(size.width) + "x" + std::to_string(size.height) +
                                    " is outside 1 to " + std::to_string(orvo::OffscreenRenderer::kMaxSide) +
                                    " pixels per side"));
  }
  CadrelApp app;
  app.screenshot_mode = true;
  app.persistence = WorkbookPersistence::disabled();
  const ShotScenario* scenario = find_shot_scenario(request.scenario);

  const orvo::Theme theme = orvo::launch::shot_theme();
  orvo::TextRenderer text;
  text.set_text_scale(static_cast<float>(theme.ui_scale));
  orvo::State state;

  app.poll_workers(state);
  if (scenario && scenario->stage) scenario->stage(app, state);
  const orvo::FrameContext frame{theme, text, theme.ui_scale, app.status_now(), app.reduced_motion, true};
  app.build_layout(frame);
  const double scale = theme.ui_scale > 0.0 ? theme.ui_scale : 1.0;
  app.apply_content_layout({0.0, 0.0, size.width / scale, size.height / scale}, {0.0, 0.0});
  orvo::Scene scene;
  app.draw_presence(scene, orvo::PresenceCtx::empty(), frame);

  auto image = orvo::OffscreenRenderer::create(size.width, size.height, scale);
  if (!image) return orvo::unexpected(failure(image.error()));
  if (auto drawn = image->render_resilient(scene); !drawn) return orvo::unexpected(failure(drawn.error()));
  auto png = image->encode_png();
  if (!png) return orvo::unexpected(failure(png.error()));
  return std::move(*png);
}

orvo::Expected<void, std::string> render_shot(const orvo::ShotRequest& request, std::ostream& out) {
  if (!request.output) return {};
  auto png = render_shot_png(request);
  if (!png) return orvo::unexpected(std::move(png.error()));
  const std::span<const std::byte> bytes = std::as_bytes(std::span<const std::uint8_t>(*png));
  if (auto written = orvo::file_atomic::write_creating_parent(*request.output, bytes); !written)
    return orvo::unexpected(failure("cannot write " + request.output->string() + ": " + written.error()));
  out << "cadrel: wrote shot to " << request.output->string() << "\n";
  return {};
}

orvo::Expected<void, std::string> render_shot(const orvo::ShotRequest& request) {
  return render_shot(request, std::cout);
}

}  // namespace cadrel
