// WorkbookPersistence: the application's side of the workbook file. It starts
// the one load and the background saves, takes each worker's one result
// without blocking, merges a loaded workbook into the live document, and
// decides which heads count as saved and when the next save is due.
//
// A workbook opened from its file's state image has its history checked by a
// job of its own, started by the first poll after loading, which runs beside
// the saves (a save carries the unchecked history along as it was read, so
// an edit reaches the disk as soon as any later one would): a history that
// passes is attached to the live document; one that fails is reported, the
// file is kept aside, and the live document starts a new history holding
// every sheet as it was shown, with its cells, charts, comments and colour.
//
// Jobs run one at a time in a job slot (runtime/threads/job_slot.h), each
// numbered by the next generation and answering on its own capacity-one
// channel; a result of another generation, kind or heads is discarded (the
// history check has a slot of its own beside them, numbered by the same
// counter). A failure is recorded (`retry_at`) and the next save
// waits at least a second. Saving starts only once the document has been
// initialised (`settle`), never while another copy of the program holds the
// workbook's lock (this copy is then read-only: `read_only`), and never over a workbook file that exists but was not
// loaded into the live document: the save that would replace it first moves
// it aside, and does not write when that fails.
//
// Ownership: held by the application, which lends the live document to each
// call and never keeps it here; workers get a path or a fork. Main thread
// only. Every step answers the status text to show, if any; nothing throws.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "actions/action_records.h"
#include "doc/workbook_file.h"
#include "model/number_format.h"
#include "runtime/threads/job_slot.h"

namespace cadrel {

enum class PersistenceJobKind : std::uint8_t { None, Load, Save };

// The one job in flight: its kind, generation, and for a save the heads of
// the fork it writes.
struct PendingPersistence {
  PersistenceJobKind kind = PersistenceJobKind::None;
  std::uint64_t generation = 0;
  crdt::Heads save_heads;
};

// What a step asks of the application after it.
struct PersistenceStep {
  std::optional<std::string> status;        // replaces the status message
  std::optional<ImportSheets> import;       // dispatch it, then call finish_import
  bool settle = false;                      // initialise the document (unless already ready)
  std::optional<crdt::Heads> loaded_heads;  // given to the initialisation
};

// The status while the saved workbook loads; it gives way once loading ends.
inline constexpr std::string_view kLoadingWorkbook = "Loading workbook…";

struct LoadStart {
  std::string status;    // "Loading workbook…", or why the load could not start
  bool started = false;  // false: initialise the document at once
};

inline constexpr std::string_view kLockedElsewhereStatus =
    "Cadrel is open in another window: this window is read-only and refuses edits";
// A copy that lost the workbook to another: another copy took the lock or
// wrote the workbook since this copy read it. Followed by where its changes
// were kept.
inline constexpr std::string_view kLostLockStatus =
    "Another copy of Cadrel took the workbook: this window no longer saves it and refuses edits; restart Cadrel "
    "to open the workbook";
// The refusal of every edit in a read-only copy.
inline constexpr std::string_view kReadOnlyRefusal =
    "this window is read-only: Cadrel is open in another window, which saves the workbook";
// The same once this copy lost the workbook: true whether or not the other
// copy still runs.
inline constexpr std::string_view kLostLockRefusal =
    "this window is read-only: another copy of Cadrel took the workbook; restart Cadrel to open it";
// A read-only copy whose writer has closed since: nobody saves the workbook
// now, and a new start opens it for editing.
inline constexpr std::string_view kWriterClosedStatus =
    "The other Cadrel window closed: restart Cadrel to edit the workbook";
inline constexpr std::string_view kWriterClosedRefusal =
    "this window is read-only: the other Cadrel window closed; restart Cadrel to edit the workbook";

class WorkbookPersistence {
 public:
  using Clock = std::chrono::steady_clock;
  using Locate = std::function<std::optional<std::filesystem::path>()>;

