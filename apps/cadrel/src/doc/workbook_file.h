// The workbook file and the two persistence workers that read and write it.
//
// The user's one workbook lives in <data dir>/orvo/cadrel/workbook.<ext>,
// holding exactly the bytes the CRDT document saves (no header of our own).
// A save writes "." + file name + "-<pid>-<generation>.tmp" beside it,
// created exclusively, synced, renamed over the file and the directory synced,
// so the file is always either the old or the new workbook whole.
//
// Two safeguards sit around the file. An advisory lock (flock) on
// ".<file name>.lock" beside it, taken by the load (which makes the directory
// first): a job that holds it hands the lock back in its result, and a copy
// of the program that cannot get it never saves. And a file that exists but
// was not loaded (unreadable, undecodable, not merged) is moved aside under a
// unique name: by the load when it holds the lock, else before the first save
// would replace it. No save writes the workbook unless it holds the lock and
// the file is still the one this copy last read or wrote (its FileStamp):
// before each save the copy checks that the lock path still names the file
// it locked, takes the lock (again) when it does not, and when another copy
// holds the lock, or wrote the workbook meanwhile, this copy saves nothing
// over it from then on and writes its document beside it instead. A copy
// that could not lock at all (the lock path a directory, a dangling link, a
// FIFO, a file it cannot open) keeps its edits and tries again; it never
// writes over a file another copy wrote meanwhile, and when the program ends
// still unable to lock, it writes its document beside the workbook. The load of the copy that holds the lock also removes the
// temporary files that saves cut off by a crash left behind. Neither the
// workbook nor the lock file is followed through a symbolic link, so nothing
// is read or written outside the data directory.
//
// Loading checks the file's header and the size of each part it declares
// against the file's size before reading those parts, then opens the
// document from the state image in the file, which takes
// time in proportion to the workbook, not to its history; the history is
// checked against that image afterwards by a third job, and no save starts
// before it has passed (see WorkbookPersistence).
//
// Ownership: jobs own their inputs (a path, a document fork, the sender) and
// return everything in their one PersistenceResult; the lock is a move-only
// handle that releases the lock when dropped. Threads: jobs run on their own
// worker threads ("cadrel-persistence-load", "cadrel-persistence-save"); the
// path functions read the environment and may run anywhere. Failures are
// texts inside the result; nothing throws.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "doc/document_values.h"
#include "runtime/threads/channel.h"

namespace cadrel {

inline constexpr std::string_view kWorkbookBaseName = "workbook";
// The largest workbook file that is read; a larger one cannot be loaded.
inline constexpr std::size_t kMaxWorkbookFileBytes = std::size_t{4} << 30;

// "workbook." + the CRDT format's extension.
std::string workbook_file_name();
// The directory for a data directory: <base>/orvo/cadrel.
std::filesystem::path workbook_directory(const std::filesystem::path& data_dir);
// The workbook file under $XDG_DATA_HOME (when set and not empty) or the
// user's data directory; nothing when neither gives a directory.
std::optional<std::filesystem::path> workbook_file_path();
// "." + file name + "-" + pid + "-" + generation + ".tmp", beside the file.
std::filesystem::path workbook_temp_path(const std::filesystem::path& workbook, std::uint64_t pid,
                                         std::uint64_t generation);
// "." + file name + ".lock", beside the file.
std::filesystem::path workbook_lock_path(const std::filesystem::path& workbook);

// Which file a path names: its device and inode.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};
// What identifies one version of a file: which file it is and the marks
// every write leaves on it (a save renames a new file over the workbook, so
// its inode changes; size and times tell a reused inode apart).
struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;
  std::int64_t changed_ns = 0;
  bool operator==(const FileStamp&) const = default;
};
// The stamp of the regular file at `path` (not followed through a link), or
// nothing when there is no such file or it cannot be looked at.
std::optional<FileStamp> file_stamp(const std::filesystem::path& path);

// What a copy knows of the workbook file as it last left it (read, written
// or moved aside): whether it knows, and then the file's stamp, or none
// (no file, or none that is a regular file).
struct FileState {
  bool known = false;
  std::optional<FileStamp> file;
};
// The file at `path` as it is now (not followed through a link): none when
// missing or not a regular file; unknown when it cannot be told.
FileState file_state_of(const std::filesystem::path& path);

struct LockAttempt;
LockAttempt try_lock_workbook(const std::filesystem::path& workbook);

// An exclusive advisory lock on the workbook's lock file, held until dropped.
class WorkbookLock {
 public:
  WorkbookLock(WorkbookLock&& other) noexcept;
  WorkbookLock& operator=(WorkbookLock&& other) noexcept;
  WorkbookLock(const WorkbookLock&) = delete;
  WorkbookLock& operator=(const WorkbookLock&) = delete;
  ~WorkbookLock();

  // The lock file this lock holds.
  FileIdentity identity() const { return identity_; }

 private:
  friend LockAttempt try_lock_workbook(const std::filesystem::path& workbook);
  WorkbookLock(int fd, FileIdentity identity) : fd_(fd), identity_(identity) {}
  int fd_ = -1;
  FileIdentity identity_;
};

// Whether the lock path of `workbook` still names the lock file `held` (it
// was not removed or replaced since the lock was taken).
bool lock_path_names(const std::filesystem::path& workbook, FileIdentity held);

// Whether no copy holds the workbook's lock now: the lock file exists and
// could be locked (the lock is let go at once). False when it cannot be
// told (no lock file, or one that is not a regular file).
bool lock_is_free(const std::filesystem::path& workbook);

