// The runtime's side of a screenshot: one frame of the frame runner replayed
// offscreen and written as a PNG file.
//
// render_shot_frame runs the frame sequence of the window (poll, then the
// caller's staging, then layout, content rectangle and paint) with the
// screenshot theme and a frame marked as a screenshot, replays the scene onto
// an image of the request's pixel size, encodes it as PNG and replaces the
// file at the output path atomically (its parent directories created), so a
// failed write leaves an earlier file whole. Nothing is printed.
//
// Main thread only. Failures are answered as text: a size outside 1 to 16384
// pixels per side (checked before anything runs), a layout that drew
// non-finite geometry is not one (it is dropped), an image cairo cannot make
// or encode, a file that cannot be written.
#pragma once

#include <functional>
#include <string>

#include "runtime/actions/state.h"
#include "runtime/base/result.h"
#include "runtime/ui/app_interface.h"
#include "runtime/ui/launch_record.h"

namespace orvo {

inline constexpr std::uint32_t kMaxShotSide = 16384;

// Nothing for a size of 1 to 16384 pixels on each side, else the reason.
[[nodiscard]] Expected<void, std::string> check_shot_size(WindowSize size);

// Renders and writes the screenshot; `stage` runs between the poll and the
// layout. Without an output path nothing is rendered (success).
[[nodiscard]] Expected<void, std::string> render_shot_frame(AppInterface& app, State& state,
                                                            const ShotRequest& request,
                                                            const std::function<void()>& stage);

}  // namespace orvo
