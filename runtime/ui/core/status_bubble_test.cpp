#include "runtime/ui/core/status_bubble.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "runtime/ui/core/frame_runner.h"

namespace orvo {
namespace {

using Clock = StatusBubble::Clock;
using std::chrono::milliseconds;

const Clock::time_point t0 = Clock::time_point() + std::chrono::hours(1);

TEST(StatusBubble, HiddenUntilPoked) {
  StatusBubble bubble;
  EXPECT_FALSE(bubble.is_visible(t0));
  EXPECT_FALSE(bubble.needs_frame(t0));
}

// The life of one poke, at the edges of each phase.
TEST(StatusBubble, FadesInHoldsAndFadesOut) {
  StatusBubble bubble;
  bubble.poke(t0);
  struct Row {
    milliseconds at;
    float alpha;
    bool frame;
  };
  const auto in = StatusBubble::kFadeIn, hold = StatusBubble::kHold, out = StatusBubble::kFadeOut;
  // Frames are needed only while it fades: the hold is a still picture.
  for (const Row& row : {Row{milliseconds(0), 0.0f, true}, Row{in / 2, 0.5f, true}, Row{in, 1.0f, false},
                         Row{in + hold / 2, 1.0f, false}, Row{in + hold - milliseconds(1), 1.0f, false},
                         Row{in + hold, 1.0f, true}, Row{in + hold + out / 2, 0.5f, true},
                         Row{in + hold + out, 0.0f, false}, Row{in + hold + out * 10, 0.0f, false}}) {
    EXPECT_NEAR(bubble.alpha(t0 + row.at), row.alpha, 1e-3) << row.at.count() << " ms";
    EXPECT_EQ(bubble.needs_frame(t0 + row.at), row.frame) << row.at.count() << " ms";
  }
}

// The repaint planned after a picture drawn at `drawn`: the next change
// that frames alone would miss, fixed however late the loop asks.
TEST(StatusBubble, PlansTheRepaintAfterThePictureDrawn) {
  const auto in = StatusBubble::kFadeIn, hold = StatusBubble::kHold, out = StatusBubble::kFadeOut;
  const auto gone = t0 + in + hold + out;
  struct Row {
    Clock::time_point drawn;
    bool reduced_motion;
    std::optional<Clock::time_point> planned;
  };
  const Row rows[] = {
      {t0 - milliseconds(5), false, t0},                      // drawn before the poke: shown now
      {t0 + in / 2, false, t0 + in},                          // fading in: fully shown at the end
      {t0 + in, false, t0 + in + hold},                       // holding: the fade-out starts
      {t0 + in + hold - milliseconds(1), false, t0 + in + hold},
      {t0 + in + hold + out / 2, false, gone},                // fading out: gone at the end
      {gone, false, std::nullopt},                            // drawn gone: nothing more
      {t0 - milliseconds(5), true, t0 + Clock::duration(1)},  // no fades: shown at once
      {t0 + milliseconds(10), true, gone},                    // then hidden at once
      {gone - milliseconds(1), true, gone},
      {gone, true, std::nullopt},
  };
  for (const Row& row : rows) {
    StatusBubble bubble;
    EXPECT_EQ(bubble.repaint_at(row.reduced_motion), std::nullopt);  // never poked
    bubble.poke(t0);
    bubble.drawn_at(row.drawn);
    EXPECT_EQ(bubble.repaint_at(row.reduced_motion), row.planned)
        << (row.drawn - t0).count() << " ns, reduced motion " << row.reduced_motion;
  }

  StatusBubble hovered;
  hovered.poke(t0);
  hovered.set_hover(true, t0 + milliseconds(10));
  hovered.drawn_at(t0 + milliseconds(10));
  EXPECT_EQ(hovered.repaint_at(false), std::nullopt);  // held fully shown
  EXPECT_EQ(hovered.repaint_at(true), std::nullopt);
}

// Paints the bubble's opacity as the application's drawing does, on the
// test's clock.
class PillApp final : public AppInterface {
 public:
  bool needs_frame() const override { return !reduced_motion && bubble.needs_frame(clock); }
  std::optional<Clock::time_point> repaint_at() const override { return bubble.repaint_at(reduced_motion); }
  void set_host_option(bool on) override { reduced_motion = on; }
  void layout_widgets(const FrameContext& frame) override {
    bubble.drawn_at(frame.now);
    opacity = reduced_motion ? (bubble.is_visible(frame.now) ? 1.0f : 0.0f) : bubble.alpha(frame.now);
  }

