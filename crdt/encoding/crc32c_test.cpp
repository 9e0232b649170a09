// The check of each saved section, and the single flipped bit it can point at.
#include "crdt/encoding/crc32c.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace crdt::encoding {
namespace {

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

TEST(Crc32c, KnownCheckValue) { EXPECT_EQ(crc32c(bytes_of("123456789")), 0xE3069283u); }

// Every bit of a few lengths (one byte, a word and a tail, past the eight
// bytes the fast path takes at once), flipped in turn, is found where it is.
TEST(Crc32c, FindsEveryFlippedBit) {
  for (std::size_t length : {1u, 7u, 8u, 9u, 64u, 301u}) {
    std::vector<std::uint8_t> good(length);
    for (std::size_t i = 0; i < length; ++i) good[i] = static_cast<std::uint8_t>(i * 37 + 11);
    const std::uint32_t check = crc32c(good);
    EXPECT_EQ(crc32c_flipped_bit(good, check), std::nullopt) << "an intact section names no bit";
    for (std::uint64_t bit = 0; bit < length * 8; ++bit) {
      std::vector<std::uint8_t> bad = good;
      bad[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
      ASSERT_EQ(crc32c_flipped_bit(bad, check), bit) << "length " << length;
    }
  }
}

// Two or three flipped bits are never taken for one.
TEST(Crc32c, NamesNoBitForMoreThanOneFlip) {
  std::vector<std::uint8_t> good(200);
  for (std::size_t i = 0; i < good.size(); ++i) good[i] = static_cast<std::uint8_t>(i * 13 + 5);
  const std::uint32_t check = crc32c(good);
  for (std::size_t a = 0; a < good.size() * 8; a += 7) {
    std::vector<std::uint8_t> bad = good;
    bad[a / 8] ^= static_cast<std::uint8_t>(1u << (a % 8));
    const std::size_t b = (a * 5 + 3) % (good.size() * 8);
    if (b == a) continue;
    bad[b / 8] ^= static_cast<std::uint8_t>(1u << (b % 8));
    EXPECT_EQ(crc32c_flipped_bit(bad, check), std::nullopt) << "bits " << a << " and " << b;
    const std::size_t c = (a * 11 + 1) % (good.size() * 8);
    if (c == a || c == b) continue;
    bad[c / 8] ^= static_cast<std::uint8_t>(1u << (c % 8));
    EXPECT_EQ(crc32c_flipped_bit(bad, check), std::nullopt) << "bits " << a << ", " << b << " and " << c;
  }
}

}  // namespace
}  // namespace crdt::encoding
