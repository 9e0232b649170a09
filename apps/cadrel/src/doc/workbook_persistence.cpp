#include "doc/workbook_persistence.h"

#include <type_traits>
#include <utility>
#include <variant>

#include "doc/sheet_copy.h"
#include "doc/stored_workbook.h"
#include "runtime/base/overloaded.h"
#include "runtime/threads/spawn.h"

namespace cadrel {

namespace {

constexpr std::string_view kGenerationExhausted = "workbook persistence generation is exhausted; restart Cadrel";
constexpr std::string_view kNoDataDirectory = "no per-user data directory is available";
constexpr auto kRetryPause = std::chrono::seconds(1);

std::string save_failure(std::string_view text) {
  return "Could not save workbook: " + std::string(text) + "; changes will be retried";
}

// What a slot's refusal to start a job says, after "could not start ...".
std::string start_failure_text(const orvo::JobStartFailure& failure) {
  return std::visit(orvo::Overloaded{
                        [](const orvo::JobThreadFailed& f) { return f.message; },
                        [](const orvo::JobSlotBusy&) { return std::string("another job is still running"); },
                    },
                    failure);
}

// The state a document was opened with is freed on a thread of its own once
// the checked history replaced it: for a large workbook that is tens of
// milliseconds that no frame should wait for. A thread that cannot start
// leaves it to be freed here.
void release_elsewhere(crdt::ReplacedState replaced) {
  (void)orvo::spawn_named("cadrel-release", [replaced = std::move(replaced)]() mutable {
    crdt::ReplacedState released = std::move(replaced);
  });
}

}  // namespace

std::uint64_t WorkbookPersistence::generation_of(const PersistenceResult& result) {
  return std::visit([](const auto& r) { return r.generation; }, result);
}

WorkbookPersistence::WorkbookPersistence(Locate locate) : locate_(std::move(locate)) {}

WorkbookPersistence WorkbookPersistence::disabled() {
  WorkbookPersistence persistence([] { return std::optional<std::filesystem::path>(); });
  persistence.enabled_ = false;
  return persistence;
}

void WorkbookPersistence::await_job(PendingPersistence job, orvo::Receiver<PersistenceResult> receiver) {
  jobs_.await(std::move(receiver), job.generation);
  pending_ = std::move(job);
}

const crdt::Heads& WorkbookPersistence::current_heads(WorkbookDocument& doc) {
  const std::size_t count = doc.change_count();
  if (count != seen_change_count_) {
    seen_heads_ = doc.heads();
    seen_change_count_ = count;
  }
  return seen_heads_;
}

template <class MakeJob>
std::optional<std::string> WorkbookPersistence::spawn_job(PersistenceJobKind kind, MakeJob make_job,
                                                           crdt::Heads save_heads) {
  const std::optional<std::uint64_t> next = orvo::next_generation(generation_);
  if (!next) return std::string(kGenerationExhausted);
  std::optional<std::filesystem::path> path = locate_();
  if (!path) return std::string(kNoDataDirectory);
  const char* what = kind == PersistenceJobKind::Load ? "load" : "save";
  auto started = jobs_.start(std::string("cadrel-persistence-") + what, *next, [&](orvo::Sender<PersistenceResult> sender) {
    return make_job(std::move(sender), std::move(*path), *next);
  });
  if (!started) return std::string("could not start workbook ") + what + " worker: " + start_failure_text(started.error());
  generation_ = *next;
  pending_ = PendingPersistence{kind, *next, std::move(save_heads)};
  return std::nullopt;
}

// --- load --------------------------------------------------------------------

LoadStart WorkbookPersistence::start_load(WorkbookDocument& doc, Clock::time_point now) {
  if (!enabled_) return {};
  crdt::Heads start_heads = doc.heads();
  std::optional<std::string> failure = spawn_job(
      PersistenceJobKind::Load,
      [](orvo::Sender<PersistenceResult> sender, std::filesystem::path path, std::uint64_t generation) {
        return [job = LoadJob{std::move(sender), std::move(path), generation, true}]() mutable {
          load_workbook_job(std::move(job));
        };
      },
      {});
  if (!failure) {
    load_start_heads_ = std::move(start_heads);
    return {std::string(kLoadingWorkbook), true};
  }
  retry_at_ = now;
  return {"Could not start workbook load: " + *failure, false};
}

PersistenceStep WorkbookPersistence::handle_result(WorkbookDocument& doc, Clock::time_point now,
                                                   Currency default_currency) {
  PersistenceStep step;
  if (take_check_result(doc, now, step)) return step;
  orvo::JobPoll<PersistenceResult> polled = jobs_.poll();
  if (std::holds_alternative<orvo::JobSlotIdle>(polled) || std::holds_alternative<orvo::JobWaiting>(polled)) return step;

  if (std::holds_alternative<orvo::JobDisconnected>(polled)) {
    const PersistenceJobKind kind = std::exchange(pending_, {}).kind;
    retry_at_ = now;
    switch (kind) {
      case PersistenceJobKind::None: step.status = "Workbook persistence worker disconnected"; break;
      case PersistenceJobKind::Load: step.status = "Workbook load worker disconnected; opening a new workbook"; break;
      case PersistenceJobKind::Save: step.status = "Workbook save worker disconnected; changes will be retried"; break;
    }
    step.settle = !ready_;
    return step;
  }

  auto* stale = std::get_if<orvo::JobStale<PersistenceResult>>(&polled);
  PersistenceResult result = stale ? std::move(stale->result) : std::move(std::get<PersistenceResult>(polled));
  if (pending_.kind == PersistenceJobKind::None) return step;
  const PendingPersistence job = std::exchange(pending_, {});

  if (stale) {
    retry_at_ = now;
    step.status = "Discarded a stale workbook persistence result; changes will be retried";
    step.settle = !ready_;
  } else if (auto* loaded = std::get_if<Loaded>(&result); loaded && job.kind == PersistenceJobKind::Load) {
    load_outcome(doc, *loaded, now, default_currency, step);
  } else if (auto* saved = std::get_if<Saved>(&result);
             saved && job.kind == PersistenceJobKind::Save && saved->heads == job.save_heads) {
    save_outcome(*saved, now, step);
  } else {
    step.status = "Discarded a stale workbook persistence result";
    // A load that answered as something else still ends the loading.
    step.settle = !ready_;
  }
  // The lock is ours whichever job took it; that another copy holds it is
  // the one thing the user must hear above any other message.
  std::visit([&](auto& r) { take_lock_outcome(r.lock, step); }, result);
  if (auto* saved = std::get_if<Saved>(&result); saved && saved->kept_changes) {
    // The lock was lost to another copy: the lock file this copy still
    // holds names nothing, and its changes went beside the workbook.
    lock_.reset();
    locked_elsewhere_ = true;
    lost_workbook_ = true;
    if (*saved->kept_changes) kept_heads_ = saved->heads;
    lost_status_ = std::string(kLostLockStatus) +
                   (*saved->kept_changes ? "; its changes were kept as " + saved->kept_changes->value().string()
                                         : "; its changes could not be kept: " + saved->kept_changes->error());
    step.status = lost_status_;
    if (exiting_) exit_note_ = lost_status_;
  }
  return step;
}

std::string WorkbookPersistence::read_only_status() const {
  if (lost_workbook_) return lost_status_;
  return std::string(writer_closed_ ? kWriterClosedStatus : kLockedElsewhereStatus);
}

std::string_view WorkbookPersistence::read_only_refusal() const {
  if (lost_workbook_) return kLostLockRefusal;
  return writer_closed_ ? kWriterClosedRefusal : kReadOnlyRefusal;
}

bool WorkbookPersistence::note_writer_closed(bool closed) {
  if (!follows_file() || closed == writer_closed_) return false;
  writer_closed_ = closed;
  return true;
}

void WorkbookPersistence::take_lock_outcome(LockOutcome& lock, PersistenceStep& step) {
  if (auto* held = std::get_if<WorkbookLock>(&lock)) {
    lock_.emplace(std::move(*held));
  } else if (std::holds_alternative<LockHeldElsewhere>(lock)) {
    locked_elsewhere_ = true;
    step.status = std::string(kLockedElsewhereStatus);
  }
}

void WorkbookPersistence::load_outcome(WorkbookDocument& doc, Loaded& result, Clock::time_point now,
                                       Currency currency, PersistenceStep& step) {
  step.settle = true;
  file_state_ = result.file;
  LoadOutcome& outcome = result.outcome;
  if (auto* failed = std::get_if<LoadFailed>(&outcome)) {
    step.status = "Could not load saved workbook: " + failed->text;
    if (result.kept_as) {
      // The status fades; the user must learn where the file went.
      *step.status += "; the file was kept as " + result.kept_as->string();
      unloaded_file_ = false;
    }
    retry_at_ = now;
    return;
  }
  if (std::holds_alternative<NoWorkbookFile>(outcome)) {
    unloaded_file_ = false;
    return;
  }
  LoadedWorkbook& loaded = std::get<LoadedWorkbook>(outcome);
  if (loaded.damaged_history && current_heads(doc).empty()) {
    // The state passed its check, the history did not: what is shown is
    // what was saved, in a history of its own, saved at once.
    keep_sheets(loaded.document, doc, *loaded.damaged_history, now, step);
    step.loaded_heads = crdt::Heads{};
    return;
  }
  if (current_heads(doc).empty()) {
    if (auto merged = doc.merge(loaded.document); !merged) {
      step.status = "Saved workbook could not be merged: " + merged.error().message;
      retry_at_ = now;
      return;
    }
    unloaded_file_ = false;
    step.loaded_heads = std::move(loaded.heads);
    // Opened from its state image: its history is checked before any save.
    history_check_ = std::move(loaded.check);
    return;
  }
  // The live document has a history of its own: the stored sheets come in
  // as new tabs. Their charts, comments and colours do not, so the file stays
  // marked as not loaded and is kept aside before the first save.
  step.import = stored_sheets_import(loaded.document, currency);
}

std::optional<std::string> WorkbookPersistence::finish_import(WorkbookDocument& doc, Clock::time_point now,
                                                              const std::optional<std::string>& error) {
  std::optional<std::string> status;
  if (error) {
    status = "Could not import saved workbook: " + *error;
    retry_at_ = now;
  }
  load_start_heads_ = doc.heads();
  return status;
}

void WorkbookPersistence::settle(WorkbookDocument& doc, const std::optional<crdt::Heads>& loaded_heads) {
  crdt::Heads start = std::exchange(load_start_heads_, std::nullopt).value_or(crdt::Heads{});
  crdt::Heads heads = doc.heads();
  if (!start.empty()) {
    saved_heads_ = crdt::Heads{};  // the document had changes of its own before the load: save them
  } else if (loaded_heads) {
    saved_heads_ = heads == *loaded_heads ? heads : crdt::Heads{};
  } else {
    saved_heads_ = std::move(heads);
  }
  ready_ = true;
}

// --- history check -----------------------------------------------------------

std::optional<std::string> WorkbookPersistence::start_check() {
  const std::optional<std::uint64_t> next = orvo::next_generation(generation_);
  if (!next) return std::string(kGenerationExhausted);
  auto started = check_.start("cadrel-persistence-check", *next, [&](orvo::Sender<PersistenceResult> sender) {
    return [job = CheckJob{std::move(sender), *history_check_, *next}]() mutable { check_workbook_job(std::move(job)); };
  });
  if (!started) return "could not start workbook check worker: " + start_failure_text(started.error());
  generation_ = *next;
  return std::nullopt;
}

bool WorkbookPersistence::take_check_result(WorkbookDocument& doc, Clock::time_point now, PersistenceStep& step) {
  orvo::JobPoll<PersistenceResult> polled = check_.poll();
  if (std::holds_alternative<orvo::JobSlotIdle>(polled) || std::holds_alternative<orvo::JobWaiting>(polled)) return false;
  // A stale answer or a dead worker is retried like a save: the history
  // stays unchecked until a check of the running generation answers.
  auto* result = std::get_if<PersistenceResult>(&polled);
  auto* checked = result ? std::get_if<Checked>(result) : nullptr;
  if (!checked) {
    retry_at_ = now;
    step.status = "Workbook check worker disconnected; it will be retried";
    return true;
  }
  check_outcome(doc, *checked, now, step);
  return true;
}

void WorkbookPersistence::check_outcome(WorkbookDocument& doc, Checked& checked, Clock::time_point now,
                                        PersistenceStep& step) {
  history_check_.reset();
  if (checked.outcome) {
    // Attaching fails only when the document is no longer the one opened
    // (it took its history some other way); there is nothing to join then.
    if (auto replaced = doc.attach_replacing(std::move(*checked.outcome))) release_elsewhere(std::move(*replaced));
    return;
  }
  // The image that the user sees passed its own check but is not what the
  // history gives.
  WorkbookDocument shown = std::move(doc);
  doc = WorkbookDocument();
  keep_sheets(shown, doc, checked.outcome.error(), now, step);
}

void WorkbookPersistence::keep_sheets(WorkbookDocument& shown, WorkbookDocument& doc, const std::string& damage,
                                      Clock::time_point now, PersistenceStep& step) {
  // The live document starts a history of its own holding every sheet as
  // shown (our own workbook, so no import limit applies), it is saved at
  // once, and that save first keeps the damaged file aside.
  step.status = "The saved workbook's history is damaged (" + damage +
                "); every sheet was kept, and the damaged file will be kept aside";
  retry_at_ = now;
  unloaded_file_ = true;
  history_damaged_ = true;
  copy_workbook_sheets(shown, doc);
  doc.commit();
  seen_change_count_ = static_cast<std::size_t>(-1);
  saved_heads_ = crdt::Heads{};
}

// --- save --------------------------------------------------------------------

std::optional<std::string> WorkbookPersistence::start_save(WorkbookDocument& doc, Clock::time_point now) {
  save_due_ = false;
  if (lost_workbook_) return keep_changes(doc, now);
  if (!enabled_ || !ready_ || locked_elsewhere_) return std::nullopt;
  if (history_check_ && !check_.in_flight() && !(retry_at_ && now - *retry_at_ < kRetryPause)) {
    // The loaded history is checked beside the saves, never ahead of them.
    if (auto failure = start_check()) {
      retry_at_ = now;
      return "Could not check saved workbook: " + *failure + "; it will be retried";
    }
  }
  const crdt::Heads& heads = current_heads(doc);
  if (saved_heads_ && heads == *saved_heads_) return std::nullopt;
  if (exiting_) {
    // No later save will come: a document the lock keeps from the workbook
    // is written beside it, once for each state, before the process ends.
    save_due_ = !(kept_heads_ && heads == *kept_heads_);
    if (!save_due_) return std::nullopt;
  } else {
    save_due_ = !(blocked_heads_ && heads == *blocked_heads_);
  }
  if (jobs_.in_flight() || pending_.kind != PersistenceJobKind::None) return std::nullopt;
  if (retry_at_ && now - *retry_at_ < kRetryPause) return std::nullopt;

  std::optional<std::string> failure = spawn_job(
      PersistenceJobKind::Save,
      [&](orvo::Sender<PersistenceResult> sender, std::filesystem::path path, std::uint64_t generation) {
        SaveJob job{std::move(sender), std::move(path), doc.fork(), heads, generation, !lock_.has_value(),
                    unloaded_file_, lock_ ? std::optional(lock_->identity()) : std::nullopt, file_state_};
        job.keep_when_unlockable = exiting_;
        return [job = std::move(job)]() mutable { save_workbook_job(std::move(job)); };
      },
      heads);
  if (!failure) return std::nullopt;
  retry_at_ = now;
  return save_failure(*failure);
}

std::optional<std::string> WorkbookPersistence::keep_changes(WorkbookDocument& doc, Clock::time_point now) {
  // Edits taken while the save that found the workbook lost was running are
  // in no file yet: the whole document is kept beside the workbook again.
  const crdt::Heads& heads = current_heads(doc);
  if (!kept_heads_ || heads == *kept_heads_) return std::nullopt;
  save_due_ = true;
  if (jobs_.in_flight() || pending_.kind != PersistenceJobKind::None) return std::nullopt;
  if (retry_at_ && now - *retry_at_ < kRetryPause) return std::nullopt;
  std::optional<std::string> failure = spawn_job(
      PersistenceJobKind::Save,
      [&](orvo::Sender<PersistenceResult> sender, std::filesystem::path path, std::uint64_t generation) {
        SaveJob job{std::move(sender), std::move(path), doc.fork(), heads, generation, false, false, std::nullopt, {}};
        job.keep_only = true;
        return [job = std::move(job)]() mutable { save_workbook_job(std::move(job)); };
      },
      heads);
  if (!failure) return std::nullopt;
  retry_at_ = now;
  return save_failure(*failure);
}

void WorkbookPersistence::save_outcome(Saved& saved, Clock::time_point now, PersistenceStep& step) {
  const bool damaged = std::exchange(history_damaged_, history_damaged_ && !saved.set_aside_done);
  if (saved.set_aside_done) unloaded_file_ = false;
  if (saved.file.known) file_state_ = saved.file;
  if (std::holds_alternative<LockHeldElsewhere>(saved.lock)) return;  // never saves again; said by the lock
  if (!saved.outcome) {
    step.status = save_failure(saved.outcome.error());
    retry_at_ = now;
    if (saved.kept_at_exit) {
      // The status is no longer seen once the program ends: the same words
      // go to standard error.
      const std::string failure = "Could not save workbook: " + saved.outcome.error();
      if (*saved.kept_at_exit) {
        kept_heads_ = saved.heads;
        exit_note_ = failure + "; its changes were kept as " + saved.kept_at_exit->value().string();
      } else {
        exit_note_ = failure + "; its changes could not be kept: " + saved.kept_at_exit->error();
      }
      step.status = exit_note_;
    }
    if (saved.lock_unavailable) blocked_heads_ = std::move(saved.heads);
    return;
  }
  blocked_heads_.reset();
  saved_heads_ = std::move(saved.heads);
  if (saved.moved_to && damaged) {
    step.status = "The saved workbook's history was damaged: every sheet was kept, and the damaged file was kept as " +
                  saved.moved_to->string();
  } else if (saved.moved_to) {
    step.status = "Workbook saved; the file that could not be loaded was kept as " + saved.moved_to->string();
  } else if (retry_at_) {
    step.status = "Workbook saved";
  }
  retry_at_.reset();
}

}  // namespace cadrel
