/*
 * Replaces a file's contents with a single rename. It creates the parent directories, creates a
 * hidden temporary file beside the destination under a random name, writes, syncs and closes it,
 * renames it over the destination, then syncs the directory. create_temporary retries only on name
 * clashes, and any failure before the rename closes and removes the temporary. sync_directory and
 * rename_durably also serve callers that write the temporary file themselves.
 */
#include "runtime/file_atomic/atomic_write.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>

#include "runtime/file_atomic/file_ops.h"
#include "runtime/file_atomic/os_error.h"

namespace orvo::file_atomic {

namespace {

// Names are random, so a clash means another writer's leftover or a live
// writer of the same destination; a few fresh names always get past either.
constexpr int kTemporaryNameAttempts = 8;
// Keeps the temporary name within the 255 bytes a file name may have.
constexpr std::size_t kNamePartBytes = 128;

std::filesystem::path directory_of(const std::filesystem::path& path) {
  std::filesystem::path parent = path.parent_path();
  // A bare file name has an empty parent; "." makes it the working directory.
  return parent.empty() ? std::filesystem::path(".") : parent;
}

std::uint64_t random_bits(int attempt) {
  std::uint64_t value = 0;
  // Accepted only when all 8 bytes arrive; GRND_NONBLOCK makes the call fail rather than wait.
  if (getrandom(&value, sizeof value, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof value)) return value;
  // No entropy this early after boot: the exclusive create still keeps writers
  // apart, the clock only makes a clash unlikely.
  auto now = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  // Adding the attempt makes attempts that read the same clock tick produce different names.
  return now * 0x9E3779B97F4A7C15u + static_cast<std::uint64_t>(attempt);
}

// ".{name}.{pid}-{16 hex digits}.tmp" in the destination's directory.
std::filesystem::path temporary_name(const std::filesystem::path& dir, const std::string& name, int attempt) {
  // "." + up to 20 pid digits + "-" + 16 hex digits + ".tmp" is at most 42 bytes plus the
  // terminator, within 48.
  char unique[48];
  std::snprintf(unique, sizeof unique, ".%ld-%016llx.tmp", static_cast<long>(::getpid()),
                static_cast<unsigned long long>(random_bits(attempt)));
  std::string temporary = ".";
  // At most 128 bytes of the name, so 1 + 128 + 42 stays well under 255.
  temporary.append(name, 0, kNamePartBytes);
  temporary.append(unique);
  return dir / temporary;
}

Expected<WriteFile, std::string> create_temporary(const std::filesystem::path& dir, const std::string& name,
                                                  std::filesystem::path& temporary) {
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    temporary = temporary_name(dir, name, attempt);
    auto created = create_exclusive(temporary);
    if (created) return std::move(created).value();
    // Only an existing name is retried; any other error ends the attempts with the system's text.
    if (!created.error().already_exists) return unexpected(std::move(created).error().text);
  }
  return unexpected(std::string("could not reserve a temporary file name"));
}

}  // namespace

Expected<void, std::string> sync_directory(const std::filesystem::path& dir) {
  int fd;
  do {
    fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return unexpected(os_error_text(errno));
  int synced;
  do {
    synced = ::fsync(fd);
  } while (synced != 0 && errno == EINTR);
  // errno is saved before close can overwrite it.
  int error = errno;
  (void)::close(fd);
  if (synced != 0 && error != EINVAL) return unexpected(os_error_text(error));
  return {};
}

Expected<void, std::string> rename_durably(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (auto renamed = rename_file(from, to); !renamed) return renamed;
  return sync_directory(directory_of(to));
}

Expected<void, std::string> write_creating_parent(const std::filesystem::path& path,
                                                  std::span<const std::byte> bytes) {
  const std::filesystem::path file_name = path.filename();
  // A path ending in a separator, "/" or "" has an empty file name, so nothing is created for any
  // of these.
  if (file_name.empty() || file_name == "." || file_name == "..") {
    return unexpected(std::string("the path does not name a file"));
  }
  const std::filesystem::path dir = directory_of(path);
  // Parents are created first, so the temporary can be created beside the destination.
  if (auto made = make_directories(dir); !made) return made;

  std::filesystem::path temporary;
  auto created = create_temporary(dir, file_name.native(), temporary);
  if (!created) return unexpected(std::move(created).error());
  WriteFile file = std::move(created).value();

  // Closes the descriptor before unlinking the temporary and passes the error text through.
  auto discard = [&](std::string text) -> Expected<void, std::string> {
    file.close();
    remove_quietly(temporary);
    return unexpected(std::move(text));
  };
  if (auto written = file.write_all(bytes); !written) return discard(std::move(written).error());
  if (auto synced = file.sync(); !synced) return discard(std::move(synced).error());
  // The file is closed before the rename so no descriptor stays open on the new destination.
  file.close();
  // A rename failure, such as the destination being a directory, also removes the temporary.
  if (auto renamed = rename_file(temporary, path); !renamed) return discard(std::move(renamed).error());
  return sync_directory(dir);
}

Expected<void, std::string> write_creating_parent(const std::filesystem::path& path, std::string_view bytes) {
  // Views the characters as bytes without copying them.
  return write_creating_parent(path, std::as_bytes(std::span(bytes.data(), bytes.size())));
}

}  // namespace orvo::file_atomic
