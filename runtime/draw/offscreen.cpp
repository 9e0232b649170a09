/*
 * Creates, owns and reads a cairo ARGB32 image that scenes are replayed onto, and turns such
 * images into PNG bytes and back. create checks the size and scale, then hands a new surface to
 * the private constructor; the renderer destroys it, and a move leaves the source with a null
 * surface so the image is freed once. render_resilient clears the image and replays a scene, and
 * pixel and PixelImage::at unpremultiply the stored words. encode_png gathers cairo's PNG stream
 * into a byte vector. decode_png feeds a span to cairo, repaints the result onto ARGB32 and copies
 * the rows into a PixelImage without stride padding.
 */
#include "runtime/draw/offscreen.h"

#include <cairo.h>

#include <cmath>
#include <cstring>
#include <utility>

namespace orvo {

namespace {

// Alpha sits in the top 8 bits of the word, then red, green and blue. A fully transparent word has
// no recoverable colour, so it returns zeros; this also avoids dividing by zero.
Rgba8 unpremultiply(std::uint32_t argb) {
  const std::uint8_t a = static_cast<std::uint8_t>(argb >> 24);
  if (a == 0) return {0, 0, 0, 0};
  auto channel = [a](std::uint32_t c) {
    // Adding a/2 before the division rounds to the nearest value: a=128, c=64 gives (16320+64)/128
    // = 128. The min keeps a channel at 255 when it exceeds alpha.
    return static_cast<std::uint8_t>(std::min<std::uint32_t>(255, (c * 255 + a / 2) / a));
  };
  return {channel((argb >> 16) & 0xff), channel((argb >> 8) & 0xff), channel(argb & 0xff), a};
}

// cairo_status_to_string gives a C string; turning it into std::string lets callers join it with
// their own text.
std::string cairo_reason(cairo_status_t status) { return cairo_status_to_string(status); }

}  // namespace

// Coordinates outside the image give an all-zero pixel. Rows are packed at `width` words each, so
// the index is y*width+x, computed in size_t.
Rgba8 PixelImage::at(std::uint32_t x, std::uint32_t y) const {
  if (x >= width || y >= height) return {};
  return unpremultiply(argb[static_cast<std::size_t>(y) * width + x]);
}

OffscreenRenderer::OffscreenRenderer(cairo_surface_t* surface, std::uint32_t width, std::uint32_t height,
                                     double device_scale)
    : surface_(surface), width_(width), height_(height), device_scale_(device_scale) {}

Expected<OffscreenRenderer, std::string> OffscreenRenderer::create(std::uint32_t width, std::uint32_t height,
                                                                   double device_scale) {
  // The size is checked before cairo sees it, and the kMaxSide bound also keeps the casts to int
  // below in range.
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) {
    return unexpected("image size " + std::to_string(width) + " x " + std::to_string(height) +
                      " is outside 1 to " + std::to_string(kMaxSide) + " pixels per side");
  }
  // The check is written as "not finite or not positive" so that NaN is refused, since NaN <= 0 is
  // false.
  if (!std::isfinite(device_scale) || device_scale <= 0.0) {
    return unexpected(std::string("the display scale must be a positive number"));
  }
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width), static_cast<int>(height));
  // On failure cairo still returns a surface, one in an error state, so the status must be read
  // and that surface destroyed too.
  if (const cairo_status_t status = cairo_surface_status(surface); status != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return unexpected(cairo_reason(status));
  }
  return OffscreenRenderer(surface, width, height, device_scale);
}

OffscreenRenderer::~OffscreenRenderer() {
  if (surface_) cairo_surface_destroy(surface_);
}

// std::exchange empties the source, so its destructor later finds a null surface and frees
// nothing.
OffscreenRenderer::OffscreenRenderer(OffscreenRenderer&& o) noexcept
    : surface_(std::exchange(o.surface_, nullptr)),
      width_(o.width_),
      height_(o.height_),
      device_scale_(o.device_scale_) {}

OffscreenRenderer& OffscreenRenderer::operator=(OffscreenRenderer&& o) noexcept {
  // Without this guard, a self-move would destroy the surface and then take back the same, now
  // freed, pointer.
  if (this != &o) {
    if (surface_) cairo_surface_destroy(surface_);
    surface_ = std::exchange(o.surface_, nullptr);
    width_ = o.width_;
    height_ = o.height_;
    device_scale_ = o.device_scale_;
  }
  return *this;
}

