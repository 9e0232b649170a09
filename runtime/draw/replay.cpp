/*
 * Replays a Scene's command list onto a cairo context. replay saves the context, scales it to
 * device pixels and visits each command with a Replayer. The Replayer keeps a stack of layers for
 * clips and transforms, and a counter for layers that draw nothing. It also caches the current
 * source colour and scaled font, so repeated cairo calls are skipped. Before each PushClip,
 * clip_is_redundant looks ahead to decide whether the clip can be skipped. finish closes layers
 * the scene left open, and the outer restore returns cr to its earlier state. Buffers are reused
 * per thread.
 */
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <utility>

#include "runtime/draw/scene.h"
#include "runtime/draw/shaped_text.h"
#include "runtime/draw/text_renderer.h"

namespace orvo {

namespace {

void rounded_rect_path(cairo_t* cr, const Rect& given, const CornerRadii& given_radii) {
  // Swapped corners are normalised so that width and height are never negative.
  const Rect r{std::min(given.x0, given.x1), std::min(given.y0, given.y1), std::max(given.x0, given.x1),
               std::max(given.y0, given.y1)};
  if (given_radii.is_zero()) {
    cairo_rectangle(cr, r.x0, r.y0, r.width(), r.height());
    return;
  }
  const CornerRadii k = given_radii.limited_to(r);
  constexpr double pi = std::numbers::pi;
  // A new sub-path keeps the first arc from being joined by a line to any earlier current point.
  // The arcs run clockwise from the top-right corner; angle -pi/2 points up in cairo's y-down
  // space.
  cairo_new_sub_path(cr);
  cairo_arc(cr, r.x1 - k.top_right, r.y0 + k.top_right, k.top_right, -pi / 2.0, 0.0);
  cairo_arc(cr, r.x1 - k.bottom_right, r.y1 - k.bottom_right, k.bottom_right, 0.0, pi / 2.0);
  cairo_arc(cr, r.x0 + k.bottom_left, r.y1 - k.bottom_left, k.bottom_left, pi / 2.0, pi);
  cairo_arc(cr, r.x0 + k.top_left, r.y0 + k.top_left, k.top_left, pi, 3.0 * pi / 2.0);
  cairo_close_path(cr);
}

void path(cairo_t* cr, const Path& p) {
  // Starts an empty path so only these elements define the shape.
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
  // Each thread gets its own renderer, created on first use.
  thread_local TextRenderer renderer;
  return renderer;
}

// Whether a clip can be left out: the commands up to its pop (a few at
// most) are fills and text runs that lie inside it anyway. Cell texts that
// fit their cells are the common case, and a clip costs cairo a mask.
bool clip_is_redundant(const std::vector<SceneCommand>& commands, std::size_t push) {
  const auto& clip = std::get<PushClip>(commands[push]);
  // A translucent clip needs a group composited at its opacity, and rounded corners cut more than
  // the rectangle does, so neither is ever skipped.
  if (clip.opacity < 1.0f || !clip.radii.is_zero()) return false;
  const Rect& r = clip.rect;
  constexpr std::size_t kLookahead = 8;
  // Only the next 8 commands are examined. If the pop is not among them, or any stroke, path, clip
  // or transform comes first, the clip is kept.
  for (std::size_t i = push + 1; i < commands.size() && i <= push + kLookahead; ++i) {
    const SceneCommand& c = commands[i];
    if (std::holds_alternative<PopClip>(c)) return true;
    if (const auto* fill = std::get_if<FillRect>(&c)) {
      if (fill->rect.x0 < r.x0 || fill->rect.y0 < r.y0 || fill->rect.x1 > r.x1 || fill->rect.y1 > r.y1) return false;
      continue;
    }
    if (const auto* run = std::get_if<TextRun>(&c)) {
      if (!run->shaped) return false;  // its extent is known only once shaped
      // Glyph ink may stray a little past the advance (italic overhangs).
      const double pixel_size = static_cast<double>(run->style.size) * run->text_scale;
      // The margin is at least one pixel. Example: size 12 at scale 2 is 24 pixels, giving a
      // margin of 3.6. It applies horizontally only; vertically the shaped height must fit.
      const double margin = std::max(1.0, 0.15 * pixel_size);
      if (run->origin.x - margin < r.x0 || run->origin.x + run->shaped->width + margin > r.x1 ||
          run->origin.y < r.y0 || run->origin.y + run->shaped->height > r.y1) {
        return false;
      }
      continue;
    }
    return false;
  }
  return false;
}

// group means a cairo group was pushed and must be composited at opacity on pop. elided means no
// save was done, so the pop must not restore.
struct Layer {
  bool group;
  float opacity;
  bool elided;  // nothing was pushed to cairo
};

// Storage reused by every replay on a thread, so that a steady frame allocates nothing.
struct ReplayBuffers {
  std::vector<Layer> layers;
  std::vector<cairo_glyph_t> glyphs;
};

class Replayer {
 public:
  // The layer stack starts empty for each replay; the vectors keep their capacity.
  Replayer(cairo_t* cr, ReplayBuffers& buffers) : cr_(cr), layers_(buffers.layers), glyphs_(buffers.glyphs) {
    layers_.clear();
  }

