/*
 * Shapes single lines of text with pango over a fontconfig configuration that lists DejaVu Sans's
 * files first, and serves measurements, drawing, caret positions and elision from that one shaping
 * path. Impl owns a single font map, context and layout that every call reuses, so each read of
 * extents, runs or log attributes must follow its own set_layout, and a later call overwrites what
 * an earlier one set. shape() consults a two-generation cache before shaping, and draw_text_styled
 * hands the shared ShapedText to the scene's text runs. One UTF-8 repair buffer is shared too, so
 * views into it last only until the next set_layout.
 */
#include "runtime/draw/text_renderer.h"

#include <fontconfig/fontconfig.h>
#include <glib.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <unordered_map>

#include "runtime/draw/shaped_text.h"

namespace orvo {

namespace {

// The same name is matched through fontconfig and set on every pango font description.
constexpr const char* kFamily = "DejaVu Sans";
constexpr std::string_view kEllipsis = "\u2026";
// Entries per cache generation: a frame's labels and visible cells fit many
// times over; a text unused for two generations is shaped again.
constexpr std::size_t kCacheGeneration = 8192;

// The key of a shaped text; KeyView looks it up without copying the text.
struct KeyView {
  // Borrowed; the text must outlive the lookup that uses it.
  std::string_view text;
  TextStyle style;
  float scale = 1.0f;
};
struct Key {
  std::string text;
  TextStyle style;
  float scale = 1.0f;
  KeyView view() const { return {text, style, scale}; }
};

// is_transparent on both the hash and the equality lets the map find a KeyView directly, without
// building a std::string per lookup.
struct KeyHash {
  using is_transparent = void;
  std::size_t operator()(const KeyView& k) const {
    std::size_t h = std::hash<std::string_view>{}(k.text);
    // The hash_combine mixing step, folding each further field into the text's hash.
    auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    mix(std::hash<float>{}(k.style.size));
    mix(std::hash<float>{}(k.style.line_height));
    // Weight and italic packed into one value; 2 * weight + italic is distinct for every pair.
    mix(static_cast<std::size_t>(k.style.weight) * 2 + (k.style.italic ? 1 : 0));
    mix(std::hash<float>{}(k.scale));
    return h;
  }
  std::size_t operator()(const Key& k) const { return (*this)(k.view()); }
};
struct KeyEq {
  using is_transparent = void;
  static bool same(const KeyView& a, const KeyView& b) {
    return a.text == b.text && a.style == b.style && a.scale == b.scale;
  }
  bool operator()(const KeyView& a, const KeyView& b) const { return same(a, b); }
  bool operator()(const Key& a, const KeyView& b) const { return same(a.view(), b); }
  bool operator()(const KeyView& a, const Key& b) const { return same(a, b.view()); }
  bool operator()(const Key& a, const Key& b) const { return same(a.view(), b.view()); }
};
using Cache = std::unordered_map<Key, std::shared_ptr<const ShapedText>, KeyHash, KeyEq>;

// The files of DejaVu Sans's four faces, as the system's fontconfig finds
// them; empty when the family is not installed.
std::vector<std::string> dejavu_sans_files() {
  struct Face {
    int weight;
    int slant;
  };
  // The four faces the renderer can ask for: regular and bold, each upright and oblique.
  constexpr std::array<Face, 4> faces{{{FC_WEIGHT_REGULAR, FC_SLANT_ROMAN},
                                       {FC_WEIGHT_BOLD, FC_SLANT_ROMAN},
                                       {FC_WEIGHT_REGULAR, FC_SLANT_OBLIQUE},
                                       {FC_WEIGHT_BOLD, FC_SLANT_OBLIQUE}}};
  std::vector<std::string> files;
  for (const Face& face : faces) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(kFamily));
    FcPatternAddInteger(pattern, FC_WEIGHT, face.weight);
    FcPatternAddInteger(pattern, FC_SLANT, face.slant);
    FcPatternAddInteger(pattern, FC_WIDTH, FC_WIDTH_NORMAL);
    // Substitution fills in the defaults FcFontMatch needs for a complete pattern.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) continue;
    FcChar8* family = nullptr;
    FcChar8* file = nullptr;
    // Fontconfig answers the nearest font even when the family is absent, so a match from another
    // family is rejected here.
    if (FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch &&
        FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
        std::string_view(reinterpret_cast<const char*>(family)) == kFamily) {
      std::string path(reinterpret_cast<const char*>(file));
      // Two faces can resolve to the same file when one is missing, and each file is added only
      // once.
      if (std::find(files.begin(), files.end(), path) == files.end()) files.push_back(std::move(path));
    }
    // family and file point into match, which is why path was copied before this.
    FcPatternDestroy(match);
  }
  return files;
}

