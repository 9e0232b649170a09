#include "doc/workbook_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <span>
#include <string_view>
#include <utility>

#include "runtime/file_atomic/atomic_write.h"
#include "runtime/file_atomic/file_ops.h"
#include "runtime/file_atomic/os_error.h"
#include "runtime/store_settings/user_paths.h"

namespace cadrel {

namespace fs = std::filesystem;
using orvo::file_atomic::os_error_text;

std::string workbook_file_name() {
  std::string name(kWorkbookBaseName);
  name += '.';
  name += crdt::kFileExtension;
  return name;
}

fs::path workbook_directory(const fs::path& data_dir) { return data_dir / "orvo" / "cadrel"; }

std::optional<fs::path> workbook_file_path() {
  std::optional<fs::path> data = orvo::store_settings::data_dir();
  if (!data) return std::nullopt;
  return workbook_directory(*data) / workbook_file_name();
}

fs::path workbook_temp_path(const fs::path& workbook, std::uint64_t pid, std::uint64_t generation) {
  std::string name = ".";
  name += workbook.filename().string();
  name += '-';
  name += std::to_string(pid);
  name += '-';
  name += std::to_string(generation);
  name += ".tmp";
  return workbook.parent_path() / name;
}

fs::path workbook_lock_path(const fs::path& workbook) {
  std::string name = ".";
  name += workbook.filename().string();
  name += ".lock";
  return workbook.parent_path() / name;
}

namespace {

struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

// --- the lock --------------------------------------------------------------------

WorkbookLock::WorkbookLock(WorkbookLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), identity_(other.identity_) {}

WorkbookLock& WorkbookLock::operator=(WorkbookLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    identity_ = other.identity_;
  }
  return *this;
}

WorkbookLock::~WorkbookLock() {
  if (fd_ >= 0) ::close(fd_);  // closing the last descriptor releases the lock
}

LockAttempt try_lock_workbook(const fs::path& workbook) {
  // Never through a link: the lock file is made in the data directory or
  // not at all. Non-blocking, so that a FIFO in its place cannot hold the open.
  int fd = ::open(workbook_lock_path(workbook).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) {
    int error = errno;
    if (error == ELOOP) return {std::string("the lock file is a symbolic link, which is not followed")};
    return {os_error_text(error)};
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return {std::string("the lock file is not a regular file")};
  }
  int locked;
  do {
    locked = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK) return {LockHeldElsewhere{}};
    return {os_error_text(error)};
  }
  return {WorkbookLock(fd, FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)})};
}

bool lock_path_names(const fs::path& workbook, FileIdentity held) {
  struct stat info {};
  if (::lstat(workbook_lock_path(workbook).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  return FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)} == held;
}

bool lock_is_free(const fs::path& workbook) {
  Descriptor file{::open(workbook_lock_path(workbook).c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
  struct stat info {};
  if (file.fd < 0 || ::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) return false;
  int locked;
  do {
    locked = ::flock(file.fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  return locked == 0;  // closing the descriptor lets it go
}

namespace {

std::int64_t nanoseconds(const timespec& t) { return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec; }

FileStamp stamp_of(const struct stat& info) {
  return FileStamp{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
                   static_cast<std::uint64_t>(info.st_size), nanoseconds(info.st_mtim), nanoseconds(info.st_ctim)};
}

}  // namespace

FileState file_state_of(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0) {
    if (!S_ISREG(info.st_mode)) return {true, std::nullopt};
    return {true, stamp_of(info)};
  }
  if (errno == ENOENT) return {true, std::nullopt};
  return {};
}

std::optional<FileStamp> file_stamp(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return stamp_of(info);
}

namespace {

bool is_stale_temp_name(std::string_view name, std::string_view workbook_name) {
  // "." + workbook name + "-" + digits + "-" + digits + ".tmp"
  auto take = [&](std::string_view part) {
    if (name.substr(0, part.size()) != part) return false;
    name.remove_prefix(part.size());
    return true;
  };
  auto digits = [&] {
    std::size_t n = 0;
    while (n < name.size() && name[n] >= '0' && name[n] <= '9') ++n;
    name.remove_prefix(n);
    return n > 0;
  };
  return take(".") && take(workbook_name) && take("-") && digits() && take("-") && digits() && name == ".tmp";
}

void remove_stale_temps(const fs::path& workbook, const WorkbookLock&) {
  const std::string own = workbook.filename().string();
  std::error_code error;
  fs::directory_iterator entries(workbook.parent_path().empty() ? fs::path(".") : workbook.parent_path(), error);
  if (error) return;
  for (auto entry = entries; entry != fs::directory_iterator(); entry.increment(error)) {
    if (error) return;
    const fs::path& path = entry->path();
    // Only files of our own naming that a save cut off left behind; a link
    // of that name is removed as a link, never followed.
    if (is_stale_temp_name(path.filename().string(), own)) orvo::file_atomic::remove_quietly(path);
  }
}

}  // namespace

// --- moving an unloaded file aside ----------------------------------------------------

namespace {

std::string utc_stamp() {
  time_t now = ::time(nullptr);
  struct tm parts {};
  ::gmtime_r(&now, &parts);
  char text[32];
  std::size_t length = ::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts);
  return std::string(text, length);
}

// Renames without replacing an existing file: 0, or the error number.
int rename_no_replace(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  int error = errno;
  if (error != EINVAL && error != ENOSYS) return error;
  // A filesystem without the flag: a hard link never replaces either.
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  if (::unlink(from.c_str()) != 0) {
    int unlink_error = errno;
    ::unlink(to.c_str());
    return unlink_error;
  }
  return 0;
}

bool exists_no_follow(const fs::path& path, int& error) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0) return true;
  error = errno;
  return false;
}

}  // namespace

