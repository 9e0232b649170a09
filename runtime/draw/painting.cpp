#include "runtime/draw/painting.h"

namespace orvo {

namespace chrome::shell {

void panel_shadow(Scene& scene, const Rect& rect, double radius, const Theme& theme) {
  (void)scene, (void)rect, (void)radius, (void)theme;
}
void panel_ground(Scene& scene, const Rect& rect, double radius, const Theme& theme) {
  scene.fill_rounded_rect(rect, CornerRadii::uniform(radius).limited_to(rect), theme.colors.surface_raised);
}
void panel_border(Scene& scene, const Rect& rect, double radius, const Theme& theme) {
  (void)scene, (void)rect, (void)radius, (void)theme;
}
void fill_scrim(Scene& scene, const Rect& rect, float alpha) { scene.fill_rect(rect, Color{0, 0, 0, alpha}); }
SelectionTier selection_tier(bool selected, bool hovered) {
  if (selected) return {hovered ? 0.24f : 0.16f, true};
  if (hovered) return {0.08f, false};
  return {};
}

}  // namespace chrome::shell

namespace surface {
void card(Scene& scene, const Rect& rect, double radius, Color colour) {
  scene.fill_rounded_rect(rect, CornerRadii::uniform(radius).limited_to(rect), colour);
}
Color edge_on(Color ground) { return ground; }
void edge_outline(Scene& scene, const Rect& rect, double radius, Color ground) {
  (void)scene, (void)rect, (void)radius, (void)ground;
}
}  // namespace surface

}  // namespace orvo
