// CRC-32C (Castagnoli), the check a saved file keeps beside each of its
// sections: it finds every change of up to three bits, and any burst of up
// to 32, in a section of the sizes saved here.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace crdt::encoding {

// The CRC-32C of `bytes` (the check value of "123456789" is 0xE3069283).
std::uint32_t crc32c(std::span<const std::uint8_t> bytes);

// The one bit of `bytes` (its byte times 8 plus its place, 0 the lowest)
// whose flip gives them the check `expected`, when there is one: a single
// flipped bit is found, and told from every change of two bits in any
// section of up to 256 MiB (and from changes of three or four bits in one of
// up to 655 bytes, where CRC-32C's distance is 6). Nothing when the check
// passes or no single bit explains it. Takes time in proportion to the bytes.
std::optional<std::uint64_t> crc32c_flipped_bit(std::span<const std::uint8_t> bytes, std::uint32_t expected);

}  // namespace crdt::encoding
