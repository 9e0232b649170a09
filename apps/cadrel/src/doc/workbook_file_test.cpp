#include "doc/workbook_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>

#include "doc/sheet_cells.h"
#include "doc/stored_workbook.h"
#include "formula/recalculate.h"
#include "doc/workbook_layout.h"
#include "runtime/file_atomic/file_ops.h"
#include "runtime/file_atomic/test_dir.h"

namespace cadrel {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

class WorkbookFile : public orvo::file_atomic::testing::TestDir {
 protected:
  fs::path workbook() const { return workbook_directory(dir()) / workbook_file_name(); }

  static WorkbookDocument sample(std::string_view text) {
    WorkbookDocument doc;
    append_sheet_named(doc, "Sheet1");
    write_cell_raw(doc, 0, {0, 0}, text);
    doc.commit();
    return doc;
  }

  static PersistenceResult run_save(SaveJob job) {
    auto [sender, receiver] = orvo::make_channel<PersistenceResult>();
    job.sender = std::move(sender);
    save_workbook_job(std::move(job));
    auto received = receiver.try_recv();
    EXPECT_TRUE(std::holds_alternative<PersistenceResult>(received));
    return std::move(std::get<PersistenceResult>(received));
  }
  SaveJob save_job(WorkbookDocument& doc, std::uint64_t generation) const {
    auto [sender, receiver] = orvo::make_channel<PersistenceResult>();
    return SaveJob{std::move(sender), workbook(), doc.fork(), doc.heads(), generation, true, false, {}, {}};
  }
};

class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = ::getenv(name)) old_ = old;
    if (value) ::setenv(name, value, 1);
    else ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST_F(WorkbookFile, PathFollowsXdgDataHomeThenHome) {
  ScopedEnv home("HOME", "/home/someone");
  {
    ScopedEnv data("XDG_DATA_HOME", "/data");
    EXPECT_EQ(workbook_file_path(), fs::path("/data/orvo/cadrel/workbook.orcd"));
  }
  {
    ScopedEnv data("XDG_DATA_HOME", "");  // empty counts as unset
    EXPECT_EQ(workbook_file_path(), fs::path("/home/someone/.local/share/orvo/cadrel/workbook.orcd"));
  }
  {
    ScopedEnv data("XDG_DATA_HOME", "rel");  // taken as it is
    EXPECT_EQ(workbook_file_path(), fs::path("rel/orvo/cadrel/workbook.orcd"));
  }
  {
    ScopedEnv data("XDG_DATA_HOME", nullptr);
    ScopedEnv no_home("HOME", nullptr);
    EXPECT_EQ(workbook_file_path(), std::nullopt);
  }
}

TEST_F(WorkbookFile, TemporaryAndLockFilesSitBesideTheWorkbook) {
  EXPECT_EQ(workbook_temp_path("/d/workbook.orcd", 4242, 7), fs::path("/d/.workbook.orcd-4242-7.tmp"));
  EXPECT_EQ(workbook_lock_path("/d/workbook.orcd"), fs::path("/d/.workbook.orcd.lock"));
}

TEST_F(WorkbookFile, SaveThenLoadGivesTheSameHeadsAndContents) {
  WorkbookDocument doc = sample("007");
  PersistenceResult result = run_save(save_job(doc, 3));
  const Saved& saved = std::get<Saved>(result);
  ASSERT_TRUE(saved.outcome) << saved.outcome.error();
  EXPECT_EQ(saved.generation, 3u);
  EXPECT_EQ(saved.heads, doc.heads());
  EXPECT_TRUE(std::holds_alternative<WorkbookLock>(saved.lock));
  // Only the workbook and its lock file are left in the directory.
  EXPECT_THAT(entries_of(workbook().parent_path()), ElementsAre(".workbook.orcd.lock", "workbook.orcd"));

  LoadOutcome loaded = read_workbook_file(workbook());
  ASSERT_TRUE(std::holds_alternative<LoadedWorkbook>(loaded));
  LoadedWorkbook& workbook_read = std::get<LoadedWorkbook>(loaded);
  EXPECT_EQ(workbook_read.heads, doc.heads());
  EXPECT_EQ(read_cell_raw(workbook_read.document, 0, {0, 0}), "007");
}

