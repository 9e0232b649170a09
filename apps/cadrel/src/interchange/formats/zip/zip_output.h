// Writing a ZIP package (XLSX, ODS) to a file or to memory as its parts are
// made, one entry at a time, without holding any part whole in memory.
//
// Each entry's bytes are deflated (zlib's fastest level) or stored as they
// come; when the entry ends, its local header is given the CRC and sizes,
// then written over in place, so the package needs no data descriptors and
// no ZIP64 fields. Entries are dated 1980-01-01 00:00 and named in UTF-8. An
// entry or the whole package past 4 GiB, or more than 65,535 entries, is
// refused rather than written in a form old readers misread.
//
// Threads: the checksum, the deflating and the writing run on threads of the
// ZipOutput's own, fed through a bounded queue of owned buffers, so a caller
// that builds a part while earlier pieces are deflated waits for about the
// longer of the two, not their sum. Two threads deflate pieces side by side,
// each piece with the end of the one before as its dictionary and ending on a
// byte boundary; a writer thread joins them in order into one deflate stream
// (which differs from a single pass only where its blocks end) and writes
// the file. The caller's side is one thread at a time; the threads are
// joined by finish() or the destructor.
//
// Ownership: owns its sink (the open file) and its worker. Fails with the
// file system's error text, zlib's, or "out of memory"; a failure on the
// worker comes back from the next call after it, and from finish() at the
// latest, which never reports success for a short package. After a failure
// the package is incomplete and the caller removes it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/base/result.h"

namespace cadrel {

// Where a package's bytes go. Used only by the ZipOutput's worker.
class ZipSink {
 public:
  virtual ~ZipSink() = default;
  // Appends `bytes` at the end.
  [[nodiscard]] virtual orvo::Expected<void, std::string> write(std::string_view bytes) = 0;
  // Writes `bytes` over what was written at `offset` (a local header's fields).
  [[nodiscard]] virtual orvo::Expected<void, std::string> write_at(std::uint64_t offset, std::string_view bytes) = 0;
  // Everything is written: flush and close.
  [[nodiscard]] virtual orvo::Expected<void, std::string> close() = 0;
};

enum class ZipMethod { Deflated, Stored };

class ZipOutput {
 public:
  // Creates (or truncates) the file at `path`.
  [[nodiscard]] static orvo::Expected<ZipOutput, std::string> create(const std::string& path);
  // Writes the package to `sink`.
  [[nodiscard]] static orvo::Expected<ZipOutput, std::string> create(std::unique_ptr<ZipSink> sink);
  // Appends the package to `bytes`, which must not be touched until finish()
  // returns or the ZipOutput is destroyed.
  [[nodiscard]] static orvo::Expected<ZipOutput, std::string> create_in_memory(std::string& bytes);
  ZipOutput(ZipOutput&&) noexcept;
  ZipOutput& operator=(ZipOutput&&) noexcept;
  // Stops the worker; an unfinished package is left incomplete.
  ~ZipOutput();

  // Starts the entry `name`; the previous entry must have ended.
  [[nodiscard]] orvo::Expected<void, std::string> begin_entry(std::string_view name,
                                                              ZipMethod method = ZipMethod::Deflated);
  // Adds a copy of `bytes` to the open entry.
  [[nodiscard]] orvo::Expected<void, std::string> write(std::string_view bytes);
  // Adds the bytes of `buffer` to the open entry without copying them, and
  // leaves `buffer` empty, with the capacity of a buffer the worker is done
  // with where there is one: a caller that fills one buffer again and again
  // allocates only while the worker is behind.
  [[nodiscard]] orvo::Expected<void, std::string> hand_over(std::string& buffer);
  // Ends the open entry: its deflate stream is finished and its header filled in.
  [[nodiscard]] orvo::Expected<void, std::string> end_entry();
  // One whole entry.
  [[nodiscard]] orvo::Expected<void, std::string> add_entry(std::string_view name, std::string_view bytes,
                                                            ZipMethod method = ZipMethod::Deflated);
  // Writes the central directory, closes the sink and waits for the worker.
  [[nodiscard]] orvo::Expected<void, std::string> finish();

 private:
  struct State;
  explicit ZipOutput(std::unique_ptr<State> state);

  std::unique_ptr<State> state_;
};

}  // namespace cadrel
