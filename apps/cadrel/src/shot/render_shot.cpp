#include "shot/render_shot.h"

#include <iostream>

#include "app/cadrel_app.h"
#include "doc/workbook_persistence.h"
#include "runtime/ui/drivers/shot_frame.h"
#include "shot/shot_scenarios.h"

namespace cadrel {

namespace {

constexpr std::string_view kFailed = "Cadrel screenshot failed: ";

std::string failure(std::string_view reason) { return std::string(kFailed) + std::string(reason); }

// A fresh application in the screenshot mode: nothing saved, no worker.
struct ShotApp {
  orvo::State state;
  CadrelApp app;
  ShotApp() {
    app.env.screenshot_mode = true;
    app.persistence = WorkbookPersistence::disabled();
  }
};

// The scenario's staging, run by the frame sequence between its poll and its
// layout; the frame is drawn at the application's fixed status instant.
orvo::ShotStage stage_of(ShotApp& shot, std::string_view name) {
  return [&shot, name] {
    stage_shot_scenario(shot.app, shot.state, name);
    return orvo::ShotStaged{shot.app.env.reduced_motion, shot.app.status_now()};
  };
}

}  // namespace

orvo::Expected<std::vector<std::uint8_t>, std::string> render_shot_png(const orvo::ShotRequest& request) {
  ShotApp shot;
  auto png = orvo::shot_frame_png(shot.app, shot.state, request.size, stage_of(shot, request.scenario));
  if (!png) return orvo::unexpected(failure(png.error()));
  return std::move(*png);
}

orvo::Expected<void, std::string> render_shot(const orvo::ShotRequest& request, std::ostream& out) {
  if (!request.output) return {};
  ShotApp shot;
  if (auto written = orvo::render_shot_frame(shot.app, shot.state, request, stage_of(shot, request.scenario));
      !written)
    return orvo::unexpected(failure(written.error()));
  out << "cadrel: wrote shot to " << request.output->string() << "\n";
  return {};
}

orvo::Expected<void, std::string> render_shot(const orvo::ShotRequest& request) {
  return render_shot(request, std::cout);
}

}  // namespace cadrel
