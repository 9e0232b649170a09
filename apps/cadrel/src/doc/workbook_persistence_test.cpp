#include "doc/workbook_persistence.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <thread>

#include "crdt/file_format.h"
#include "doc/action_apply.h"
#include "doc/sheet_cells.h"
#include "doc/workbook_layout.h"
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
    const auto deadline = Clock::now() + std::chrono::seconds(10);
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

  // The poll after loading starts the history check in place of a save;
  // waits for its result.
  static PersistenceStep check(WorkbookPersistence& p, WorkbookDocument& doc) {
    EXPECT_EQ(p.start_save(doc, Clock::now()), std::nullopt);
    EXPECT_EQ(p.pending().kind, PersistenceJobKind::Check);
    return next_step(p, doc);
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
  EXPECT_FALSE(fs::exists(workbook().parent_path()));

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
  load(p, doc);
  EXPECT_THAT(p.saved_heads(), Optional(crdt::Heads{}));
  EXPECT_EQ(save(p, doc).status, std::nullopt);
  EXPECT_THAT(p.saved_heads(), Optional(doc.heads()));
}

TEST_F(Persistence, ADamagedFileIsReportedKeptAsideAtTheFirstSaveAndNeverOverwritten) {
  ASSERT_TRUE(orvo::file_atomic::make_directories(workbook().parent_path()));
  put(workbook(), "damaged");
  WorkbookPersistence p = make();
  WorkbookDocument doc;
  PersistenceStep step = load(p, doc);
  ASSERT_TRUE(step.status);
  EXPECT_THAT(*step.status, StartsWith("Could not load saved workbook: could not decode saved workbook: "));
  EXPECT_TRUE(p.retry_at());
  EXPECT_TRUE(p.file_unloaded());

  // Until the first change nothing touches the file.
  EXPECT_EQ(p.start_save(doc, Clock::now() + std::chrono::seconds(2)), std::nullopt);
  EXPECT_EQ(contents(workbook()), "damaged");

  edit(doc, "new");
  PersistenceStep saved = save(p, doc, Clock::now() + std::chrono::seconds(2));
  ASSERT_TRUE(saved.status);
  EXPECT_THAT(*saved.status, StartsWith("Workbook saved; the file that could not be loaded was kept as "));
  const fs::path kept = saved.status->substr(saved.status->find(" as ") + 4);
  EXPECT_EQ(contents(kept), "damaged");
  EXPECT_FALSE(p.file_unloaded());
  EXPECT_TRUE(std::holds_alternative<LoadedWorkbook>(read_workbook_file(workbook())));

  // Later saves replace the new file in place: no second file is kept.
  edit(doc, "newer");
  EXPECT_EQ(save(p, doc).status, std::nullopt);
  int kept_files = 0;
  for (const std::string& name : entries_of(workbook().parent_path())) kept_files += name.find(".unloaded-") != std::string::npos;
  EXPECT_EQ(kept_files, 1);
}

