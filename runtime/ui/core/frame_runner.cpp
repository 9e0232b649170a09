/*
 * Runs one frame: it polls the application, and only when the application is dirty, animating,
 * past its planned repaint or forced, it lays out, draws into the reused scene and collects
 * damage. It also computes when the loop should wake without input. Before exit, it polls at a
 * steady pace until the application's work is done or a bound passes.
 */
#include "runtime/ui/core/frame_runner.h"

#include <algorithm>
#include <thread>

namespace orvo {

FrameRunner::FrameRunner(AppInterface& app, State& state, const Theme& theme, TextRenderer& text, Options options)
    : app_(app), state_(state), theme_(theme), text_(text), options_(options) {
  // The application learns the host option at construction, before any frame.
  app_.set_host_option(options_.reduced_motion);
}

void FrameRunner::set_reduced_motion(bool on) {
  options_.reduced_motion = on;
  app_.set_host_option(on);
}

void FrameRunner::poll() {
  app_.poll_workers(state_);
  // The reports serve the runtime's executor; nothing reads them yet, and
  // they must not pile up over a long session.
  if (state_.has_reports()) (void)state_.take_reports();
}

bool FrameRunner::wants_paint(FrameClock::time_point now) const {
  if (app_.is_dirty() || app_.needs_frame()) return true;
  std::optional<FrameClock::time_point> planned = app_.repaint_at();
  // A planned repaint is due from its exact instant onward.
  return planned && *planned <= now;
}

void FrameRunner::paint(const FrameRequest& request) {
  const FrameContext context{theme_, text_, theme_.ui_scale, request.now, options_.reduced_motion,
                             options_.screenshot};
  app_.build_layout(context);
  app_.apply_content_layout(request.root, Point{});
  app_.layout_widgets(context);
  // Cleared before drawing so that the scene holds only this frame.
  scene_.clear();
  app_.draw_presence(scene_, PresenceCtx::empty(), context);
  damage_.clear();
  app_.collect_damage(damage_);
  if (damage_.empty()) damage_.push_back(request.root);  // an animation step or a lost picture
  // Comes after collect_damage, so damage is gathered while the dirty state still holds.
  app_.clear_dirty();
  ++painted_;
}

bool FrameRunner::run(const FrameRequest& request) {
  ++frames_;
  poll();
  // Polling happens even on frames that do not paint, and frames_ counts both kinds.
  if (!request.force_paint && !wants_paint(request.now)) return false;
  paint(request);
  return true;
}

bool FrameRunner::drain(FrameClock::duration bound, FrameClock::duration tick) {
  // The deadline is fixed before prepare_exit and the first poll, so their time counts toward the
  // bound.
  FrameClock::time_point deadline = FrameClock::now() + bound;
  FrameClock::time_point next = FrameClock::now();
  app_.prepare_exit();
  poll();
  while (app_.work_in_flight()) {
    if (FrameClock::now() >= deadline) return false;
    // Advances by one tick but never falls behind now, so a slow poll does not cause a burst of
    // catch-up polls; the sleep is capped at the deadline.
    next = std::max(next + tick, FrameClock::now());
    std::this_thread::sleep_until(std::min(next, deadline));
    poll();
  }
  return true;
}

std::optional<FrameClock::time_point> FrameRunner::next_wake(FrameClock::time_point now) const {
  const std::optional<FrameClock::time_point> planned = app_.repaint_at();
  if (app_.is_dirty() || app_.needs_frame() || app_.work_pending()) {
    // A planned change inside the tick (an animation's end) gets its own frame.
    const FrameClock::time_point tick = now + kFrameTick;
    // Dirty with a repaint planned 5 ms ahead wakes at now + 5 ms instead of on the 16 ms tick.
    return planned ? std::min(*planned, tick) : tick;
  }
  return planned;
}

}  // namespace orvo
