// The runtime's side of a screenshot: one frame of the frame runner replayed
// offscreen and written as a PNG file.
//
// shot_frame_png runs the frame sequence of the window through the frame
// runner (poll, then the caller's staging, then layout, content rectangle
// and paint) with the screenshot theme and a frame marked as a screenshot,
// replays the scene onto an image of the requested pixel size and encodes it
// as PNG; render_shot_frame then replaces the file at the output path
// atomically (its parent directories created), so a failed write leaves an
// earlier file whole. Nothing is printed.
//
// Main thread only. Failures are answered as text: a size outside 1 to 16384
// pixels per side (checked before anything runs), a layout that drew
// non-finite geometry is not one (it is dropped), an image cairo cannot make
// or encode, a file that cannot be written.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "runtime/actions/state.h"
#include "runtime/base/result.h"
#include "runtime/draw/offscreen.h"
#include "runtime/ui/core/app_interface.h"
#include "runtime/ui/drivers/launch_record.h"

namespace orvo {

// The largest side an offscreen image takes.
inline constexpr std::uint32_t kMaxShotSide = OffscreenRenderer::kMaxSide;

// What the staging decided for the frame: reduced motion as the scenario
// left it, and the fixed instant the frame is drawn at (so that time-
// dependent looks, like a fading pill, come out the same in every run).
struct ShotStaged {
  bool reduced_motion = false;
  std::optional<std::chrono::steady_clock::time_point> now;  // the current time when absent
};
// Runs between the poll and the layout.
using ShotStage = std::function<ShotStaged()>;

// Nothing for a size of 1 to 16384 pixels on each side, else the reason.
[[nodiscard]] Expected<void, std::string> check_shot_size(WindowSize size);

// The screenshot as PNG bytes: the frame at `size` pixels (logical pixels
// scaled by the screenshot theme's UI scale).
[[nodiscard]] Expected<std::vector<std::uint8_t>, std::string> shot_frame_png(AppInterface& app, State& state,
                                                                             WindowSize size,
                                                                             const ShotStage& stage);

// Renders and writes the screenshot. Without an output path nothing is
// rendered (success).
[[nodiscard]] Expected<void, std::string> render_shot_frame(AppInterface& app, State& state,
                                                            const ShotRequest& request, const ShotStage& stage);

}  // namespace orvo
