// Writing a ZIP package (XLSX) to a file as its parts are made, one entry at
// a time, without holding any part whole in memory.
//
// Each entry's bytes are deflated (zlib's fastest level) straight into the
// file as they come; when the entry ends, its local header is given the CRC
// and sizes, then written over in place, so the file needs no data
// descriptors and no ZIP64 fields. Entries are dated 1980-01-01 00:00 and
// named in UTF-8. An entry or the whole file past 4 GiB, or more than 65,535
// entries, is refused rather than written in a form old readers misread.
// Owns its open file; one thread at a time. Fails with the file system's
// error text or zlib's; after a failure the file is incomplete and the caller
// removes it.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "runtime/base/result.h"

namespace cadrel {

class ZipOutput {
 public:
  // Creates (or truncates) the file at `path`.
  [[nodiscard]] static orvo::Expected<ZipOutput, std::string> create(const std::string& path);
  ZipOutput(ZipOutput&&) noexcept;
  ZipOutput& operator=(ZipOutput&&) noexcept;
  ~ZipOutput();

  // Starts the entry `name`; the previous entry must have ended.
  [[nodiscard]] orvo::Expected<void, std::string> begin_entry(std::string_view name);
  // Deflates `bytes` into the open entry.
  [[nodiscard]] orvo::Expected<void, std::string> write(std::string_view bytes);
  // Ends the open entry: flushes its deflate stream and fills in its header.
  [[nodiscard]] orvo::Expected<void, std::string> end_entry();
  // One whole entry.
  [[nodiscard]] orvo::Expected<void, std::string> add_entry(std::string_view name, std::string_view bytes);
  // Writes the central directory and closes the file.
  [[nodiscard]] orvo::Expected<void, std::string> finish();

 private:
  struct State;
  explicit ZipOutput(std::unique_ptr<State> state);

  std::unique_ptr<State> state_;
};

}  // namespace cadrel
