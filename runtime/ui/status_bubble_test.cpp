#include "runtime/ui/status_bubble.h"

#include <gtest/gtest.h>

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
  for (const Row& row : {Row{milliseconds(0), 0.0f, true}, Row{in / 2, 0.5f, true}, Row{in, 1.0f, true},
                         Row{in + hold - milliseconds(1), 1.0f, true}, Row{in + hold + out / 2, 0.5f, true},
                         Row{in + hold + out, 0.0f, false}, Row{in + hold + out * 10, 0.0f, false}}) {
    EXPECT_NEAR(bubble.alpha(t0 + row.at), row.alpha, 1e-3) << row.at.count() << " ms";
    EXPECT_EQ(bubble.needs_frame(t0 + row.at), row.frame) << row.at.count() << " ms";
  }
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
  EXPECT_FLOAT_EQ(bubble.alpha(much_later + StatusBubble::kHold - milliseconds(1)), 1.0f);
  EXPECT_TRUE(bubble.needs_frame(much_later));
  EXPECT_FALSE(bubble.is_visible(much_later + StatusBubble::kHold + StatusBubble::kFadeOut));
}

}  // namespace
}  // namespace orvo
