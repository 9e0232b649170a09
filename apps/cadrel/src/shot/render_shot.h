// The screenshot mode: one frame of a fresh application, staged in a named
// scenario on the sample workbook, rendered offscreen and written as PNG.
//
// The frame is the runtime's screenshot frame (runtime/ui/shot_frame.h), the
// frame runner's sequence that the window and the headless driver run too:
// the scenario's staging is its staging step, and the frame is drawn at the
// application's fixed status instant with reduced motion as the scenario
// left it, so that two renders of one scenario give the same bytes. A name
// that matches no scenario exactly (case-sensitive), or none, gives the
// plain view. render_shot replaces the file at the request's path atomically
// (its missing parent directories created first), so a failed write leaves
// an earlier file whole, and prints "cadrel: wrote shot to PATH".
//
// Nothing is saved and no worker starts. Main thread only. Failures come
// back as "Cadrel screenshot failed: …": a side of 0 or more than 16384
// pixels, an image that cannot be made or encoded, a file not written.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "runtime/base/result.h"
#include "runtime/ui/drivers/launch_record.h"

namespace cadrel {

// The PNG bytes of the request's scenario at its size; the path is ignored.
[[nodiscard]] orvo::Expected<std::vector<std::uint8_t>, std::string> render_shot_png(const orvo::ShotRequest& request);

// Renders and writes the request; without an output path nothing is done.
[[nodiscard]] orvo::Expected<void, std::string> render_shot(const orvo::ShotRequest& request);
[[nodiscard]] orvo::Expected<void, std::string> render_shot(const orvo::ShotRequest& request, std::ostream& out);

}  // namespace cadrel
