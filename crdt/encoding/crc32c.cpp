#include "crdt/encoding/crc32c.h"

#include <array>
#include <cstring>

#if defined(__x86_64__)
#include <nmmintrin.h>
#endif

namespace crdt::encoding {

namespace {

constexpr std::uint32_t kPolynomial = 0x82F63B78;  // reflected

// Eight tables: the software path takes eight bytes a step.
constexpr std::array<std::array<std::uint32_t, 256>, 8> make_tables() {
  std::array<std::array<std::uint32_t, 256>, 8> t{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ kPolynomial : c >> 1;
    t[0][i] = c;
  }
  for (std::uint32_t i = 0; i < 256; ++i) {
    for (std::size_t k = 1; k < 8; ++k) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
  }
  return t;
}

constexpr auto kTables = make_tables();

std::uint32_t crc_software(std::uint32_t crc, const std::uint8_t* p, std::size_t n) {
  while (n >= 8) {
    std::uint32_t low;
    std::uint32_t high;
    std::memcpy(&low, p, 4);
    std::memcpy(&high, p + 4, 4);
    low ^= crc;  // little-endian hosts only, as the file's numbers are
    crc = kTables[7][low & 0xFF] ^ kTables[6][(low >> 8) & 0xFF] ^ kTables[5][(low >> 16) & 0xFF] ^
          kTables[4][low >> 24] ^ kTables[3][high & 0xFF] ^ kTables[2][(high >> 8) & 0xFF] ^
          kTables[1][(high >> 16) & 0xFF] ^ kTables[0][high >> 24];
    p += 8;
    n -= 8;
  }
  while (n--) crc = (crc >> 8) ^ kTables[0][(crc ^ *p++) & 0xFF];
  return crc;
}

#if defined(__x86_64__)
__attribute__((target("sse4.2"))) std::uint32_t crc_hardware(std::uint32_t crc, const std::uint8_t* p,
                                                             std::size_t n) {
  std::uint64_t c = crc;
  while (n >= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    c = _mm_crc32_u64(c, word);
    p += 8;
    n -= 8;
  }
  crc = static_cast<std::uint32_t>(c);
  while (n--) crc = _mm_crc32_u8(crc, *p++);
  return crc;
}

bool has_hardware() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse4.2") != 0;
  }();
  return has;
}
#endif

}  // namespace

std::uint32_t crc32c(std::span<const std::uint8_t> bytes) {
  std::uint32_t crc = 0xFFFFFFFF;
#if defined(__x86_64__)
  if (has_hardware()) return ~crc_hardware(crc, bytes.data(), bytes.size());
#endif
  return ~crc_software(crc, bytes.data(), bytes.size());
}

std::optional<std::uint64_t> crc32c_flipped_bit(std::span<const std::uint8_t> bytes, std::uint32_t expected) {
  const std::uint32_t syndrome = crc32c(bytes) ^ expected;
  if (syndrome == 0) return std::nullopt;
  // The check is linear: a flip changes it by what the flipped bit alone,
  // followed by the bits after it, gives from a zero register. The bits are
  // walked from the last one back; the register for the bit k places from
  // the end is the one for the bit after it, stepped once more.
  const std::uint64_t bits = std::uint64_t{bytes.size()} * 8;
  std::uint32_t r = kPolynomial;  // the last byte's highest bit
  for (std::uint64_t k = 0; k < bits; ++k) {
    if (r == syndrome) {
      const std::uint64_t byte = bytes.size() - 1 - k / 8;
      return byte * 8 + (7 - k % 8);
    }
    r = (r & 1) ? (r >> 1) ^ kPolynomial : r >> 1;
  }
  return std::nullopt;
}

}  // namespace crdt::encoding
