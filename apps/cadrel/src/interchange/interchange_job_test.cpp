/*
 * Tests the interchange job and its runner. run_now runs a job synchronously on a local channel
 * and returns its one result, so export, import and failure cases can inspect outcomes and files
 * directly. hidden_files lists dot-named entries, which is how the tests check that no temporary
 * file is left behind. The InterchangeRunner tests start real worker threads and use wait_for to
 * poll until something other than idle arrives, covering one job at a time, generation counting,
 * cancellation and exhausted generations.
 */
#include "interchange/interchange_job.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <limits>
#include <regex>
#include <thread>

#include "interchange/formats/csv/csv_format.h"
#include "interchange/formats/spreadsheet_reader.h"
#include "interchange/formats/test_files.h"
#include "runtime/base/build_pace.h"

namespace cadrel {
namespace {

namespace fs = std::filesystem;
using test::ScratchDir;

// CellAddress is {column, row}: A1 holds 12 in a number format, B1 the formula =A1*2, and A2 text
// containing a comma.
SheetContents budget_sheet() {
  SheetContents sheet;
  sheet.name = "Budget";
  sheet.raw[CellAddress{0, 0}] = "12";
  sheet.raw[CellAddress{1, 0}] = "=A1*2";
  sheet.raw[CellAddress{0, 1}] = "rent, gas";
  sheet.formats[CellAddress{0, 0}] = NumberFormat::number();
  return sheet;
}

// Runs the job on this thread and answers its one result.
InterchangeResult run_now(InterchangeDirection direction, InterchangeFormat format, std::string path,
                          std::vector<ExportSheet> sheets = {}, std::uint64_t generation = 1) {
  // run_interchange_job sends before it returns, so try_recv finds the result without waiting.
  auto [sender, receiver] = orvo::make_channel<InterchangeResult>();
  run_interchange_job(InterchangeJob{std::move(sender), std::move(path), std::move(sheets), generation, direction,
                                     format});
  auto received = receiver.try_recv();
  EXPECT_TRUE(std::holds_alternative<InterchangeResult>(received));
  return std::get<InterchangeResult>(std::move(received));
}

// "(no failure)" stands in for a successful outcome, so a test can assert that some failure
// occurred without fixing its text.
std::string failure_of(const InterchangeResult& result) {
  const auto* failure = std::get_if<InterchangeFailure>(&result.outcome);
  return failure ? failure->message : "(no failure)";
}

// Export temporary names start with ".", so any dot-named entry here counts as a leftover.
std::vector<std::string> hidden_files(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    if (name.starts_with(".")) names.push_back(name);
  }
  return names;
}

// Polls until the runner answers something other than idle.
InterchangePoll wait_for(InterchangeRunner& runner) {
  // Polls every 10 ms until orvo::kTestPatience runs out, then answers idle.
  for (const auto deadline = std::chrono::steady_clock::now() + orvo::kTestPatience;
       std::chrono::steady_clock::now() < deadline;) {
    InterchangePoll polled = runner.poll();
    if (!std::holds_alternative<InterchangeIdle>(polled)) return polled;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return InterchangeIdle{};
}

TEST(InterchangeJob, TempPathIsHiddenBesideTheDestination) {
  EXPECT_EQ(export_temp_path("/tmp", "out.csv", 1, "0b7e5c1e-3f1a-4d55-9a43-0c4c2a0e3b11"),
            "/tmp/.out.csv.orvo-export-1-0b7e5c1e-3f1a-4d55-9a43-0c4c2a0e3b11.tmp");
  EXPECT_EQ(*export_parent_directory("/tmp/out.csv"), "/tmp");
  EXPECT_EQ(*export_parent_directory("out.csv"), ".");
  // The trailing separator is dropped first, so the parent of "/tmp/dir/" is "/tmp", not
  // "/tmp/dir".
  EXPECT_EQ(*export_parent_directory("/tmp/dir/"), "/tmp");
  for (const char* path : {"", "/"})
    EXPECT_EQ(export_parent_directory(path).error(), "export destination has no parent directory") << path;
}

TEST(InterchangeJob, CsvExportWritesAnExclusiveTempFileThenRenames) {
  ScratchDir dir;
  const std::string destination = dir.file("out.csv");
  InterchangeResult result =
      run_now(InterchangeDirection::Export, InterchangeFormat::Csv, destination, {budget_sheet()}, 7);
  ASSERT_TRUE(std::holds_alternative<ExportedTempFile>(result.outcome)) << failure_of(result);
  EXPECT_EQ(result.generation, 7u);
  EXPECT_EQ(result.path, destination);
  const std::string temp = std::get<ExportedTempFile>(result.outcome).temp_path;
  // The generation 7 appears in the name, followed by a UUID in version-4 form and ".tmp".
  EXPECT_TRUE(std::regex_match(fs::path(temp).filename().string(),
                               std::regex(R"(\.out\.csv\.orvo-export-7-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\.tmp)")))
      << temp;
  EXPECT_EQ(fs::path(temp).parent_path(), fs::path(dir.path()));
  // The destination does not exist until the rename on the main thread.
  EXPECT_FALSE(fs::exists(destination));

  ASSERT_TRUE(write_export_atomically(temp, destination));
  EXPECT_FALSE(fs::exists(temp));
  // The formula is recalculated on the worker; the text with a comma is quoted.
  EXPECT_EQ(test::read_file(destination), "12,24\n\"rent, gas\",\n");
}

// A sheet handed over evaluated is written with the values it came with: the
// job does not evaluate it again (B1 would be 24, not 99).
TEST(InterchangeJob, AnEvaluatedSheetIsWrittenAsGiven) {
  ScratchDir dir;
  EvaluatedSheet sheet;
  sheet.name = "Budget";
  sheet.raw.insert_or_assign(CellAddress{0, 0}, "12");
  sheet.raw.insert_or_assign(CellAddress{1, 0}, "=A1*2");
  sheet.values.insert_or_assign(CellAddress{0, 0}, CellValue{12.0});
  // B1 is given 99 where recalculation would give 24.
  sheet.values.insert_or_assign(CellAddress{1, 0}, CellValue{99.0});
  const std::string destination = dir.file("out.csv");
  InterchangeResult result = run_now(InterchangeDirection::Export, InterchangeFormat::Csv, destination, {sheet});
  ASSERT_TRUE(std::holds_alternative<ExportedTempFile>(result.outcome)) << failure_of(result);
  ASSERT_TRUE(write_export_atomically(std::get<ExportedTempFile>(result.outcome).temp_path, destination));
  EXPECT_EQ(test::read_file(destination), "12,99\n");
}

TEST(InterchangeJob, SpreadsheetExportsCreateTheDirectoryAndReadBack) {
  ScratchDir dir;
  SheetContents second;
  second.name = "Notes";
  second.raw[CellAddress{2, 2}] = "far";
  for (InterchangeFormat format : {InterchangeFormat::Xlsx, InterchangeFormat::Ods}) {
    // The nested directories do not exist beforehand, so the export must create both levels.
    const std::string destination = dir.file("new/deeper/book." + std::string(interchange_extension(format)));
    InterchangeResult result =
        run_now(InterchangeDirection::Export, format, destination, {budget_sheet(), second});
    ASSERT_TRUE(std::holds_alternative<ExportedTempFile>(result.outcome)) << failure_of(result);
    ASSERT_TRUE(write_export_atomically(std::get<ExportedTempFile>(result.outcome).temp_path, destination));

    ImportedGrids grids = format == InterchangeFormat::Xlsx ? read_xlsx(destination) : read_ods(destination);
    ASSERT_TRUE(grids) << grids.error();
    ASSERT_EQ(grids->size(), 2u);
    EXPECT_EQ((*grids)[0].name, "Budget");
    const GridCell* formula = grid_cell_at((*grids)[0], {1, 0});
    ASSERT_NE(formula, nullptr);
    EXPECT_EQ(formula->formula.value_or(""), "=A1*2");
    // The read-back keeps both the formula text and its computed value.
    EXPECT_EQ(formula->value, "24");
    const GridCell* far = grid_cell_at((*grids)[1], {2, 2});
    ASSERT_NE(far, nullptr);
    EXPECT_EQ(far->value, "far");
    // After the rename, no temporary file is left in the new directory.
    EXPECT_TRUE(hidden_files(fs::path(destination).parent_path().string()).empty());
  }
}

TEST(InterchangeJob, ExportFailuresLeaveNoTempFile) {
  ScratchDir dir;
  // With no sheets the CSV writer has no grid, and the job fails.
  InterchangeResult none = run_now(InterchangeDirection::Export, InterchangeFormat::Csv, dir.file("out.csv"));
  EXPECT_EQ(failure_of(none), "there is no active sheet to export");

  SheetContents huge;
  huge.name = "Huge";
  // One cell at a far address makes the grid larger than the writer accepts.
  huge.raw[CellAddress{16383, 1048575}] = "x";
  InterchangeResult refused =
      run_now(InterchangeDirection::Export, InterchangeFormat::Csv, dir.file("out.csv"), {huge});
  EXPECT_NE(failure_of(refused).find("more than the 50000000 cells"), std::string::npos) << failure_of(refused);
  EXPECT_TRUE(hidden_files(dir.path()).empty());

  // "/" fails at the first parent check, before anything is created.
  EXPECT_EQ(failure_of(run_now(InterchangeDirection::Export, InterchangeFormat::Ods, "/", {budget_sheet()})),
            "export destination has no parent directory");

  // A destination ending in "/" names a directory: said so before any file is made.
  const std::string trailing = dir.file("out.csv/");
  EXPECT_EQ(failure_of(run_now(InterchangeDirection::Export, InterchangeFormat::Csv, trailing, {budget_sheet()})),
            "the export destination " + trailing + " ends in \"/\", so it names a directory, not a file");
  EXPECT_TRUE(hidden_files(dir.path()).empty());
  EXPECT_FALSE(fs::exists(dir.file("out.csv")));

  // A parent that is a file cannot be created as a directory.
  test::write_file(dir.file("plain"), "x");
  // The parent "plain" is a regular file, so creating the directories fails.
  EXPECT_NE(failure_of(run_now(InterchangeDirection::Export, InterchangeFormat::Csv, dir.file("plain/out.csv"),
                               {budget_sheet()})),
            "(no failure)");
}

TEST(InterchangeJob, AResultNobodyReceivesTakesItsTempFileAlong) {
  ScratchDir dir;
  auto [sender, receiver] = orvo::make_channel<InterchangeResult>();
  { auto gone = std::move(receiver); }
  run_interchange_job(InterchangeJob{std::move(sender), dir.file("out.csv"), {budget_sheet()}, 1,
                                     InterchangeDirection::Export, InterchangeFormat::Csv});
  EXPECT_EQ(hidden_files(dir.path()), std::vector<std::string>{});
}

TEST(InterchangeJob, FailedRenameRemovesTheTempFileAndKeepsTheDestination) {
  ScratchDir dir;
  const std::string destination = dir.file("keep");
  // The temporary file goes beside out.csv in the same directory, and the rename onto a directory
  // fails there.
  fs::create_directory(destination);  // a directory cannot be replaced by a file
  InterchangeResult result =
      run_now(InterchangeDirection::Export, InterchangeFormat::Csv, dir.file("out.csv"), {budget_sheet()});
  const std::string temp = std::get<ExportedTempFile>(result.outcome).temp_path;
  auto written = write_export_atomically(temp, destination);
  EXPECT_FALSE(written);
  EXPECT_FALSE(fs::exists(temp));
  EXPECT_TRUE(fs::is_directory(destination));
}

TEST(InterchangeJob, ImportsReadTheFileOrSayWhyNot) {
  ScratchDir dir;
  test::write_file(dir.file("data.2024.csv"), "a,b\n1,\"x,y\"\n");
  InterchangeResult csv = run_now(InterchangeDirection::Import, InterchangeFormat::Csv, dir.file("data.2024.csv"));
  ASSERT_TRUE(std::holds_alternative<ImportedGridList>(csv.outcome)) << failure_of(csv);
  const auto& grids = std::get<ImportedGridList>(csv.outcome).grids;
  ASSERT_EQ(grids.size(), 1u);
  // The sheet is named after the file without its last extension.
  EXPECT_EQ(grids[0].name, "data.2024");
  ASSERT_NE(grid_cell_at(grids[0], {1, 1}), nullptr);
  // B2 comes from the quoted field, with its comma kept.
  EXPECT_EQ(grid_cell_at(grids[0], {1, 1})->value, "x,y");

  // A directory is refused as not a regular file.
  EXPECT_EQ(failure_of(run_now(InterchangeDirection::Import, InterchangeFormat::Csv, dir.path())),
            "the selected path is not a regular file");
  EXPECT_NE(failure_of(run_now(InterchangeDirection::Import, InterchangeFormat::Xlsx, dir.file("missing.xlsx")))
                .find("cannot inspect missing.xlsx"),
            std::string::npos);
  test::write_file(dir.file("broken.ods"), "not a zip");
  // Bytes that are not a zip archive make the ODS read fail.
  EXPECT_NE(failure_of(run_now(InterchangeDirection::Import, InterchangeFormat::Ods, dir.file("broken.ods"))),
            "(no failure)");
}

TEST(InterchangeRunner, OneJobAtATimeAndGenerationsCount) {
  ScratchDir dir;
  test::write_file(dir.file("in.csv"), "1\n");
  InterchangeRunner runner;
  // An empty copier is fine for imports, which never call it.
  ASSERT_TRUE(runner.start(InterchangeDirection::Import, InterchangeFormat::Csv, dir.file("in.csv"), {}));
  EXPECT_TRUE(runner.busy());
  EXPECT_EQ(runner.running_generation(), 1u);
  // The first job counts as in flight until its result is taken, so a second start is refused.
  auto second = runner.start(InterchangeDirection::Import, InterchangeFormat::Csv, dir.file("in.csv"), {});
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), "a spreadsheet import or export is already in progress");

