/*
 * Checks the frame runner against a fake application that logs each call and exposes flags the
 * tests flip: dirty, animating, a chooser open, polls left before a save ends, and a planned
 * repaint. The call log shows the frame order and that idle frames only poll. Damage, scene size
 * and counters show what a paint leaves behind. next_wake and drain are checked by changing those
 * flags between calls.
 */
#include "runtime/ui/core/frame_runner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/base/build_pace.h"

namespace orvo {
namespace {

using namespace std::chrono_literals;

// Records every call the runner makes, in order, and what it was handed.
class RecordingApp final : public AppInterface {
 public:
  void poll_workers(State&) override {
    calls.push_back("poll");
    // Each poll finishes one step of a pretend save, so work_in_flight turns false after
    // save_polls_left polls.
    if (save_polls_left > 0) --save_polls_left;
  }
  void build_layout(const FrameContext& frame) override {
    calls.push_back("layout");
    last_reduced_motion = frame.reduced_motion;
    last_screenshot = frame.screenshot;
    last_now = frame.now;
  }
  void apply_content_layout(Rect root, Point offset) override {
    calls.push_back("content");
    // Keeps the rectangle the runner hands over, for draw and collect_damage to use.
    content = root.moved(offset);
  }
  void layout_widgets(const FrameContext&) override { calls.push_back("widgets"); }
  void draw(Scene& scene, const FrameContext&) const override {
    calls.push_back("draw");
    scene.fill_rect(content, Color::hex(0x336699));
  }
  bool is_dirty() const override { return dirty; }
  bool needs_frame() const override { return animating; }
  void collect_damage(std::vector<Rect>& damage) const override {
    calls.push_back("damage");
    // Damage is reported only while dirty, so a clean frame that is forced or animating reports
    // none and the runner falls back to the root.
    if (dirty) damage.push_back(Rect{0, 84, content.x1, 762});
  }
  void clear_dirty() override {
    calls.push_back("clear");
    dirty = false;
  }
  void set_host_option(bool reduced) override { host_reduced_motion = reduced; }
  bool work_in_flight() const override { return save_polls_left > 0; }
  void prepare_exit() override { calls.push_back("exit"); }
  // An open chooser counts as pending work but not as work in flight, so it affects next_wake and
  // not drain.
  bool work_pending() const override { return work_in_flight() || chooser_open; }
  std::optional<FrameClock::time_point> repaint_at() const override { return planned; }

  // Mutable because draw and collect_damage are const yet must log.
  mutable std::vector<std::string> calls;
  // Starts dirty, so a runner's first frame paints.
  bool dirty = true;
  bool animating = false;
  bool chooser_open = false;
  int save_polls_left = 0;
  std::optional<FrameClock::time_point> planned;
  Rect content;
  bool host_reduced_motion = false;
  bool last_reduced_motion = false;
  bool last_screenshot = false;
  FrameClock::time_point last_now;
};

class FrameRunnerTest : public ::testing::Test {
 protected:
  FrameRunner make(FrameRunner::Options options = {}) { return FrameRunner(app, state, theme, text, options); }
  FrameRequest request(bool force = false) { return FrameRequest{Rect{0, 0, 1280, 800}, t0, force}; }

