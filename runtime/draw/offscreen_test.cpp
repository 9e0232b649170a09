/*
 * Tests OffscreenRenderer by replaying small scenes and reading back unpremultiplied pixels. The
 * `render` helper clears to white, so an untouched pixel reads kWhite8. The tests cover create's
 * limits, exact fill colours, alpha blending, clips with opacity, transforms with the device
 * scale, layers that should draw nothing, the bounds, scaling and clipping of text, and grid
 * lines. They also check that a PNG round trip keeps every pixel and that broken PNG bytes are
 * refused.
 */
#include "runtime/draw/offscreen.h"

#include <gtest/gtest.h>

#include <limits>

#include "runtime/draw/text_renderer.h"

namespace orvo {
namespace {

// The float colours given to scenes and, below them, the 8-bit pixels that opaque fills of those
// colours read back as.
const Color kWhite = Color::hex(0xffffff);
const Color kRed = Color::hex(0xff0000);
const Color kBlue = Color::hex(0x0000ff);
constexpr Rgba8 kWhite8{255, 255, 255, 255};
constexpr Rgba8 kRed8{255, 0, 0, 255};
constexpr Rgba8 kBlue8{0, 0, 255, 255};

// Failures are reported with EXPECT, because a helper that returns a value cannot use ASSERT. The
// renderer is moved out of the Expected since it cannot be copied.
OffscreenRenderer render(const Scene& scene, std::uint32_t w = 40, std::uint32_t h = 40, double scale = 1.0) {
  auto renderer = OffscreenRenderer::create(w, h, scale);
  EXPECT_TRUE(renderer.has_value());
  auto done = renderer->render_resilient(scene);
  EXPECT_TRUE(done.has_value());
  return std::move(renderer).value();
}

TEST(OffscreenRenderer, RefusesSizesAndScalesOutsideTheLimits) {
  struct Row {
    std::uint32_t w, h;
    double scale;
  };
  // Each row breaks one limit: a zero side, a side one past kMaxSide, or a scale that is zero,
  // negative or NaN.
  const Row bad[] = {{0, 10, 1.0}, {10, 0, 1.0}, {16385, 10, 1.0}, {10, 16385, 1.0},
                     {10, 10, 0.0}, {10, 10, -1.0}, {10, 10, std::numeric_limits<double>::quiet_NaN()}};
  for (const Row& row : bad) {
    EXPECT_FALSE(OffscreenRenderer::create(row.w, row.h, row.scale).has_value()) << row.w << "x" << row.h;
  }
  // A side of exactly kMaxSide is accepted, so the bound is inclusive.
  EXPECT_TRUE(OffscreenRenderer::create(16384, 1, 1.0).has_value());
}

TEST(OffscreenReplay, FillsGiveExactColours) {
  Scene scene;
  scene.fill_rect({0, 0, 20, 40}, kRed);
  scene.fill_rect({20, 0, 40, 40}, Color::rgba8(12, 34, 56));
  const OffscreenRenderer image = render(scene);
  EXPECT_EQ(image.pixel(5, 5), kRed8);
  // (19, 39) is the last pixel of the fill {0, 0, 20, 40}, because a rectangle excludes x1 and y1;
  // (20, 0) is the first pixel of the second fill.
  EXPECT_EQ(image.pixel(19, 39), kRed8);
  EXPECT_EQ(image.pixel(20, 0), (Rgba8{12, 34, 56, 255}));
}

TEST(OffscreenReplay, AlphaBlendsOverTheGround) {
  Scene scene;
  scene.fill_rect({0, 0, 40, 40}, Color::hex(0x000000).with_alpha(0.5f));
  const Rgba8 p = render(scene).pixel(10, 10);
  // Black at alpha 0.5 over white gives 255 x 0.5 = 127.5, so red is 127 or 128. The white ground
  // is opaque, so alpha stays 255.
  EXPECT_NEAR(p.r, 128, 1);
  EXPECT_EQ(p.a, 255);
}

TEST(OffscreenReplay, ClipLayersClipAndFade) {
  Scene scene;
  // Inside the clip, blue drawn at opacity 0.5 over white keeps blue at 255 and halves red to
  // about 127; outside the clip nothing is drawn.
  scene.push_clip({10, 10, 20, 20}, 0.5f);
  scene.fill_rect({0, 0, 40, 40}, kBlue);
  scene.pop_clip();
  const OffscreenRenderer image = render(scene);
  EXPECT_EQ(image.pixel(5, 5), kWhite8);  // outside the clip
  const Rgba8 inside = image.pixel(15, 15);
  EXPECT_NEAR(inside.r, 127, 1);
  EXPECT_EQ(inside.b, 255);
}

TEST(OffscreenReplay, TransformsMoveAndDeviceScaleScales) {
  Scene scene;
  scene.push_transform(Affine::translate(20, 0));
  scene.fill_rect({0, 0, 10, 10}, kRed);
  scene.pop_transform();
  scene.fill_rect({0, 0, 10, 10}, kBlue);
  // At scale 2, the blue fill's 10 logical pixels cover device pixels 0 to 19. The red fill, moved
  // 20 logical pixels, starts at device x=40, past a 40-pixel-wide image, and so appears only in
  // the 80-wide render.
  const OffscreenRenderer image = render(scene, 40, 40, 2.0);
  EXPECT_EQ(image.pixel(5, 5), kBlue8);
  EXPECT_EQ(image.pixel(19, 19), kBlue8);  // 10 logical = 20 device pixels
  EXPECT_EQ(image.pixel(21, 5), kWhite8);
  EXPECT_EQ(image.pixel(45, 5), Rgba8{});  // outside the image
  const OffscreenRenderer wide = render(scene, 80, 40, 2.0);
  EXPECT_EQ(wide.pixel(45, 5), kRed8);
}

TEST(OffscreenReplay, LayersThatShowNothingDrawNothing) {
  Scene scene;
  // An infinite transform, a NaN clip and a clip at opacity 0 must each hide their red fill. The
  // blue fill after them proves the replay carried on.
  scene.push_transform(Affine{std::numeric_limits<double>::infinity(), 0, 0, 1, 0, 0});
  scene.fill_rect({0, 0, 40, 40}, kRed);
  scene.pop_transform();
  scene.push_clip({0, 0, std::numeric_limits<double>::quiet_NaN(), 40});
  scene.fill_rect({0, 0, 40, 40}, kRed);
  scene.pop_clip();
  scene.push_clip({0, 0, 40, 40}, 0.0f);
  scene.fill_rect({0, 0, 40, 40}, kRed);
  scene.pop_clip();
  scene.fill_rect({0, 0, 5, 5}, kBlue);  // drawing continues after the layers
  const OffscreenRenderer image = render(scene);
  EXPECT_EQ(image.pixel(20, 20), kWhite8);
  EXPECT_EQ(image.pixel(2, 2), kBlue8);
}

TEST(OffscreenReplay, OpenLayersAreClosedAndTheNextRenderStartsClean) {
  Scene scene;
  // The clip is left open; the replay still draws the half-opacity red, so green there is about
  // 255 x 0.5. The second render then shows plain blue, so neither the clip nor the fade survives.
  scene.push_clip({0, 0, 10, 10}, 0.5f);
  scene.fill_rect({0, 0, 40, 40}, kRed);  // never popped
  auto renderer = OffscreenRenderer::create(40, 40);
  ASSERT_TRUE(renderer.has_value());
  ASSERT_TRUE(renderer->render_resilient(scene).has_value());
  EXPECT_NEAR(renderer->pixel(5, 5).g, 127, 1);
  Scene plain;
  plain.fill_rect({0, 0, 40, 40}, kBlue);
  ASSERT_TRUE(renderer->render_resilient(plain).has_value());
  EXPECT_EQ(renderer->pixel(5, 5), kBlue8);
}

TEST(OffscreenReplay, RoundedCornersAndDashesLeaveGaps) {
  Scene scene;
  scene.fill_rounded_rect({0, 0, 40, 20}, 10.0, kRed);
  // The line centred on y=30.5 with width 1 fills row 30 only. Along it, x=1 and x=9 land on drawn
  // dashes and x=5 in a gap. The corner of radius 10 leaves (0, 0) white.
  scene.stroke_line({0, 30.5}, {40, 30.5}, kBlue, Stroke{1.0, LineJoin::Round, LineCap::Butt, {4, 4}, 0.0});
  const OffscreenRenderer image = render(scene);
  EXPECT_EQ(image.pixel(0, 0), kWhite8);
  EXPECT_EQ(image.pixel(20, 10), kRed8);
  EXPECT_EQ(image.pixel(1, 30), kBlue8);
  EXPECT_EQ(image.pixel(5, 30), kWhite8);
  EXPECT_EQ(image.pixel(9, 30), kBlue8);
}

TEST(OffscreenReplay, TextIsDrawnInsideItsLineBox) {
  TextRenderer text;
  Scene scene;
  text.draw_text(scene, Affine::translate(4, 10), "Hg", 14.0f, Color::hex(0x000000));
  const TextSize size = text.measure("Hg", 14.0f);
  const OffscreenRenderer image = render(scene, 60, 40);
  int inked_inside = 0;
  int inked_outside = 0;
  for (std::uint32_t y = 0; y < 40; ++y) {
    for (std::uint32_t x = 0; x < 60; ++x) {
      const bool ink = image.pixel(x, y).r < 128;
      // The box runs from the text's origin (4, 10) across its measured width, plus one column for
      // ink that partly covers the next pixel, and down its measured height.
      const bool inside = x >= 4 && x < 4 + size.width + 1 && y >= 10 && y < 10 + size.height;
      (inside ? inked_inside : inked_outside) += ink ? 1 : 0;
    }
  }
  EXPECT_GT(inked_inside, 20);
  EXPECT_EQ(inked_outside, 0);
}

// The inked columns of a rendered image: first and one past the last.
std::pair<std::uint32_t, std::uint32_t> ink_columns(const OffscreenRenderer& image) {
  // first starts at the image width, so an image with no ink returns first greater than last;
  // "ink" means a red channel below 128.
  std::uint32_t first = image.width(), last = 0;
  for (std::uint32_t y = 0; y < image.height(); ++y) {
    for (std::uint32_t x = 0; x < image.width(); ++x) {
      if (image.pixel(x, y).r < 128) {
        first = std::min(first, x);
        last = std::max(last, x + 1);
      }
    }
  }
  return {first, last};
}

TEST(OffscreenReplay, TextScalesWithTheDeviceScale) {
  TextRenderer text;
  Scene scene;
  text.draw_text(scene, Affine::translate(5, 5), "Hello", 12.0f, Color::hex(0x000000));
  // The 2x image is twice as large, so the same logical layout fits. The ink span and its start
  // should double to within 2 device pixels of rounding.
  const auto [x0, x1] = ink_columns(render(scene, 60, 30, 1.0));
  const auto [X0, X1] = ink_columns(render(scene, 120, 60, 2.0));
  ASSERT_LT(x0, x1);
  EXPECT_NEAR(static_cast<double>(X1 - X0), 2.0 * (x1 - x0), 2.0);
  EXPECT_NEAR(static_cast<double>(X0), 2.0 * x0, 2.0);
}

TEST(OffscreenReplay, HandMadeTextRunsAreShapedAtReplay) {
  Scene scene;
  // The run is built directly rather than through TextRenderer; ink in the top-left 25 x 25 pixels
  // shows the replay shapes such a run itself.
  scene.text_run(TextRun{"W", renderer_input_style(20.0f), Color::hex(0x000000), {0, 0}, 1.0f, 0.0, nullptr});
  const OffscreenRenderer image = render(scene);
  int ink = 0;
  for (std::uint32_t y = 0; y < 25; ++y)
    for (std::uint32_t x = 0; x < 25; ++x) ink += image.pixel(x, y).r < 128 ? 1 : 0;
  EXPECT_GT(ink, 10);
}

TEST(OffscreenReplay, TextIsClippedToItsClipWhetherItFitsOrNot) {
  TextRenderer text;
  Scene scene;
  // Overflowing its clip: cut at the clip's edge.
  scene.push_clip({0, 0, 20, 20});
  // Six wide letters from x=2 run past the clip's right edge at 20; rows 0 to 19 must show ink
  // left of 20 and none beyond it.
  text.draw_text(scene, Affine::translate(2, 1), "WWWWWW", 14.0f, Color::hex(0x000000));
  scene.pop_clip();
  // Fitting its clip: drawn whole.
  scene.push_clip({0, 20, 60, 40});
  text.draw_text(scene, Affine::translate(4, 21), "W", 14.0f, Color::hex(0x000000));
  scene.pop_clip();
  // Made by hand, without a measured width: still clipped.
  scene.push_clip({30, 0, 40, 20});
  scene.text_run(TextRun{"WWWW", renderer_input_style(14.0f), Color::hex(0x000000), {33, 1}, 1.0f, 0.0, nullptr});
  scene.pop_clip();
  const OffscreenRenderer image = render(scene, 60, 40);
  int ink_left = 0, ink_beyond = 0, ink_fitting = 0;
  for (std::uint32_t y = 0; y < 20; ++y) {
    for (std::uint32_t x = 0; x < 60; ++x) {
      // The threshold of 200 also counts light anti-aliased edges, so even a faint spill past a
      // clip edge is caught.
      const bool ink = image.pixel(x, y).r < 200;
      // Columns 30 to 39 belong to the third clip, whose own ink would otherwise count as spilled.
      if (x >= 30 && x < 40) continue;
      (x < 20 ? ink_left : ink_beyond) += ink ? 1 : 0;
    }
  }
  for (std::uint32_t y = 20; y < 40; ++y)
    for (std::uint32_t x = 0; x < 60; ++x) ink_fitting += image.pixel(x, y).r < 200 ? 1 : 0;
  EXPECT_GT(ink_left, 10);
  EXPECT_EQ(ink_beyond, 0);
  EXPECT_GT(ink_fitting, 10);
}

TEST(OffscreenReplay, GridLinesCoverExactlyTheirPixelRowAndColumn) {
  Scene scene;
  const Color grey = Color::rgba8(100, 110, 120);
  // A 1-pixel line centred on 10.5 spans exactly 10 to 11, so row 10 takes the full colour and
  // rows 9 and 11 stay white; the same holds for column 20.
  scene.stroke_line({0, 10.5}, {40, 10.5}, grey, Stroke::solid(1.0));
  scene.stroke_line({20.5, 0}, {20.5, 40}, grey, Stroke::solid(1.0));
  const OffscreenRenderer image = render(scene);
  EXPECT_EQ(image.pixel(5, 10), (Rgba8{100, 110, 120, 255}));
  EXPECT_EQ(image.pixel(5, 9), kWhite8);
  EXPECT_EQ(image.pixel(5, 11), kWhite8);
  EXPECT_EQ(image.pixel(20, 30), (Rgba8{100, 110, 120, 255}));
  EXPECT_EQ(image.pixel(19, 30), kWhite8);
  EXPECT_EQ(image.pixel(21, 30), kWhite8);
}

TEST(Png, EncodeDecodeRoundTripKeepsEveryPixel) {
  Scene scene;
  scene.fill_rect({0, 0, 7, 5}, kRed);
  scene.fill_rect({7, 0, 13, 5}, Color::rgba8(10, 200, 30, 255));
  // Half-transparent blue over a transparent ground makes the round trip carry alpha below 255
  // through unpremultiply.
  scene.fill_rect({0, 5, 13, 9}, Color::rgba8(0, 0, 255, 128));
  auto renderer = OffscreenRenderer::create(13, 9);
  ASSERT_TRUE(renderer.has_value());
  ASSERT_TRUE(renderer->render_resilient(scene, Color{0, 0, 0, 0}).has_value());
  auto png = renderer->encode_png();
  ASSERT_TRUE(png.has_value());
  ASSERT_GT(png->size(), 8u);
  // The second byte of the PNG signature is 'P'.
  EXPECT_EQ((*png)[1], 'P');
  auto decoded = decode_png(*png);
  ASSERT_TRUE(decoded.has_value());
  ASSERT_EQ(decoded->width, 13u);
  ASSERT_EQ(decoded->height, 9u);
  for (std::uint32_t y = 0; y < 9; ++y)
    for (std::uint32_t x = 0; x < 13; ++x) EXPECT_EQ(decoded->at(x, y), renderer->pixel(x, y)) << x << "," << y;
}

TEST(Png, BrokenBytesAreAnError) {
  // Five bytes that are not a PNG must be refused.
  const std::vector<std::uint8_t> garbage{1, 2, 3, 4, 5};
  EXPECT_FALSE(decode_png(garbage).has_value());
  Scene scene;
  auto renderer = OffscreenRenderer::create(4, 4);
  ASSERT_TRUE(renderer.has_value());
  ASSERT_TRUE(renderer->render_resilient(scene).has_value());
  std::vector<std::uint8_t> truncated = renderer->encode_png().value();
  // Cutting the PNG in half makes the read callback run short of bytes, which decode_png must
  // report as an error.
  truncated.resize(truncated.size() / 2);
  EXPECT_FALSE(decode_png(truncated).has_value());
}

}  // namespace
}  // namespace orvo
