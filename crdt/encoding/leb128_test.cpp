/*
 * Tests the varint encoder, zigzag mapping and ByteReader. Boundary values must round-trip at
 * known encoded sizes, malformed varints must fail, and the reader's count and bytes calls must
 * fail when input runs short, after which later reads keep failing.
 */
#include "crdt/encoding/leb128.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace crdt::encoding {
namespace {

std::span<const std::uint8_t> span_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(Leb128, RoundTripsBoundaries) {
  const std::uint64_t rows[] = {0, 1, 127, 128, 16383, 16384, (1ull << 32) - 1, 1ull << 32,
                                (1ull << 63) - 1, 1ull << 63, std::numeric_limits<std::uint64_t>::max()};
  // Each byte carries seven value bits, so 16383 (fourteen bits) takes two bytes and 16384 takes
  // three. Any value with bit 63 set needs ten.
  const std::size_t sizes[] = {1, 1, 1, 2, 2, 3, 5, 5, 9, 10, 10};
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    std::string out;
    put_uleb(out, rows[i]);
    EXPECT_EQ(out.size(), sizes[i]) << rows[i];
    ByteReader r(span_of(out));
    EXPECT_EQ(r.uleb(), rows[i]);
    EXPECT_TRUE(r.ok());
    EXPECT_TRUE(r.at_end());
  }
}

TEST(Leb128, ZigzagRoundTripsSignedBoundaries) {
  // The extremes test the arithmetic shift in zigzag: the minimum maps to all ones, and the
  // maximum to all ones but the lowest bit.
  const std::int64_t rows[] = {0, -1, 1, -64, 64, std::numeric_limits<std::int64_t>::min(),
                               std::numeric_limits<std::int64_t>::max()};
  for (std::int64_t v : rows) {
    std::string out;
    put_sleb(out, v);
    ByteReader r(span_of(out));
    EXPECT_EQ(r.sleb(), v);
    EXPECT_TRUE(r.ok() && r.at_end());
  }
  EXPECT_EQ(zigzag(-1), 1u);
  EXPECT_EQ(zigzag(1), 2u);
}

TEST(Leb128, RejectsBadInput) {
  // The tenth byte is read at shift 63 and may only be 0 or 1. That bound rejects both the 0x02
  // row and the eleven-byte row.
  const std::vector<std::string> rows = {
      "",                                                  // nothing at all
      "\x80",                                              // continuation with no next byte
      "\xff\xff\xff\xff\xff\xff\xff\xff\xff\x02",          // 65th bit set
      "\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x01",      // eleven bytes
  };
  for (const std::string& bytes : rows) {
    ByteReader r(span_of(bytes));
    EXPECT_EQ(r.uleb(), 0u);
    EXPECT_FALSE(r.ok()) << testing::PrintToString(bytes);
  }
}

TEST(ByteReader, CountMustFitTheRemainingBytes) {
  std::string in;
  put_uleb(in, 3);
  in += "abc";
  ByteReader ok(span_of(in));
  EXPECT_EQ(ok.count(1), 3u);
  EXPECT_EQ(ok.text(3), "abc");
  EXPECT_TRUE(ok.ok() && ok.at_end());

  ByteReader too_many(span_of(in));
  // After the varint, three bytes remain, and 3 / 2 = 1 item fits, so a count of 3 fails.
  EXPECT_EQ(too_many.count(2), 0u);  // 3 items of 2 bytes do not fit in 3 bytes
  EXPECT_FALSE(too_many.ok());

  ByteReader past_end(span_of(in));
  // Consuming the varint leaves three bytes, one short of the four requested.
  past_end.byte();
  EXPECT_TRUE(past_end.bytes(4).empty());
  EXPECT_FALSE(past_end.ok());
  EXPECT_EQ(past_end.byte(), 0);  // the failure is sticky
}

}  // namespace
}  // namespace crdt::encoding
