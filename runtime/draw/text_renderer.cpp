#include "runtime/draw/text_renderer.h"

#include "runtime/draw/shaped_text.h"

namespace orvo {

struct TextRenderer::Impl {};

TextRenderer::TextRenderer() : impl_(std::make_unique<Impl>()) {}
TextRenderer::~TextRenderer() = default;
TextRenderer::TextRenderer(TextRenderer&&) noexcept = default;
TextRenderer& TextRenderer::operator=(TextRenderer&&) noexcept = default;

void TextRenderer::set_text_scale(float scale) {
  if (std::isfinite(scale) && scale > 0.0f) text_scale_ = scale;
}

TextSize TextRenderer::measure(std::string_view text, float size) { return measure_style(text, renderer_input_style(size)); }

TextSize TextRenderer::measure_style(std::string_view text, const TextStyle& style) {
  return {static_cast<float>(text.size()) * style.size * 0.6f * text_scale_, style.size * style.line_height * text_scale_};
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
  scene.text_run(TextRun{std::string(text), style, color, Point{at.x0, at.y0}, text_scale_,
                         measure_style(text, style).width, nullptr});
}

void TextRenderer::draw_text_weighted(Scene& scene, const Affine& at, std::string_view text, float size, Color color,
                                      std::uint8_t weight) {
  TextStyle style = renderer_input_style(size);
  style.weight = weight;
  draw_text_styled(scene, at, text, style, color);
}

std::string TextRenderer::elide_to_width_weighted(std::string_view text, float, std::uint8_t, double) {
  return std::string(text);
}

std::vector<float> TextRenderer::caret_positions(std::string_view, const TextStyle&) { return {0.0f}; }

bool TextRenderer::font_pinned() const { return false; }
std::string TextRenderer::font_family() const { return "DejaVu Sans"; }
TextCacheStats TextRenderer::cache_stats() const { return {}; }
std::shared_ptr<const ShapedText> TextRenderer::shape(std::string_view, const TextStyle&) { return nullptr; }

}  // namespace orvo