  RecordingApp app;
  State state;
  Theme theme;
  TextRenderer text;
  FrameClock::time_point t0 = FrameClock::now();
};

TEST_F(FrameRunnerTest, PaintsInTheFrameOrderThenIdlesWithThePollAlone) {
  FrameRunner runner = make();
  EXPECT_TRUE(runner.run(request()));
  EXPECT_EQ(app.calls, (std::vector<std::string>{"poll", "layout", "content", "widgets", "draw", "damage", "clear"}));
  EXPECT_EQ(app.content, (Rect{0, 0, 1280, 800}));
  ASSERT_EQ(runner.damage().size(), 1u);
  EXPECT_EQ(runner.damage()[0], (Rect{0, 84, 1280, 762}));  // the application's damage, not the window
  // The one fill_rect from draw.
  EXPECT_EQ(runner.scene().size(), 1u);

  // Idle: the poll runs, nothing is laid out or drawn, the last picture stays.
  app.calls.clear();
  EXPECT_FALSE(runner.run(request()));
  EXPECT_EQ(app.calls, (std::vector<std::string>{"poll"}));
  EXPECT_EQ(runner.scene().size(), 1u);
  // Both calls count as frames; only the first one painted.
  EXPECT_EQ(runner.frames(), 2u);
  EXPECT_EQ(runner.painted_frames(), 1u);
}

TEST_F(FrameRunnerTest, ForcedAndAnimatedFramesDamageTheWholeRoot) {
  FrameRunner runner = make();
  runner.run(request());
  app.calls.clear();
  EXPECT_TRUE(runner.run(request(/*force=*/true)));  // the window was resized
  EXPECT_EQ(app.calls, (std::vector<std::string>{"poll", "layout", "content", "widgets", "draw", "damage", "clear"}));
  ASSERT_EQ(runner.damage().size(), 1u);
  // The first frame cleared dirty, so the fake reports no damage and the forced frame falls back
  // to the root.
  EXPECT_EQ(runner.damage()[0], (Rect{0, 0, 1280, 800}));

  app.animating = true;  // the status pill fades
  // Not dirty, but needs_frame makes it paint, and again the whole root is damaged.
  EXPECT_TRUE(runner.run(request()));
  EXPECT_EQ(runner.damage()[0], (Rect{0, 0, 1280, 800}));
}

TEST_F(FrameRunnerTest, HandsTheFrameItsOptionsAndInstant) {
  FrameRunner runner = make({.reduced_motion = true, .screenshot = true});
  EXPECT_TRUE(app.host_reduced_motion);  // told once, when the runner starts
  runner.run(request());
  EXPECT_TRUE(app.last_reduced_motion);
  EXPECT_TRUE(app.last_screenshot);
  // The frame's instant is the request's, not the clock's.
  EXPECT_EQ(app.last_now, t0);
}

TEST_F(FrameRunnerTest, AnIdleFrameAllocatesNothingInTheRunner) {
  FrameRunner runner = make();
  runner.run(request());
  const Rect* damage = runner.damage().data();
  std::size_t scene_size = runner.scene().size();
  for (int i = 0; i < 100; ++i) EXPECT_FALSE(runner.run(request()));
  // An idle run leaves the damage list untouched, so its buffer stays the same.
  EXPECT_EQ(runner.damage().data(), damage);  // the list was not rebuilt
  EXPECT_EQ(runner.scene().size(), scene_size);
}

TEST_F(FrameRunnerTest, WakesOnTheTickWhileWorkIsPendingAndAtAPlannedRepaint) {
  FrameRunner runner = make();
  // Dirty before the first frame: wake on the next tick.
  EXPECT_EQ(runner.next_wake(t0), t0 + kFrameTick);  // dirty
  runner.run(request());
  EXPECT_EQ(runner.next_wake(t0), std::nullopt);  // idle: wait for input

  app.chooser_open = true;
  // An open chooser alone is pending work and keeps the tick.
  EXPECT_EQ(runner.next_wake(t0), t0 + kFrameTick);
  app.chooser_open = false;
  app.save_polls_left = 2;
  // A save in flight also counts as pending.
  EXPECT_EQ(runner.next_wake(t0), t0 + kFrameTick);
  app.save_polls_left = 0;

  // Under reduced motion the pill hides at once at its planned instant.
  app.planned = t0 + 3400ms;
  // With nothing dirty or pending, the planned repaint alone decides the wake.
  EXPECT_EQ(runner.next_wake(t0), t0 + 3400ms);
  EXPECT_FALSE(runner.wants_paint(t0 + 3399ms));
  // 3399 ms is still before the plan; 3400 ms reaches it.
  EXPECT_TRUE(runner.wants_paint(t0 + 3400ms));
}

TEST_F(FrameRunnerTest, DrainPollsUntilTheSaveIsDoneWithinItsBound) {
  FrameRunner runner = make();
  app.save_polls_left = 3;
  // With 3 polls left, the poll before the loop brings it to 2 and the loop polls twice more to
  // reach 0; the 0 ms tick means no wait between polls.
  EXPECT_TRUE(runner.drain(orvo::kTestPatience, 0ms));
  // Told it ends before the first poll, so that the polls can finish what
  // would otherwise wait; polls only, never paints.
  EXPECT_EQ(app.calls, (std::vector<std::string>{"exit", "poll", "poll", "poll"}));

  app.calls.clear();
  app.save_polls_left = 1'000'000'000;
  // A save that cannot finish within 30 ms makes drain give up and answer false.
  EXPECT_FALSE(runner.drain(30ms, 1ms));
  // At least the exit call and the first poll were logged.
  EXPECT_GT(app.calls.size(), 1u);
}

}  // namespace
}  // namespace orvo
