#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include "runtime/draw/scene.h"
#include "runtime/draw/shaped_text.h"
#include "runtime/draw/text_renderer.h"

namespace orvo {

namespace {

void rounded_rect_path(cairo_t* cr, const Rect& given, const CornerRadii& given_radii) {
  const Rect r{std::min(given.x0, given.x1), std::min(given.y0, given.y1), std::max(given.x0, given.x1),
               std::max(given.y0, given.y1)};
  if (given_radii.is_zero()) {
    cairo_rectangle(cr, r.x0, r.y0, r.width(), r.height());
    return;
  }
  const CornerRadii k = given_radii.limited_to(r);
  constexpr double pi = std::numbers::pi;
  cairo_new_sub_path(cr);
  cairo_arc(cr, r.x1 - k.top_right, r.y0 + k.top_right, k.top_right, -pi / 2.0, 0.0);
  cairo_arc(cr, r.x1 - k.bottom_right, r.y1 - k.bottom_right, k.bottom_right, 0.0, pi / 2.0);
  cairo_arc(cr, r.x0 + k.bottom_left, r.y1 - k.bottom_left, k.bottom_left, pi / 2.0, pi);
  cairo_arc(cr, r.x0 + k.top_left, r.y0 + k.top_left, k.top_left, pi, 3.0 * pi / 2.0);
  cairo_close_path(cr);
}

void path(cairo_t* cr, const Path& p) {
  cairo_new_path(cr);
  for (const Path::Element& e : p.elements()) {
    switch (e.kind) {
      case Path::Element::Kind::Move:
        cairo_move_to(cr, e.points[0].x, e.points[0].y);
        break;
      case Path::Element::Kind::Line:
        cairo_line_to(cr, e.points[0].x, e.points[0].y);
        break;
      case Path::Element::Kind::Cubic:
        cairo_curve_to(cr, e.points[0].x, e.points[0].y, e.points[1].x, e.points[1].y, e.points[2].x, e.points[2].y);
        break;
      case Path::Element::Kind::Close:
        cairo_close_path(cr);
        break;
    }
  }
}

// Shapes runs recorded without a renderer (built by hand, as in tests).
TextRenderer& fallback_renderer() {
  thread_local TextRenderer renderer;
  return renderer;
}

class Replayer {
 public:
  Replayer(cairo_t* cr) : cr_(cr) {}

  void operator()(const FillRect& c) {
    if (suppressed_) return;
    cairo_rectangle(cr_, c.rect.x0, c.rect.y0, c.rect.width(), c.rect.height());
    source(c.color);
    cairo_fill(cr_);
  }
  void operator()(const FillRoundedRect& c) {
    if (suppressed_) return;
    rounded_rect_path(cr_, c.rect, c.radii);
    source(c.color);
    cairo_fill(cr_);
  }
  void operator()(const FillPath& c) {
    if (suppressed_) return;
    path(cr_, c.path);
    source(c.color);
    cairo_fill(cr_);
  }
  void operator()(const StrokeRect& c) {
    if (suppressed_) return;
    rounded_rect_path(cr_, c.rect, c.radii);
    stroke(c.color, c.stroke);
  }
  void operator()(const StrokeLine& c) {
    if (suppressed_) return;
    cairo_move_to(cr_, c.from.x, c.from.y);
    cairo_line_to(cr_, c.to.x, c.to.y);
    stroke(c.color, c.stroke);
  }
  void operator()(const StrokePath& c) {
    if (suppressed_) return;
    path(cr_, c.path);
    stroke(c.color, c.stroke);
  }
  void operator()(const PushClip& c) {
    if (suppressed_ || c.opacity <= 0.0f || c.rect.is_empty()) {
      ++suppressed_;
      return;
    }
    cairo_save(cr_);
    rounded_rect_path(cr_, c.rect, c.radii);
    cairo_clip(cr_);
    const bool group = c.opacity < 1.0f;
    if (group) cairo_push_group(cr_);
    layers_.push_back({group, c.opacity});
    forget_state();
  }
  void operator()(const PopClip&) { pop(); }
  void operator()(const PushTransform& c) {
    if (suppressed_ || !c.transform.is_invertible()) {
      ++suppressed_;
      return;
    }
    cairo_save(cr_);
    const cairo_matrix_t m{c.transform.xx, c.transform.yx, c.transform.xy,
                           c.transform.yy, c.transform.x0, c.transform.y0};
    cairo_transform(cr_, &m);
    layers_.push_back({false, 1.0f});
    forget_state();
  }
  void operator()(const PopTransform&) { pop(); }
  void operator()(const TextRun& c) {
    if (suppressed_) return;
    std::shared_ptr<const ShapedText> fallback;
    const ShapedText* shaped = c.shaped.get();
    if (!shaped) {
      TextRenderer& renderer = fallback_renderer();
      renderer.set_text_scale(c.text_scale);
      fallback = renderer.shape(c.text, c.style);
      shaped = fallback.get();
    }
    source(c.color);
    for (const ShapedGlyphRun& run : shaped->runs) {
      if (run.font != font_) {
        cairo_set_scaled_font(cr_, run.font);
        font_ = run.font;
      }
      glyphs_.resize(run.glyphs.size());
      for (std::size_t i = 0; i < run.glyphs.size(); ++i) {
        glyphs_[i] = {run.glyphs[i].index, run.glyphs[i].x + c.origin.x, run.glyphs[i].y + c.origin.y};
      }
      cairo_show_glyphs(cr_, glyphs_.data(), static_cast<int>(glyphs_.size()));
    }
  }