// A workbook file of the first format (history only, no state image), as
// the program wrote it before: it loads whole, with no check left to run.
TEST_F(WorkbookFile, AFirstFormatFileLoadsWholeAndReadsAsAWorkbook) {
  ASSERT_TRUE(orvo::file_atomic::make_directories(workbook().parent_path()));
  fs::copy_file(fs::path(CRDT_TESTDATA) / "format1.orcd", workbook());
  LoadOutcome loaded = read_workbook_file(workbook());
  ASSERT_TRUE(std::holds_alternative<LoadedWorkbook>(loaded));
  LoadedWorkbook& read = std::get<LoadedWorkbook>(loaded);
  EXPECT_FALSE(read.check);
  EXPECT_EQ(read.heads, read.document.heads());
  EXPECT_EQ(sheet_names(read.document), (std::vector<std::string>{"Data", "Notes 2"}));
  EXPECT_EQ(read_sheet_color(read.document, 1), 3u);
  const SheetContents data = read_sheet_contents(read.document, 0, Currency::USD);
  EXPECT_EQ(data.raw.size(), 119u);
  EXPECT_EQ(data.raw.at({0, 0}), "right");
  EXPECT_EQ(data.raw.at({2, 39}), "=A40*2");
  EXPECT_EQ(data.formats.at({0, 0}), NumberFormat::percent());
  EXPECT_FALSE(data.raw.contains({1, 1}));
}

// A workbook saved when typed numbers were stored with at most ten decimals
// (testdata/README.md says how it was made): it loads with the texts it was
// saved with, computes what it computed then, and its sheets brought into a
// live workbook as an import carry the same texts. Nothing rewrites a stored
// number into the longer form typing now stores.
TEST_F(WorkbookFile, InputsSavedWithTenDecimalsLoadAsTheyWereSaved) {
  ASSERT_TRUE(orvo::file_atomic::make_directories(workbook().parent_path()));
  fs::copy_file(fs::path(DOC_TESTDATA) / "ten_decimal_inputs.orcd", workbook());
  LoadOutcome loaded = read_workbook_file(workbook());
  ASSERT_TRUE(std::holds_alternative<LoadedWorkbook>(loaded));
  const WorkbookDocument& stored = std::get<LoadedWorkbook>(loaded).document;
  const SheetContents sheet = read_sheet_contents(stored, 0, Currency::USD);
  const NumberFormat time = NumberFormat::time(TimeFormat::H24);
  const struct {
    CellAddress at;
    const char* typed;  // what was typed into the cell
    const char* raw;    // what was stored
    NumberFormat format;
  } cells[] = {
      {{0, 0}, "11:00", "0.4583333333", time},
      {{0, 1}, "17:20", "0.7222222222", time},
      {{0, 2}, "00:01", "0.0006944444", time},
      {{0, 3}, "23:59:59", "0.9999884259", time},
      {{0, 4}, "9:00", "0.375", time},
      {{0, 5}, "9:30", "0.3958333333", time},
      {{0, 6}, "0.1", "0.1", NumberFormat::general()},
      {{0, 7}, "1e-11", "0", NumberFormat::general()},
      {{0, 8}, "-1e-11", "-0", NumberFormat::general()},
      {{0, 9}, "2024-03-05", "45356", NumberFormat::date(DateFormat::ISO)},
      {{0, 10}, "12.3456789012345%", "0.123456789", NumberFormat::percent()},
      {{0, 11}, "$1,234.56789012345", "1234.5678901235", NumberFormat::currency(Currency::USD)},
      {{0, 12}, "3.14159265358979", "3.1415926536", NumberFormat::general()},
      {{1, 0}, "=(A2-A1)*24", "=(A2-A1)*24", NumberFormat::general()},
      {{1, 1}, "=A1*24", "=A1*24", NumberFormat::general()},
  };
  EXPECT_EQ(sheet.raw.size(), std::size(cells));
  for (const auto& c : cells) {
    EXPECT_EQ(sheet.raw.contains(c.at) ? sheet.raw.at(c.at) : "(none)", c.raw) << c.typed;
    const auto format = sheet.formats.find(c.at);
    EXPECT_EQ(format == sheet.formats.end() ? NumberFormat::general() : format->second, c.format) << c.typed;
  }
  CellInputMap inputs;
  for (const auto& [at, raw] : sheet.raw) inputs[at] = raw;
  const CellValueMap values = recalculate_cells(inputs);
  EXPECT_EQ(values.value_at({1, 0}), CellValue((0.7222222222 - 0.4583333333) * 24));
  EXPECT_EQ(values.value_at({1, 1}), CellValue(0.4583333333 * 24));

  const ImportSheets brought = stored_sheets_import(stored, Currency::USD);
  ASSERT_EQ(brought.sheets.size(), 1u);
  for (const CellWrite& write : brought.sheets[0].cells) {
    EXPECT_EQ(write.raw, sheet.raw.at({write.col, write.row})) << cell_address_text(write.col, write.row);
  }
}

