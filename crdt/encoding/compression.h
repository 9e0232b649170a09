// zstd compression of a whole saved body, with a bounded decompression.
//
// `decompress` allocates only as the output is actually produced, never past
// the size the caller allows, and fails (with a message) on a damaged frame,
// a frame that ends early, output of a size other than the one expected,
// and bytes after the frame. Thread-safe: no shared state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "crdt/error.h"
#include "runtime/base/result.h"

namespace crdt::encoding {

std::string compress(std::string_view raw, int level);

// Exactly `size` bytes from one zstd frame that fills `compressed` wholly.
orvo::Expected<std::vector<std::uint8_t>, Error> decompress(std::span<const std::uint8_t> compressed,
                                                            std::size_t size);

}  // namespace crdt::encoding
