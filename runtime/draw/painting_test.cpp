/*
 * Checks the contrast helpers, the theme's defaults and the painting helpers. The helpers are
 * checked by reading the commands they record into a Scene, with no pixels involved. std::get
 * throws on a command of another kind, so each lookup also asserts which command was recorded.
 */
#include "runtime/draw/painting.h"

#include <gtest/gtest.h>

#include "runtime/draw/theme.h"

namespace orvo {
namespace {

TEST(Contrast, RatioFollowsTheWcagFormula) {
  // Black on white gives the maximum of 21, identical colours give 1, and #767676 on white sits
  // just above 4.5.
  EXPECT_NEAR(contrast_ratio(Color::hex(0x000000), Color::hex(0xffffff)), 21.0, 1e-9);
  EXPECT_NEAR(contrast_ratio(Color::hex(0x777777), Color::hex(0x777777)), 1.0, 1e-9);
  EXPECT_NEAR(contrast_ratio(Color::hex(0x767676), Color::hex(0xffffff)), 4.54, 0.01);
}

TEST(Contrast, OnAccentKeepsThreeToOne) {
  struct Row {
    std::uint32_t accent;
    std::uint32_t expected;
  };
  // Each row pairs an accent with the text colour on_accent should pick between white and the dark
  // fallback. The two grey rows straddle the 3:1 threshold, so a change to kMinContrast or to the
  // comparison shows up here.
  const Row rows[] = {
      {0x1a73e8, 0xffffff},  // a strong blue takes white
      {0xffd54f, 0x1f2328},  // a light yellow takes dark text
      {0x949494, 0xffffff},  // white at 3.03:1 is still enough
      {0x9a9a9a, 0x1f2328},  // white below 3:1, dark text
  };
  for (const Row& row : rows) {
    EXPECT_EQ(Colors::on_accent(Color::hex(row.accent), Color::hex(0x1f2328)), Color::hex(row.expected))
        << std::hex << row.accent;
  }
  const Colors colors;
  // A default-constructed Colors must also meet the minimum with its own on_accent().
  EXPECT_GE(contrast_ratio(colors.on_accent(), colors.accent), Colors::kMinContrast);
}

TEST(Contrast, AccentChipOnIsDarkenedUntilItStandsOut) {
  const Color ground = Color::hex(0xf3f4f6);
  const Color strong = Color::hex(0x1a73e8);
  // An accent that already stands out against the ground is returned unchanged. A pale one must
  // come back darker (its red channel drops) and reach the minimum contrast.
  EXPECT_EQ(Colors::accent_chip_on(strong, ground), strong);
  const Color pale = Colors::accent_chip_on(Color::hex(0x9fc5f8), ground);
  EXPECT_GE(contrast_ratio(pale, ground), Colors::kMinContrast);
  EXPECT_LT(pale.r, Color::hex(0x9fc5f8).r);
  const Colors colors;
  EXPECT_GE(contrast_ratio(colors.accent_chip_on(), colors.surface), Colors::kMinContrast);
}

TEST(Theme, DefaultValuesAndTheShotTheme) {
  const Theme theme = launch::shot_theme();
  EXPECT_EQ(theme.caption, 10.0f);
  EXPECT_EQ(theme.body, 12.0f);
  EXPECT_EQ(theme.input, 14.0f);
  EXPECT_EQ(theme.heading, 16.0f);
  EXPECT_EQ(theme.space_xs, 4.0);
  EXPECT_EQ(theme.space_xl, 24.0);
  EXPECT_EQ(theme.ui_scale, 1.0);
  EXPECT_LT(theme.control_radius, theme.card_radius);
  EXPECT_LT(theme.card_radius, theme.dialog_radius);
  // Text roles stay readable on the grounds they are drawn on.
  EXPECT_GE(contrast_ratio(theme.colors.text, theme.colors.background), 7.0);
  EXPECT_GE(contrast_ratio(theme.colors.muted_text, theme.colors.surface), 4.5);
  EXPECT_GE(contrast_ratio(theme.colors.error, theme.colors.background), 4.5);
  EXPECT_GE(contrast_ratio(theme.colors.on_bubble, theme.colors.bubble), 7.0);
}

TEST(Painting, CardsAndPanelsLimitTheirRadius) {
  Scene scene;
  // The card is 8 high, so radius 10 is limited to 4. The panel is 40 high, so radius 30 is
  // limited to 20.
  surface::card(scene, {0, 0, 100, 8}, 10.0, Color::hex(0xc1c5cb));
  chrome::shell::panel_ground(scene, {0, 0, 100, 40}, 30.0, Theme{});
  ASSERT_EQ(scene.size(), 2u);
  EXPECT_EQ(std::get<FillRoundedRect>(scene.commands()[0]),
            (FillRoundedRect{{0, 0, 100, 8}, CornerRadii::uniform(4.0), Color::hex(0xc1c5cb)}));
  EXPECT_EQ(std::get<FillRoundedRect>(scene.commands()[1]).radii, CornerRadii::uniform(20.0));
}

TEST(Painting, ScrimBorderAndEdges) {
  Scene scene;
  chrome::shell::fill_scrim(scene, {0, 0, 1280, 800}, 0.45f);
  chrome::shell::panel_border(scene, {10, 10, 110, 60}, 14.0, Theme{});
  surface::edge_outline(scene, {0, 0, 50, 20}, 0.0, Color::hex(0xf3f4f6));
  ASSERT_EQ(scene.size(), 3u);
  EXPECT_EQ(std::get<FillRect>(scene.commands()[0]).color, (Color{0, 0, 0, 0.45f}));
  const auto& border = std::get<StrokeRect>(scene.commands()[1]);
  // The border is inset by half a pixel on every side, as panel_border does.
  EXPECT_EQ(border.rect, (Rect{10.5, 10.5, 109.5, 59.5}));
  EXPECT_EQ(border.stroke.width, 1.0);
  EXPECT_EQ(border.color, Theme{}.colors.border);
  // The edge outline must use exactly the colour edge_on returns for the same ground.
  EXPECT_EQ(std::get<StrokeRect>(scene.commands()[2]).color, surface::edge_on(Color::hex(0xf3f4f6)));
  // An edge is darker than a light ground and lighter than a dark one.
  EXPECT_LT(relative_luminance(surface::edge_on(Color::hex(0xf3f4f6))), relative_luminance(Color::hex(0xf3f4f6)));
  EXPECT_GT(relative_luminance(surface::edge_on(Color::hex(0x202124))), relative_luminance(Color::hex(0x202124)));
}

TEST(Painting, ShadowSitsBelowThePanel) {
  Scene scene;
  chrome::shell::panel_shadow(scene, {100, 100, 200, 150}, 10.0, Theme{});
  ASSERT_FALSE(scene.empty());
  for (const SceneCommand& c : scene.commands()) {
    const auto& fill = std::get<FillRoundedRect>(c);
    // Every layer must reach below the panel's bottom edge of 150; with drops 5, 3, 1 and growths
    // 6, 3, 1 the bottoms are 161, 156 and 152. The alpha bound depends on Theme{}'s shadow colour
    // as well as the scale factors.
    EXPECT_GT(fill.rect.y1, 150.0);
    EXPECT_LT(fill.color.a, 0.2f);
  }
}

TEST(Painting, SelectionTiers) {
  using chrome::shell::selection_tier;
  // The tiers must rise in strength: none, hover, selected, then selected and hovered, with the
  // outline only on selected rows.
  EXPECT_EQ(selection_tier(false, false), (chrome::shell::SelectionTier{0.0f, false}));
  EXPECT_FALSE(selection_tier(false, true).outline);
  EXPECT_GT(selection_tier(false, true).fill_alpha, 0.0f);
  EXPECT_TRUE(selection_tier(true, false).outline);
  EXPECT_GT(selection_tier(true, false).fill_alpha, selection_tier(false, true).fill_alpha);
  EXPECT_GT(selection_tier(true, true).fill_alpha, selection_tier(true, false).fill_alpha);
}

}  // namespace
}  // namespace orvo