TEST_F(WorkbookFile, ALeftoverTemporaryFileOfTheSameNameIsReplaced) {
  ASSERT_TRUE(orvo::file_atomic::make_directories(workbook().parent_path()));
  const fs::path leftover = workbook_temp_path(workbook(), static_cast<std::uint64_t>(::getpid()), 9);
  put(leftover, "half a save");
  WorkbookDocument doc = sample("x");
  ASSERT_TRUE(std::get<Saved>(run_save(save_job(doc, 9))).outcome);
  EXPECT_FALSE(fs::exists(leftover));
  EXPECT_TRUE(std::holds_alternative<LoadedWorkbook>(read_workbook_file(workbook())));
}

TEST_F(WorkbookFile, LoadOutcomesForMissingUnreadableAndDamagedFiles) {
  EXPECT_TRUE(std::holds_alternative<NoWorkbookFile>(read_workbook_file(workbook())));

  fs::create_directories(workbook());  // a directory where the file should be
  LoadOutcome unreadable = read_workbook_file(workbook());
  ASSERT_TRUE(std::holds_alternative<LoadFailed>(unreadable));
  EXPECT_THAT(std::get<LoadFailed>(unreadable).text, StartsWith("could not read saved workbook: "));
  fs::remove(workbook());

  put(workbook(), "not a workbook");
  LoadOutcome damaged = read_workbook_file(workbook());
  ASSERT_TRUE(std::holds_alternative<LoadFailed>(damaged));
  EXPECT_THAT(std::get<LoadFailed>(damaged).text, StartsWith("could not decode saved workbook: "));
}

TEST_F(WorkbookFile, AFailedSaveLeavesThePreviousFileAndNoTemporaryFile) {
  WorkbookDocument first = sample("first");
  ASSERT_TRUE(std::get<Saved>(run_save(save_job(first, 1))).outcome);
  const std::string before = contents(workbook());

  // A saved document that cannot be renamed into place: the workbook's name
  // is taken by a non-empty directory in a copy of the layout.
  const fs::path blocked = dir() / "blocked" / "workbook.orcd";
  fs::create_directories(blocked / "inside");
  WorkbookDocument second = sample("second");
  auto [sender, receiver] = orvo::make_channel<PersistenceResult>();
  SaveJob job{std::move(sender), blocked, second.fork(), second.heads(), 2, false, false, {}, {}};
  save_workbook_job(std::move(job));
  auto received = receiver.try_recv();
  const Saved& saved = std::get<Saved>(std::get<PersistenceResult>(received));
  EXPECT_FALSE(saved.outcome);
  EXPECT_THAT(entries_of(blocked.parent_path()), ElementsAre("workbook.orcd"));
  EXPECT_EQ(contents(workbook()), before);
}

TEST_F(WorkbookFile, SetAsideMovesTheFileUnderAUniqueNameAndNeverReplaces) {
  EXPECT_EQ(*set_aside_workbook(workbook()), std::nullopt);  // no file: nothing to do

  ASSERT_TRUE(orvo::file_atomic::make_directories(workbook().parent_path()));
  put(workbook(), "one");
  auto first = set_aside_workbook(workbook());
  ASSERT_TRUE(first && *first);
  put(workbook(), "two");
  auto second = set_aside_workbook(workbook());
  ASSERT_TRUE(second && *second);
  EXPECT_NE(**first, **second);
  EXPECT_THAT((*first)->filename().string(), StartsWith("workbook.orcd.unloaded-"));
  EXPECT_EQ(contents(**first), "one");
  EXPECT_EQ(contents(**second), "two");
  EXPECT_FALSE(fs::exists(workbook()));
}

