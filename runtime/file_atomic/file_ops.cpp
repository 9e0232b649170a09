#include "runtime/file_atomic/file_ops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <system_error>
#include <utility>

#include "runtime/file_atomic/os_error.h"

namespace orvo::file_atomic {

namespace {

// Repeats a system call that a signal interrupted before it did anything.
template <class Call>
auto retry_interrupted(Call call) {
  for (;;) {
    auto result = call();
    if (result >= 0 || errno != EINTR) return result;
  }
}

Unexpected<std::string> last_error() { return unexpected(os_error_text(errno)); }

}  // namespace

WriteFile::WriteFile(WriteFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

WriteFile& WriteFile::operator=(WriteFile&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

WriteFile::~WriteFile() { close(); }

Expected<void, std::string> WriteFile::write_all(std::span<const std::byte> bytes) {
  assert(is_open() && "write_all() on a closed file");
  while (!bytes.empty()) {
    ssize_t written = retry_interrupted([&] { return ::write(fd_, bytes.data(), bytes.size()); });
    if (written < 0) return last_error();
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return {};
}

Expected<void, std::string> WriteFile::write_all(std::string_view text) {
  return write_all(std::as_bytes(std::span(text.data(), text.size())));
}

Expected<void, std::string> WriteFile::sync() {
  assert(is_open() && "sync() on a closed file");
  if (retry_interrupted([&] { return ::fsync(fd_); }) != 0) return last_error();
  return {};
}

void WriteFile::close() {
  if (fd_ < 0) return;
  // Linux releases the descriptor even when close reports an error, so it is
  // never retried (a retry could close a descriptor another thread just got).
  (void)::close(std::exchange(fd_, -1));
}

Expected<WriteFile, CreateError> create_exclusive(const std::filesystem::path& path) {
  int fd = retry_interrupted(
      [&] { return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666); });
  if (fd < 0) {
    int error = errno;
    return unexpected(CreateError{error == EEXIST, os_error_text(error)});
  }
  return WriteFile(fd);
}

Expected<void, std::string> make_directories(const std::filesystem::path& dir) {
  std::error_code error;
  std::filesystem::create_directories(dir, error);  // perms::all, before the umask
  if (error) return unexpected(os_error_text(error.value()));
  return {};
}

Expected<void, std::string> sync_file(const std::filesystem::path& path) {
  int fd = retry_interrupted([&] { return ::open(path.c_str(), O_WRONLY | O_CLOEXEC); });
  if (fd < 0) return last_error();
  int synced = retry_interrupted([&] { return ::fsync(fd); });
  int error = errno;
  (void)::close(fd);
  if (synced != 0) return unexpected(os_error_text(error));
  return {};
}

Expected<void, std::string> rename_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return last_error();
  return {};
}

void remove_quietly(const std::filesystem::path& path) { (void)::unlink(path.c_str()); }

namespace {

std::string size_text(std::size_t bytes) {
  if (bytes >= (std::size_t{1} << 30) && bytes % (std::size_t{1} << 30) == 0)
    return std::to_string(bytes >> 30) + " GiB";
  if (bytes >= (std::size_t{1} << 20) && bytes % (std::size_t{1} << 20) == 0)
    return std::to_string(bytes >> 20) + " MiB";
  return std::to_string(bytes) + " bytes";
}

Unexpected<ReadError> too_large(std::size_t max_bytes) {
  return unexpected(ReadError{false, "the file is larger than " + size_text(max_bytes)});
}

}  // namespace

Expected<std::string, ReadError> read_file(const std::filesystem::path& path, std::size_t max_bytes,
                                           FinalLink link) {
  // Non-blocking, so that opening a FIFO returns at once; the type is then
  // read from the descriptor itself, so nothing can be swapped in between.
  int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  if (link == FinalLink::Refuse) flags |= O_NOFOLLOW;
  int fd = retry_interrupted([&] { return ::open(path.c_str(), flags); });
  if (fd < 0) {
    int error = errno;
    if (error == ELOOP && link == FinalLink::Refuse)
      return unexpected(ReadError{false, "the file is a symbolic link, which is not followed"});
    return unexpected(ReadError{error == ENOENT, os_error_text(error)});
  }
  struct Closer {
    int fd;
    ~Closer() { (void)::close(fd); }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0) return unexpected(ReadError{false, os_error_text(errno)});
  if (S_ISDIR(info.st_mode)) return unexpected(ReadError{false, os_error_text(EISDIR)});
  if (!S_ISREG(info.st_mode)) return unexpected(ReadError{false, "not a regular file"});
  if (info.st_size > 0 && static_cast<std::uint64_t>(info.st_size) > max_bytes) return too_large(max_bytes);
  // A regular file never blocks, but reads are plain ones from here on.
  (void)::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);

  // Size the buffer from the file's size, one byte over so that the end is
  // seen without growing; keep reading to the end all the same, since the
  // size is only a hint (the file may grow, or be a /proc file of size 0),
  // but never past the limit.
  std::size_t capacity = 4096;
  if (info.st_size > 0) capacity = static_cast<std::size_t>(info.st_size) + 1;
  if (max_bytes < SIZE_MAX) capacity = std::min(capacity, max_bytes + 1);
  std::string bytes(capacity, '\0');
  std::size_t used = 0;
  for (;;) {
    if (used == bytes.size()) {
      if (used > max_bytes) return too_large(max_bytes);
      std::size_t grown = bytes.size() * 2;
      if (max_bytes < SIZE_MAX) grown = std::min(grown, max_bytes + 1);
      bytes.resize(grown);
    }
    ssize_t got = retry_interrupted([&] { return ::read(fd, bytes.data() + used, bytes.size() - used); });
    if (got < 0) return unexpected(ReadError{false, os_error_text(errno)});
    if (got == 0) break;
    used += static_cast<std::size_t>(got);
  }
  if (used > max_bytes) return too_large(max_bytes);
  bytes.resize(used);
  return bytes;
}

}  // namespace orvo::file_atomic
