#include "doc/workbook_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <span>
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

// --- the lock --------------------------------------------------------------------

WorkbookLock::WorkbookLock(WorkbookLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

WorkbookLock& WorkbookLock::operator=(WorkbookLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

WorkbookLock::~WorkbookLock() {
  if (fd_ >= 0) ::close(fd_);  // closing the last descriptor releases the lock
}

LockAttempt try_lock_workbook(const fs::path& workbook) {
  int fd = ::open(workbook_lock_path(workbook).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return {os_error_text(errno)};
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
  return {WorkbookLock(fd)};
}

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
  auto bytes = orvo::file_atomic::read_file(path);
  if (!bytes) {
    if (bytes.error().not_found) return NoWorkbookFile{};
    return LoadFailed{"could not read saved workbook: " + bytes.error().text};
  }
  const std::string& data = *bytes;
  auto opened = WorkbookDocument::open(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
  if (!opened) return LoadFailed{"could not decode saved workbook: " + opened.error().message};
  LoadedWorkbook workbook{std::move(opened->document), {}, std::move(opened->check)};
  workbook.heads = workbook.document.heads();
  return workbook;
}

namespace {

bool directory_exists(const fs::path& dir) {
  struct stat info {};
  return ::stat(dir.empty() ? "." : dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

void load_workbook_job(LoadJob job) {
  Loaded result;
  result.generation = job.generation;
  // Locked before reading, so that the file read is the one this copy keeps
  // saving over; a lock file is only made where the directory already is.
  if (job.take_lock && directory_exists(job.path.parent_path())) {
    LockAttempt attempt = try_lock_workbook(job.path);
    if (auto* lock = std::get_if<WorkbookLock>(&attempt.answer)) result.lock = std::move(*lock);
    else if (std::holds_alternative<LockHeldElsewhere>(attempt.answer)) result.lock = LockHeldElsewhere{};
    // A lock file that cannot be made is asked for again by the first save.
  }
  result.outcome = read_workbook_file(job.path);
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

namespace {

// The lock and the moving aside that come before a save's first write.
orvo::Expected<void, std::string> prepare_save(SaveJob& job, Saved& result) {
  if (job.take_lock) {
    LockAttempt attempt = try_lock_workbook(job.path);
    if (std::holds_alternative<LockHeldElsewhere>(attempt.answer)) {
      result.lock = LockHeldElsewhere{};
      return orvo::unexpected(std::string("another copy of Cadrel holds the workbook"));
    }
    if (auto* text = std::get_if<std::string>(&attempt.answer)) {
      return orvo::unexpected("could not lock the workbook file: " + *text);
    }
    result.lock = std::move(std::get<WorkbookLock>(attempt.answer));
  }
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
    if (auto ready = prepare_save(job, result); !ready) return ready;
    return write_workbook_file(job.path, job.document, job.generation);
  }();
  (void)std::move(job.sender).send(PersistenceResult(std::move(result)));
}

}  // namespace cadrel