TEST_F(WorkbookFile, ASaveAskedToSetAsideKeepsTheUnloadedFile) {
  ASSERT_TRUE(orvo::file_atomic::make_directories(workbook().parent_path()));
  put(workbook(), "damaged bytes");
  WorkbookDocument doc = sample("new");
  SaveJob job = save_job(doc, 1);
  job.set_aside_unloaded = true;
  job.file = file_state_of(workbook());  // as the load that could not read it left it
  PersistenceResult result = run_save(std::move(job));
  const Saved& saved = std::get<Saved>(result);
  ASSERT_TRUE(saved.outcome) << saved.outcome.error();
  EXPECT_TRUE(saved.set_aside_done);
  ASSERT_TRUE(saved.moved_to);
  EXPECT_EQ(contents(*saved.moved_to), "damaged bytes");
  EXPECT_TRUE(std::holds_alternative<LoadedWorkbook>(read_workbook_file(workbook())));
}

TEST_F(WorkbookFile, TheLockIsExclusiveUntilDropped) {
  ASSERT_TRUE(orvo::file_atomic::make_directories(workbook().parent_path()));
  {
    LockAttempt first = try_lock_workbook(workbook());
    ASSERT_TRUE(std::holds_alternative<WorkbookLock>(first.answer));
    EXPECT_TRUE(std::holds_alternative<LockHeldElsewhere>(try_lock_workbook(workbook()).answer));

    // A save that cannot take the lock writes nothing.
    WorkbookDocument doc = sample("blocked");
    PersistenceResult result = run_save(save_job(doc, 1));
    const Saved& saved = std::get<Saved>(result);
    EXPECT_FALSE(saved.outcome);
    EXPECT_TRUE(std::holds_alternative<LockHeldElsewhere>(saved.lock));
    EXPECT_FALSE(fs::exists(workbook()));
  }
  EXPECT_TRUE(std::holds_alternative<WorkbookLock>(try_lock_workbook(workbook()).answer));
}

// A save by the copy that holds the lock, after its lock file was removed:
// with nobody else about, it takes the lock again and saves; when another
// copy has taken the lock, or wrote the workbook meanwhile, it writes
// nothing over the workbook and keeps its document beside it.
TEST_F(WorkbookFile, ASaveWhoseLockFileWasRemovedTakesItAgainOrKeepsItsChangesAside) {
  ASSERT_TRUE(orvo::file_atomic::make_directories(workbook().parent_path()));
  LockAttempt first = try_lock_workbook(workbook());
  ASSERT_TRUE(std::holds_alternative<WorkbookLock>(first.answer));
  const FileIdentity held = std::get<WorkbookLock>(first.answer).identity();
  EXPECT_TRUE(lock_path_names(workbook(), held));
  WorkbookDocument doc = sample("mine");
  auto held_save = [&](std::uint64_t generation, FileState file) {
    SaveJob job = save_job(doc, generation);
    job.take_lock = false;
    job.held_lock = held;
    job.file = file;
    return run_save(std::move(job));
  };
  PersistenceResult saved_first = held_save(1, {true, std::nullopt});
  ASSERT_TRUE(std::get<Saved>(saved_first).outcome);
  FileState mine = std::get<Saved>(saved_first).file;
  ASSERT_TRUE(mine.known && mine.file);

  struct Row {
    const char* what;
    bool other_holds_lock;
    bool other_wrote;
  };
  for (const Row& row : {Row{"nobody else", false, false}, Row{"another copy holds the lock", true, false},
                         Row{"another copy wrote and left", false, true}}) {
    SCOPED_TRACE(row.what);
    fs::remove(workbook_lock_path(workbook()));
    EXPECT_FALSE(lock_path_names(workbook(), held));
    std::optional<LockAttempt> other;
    if (row.other_holds_lock) other = try_lock_workbook(workbook());
    if (row.other_wrote) {
      WorkbookDocument theirs = sample("theirs");
      ASSERT_TRUE(write_workbook_file(workbook(), theirs, 9));
    }
    const std::string before = contents(workbook());
    PersistenceResult result = held_save(2, mine);
    const Saved& saved = std::get<Saved>(result);
    if (!row.other_holds_lock && !row.other_wrote) {
      ASSERT_TRUE(saved.outcome) << saved.outcome.error();
      ASSERT_TRUE(std::holds_alternative<WorkbookLock>(saved.lock));
      EXPECT_TRUE(lock_path_names(workbook(), std::get<WorkbookLock>(saved.lock).identity()));
      EXPECT_FALSE(saved.kept_changes);
      mine = saved.file;
      continue;
    }
    EXPECT_FALSE(saved.outcome);
    EXPECT_TRUE(std::holds_alternative<LockHeldElsewhere>(saved.lock));
    EXPECT_EQ(contents(workbook()), before);
    ASSERT_TRUE(saved.kept_changes);
    ASSERT_TRUE(*saved.kept_changes) << saved.kept_changes->error();
    const fs::path kept = saved.kept_changes->value();
    EXPECT_EQ(kept.parent_path(), workbook().parent_path());
    EXPECT_THAT(kept.filename().string(), StartsWith("workbook.orcd.kept-"));
    LoadOutcome reread = read_workbook_file(kept);
    ASSERT_TRUE(std::holds_alternative<LoadedWorkbook>(reread));
    EXPECT_EQ(read_cell_raw(std::get<LoadedWorkbook>(reread).document, 0, {0, 0}), "mine");
    fs::remove(kept);
  }
}

