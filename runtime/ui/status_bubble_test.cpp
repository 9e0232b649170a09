/*
 * Tests the status bubble's timing and its pill drawing helpers. A poke starts a fade-in, then a
 * hold, then a fade-out. The tests sample alpha, is_visible, needs_frame and hides_at at the edges
 * of each phase. Hovering keeps the bubble fully shown without asking for frames, and leaving
 * restarts the hold. The pill tests check that the size is the text plus padding and that drawing
 * issues a rounded ground followed by a centred text run.
 */
#include "runtime/ui/status_bubble.h"

#include <gtest/gtest.h>

namespace orvo {
namespace {

using Clock = StatusBubble::Clock;
using std::chrono::milliseconds;

// Fixed instant one hour past the clock's epoch; each test measures its times from here.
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
  // Fades are linear: halfway through kFadeIn alpha is 0.5, and halfway through kFadeOut it is
  // back to 0.5. Once the fade-out ends, alpha stays 0 and no more frames are requested.
  for (const Row& row : {Row{milliseconds(0), 0.0f, true}, Row{in / 2, 0.5f, true}, Row{in, 1.0f, true},
                         Row{in + hold - milliseconds(1), 1.0f, true}, Row{in + hold + out / 2, 0.5f, true},
                         Row{in + hold + out, 0.0f, false}, Row{in + hold + out * 10, 0.0f, false}}) {
    EXPECT_NEAR(bubble.alpha(t0 + row.at), row.alpha, 1e-3) << row.at.count() << " ms";
    EXPECT_EQ(bubble.needs_frame(t0 + row.at), row.frame) << row.at.count() << " ms";
  }
}

TEST(StatusBubble, HidesAtTheEndOfItsFadeOutUnlessHovered) {
  StatusBubble bubble;
  EXPECT_EQ(bubble.hides_at(t0), std::nullopt);
  bubble.poke(t0);
  const auto gone = t0 + StatusBubble::kFadeIn + StatusBubble::kHold + StatusBubble::kFadeOut;
  EXPECT_EQ(bubble.hides_at(t0), gone);
  EXPECT_EQ(bubble.hides_at(gone - milliseconds(1)), gone);
  // Exactly at the end of the fade-out, hides_at already reports nothing.
  EXPECT_EQ(bubble.hides_at(gone), std::nullopt);  // already gone: nothing more to repaint
  bubble.set_hover(true, t0 + milliseconds(10));
  // While hovered there is no scheduled hide.
  EXPECT_EQ(bubble.hides_at(t0 + milliseconds(10)), std::nullopt);
}

TEST(StatusBubble, APokeWhileFadingShowsItAgain) {
  StatusBubble bubble;
  bubble.poke(t0);
  // Halfway through the fade-out; the second poke restarts the cycle, so half a hold later alpha
  // is back at 1.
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
  // Leaving the hover starts a fresh hold at much_later, so alpha stays 1 until kHold has passed,
  // and the fade-out ends kFadeOut after that.
  bubble.set_hover(false, much_later);
  EXPECT_FLOAT_EQ(bubble.alpha(much_later + StatusBubble::kHold - milliseconds(1)), 1.0f);
  EXPECT_TRUE(bubble.needs_frame(much_later));
  EXPECT_FALSE(bubble.is_visible(much_later + StatusBubble::kHold + StatusBubble::kFadeOut));
}

TEST(StatusPill, SizeIsTheTextWithItsPadding) {
  TextRenderer text;
  const TextSize measured = text.measure("Changes saved", 12.0f);
  const Size pill = status_bubble::pill_size("Changes saved", 12.0f, text);
  EXPECT_DOUBLE_EQ(pill.width, measured.width + 2 * status_bubble::kPadX);
  // The expected height takes the 12-point text as 15 high, rather than using the measured height.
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
  // The radius is half the pill's height: 731 - 700 = 31, so 15.5.
  EXPECT_EQ(ground.radii, CornerRadii::uniform(15.5));
  EXPECT_EQ(ground.color, theme.colors.bubble);
  const auto& run = std::get<TextRun>(scene.commands()[1]);
  EXPECT_EQ(run.text, "Sum 100");
  // The text is padded by kPadX horizontally and centred vertically: 700 + (31 - 15) / 2 = 708.
  EXPECT_EQ(run.origin, (Point{100 + status_bubble::kPadX, 700 + (31 - 15) / 2.0}));
  EXPECT_EQ(run.color, theme.colors.on_bubble);
}

}  // namespace
}  // namespace orvo
