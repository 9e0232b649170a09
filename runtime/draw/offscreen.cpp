#include "runtime/draw/offscreen.h"

#include <cairo.h>

namespace orvo {

Rgba8 PixelImage::at(std::uint32_t, std::uint32_t) const { return {}; }

OffscreenRenderer::OffscreenRenderer(cairo_surface_t* surface, std::uint32_t width, std::uint32_t height,
                                     double device_scale)
    : surface_(surface), width_(width), height_(height), device_scale_(device_scale) {}

Expected<OffscreenRenderer, std::string> OffscreenRenderer::create(std::uint32_t width, std::uint32_t height,
                                                                   double device_scale) {
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width), static_cast<int>(height));
  return OffscreenRenderer(surface, width, height, device_scale);
}

OffscreenRenderer::~OffscreenRenderer() {
  if (surface_) cairo_surface_destroy(surface_);
}
OffscreenRenderer::OffscreenRenderer(OffscreenRenderer&& o) noexcept
    : surface_(std::exchange(o.surface_, nullptr)), width_(o.width_), height_(o.height_), device_scale_(o.device_scale_) {}
OffscreenRenderer& OffscreenRenderer::operator=(OffscreenRenderer&& o) noexcept {
  if (this != &o) {
    if (surface_) cairo_surface_destroy(surface_);
    surface_ = std::exchange(o.surface_, nullptr);
    width_ = o.width_;
    height_ = o.height_;
    device_scale_ = o.device_scale_;
  }
  return *this;
}

Expected<void, std::string> OffscreenRenderer::render_resilient(const Scene& scene, Color) {
  cairo_t* cr = cairo_create(surface_);
  replay(scene, cr, device_scale_);
  cairo_destroy(cr);
  return {};
}

const std::uint8_t* OffscreenRenderer::data() const { return cairo_image_surface_get_data(surface_); }
std::size_t OffscreenRenderer::stride() const { return static_cast<std::size_t>(cairo_image_surface_get_stride(surface_)); }
Rgba8 OffscreenRenderer::pixel(std::uint32_t, std::uint32_t) const { return {}; }

Expected<std::vector<std::uint8_t>, std::string> OffscreenRenderer::encode_png() const {
  return orvo::encode_png(surface_);
}

Expected<std::vector<std::uint8_t>, std::string> encode_png(cairo_surface_t*) { return std::vector<std::uint8_t>{}; }
Expected<PixelImage, std::string> decode_png(std::span<const std::uint8_t>) { return PixelImage{}; }

}  // namespace orvo
