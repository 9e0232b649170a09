// OffscreenRenderer: a cairo ARGB32 image that a Scene is replayed onto,
// for the screenshot mode, the window's frame and tests; encode_png and
// decode_png turn images into PNG bytes and back through cairo.
//
// The image is `width` x `height` device pixels; the scene's logical pixels
// are scaled by the device scale. Owns its cairo surface; not copyable;
// main thread only. Failures are returned as texts, never thrown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "runtime/base/result.h"
#include "runtime/draw/color.h"
#include "runtime/draw/scene.h"

typedef struct _cairo_surface cairo_surface_t;

namespace orvo {

// One pixel, not premultiplied, 0-255 channels.
struct Rgba8 {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
  friend bool operator==(const Rgba8&, const Rgba8&) = default;
};

// A decoded image: premultiplied native-endian ARGB32 words, row by row.
struct PixelImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint32_t> argb;
  Rgba8 at(std::uint32_t x, std::uint32_t y) const;
};

class OffscreenRenderer {
 public:
  // The largest width or height accepted.
  static constexpr std::uint32_t kMaxSide = 16384;

  // Fails for a side of 0 or above kMaxSide, a device scale that is not
  // finite and positive, or a surface cairo cannot make.
  [[nodiscard]] static Expected<OffscreenRenderer, std::string> create(std::uint32_t width, std::uint32_t height,
                                                                       double device_scale = 1.0);
  ~OffscreenRenderer();
  OffscreenRenderer(OffscreenRenderer&& other) noexcept;
  OffscreenRenderer& operator=(OffscreenRenderer&& other) noexcept;
  OffscreenRenderer(const OffscreenRenderer&) = delete;
  OffscreenRenderer& operator=(const OffscreenRenderer&) = delete;

  // Clears the image to `clear` and replays the scene on a fresh cairo
  // context, so a failure of one render cannot spoil the next. An error
  // answers cairo's reason; the image then holds what was drawn until then.
  Expected<void, std::string> render_resilient(const Scene& scene, Color clear = Color::hex(0xffffff));

  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  double device_scale() const { return device_scale_; }
  // The pixels: premultiplied native-endian ARGB32, `stride` bytes per row.
  const std::uint8_t* data() const;
  std::size_t stride() const;
  cairo_surface_t* surface() const { return surface_; }
  Rgba8 pixel(std::uint32_t x, std::uint32_t y) const;

  // The image as PNG bytes.
  [[nodiscard]] Expected<std::vector<std::uint8_t>, std::string> encode_png() const;

 private:
  OffscreenRenderer(cairo_surface_t* surface, std::uint32_t width, std::uint32_t height, double device_scale);
  cairo_surface_t* surface_ = nullptr;
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
  double device_scale_ = 1.0;
};

// Encodes a cairo image surface as PNG bytes.
[[nodiscard]] Expected<std::vector<std::uint8_t>, std::string> encode_png(cairo_surface_t* surface);
// Decodes PNG bytes (any PNG cairo reads) into ARGB32 pixels.
[[nodiscard]] Expected<PixelImage, std::string> decode_png(std::span<const std::uint8_t> bytes);

}  // namespace orvo
