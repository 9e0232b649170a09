/*
 * Checks that Scene records drawing commands in call order, drops and counts commands with
 * non-finite geometry or invalid strokes, keeps clip and transform pushes paired even when they
 * cannot be honoured, ignores unmatched pops, and resets every counter on clear. Affine
 * composition and CornerRadii limiting are checked alongside.
 */
#include "runtime/draw/scene.h"

#include <gtest/gtest.h>

#include <limits>

namespace orvo {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
const Color kRed = Color::hex(0xff0000);

TEST(SceneRecord, CommandsAreReadBackInOrder) {
  Scene scene;
  scene.fill_rect({0, 0, 10, 10}, kRed);
  scene.push_clip({1, 1, 9, 9}, 0.5f);
  // Stroke::dashed is expected to default to round joins and caps, as the assertions below check.
  scene.stroke_line({0, 0}, {5, 5}, kRed, Stroke::dashed(1.5, {4, 3}));
  scene.pop_clip();
  scene.fill_rounded_rect({0, 0, 20, 10}, CornerRadii{1, 2, 3, 4}, kRed);

  ASSERT_EQ(scene.size(), 5u);
  EXPECT_EQ(std::get<FillRect>(scene.commands()[0]), (FillRect{{0, 0, 10, 10}, kRed}));
  EXPECT_EQ(std::get<PushClip>(scene.commands()[1]), (PushClip{{1, 1, 9, 9}, {}, 0.5f}));
  const auto& line = std::get<StrokeLine>(scene.commands()[2]);
  EXPECT_EQ(line.stroke.width, 1.5);
  EXPECT_EQ(line.stroke.join, LineJoin::Round);
  EXPECT_EQ(line.stroke.cap, LineCap::Round);
  EXPECT_EQ(line.stroke.dash, (std::vector<double>{4, 3}));
  EXPECT_TRUE(std::holds_alternative<PopClip>(scene.commands()[3]));
  EXPECT_EQ(std::get<FillRoundedRect>(scene.commands()[4]).radii, (CornerRadii{1, 2, 3, 4}));
  EXPECT_EQ(scene.dropped(), 0u);
  EXPECT_EQ(scene.open_layers(), 0u);
}

TEST(SceneRecord, NonFiniteGeometryIsDropped) {
  Scene scene;
  scene.fill_rect({0, 0, kNaN, 10}, kRed);
  scene.fill_rect({0, 0, 10, 10}, Color{kNaN, 0, 0, 1});
  scene.fill_rounded_rect({0, 0, 10, 10}, kInf, kRed);
  scene.stroke_rect({0, kInf, 10, 10}, kRed, Stroke::solid(1));
  scene.stroke_line({0, 0}, {kNaN, 1}, kRed, Stroke::solid(1));
  scene.fill_path(Path().move_to({0, 0}).line_to({kInf, 1}).close(), kRed);
  scene.stroke_path(Path().move_to({0, 0}).cubic_to({1, 1}, {kNaN, 2}, {3, 3}), kRed, Stroke::solid(1));
  scene.text_run(TextRun{"x", {}, kRed, {kNaN, 0}, 1.0f, 0.0, nullptr});
  EXPECT_TRUE(scene.empty());
  // Each of the eight calls above carries one non-finite value, so each is rejected and counted
  // once.
  EXPECT_EQ(scene.dropped(), 8u);
}

TEST(SceneRecord, BadStrokesAreDropped) {
  struct Row {
    const char* why;
    Stroke stroke;
  };
  // Each row breaks one rule: a width that is not positive and finite, a dash list with a
  // negative, infinite or all-zero pattern, or a NaN dash offset.
  const Row rows[] = {
      {"zero width", Stroke::solid(0.0)},
      {"negative width", Stroke::solid(-1.0)},
      {"NaN width", Stroke::solid(kNaN)},
      {"negative dash", Stroke::dashed(1.0, {4, -3})},
      {"all-zero dash", Stroke::dashed(1.0, {0, 0})},
      {"infinite dash", Stroke::dashed(1.0, {kInf, 2})},
      {"NaN dash offset", Stroke::dashed(1.0, {4, 3}, kNaN)},
  };
  for (const Row& row : rows) {
    // A fresh scene per row keeps the dropped count at exactly one.
    Scene scene;
    scene.stroke_rect({0, 0, 10, 10}, kRed, row.stroke);
    EXPECT_TRUE(scene.empty()) << row.why;
    EXPECT_EQ(scene.dropped(), 1u) << row.why;
  }
}

// A clip with NaN bounds is recorded with opacity 0 and an infinite transform stays
// non-invertible, so both pushes still match their pops while each counts as dropped.
TEST(SceneRecord, LayersThatCannotBeHonouredStayPairedAndShowNothing) {
  Scene scene;
  scene.push_clip({0, 0, kNaN, 10});
  scene.push_transform(Affine{kInf, 0, 0, 1, 0, 0});
  scene.pop_transform();
  scene.pop_clip();
  ASSERT_EQ(scene.size(), 4u);
  EXPECT_EQ(std::get<PushClip>(scene.commands()[0]).opacity, 0.0f);
  EXPECT_FALSE(std::get<PushTransform>(scene.commands()[1]).transform.is_invertible());
  EXPECT_EQ(scene.dropped(), 2u);
  EXPECT_EQ(scene.open_layers(), 0u);
}

// A pop with no layer open and a pop of the wrong kind are both dropped; only the transform push
// and its pop are recorded.
TEST(SceneRecord, UnmatchedPopsAreIgnored) {
  Scene scene;
  scene.pop_clip();
  scene.push_transform(Affine::translate(1, 2));
  scene.pop_clip();  // the open layer is a transform
  scene.pop_transform();
  EXPECT_EQ(scene.size(), 2u);
  EXPECT_EQ(scene.dropped(), 2u);
}

TEST(SceneRecord, ClearKeepsNothingButStorage) {
  Scene scene;
  scene.push_clip({0, 0, 1, 1});
  scene.fill_rect({0, 0, kNaN, 1}, kRed);
  scene.clear();
  EXPECT_TRUE(scene.empty());
  EXPECT_EQ(scene.dropped(), 0u);
  EXPECT_EQ(scene.open_layers(), 0u);
}

TEST(Affine, ComposesAndApplies) {
  // then applies its argument afterwards: (1, 1) scales to (2, 3) and then moves to (12, 23).
  const Affine scaled_then_moved = Affine::scale(2, 3).then(Affine::translate(10, 20));
  EXPECT_EQ(scaled_then_moved.apply({1, 1}), (Point{12, 23}));
  // pre_translate moves before the scale: (0, 0) moves to (5, 0), which scales to (10, 0).
  const Affine moved_inside = Affine::scale(2, 2).pre_translate(5, 0);
  EXPECT_EQ(moved_inside.apply({0, 0}), (Point{10, 0}));
  EXPECT_TRUE(Affine::translate(3, 4).is_translation());
  EXPECT_FALSE(Affine::scale(0, 1).is_invertible());
}

TEST(CornerRadii, LimitedToHalfTheSmallerSide) {
  // Half the smaller side of a 40 by 10 rect is 5, so 50 is cut to 5; a negative radius becomes 0
  // and radii already within 5 are kept.
  EXPECT_EQ(CornerRadii::uniform(50).limited_to({0, 0, 40, 10}), CornerRadii::uniform(5));
  EXPECT_EQ((CornerRadii{-2, 3, 0, 1}).limited_to({0, 0, 40, 10}), (CornerRadii{0, 3, 0, 1}));
}

}  // namespace
}  // namespace orvo