// Adds every font of the system's font directories to `config`, read from
// the system's caches where they are current. The configuration gets none
// of the system's rules (hinting, synthetic styles, aliases), so these fonts
// only serve the characters that DejaVu Sans lacks.
void add_system_fonts(FcConfig* config) {
  // Builds a small fontconfig XML document naming the system's cache directories; each path is
  // markup-escaped so any special characters in it survive the parse.
  std::string caches = "<fontconfig>";
  FcStrList* cache_dirs = FcConfigGetCacheDirs(nullptr);
  while (FcChar8* dir = cache_dirs ? FcStrListNext(cache_dirs) : nullptr) {
    gchar* escaped = g_markup_escape_text(reinterpret_cast<const char*>(dir), -1);
    caches += std::string("<cachedir>") + escaped + "</cachedir>";
    g_free(escaped);
  }
  if (cache_dirs) FcStrListDone(cache_dirs);
  caches += "</fontconfig>";
  // The last argument turns off error reporting for this parse.
  FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(caches.c_str()), FcFalse);
  FcStrList* font_dirs = FcConfigGetFontDirs(nullptr);
  while (FcChar8* dir = font_dirs ? FcStrListNext(font_dirs) : nullptr) FcConfigAppFontAddDir(config, dir);
  if (font_dirs) FcStrListDone(font_dirs);
}

// A font configuration in which DejaVu Sans's faces come first, so that no
// other installed font can change a measurement of text DejaVu Sans covers,
// followed by the system's fonts for the characters it lacks; null when the
// family is missing. Made once and kept for the life of the process.
FcConfig* make_pinned_config() {
  const std::vector<std::string> files = dejavu_sans_files();
  // Null makes Impl keep the default configuration and resolve the family by name.
  if (files.empty()) return nullptr;
  FcConfig* config = FcConfigCreate();
  for (const std::string& file : files) {
    // Failing to add any DejaVu file discards the whole configuration, so the pin holds for all
    // four faces or none.
    if (!FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(file.c_str()))) {
      FcConfigDestroy(config);
      return nullptr;
    }
  }
  // Added after the DejaVu files so those come first in the configuration.
  add_system_fonts(config);
  return config;
}

FcConfig* pinned_config() {
  // Built on the first call only; the function-local static is never destroyed.
  static FcConfig* const config = make_pinned_config();
  return config;
}

// Replaces bytes that are not UTF-8 with U+FFFD (pango needs valid text).
std::string_view valid_utf8(std::string_view text, std::string& storage) {
  // Valid text is returned as it is, without a copy.
  if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return text;
  gchar* fixed = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  // The view returned below points into storage and lasts only until storage is next assigned.
  storage = fixed;
  g_free(fixed);
  return storage;
}

}  // namespace

#if !defined(__SANITIZE_ADDRESS__) && defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang reports AddressSanitizer through __has_feature, while GCC defines __SANITIZE_ADDRESS__.
#define ORVO_DRAW_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(ORVO_DRAW_ASAN)
// Fontconfig keeps its caches and font sets for the life of the process and
// stores some of their pointers as offsets, which the leak checker cannot
// follow; every program that measures text would otherwise report them.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
// Quietly: a program's standard error stays its own.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif

