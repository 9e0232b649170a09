#include "app/persistence_steps.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "app/commands/action_dispatch.h"
#include "doc/sheet_cells.h"
#include "doc/workbook_layout.h"
#include "runtime/base/build_pace.h"
#include "runtime/file_atomic/file_ops.h"
#include "runtime/file_atomic/test_dir.h"
#include "runtime/ui/drivers/script_line.h"

namespace cadrel {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

class PollPersistence : public orvo::file_atomic::testing::TestDir {
 protected:
  fs::path workbook() const { return workbook_directory(dir()) / workbook_file_name(); }

  std::unique_ptr<CadrelApp> make_app() const {
    auto app = std::make_unique<CadrelApp>();
    app->persistence = WorkbookPersistence([path = workbook()] { return std::optional<fs::path>(path); });
    return app;
  }

  // Frames until the application is loaded and has no work in flight.
  static void settle(CadrelApp& app, orvo::State& state) {
    const auto deadline = std::chrono::steady_clock::now() + orvo::kTestPatience;
    do {
      app.poll_workers(state);
      if (app.persistence.ready() && !app.work_in_flight()) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } while (std::chrono::steady_clock::now() < deadline);
    ADD_FAILURE() << "the application did not settle";
  }

  static void set_a1(CadrelApp& app, orvo::State& state, std::string text) {
    auto done = dispatch_cadrel_action(app, state, SetCells{0, app.sheet_id_at(0), {CellWrite{0, 0, text, {}}}});
    ASSERT_TRUE(done) << done.error().text();
  }
};

TEST_F(PollPersistence, TheFirstPollStartsTheLoadAndWaitsForIt) {
  auto app = make_app();
  orvo::State state;
  app->poll_workers(state);
  // The worker may already have answered within this same poll (a missing
  // file is quick to read); until it has, nothing of the workbook is shown.
  if (app->persistence.pending().kind == PersistenceJobKind::Load) {
    EXPECT_EQ(app->chrome.bubble.message(), "Loading workbook…");
    EXPECT_TRUE(app->view.sheet_names.empty());
  } else {
    EXPECT_THAT(app->view.sheet_names, ElementsAre("Sheet1"));
  }
  settle(*app, state);
  EXPECT_THAT(app->view.sheet_names, ElementsAre("Sheet1"));
  EXPECT_EQ(app->chrome.bubble.message(), "Ready");  // the announcement ends with the load
  EXPECT_EQ(app->grid.cursor, (CellAddress{0, 0}));
  EXPECT_FALSE(fs::exists(workbook()));  // a new workbook is written at its first change only
}

TEST_F(PollPersistence, AnEditIsSavedAndASecondStartShowsIt) {
  {
    auto app = make_app();
    orvo::State state;
    settle(*app, state);
    set_a1(*app, state, "007");
    EXPECT_FALSE(app->persistence.work_in_flight());  // the next poll notices the change
    app->poll_workers(state);
    EXPECT_TRUE(app->work_in_flight());
    settle(*app, state);
    EXPECT_THAT(app->persistence.saved_heads(), ::testing::Optional(state.document.heads()));
  }
  auto app = make_app();
  orvo::State state;
  settle(*app, state);
  EXPECT_EQ(read_cell_raw(state.document, 0, {0, 0}), "007");
  EXPECT_EQ(app->grid.cell_raw_text({0, 0}), "007");
}

// The sheets of a large workbook are read on their own thread after the
// load; the check of the loaded history waits for that read, and runs and
// attaches after it.
TEST_F(PollPersistence, TheHistoryCheckWaitsForTheFirstReadOfALargeWorkbook) {
  {
    auto app = make_app();
    orvo::State state;
    settle(*app, state);
    for (std::uint32_t row = 0; row < kBackgroundReadCells / 2; ++row) {
      write_cell_raw(state.document, 0, {0, row}, std::to_string(row + 1));
      write_cell_raw(state.document, 0, {1, row}, "=A" + std::to_string(row + 1) + "*2");
    }
    state.document.commit();
    settle(*app, state);
    ASSERT_THAT(app->persistence.saved_heads(), ::testing::Optional(state.document.heads()));
  }
  auto app = make_app();
  orvo::State state;
  bool read_seen = false;
  const auto deadline = std::chrono::steady_clock::now() + orvo::kTestPatience;
  while (app->is_loading() && std::chrono::steady_clock::now() < deadline) {
    app->poll_workers(state);
    if (app->view.reading()) {
      read_seen = true;
      EXPECT_TRUE(app->persistence.history_unchecked());
      EXPECT_FALSE(app->persistence.check_running()) << "the check started beside the first read";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(read_seen) << "the sheets were not read on their own thread";
  settle(*app, state);
  EXPECT_FALSE(app->persistence.history_unchecked());
  EXPECT_FALSE(state.document.history_pending());
  ASSERT_NE(app->grid.cell_value_at({1, 9999}), nullptr);
  EXPECT_EQ(*app->grid.cell_value_at({1, 9999}), CellValue(20000.0));
}

TEST_F(PollPersistence, WithoutADataDirectoryABlankWorkbookOpensInTheSamePoll) {
  CadrelApp app;
  app.persistence = WorkbookPersistence([] { return std::optional<fs::path>(); });
  orvo::State state;
  app.poll_workers(state);
  EXPECT_TRUE(app.persistence.ready());
  EXPECT_EQ(app.chrome.bubble.message(), "Could not start workbook load: no per-user data directory is available");
  EXPECT_THAT(app.view.sheet_names, ElementsAre("Sheet1"));  // the loaded steps ran in the same call
  EXPECT_EQ(app.chrome.bubble.text, app.chrome.bubble.message());
}

TEST_F(PollPersistence, TheScreenshotModeSetsUpTheSampleWorkbookWithoutFiles) {
  auto app = make_app();
  app->env.screenshot_mode = true;
  orvo::State state;
  app->poll_workers(state);
  EXPECT_TRUE(app->persistence.ready());
  EXPECT_EQ(app->persistence.generation(), 0u);  // no load was started
  EXPECT_THAT(app->view.sheet_names, ElementsAre("Budget", "Sales"));
  EXPECT_EQ(app->active_sheet, 0u);
  EXPECT_EQ(app->grid.cursor, (CellAddress{4, 1}));  // E2
  set_a1(*app, state, "changed");
  app->poll_workers(state);
  EXPECT_FALSE(app->work_in_flight());
  EXPECT_FALSE(fs::exists(dir() / "orvo"));
}

// A window opened while another copy holds the workbook: an entry typed
// into a cell is refused, leaves the editor, and the refusal says why. Once
// the other copy lets the workbook go, the window says so, and what a
// restart does.
TEST_F(PollPersistence, AReadOnlyWindowDropsARefusedEntryAndSaysWhenItsWriterClosed) {
  ASSERT_TRUE(orvo::file_atomic::make_directories(workbook().parent_path()));
  std::optional<LockAttempt> other(try_lock_workbook(workbook()));
  ASSERT_TRUE(std::holds_alternative<WorkbookLock>(other->answer));
  auto app = make_app();
  orvo::State state;
  settle(*app, state);
  ASSERT_TRUE(app->persistence.read_only());

  for (std::string_view json : {R"({"text": "5"})", R"({"key": "Enter"})"}) {
    auto members = orvo::parse_script_line(json);
    ASSERT_TRUE(members) << json;
    auto events = orvo::script_input_events(*members);
    ASSERT_TRUE(events) << json;
    for (const orvo::InputEvent& event : *events) app->handle_event(state, event);
  }
  EXPECT_FALSE(app->grid.editor) << "the refused entry left the editor";
  EXPECT_EQ(app->chrome.bubble.message(), kReadOnlyRefusal);
  EXPECT_EQ(read_cell_raw(state.document, 0, {0, 0}), "");

  other.reset();  // the other copy closes
  const auto deadline = std::chrono::steady_clock::now() + orvo::kTestPatience;
  while (app->chrome.bubble.message() != kWriterClosedStatus && std::chrono::steady_clock::now() < deadline) {
    app->poll_workers(state);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(app->chrome.bubble.message(), kWriterClosedStatus);
  auto refused = dispatch_cadrel_action(*app, state, SetCells{0, app->sheet_id_at(0), {CellWrite{0, 0, "6", {}}}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), kWriterClosedRefusal);
}

TEST_F(PollPersistence, TheBubbleIsShownAgainOnlyWhenItsTextChanges) {
  CadrelApp app;
  app.persistence = WorkbookPersistence::disabled();
  orvo::State state;
  app.poll_workers(state);
  EXPECT_EQ(app.chrome.bubble.text, "");
  EXPECT_FALSE(app.chrome.bubble.fade.is_visible(orvo::StatusBubble::Clock::now()));

  app.chrome.bubble.show_status("Copied A1");
  const auto poked = orvo::StatusBubble::Clock::now();
  app.poll_workers(state);
  EXPECT_EQ(app.chrome.bubble.text, "Copied A1");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  app.poll_workers(state);  // the same text: no new poke
  const auto end = poked + orvo::StatusBubble::kFadeIn + orvo::StatusBubble::kHold + orvo::StatusBubble::kFadeOut;
  EXPECT_LT(app.chrome.bubble.fade.alpha(end), 0.1f);

  app.env.reduced_motion = true;
  EXPECT_FALSE(app.needs_frame());
}

}  // namespace
}  // namespace cadrel
