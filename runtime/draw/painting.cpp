/*
 * Records the looks of panels, the modal scrim, selection tiers, cards and surface edges as Scene
 * commands. Each helper appends fills or strokes and draws nothing itself. Rounded shapes get
 * their radii from CornerRadii::limited_to, so a radius never exceeds half the shape's smaller
 * side. Colours come from the Theme or from the caller's ground colour.
 */
#include "runtime/draw/painting.h"

#include <algorithm>

namespace orvo {

namespace chrome::shell {

void panel_shadow(Scene& scene, const Rect& rect, double radius, const Theme& theme) {
  // Three widening, fainter layers below the panel, offset downwards.
  struct Layer {
    double grow;
    double drop;
    float alpha;
  };
  // Layers are listed widest and faintest first, so the narrower, darker ones are painted over
  // them. Example: panel {100,100,200,150}, radius 10: the first layer grows to {94,94,206,156},
  // drops to {94,99,206,161} and gets radius 16.
  constexpr Layer layers[] = {{6.0, 5.0, 0.18f}, {3.0, 3.0, 0.32f}, {1.0, 1.0, 0.5f}};
  for (const Layer& layer : layers) {
    const Rect r = rect.grown(layer.grow, layer.grow).moved({0.0, layer.drop});
    // The radius grows with the layer so the outline stays concentric with the panel.
    scene.fill_rounded_rect(r, CornerRadii::uniform(radius + layer.grow).limited_to(r),
                            theme.colors.shadow.alpha_scaled(layer.alpha));
  }
}

void panel_ground(Scene& scene, const Rect& rect, double radius, const Theme& theme) {
  scene.fill_rounded_rect(rect, CornerRadii::uniform(radius).limited_to(rect), theme.colors.surface_raised);
}

void panel_border(Scene& scene, const Rect& rect, double radius, const Theme& theme) {
  // Insetting by half a pixel puts the 1-pixel stroke wholly inside rect. The radius shrinks by
  // the same half pixel, clamped at 0 for radii under 0.5. Example: {10,10,110,60} becomes
  // {10.5,10.5,109.5,59.5}.
  const Rect inner = rect.grown(-0.5, -0.5);
  scene.stroke_rounded_rect(inner, CornerRadii::uniform(std::max(radius - 0.5, 0.0)).limited_to(inner),
                            theme.colors.border, Stroke::solid(1.0));
}

void fill_scrim(Scene& scene, const Rect& rect, float alpha) {
  scene.fill_rect(rect, Color{0.0f, 0.0f, 0.0f, std::clamp(alpha, 0.0f, 1.0f)});
}

SelectionTier selection_tier(bool selected, bool hovered) {
  // Selected rows get an outline, and hovering strengthens the fill from 0.16 to 0.24. Hover alone
  // gives 0.08 with no outline.
  if (selected) return {hovered ? 0.24f : 0.16f, true};
  if (hovered) return {0.08f, false};
  return {};
}

}  // namespace chrome::shell

namespace surface {

void card(Scene& scene, const Rect& rect, double radius, Color colour) {
  scene.fill_rounded_rect(rect, CornerRadii::uniform(radius).limited_to(rect), colour);
}

Color edge_on(Color ground) {
  // Mixed a little towards black on a light ground, towards white on a dark one.
  const bool light = relative_luminance(ground) > 0.4;
  // On a light ground each channel becomes 0.86 of itself. On a dark one it moves 20% of the way
  // to 1. The ground's alpha is dropped and the result is opaque.
  const float target = light ? 0.0f : 1.0f;
  const float amount = light ? 0.14f : 0.2f;
  auto mix = [&](float c) { return c + (target - c) * amount; };
  return Color{mix(ground.r), mix(ground.g), mix(ground.b), 1.0f};
}

void edge_outline(Scene& scene, const Rect& rect, double radius, Color ground) {
  const Rect inner = rect.grown(-0.5, -0.5);
  scene.stroke_rounded_rect(inner, CornerRadii::uniform(std::max(radius - 0.5, 0.0)).limited_to(inner),
                            edge_on(ground), Stroke::solid(1.0));
}

}  // namespace surface

}  // namespace orvo