  // Closes what the scene left open.
  void finish() {
    suppressed_ = 0;
    while (!layers_.empty()) pop();
  }

 private:
  struct Layer {
    bool group;
    float opacity;
  };

  void pop() {
    if (suppressed_ > 0) {
      --suppressed_;
      return;
    }
    if (layers_.empty()) return;
    const Layer layer = layers_.back();
    layers_.pop_back();
    if (layer.group) {
      cairo_pop_group_to_source(cr_);
      cairo_paint_with_alpha(cr_, layer.opacity);
    }
    cairo_restore(cr_);
    forget_state();
  }

  // A restore brings back an earlier source and font: forget what was set.
  void forget_state() {
    color_valid_ = false;
    font_ = nullptr;
  }

  void source(Color color) {
    if (color_valid_ && color == color_) return;
    cairo_set_source_rgba(cr_, color.r, color.g, color.b, color.a);
    color_ = color;
    color_valid_ = true;
  }

  void stroke(Color color, const Stroke& s) {
    source(color);
    cairo_set_line_width(cr_, s.width);
    cairo_set_line_join(cr_, s.join == LineJoin::Round   ? CAIRO_LINE_JOIN_ROUND
                             : s.join == LineJoin::Miter ? CAIRO_LINE_JOIN_MITER
                                                         : CAIRO_LINE_JOIN_BEVEL);
    cairo_set_line_cap(cr_, s.cap == LineCap::Round  ? CAIRO_LINE_CAP_ROUND
                            : s.cap == LineCap::Butt ? CAIRO_LINE_CAP_BUTT
                                                     : CAIRO_LINE_CAP_SQUARE);
    cairo_set_dash(cr_, s.dash.empty() ? nullptr : s.dash.data(), static_cast<int>(s.dash.size()), s.dash_offset);
    cairo_stroke(cr_);
  }

  cairo_t* cr_;
  std::vector<Layer> layers_;
  std::size_t suppressed_ = 0;
  Color color_;
  bool color_valid_ = false;
  cairo_scaled_font_t* font_ = nullptr;
  std::vector<cairo_glyph_t> glyphs_;
};

}  // namespace

void replay(const Scene& scene, cairo_t* cr, double device_scale) {
  if (!std::isfinite(device_scale) || device_scale <= 0.0) return;
  cairo_save(cr);
  cairo_scale(cr, device_scale, device_scale);
  Replayer replayer(cr);
  for (const SceneCommand& command : scene.commands()) std::visit(replayer, command);
  replayer.finish();
  cairo_restore(cr);
}

}  // namespace orvo