struct TextRenderer::Impl {
  PangoFontMap* font_map = nullptr;
  PangoContext* context = nullptr;
  PangoLayout* layout = nullptr;
  // True only when the pinned configuration was installed into the font map.
  bool pinned = false;
  // Descriptions are cached by pixel size, weight and italic in a linear list; entries are never
  // removed and are freed in the destructor.
  struct Description {
    float pixel_size;
    std::uint8_t weight;
    bool italic;
    PangoFontDescription* description;
  };
  std::vector<Description> descriptions;
  Cache current;
  Cache previous;
  std::size_t hits = 0;
  std::size_t misses = 0;
  // Backs valid_utf8 for every set_layout call.
  std::string utf8_storage;

  Impl() {
    // A FreeType-based map, which the PANGO_FC_FONT_MAP cast below requires.
    font_map = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    if (FcConfig* config = pinned_config()) {
      pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(font_map), config);
      pinned = true;
    }
    context = pango_font_map_create_context(font_map);
    cairo_font_options_t* options = cairo_font_options_create();
    // Unhinted outlines and linear metrics: a width is the same at every
    // device scale, and the screenshots the same on every machine.
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    // Fractional glyph positions, so widths are not rounded to whole pixels.
    pango_context_set_round_glyph_positions(context, FALSE);
    layout = pango_layout_new(context);
    pango_layout_set_single_paragraph_mode(layout, TRUE);
  }

  ~Impl() {
    for (Description& d : descriptions) pango_font_description_free(d.description);
    // Released in the reverse order of creation: layout, then context, then font map.
    g_object_unref(layout);
    g_object_unref(context);
    g_object_unref(font_map);
  }

  const PangoFontDescription* description(const TextStyle& style, float scale) {
    // The font is sized in device pixels: size 12 at scale 1.5 asks for an 18 px font.
    const float pixel_size = style.size * scale;
    for (const Description& d : descriptions) {
      if (d.pixel_size == pixel_size && d.weight == style.weight && d.italic == style.italic) return d.description;
    }
    PangoFontDescription* description = pango_font_description_new();
    pango_font_description_set_family_static(description, kFamily);
    pango_font_description_set_absolute_size(description, static_cast<double>(pixel_size) * PANGO_SCALE);
    PangoWeight weight = PANGO_WEIGHT_NORMAL;
    // Weights 0 and 1 stay normal, 2 is semibold, and 3 or more is bold.
    if (style.weight == 2) weight = PANGO_WEIGHT_SEMIBOLD;
    if (style.weight >= 3) weight = PANGO_WEIGHT_BOLD;
    pango_font_description_set_weight(description, weight);
    // Oblique, matching the oblique faces the pinned configuration holds.
    pango_font_description_set_style(description, style.italic ? PANGO_STYLE_OBLIQUE : PANGO_STYLE_NORMAL);
    descriptions.push_back({pixel_size, style.weight, style.italic, description});
    return description;
  }

  // Sets the layout to the text in the style; answers the valid text used.
  std::string_view set_layout(std::string_view text, const TextStyle& style, float scale) {
    // The view may point into utf8_storage rather than into text.
    const std::string_view valid = valid_utf8(text, utf8_storage);
    pango_layout_set_font_description(layout, description(style, scale));
    pango_layout_set_text(layout, valid.data(), static_cast<int>(valid.size()));
    return valid;
  }

  // For example 12 * 1.25 * 1 gives a 15 px box.
  static float line_box_height(const TextStyle& style, float scale) { return style.size * style.line_height * scale; }

  std::shared_ptr<const ShapedText> shape_uncached(std::string_view text, const TextStyle& style, float scale) {
    set_layout(text, style, scale);
    auto shaped = std::make_shared<ShapedText>();
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    shaped->width = static_cast<float>(logical.width) / PANGO_SCALE;
    shaped->height = line_box_height(style, scale);
    // Centres pango's logical height inside the line box: a 15 px box with a 14 px logical height
    // puts its top at 0.5.
    const double top = (shaped->height - static_cast<double>(logical.height) / PANGO_SCALE) / 2.0;
    const double baseline = top + static_cast<double>(pango_layout_get_baseline(layout)) / PANGO_SCALE;
    PangoLayoutLine* line = pango_layout_get_line_readonly(layout, 0);
    double x = 0.0;
    for (GSList* l = line ? line->runs : nullptr; l; l = l->next) {
      auto* run = static_cast<PangoGlyphItem*>(l->data);
      // pango hands out the scaled font without a reference, so one is taken for the run and
      // released by ShapedText's destructor.
      cairo_scaled_font_t* font = pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(run->item->analysis.font));
      ShapedGlyphRun out;
      out.font = font ? cairo_scaled_font_reference(font) : nullptr;
      for (int i = 0; i < run->glyphs->num_glyphs; ++i) {
        const PangoGlyphInfo& info = run->glyphs->glyphs[i];
        // Empty glyphs draw nothing; a character that no installed font has
        // is drawn as the font's missing-glyph box (glyph 0).
        if (font && info.glyph != PANGO_GLYPH_EMPTY) {
          // Glyphs flagged unknown are replaced by glyph 0.
          const unsigned long glyph = (info.glyph & PANGO_GLYPH_UNKNOWN_FLAG) ? 0 : info.glyph;
          out.glyphs.push_back(cairo_glyph_t{glyph, x + static_cast<double>(info.geometry.x_offset) / PANGO_SCALE,
                                             baseline + static_cast<double>(info.geometry.y_offset) / PANGO_SCALE});
        }
        // The pen advances even past skipped glyphs, so the glyphs after them keep their
        // positions.
        x += static_cast<double>(info.geometry.width) / PANGO_SCALE;
      }
      // A run with no drawable glyph is discarded and its font reference released.
      if (out.glyphs.empty()) {
        if (out.font) cairo_scaled_font_destroy(out.font);
        continue;
      }
      shaped->runs.push_back(std::move(out));
    }
    return shaped;
  }

  std::shared_ptr<const ShapedText> shape(std::string_view text, const TextStyle& style, float scale) {
    const KeyView key{text, style, scale};
    // A hit in the current generation returns at once.
    if (auto it = current.find(key); it != current.end()) {
      ++hits;
      return it->second;
    }
    std::shared_ptr<const ShapedText> shaped;
    // A hit in the previous generation is re-added to the current one below, so text still in use
    // survives the next rotation.
    if (auto it = previous.find(key); it != previous.end()) {
      ++hits;
      shaped = it->second;
    } else {
      ++misses;
      shaped = shape_uncached(text, style, scale);
    }
    // When current is full it becomes previous and the old previous is discarded, so a text unused
    // for two rotations is shaped again; current never exceeds kCacheGeneration entries.
    if (current.size() >= kCacheGeneration) {
      previous = std::move(current);
      current = Cache{};
    }
    // The key owns its copy of the text; a text promoted from previous is shared by both
    // generations.
    current.emplace(Key{std::string(text), style, scale}, shaped);
    return shaped;
  }

  // Per-character x offsets of the layout's text (one per character plus the end).
  std::vector<float> caret_positions(std::string_view valid) {
    const long chars = g_utf8_strlen(valid.data(), static_cast<gssize>(valid.size()));
    std::vector<float> widths(static_cast<std::size_t>(std::max(chars, 0L)), 0.0f);
    PangoLayoutLine* line = pango_layout_get_line_readonly(layout, 0);
    std::vector<int> logical;
    for (GSList* l = line ? line->runs : nullptr; l; l = l->next) {
      auto* run = static_cast<PangoGlyphItem*>(l->data);
      const int n = run->item->num_chars;
      logical.assign(static_cast<std::size_t>(n), 0);
      // Gives the width of each character of the run, in pango units.
      pango_glyph_item_get_logical_widths(run, valid.data(), logical.data());
      // Converts the run's byte offset into a character index into widths.
      const long first = g_utf8_pointer_to_offset(valid.data(), valid.data() + run->item->offset);
      for (int i = 0; i < n; ++i) {
        const long index = first + i;
        if (index >= 0 && index < chars) widths[static_cast<std::size_t>(index)] = static_cast<float>(logical[i]) / PANGO_SCALE;
      }
    }
    // Running sums of the widths: widths {7, 7, 4} give positions {0, 7, 14, 18}.
    std::vector<float> positions;
    positions.reserve(widths.size() + 1);
    float x = 0.0f;
    positions.push_back(x);
    for (float w : widths) {
      x += w;
      positions.push_back(x);
    }
    return positions;
  }
};