orvo::Expected<std::optional<fs::path>, SetAsideError> set_aside_workbook(const fs::path& workbook) {
  int error = 0;
  if (!exists_no_follow(workbook, error)) {
    if (error == ENOENT) return std::optional<fs::path>();
    return orvo::unexpected(SetAsideError{false, os_error_text(error)});
  }
  const std::string base = workbook.filename().string() + ".unloaded-" + utc_stamp();
  for (int attempt = 1; attempt <= 100; ++attempt) {
    fs::path target = workbook.parent_path() / (attempt == 1 ? base : base + "-" + std::to_string(attempt));
    int failed = rename_no_replace(workbook, target);
    if (failed == EEXIST) continue;
    if (failed != 0) return orvo::unexpected(SetAsideError{false, os_error_text(failed)});
    fs::path dir = workbook.parent_path().empty() ? fs::path(".") : workbook.parent_path();
    if (auto synced = orvo::file_atomic::sync_directory(dir); !synced) {
      return orvo::unexpected(SetAsideError{true, synced.error()});
    }
    return std::optional<fs::path>(std::move(target));
  }
  return orvo::unexpected(SetAsideError{false, "no free name to move the workbook file to"});
}

// --- load ----------------------------------------------------------------------------

LoadOutcome read_workbook_file(const fs::path& path) {
  auto unreadable = [](std::string text) { return LoadFailed{"could not read saved workbook: " + std::move(text)}; };
  // Only a regular file, never through a link: the workbook is written in
  // the data directory and nowhere else. Non-blocking, so that a FIFO in its
  // place cannot hold the open; the type is read from the descriptor itself.
  Descriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW)};
  if (file.fd < 0) {
    const int error = errno;
    if (error == ENOENT) return NoWorkbookFile{};
    if (error == ELOOP) return unreadable("the file is a symbolic link, which is not followed");
    return unreadable(os_error_text(error));
  }
  struct stat info {};
  if (::fstat(file.fd, &info) != 0) return unreadable(os_error_text(errno));
  if (S_ISDIR(info.st_mode)) return unreadable(os_error_text(EISDIR));
  if (!S_ISREG(info.st_mode)) return unreadable("not a regular file");
  const auto size = static_cast<std::uint64_t>(info.st_size);
  if (size > kMaxWorkbookFileBytes) {
    return unreadable("the file is larger than " + std::to_string(kMaxWorkbookFileBytes >> 30) + " GiB");
  }
  (void)::fcntl(file.fd, F_SETFL, ::fcntl(file.fd, F_GETFL) & ~O_NONBLOCK);
  // The header and every size it declares are checked against the file's
  // size before what they declare is read: a file whose framing does not
  // fill it is refused without being read into memory.
  std::optional<std::string> read_error;
  auto read_at = [&](std::uint64_t offset, std::span<std::uint8_t> into) -> orvo::Expected<void, std::string> {
    std::size_t done = 0;
    while (done < into.size()) {
      const ssize_t got = ::pread(file.fd, into.data() + done, into.size() - done, static_cast<off_t>(offset + done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        read_error = got < 0 ? os_error_text(errno) : std::string("the file grew shorter while it was read");
        return orvo::unexpected(*read_error);
      }
      done += static_cast<std::size_t>(got);
    }
    return {};
  };
  auto bytes = crdt::read_saved(size, read_at);
  if (!bytes) {
    if (read_error) return unreadable(*read_error);
    return LoadFailed{"could not decode saved workbook: " + bytes.error().message};
  }
  auto opened = WorkbookDocument::open(*bytes);
  bytes->clear();
  bytes->shrink_to_fit();
  if (!opened) return LoadFailed{"could not decode saved workbook: " + opened.error().message};
  LoadedWorkbook workbook{std::move(opened->document), {}, std::move(opened->check), std::move(opened->damaged_history)};
  workbook.heads = workbook.document.heads();
  return workbook;
}

