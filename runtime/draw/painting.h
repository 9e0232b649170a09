// Painting helpers shared by the application's drawing: the looks of panels
// (shadow, ground, border), the modal scrim, the tiers of a selected or
// hovered row, cards and the hairline edges of surfaces.
//
// Each helper only appends commands to a Scene; nothing fails.
#pragma once

#include "runtime/draw/scene.h"
#include "runtime/draw/theme.h"

namespace orvo {

namespace chrome::shell {
// A soft drop shadow under a panel of `rect` and corner `radius`.
void panel_shadow(Scene& scene, const Rect& rect, double radius, const Theme& theme);
// The panel's ground (the raised surface colour), rounded by `radius`.
void panel_ground(Scene& scene, const Rect& rect, double radius, const Theme& theme);
// The panel's 1-pixel outline in the border colour, inside `rect`.
void panel_border(Scene& scene, const Rect& rect, double radius, const Theme& theme);
// Black at `alpha` over `rect`: the dimming under a modal panel.
void fill_scrim(Scene& scene, const Rect& rect, float alpha);

// How strongly a row or chip is marked: an accent fill at `fill_alpha`, and
// an accent outline when `outline` is set. Neither selected nor hovered is
// no fill and no outline.
struct SelectionTier {
  float fill_alpha = 0.0f;
  bool outline = false;
  friend bool operator==(const SelectionTier&, const SelectionTier&) = default;
};
SelectionTier selection_tier(bool selected, bool hovered);
}  // namespace chrome::shell

namespace surface {
// A filled card of `colour`, its radius limited to half its smaller side.
void card(Scene& scene, const Rect& rect, double radius, Color colour);
// The hairline colour that edges a surface of colour `ground`: darker on a
// light ground, lighter on a dark one.
Color edge_on(Color ground);
// A 1-pixel outline in edge_on(ground) just inside `rect`.
void edge_outline(Scene& scene, const Rect& rect, double radius, Color ground);
}  // namespace surface

}  // namespace orvo
