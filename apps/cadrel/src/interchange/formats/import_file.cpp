/*
 * Reads a file chosen for import into memory through a single descriptor. It opens the file
 * without blocking, checks with fstat that it is a regular file within kImportFileLimitBytes, then
 * reads to end of file while holding the bytes actually read to that same cap. Every failure
 * becomes an error string, naming the file through path_display_name where it can.
 */
#include "interchange/formats/import_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "interchange/formats/import_limits.h"
#include "model/unicode.h"

namespace cadrel {

// Trailing slashes are dropped and the last component kept, so "dir/" gives "dir". An empty
// result, ".", "..", "/" or a name that is not valid UTF-8 falls back to the whole path passed
// through repair_utf8.
std::string path_display_name(const std::string& path) {
  std::string_view name = path;
  while (name.size() > 1 && name.back() == '/') name.remove_suffix(1);
  if (auto slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
  if (!name.empty() && name != "." && name != ".." && name != "/" && is_valid_utf8(name)) return std::string(name);
  return repair_utf8(path);
}

orvo::Expected<std::string, std::string> read_import_file(const std::string& path) {
  // O_NONBLOCK keeps the open from waiting on a FIFO or device before the regular-file check can
  // reject it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    return orvo::unexpected("cannot inspect " + path_display_name(path) + ": " + std::strerror(errno));
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    return orvo::unexpected("cannot inspect " + path_display_name(path) + ": " + std::strerror(errno));
  }
  if (!S_ISREG(st.st_mode)) return orvo::unexpected(std::string("the selected path is not a regular file"));
  auto too_large = [&] {
    return orvo::unexpected(path_display_name(path) + " is larger than the " +
                            std::to_string(kImportFileLimitBytes >> 20) + " MiB import limit");
  };
  if (static_cast<std::uint64_t>(st.st_size) > kImportFileLimitBytes) return too_large();
  // Back to blocking reads now that it is known to be a regular file.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);

  std::string bytes;
  // One byte beyond the reported size, so a file that grew fills the buffer and reaches the growth
  // check instead of being cut at its old size.
  bytes.resize(static_cast<std::size_t>(st.st_size) + 1);
  std::size_t used = 0;
  for (;;) {
    if (used == bytes.size()) {
      if (used > kImportFileLimitBytes) return too_large();  // it grew after the check
      // Growth stops at the limit plus one byte, so a full buffer of that size proves more than
      // the limit was read and is refused on the next pass.
      bytes.resize(std::min<std::size_t>(bytes.size() * 2, kImportFileLimitBytes + 1));
    }
    ssize_t n = ::read(fd, bytes.data() + used, bytes.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      return orvo::unexpected(std::string(std::strerror(errno)));
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  if (used > kImportFileLimitBytes) return too_large();
  bytes.resize(used);
  return bytes;
}

}  // namespace cadrel