// Defined here, where Impl is complete, since unique_ptr needs the full type to destroy it.
TextRenderer::TextRenderer() : impl_(std::make_unique<Impl>()) {}
TextRenderer::~TextRenderer() = default;
TextRenderer::TextRenderer(TextRenderer&&) noexcept = default;
TextRenderer& TextRenderer::operator=(TextRenderer&&) noexcept = default;

void TextRenderer::set_text_scale(float scale) {
  // Rejects NaN, infinities, zero and negatives; the cache key includes the scale, so a new scale
  // reshapes every text.
  if (std::isfinite(scale) && scale > 0.0f) text_scale_ = scale;
}

TextSize TextRenderer::measure(std::string_view text, float size) {
  return measure_style(text, renderer_input_style(size));
}

TextSize TextRenderer::measure_style(std::string_view text, const TextStyle& style) {
  // A size that is not positive and finite measures as zero without any shaping.
  if (!std::isfinite(style.size) || style.size <= 0.0f) return {};
  const std::shared_ptr<const ShapedText> shaped = impl_->shape(text, style, text_scale_);
  return {shaped->width, shaped->height};
}

TextSize TextRenderer::measure_weighted(std::string_view text, float size, std::uint8_t weight) {
  TextStyle style = renderer_input_style(size);
  style.weight = weight;
  return measure_style(text, style);
}

