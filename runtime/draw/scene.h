// Scene: a recorded display list of 2-D drawing commands, replayed onto cairo.
//
// Drawing code appends commands and returns; nothing is drawn until replay,
// so tests read the list (rectangles, colours, texts) without pixels. The
// commands are a std::variant of plain records: fills of rectangles, rounded
// rectangles and paths; strokes of rectangles, lines and paths (width, joins,
// caps, dashes); clip layers with an opacity; affine transforms; text runs.
//
// Geometry with a non-finite number (NaN, infinity) is dropped when it is
// recorded and counted in dropped(); a clip or transform that cannot be
// honoured is still recorded (so pushes and pops stay paired) as one that
// shows nothing. Pops without a push are ignored; replay closes pushes left
// open. A Scene owns its commands; clear() keeps the capacity, so a scene
// reused frame after frame stops allocating. Main thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "runtime/draw/color.h"
#include "runtime/draw/geometry.h"
#include "runtime/draw/text_style.h"

typedef struct _cairo cairo_t;

namespace orvo {

// x' = xx x + xy y + x0, y' = yx x + yy y + y0 (cairo's convention).
struct Affine {
  double xx = 1.0, yx = 0.0, xy = 0.0, yy = 1.0, x0 = 0.0, y0 = 0.0;

  static Affine identity() { return {}; }
  static Affine translate(double x, double y) { return {1.0, 0.0, 0.0, 1.0, x, y}; }
  static Affine scale(double sx, double sy) { return {sx, 0.0, 0.0, sy, 0.0, 0.0}; }
  // This transform applied after `inner`: (this * inner)(p) = this(inner(p)).
  Affine then(const Affine& outer) const;
  // Translated by (x, y) in this transform's own (inner) coordinates.
  Affine pre_translate(double x, double y) const { return translate(x, y).then(*this); }
  Point apply(Point p) const { return {xx * p.x + xy * p.y + x0, yx * p.x + yy * p.y + y0}; }
  bool is_translation() const { return xx == 1.0 && yx == 0.0 && xy == 0.0 && yy == 1.0; }
  bool is_finite() const;
  bool is_invertible() const;
  friend bool operator==(const Affine&, const Affine&) = default;
};

// Corner radii, clockwise from the top-left.
struct CornerRadii {
  double top_left = 0.0, top_right = 0.0, bottom_right = 0.0, bottom_left = 0.0;
  static CornerRadii uniform(double r) { return {r, r, r, r}; }
  bool is_zero() const { return top_left == 0.0 && top_right == 0.0 && bottom_right == 0.0 && bottom_left == 0.0; }
  bool is_finite() const;
  // Each radius limited to 0 ..= half the smaller side of `rect`.
  CornerRadii limited_to(const Rect& rect) const;
  friend bool operator==(const CornerRadii&, const CornerRadii&) = default;
};

enum class LineJoin : std::uint8_t { Round, Miter, Bevel };
enum class LineCap : std::uint8_t { Round, Butt, Square };

struct Stroke {
  double width = 1.0;
  LineJoin join = LineJoin::Round;
  LineCap cap = LineCap::Round;
  std::vector<double> dash;  // on, off, ...; empty for a solid line
  double dash_offset = 0.0;

  static Stroke solid(double width) { return Stroke{width, LineJoin::Round, LineCap::Round, {}, 0.0}; }
  static Stroke dashed(double width, std::vector<double> pattern, double offset = 0.0) {
    return Stroke{width, LineJoin::Round, LineCap::Round, std::move(pattern), offset};
  }
  // Finite positive width; a dash of finite non-negative entries, not all zero.
  bool is_valid() const;
  friend bool operator==(const Stroke&, const Stroke&) = default;
};

// A path of move, line and cubic segments.
class Path {
 public:
  struct Element {
    enum class Kind : std::uint8_t { Move, Line, Cubic, Close };
    Kind kind = Kind::Move;
    std::array<Point, 3> points{};  // Move and Line use [0]; Cubic: two controls and the end
    friend bool operator==(const Element&, const Element&) = default;
  };

  Path& move_to(Point p);
  Path& line_to(Point p);
  Path& cubic_to(Point c1, Point c2, Point end);
  Path& close();

  const std::vector<Element>& elements() const { return elements_; }
  bool empty() const { return elements_.empty(); }
  bool is_finite() const;
  friend bool operator==(const Path&, const Path&) = default;