// A copy that holds no lock yet (its lock path was not a file it could lock
// when it loaded) takes the lock before its first save, and writes only
// over the file it read: when another copy wrote the workbook meanwhile,
// or holds the lock now, its document goes beside the workbook instead. A
// copy that holds the lock checks the file the same way before every save.
TEST_F(WorkbookFile, NoSaveWritesOverAFileThatChangedSinceThisCopyReadIt) {
  ASSERT_TRUE(orvo::file_atomic::make_directories(workbook().parent_path()));
  WorkbookDocument read = sample("read");
  WorkbookDocument doc = sample("mine");
  struct Row {
    const char* what;
    bool lock_a_directory;   // the lock path cannot be locked at all
    bool other_holds_lock;   // another copy holds the lock now
    bool other_wrote;        // another copy wrote the workbook since
    bool holds_lock;         // this copy holds the lock already
    const char* failure;     // nothing: the save writes
  };
  const std::vector<Row> rows = {
      {"first lock, file as read", false, false, false, false, nullptr},
      {"held lock, file as read", false, false, false, true, nullptr},
      {"lock path a directory", true, false, false, false, "could not lock the workbook file: "},
      {"first lock, another copy wrote", false, false, true, false, "another copy of Cadrel wrote the workbook"},
      {"first lock, another copy holds it", false, true, false, false, "another copy of Cadrel holds the workbook"},
      {"held lock, the file written without it", false, false, true, true,
       "another copy of Cadrel wrote the workbook"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    fs::remove_all(workbook_lock_path(workbook()));
    ASSERT_TRUE(write_workbook_file(workbook(), read, 1));
    FileState last = file_state_of(workbook());
    if (row.lock_a_directory) fs::create_directory(workbook_lock_path(workbook()));
    std::optional<LockAttempt> mine;
    if (row.holds_lock) mine = try_lock_workbook(workbook());
    std::optional<LockAttempt> other;
    if (row.other_holds_lock) other = try_lock_workbook(workbook());
    if (row.other_wrote) {
      WorkbookDocument theirs = sample("theirs");
      ASSERT_TRUE(write_workbook_file(workbook(), theirs, 9));
    }
    const std::string before = contents(workbook());
    SaveJob job = save_job(doc, 2);
    job.file = last;
    if (mine) {
      job.take_lock = false;
      job.held_lock = std::get<WorkbookLock>(mine->answer).identity();
    }
    PersistenceResult result = run_save(std::move(job));
    const Saved& saved = std::get<Saved>(result);
    if (!row.failure) {
      ASSERT_TRUE(saved.outcome) << saved.outcome.error();
      EXPECT_EQ(read_cell_raw(std::get<LoadedWorkbook>(read_workbook_file(workbook())).document, 0, {0, 0}), "mine");
      EXPECT_EQ(saved.file.file, file_state_of(workbook()).file);
      continue;
    }
    ASSERT_FALSE(saved.outcome);
    EXPECT_THAT(saved.outcome.error(), StartsWith(row.failure));
    EXPECT_EQ(contents(workbook()), before) << "nothing is written over the workbook";
    EXPECT_EQ(saved.lock_unavailable, row.lock_a_directory);
    if (row.lock_a_directory) {
      EXPECT_FALSE(saved.kept_changes) << "edits stay in the live document, to be saved later";
      continue;
    }
    EXPECT_TRUE(std::holds_alternative<LockHeldElsewhere>(saved.lock));
    ASSERT_TRUE(saved.kept_changes && *saved.kept_changes);
    LoadOutcome kept = read_workbook_file(saved.kept_changes->value());
    ASSERT_TRUE(std::holds_alternative<LoadedWorkbook>(kept));
    EXPECT_EQ(read_cell_raw(std::get<LoadedWorkbook>(kept).document, 0, {0, 0}), "mine");
    fs::remove(saved.kept_changes->value());
  }
}

TEST_F(WorkbookFile, TheLoadJobAnswersOnceOnItsChannelAndTakesTheLockEvenOnAFreshDirectory) {
  auto [sender, receiver] = orvo::make_channel<PersistenceResult>();
  load_workbook_job(LoadJob{std::move(sender), workbook(), 5, true});
  PersistenceResult result = std::move(std::get<PersistenceResult>(receiver.try_recv()));
  const Loaded& loaded = std::get<Loaded>(result);
  EXPECT_EQ(loaded.generation, 5u);
  EXPECT_TRUE(std::holds_alternative<NoWorkbookFile>(loaded.outcome));
  // No directory yet: it is made, so that a copy started next finds the lock.
  EXPECT_TRUE(std::holds_alternative<WorkbookLock>(loaded.lock));
  EXPECT_FALSE(fs::exists(workbook()));
  EXPECT_TRUE(std::holds_alternative<LockHeldElsewhere>(try_lock_workbook(workbook()).answer));
  EXPECT_TRUE(std::holds_alternative<orvo::ChannelDisconnected>(receiver.try_recv()));
}

// The copy that takes the lock clears the temporary files that saves cut off
// by a crash left, and only those; a copy without the lock touches nothing.
TEST_F(WorkbookFile, TheLoadThatTakesTheLockRemovesOnlyStaleTemporaryFiles) {
  const fs::path dir = workbook().parent_path();
  ASSERT_TRUE(orvo::file_atomic::make_directories(dir));
  const std::vector<std::string> stale = {".workbook.orcd-123-4.tmp", ".workbook.orcd-1-18446744073709551615.tmp"};
  const std::vector<std::string> others = {".workbook.orcd.lock", ".workbook.orcd-1-.tmp", ".workbook.orcd-x-1.tmp",
                                           ".workbook.orcd-1-1.tmp.bak", "notes.tmp", "workbook.orcd-1-1.tmp"};
  auto make_all = [&] {
    for (const std::string& name : stale) put(dir / name, "");
    for (const std::string& name : others) put(dir / name, "");
  };
  make_all();
  {
    WorkbookLock held = std::get<WorkbookLock>(try_lock_workbook(workbook()).answer);
    auto [sender, receiver] = orvo::make_channel<PersistenceResult>();
    load_workbook_job(LoadJob{std::move(sender), workbook(), 1, true});
    EXPECT_EQ(entries_of(dir).size(), stale.size() + others.size()) << "another copy holds the lock";
  }
  auto [sender, receiver] = orvo::make_channel<PersistenceResult>();
  load_workbook_job(LoadJob{std::move(sender), workbook(), 2, true});
  std::vector<std::string> expected = others;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(entries_of(dir), expected);
}

// A link where the lock file goes is never followed: nothing is made at its
// target, and no lock is had from it.
TEST_F(WorkbookFile, ALinkedLockFileIsRefused) {
  ASSERT_TRUE(orvo::file_atomic::make_directories(workbook().parent_path()));
  const fs::path target = dir() / "target";
  fs::create_symlink(target, workbook_lock_path(workbook()));
  LockAttempt attempt = try_lock_workbook(workbook());
  ASSERT_TRUE(std::holds_alternative<std::string>(attempt.answer));
  EXPECT_EQ(std::get<std::string>(attempt.answer), "the lock file is a symbolic link, which is not followed");
  EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
}

}  // namespace
}  // namespace cadrel