void load_workbook_job(LoadJob job) {
  Loaded result;
  result.generation = job.generation;
  // Locked before reading, so that the file read is the one this copy keeps
  // saving over; the directory is made first, so that even the first copy
  // on a fresh data directory holds the lock from the start.
  const WorkbookLock* lock = nullptr;
  if (job.take_lock && orvo::file_atomic::make_directories(job.path.parent_path())) {
    LockAttempt attempt = try_lock_workbook(job.path);
    if (auto* held = std::get_if<WorkbookLock>(&attempt.answer)) {
      result.lock = std::move(*held);
      lock = &std::get<WorkbookLock>(result.lock);
    } else if (std::holds_alternative<LockHeldElsewhere>(attempt.answer)) {
      result.lock = LockHeldElsewhere{};
    }
    // A lock file that cannot be made is asked for again by the first save.
  }
  // Only the copy that holds the lock clears what its saves may have left,
  // and keeps aside a file it cannot load, so that the user hears where.
  if (lock) remove_stale_temps(job.path, *lock);
  result.outcome = read_workbook_file(job.path);
  if (lock && std::holds_alternative<LoadFailed>(result.outcome)) {
    auto moved = set_aside_workbook(job.path);
    // When this fails the file stays, and the first save tries again.
    if (moved && *moved) result.kept_as = std::move(**moved);
  }
  result.file = file_state_of(job.path);
  (void)std::move(job.sender).send(PersistenceResult(std::move(result)));
}

// --- check ---------------------------------------------------------------------------

void check_workbook_job(CheckJob job) {
  using Outcome = orvo::Expected<crdt::VerifiedHistory, std::string>;
  auto checked = job.check.run();
  Checked result{job.generation,
                 checked ? Outcome(std::move(*checked))
                         : Outcome(orvo::unexpected("could not check saved workbook: " + checked.error().message)),
                 {}};
  (void)std::move(job.sender).send(PersistenceResult(std::move(result)));
}

// --- save ----------------------------------------------------------------------------

orvo::Expected<void, std::string> write_workbook_file(const fs::path& path, WorkbookDocument& document,
                                                      std::uint64_t generation) {
  namespace fa = orvo::file_atomic;
  const fs::path temp = workbook_temp_path(path, static_cast<std::uint64_t>(::getpid()), generation);
  fa::remove_quietly(temp);
  auto file = fa::create_exclusive(temp);
  if (!file) return orvo::unexpected(std::move(file.error().text));
  auto fail = [&](std::string text) -> orvo::Expected<void, std::string> {
    file->close();
    fa::remove_quietly(temp);
    return orvo::unexpected(std::move(text));
  };
  std::vector<std::uint8_t> bytes = document.save();
  if (auto written = file->write_all(std::as_bytes(std::span(bytes))); !written) return fail(written.error());
  if (auto synced = file->sync(); !synced) return fail(synced.error());
  file->close();
  if (auto renamed = fa::rename_file(temp, path); !renamed) return fail(renamed.error());
  return fa::sync_directory(path.parent_path());
}

orvo::Expected<fs::path, std::string> write_kept_changes(const fs::path& workbook, WorkbookDocument& document,
                                                         std::uint64_t generation) {
  namespace fa = orvo::file_atomic;
  const fs::path temp = workbook_temp_path(workbook, static_cast<std::uint64_t>(::getpid()), generation);
  fa::remove_quietly(temp);
  auto file = fa::create_exclusive(temp);
  if (!file) return orvo::unexpected(std::move(file.error().text));
  std::vector<std::uint8_t> bytes = document.save();
  auto written = file->write_all(std::as_bytes(std::span(bytes)));
  if (written) written = file->sync();
  file->close();
  if (!written) {
    fa::remove_quietly(temp);
    return orvo::unexpected(std::move(written.error()));
  }
  const std::string base = workbook.filename().string() + ".kept-" + utc_stamp();
  for (int attempt = 1; attempt <= 100; ++attempt) {
    fs::path target = workbook.parent_path() / (attempt == 1 ? base : base + "-" + std::to_string(attempt));
    const int failed = rename_no_replace(temp, target);
    if (failed == EEXIST) continue;
    if (failed != 0) {
      fa::remove_quietly(temp);
      return orvo::unexpected(os_error_text(failed));
    }
    if (auto synced = fa::sync_directory(workbook.parent_path()); !synced) return orvo::unexpected(synced.error());
    return target;
  }
  fa::remove_quietly(temp);
  return orvo::unexpected(std::string("no free name to keep the changes under"));
}

