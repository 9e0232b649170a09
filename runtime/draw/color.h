// Color: RGBA with 32-bit float channels from 0 to 1, not premultiplied.
//
// Plain value. Made from 0-255 channels (rgba8) or hex (0xRRGGBB, or
// 0xRRGGBBAA with hex_rgba); with_alpha and alpha_scaled give variants.
#pragma once

#include <cmath>
#include <cstdint>

namespace orvo {

struct Color {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  float a = 1.0f;

  static constexpr Color rgba8(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) {
    return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
  }
  // 0xRRGGBB, opaque.
  static constexpr Color hex(std::uint32_t rgb) {
    return rgba8(static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                 static_cast<std::uint8_t>(rgb));
  }
  // 0xRRGGBBAA.
  static constexpr Color hex_rgba(std::uint32_t rgba) {
    return rgba8(static_cast<std::uint8_t>(rgba >> 24), static_cast<std::uint8_t>(rgba >> 16),
                 static_cast<std::uint8_t>(rgba >> 8), static_cast<std::uint8_t>(rgba));
  }

  constexpr Color with_alpha(float alpha) const { return {r, g, b, alpha}; }
  // The same colour with its alpha multiplied by `factor` ("accent at alpha x 0.15").
  constexpr Color alpha_scaled(float factor) const { return {r, g, b, a * factor}; }
  bool is_finite() const { return std::isfinite(r) && std::isfinite(g) && std::isfinite(b) && std::isfinite(a); }

  friend bool operator==(const Color&, const Color&) = default;
};

}  // namespace orvo
