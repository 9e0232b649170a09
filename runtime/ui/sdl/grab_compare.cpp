// grab_compare: compares a window grab (an xwd file) with a PNG file, for the
// window test under Xvfb.
//
//   grab_compare GRAB.xwd IMAGE.png MAX_FRACTION
//
// Prints both sizes and the fraction of pixels whose colour differs by more
// than 32 in any channel; exits 0 when the sizes are equal and the fraction
// is at most MAX_FRACTION, 1 when not, 2 when a file cannot be read.
// Reads ZPixmap xwd files of 24 or 32 bits per pixel (what Xvfb's
// 24-bit screens give).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "runtime/draw/offscreen.h"

namespace {

// Both inputs are reduced to this form so that their pixels compare index by index, row by row
// from the top.
struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint32_t> rgb;  // 0x00RRGGBB
};

std::optional<std::string> read_all(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Reads four bytes at `at`, most significant first: 00 00 00 07 gives 7. The caller must make sure
// the four bytes exist.
std::uint32_t big_endian(const std::string& bytes, std::size_t at) {
  auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])); };
  return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

// Counts the mask's trailing zero bits, so 0x00FF0000 gives 16 and moves that channel into the low
// byte. A zero mask gives 0.
int shift_of(std::uint32_t mask) {
  int shift = 0;
  while (mask && !(mask & 1)) mask >>= 1, ++shift;
  return shift;
}

std::optional<Image> read_xwd(const std::string& bytes) {
  // The 25 four-byte header fields take 100 bytes, and shorter input is refused before any of them
  // is read.
  if (bytes.size() < 100) return std::nullopt;
  std::uint32_t field[25];
  for (int i = 0; i < 25; ++i) field[i] = big_endian(bytes, 4 * static_cast<std::size_t>(i));
  const std::uint32_t header_size = field[0], format = field[2], width = field[4], height = field[5];
  const std::uint32_t byte_order = field[7], bits_per_pixel = field[11], bytes_per_line = field[12];
  const std::uint32_t red = field[14], green = field[15], blue = field[16], colors = field[19];
  // Any other header returns no image, which main reports as unreadable with exit code 2.
  if (field[1] != 7 || format != 2 || (bits_per_pixel != 32 && bits_per_pixel != 24)) return std::nullopt;
  // Pixel data follows the header and 12 bytes per colour map entry. A 104-byte header with 256
  // colours starts the pixels at 104 + 3072 = 3176.
  const std::size_t start = header_size + 12ull * colors;
  if (bytes.size() < start + static_cast<std::size_t>(bytes_per_line) * height) return std::nullopt;
  Image image{width, height, {}};
  image.rgb.reserve(static_cast<std::size_t>(width) * height);
  // Each pixel takes three or four bytes, and rows are bytes_per_line apart.
  const std::size_t step = bits_per_pixel / 8;
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) {
      std::size_t at = start + static_cast<std::size_t>(y) * bytes_per_line + x * step;
      std::uint32_t pixel = 0;
      for (std::size_t i = 0; i < step; ++i) {
        auto byte = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i]));
        // With byte order 0 the first byte is lowest, so bytes 11 22 33 give 0x332211. Otherwise
        // they give 0x112233.
        pixel |= byte_order == 0 ? byte << (8 * i) : byte << (8 * (step - 1 - i));
      }
      std::uint32_t r = (pixel & red) >> shift_of(red), g = (pixel & green) >> shift_of(green),
                    b = (pixel & blue) >> shift_of(blue);
      image.rgb.push_back(r << 16 | g << 8 | b);
    }
  return image;
}

// Alpha is dropped, so only the colour channels are compared.
std::optional<Image> read_png(const std::string& bytes) {
  auto decoded = orvo::decode_png(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  if (!decoded) return std::nullopt;
  Image image{decoded->width, decoded->height, {}};
  for (std::uint32_t y = 0; y < image.height; ++y)
    for (std::uint32_t x = 0; x < image.width; ++x) {
      orvo::Rgba8 p = decoded->at(x, y);
      image.rgb.push_back(std::uint32_t{p.r} << 16 | std::uint32_t{p.g} << 8 | p.b);
    }
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: grab_compare GRAB.xwd IMAGE.png MAX_FRACTION\n");
    return 2;
  }
  auto grab_bytes = read_all(argv[1]);
  auto png_bytes = read_all(argv[2]);
  std::optional<Image> grab = grab_bytes ? read_xwd(*grab_bytes) : std::nullopt;
  std::optional<Image> png = png_bytes ? read_png(*png_bytes) : std::nullopt;
  // A file that cannot be opened and one that cannot be decoded both end here. When both fail, the
  // grab is named.
  if (!grab || !png) {
    std::fprintf(stderr, "grab_compare: cannot read %s\n", !grab ? argv[1] : argv[2]);
    return 2;
  }
  std::printf("grab %ux%u, image %ux%u\n", grab->width, grab->height, png->width, png->height);
  // The sizes are printed before a mismatch returns 1.
  if (grab->width != png->width || grab->height != png->height) return 1;
  std::size_t differing = 0;
  for (std::size_t i = 0; i < grab->rgb.size(); ++i) {
    std::uint32_t a = grab->rgb[i], b = png->rgb[i];
    // Checks blue, then green, then red, and counts a pixel once at the first channel that differs
    // by more than 32. For example, 0x102030 against 0x102052 differs by 34 in blue.
    for (int shift : {0, 8, 16}) {
      int d = static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff);
      if (d > 32 || d < -32) {
        ++differing;
        break;
      }
    }
  }
  // An empty grab gives fraction 0.
  double fraction = grab->rgb.empty() ? 0.0 : static_cast<double>(differing) / static_cast<double>(grab->rgb.size());
  std::printf("%zu pixels differ (fraction %.5f)\n", differing, fraction);
  // atof turns an unreadable threshold into 0, so then only a grab with no differing pixel passes.
  return fraction <= std::atof(argv[3]) ? 0 : 1;
}