namespace {

// Whether the workbook file is still as this copy last left it.
enum class FileCheck : std::uint8_t { AsLastLeft, Changed, Unknown };

// Whether the workbook file is still as this copy last left it.
FileCheck check_file(const fs::path& path, const FileState& last) {
  const FileState now = file_state_of(path);
  if (!now.known) return FileCheck::Unknown;
  // Nothing there, or no regular file, holds a workbook another copy saved
  // (and a save cannot rename over a directory). Nothing known of the file
  // counts as no file: only then is no file safe to write over.
  if (!now.file || now.file == last.file) return FileCheck::AsLastLeft;
  return FileCheck::Changed;
}

// The lock and the moving aside that come before a save's first write.
orvo::Expected<void, std::string> prepare_save(SaveJob& job, Saved& result) {
  // This copy writes nothing over the workbook from now on: another copy
  // holds it or wrote it. Its document is kept beside the workbook instead.
  auto keep_beside = [&](std::string why) -> orvo::Expected<void, std::string> {
    result.lock = LockHeldElsewhere{};
    result.kept_changes = write_kept_changes(job.path, job.document, job.generation);
    return orvo::unexpected(std::move(why));
  };
  // The lock is taken when this copy holds none yet, or again when the lock
  // path no longer names the file it locked (removed or replaced: another
  // copy may have taken a lock of its own there).
  const bool again = !job.take_lock && job.held_lock && !lock_path_names(job.path, *job.held_lock);
  std::optional<WorkbookLock> taken;
  if (job.take_lock || again) {
    LockAttempt attempt = try_lock_workbook(job.path);
    if (auto* text = std::get_if<std::string>(&attempt.answer)) {
      result.lock_unavailable = true;
      return orvo::unexpected(std::string(again ? "could not lock the workbook file again: "
                                                : "could not lock the workbook file: ") +
                              *text);
    }
    if (std::holds_alternative<LockHeldElsewhere>(attempt.answer)) {
      return keep_beside(again ? "another copy of Cadrel took the workbook" : "another copy of Cadrel holds the workbook");
    }
    taken = std::move(std::get<WorkbookLock>(attempt.answer));
  }
  // Whether the lock was held all along or just taken, the file must still
  // be the one this copy last read or wrote: a copy that could not lock may
  // have been beside one that could, and saved.
  switch (check_file(job.path, job.file)) {
    case FileCheck::AsLastLeft: break;
    case FileCheck::Changed: return keep_beside("another copy of Cadrel wrote the workbook");
    case FileCheck::Unknown: return orvo::unexpected(std::string("could not look at the workbook file"));
  }
  if (taken) result.lock = std::move(*taken);
  if (job.set_aside_unloaded) {
    auto moved = set_aside_workbook(job.path);
    if (!moved) {
      result.set_aside_done = moved.error().moved;
      return orvo::unexpected("could not move aside the workbook file that was not loaded: " + moved.error().text);
    }
    result.set_aside_done = true;
    result.moved_to = std::move(*moved);
  }
  return {};
}

}  // namespace

void save_workbook_job(SaveJob job) {
  Saved result;
  result.generation = job.generation;
  result.heads = job.heads;
  result.outcome = [&]() -> orvo::Expected<void, std::string> {
    const fs::path parent = job.path.parent_path();
    if (parent.empty()) return orvo::unexpected(std::string("workbook path has no parent directory"));
    if (auto made = orvo::file_atomic::make_directories(parent); !made) return made;
    if (job.keep_only) {
      result.lock = LockHeldElsewhere{};
      result.kept_changes = write_kept_changes(job.path, job.document, job.generation);
      return orvo::unexpected(std::string("another copy of Cadrel took the workbook"));
    }
    if (auto ready = prepare_save(job, result); !ready) {
      if (result.set_aside_done) result.file = {true, std::nullopt};
      if (result.lock_unavailable && job.keep_when_unlockable) {
        result.kept_at_exit = write_kept_changes(job.path, job.document, job.generation);
      }
      return ready;
    }
    auto written = write_workbook_file(job.path, job.document, job.generation);
    // The file as this save left it, whether or not every step passed (the
    // rename may have happened before a failed directory sync): this copy
    // held the lock and found the file its own, so what is there now is.
    result.file = file_state_of(job.path);
    return written;
  }();
  (void)std::move(job.sender).send(PersistenceResult(std::move(result)));
}

}  // namespace cadrel