// What asking for the lock gave: the lock, or that another process holds it,
// or the system's error text (a lock file that cannot be made).
struct LockHeldElsewhere {};
struct LockAttempt {
  std::variant<WorkbookLock, LockHeldElsewhere, std::string> answer;
};
// Never blocks; the parent directory must exist.
LockAttempt try_lock_workbook(const std::filesystem::path& workbook);

// The document written beside the workbook as "<file name>.kept-<UTC time>"
// (with "-2", "-3"... when taken), never replacing anything: what a copy
// that lost the workbook to another keeps of its changes.
orvo::Expected<std::filesystem::path, std::string> write_kept_changes(const std::filesystem::path& workbook,
                                                                      WorkbookDocument& document,
                                                                      std::uint64_t generation);

// Moves an existing workbook file to "<file name>.unloaded-<UTC time>" (with
// "-2", "-3"... when taken) in the same directory, without replacing anything,
// and syncs the directory. Answers the new path, or nothing when there was no
// file; an error text when it could not be moved or made durable.
struct SetAsideError {
  bool moved = false;  // the rename happened; only the directory sync failed
  std::string text;
};
orvo::Expected<std::optional<std::filesystem::path>, SetAsideError> set_aside_workbook(
    const std::filesystem::path& workbook);

// --- jobs and their results -----------------------------------------------------

struct LoadedWorkbook {
  WorkbookDocument document;
  crdt::Heads heads;
  // The check of the history the document was opened without; none when
  // the file was checked whole as it was read.
  std::optional<crdt::HistoryCheck> check;
  // Set when the file's history failed its check and its state passed: the
  // document shows what was saved, to be copied, never merged (its check
  // fails at once with this text).
  std::optional<std::string> damaged_history;
};
struct NoWorkbookFile {};
struct LoadFailed {
  std::string text;
};
using LoadOutcome = std::variant<LoadFailed, NoWorkbookFile, LoadedWorkbook>;

// The lock as a job found it: not asked for, taken (handed over), or held by
// another process.
using LockOutcome = std::variant<std::monostate, WorkbookLock, LockHeldElsewhere>;

struct Loaded {
  std::uint64_t generation = 0;
  LoadOutcome outcome;
  LockOutcome lock;
  // A file that could not be loaded, moved aside by the job that holds the
  // lock: where it is now.
  std::optional<std::filesystem::path> kept_as;
  FileState file;  // the workbook file as the load left it
};

struct Saved {
  std::uint64_t generation = 0;
  crdt::Heads heads;
  orvo::Expected<void, std::string> outcome;
  LockOutcome lock;
  // The lock could not be asked for at all (its path is not a file that can
  // be locked): no save can happen until that changes.
  bool lock_unavailable = false;
  // Set when the job was asked to move an unloaded file aside and did (or
  // found none): `moved_to` names the new place when there was a file.
  bool set_aside_done = false;
  std::optional<std::filesystem::path> moved_to;
  FileState file;  // the workbook file as the save left it (unknown when it did not touch it)
  // Another copy holds the lock, or wrote the workbook since this copy last
  // read or wrote it: nothing was saved over the workbook, and the
  // document was written beside it instead, to this path (or why not).
  std::optional<orvo::Expected<std::filesystem::path, std::string>> kept_changes;
  // The program ends and the lock could not be asked for: the document was
  // written beside the workbook instead, to this path (or why not).
  std::optional<orvo::Expected<std::filesystem::path, std::string>> kept_at_exit;
};

// The history check of a loaded workbook: the checked history to attach, or
// why it failed.
struct Checked {
  std::uint64_t generation = 0;
  orvo::Expected<crdt::VerifiedHistory, std::string> outcome;
  LockOutcome lock;  // never taken by this job
};

using PersistenceResult = std::variant<Loaded, Saved, Checked>;

struct LoadJob {
  orvo::Sender<PersistenceResult> sender;
  std::filesystem::path path;
  std::uint64_t generation = 0;
  bool take_lock = true;
};

struct CheckJob {
  orvo::Sender<PersistenceResult> sender;
  crdt::HistoryCheck check;
  std::uint64_t generation = 0;
};

struct SaveJob {
  orvo::Sender<PersistenceResult> sender;
  std::filesystem::path path;
  WorkbookDocument document;  // a fork of the live document
  crdt::Heads heads;          // the fork's heads
  std::uint64_t generation = 0;
  bool take_lock = true;           // the application holds no lock yet
  bool set_aside_unloaded = false; // an unloaded file may still be in the way
  // The lock the application holds (when `take_lock` is false): checked to
  // be still named by the lock path before anything is written.
  std::optional<FileIdentity> held_lock;
  FileState file;  // the workbook file as this copy last left it
  // This copy lost the workbook: the document is only written beside it
  // (edits taken while the save that found it lost was running).
  bool keep_only = false;
  // The program ends: when the lock cannot be asked for, the document is
  // written beside the workbook, as no later save will come.
  bool keep_when_unlockable = false;
};

// The worker bodies: each sends exactly one result (a send nobody takes is
// dropped). Usable directly on any thread, as the tests do.
void load_workbook_job(LoadJob job);
void check_workbook_job(CheckJob job);
void save_workbook_job(SaveJob job);

// The load and save without the channel, for tests and benchmarks.
LoadOutcome read_workbook_file(const std::filesystem::path& path);
orvo::Expected<void, std::string> write_workbook_file(const std::filesystem::path& path, WorkbookDocument& document,
                                                      std::uint64_t generation);

}  // namespace cadrel
