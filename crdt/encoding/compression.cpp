#include "crdt/encoding/compression.h"

#include <zstd.h>

#include <algorithm>
#include <cassert>
#include <memory>

namespace crdt::encoding {

std::string compress(std::string_view raw, int level) {
  std::string out(ZSTD_compressBound(raw.size()), '\0');
  const std::size_t n = ZSTD_compress(out.data(), out.size(), raw.data(), raw.size(), level);
  // Compressing into a buffer of the bound cannot fail except by a bug.
  assert(!ZSTD_isError(n) && "zstd compression into a bound-sized buffer failed");
  out.resize(n);
  return out;
}

orvo::Expected<std::vector<std::uint8_t>, Error> decompress(std::span<const std::uint8_t> compressed,
                                                            std::size_t size) {
  struct Free {
    void operator()(ZSTD_DStream* s) const { ZSTD_freeDStream(s); }
  };
  std::unique_ptr<ZSTD_DStream, Free> stream(ZSTD_createDStream());
  if (!stream) return orvo::unexpected(Error{"out of memory for decompression"});
  // A window beyond 8 MiB is never written by `compress` at our levels;
  // refusing it bounds the decoder's own allocation.
  ZSTD_DCtx_setParameter(stream.get(), ZSTD_d_windowLogMax, 23);

  std::vector<std::uint8_t> out;
  // Grow with the output actually produced, never past `size` (+1 to detect
  // a frame that holds more than it should).
  out.resize(std::min<std::size_t>(size + 1, 1 << 20));
  ZSTD_inBuffer in{compressed.data(), compressed.size(), 0};
  std::size_t produced = 0;
  for (;;) {
    ZSTD_outBuffer ob{out.data(), out.size(), produced};
    const std::size_t r = ZSTD_decompressStream(stream.get(), &ob, &in);
    produced = ob.pos;
    if (ZSTD_isError(r)) {
      return orvo::unexpected(Error{std::string("compressed body is damaged: ") + ZSTD_getErrorName(r)});
    }
    if (produced > size) return orvo::unexpected(Error{"compressed body is larger than declared"});
    if (r == 0) break;  // frame complete
    if (produced == out.size()) {
      out.resize(std::min<std::size_t>(size + 1, out.size() * 2));
    } else if (in.pos == in.size) {
      return orvo::unexpected(Error{"compressed body ends early"});
    }
  }
  if (in.pos != in.size) return orvo::unexpected(Error{"bytes after the compressed body"});
  if (produced != size) return orvo::unexpected(Error{"compressed body is smaller than declared"});
  out.resize(produced);
  return out;
}

}  // namespace crdt::encoding