  StatusBubble bubble;
  Clock::time_point clock;
  bool reduced_motion = false;
  float opacity = 0.0f;
};

struct Painted {
  Clock::time_point at;
  float opacity;
};

// Runs the frame runner as the window's loop does, from a poke at t0 until
// it has nothing left to wake for; answers the frames it asked for.
std::vector<Painted> run_pill(bool reduced_motion, std::vector<Clock::time_point>& asked) {
  PillApp app;
  State state;
  const Theme theme;
  TextRenderer text;
  FrameRunner runner(app, state, theme, text, FrameRunner::Options{.reduced_motion = reduced_motion});
  const Rect root{0, 0, 200, 100};
  std::vector<Painted> painted;
  app.clock = t0 - milliseconds(5);
  runner.run(FrameRequest{root, app.clock, true});  // the first picture, before the poke
  app.bubble.poke(t0);
  for (std::optional<Clock::time_point> wake = runner.next_wake(app.clock); wake && *wake < t0 + std::chrono::seconds(10);
       wake = runner.next_wake(app.clock)) {
    app.clock = std::max(*wake, app.clock);
    asked.push_back(app.clock);
    if (runner.run(FrameRequest{root, app.clock})) painted.push_back({app.clock, app.opacity});
  }
  return painted;
}

TEST(StatusBubble, TheHoldAsksForNoFramesAndTheFadeOutStartsOnTime) {
  std::vector<Clock::time_point> asked;
  const std::vector<Painted> painted = run_pill(false, asked);
  const auto full = t0 + StatusBubble::kFadeIn, fading = full + StatusBubble::kHold;
  const auto gone = fading + StatusBubble::kFadeOut;

  // Over the hold: no frame at all, after the one showing the pill fully.
  const auto in_hold = [&](Clock::time_point at) { return at > full && at < fading; };
  EXPECT_EQ(std::count_if(asked.begin(), asked.end(), in_hold), 0);
  const auto shown = std::find_if(painted.begin(), painted.end(), [&](const Painted& p) { return p.at >= full; });
  ASSERT_NE(shown, painted.end());
  EXPECT_EQ(shown->at, full);
  EXPECT_FLOAT_EQ(shown->opacity, 1.0f);

  // The fade-out starts at its instant and steps on the tick until the pill is gone.
  ASSERT_NE(std::next(shown), painted.end());
  EXPECT_EQ(std::next(shown)->at, fading);
  const auto fade_frames = std::count_if(painted.begin(), painted.end(),
                                         [&](const Painted& p) { return p.at > fading && p.at < gone; });
  EXPECT_GE(fade_frames, StatusBubble::kFadeOut / kFrameTick - 1);
  EXPECT_EQ(painted.back().at, gone);
  EXPECT_EQ(painted.back().opacity, 0.0f);
  EXPECT_LT(asked.back(), t0 + std::chrono::seconds(10));  // then it sleeps until input
}

TEST(StatusBubble, UnderReducedMotionItShowsAndHidesInOneFrameEach) {
  std::vector<Clock::time_point> asked;
  const std::vector<Painted> painted = run_pill(true, asked);
  ASSERT_EQ(painted.size(), 2u);
  EXPECT_EQ(painted[0].opacity, 1.0f);
  EXPECT_LT(painted[0].at, t0 + StatusBubble::kFadeIn);
  EXPECT_EQ(painted[1].at, t0 + StatusBubble::kFadeIn + StatusBubble::kHold + StatusBubble::kFadeOut);
  EXPECT_EQ(painted[1].opacity, 0.0f);
  EXPECT_EQ(asked.size(), 2u);
}

TEST(StatusBubble, APokeWhileFadingShowsItAgain) {
  StatusBubble bubble;
  bubble.poke(t0);
  const auto late = t0 + StatusBubble::kFadeIn + StatusBubble::kHold + StatusBubble::kFadeOut / 2;
  bubble.poke(late);
  EXPECT_TRUE(bubble.is_visible(late + StatusBubble::kFadeIn + StatusBubble::kHold / 2));
  EXPECT_FLOAT_EQ(bubble.alpha(late + StatusBubble::kFadeIn + StatusBubble::kHold / 2), 1.0f);
}

TEST(StatusBubble, HoverKeepsItShownWithoutFramesAndLeavingRestartsTheHold) {
  StatusBubble bubble;
  bubble.poke(t0);
  bubble.set_hover(true, t0 + milliseconds(500));
  const auto much_later = t0 + std::chrono::seconds(60);
  EXPECT_FLOAT_EQ(bubble.alpha(much_later), 1.0f);
  EXPECT_FALSE(bubble.needs_frame(much_later));
  bubble.set_hover(false, much_later);
  bubble.drawn_at(much_later);
  EXPECT_FLOAT_EQ(bubble.alpha(much_later + StatusBubble::kHold - milliseconds(1)), 1.0f);
  EXPECT_FALSE(bubble.needs_frame(much_later));  // a still picture until the fade-out
  EXPECT_EQ(bubble.repaint_at(false), much_later + StatusBubble::kHold);
  EXPECT_FALSE(bubble.is_visible(much_later + StatusBubble::kHold + StatusBubble::kFadeOut));
}

TEST(StatusPill, SizeIsTheTextWithItsPadding) {
  TextRenderer text;
  const TextSize measured = text.measure("Changes saved", 12.0f);
  const Size pill = status_bubble::pill_size("Changes saved", 12.0f, text);
  EXPECT_DOUBLE_EQ(pill.width, measured.width + 2 * status_bubble::kPadX);
  EXPECT_DOUBLE_EQ(pill.height, 15.0 + 2 * status_bubble::kPadY);
}

TEST(StatusPill, DrawsARoundGroundAndItsTextCentred) {
  TextRenderer text;
  const Theme theme;
  Scene scene;
  const Rect pill{100, 700, 260, 731};
  status_bubble::draw_pill(scene, pill, "Sum 100", 12.0f, text, theme);
  ASSERT_EQ(scene.size(), 2u);
  const auto& ground = std::get<FillRoundedRect>(scene.commands()[0]);
  EXPECT_EQ(ground.rect, pill);
  EXPECT_EQ(ground.radii, CornerRadii::uniform(15.5));
  EXPECT_EQ(ground.color, theme.colors.bubble);
  const auto& run = std::get<TextRun>(scene.commands()[1]);
  EXPECT_EQ(run.text, "Sum 100");
  EXPECT_EQ(run.origin, (Point{100 + status_bubble::kPadX, 700 + (31 - 15) / 2.0}));
  EXPECT_EQ(run.color, theme.colors.on_bubble);
}

}  // namespace
}  // namespace orvo
