// TextRenderer: measures and draws single lines of text with pango, in one
// pinned font family (DejaVu Sans: its regular, bold, oblique and bold
// oblique faces from fonts-dejavu-core and fonts-dejavu-extra), so that
// widths are the same on every machine that has them. Characters DejaVu Sans
// lacks come from the other installed fonts, and one that no font has is
// drawn as the missing-glyph box.
//
// Sizes are logical pixels; every measurement and drawing is at the
// renderer's text scale (set_text_scale). A line box is size x line height
// factor x text scale high (12.5, 15 and 17.5 for sizes 10, 12 and 14 at
// scale 1) and a text is drawn with the top-left of its line box at the
// given translation. Hinting is off, so metrics never depend on the output
// device. Shaped text is cached by (text, style, scale): measuring the same
// label every frame costs a lookup, and the scene's text runs share the
// shaped glyphs with the cache, so replay does no shaping.
//
// Owns its pango font map and context; not copyable; main thread only.
// Nothing fails: without DejaVu Sans the renderer asks fontconfig for the
// family by name and font_pinned() answers false.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/draw/scene.h"
#include "runtime/draw/text_style.h"

namespace orvo {

struct TextSize {
  float width = 0.0f;
  float height = 0.0f;
  friend bool operator==(const TextSize&, const TextSize&) = default;
};

struct TextCacheStats {
  std::size_t hits = 0;
  std::size_t misses = 0;
  std::size_t entries = 0;
};

class TextRenderer {
 public:
  TextRenderer();
  ~TextRenderer();
  TextRenderer(const TextRenderer&) = delete;
  TextRenderer& operator=(const TextRenderer&) = delete;
  TextRenderer(TextRenderer&&) noexcept;
  TextRenderer& operator=(TextRenderer&&) noexcept;

  // A style of `size` with the line height factor 1.25, regular and upright.
  static TextStyle renderer_input_style(float size) { return orvo::renderer_input_style(size); }

  // Scales every later measurement and drawing; a value that is not finite
  // and positive is ignored.
  void set_text_scale(float scale);
  float text_scale() const { return text_scale_; }

  TextSize measure(std::string_view text, float size);
  TextSize measure_style(std::string_view text, const TextStyle& style);
  TextSize measure_weighted(std::string_view text, float size, std::uint8_t weight);

  // Records the text into `scene` with the top-left of its line box at the
  // transform's translation (a transform that is more than a translation is
  // pushed around the run).
  void draw_text(Scene& scene, const Affine& at, std::string_view text, float size, Color color);
  void draw_text_styled(Scene& scene, const Affine& at, std::string_view text, const TextStyle& style, Color color);
  void draw_text_weighted(Scene& scene, const Affine& at, std::string_view text, float size, Color color,
                          std::uint8_t weight);

  // The text when it fits in `max_width`, else its longest prefix ending on
  // a grapheme boundary followed by "…" that fits; "…" alone when no prefix
  // fits, and the empty text when not even that fits.
  std::string elide_to_width_weighted(std::string_view text, float size, std::uint8_t weight, double max_width);

  // The x offset of every character boundary of `text` in one layout pass:
  // one entry per Unicode character plus one for the end (0 first). A
  // boundary inside a grapheme cluster gets the cluster's position.
  std::vector<float> caret_positions(std::string_view text, const TextStyle& style);

  // Whether the font family in use is the pinned DejaVu Sans.
  bool font_pinned() const;
  std::string font_family() const;
  TextCacheStats cache_stats() const;
  // The shaped form of a text, shared with the cache (used by replay).
  std::shared_ptr<const ShapedText> shape(std::string_view text, const TextStyle& style);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  float text_scale_ = 1.0f;
};

}  // namespace orvo