void TextRenderer::draw_text(Scene& scene, const Affine& at, std::string_view text, float size, Color color) {
  draw_text_styled(scene, at, text, renderer_input_style(size), color);
}

void TextRenderer::draw_text_styled(Scene& scene, const Affine& at, std::string_view text, const TextStyle& style,
                                    Color color) {
  // Empty text records nothing, so it is not counted as dropped.
  if (text.empty()) return;
  if (!std::isfinite(style.size) || style.size <= 0.0f || !at.is_finite()) {
    scene.text_run(TextRun{std::string(text), style, color, Point{at.x0, at.y0}, text_scale_, 0.0, nullptr});
    return;  // the scene drops (and counts) it
  }
  std::shared_ptr<const ShapedText> shaped = impl_->shape(text, style, text_scale_);
  const double width = shaped->width;
  // A pure translation places the run at the translation directly; any other transform is pushed
  // around a run drawn at the origin.
  if (at.is_translation()) {
    scene.text_run(TextRun{std::string(text), style, color, Point{at.x0, at.y0}, text_scale_, width, std::move(shaped)});
    return;
  }
  scene.push_transform(at);
  scene.text_run(TextRun{std::string(text), style, color, Point{}, text_scale_, width, std::move(shaped)});
  scene.pop_transform();
}

void TextRenderer::draw_text_weighted(Scene& scene, const Affine& at, std::string_view text, float size, Color color,
                                      std::uint8_t weight) {
  TextStyle style = renderer_input_style(size);
  style.weight = weight;
  draw_text_styled(scene, at, text, style, color);
}