  // `locate` answers the workbook file each time a job starts (the user's
  // data directory by default; tests give a directory of their own).
  explicit WorkbookPersistence(Locate locate = workbook_file_path);

  // A persistence that never reads or writes: the screenshot mode and
  // in-memory workbooks. start_load does nothing and saves never start.
  static WorkbookPersistence disabled();

  // The start of the load, once, on the first poll; H0 is noted as the
  // heads the load started from.
  LoadStart start_load(WorkbookDocument& doc, Clock::time_point now);

  // Takes the in-flight job's result if it has arrived and acts on it. A
  // loaded workbook is merged here when the live document has no history;
  // otherwise the step carries the stored sheets as an import.
  PersistenceStep handle_result(WorkbookDocument& doc, Clock::time_point now, Currency default_currency);

  // After the import of a handled step was dispatched: nothing on success,
  // or its error text. Answers the status text for a failure.
  std::optional<std::string> finish_import(WorkbookDocument& doc, Clock::time_point now,
                                           const std::optional<std::string>& error);

  // Decides the saved heads from the heads the load started from, the loaded
  // heads and the current heads, and switches saving on. Called once the
  // document has been initialised, after its first sheet was added.
  void settle(WorkbookDocument& doc, const std::optional<crdt::Heads>& loaded_heads);

  // The last step of every poll: starts a save when one is due. Answers the
  // status text when a due save could not be started.
  std::optional<std::string> start_save(WorkbookDocument& doc, Clock::time_point now);

  bool ready() const { return ready_; }
  // Where the workbook file is looked for.
  const Locate& locate() const { return locate_; }
  // A job runs, a history check waits to run (in a copy that may save), or
  // the last poll found changes that no save has taken yet.
  // A save that is due but cannot happen (the lock cannot be asked for, and
  // nothing changed since the last try) is retried, but is not waited for:
  // the status says why. Once the program ends, it is waited for until the
  // document has been kept beside the workbook.
  bool work_in_flight() const {
    return pending_.kind != PersistenceJobKind::None || jobs_.in_flight() || check_.in_flight() || save_due_ ||
           (history_check_.has_value() && !locked_elsewhere_);
  }
  // The loaded workbook's history is still to be checked.
  bool history_unchecked() const { return history_check_.has_value(); }
  // The history check job runs.
  bool check_running() const { return check_.in_flight(); }
  bool locked_elsewhere() const { return locked_elsewhere_; }
  // Another copy holds the workbook: nothing here is ever saved, so every
  // edit is refused.
  bool read_only() const { return locked_elsewhere_; }
  // A copy opened read-only shows the workbook as the other copy saves it. One
  // that lost the workbook keeps showing its own changes, which went to the
  // file it named instead, and does not follow.
  bool follows_file() const { return locked_elsewhere_ && !lost_workbook_; }
  // What a read-only copy says, and why it refuses an edit, as things are
  // now: the copy it lost the workbook to, or the one that saves it, or
  // that one having closed.
  std::string read_only_status() const;
  std::string_view read_only_refusal() const;
  // In a copy that follows the file: whether its writer has closed, as the
  // last look found. Answers whether that changed what the copy says.
  bool note_writer_closed(bool closed);
  bool holds_lock() const { return lock_.has_value(); }
  // The program is about to end: a save from now on that cannot ask for the
  // lock writes the document beside the workbook instead, and such a save
  // stays due (work in flight) until it has.
  void begin_exit() { exiting_ = true; }
  // Where the document went at exit when it could not be saved, for the
  // runtime to print as the program ends.
  const std::optional<std::string>& exit_note() const { return exit_note_; }
  bool file_unloaded() const { return unloaded_file_; }
  std::uint64_t generation() const { return generation_; }
  const PendingPersistence& pending() const { return pending_; }
  const std::optional<crdt::Heads>& saved_heads() const { return saved_heads_; }
  const std::optional<Clock::time_point>& retry_at() const { return retry_at_; }