  // Marks the next PushClip as one that needs no cairo clip.
  void elide_next_clip() { elide_next_clip_ = true; }

  void operator()(const FillRect& c) {
    // Every drawing command returns early while any enclosing layer is suppressed.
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
    // A solid horizontal or vertical line is filled as its rectangle, which
    // cairo composites without tessellating; round caps are drawn square
    // (they differ only in the coverage of the end pixels' corners).
    if (c.stroke.dash.empty() && (c.from.x == c.to.x || c.from.y == c.to.y)) {
      const double half = c.stroke.width / 2.0;
      // Example: a horizontal line from (0,10) to (20,10), width 2, square or round cap: half and
      // cap are 1, so the rectangle is x -1..21, y 9..11.
      const double cap = c.stroke.cap == LineCap::Butt ? 0.0 : half;
      const double x0 = std::min(c.from.x, c.to.x), x1 = std::max(c.from.x, c.to.x);
      const double y0 = std::min(c.from.y, c.to.y), y1 = std::max(c.from.y, c.to.y);
      // A zero-length line takes this branch. It becomes a square of side 2×cap, or nothing with
      // butt caps.
      if (c.from.y == c.to.y) {
        cairo_rectangle(cr_, x0 - cap, y0 - half, x1 - x0 + 2.0 * cap, c.stroke.width);
      } else {
        cairo_rectangle(cr_, x0 - half, y0 - cap, c.stroke.width, y1 - y0 + 2.0 * cap);
      }
      source(c.color);
      cairo_fill(cr_);
      return;
    }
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
    // The flag is consumed even when this push is suppressed, so it never carries over to a later
    // clip.
    const bool elide = std::exchange(elide_next_clip_, false);
    // Zero opacity or an empty rectangle hides everything up to the pop. Inside a suppressed
    // layer, each nested push only counts, so the pops stay balanced.
    if (suppressed_ || c.opacity <= 0.0f || c.rect.is_empty()) {
      ++suppressed_;
      return;
    }
    if (elide) {
      // An elided layer is still pushed so its pop finds a matching entry.
      layers_.push_back({false, 1.0f, true});
      return;
    }
    // The clip is set after the save so the restore at pop removes it. The group is pushed after
    // the clip so the group's contents are clipped too.
    cairo_save(cr_);
    rounded_rect_path(cr_, c.rect, c.radii);
    cairo_clip(cr_);
    const bool group = c.opacity < 1.0f;
    if (group) cairo_push_group(cr_);
    layers_.push_back({group, c.opacity, false});
    forget_state();
  }
  void operator()(const PopClip&) { pop(); }
  void operator()(const PushTransform& c) {
    // This covers the all-zero transform Scene records for non-finite input, whose determinant is
    // 0.
    if (suppressed_ || !c.transform.is_invertible()) {
      ++suppressed_;
      return;
    }
    cairo_save(cr_);
    // cairo_matrix_t takes xx, yx, xy, yy, x0, y0 in that order, which matches Affine's fields.
    const cairo_matrix_t m{c.transform.xx, c.transform.yx, c.transform.xy,
                           c.transform.yy, c.transform.x0, c.transform.y0};
    cairo_transform(cr_, &m);
    layers_.push_back({false, 1.0f, false});
    forget_state();
  }
  void operator()(const PopTransform&) { pop(); }
  void operator()(const TextRun& c) {
    if (suppressed_) return;
    // Keeps a fallback shaping alive until every glyph run below has been shown.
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
      // The scaled font is set only when it differs from the last one set since the most recent
      // layer boundary.
      if (run.font != font_) {
        cairo_set_scaled_font(cr_, run.font);
        font_ = run.font;
      }
      // The glyph buffer is reused across runs and replays. Each position is offset by the run's
      // origin.
      glyphs_.resize(run.glyphs.size());
      for (std::size_t i = 0; i < run.glyphs.size(); ++i) {
        glyphs_[i] = {run.glyphs[i].index, run.glyphs[i].x + c.origin.x, run.glyphs[i].y + c.origin.y};
      }
      cairo_show_glyphs(cr_, glyphs_.data(), static_cast<int>(glyphs_.size()));
    }
  }