TEST_F(Persistence, ALoadedWorkbookOpensAtOnceAndSavesOnlyAfterItsHistoryPassedItsCheck) {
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

  // An edit before the check: the poll starts the check, not a save.
  edit(doc, "edited");
  EXPECT_EQ(p.start_save(doc, Clock::now()), std::nullopt);
  EXPECT_EQ(p.pending().kind, PersistenceJobKind::Check);
  EXPECT_EQ(p.start_save(doc, Clock::now()), std::nullopt);  // nothing else while it runs
  EXPECT_EQ(p.pending().kind, PersistenceJobKind::Check);
  EXPECT_EQ(next_step(p, doc).status, std::nullopt);
  EXPECT_FALSE(doc.history_pending());
  EXPECT_FALSE(p.history_unchecked());
  EXPECT_EQ(read_cell_raw(doc, 0, {0, 0}), "edited");

  EXPECT_EQ(save(p, doc).status, std::nullopt);
  auto bytes = orvo::file_atomic::read_file(workbook());
  ASSERT_TRUE(bytes);
  auto whole = WorkbookDocument::load(std::span<const std::uint8_t>(
      reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
  ASSERT_TRUE(whole) << whole.error().message;
  EXPECT_EQ(whole->heads(), doc.heads());
  EXPECT_EQ(read_cell_raw(*whole, 0, {0, 0}), "edited");
}

TEST_F(Persistence, AHistoryThatFailsItsCheckIsReportedAndKeptAsideWhileTheShownSheetsLiveOn) {
  {
    WorkbookPersistence first = make();
    WorkbookDocument doc;
    load(first, doc);
    rename_sheet_object(doc, 0, "Numbers");
    edit(doc, "kept");
    save(first, doc);
  }
  // The state image says "kepx" where the history says "kept".
  const std::string good = contents(workbook());
  auto parts = crdt::split_file(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(good.data()), good.size()));
  ASSERT_TRUE(parts);
  std::string image(parts->image.begin(), parts->image.end());
  const std::size_t at = image.find("kept");
  ASSERT_NE(at, std::string::npos);
  image[at + 3] = 'x';
  std::vector<std::string_view> segments;
  for (auto b : parts->segments) segments.emplace_back(reinterpret_cast<const char*>(b.data()), b.size());
  const std::vector<std::uint8_t> bytes = crdt::encode_file(crdt::block(image), segments);
  const std::string damaged(bytes.begin(), bytes.end());
  put(workbook(), damaged);

  WorkbookPersistence p = make();
  WorkbookDocument doc;
  ASSERT_TRUE(p.start_load(doc, Clock::now()).started);
  initialise(p, doc, next_step(p, doc));
  EXPECT_EQ(read_cell_raw(doc, 0, {0, 0}), "kepx");
  edit(doc, "typed before the check");

  EXPECT_EQ(p.start_save(doc, Clock::now()), std::nullopt);
  ASSERT_EQ(p.pending().kind, PersistenceJobKind::Check);
  PersistenceStep step = next_step(p, doc);
  EXPECT_EQ(step.status, "Could not load saved workbook: could not check saved workbook: damaged document: its "
                         "history does not give the state it was saved with");
  EXPECT_TRUE(p.file_unloaded());
  EXPECT_FALSE(p.history_unchecked());
  // The live document starts over from the sheets as they were shown.
  ASSERT_TRUE(step.import);
  EXPECT_TRUE(workbook_is_empty(doc));
  ASSERT_TRUE(apply_cadrel_action(CadrelAction(*step.import), doc));
  EXPECT_EQ(p.finish_import(doc, Clock::now(), std::nullopt), std::nullopt);
  EXPECT_EQ(sheet_names(doc), std::vector<std::string>{"Numbers"});
  EXPECT_EQ(read_cell_raw(doc, 0, {0, 0}), "typed before the check");

  // Nothing was written over the file; the first save keeps it aside.
  EXPECT_EQ(contents(workbook()), damaged);
  PersistenceStep saved = save(p, doc, Clock::now() + std::chrono::seconds(2));
  ASSERT_TRUE(saved.status);
  EXPECT_THAT(*saved.status, StartsWith("Workbook saved; the file that could not be loaded was kept as "));
  EXPECT_EQ(contents(saved.status->substr(saved.status->find(" as ") + 4)), damaged);
  LoadOutcome reread = read_workbook_file(workbook());
  ASSERT_TRUE(std::holds_alternative<LoadedWorkbook>(reread));
  EXPECT_EQ(read_cell_raw(std::get<LoadedWorkbook>(reread).document, 0, {0, 0}), "typed before the check");
}

TEST_F(Persistence, ALiveDocumentWithHistoryImportsTheStoredSheetsAndKeepsTheFileAside) {
  {
    WorkbookPersistence first = make();
    WorkbookDocument doc;
    load(first, doc);
    edit(doc, "007");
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
    (void)std::move(sender).send(PersistenceResult(Loaded{4, NoWorkbookFile{}, {}}));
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