  // Test seams: the generation counter (to reach its maximum), and a job
  // started by the caller whose result this persistence should await.
  void set_generation(std::uint64_t generation) { generation_ = generation; }
  void await_job(PendingPersistence job, orvo::Receiver<PersistenceResult> receiver);

 private:
  void take_lock_outcome(LockOutcome& lock, PersistenceStep& step);
  void load_outcome(WorkbookDocument& doc, Loaded& loaded, Clock::time_point now, Currency currency,
                    PersistenceStep& step);
  // Takes the history check's result if it has arrived; true when it did.
  bool take_check_result(WorkbookDocument& doc, Clock::time_point now, PersistenceStep& step);
  void save_outcome(Saved& saved, Clock::time_point now, PersistenceStep& step);
  // In a copy that lost the workbook: keeps the document beside it once more
  // when edits came in after it was last kept. Answers a failure to start.
  std::optional<std::string> keep_changes(WorkbookDocument& doc, Clock::time_point now);
  void check_outcome(WorkbookDocument& doc, Checked& checked, Clock::time_point now, PersistenceStep& step);
  // The saved history is damaged and `shown` is the state that passed its
  // check: `doc` (empty) takes every sheet of it in a history of its own,
  // and the damaged file is kept aside by the next save.
  void keep_sheets(WorkbookDocument& shown, WorkbookDocument& doc, const std::string& damage, Clock::time_point now,
                   PersistenceStep& step);
  // Starts the history check job; answers the failure text.
  std::optional<std::string> start_check();
  // The current heads, read again only when the history grew (it only ever
  // grows, so an unchanged change count means unchanged heads).
  const crdt::Heads& current_heads(WorkbookDocument& doc);
  // Starts one job on its own named thread with the next generation and a
  // fresh channel; `make_job(sender, path, generation)` gives the thread's
  // work. Answers the failure text when no job could start.
  template <class MakeJob>
  std::optional<std::string> spawn_job(PersistenceJobKind kind, MakeJob make_job, crdt::Heads save_heads);
  static std::uint64_t generation_of(const PersistenceResult& result);

  Locate locate_;
  bool enabled_ = true;
  std::uint64_t generation_ = 0;
  PendingPersistence pending_;
  orvo::JobSlot<PersistenceResult> jobs_{generation_of};
  std::optional<crdt::Heads> saved_heads_;
  std::optional<crdt::Heads> load_start_heads_;
  std::optional<Clock::time_point> retry_at_;
  bool ready_ = false;
  bool save_due_ = false;
  // Until a load proves otherwise, a workbook file may exist that the live
  // document does not hold.
  bool unloaded_file_ = true;
  // The loaded workbook's history check, kept until its job has answered,
  // so that no save starts before.
  std::optional<crdt::HistoryCheck> history_check_;
  orvo::JobSlot<PersistenceResult> check_{generation_of};
  // The history check failed: the first save that keeps the file aside says
  // so, with where it was kept.
  bool history_damaged_ = false;
  std::optional<WorkbookLock> lock_;
  bool locked_elsewhere_ = false;
  bool lost_workbook_ = false;  // it held the workbook, and another copy took it
  std::string lost_status_;     // what it says since, with where its changes went
  std::optional<crdt::Heads> kept_heads_;  // the state last kept beside the workbook
  bool writer_closed_ = false;  // read-only, and nobody holds the lock any more
  // The heads of a save that failed because the lock could not be asked for:
  // retried every second, but not waited for until the document changes.
  std::optional<crdt::Heads> blocked_heads_;
  bool exiting_ = false;
  std::optional<std::string> exit_note_;
  // The workbook file as the last job left it, which a save that finds its
  // lock lost compares with the file it finds.
  FileState file_state_;
  std::size_t seen_change_count_ = static_cast<std::size_t>(-1);
  crdt::Heads seen_heads_;
};

}  // namespace cadrel