 private:
  std::vector<Element> elements_;
};

// Text shaped once by the text renderer: glyphs and their fonts, opaque here.
struct ShapedText;

// --- the commands ---
struct FillRect {
  Rect rect;
  Color color;
  friend bool operator==(const FillRect&, const FillRect&) = default;
};
struct FillRoundedRect {
  Rect rect;
  CornerRadii radii;  // as given; limited to half the smaller side when drawn
  Color color;
  friend bool operator==(const FillRoundedRect&, const FillRoundedRect&) = default;
};
struct FillPath {
  Path path;
  Color color;
  friend bool operator==(const FillPath&, const FillPath&) = default;
};
// A plain rectangle when the radii are zero.
struct StrokeRect {
  Rect rect;
  CornerRadii radii;
  Color color;
  Stroke stroke;
  friend bool operator==(const StrokeRect&, const StrokeRect&) = default;
};
struct StrokeLine {
  Point from;
  Point to;
  Color color;
  Stroke stroke;
  friend bool operator==(const StrokeLine&, const StrokeLine&) = default;
};
struct StrokePath {
  Path path;
  Color color;
  Stroke stroke;
  friend bool operator==(const StrokePath&, const StrokePath&) = default;
};
// Everything until the matching PopClip is clipped to the (rounded) rectangle
// and composited with `opacity` (0 to 1).
struct PushClip {
  Rect rect;
  CornerRadii radii;
  float opacity = 1.0f;
  friend bool operator==(const PushClip&, const PushClip&) = default;
};
struct PopClip {
  friend bool operator==(const PopClip&, const PopClip&) = default;
};
// Everything until the matching PopTransform is drawn through `transform`
// (after the transforms already pushed).
struct PushTransform {
  Affine transform;
  friend bool operator==(const PushTransform&, const PushTransform&) = default;
};
struct PopTransform {
  friend bool operator==(const PopTransform&, const PopTransform&) = default;
};
// One line of text; `origin` is the top-left of its line box, which is
// style.size x style.line_height x text_scale high. `shaped` is the renderer's
// shaped form (shared with its cache); a run without one is shaped at replay.
struct TextRun {
  std::string text;
  TextStyle style;
  Color color;
  Point origin;
  float text_scale = 1.0f;
  double width = 0.0;  // measured advance at the text scale
  std::shared_ptr<const ShapedText> shaped;
  // Compares what is drawn, not the shared shaping.
  friend bool operator==(const TextRun& a, const TextRun& b) {
    return a.text == b.text && a.style == b.style && a.color == b.color && a.origin == b.origin &&
           a.text_scale == b.text_scale;
  }
};

using SceneCommand = std::variant<FillRect, FillRoundedRect, FillPath, StrokeRect, StrokeLine, StrokePath, PushClip,
                                  PopClip, PushTransform, PopTransform, TextRun>;

class Scene {
 public:
  void fill_rect(const Rect& rect, Color color);
  void fill_rounded_rect(const Rect& rect, double radius, Color color);
  void fill_rounded_rect(const Rect& rect, const CornerRadii& radii, Color color);
  void fill_path(Path path, Color color);
  void stroke_rect(const Rect& rect, Color color, Stroke stroke);
  void stroke_rounded_rect(const Rect& rect, double radius, Color color, Stroke stroke);
  void stroke_rounded_rect(const Rect& rect, const CornerRadii& radii, Color color, Stroke stroke);
  void stroke_line(Point from, Point to, Color color, Stroke stroke);
  void stroke_path(Path path, Color color, Stroke stroke);

  void push_clip(const Rect& rect, float opacity = 1.0f);
  void push_clip(const Rect& rect, const CornerRadii& radii, float opacity = 1.0f);
  void pop_clip();
  void push_transform(const Affine& transform);
  void pop_transform();

  // Normally called by TextRenderer::draw_text*, which shapes and measures.
  void text_run(TextRun run);

  const std::vector<SceneCommand>& commands() const { return commands_; }
  std::size_t size() const { return commands_.size(); }
  bool empty() const { return commands_.empty(); }
  // Commands refused for non-finite geometry, a bad stroke or an unmatched pop.
  std::size_t dropped() const { return dropped_; }
  // Layers (clips and transforms) pushed and not yet popped.
  std::size_t open_layers() const { return open_.size(); }
  // Forgets the commands, keeping the storage.
  void clear();

 private:
  enum class Layer : std::uint8_t { Clip, Transform };
  void pop(Layer layer);

  std::vector<SceneCommand> commands_;
  std::vector<Layer> open_;
  std::size_t dropped_ = 0;
};

// Draws the scene onto `cr`, whose user space is taken as logical pixels
// scaled by `device_scale` (applied here). The cairo state is saved and
// restored around the replay; the context never enters an error state
// through a command of the scene.
void replay(const Scene& scene, cairo_t* cr, double device_scale);

}  // namespace orvo