Expected<void, std::string> OffscreenRenderer::render_resilient(const Scene& scene, Color clear) {
  // A new context for each call means a clip, transform or error status left by an earlier replay
  // cannot carry over into this one.
  cairo_t* cr = cairo_create(surface_);
  // With SOURCE the clear colour replaces every pixel, alpha included, so a transparent clear
  // truly empties the image. OVER is set back afterwards so the scene blends normally.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgba(cr, clear.r, clear.g, clear.b, clear.a);
  cairo_paint(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  replay(scene, cr, device_scale_);
  // The error stays recorded in the context, so it must be read before cairo_destroy releases that
  // context.
  const cairo_status_t status = cairo_status(cr);
  cairo_destroy(cr);
  // Flushing makes all drawing visible in the memory that data() and pixel() read.
  cairo_surface_flush(surface_);
  if (status != CAIRO_STATUS_SUCCESS) return unexpected(cairo_reason(status));
  return {};
}

const std::uint8_t* OffscreenRenderer::data() const { return cairo_image_surface_get_data(surface_); }

std::size_t OffscreenRenderer::stride() const {
  return static_cast<std::size_t>(cairo_image_surface_get_stride(surface_));
}

Rgba8 OffscreenRenderer::pixel(std::uint32_t x, std::uint32_t y) const {
  if (x >= width_ || y >= height_) return {};
  std::uint32_t word = 0;
  // Rows are `stride` bytes apart, which may be more than width*4. memcpy reads the 4-byte word
  // without relying on the pointer's alignment.
  std::memcpy(&word, data() + y * stride() + x * 4, sizeof word);
  return unpremultiply(word);
}

Expected<std::vector<std::uint8_t>, std::string> OffscreenRenderer::encode_png() const {
  return orvo::encode_png(surface_);
}

Expected<std::vector<std::uint8_t>, std::string> encode_png(cairo_surface_t* surface) {
  if (!surface || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    return unexpected(std::string("no image to encode"));
  }
  std::vector<std::uint8_t> bytes;
  // The lambda captures nothing, so it converts to the C callback cairo expects; the vector
  // travels through `closure`, and each chunk is appended in order.
  auto write = [](void* closure, const unsigned char* data, unsigned int length) -> cairo_status_t {
    auto* out = static_cast<std::vector<std::uint8_t>*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
  };
  const cairo_status_t status = cairo_surface_write_to_png_stream(surface, write, &bytes);
  if (status != CAIRO_STATUS_SUCCESS) return unexpected("PNG encoding failed: " + cairo_reason(status));
  return bytes;
}

Expected<PixelImage, std::string> decode_png(std::span<const std::uint8_t> bytes) {
  // Reader holds the input not yet read, and each callback call removes `length` bytes from its
  // front.
  struct Reader {
    std::span<const std::uint8_t> rest;
  } reader{bytes};
  auto read = [](void* closure, unsigned char* data, unsigned int length) -> cairo_status_t {
    auto* r = static_cast<Reader*>(closure);
    // A request for more bytes than remain fails the read, so truncated input becomes a decoding
    // error instead of a read past the end.
    if (length > r->rest.size()) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, r->rest.data(), length);
    r->rest = r->rest.subspan(length);
    return CAIRO_STATUS_SUCCESS;
  };
  cairo_surface_t* decoded = cairo_image_surface_create_from_png_stream(read, &reader);
  if (const cairo_status_t status = cairo_surface_status(decoded); status != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(decoded);
    return unexpected("PNG decoding failed: " + cairo_reason(status));
  }
  const int width = cairo_image_surface_get_width(decoded);
  const int height = cairo_image_surface_get_height(decoded);
  // Whatever cairo decoded into (grey, RGB24, ARGB32) is painted onto ARGB32.
  cairo_surface_t* argb = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  // SOURCE copies the decoded pixels onto the blank ARGB32 surface. The format is converted on the
  // way, so the copy below can treat every pixel as one 32-bit word.
  cairo_t* cr = cairo_create(argb);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, decoded, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(argb);
  // The decoded surface is freed on both paths, before the status check. A failure to create
  // `argb` shows up as that surface's error status.
  cairo_surface_destroy(decoded);
  if (const cairo_status_t status = cairo_surface_status(argb); status != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(argb);
    return unexpected("PNG decoding failed: " + cairo_reason(status));
  }
  PixelImage image;
  image.width = static_cast<std::uint32_t>(width);
  image.height = static_cast<std::uint32_t>(height);
  // The copy moves width*4 bytes from each cairo row starting at y*stride, which drops the padding
  // at the row's end.
  image.argb.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  const unsigned char* data = cairo_image_surface_get_data(argb);
  const int stride = cairo_image_surface_get_stride(argb);
  for (int y = 0; y < height; ++y) {
    std::memcpy(image.argb.data() + static_cast<std::size_t>(y) * width, data + static_cast<std::size_t>(y) * stride,
                static_cast<std::size_t>(width) * 4);
  }
  cairo_surface_destroy(argb);
  return image;
}

}  // namespace orvo
