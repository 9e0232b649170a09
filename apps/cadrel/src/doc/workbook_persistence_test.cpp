#include "doc/workbook_persistence.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <limits>
#include <thread>

#include "crdt/encoding/compression.h"
#include "crdt/file_format.h"
#include "doc/action_apply.h"
#include "doc/sheet_annotations.h"
#include "doc/sheet_cells.h"
#include "doc/workbook_layout.h"
#include "runtime/base/build_pace.h"
#include "runtime/file_atomic/file_ops.h"
#include "runtime/file_atomic/test_dir.h"

namespace cadrel {
namespace {

namespace fs = std::filesystem;
using Clock = WorkbookPersistence::Clock;
using ::testing::HasSubstr;
using ::testing::Optional;
using ::testing::StartsWith;

class Persistence : public orvo::file_atomic::testing::TestDir {
 protected:
  fs::path workbook() const { return workbook_directory(dir()) / workbook_file_name(); }
  WorkbookPersistence make() const {
    return WorkbookPersistence([path = workbook()] { return std::optional<fs::path>(path); });
  }

  // Polls until the job in flight has answered (bounded), as frames would.
  static PersistenceStep next_step(WorkbookPersistence& p, WorkbookDocument& doc) {
    const auto deadline = Clock::now() + orvo::kTestPatience;
    while (Clock::now() < deadline) {
      const bool waiting = p.pending().kind != PersistenceJobKind::None;
      PersistenceStep step = p.handle_result(doc, Clock::now(), Currency::USD);
      if (!waiting || p.pending().kind == PersistenceJobKind::None) return step;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ADD_FAILURE() << "no persistence result in time";
    return {};
  }

  // The application's initialisation as far as persistence sees it.
  static void initialise(WorkbookPersistence& p, WorkbookDocument& doc, const PersistenceStep& step) {
    if (workbook_is_empty(doc)) append_sheet_named(doc, "Sheet1");
    p.settle(doc, step.loaded_heads);
  }

  // Loads as the first polls do; answers the load's step.
  PersistenceStep load(WorkbookPersistence& p, WorkbookDocument& doc) {
    LoadStart start = p.start_load(doc, Clock::now());
    EXPECT_TRUE(start.started) << start.status;
    EXPECT_EQ(start.status, "Loading workbook…");
    PersistenceStep step = next_step(p, doc);
    EXPECT_TRUE(step.settle);
    if (step.import) {
      auto applied = apply_cadrel_action(CadrelAction(*step.import), doc);
      EXPECT_FALSE(p.finish_import(doc, Clock::now(), applied ? std::nullopt : std::optional(applied.error().text())));
    }
    initialise(p, doc, step);
    if (p.history_unchecked() && !p.locked_elsewhere()) {
      EXPECT_EQ(check(p, doc).status, std::nullopt);
    }
    return step;
  }

  // The poll after loading starts the history check; waits for its result
  // and for a save that runs beside it.
  static PersistenceStep check(WorkbookPersistence& p, WorkbookDocument& doc) {
    EXPECT_EQ(p.start_save(doc, Clock::now()), std::nullopt);
    EXPECT_TRUE(p.check_running());
    return settle_jobs(p, doc);
  }

  // Polls until neither the check nor another job runs; answers the step of
  // the check's result.
  static PersistenceStep settle_jobs(WorkbookPersistence& p, WorkbookDocument& doc) {
    PersistenceStep checked;
    const auto deadline = Clock::now() + orvo::kTestPatience;
    while (Clock::now() < deadline) {
      const bool checking = p.check_running();
      PersistenceStep step = p.handle_result(doc, Clock::now(), Currency::USD);
      if (checking && !p.check_running()) checked = std::move(step);
      if (!p.check_running() && p.pending().kind == PersistenceJobKind::None) return checked;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ADD_FAILURE() << "no persistence result in time";
    return {};
  }

  // Starts the due save and waits for its result.
  static PersistenceStep save(WorkbookPersistence& p, WorkbookDocument& doc, Clock::time_point now = Clock::now()) {
    EXPECT_EQ(p.start_save(doc, now), std::nullopt);
    EXPECT_EQ(p.pending().kind, PersistenceJobKind::Save);
    return next_step(p, doc);
  }

  static void edit(WorkbookDocument& doc, std::string_view text) {
    write_cell_raw(doc, 0, {0, 0}, text);
    doc.commit();
  }
};

TEST_F(Persistence, AFirstStartWritesNothingUntilTheFirstChange) {
  WorkbookPersistence p = make();
  WorkbookDocument doc;
  PersistenceStep step = load(p, doc);
  EXPECT_EQ(step.status, std::nullopt);
  EXPECT_TRUE(p.ready());
  EXPECT_EQ(p.start_save(doc, Clock::now()), std::nullopt);
  EXPECT_FALSE(p.work_in_flight());
  // Only the lock, taken on the fresh directory so that no second copy saves.
  EXPECT_EQ(entries_of(workbook().parent_path()), std::vector<std::string>{".workbook.orcd.lock"});
  EXPECT_TRUE(p.holds_lock());

  edit(doc, "42");
  EXPECT_EQ(save(p, doc).status, std::nullopt);  // an uneventful save says nothing
  EXPECT_THAT(p.saved_heads(), Optional(doc.heads()));
  EXPECT_EQ(p.start_save(doc, Clock::now()), std::nullopt);
  EXPECT_FALSE(p.work_in_flight());
  EXPECT_EQ(p.generation(), 2u);

  LoadOutcome reread = read_workbook_file(workbook());
  ASSERT_TRUE(std::holds_alternative<LoadedWorkbook>(reread));
  EXPECT_EQ(std::get<LoadedWorkbook>(reread).heads, doc.heads());
}

TEST_F(Persistence, ASavedWorkbookIsMergedIntoAnEmptyDocumentAndNotSavedAgain) {
  {
    WorkbookPersistence first = make();
    WorkbookDocument doc;
    load(first, doc);
    edit(doc, "kept");
    save(first, doc);
  }
  WorkbookPersistence p = make();
  WorkbookDocument doc;
  PersistenceStep step = load(p, doc);
  ASSERT_TRUE(step.loaded_heads);
  EXPECT_EQ(read_cell_raw(doc, 0, {0, 0}), "kept");
  EXPECT_THAT(p.saved_heads(), Optional(*step.loaded_heads));
  EXPECT_EQ(p.start_save(doc, Clock::now()), std::nullopt);
  EXPECT_FALSE(p.work_in_flight());
}

TEST_F(Persistence, AStoredWorkbookWithoutSheetsIsSavedAgainAfterSheet1IsAdded) {
  {
    WorkbookDocument empty;
    put_text(empty, crdt::kRoot, "marker", "x");
    empty.commit();
    ASSERT_TRUE(orvo::file_atomic::make_directories(workbook().parent_path()));
    ASSERT_TRUE(write_workbook_file(workbook(), empty, 1));
  }
  WorkbookPersistence p = make();
  WorkbookDocument doc;
  load(p, doc);  // the save is due at once, and runs beside the history check
  EXPECT_THAT(p.saved_heads(), Optional(doc.heads()));
  LoadOutcome reread = read_workbook_file(workbook());
  ASSERT_TRUE(std::holds_alternative<LoadedWorkbook>(reread));
  EXPECT_EQ(std::get<LoadedWorkbook>(reread).heads, doc.heads());
}

TEST_F(Persistence, ADamagedFileIsKeptAsideAtOnceAndTheMessageSaysWhere) {
  ASSERT_TRUE(orvo::file_atomic::make_directories(workbook().parent_path()));
  put(workbook(), "damaged");
  WorkbookPersistence p = make();
  WorkbookDocument doc;
  PersistenceStep step = load(p, doc);
  ASSERT_TRUE(step.status);
  EXPECT_THAT(*step.status, StartsWith("Could not load saved workbook: could not decode saved workbook: "));
  EXPECT_TRUE(p.retry_at());
  // The message fades: it names where the file is now.
  const std::string marker = "; the file was kept as ";
  ASSERT_THAT(*step.status, HasSubstr(marker));
  const fs::path kept = step.status->substr(step.status->find(marker) + marker.size());
  EXPECT_EQ(kept.parent_path(), workbook().parent_path());
  EXPECT_THAT(kept.filename().string(), StartsWith("workbook.orcd.unloaded-"));
  EXPECT_EQ(contents(kept), "damaged");
  EXPECT_FALSE(fs::exists(workbook()));
  EXPECT_FALSE(p.file_unloaded());

  // Until the first change nothing is written.
  EXPECT_EQ(p.start_save(doc, Clock::now() + std::chrono::seconds(2)), std::nullopt);
  EXPECT_FALSE(fs::exists(workbook()));
  edit(doc, "new");
  EXPECT_EQ(save(p, doc, Clock::now() + std::chrono::seconds(2)).status, "Workbook saved");
  EXPECT_EQ(contents(kept), "damaged");
  EXPECT_TRUE(std::holds_alternative<LoadedWorkbook>(read_workbook_file(workbook())));
  int kept_files = 0;
  for (const std::string& name : entries_of(workbook().parent_path())) kept_files += name.find(".unloaded-") != std::string::npos;
  EXPECT_EQ(kept_files, 1);
}

// What stands where the workbook should be is refused at once, never
// followed, never waited on, and kept aside with the message saying where.
TEST_F(Persistence, AWorkbookThatIsNoRegularFileIsRefusedWithoutWaiting) {
  struct Row {
    const char* what;
    std::function<void(const fs::path&)> make;
    const char* reason;
  } rows[] = {
      {"a FIFO", [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }, "not a regular file"},
      {"a link to /dev/zero", [](const fs::path& at) { fs::create_symlink("/dev/zero", at); },
       "the file is a symbolic link, which is not followed"},
      {"a link to a workbook elsewhere", [](const fs::path& at) { fs::create_symlink(at.parent_path().parent_path(), at); },
       "the file is a symbolic link, which is not followed"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    fs::remove_all(workbook().parent_path());
    ASSERT_TRUE(orvo::file_atomic::make_directories(workbook().parent_path()));
    row.make(workbook());
    WorkbookPersistence p = make();
    WorkbookDocument doc;
    PersistenceStep step = load(p, doc);
    ASSERT_TRUE(step.status);
    EXPECT_THAT(*step.status, StartsWith(std::string("Could not load saved workbook: could not read saved workbook: ") +
                                         row.reason + "; the file was kept as "));
    EXPECT_FALSE(fs::exists(fs::symlink_status(workbook())));
    edit(doc, "new");
    EXPECT_EQ(save(p, doc, Clock::now() + std::chrono::seconds(2)).status, "Workbook saved");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(workbook())));
  }
}

TEST_F(Persistence, ALoadedWorkbookOpensAtOnceAndSavesBesideItsHistoryCheck) {
  {
    WorkbookPersistence first = make();
    WorkbookDocument doc;
    load(first, doc);
    edit(doc, "kept");
    save(first, doc);
  }
  WorkbookPersistence p = make();
  WorkbookDocument doc;
  ASSERT_TRUE(p.start_load(doc, Clock::now()).started);
  PersistenceStep step = next_step(p, doc);
  initialise(p, doc, step);
  EXPECT_EQ(read_cell_raw(doc, 0, {0, 0}), "kept");
  EXPECT_TRUE(doc.history_pending());
  EXPECT_TRUE(p.history_unchecked());
  EXPECT_TRUE(p.work_in_flight());

  // An edit before the check: the poll starts the check and the save, so
  // the edit is not held until the check ends.
  edit(doc, "edited");
  EXPECT_EQ(p.start_save(doc, Clock::now()), std::nullopt);
  EXPECT_TRUE(p.check_running());
  EXPECT_EQ(p.pending().kind, PersistenceJobKind::Save);
  EXPECT_EQ(settle_jobs(p, doc).status, std::nullopt);
  EXPECT_FALSE(doc.history_pending());
  EXPECT_FALSE(p.history_unchecked());
  EXPECT_THAT(p.saved_heads(), Optional(doc.heads()));

  auto bytes = orvo::file_atomic::read_file(workbook(), kMaxWorkbookFileBytes);
  ASSERT_TRUE(bytes);
  auto whole = WorkbookDocument::load(std::span<const std::uint8_t>(
      reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
  ASSERT_TRUE(whole) << whole.error().message;
  EXPECT_EQ(whole->heads(), doc.heads());
  EXPECT_EQ(read_cell_raw(*whole, 0, {0, 0}), "edited");
}

// One flipped byte in the last history segment of a workbook larger than
// any import, in what opening does not read (the last operation's
// predecessors): every sheet stays, whole, in a new history, and the damaged
// file is kept aside with the message saying where.
TEST_F(Persistence, AHistoryThatFailsItsCheckKeepsEverySheetAndTheDamagedFile) {
  constexpr std::uint32_t kRows = 14000;  // 5 sheets x 14,000 = 70,000 cells, above the import cap
  {
    WorkbookPersistence first = make();
    WorkbookDocument doc;
    load(first, doc);
    rename_sheet_object(doc, 0, "Numbers");
    for (const char* name : {"S1", "S2", "S3", "S4"}) append_sheet_named(doc, name);
    for (std::size_t sheet = 0; sheet < 5; ++sheet)
      for (std::uint32_t row = 0; row < kRows; ++row) write_cell_raw(doc, sheet, {0, row}, std::to_string(row));
    write_cell_raw(doc, 4, {1, 0}, "'007");
    set_sheet_color_value(doc, 2, 3);
    doc.commit();
    save(first, doc);
  }
  const std::string good = contents(workbook());
  auto parts = crdt::split_file(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(good.data()), good.size()));
  ASSERT_TRUE(parts);
  crdt::encoding::ByteReader in(parts->segments.back());
  auto last = crdt::read_block(in);
  ASSERT_TRUE(last);
  auto body = last->compression == 0 ? std::vector<std::uint8_t>(last->stored.begin(), last->stored.end())
                                     : crdt::encoding::decompress(last->stored, last->size).value();
  // The body ends with the predecessor column, then the empty column of
  // dependencies outside the segment (its length, 0).
  ASSERT_EQ(body.back(), 0);
  body[body.size() - 2] ^= 0x01;
  const std::string damaged_block = crdt::block(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
  std::vector<std::string_view> segments;
  for (auto s : parts->segments) segments.emplace_back(reinterpret_cast<const char*>(s.data()), s.size());
  segments.back() = damaged_block;
  const auto damaged = crdt::encode_file(
      parts->version, crdt::block(std::string_view(reinterpret_cast<const char*>(parts->image.data()), parts->image.size())),
      segments);
  put(workbook(), std::string(damaged.begin(), damaged.end()));

  WorkbookPersistence p = make();
  WorkbookDocument doc;
  ASSERT_TRUE(p.start_load(doc, Clock::now()).started);
  initialise(p, doc, next_step(p, doc));
  ASSERT_EQ(sheet_count(doc), 5u);
  edit(doc, "typed before the check");

  PersistenceStep step = check(p, doc);
  ASSERT_TRUE(step.status);
  EXPECT_THAT(*step.status, StartsWith("The saved workbook's history is damaged (could not check saved workbook: "));
  EXPECT_THAT(*step.status, HasSubstr("every sheet was kept"));
  EXPECT_TRUE(p.file_unloaded());
  EXPECT_FALSE(p.history_unchecked());
  EXPECT_FALSE(step.import);
  // The live document starts over with every sheet as it was shown.
  EXPECT_FALSE(doc.history_pending());
  EXPECT_EQ(sheet_names(doc), (std::vector<std::string>{"Numbers", "S1", "S2", "S3", "S4"}));
  for (std::size_t sheet = 0; sheet < 5; ++sheet)
    EXPECT_EQ(read_sheet_contents(doc, sheet, Currency::USD).raw.size(), kRows + (sheet == 4 ? 1 : 0));
  EXPECT_EQ(read_cell_raw(doc, 0, {0, 0}), "typed before the check");
  EXPECT_EQ(read_cell_raw(doc, 4, {1, 0}), "'007");
  EXPECT_EQ(read_sheet_color(doc, 2), std::optional<std::uint32_t>(3));

  // The next save keeps the file aside first and says where.
  PersistenceStep saved = save(p, doc, Clock::now() + std::chrono::seconds(2));
  ASSERT_TRUE(saved.status);
  const std::string marker = "the damaged file was kept as ";
  ASSERT_THAT(*saved.status, StartsWith("The saved workbook's history was damaged: every sheet was kept, and " + marker));
  const fs::path kept = saved.status->substr(saved.status->find(marker) + marker.size());
  EXPECT_TRUE(fs::exists(kept));
  LoadOutcome reread = read_workbook_file(workbook());
  ASSERT_TRUE(std::holds_alternative<LoadedWorkbook>(reread));
  LoadedWorkbook& loaded = std::get<LoadedWorkbook>(reread);
  ASSERT_TRUE(loaded.check);
  EXPECT_TRUE(loaded.check->run());  // the new file's history is whole
  EXPECT_EQ(sheet_count(loaded.document), 5u);
  EXPECT_EQ(read_cell_raw(loaded.document, 0, {0, 0}), "typed before the check");
}

TEST_F(Persistence, ALiveDocumentWithHistoryImportsTheStoredSheetsAndKeepsTheFileAside) {
  {
    WorkbookPersistence first = make();
    WorkbookDocument doc;
    load(first, doc);
    edit(doc, "007");
    write_cell_raw(doc, 0, {1, 0}, "'007");  // forced text stays text
    doc.commit();
    save(first, doc);
  }
  WorkbookPersistence p = make();
  WorkbookDocument doc;
  append_sheet_named(doc, "Already here");
  doc.commit();
  PersistenceStep step = load(p, doc);
  ASSERT_TRUE(step.import);
  EXPECT_EQ(sheet_names(doc), (std::vector<std::string>{"Already here", "Sheet1"}));
  EXPECT_EQ(read_cell_raw(doc, 1, {0, 0}), "007");
  EXPECT_EQ(read_cell_raw(doc, 1, {1, 0}), "'007");
  EXPECT_THAT(p.saved_heads(), Optional(crdt::Heads{}));  // a save is due at once
  PersistenceStep saved = save(p, doc);
  ASSERT_TRUE(saved.status);
  EXPECT_THAT(*saved.status, HasSubstr("was kept as"));
}

TEST_F(Persistence, StaleAndDisconnectedResultsAreDiscardedWithTheirMessages) {
  WorkbookPersistence p = make();
  WorkbookDocument doc;
  {
    auto [sender, receiver] = orvo::make_channel<PersistenceResult>();
    p.await_job({PersistenceJobKind::Load, 5, {}}, std::move(receiver));
    (void)std::move(sender).send(PersistenceResult(Loaded{4, NoWorkbookFile{}, {}, {}, {}}));
    PersistenceStep step = p.handle_result(doc, Clock::now(), Currency::USD);
    EXPECT_EQ(step.status, "Discarded a stale workbook persistence result; changes will be retried");
    EXPECT_TRUE(step.settle);
    EXPECT_TRUE(p.retry_at());
    EXPECT_FALSE(p.work_in_flight());
  }
  initialise(p, doc, {});
  {
    auto [sender, receiver] = orvo::make_channel<PersistenceResult>();
    p.await_job({PersistenceJobKind::Save, 6, {}}, std::move(receiver));
    EXPECT_EQ(p.handle_result(doc, Clock::now(), Currency::USD).status, std::nullopt);  // nothing yet
    { auto dropped = std::move(sender); }
    PersistenceStep step = p.handle_result(doc, Clock::now(), Currency::USD);
    EXPECT_EQ(step.status, "Workbook save worker disconnected; changes will be retried");
    EXPECT_FALSE(step.settle);
  }
  {
    // A save result for other heads than the job's.
    auto [sender, receiver] = orvo::make_channel<PersistenceResult>();
    crdt::Heads job_heads = doc.heads();
    p.await_job({PersistenceJobKind::Save, 7, job_heads}, std::move(receiver));
    Saved other;
    other.generation = 7;
    (void)std::move(sender).send(PersistenceResult(std::move(other)));
    EXPECT_EQ(p.handle_result(doc, Clock::now(), Currency::USD).status,
              "Discarded a stale workbook persistence result");
  }
}

TEST_F(Persistence, AFailedSaveIsRetriedAfterASecondAndTheNextSuccessSaysSo) {
  WorkbookPersistence p = make();
  WorkbookDocument doc;
  load(p, doc);
  edit(doc, "1");
  fs::create_directories(workbook() / "blocking");  // the rename cannot replace a directory
  PersistenceStep failed = save(p, doc);
  ASSERT_TRUE(failed.status);
  EXPECT_THAT(*failed.status, StartsWith("Could not save workbook: "));
  EXPECT_THAT(*failed.status, HasSubstr("; changes will be retried"));
  const Clock::time_point failed_at = *p.retry_at();
  EXPECT_TRUE(p.work_in_flight());  // changes still wait for a save

  EXPECT_EQ(p.start_save(doc, failed_at + std::chrono::milliseconds(999)), std::nullopt);
  EXPECT_EQ(p.pending().kind, PersistenceJobKind::None);

  fs::remove_all(workbook());
  PersistenceStep ok = save(p, doc, failed_at + std::chrono::seconds(1));
  EXPECT_EQ(ok.status, "Workbook saved");
  EXPECT_FALSE(p.retry_at());
  edit(doc, "2");
  EXPECT_EQ(save(p, doc).status, std::nullopt);
}

TEST_F(Persistence, StartsFailWithoutADataDirectoryOrGenerations) {
  WorkbookPersistence none([] { return std::optional<fs::path>(); });
  WorkbookDocument doc;
  LoadStart start = none.start_load(doc, Clock::now());
  EXPECT_FALSE(start.started);
  EXPECT_EQ(start.status, "Could not start workbook load: no per-user data directory is available");
  EXPECT_TRUE(none.retry_at());

  WorkbookPersistence spent = make();
  spent.set_generation(std::numeric_limits<std::uint64_t>::max());
  start = spent.start_load(doc, Clock::now());
  EXPECT_EQ(start.status, "Could not start workbook load: workbook persistence generation is exhausted; restart Cadrel");
  initialise(spent, doc, {});
  edit(doc, "x");
  EXPECT_EQ(spent.start_save(doc, Clock::now() + std::chrono::seconds(1)),
            "Could not save workbook: workbook persistence generation is exhausted; restart Cadrel; changes will be "
            "retried");
}

TEST_F(Persistence, ASecondCopyNeverSaves) {
  WorkbookPersistence first = make();
  WorkbookDocument first_doc;
  load(first, first_doc);
  edit(first_doc, "first");
  save(first, first_doc);
  ASSERT_TRUE(first.holds_lock());

  WorkbookPersistence second = make();
  WorkbookDocument second_doc;
  PersistenceStep step = load(second, second_doc);
  EXPECT_EQ(step.status, std::string(kLockedElsewhereStatus));
  EXPECT_TRUE(second.locked_elsewhere());
  EXPECT_EQ(read_cell_raw(second_doc, 0, {0, 0}), "first");  // it still shows the workbook
  edit(second_doc, "second");
  EXPECT_EQ(second.start_save(second_doc, Clock::now()), std::nullopt);
  EXPECT_EQ(second.pending().kind, PersistenceJobKind::None);
  EXPECT_FALSE(second.work_in_flight());

  edit(first_doc, "first again");
  save(first, first_doc);
  LoadOutcome reread = read_workbook_file(workbook());
  EXPECT_EQ(read_cell_raw(std::get<LoadedWorkbook>(reread).document, 0, {0, 0}), "first again");
}

// A lock path that no copy can lock: the edit stays, the status says why,
// and nothing waits on a save that cannot happen until the document changes
// again (then one more try is awaited). Once the lock path is free, the
// next try saves, and says so.
TEST_F(Persistence, ASaveThatCannotLockIsRetriedButNotAwaited) {
  WorkbookPersistence p = make();
  WorkbookDocument doc;
  fs::create_directories(workbook_lock_path(workbook()));  // a directory where the lock file goes
  load(p, doc);
  EXPECT_FALSE(p.holds_lock());
  EXPECT_FALSE(p.read_only());
  edit(doc, "1");
  PersistenceStep failed = save(p, doc);
  ASSERT_TRUE(failed.status);
  EXPECT_THAT(*failed.status, StartsWith("Could not save workbook: could not lock the workbook file: "));
  EXPECT_THAT(*failed.status, HasSubstr("; changes will be retried"));
  const Clock::time_point failed_at = *p.retry_at();
  EXPECT_EQ(p.start_save(doc, failed_at + std::chrono::milliseconds(10)), std::nullopt);
  EXPECT_FALSE(p.work_in_flight()) << "a wait for idle ends";

  edit(doc, "2");
  EXPECT_EQ(p.start_save(doc, failed_at + std::chrono::milliseconds(20)), std::nullopt);
  EXPECT_TRUE(p.work_in_flight()) << "a change made since is tried once more";

  fs::remove(workbook_lock_path(workbook()));
  PersistenceStep ok = save(p, doc, failed_at + std::chrono::seconds(1));
  EXPECT_EQ(ok.status, "Workbook saved");
  EXPECT_TRUE(p.holds_lock());
  EXPECT_EQ(p.start_save(doc, Clock::now()), std::nullopt);  // the next frame finds nothing to save
  EXPECT_FALSE(p.work_in_flight());
  EXPECT_EQ(read_cell_raw(std::get<LoadedWorkbook>(read_workbook_file(workbook())).document, 0, {0, 0}), "2");
}

// A copy that ends while its lock path still cannot be locked: no later
// save will come, so the whole document goes beside the workbook, once, and
// the note for the end of the program names that file. The workbook is not
// written.
TEST_F(Persistence, AtExitADocumentThatCannotLockIsKeptBesideTheWorkbook) {
  WorkbookPersistence p = make();
  WorkbookDocument doc;
  fs::create_directories(workbook_lock_path(workbook()));
  load(p, doc);
  edit(doc, "1");
  PersistenceStep failed = save(p, doc);
  ASSERT_TRUE(failed.status);
  EXPECT_THAT(*failed.status, HasSubstr("; changes will be retried"));
  EXPECT_EQ(p.exit_note(), std::nullopt) << "nothing is kept while the program runs on";
  const Clock::time_point failed_at = *p.retry_at();

  p.begin_exit();
  EXPECT_EQ(p.start_save(doc, failed_at + std::chrono::milliseconds(10)), std::nullopt);
  EXPECT_TRUE(p.work_in_flight()) << "the exit waits for the document to be kept";
  PersistenceStep kept = save(p, doc, failed_at + std::chrono::seconds(1));
  ASSERT_TRUE(kept.status);
  EXPECT_THAT(*kept.status, StartsWith("Could not save workbook: could not lock the workbook file: "));
  EXPECT_THAT(*kept.status, HasSubstr("; its changes were kept as "));
  EXPECT_EQ(p.exit_note(), kept.status);
  const fs::path kept_path = kept.status->substr(kept.status->find(" kept as ") + 9);
  EXPECT_EQ(kept_path.parent_path(), workbook().parent_path());
  EXPECT_THAT(kept_path.filename().string(), StartsWith(workbook_file_name() + ".kept-"));
  LoadOutcome reread = read_workbook_file(kept_path);
  ASSERT_TRUE(std::holds_alternative<LoadedWorkbook>(reread));
  EXPECT_EQ(read_cell_raw(std::get<LoadedWorkbook>(reread).document, 0, {0, 0}), "1");
  EXPECT_FALSE(fs::exists(workbook())) << "the workbook was written without the lock";

  // Kept once: later polls neither wait nor write another file.
  EXPECT_EQ(p.start_save(doc, Clock::now() + std::chrono::seconds(2)), std::nullopt);
  EXPECT_EQ(p.pending().kind, PersistenceJobKind::None);
  EXPECT_FALSE(p.work_in_flight());
  std::size_t kept_files = 0;
  for (const auto& entry : fs::directory_iterator(workbook().parent_path())) {
    kept_files += entry.path().filename().string().starts_with(workbook_file_name() + ".kept-");
  }
  EXPECT_EQ(kept_files, 1u);
}

// What a read-only copy says follows what is true now: the copy that saves
// the workbook, that copy having closed, or another copy having taken the
// workbook from this one.
TEST_F(Persistence, AReadOnlyCopySaysWhatIsTrueNow) {
  std::optional<WorkbookPersistence> first(make());
  WorkbookDocument first_doc;
  load(*first, first_doc);
  edit(first_doc, "first");
  save(*first, first_doc);

  WorkbookPersistence second = make();
  WorkbookDocument second_doc;
  load(second, second_doc);
  ASSERT_TRUE(second.follows_file());
  EXPECT_EQ(second.read_only_status(), kLockedElsewhereStatus);
  EXPECT_EQ(second.read_only_refusal(), kReadOnlyRefusal);
  EXPECT_FALSE(lock_is_free(workbook()));
  EXPECT_FALSE(second.note_writer_closed(false));

  first.reset();  // the first copy closes, its lock let go
  EXPECT_TRUE(lock_is_free(workbook()));
  EXPECT_TRUE(second.note_writer_closed(true));
  EXPECT_EQ(second.read_only_status(), kWriterClosedStatus);
  EXPECT_EQ(second.read_only_refusal(), kWriterClosedRefusal);
  EXPECT_FALSE(second.note_writer_closed(true)) << "said once";
  EXPECT_TRUE(second.note_writer_closed(false)) << "another copy took it again";
  EXPECT_EQ(second.read_only_status(), kLockedElsewhereStatus);
}

TEST_F(Persistence, ADisabledPersistenceNeitherLoadsNorSaves) {
  WorkbookPersistence p = WorkbookPersistence::disabled();
  WorkbookDocument doc;
  EXPECT_FALSE(p.start_load(doc, Clock::now()).started);
  initialise(p, doc, {});
  edit(doc, "x");
  EXPECT_EQ(p.start_save(doc, Clock::now()), std::nullopt);
  EXPECT_FALSE(p.work_in_flight());
}

}  // namespace
}  // namespace cadrel
