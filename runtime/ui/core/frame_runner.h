// FrameRunner: the one frame sequence of the window, the headless driver and
// the screenshot mode, so that the three cannot drift apart.
//
// A frame is: poll the application (poll_workers, then the action reports
// are taken), and then, only when the picture must change (the application
// is dirty, animates, reaches a planned repaint, or the caller forces it
// because its surface lost the picture): layout with the frame's context,
// the content rectangle, paint into the runner's scene, collect the damage
// and clear the dirty flags. A frame with nothing to paint lays out nothing,
// records nothing and allocates nothing in the runner.
//
// The runner lends the application to nobody: it borrows the application,
// the State, the theme and the text renderer, which must outlive it. The
// scene and the damage list are reused from frame to frame and are valid
// until the next frame. Main thread only; nothing fails.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "runtime/actions/state.h"
#include "runtime/draw/scene.h"
#include "runtime/draw/text_renderer.h"
#include "runtime/draw/theme.h"
#include "runtime/ui/core/app_interface.h"
#include "runtime/ui/core/frame_context.h"

namespace orvo {

using FrameClock = std::chrono::steady_clock;

// The loop's steady tick while work is pending or the picture animates.
inline constexpr std::chrono::milliseconds kFrameTick{16};

struct FrameRequest {
  Rect root;                     // the content area, logical pixels
  FrameClock::time_point now;    // the frame's instant
  bool force_paint = false;      // the target lost its picture (first frame, resize, new display scale)
};

class FrameRunner {
 public:
  struct Options {
    bool reduced_motion = false;
    bool screenshot = false;
  };

  FrameRunner(AppInterface& app, State& state, const Theme& theme, TextRenderer& text, Options options);

  // The poll step alone (also used while waiting for work at exit).
  void poll();
  // Whether the picture changes in a frame at `now`.
  bool wants_paint(FrameClock::time_point now) const;
  // Layout, content rectangle, paint and damage, whether wanted or not.
  void paint(const FrameRequest& request);
  // A whole frame: poll, then paint when wanted or forced. Answers whether
  // it painted.
  bool run(const FrameRequest& request);

  // The wait before the process ends: tells the application so
  // (prepare_exit), then polls until no work is in flight (a save running or
  // due), at most `bound`, one poll per `tick`. Answers false when the bound
  // was reached.
  bool drain(FrameClock::duration bound, FrameClock::duration tick = kFrameTick);

  // When the loop has to run the next frame without input: the next tick
  // while the application is dirty, animates or has work pending (or its
  // planned repaint when that comes first); else its planned repaint (the
  // status pill fully shown, starting to fade, or gone); else nothing (wait
  // for input).
  std::optional<FrameClock::time_point> next_wake(FrameClock::time_point now) const;

  const Scene& scene() const { return scene_; }
  // The damage of the last painted frame: the application's, or the whole
  // root when it painted for another reason.
  std::span<const Rect> damage() const { return damage_; }
  std::uint64_t frames() const { return frames_; }
  std::uint64_t painted_frames() const { return painted_; }
  const Options& options() const { return options_; }
  // Hands the host's reduced-motion switch to the application and to the
  // following frames' contexts.
  void set_reduced_motion(bool on);

 private:
  AppInterface& app_;
  State& state_;
  const Theme& theme_;
  TextRenderer& text_;
  Options options_;
  Scene scene_;
  std::vector<Rect> damage_;
  std::uint64_t frames_ = 0;
  std::uint64_t painted_ = 0;
};

}  // namespace orvo
