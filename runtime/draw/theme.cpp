/*
 * Computes the relative luminance and contrast ratio of colours, and from them the colour of text
 * on an accent fill and the fill of a chip that is on. The member forms pass the theme's accent
 * with its text or surface colour to the static forms.
 */
#include "runtime/draw/theme.h"

#include <algorithm>
#include <cmath>

namespace orvo {

double relative_luminance(Color color) {
  auto channel = [](float c) {
    const double v = std::clamp(static_cast<double>(c), 0.0, 1.0);
    // Each channel is clamped to 0..1 and linearised; 1.0 maps to 1, so white scores 0.2126 +
    // 0.7152 + 0.0722 = 1 and black 0.
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(color.r) + 0.7152 * channel(color.g) + 0.0722 * channel(color.b);
}

double contrast_ratio(Color a, Color b) {
  const double la = relative_luminance(a);
  const double lb = relative_luminance(b);
  // The lighter colour is always on top, so argument order does not matter: white against black
  // gives 1.05 / 0.05 = 21.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

Color Colors::on_accent(Color accent, Color dark_text) {
  const Color white = Color::hex(0xffffff);
  if (contrast_ratio(white, accent) >= kMinContrast) return white;
  // Below 3.0, the candidate with the higher contrast wins, and a tie goes to dark_text.
  return contrast_ratio(dark_text, accent) >= contrast_ratio(white, accent) ? dark_text : white;
}

Color Colors::accent_chip_on(Color accent, Color ground) {
  Color chip = accent;
  // Darken in small steps; black against any light ground ends the walk.
  for (int step = 0; step < 20 && contrast_ratio(chip, ground) < kMinContrast; ++step) {
    // At most 20 steps of x0.9, leaving each channel at no less than about 0.12 of the accent's;
    // alpha stays the accent's.
    chip = Color{chip.r * 0.9f, chip.g * 0.9f, chip.b * 0.9f, accent.a};
  }
  return chip;
}

Color Colors::on_accent() const { return on_accent(accent, text); }
Color Colors::accent_chip_on() const { return accent_chip_on(accent, surface); }

namespace launch {
Theme shot_theme() { return Theme{}; }
}  // namespace launch

}  // namespace orvo
