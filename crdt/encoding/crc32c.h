// CRC-32C (Castagnoli), the check a saved file keeps beside each of its
// sections: it finds every change of up to three bits, and any burst of up
// to 32, in a section of the sizes saved here.
#pragma once

#include <cstdint>
#include <span>

namespace crdt::encoding {

// The CRC-32C of `bytes` (the check value of "123456789" is 0xE3069283).
std::uint32_t crc32c(std::span<const std::uint8_t> bytes);

}  // namespace crdt::encoding
