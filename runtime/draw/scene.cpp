/*
 * Implements Scene's recording, and the geometry records it relies on. Each recording method
 * checks its input for finite numbers, counts refusals in dropped_ and appends one variant
 * command. Clip and transform pushes record their kind in open_, and a pop is honoured only when
 * the innermost open layer has the same kind. Affine composition and checks, radius limiting,
 * stroke validity and path building support these checks and replay.
 */
#include "runtime/draw/scene.h"

#include <algorithm>
#include <cmath>

namespace orvo {

// Returns o applied after this transform. Example: translate(5,0).then(scale(2,2)) is
// {2,0,0,2,10,0}, which maps (1,0) to (12,0).
Affine Affine::then(const Affine& o) const {
  return {o.xx * xx + o.xy * yx,      o.yx * xx + o.yy * yx,      o.xx * xy + o.xy * yy,
          o.yx * xy + o.yy * yy,      o.xx * x0 + o.xy * y0 + o.x0, o.yx * x0 + o.yy * y0 + o.y0};
}

bool Affine::is_finite() const {
  return std::isfinite(xx) && std::isfinite(yx) && std::isfinite(xy) && std::isfinite(yy) && std::isfinite(x0) &&
         std::isfinite(y0);
}

bool Affine::is_invertible() const {
  // Finite entries can still give an infinite determinant through overflow, hence the extra check.
  // A zero determinant means the transform is singular.
  const double det = xx * yy - xy * yx;
  return is_finite() && std::isfinite(det) && det != 0.0;
}

bool CornerRadii::is_finite() const {
  return std::isfinite(top_left) && std::isfinite(top_right) && std::isfinite(bottom_right) &&
         std::isfinite(bottom_left);
}

CornerRadii CornerRadii::limited_to(const Rect& rect) const {
  // abs lets rectangles with swapped corners work, and clamping turns negative radii into 0.
  // Example: a 100×8 rectangle gives limit 4, so radius 10 becomes 4.
  const double limit = std::max(0.0, std::min(std::abs(rect.width()), std::abs(rect.height())) / 2.0);
  auto lim = [limit](double r) { return std::clamp(r, 0.0, limit); };
  return {lim(top_left), lim(top_right), lim(bottom_right), lim(bottom_left)};
}

bool Stroke::is_valid() const {
  if (!std::isfinite(width) || width <= 0.0 || !std::isfinite(dash_offset)) return false;
  bool any_on = false;
  for (double d : dash) {
    // Negative or non-finite dash entries are refused. An all-zero pattern is refused as well,
    // since cairo rejects one.
    if (!std::isfinite(d) || d < 0.0) return false;
    any_on = any_on || d > 0.0;
  }
  return dash.empty() || any_on;
}

Path& Path::move_to(Point p) {
  // Unused points are stored as zero, so equality and is_finite can treat every element alike.
  elements_.push_back({Element::Kind::Move, {p, Point{}, Point{}}});
  return *this;
}
Path& Path::line_to(Point p) {
  elements_.push_back({Element::Kind::Line, {p, Point{}, Point{}}});
  return *this;
}
Path& Path::cubic_to(Point c1, Point c2, Point end) {
  elements_.push_back({Element::Kind::Cubic, {c1, c2, end}});
  return *this;
}
Path& Path::close() {
  elements_.push_back({Element::Kind::Close, {}});
  return *this;
}
bool Path::is_finite() const {
  return std::all_of(elements_.begin(), elements_.end(), [](const Element& e) {
    return e.points[0].is_finite() && e.points[1].is_finite() && e.points[2].is_finite();
  });
}

void Scene::fill_rect(const Rect& rect, Color color) {
  // A refused command is only counted; nothing is recorded.
  if (!rect.is_finite() || !color.is_finite()) {
    ++dropped_;
    return;
  }
  commands_.emplace_back(FillRect{rect, color});
}

void Scene::fill_rounded_rect(const Rect& rect, double radius, Color color) {
  fill_rounded_rect(rect, CornerRadii::uniform(radius), color);
}

void Scene::fill_rounded_rect(const Rect& rect, const CornerRadii& radii, Color color) {
  if (!rect.is_finite() || !radii.is_finite() || !color.is_finite()) {
    ++dropped_;
    return;
  }
  commands_.emplace_back(FillRoundedRect{rect, radii, color});
}

void Scene::fill_path(Path path, Color color) {
  // An empty path is refused and counted like a non-finite one.
  if (path.empty() || !path.is_finite() || !color.is_finite()) {
    ++dropped_;
    return;
  }
  commands_.emplace_back(FillPath{std::move(path), color});
}

void Scene::stroke_rect(const Rect& rect, Color color, Stroke stroke) {
  stroke_rounded_rect(rect, CornerRadii{}, color, std::move(stroke));
}

void Scene::stroke_rounded_rect(const Rect& rect, double radius, Color color, Stroke stroke) {
  stroke_rounded_rect(rect, CornerRadii::uniform(radius), color, std::move(stroke));
}

void Scene::stroke_rounded_rect(const Rect& rect, const CornerRadii& radii, Color color, Stroke stroke) {
  if (!rect.is_finite() || !radii.is_finite() || !color.is_finite() || !stroke.is_valid()) {
    ++dropped_;
    return;
  }
  commands_.emplace_back(StrokeRect{rect, radii, color, std::move(stroke)});
}

void Scene::stroke_line(Point from, Point to, Color color, Stroke stroke) {
  if (!from.is_finite() || !to.is_finite() || !color.is_finite() || !stroke.is_valid()) {
    ++dropped_;
    return;
  }
  commands_.emplace_back(StrokeLine{from, to, color, std::move(stroke)});
}

void Scene::stroke_path(Path path, Color color, Stroke stroke) {
  if (path.empty() || !path.is_finite() || !color.is_finite() || !stroke.is_valid()) {
    ++dropped_;
    return;
  }
  commands_.emplace_back(StrokePath{std::move(path), color, std::move(stroke)});
}

void Scene::push_clip(const Rect& rect, float opacity) { push_clip(rect, CornerRadii{}, opacity); }

void Scene::push_clip(const Rect& rect, const CornerRadii& radii, float opacity) {
  // The layer is opened before validation so the matching pop_clip always finds it.
  open_.push_back(Layer::Clip);
  if (!rect.is_finite() || !radii.is_finite() || !std::isfinite(opacity)) {
    // Still a layer, so the pop pairs with it, but one that shows nothing.
    ++dropped_;
    // Zero opacity and an empty rectangle make replay suppress everything up to the pop.
    commands_.emplace_back(PushClip{Rect{}, CornerRadii{}, 0.0f});
    return;
  }
  // Out-of-range opacity is clamped: 1.5 becomes 1 and -1 becomes 0, which replay suppresses.
  commands_.emplace_back(PushClip{rect, radii, std::clamp(opacity, 0.0f, 1.0f)});
}

void Scene::pop_clip() { pop(Layer::Clip); }

void Scene::push_transform(const Affine& transform) {
  open_.push_back(Layer::Transform);
  if (!transform.is_finite()) {
    // A collapsed transform: everything inside is skipped at replay.
    ++dropped_;
    // Its determinant is 0, so replay suppresses it. Finite but singular transforms are recorded
    // as given and are suppressed only at replay.
    commands_.emplace_back(PushTransform{Affine{0.0, 0.0, 0.0, 0.0, 0.0, 0.0}});
    return;
  }
  commands_.emplace_back(PushTransform{transform});
}

void Scene::pop_transform() { pop(Layer::Transform); }

void Scene::pop(Layer layer) {
  // A pop of the wrong kind is refused and counted, and the open layer stays open; replay closes
  // it.
  if (open_.empty() || open_.back() != layer) {
    ++dropped_;
    return;
  }
  open_.pop_back();
  if (layer == Layer::Clip) {
    commands_.emplace_back(PopClip{});
  } else {
    commands_.emplace_back(PopTransform{});
  }
}

void Scene::text_run(TextRun run) {
  if (!run.origin.is_finite() || !run.color.is_finite() || !std::isfinite(run.style.size) ||
      !std::isfinite(run.style.line_height) || !std::isfinite(run.text_scale) || run.style.size <= 0.0f) {
    ++dropped_;
    return;
  }
  // Empty text is skipped without being counted, but only after it passes validation.
  if (run.text.empty()) return;
  commands_.emplace_back(std::move(run));
}

void Scene::clear() {
  commands_.clear();
  // Open layers are forgotten too, so a frame's unclosed pushes never pair with the next frame's
  // pops.
  open_.clear();
  dropped_ = 0;
}

}  // namespace orvo