  InterchangePoll polled = wait_for(runner);
  ASSERT_TRUE(std::holds_alternative<InterchangeResult>(polled));
  EXPECT_EQ(std::get<InterchangeResult>(polled).generation, 1u);
  EXPECT_FALSE(runner.busy());
  EXPECT_FALSE(runner.has_receiver());
  // After the result is taken the slot is empty, and polling again answers idle.
  EXPECT_TRUE(std::holds_alternative<InterchangeIdle>(runner.poll()));

  bool copied = false;
  ASSERT_TRUE(runner.start(InterchangeDirection::Export, InterchangeFormat::Csv, dir.file("out.csv"), [&] {
    copied = true;
    return std::vector<ExportSheet>{budget_sheet()};
  }));
  // The copier runs during start, on the calling thread.
  EXPECT_TRUE(copied);
  EXPECT_EQ(runner.running_generation(), 2u);
  polled = wait_for(runner);
  ASSERT_TRUE(std::holds_alternative<InterchangeResult>(polled));
  // A result the caller does not use must be discarded, which removes its temporary file.
  discard_interchange_result(std::get<InterchangeResult>(polled));
  EXPECT_TRUE(hidden_files(dir.path()).empty());
}

TEST(InterchangeRunner, CancelledExportIsDiscardedAndItsTempFileRemoved) {
  ScratchDir dir;
  InterchangeRunner runner;
  ASSERT_TRUE(runner.start(InterchangeDirection::Export, InterchangeFormat::Xlsx, dir.file("out.xlsx"),
                           [] { return std::vector<ExportSheet>{budget_sheet()}; }));
  // Marks generation 1 whether or not the worker has finished yet.
  runner.cancel_running();
  EXPECT_TRUE(runner.is_cancelled(1));
  EXPECT_TRUE(std::holds_alternative<InterchangeDiscarded>(wait_for(runner)));
  // Discarding the cancelled result cleared its mark.
  EXPECT_FALSE(runner.is_cancelled(1));
  EXPECT_FALSE(runner.busy());
  EXPECT_TRUE(hidden_files(dir.path()).empty());
  EXPECT_FALSE(fs::exists(dir.file("out.xlsx")));
}

TEST(InterchangeRunner, ExhaustedGenerationsStartNothing) {
  InterchangeRunner runner(std::numeric_limits<std::uint64_t>::max());
  bool copied = false;
  // The counter starts at its maximum, so the next generation cannot be made and the copier is
  // never called.
  auto started = runner.start(InterchangeDirection::Export, InterchangeFormat::Csv, "/tmp/never.csv", [&] {
    copied = true;
    return std::vector<ExportSheet>{};
  });
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), "spreadsheet operation generation is exhausted; restart Cadrel");
  EXPECT_FALSE(copied);
  EXPECT_FALSE(runner.busy());
}

}  // namespace
}  // namespace cadrel