std::string TextRenderer::elide_to_width_weighted(std::string_view text, float size, std::uint8_t weight,
                                                  double max_width) {
  TextStyle style = renderer_input_style(size);
  style.weight = weight;
  // The negated comparison also catches NaN.
  if (!(max_width >= 0.0)) max_width = 0.0;  // NaN and negatives fit nothing
  if (measure_style(text, style).width <= max_width) return std::string(text);
  const double ellipsis = measure_style(kEllipsis, style).width;
  // When the ellipsis alone is too wide, nothing fits.
  if (ellipsis > max_width) return {};

  const std::string_view valid = impl_->set_layout(text, style, text_scale_);
  const std::string owned(valid);  // the layout's storage is reused by later measurements
  const std::vector<float> positions = impl_->caret_positions(owned);
  int n_attrs = 0;
  // The layout still holds the original text here, so the log attributes line up with positions,
  // one entry per character plus the end.
  const PangoLogAttr* attrs = pango_layout_get_log_attrs_readonly(impl_->layout, &n_attrs);
  std::vector<bool> boundary(positions.size(), false);
  for (int i = 0; i < n_attrs && static_cast<std::size_t>(i) < boundary.size(); ++i) {
    boundary[static_cast<std::size_t>(i)] = attrs[i].is_cursor_position;
  }
  // Longest prefix first; the estimate from the caret positions is checked
  // by measuring the candidate, since kerning across the cut may differ.
  for (std::size_t chars = positions.size() - 1; chars > 0; --chars) {
    // Skips cuts inside a grapheme cluster and prefixes whose estimated width plus the ellipsis is
    // already too wide.
    if (!boundary[chars] || positions[chars] + ellipsis > max_width) continue;
    // Converts the character count into a byte offset for the cut.
    const char* end = g_utf8_offset_to_pointer(owned.data(), static_cast<glong>(chars));
    std::string candidate(owned.data(), static_cast<std::size_t>(end - owned.data()));
    candidate += kEllipsis;
    // Measured without the cache: elided candidates are rarely asked for again.
    impl_->set_layout(candidate, style, text_scale_);
    PangoRectangle logical;
    pango_layout_get_extents(impl_->layout, nullptr, &logical);
    // The first measured candidate that fits is the longest one; the loop stops above zero
    // characters, leaving the bare ellipsis as the last answer.
    if (static_cast<double>(logical.width) / PANGO_SCALE <= max_width) return candidate;
  }
  return std::string(kEllipsis);
}

std::vector<float> TextRenderer::caret_positions(std::string_view text, const TextStyle& style) {
  // Invalid sizes still answer the single start position.
  if (!std::isfinite(style.size) || style.size <= 0.0f) return {0.0f};
  const std::string_view valid = impl_->set_layout(text, style, text_scale_);
  const std::string owned(valid);
  return impl_->caret_positions(owned);
}

bool TextRenderer::font_pinned() const { return impl_->pinned; }

std::string TextRenderer::font_family() const {
  // Loads the 12 px regular description and asks the font map which font it resolves to, so a
  // missing DejaVu Sans shows as the substitute family.
  const PangoFontDescription* description = impl_->description(renderer_input_style(12.0f), 1.0f);
  PangoFont* font = pango_font_map_load_font(impl_->font_map, impl_->context, description);
  if (!font) return {};
  PangoFontDescription* loaded = pango_font_describe(font);
  // The loaded description may have no family set, which answers the empty string.
  std::string family = pango_font_description_get_family(loaded) ? pango_font_description_get_family(loaded) : "";
  pango_font_description_free(loaded);
  g_object_unref(font);
  return family;
}

TextCacheStats TextRenderer::cache_stats() const {
  // A text promoted from previous is counted in both generations, so entries can exceed the number
  // of distinct texts.
  return {impl_->hits, impl_->misses, impl_->current.size() + impl_->previous.size()};
}

// Uses the current text scale and the same cache, so the result is the ShapedText that drawn runs
// share.
std::shared_ptr<const ShapedText> TextRenderer::shape(std::string_view text, const TextStyle& style) {
  return impl_->shape(text, style, text_scale_);
}

}  // namespace orvo