  // Closes what the scene left open.
  void finish() {
    // Suppressed layers never touched cairo, so they are dropped and only real layers are unwound.
    suppressed_ = 0;
    while (!layers_.empty()) pop();
  }

 private:
  void pop() {
    // Inside a suppressed layer a pop only lowers the count. A pop with an empty stack is ignored.
    if (suppressed_ > 0) {
      --suppressed_;
      return;
    }
    if (layers_.empty()) return;
    const Layer layer = layers_.back();
    layers_.pop_back();
    if (layer.elided) return;
    // The group is composited at its opacity before the restore. The restore then removes the
    // clip.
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
    // Skips the cairo call when the colour is unchanged since the last layer boundary.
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
    // Every stroke sets the full line state because cairo keeps it between strokes. An empty dash
    // passes no entries, which turns dashing off.
    cairo_set_dash(cr_, s.dash.empty() ? nullptr : s.dash.data(), static_cast<int>(s.dash.size()), s.dash_offset);
    cairo_stroke(cr_);
  }

  cairo_t* cr_;
  std::vector<Layer>& layers_;
  // Pushes seen inside a suppressed layer, the suppressing push included.
  std::size_t suppressed_ = 0;
  Color color_;
  bool color_valid_ = false;
  cairo_scaled_font_t* font_ = nullptr;
  std::vector<cairo_glyph_t>& glyphs_;
  bool elide_next_clip_ = false;
};

}  // namespace

void replay(const Scene& scene, cairo_t* cr, double device_scale) {
  // A non-finite or non-positive scale draws nothing and leaves cr untouched.
  if (!std::isfinite(device_scale) || device_scale <= 0.0) return;
  cairo_save(cr);
  cairo_scale(cr, device_scale, device_scale);
  thread_local ReplayBuffers buffers;
  Replayer replayer(cr, buffers);
  const std::vector<SceneCommand>& commands = scene.commands();
  for (std::size_t i = 0; i < commands.size(); ++i) {
    // The lookahead runs before the visit so the flag applies to this very push.
    if (std::holds_alternative<PushClip>(commands[i]) && clip_is_redundant(commands, i)) replayer.elide_next_clip();
    std::visit(replayer, commands[i]);
  }
  replayer.finish();
  cairo_restore(cr);
}

}  // namespace orvo
