// The file operations that atomic replacement is built from, one system call
// (or a short loop of them) each, for workers that run the steps themselves.
//
// A file is replaced safely by: create_exclusive a temporary file in the
// destination's directory, write_all, sync, close, then rename_durably (in
// atomic_write.h) onto the destination. Paths are taken as given (relative to
// the working directory when relative); nothing follows a path to a directory
// it did not name.
//
// Ownership: WriteFile owns its descriptor and closes it when dropped.
// Threads: every function may run on any thread; a WriteFile is used by one
// thread at a time. Failures are returned as the system's error text
// (os_error.h); CreateError and ReadError also say whether the file already
// existed or was missing, the two failures that callers act on.
#pragma once

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "runtime/base/result.h"

namespace orvo::file_atomic {

struct CreateError {
  bool already_exists = false;  // a file of that name was there (EEXIST)
  std::string text;
};

class WriteFile;

// Creates a new file for writing with permission bits 0666 before the umask;
// fails, with already_exists set, when any file of that name exists.
Expected<WriteFile, CreateError> create_exclusive(const std::filesystem::path& path);

// A file open for writing. Closing ignores the system's answer, as every caller
// syncs before it closes and has nothing left to do about a late error.
class WriteFile {
 public:
  WriteFile(WriteFile&& other) noexcept;
  WriteFile& operator=(WriteFile&& other) noexcept;
  WriteFile(const WriteFile&) = delete;
  WriteFile& operator=(const WriteFile&) = delete;
  ~WriteFile();

  // Writes every byte, continuing after short writes and interruptions.
  Expected<void, std::string> write_all(std::span<const std::byte> bytes);
  Expected<void, std::string> write_all(std::string_view text);
  // Flushes the file's data and metadata to the disk (fsync).
  Expected<void, std::string> sync();
  // Closes now; later calls and the destructor do nothing.
  void close();
  bool is_open() const { return fd_ >= 0; }

 private:
  friend Expected<WriteFile, CreateError> create_exclusive(const std::filesystem::path& path);
  explicit WriteFile(int fd) : fd_(fd) {}

  int fd_ = -1;
};

// Creates a directory and its missing ancestors with permission bits 0777
// before the umask; an existing directory is success.
Expected<void, std::string> make_directories(const std::filesystem::path& dir);

// Opens an existing file for writing (no creation, no truncation), syncs it to
// the disk and closes it: for files that another library wrote by path.
Expected<void, std::string> sync_file(const std::filesystem::path& path);

// Renames a file, replacing the destination in one step. Not yet durable: the
// destination's directory must be synced too (rename_durably does both).
Expected<void, std::string> rename_file(const std::filesystem::path& from, const std::filesystem::path& to);

// Removes a file when it is there; the answer is ignored, since every caller
// is cleaning up on a path that has already succeeded or failed.
void remove_quietly(const std::filesystem::path& path);

struct ReadError {
  bool not_found = false;  // no file of that name (ENOENT)
  std::string text;
};

// Whether the last part of a path to read may be a symbolic link.
enum class FinalLink : unsigned char { Follow, Refuse };

// Reads a whole regular file of at most `max_bytes` bytes. Anything else (a
// directory, a FIFO, a device such as /dev/zero, a file over the limit, and
// with FinalLink::Refuse a symbolic link) is an error, found without blocking:
// the file is opened non-blocking and its type read from the open descriptor,
// so a FIFO or a device never holds the caller.
Expected<std::string, ReadError> read_file(const std::filesystem::path& path, std::size_t max_bytes,
                                           FinalLink link = FinalLink::Follow);

}  // namespace orvo::file_atomic
