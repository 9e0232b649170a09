/*
 * Tests the app's operation entry points: run_operation for requests answered at once, and
 * begin_operation with operation_outcome for imports and exports whose result comes later. Results
 * only move when poll_workers is called, so the tests poll in a loop bounded by the test patience
 * until the state they expect appears. A scripted file chooser records every pick request and
 * blocks each pick until the test releases an answer or makes it throw, so each test decides when
 * and how the dialog ends. Each test gets its own temporary directory for the files it reads and
 * writes, removed on teardown.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "app/commands/action_kind.h"
#include "app/app_fixture.h"
#include "app/interchange_steps.h"
#include "doc/sheet_cells.h"
#include "doc/workbook_layout.h"
#include "interchange/formats/zip/test_zip.h"
#include "runtime/base/build_pace.h"
#include "runtime/file_atomic/test_dir.h"

namespace cadrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using orvo::portal::PickAnswer;

// Answers with what the test gives it, once released; remembers each request.
class ScriptedChooser final : public orvo::portal::FileChooser {
 public:
  // Releasing in the constructor makes the first pick return at once with this answer.
  explicit ScriptedChooser(PickAnswer answer) { release(std::move(answer)); }
  ScriptedChooser() = default;

  // A std::promise takes a value only once, so a second release or a die after release throws
  // std::future_error; tests that need several answers make a new chooser each time.
  void release(PickAnswer answer) { answer_.set_value(std::move(answer)); }
  // The next pick ends without an answer, as a dialog thread that died.
  void die() { answer_.set_exception(std::make_exception_ptr(std::runtime_error("gone"))); }

  // pick may run on a thread other than the test's, hence the lock around the request list; after
  // recording, it blocks on the shared future until release or die.
  PickAnswer pick(const orvo::portal::PickRequest& request) const override {
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
    }
    return future_.get();  // throws after die(): the thread drops its sender
  }

  // Returns a copy taken under the lock, so the test can read it while a pick may still be
  // appending.
  std::vector<orvo::portal::PickRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  std::promise<PickAnswer> answer_;
  // Members initialize in declaration order, so answer_ exists before its future is taken; a
  // shared_future can be read from a const method and by more than one pick.
  std::shared_future<PickAnswer> future_ = answer_.get_future().share();
  mutable std::mutex mutex_;
  mutable std::vector<orvo::portal::PickRequest> requests_;
};

// Builds an id whose last byte is n, so tests can name operations by a small number such as 1, 2
// or 9.
orvo::OperationId op_id(std::uint8_t n) {
  orvo::OperationId id;
  id.bytes[15] = n;
  return id;
}

// Views the JSON text as bytes without copying; the span borrows the string, which outlives each
// run or begin call it is passed to.
std::span<const std::uint8_t> bytes(std::string_view json) {
  return {reinterpret_cast<const std::uint8_t*>(json.data()), json.size()};
}

class Operations : public testing::AppFixture {
 protected:
  // mkdtemp fills in the X's of pattern in place; if it fails, dir is left empty.
  Operations() {
    std::string pattern = (fs::temp_directory_path() / "cadrel-operations-XXXXXX").string();
    dir = mkdtemp(pattern.data()) ? pattern : std::string();
  }
  // The error_code overload keeps teardown from throwing when the directory is missing or cannot
  // be removed.
  ~Operations() override {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  // Installs the chooser on the app and hands the same pointer back, so the test keeps a handle
  // for releasing answers.
  std::shared_ptr<ScriptedChooser> use_chooser(std::shared_ptr<ScriptedChooser> chooser) {
    app.ops.file_chooser = chooser;
    return chooser;
  }

  // Defaults to a View request in the app's own namespace; tests override kind and namespace to
  // check the mismatch and not-ours paths.
  orvo::RunAnswer run(std::string_view json, orvo::OperationKind kind = orvo::OperationKind::View,
                      std::string_view ns = kOperationNamespace) {
    return app.run_operation(kind, ns, bytes(json), state.document);
  }

  // Defaults to Effect, the kind kind_of gives every import and export request.
  orvo::BeginAnswer begin(std::uint8_t n, std::string_view json, orvo::OperationKind kind = orvo::OperationKind::Effect) {
    return app.begin_operation(op_id(n), kind, kOperationNamespace, bytes(json), state.document);
  }

  // Polls until `done` holds (bounded by the test's patience).
  template <class Done>
  bool poll_until(Done done) {
    // Each round polls once before checking done, so even a condition already true costs one poll;
    // false means the deadline passed first.
    for (auto deadline = std::chrono::steady_clock::now() + orvo::kTestPatience; std::chrono::steady_clock::now() < deadline;) {
      app.poll_workers(state);
      if (done()) return true;
      std::this_thread::sleep_for(2ms);
    }
    return false;
  }

  // Asks for the outcome every frame until it comes.
  std::optional<orvo::OperationOutcome> outcome_of(std::uint8_t n) {
    std::optional<orvo::OperationOutcome> outcome;
    // Each call either takes the outcome or asks for it again, which is what lets a parked export
    // go on to save.
    poll_until([&] { return (outcome = app.operation_outcome(op_id(n), false)).has_value(); });
    return outcome;
  }

  void settle_interchange() {
    // Settled means no job is running and no chooser is open.
    EXPECT_TRUE(poll_until([&] { return !app.ops.interchange.busy() && !app.ops.lifecycle.choosing_file(); }));
  }

  std::string file(const std::string& name) const { return dir + "/" + name; }

  std::string dir;
};

// Non-error answers read as "(no error)", so a failed EXPECT_EQ shows what came back instead.
std::string run_error(const orvo::RunAnswer& answer) {
  const auto* error = std::get_if<orvo::RunError>(&answer);
  return error ? error->message : "(no error)";
}

// Imported names are made unique against the existing Alpha and Beta, apparently without regard to
// case.
TEST_F(Operations, ImportedSheetsSkipNamesAlreadyTaken) {
  std::vector<SheetGrid> grids(3);
  grids[0].name = "Alpha";
  grids[1].name = "Data";
  grids[2].name = "data";
  auto count = apply_imported_sheets(app, state, grids);
  ASSERT_TRUE(count) << count.error();
  // "Alpha" is taken, so it becomes "Alpha 2"; "data" clashes with the just-added "Data" and
  // becomes "data 2"; a second "Data" then finds both "Data" and "data 2" taken and gets "Data 3".
  EXPECT_EQ(sheet_names(state.document), (std::vector<std::string>{"Alpha", "Beta", "Alpha 2", "Data", "data 2"}));
  ASSERT_TRUE(apply_imported_sheets(app, state, {grids[1]}));
  EXPECT_EQ(sheet_names(state.document).back(), "Data 3");
}

TEST_F(Operations, RunAnswersOnlyItsOwnViewOperations) {
  // A request carrying a path is refused by run_decoded, since a direct import must go through
  // begin_operation.
  EXPECT_EQ(run_error(run(R"({"ImportCsv":{"path":"/tmp/x.csv"}})", orvo::OperationKind::Effect)),
            "direct spreadsheet I/O requires lifecycle dispatch");
  // Document-kind requests and other namespaces are left for someone else rather than refused.
  EXPECT_TRUE(std::holds_alternative<orvo::RunNotHandled>(run("\"ToggleFormulaView\"", orvo::OperationKind::Document)));
  EXPECT_TRUE(std::holds_alternative<orvo::RunNotHandled>(run("\"ToggleFormulaView\"", orvo::OperationKind::View, "other")));
  // ExportCsv is Effect by kind_of, so announcing it as View is an error even with a null path.
  EXPECT_EQ(run_error(run(R"({"ExportCsv":{"path":null}})")),
            "operation kind View does not match cadrel operation kind Effect");
  // An unknown variant is ours but fails to decode, and the JSON error text becomes the message.
  EXPECT_NE(run_error(run(R"({"Nope":{}})")), "(no error)");

  EXPECT_TRUE(std::holds_alternative<orvo::RunHandled>(run("\"ToggleFormulaView\"")));
  EXPECT_TRUE(app.grid.show_formulas);
  EXPECT_EQ(app.chrome.bubble.message(), "Showing formulas");

  // An operation begun without a path that needs no dialog completes at once.
  EXPECT_TRUE(std::holds_alternative<orvo::BeginCompleted>(begin(1, "\"ToggleFormulaView\"", orvo::OperationKind::View)));
  // The toggle ran a second time, so the grid is back to results.
  EXPECT_EQ(app.chrome.bubble.message(), "Showing results");
}

TEST_F(Operations, GoToCellSelectsTheFirstCornerOrSaysWhy) {
  // Surrounding spaces are trimmed and only the part before ':' is used; "b12" becomes zero-based
  // column 1, row 11, and is shown upper-cased.
  EXPECT_TRUE(std::holds_alternative<orvo::RunHandled>(run(R"({"GoToCell":{"reference":"  b12:c14 "}})")));
  EXPECT_EQ(app.grid.cursor, (CellAddress{1, 11}));
  EXPECT_EQ(app.chrome.bubble.message(), "Jumped to B12");
  // A refused reference leaves the cursor where it was, and the message quotes the trimmed text.
  EXPECT_TRUE(std::holds_alternative<orvo::RunHandled>(run(R"({"GoToCell":{"reference":" zz "}})")));
  EXPECT_EQ(app.grid.cursor, (CellAddress{1, 11}));
  EXPECT_EQ(app.chrome.bubble.message(), "'zz' is not a valid cell reference");
  // Non-ASCII white space around the reference is trimmed like any other.
  EXPECT_TRUE(std::holds_alternative<orvo::RunHandled>(run("{\"GoToCell\":{\"reference\":\"\u00A0c3\u3000\"}}")));
  EXPECT_EQ(app.chrome.bubble.message(), "Jumped to C3");
  EXPECT_TRUE(std::holds_alternative<orvo::RunHandled>(run("{\"GoToCell\":{\"reference\":\"\u00A0zz\u3000\"}}")));
  EXPECT_EQ(app.chrome.bubble.message(), "'zz' is not a valid cell reference");
}

// A well-formed reference past the grid names no cell: it is refused as
// any bad text is, and costs nothing; an edit made before it is kept.
TEST_F(Operations, GoToCellPastTheGridIsRefused) {
  // Gives the grid a visible area, so the scroll after the last jump can be checked.
  app.grid.grid_rect = {0, 0, 800, 600};
  set_cells(testing::kAlpha, {CellWrite{0, 0, "kept", std::nullopt}});
  ASSERT_TRUE(std::holds_alternative<orvo::RunHandled>(run(R"({"GoToCell":{"reference":"C3"}})")));
  struct Row {
    const char* reference;
    const char* status;
  };
  // The first three are too large for any grid; the next two are one past the last row and column;
  // only the last names a cell.
  const Row rows[] = {
      {"A4294967295", "'A4294967295' is not a valid cell reference"},
      {"A300000000", "'A300000000' is not a valid cell reference"},
      {"MWLQKWU1", "'MWLQKWU1' is not a valid cell reference"},
      {"A1048577", "'A1048577' is not a valid cell reference"},  // one past the last row
      {"XFE1", "'XFE1' is not a valid cell reference"},          // one past the last column
      {"XFD1048576", "Jumped to XFD1048576"},                     // the grid's last cell
  };
  for (const Row& row : rows) {
    // Each row starts from C3 selected.
    app.grid.select_cell({2, 2});
    const std::string json = std::string(R"({"GoToCell":{"reference":")") + row.reference + "\"}}";
    EXPECT_TRUE(std::holds_alternative<orvo::RunHandled>(run(json))) << row.reference;
    EXPECT_EQ(app.chrome.bubble.message(), row.status);
    // A refused reference must not widen the grid's extent past its fixed bounds.
    EXPECT_LE(app.grid.extent_columns(), kGridColumns);
    EXPECT_LE(app.grid.extent_rows(), kGridRows);
  }
  // Only the last row succeeded, so the cursor is on the zero-based last column and row.
  EXPECT_EQ(app.grid.cursor, (CellAddress{16383, 1048575}));
  // The jump scrolled the cell into view.
  EXPECT_GT(app.grid.scroll_y(), 0.0);
  EXPECT_EQ(read_cell_raw(state.document, 0, {0, 0}), "kept");
}

// A hand-made workbook can hold a cell off the grid: the view leaves it out,
// search still finds it, and revealing it is refused rather than selecting
// past the grid.
TEST_F(Operations, AStoredCellOffTheGridIsKeptButNotShown) {
  // Row 4294967295 is the largest 32-bit value, far past the grid's last row.
  write_cell_raw(state.document, 0, {0, 4294967295u}, "far");
  write_cell_raw(state.document, 0, {1, 1}, "near");
  state.document.commit();
  app.poll_workers(state);
  // The view's extent ignores the far cell and shows nothing for it, though the document still
  // holds it.
  EXPECT_EQ(app.grid.extent_rows(), 200u);
  EXPECT_EQ(app.grid.cell_raw_text({0, 4294967295u}), "");
  EXPECT_EQ(app.grid.cell_raw_text({1, 1}), "near");
  EXPECT_EQ(read_cell_raw(state.document, 0, {0, 4294967295u}), "far");
  EXPECT_EQ(run_error(run(std::string(R"({"RevealCell":{"sheet_id":")") + testing::kAlpha +
                          R"(","col":0,"row":4294967295}})")),
            "'A4294967295' is not a valid cell reference");  // the row number saturates
}

TEST_F(Operations, RevealsAreParkedForTheNextPoll) {
  set_cells(testing::kBeta, {CellWrite{1, 1, "hello", std::nullopt}});
  // Both reveals check the sheet id against the view's sheet entries before anything is parked.
  EXPECT_EQ(run_error(run(R"({"RevealSheet":{"sheet_id":"no-such"}})")), "sheet no longer exists");
  EXPECT_EQ(run_error(run(R"({"RevealCell":{"sheet_id":"no-such","col":1,"row":1}})")), "cell no longer exists");
  ASSERT_TRUE(std::holds_alternative<orvo::RunHandled>(
      run(std::string(R"({"RevealCell":{"sheet_id":")") + testing::kBeta + R"(","col":1,"row":1}})")));
  EXPECT_EQ(app.active_sheet, 0u);  // not before the poll
  app.poll_workers(state);
  // The poll applies the parked reveal: Beta is position 1, and the zero-based cell {1,1} is shown
  // as B2.
  EXPECT_EQ(app.active_sheet, 1u);
  EXPECT_EQ(app.grid.cursor, (CellAddress{1, 1}));
  EXPECT_EQ(app.chrome.bubble.message(), "Went to Beta!B2");

  // The sheet is deleted after the reveal was accepted.
  ASSERT_TRUE(std::holds_alternative<orvo::RunHandled>(
      run(std::string(R"({"RevealSheet":{"sheet_id":")") + testing::kAlpha + R"("}})")));
  // The sheet is deleted between parking and polling, so the poll reports it gone instead of
  // switching.
  perform(DeleteSheet{0, testing::kAlpha});
  app.poll_workers(state);
  EXPECT_EQ(app.chrome.bubble.message(), "That sheet no longer exists");
}

// A comment's or a chart's anchor is usually an empty cell: revealing it
// selects it all the same.
TEST_F(Operations, RevealingAnEmptyCellSelectsIt) {
  // Column 2, row 9 zero-based is C10; nothing was written there.
  ASSERT_TRUE(std::holds_alternative<orvo::RunHandled>(
      run(std::string(R"({"RevealCell":{"sheet_id":")") + testing::kBeta + R"(","col":2,"row":9}})")));
  app.poll_workers(state);
  EXPECT_EQ(app.active_sheet, 1u);
  EXPECT_EQ(app.grid.cursor, (CellAddress{2, 9}));
  EXPECT_EQ(app.chrome.bubble.message(), "Went to Beta!C10");
}

TEST_F(Operations, MenuImportThroughTheChooserIsAppliedAtOnce) {
  std::ofstream(file("costs.csv")) << "rent,1200\ngas,50%\n";
  auto chooser = use_chooser(std::make_shared<ScriptedChooser>());
  // With a null path the import is handled at once by opening the chooser; its result arrives
  // through polling.
  ASSERT_TRUE(std::holds_alternative<orvo::RunHandled>(run(R"({"ImportCsv":{"path":null}})", orvo::OperationKind::Effect)));
  EXPECT_EQ(app.chrome.bubble.message(), "Choose a .csv file to import\u2026");
  // A second choice while the dialog is open changes nothing, not even the status.
  app.chrome.bubble.show_status("unchanged");
  ASSERT_TRUE(std::holds_alternative<orvo::RunHandled>(run(R"({"ImportXlsx":{"path":null}})", orvo::OperationKind::Effect)));
  EXPECT_EQ(app.chrome.bubble.message(), "unchanged");
  // The open dialog still belongs to the first, CSV, request.
  EXPECT_EQ(std::get<ChoosingFile>(app.ops.lifecycle.stage()).format, InterchangeFormat::Csv);

  // The picked file's two rows of two fields give 4 cells, in a new third sheet named after the
  // file's stem.
  chooser->release(orvo::portal::PickedPath{file("costs.csv")});
  ASSERT_TRUE(poll_until([&] { return app.chrome.bubble.message().starts_with("Imported"); }))
      << app.chrome.bubble.message();
  EXPECT_EQ(app.chrome.bubble.message(), "Imported 4 cells from .csv costs.csv");
  EXPECT_EQ(sheet_count(state.document), 3u);
  EXPECT_EQ(app.active_sheet, 2u);
  EXPECT_EQ(app.view.sheet_names[2], "costs");

  // The ignored XLSX choice opened no second dialog.
  ASSERT_EQ(chooser->requests().size(), 1u);
  const orvo::portal::PickRequest request = chooser->requests()[0];
  EXPECT_EQ(request.mode, orvo::portal::PickMode::Open);
  EXPECT_EQ(request.title, "Import spreadsheet");
  EXPECT_EQ(request.accept_label, "Import");
  EXPECT_EQ(request.thread, "cadrel-portal-import");
  ASSERT_EQ(request.filters.size(), 1u);
  EXPECT_EQ(request.filters[0].label, "CSV");
  EXPECT_TRUE(request.all_files_choice);
}

// An export writes what a fresh evaluation of each sheet gives; where the
// view holds a sheet's values current with the document, those are what it
// takes, and a sheet it does not hold current is left to the job.
// The status names what the import left out, and how much of it.
TEST_F(Operations, ImportStatusSaysWhatWasLeftOut) {
  // One cell spans two columns and covers the next, and another holds two annotations: the import
  // keeps the two values and reports what it dropped.
  const std::string content =
      "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
      "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
      "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:spreadsheet>"
      "<table:table table:name=\"Notes\"><table:table-row>"
      "<table:table-cell table:number-columns-spanned=\"2\" office:value-type=\"string\"><text:p>title</text:p></table:table-cell>"
      "<table:covered-table-cell/><table:table-cell office:value-type=\"float\" office:value=\"2\">"
      "<office:annotation><text:p>a</text:p></office:annotation><office:annotation><text:p>b</text:p></office:annotation>"
      "</table:table-cell></table:table-row></table:table></office:spreadsheet></office:body></office:document-content>";
  std::ofstream(file("notes.ods"), std::ios::binary)
      << test::make_zip({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}, {"content.xml", content}});
  auto chooser = use_chooser(std::make_shared<ScriptedChooser>());
  ASSERT_TRUE(std::holds_alternative<orvo::RunHandled>(run(R"({"ImportOds":{"path":null}})", orvo::OperationKind::Effect)));
  chooser->release(orvo::portal::PickedPath{file("notes.ods")});
  ASSERT_TRUE(poll_until([&] { return app.chrome.bubble.message().starts_with("Imported"); }))
      << app.chrome.bubble.message();
  EXPECT_EQ(app.chrome.bubble.message(), "Imported 2 cells from .ods notes.ods; left out 2 comments, 1 merged area");
}

TEST_F(Operations, ExportTakesTheViewsCurrentValues) {
  using testing::kAlpha;
  using testing::kBeta;
  set_cells(kAlpha, {CellWrite{0, 0, "5", std::nullopt},
                     CellWrite{1, 0, "=A1*2", std::nullopt},
                     CellWrite{2, 0, "=1/0", std::nullopt},
                     CellWrite{3, 0, "=A3+1", std::nullopt},           // a text plus one: #VALUE!
                     CellWrite{4, 0, "=CONCAT(\"a&b\",A3)", std::nullopt},
                     CellWrite{5, 0, "=NOSUCH(1)", std::nullopt},
                     CellWrite{0, 2, "text, \"quoted\"", std::nullopt},
                     CellWrite{1, 2, "12.5", "currency:EUR"},
                     CellWrite{2, 2, "=B3*2", std::nullopt},          // takes B3's format
                     CellWrite{3, 2, "45292", "date:ISO"},
                     CellWrite{4, 2, "TRUE", std::nullopt},
                     CellWrite{5, 2, "=C1", std::nullopt},
                     CellWrite{6, 2, "'007", std::nullopt}});
  set_cells(kBeta, {CellWrite{0, 0, "=SUM(1,2)", std::nullopt}});
  const Currency currency = app.default_currency();

  // With the view current with the document, each sheet is taken as evaluated and must equal a
  // fresh evaluation of that sheet.
  std::vector<ExportSheet> sheets = export_sheets(app.view, state.document, {0, 1}, currency);
  ASSERT_EQ(sheets.size(), 2u);
  for (std::size_t position = 0; position < 2; ++position) {
    ASSERT_TRUE(std::holds_alternative<EvaluatedSheet>(sheets[position])) << position;
    const SheetGrid fresh = export_grid(read_sheet_contents(state.document, position, currency));
    EXPECT_EQ(export_grid(sheets[position]), fresh) << position;
  }
  const SheetGrid alpha = export_grid(sheets[0]);
  EXPECT_EQ(alpha.name, "Alpha");
  ASSERT_NE(grid_cell_at(alpha, {3, 0}), nullptr);
  EXPECT_EQ(grid_cell_at(alpha, {3, 0})->value, "#VALUE!");
  EXPECT_EQ(grid_cell_at(alpha, {2, 2})->format, NumberFormat::currency(Currency::EUR));

  // A sheet calling TODAY keeps values that age: the job evaluates it again.
  set_cells(kBeta, {CellWrite{1, 0, "=TODAY()", std::nullopt}});
  sheets = export_sheets(app.view, state.document, {0, 1}, currency);
  EXPECT_TRUE(std::holds_alternative<EvaluatedSheet>(sheets[0]));
  EXPECT_TRUE(std::holds_alternative<SheetContents>(sheets[1]));

  // An edit the view has not caught up with, or another currency, leaves
  // every sheet to the job.
  EXPECT_TRUE(std::holds_alternative<EvaluatedSheet>(export_sheets(app.view, state.document, {0}, currency)[0]));
  // Picks a currency that differs from the app's default, whichever that is.
  const Currency other = currency == Currency::GBP ? Currency::JPY : Currency::GBP;
  EXPECT_TRUE(std::holds_alternative<SheetContents>(export_sheets(app.view, state.document, {0}, other)[0]));
  // The edit goes through dispatch without a poll, so the view is now behind the document for
  // every sheet.
  ASSERT_TRUE(dispatch_cadrel_action(app, state, SetCells{0, kAlpha, {CellWrite{0, 0, "6", std::nullopt}}}));
  sheets = export_sheets(app.view, state.document, {0, 1}, currency);
  ASSERT_TRUE(std::holds_alternative<SheetContents>(sheets[0]));
  EXPECT_TRUE(std::holds_alternative<SheetContents>(sheets[1]));
  // The job's fresh evaluation sees A1 as 6, so B1's =A1*2 gives 12.
  EXPECT_EQ(grid_cell_at(export_grid(sheets[0]), {1, 0})->value, "12");
}

TEST_F(Operations, BegunExportWaitsForTheOutcomeRequestBeforeSaving) {
  // The chooser answers at once with a path inside a subdirectory that does not yet exist.
  auto chooser = use_chooser(std::make_shared<ScriptedChooser>(orvo::portal::PickedPath{file("sub/out.xlsx")}));
  ASSERT_TRUE(std::holds_alternative<orvo::BeginStarted>(begin(1, R"({"ExportXlsx":{"path":null}})")));
  // While the first is pending, a second is refused even with a direct path.
  auto second = begin(2, R"({"ExportOds":{"path":"/tmp/never.ods"}})");
  ASSERT_TRUE(std::holds_alternative<orvo::BeginFailed>(second));
  EXPECT_EQ(std::get<orvo::BeginFailed>(second).message, "a spreadsheet import or export is already in progress");

  // The job finishes and its result waits; nothing is written until the outcome is asked for.
  ASSERT_TRUE(poll_until([&] { return app.ops.lifecycle.has_parked_result(); }));
  EXPECT_EQ(app.chrome.bubble.message(), "Spreadsheet export is ready to save");
  EXPECT_FALSE(fs::exists(file("sub/out.xlsx")));
  // A request for another operation leaves the result parked.
  EXPECT_FALSE(app.operation_outcome(op_id(9), false));
  app.poll_workers(state);
  EXPECT_TRUE(app.ops.lifecycle.has_parked_result());

  // Asking for operation 1 lets the parked result be saved, creating the subdirectory on the way.
  std::optional<orvo::OperationOutcome> outcome = outcome_of(1);
  ASSERT_TRUE(outcome);
  EXPECT_TRUE(std::holds_alternative<orvo::OperationSucceeded>(*outcome));
  EXPECT_EQ(app.chrome.bubble.message(), "Exported .xlsx to out.xlsx");
  EXPECT_TRUE(fs::exists(file("sub/out.xlsx")));
  ASSERT_EQ(chooser->requests().size(), 1u);
  // The suggested name comes from the active sheet, Alpha.
  EXPECT_EQ(chooser->requests()[0].suggested_name, "Alpha.xlsx");
  EXPECT_EQ(chooser->requests()[0].thread, "cadrel-portal-export");
  EXPECT_FALSE(chooser->requests()[0].all_files_choice);
  // Handed out once.
  EXPECT_FALSE(app.operation_outcome(op_id(1), false));
}

TEST_F(Operations, ChooserAnswersBecomeOutcomes) {
  // Each chooser ending maps to an outcome and a status; a cancelled pick leaves the import prompt
  // showing.
  struct Case {
    std::function<void(ScriptedChooser&)> answer;
    orvo::OperationOutcome outcome;
    std::string status;
  };
  const std::vector<Case> cases = {
      {[](ScriptedChooser& c) { c.release(orvo::portal::PickCancelled{}); },
       orvo::OperationCancelled{"spreadsheet file selection was cancelled"}, "Choose a .ods file to import\u2026"},
      {[](ScriptedChooser& c) { c.release(orvo::portal::PickFailed{"no portal"}); },
       orvo::OperationFailed{"cadrel.portal_failed", "no portal", false}, "File chooser unavailable: no portal"},
      {[](ScriptedChooser& c) { c.die(); },
       orvo::OperationFailed{"cadrel.portal_disconnected", "File chooser disconnected before returning a selection", true},
       "File chooser disconnected before returning a selection"},
  };
  std::uint8_t n = 1;
  for (const Case& c : cases) {
    // A new chooser per case, since each can be answered only once.
    auto chooser = use_chooser(std::make_shared<ScriptedChooser>());
    ASSERT_TRUE(std::holds_alternative<orvo::BeginStarted>(begin(n, R"({"ImportOds":{"path":null}})")));
    c.answer(*chooser);
    std::optional<orvo::OperationOutcome> outcome = outcome_of(n);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(*outcome, c.outcome);
    EXPECT_EQ(app.chrome.bubble.message(), c.status);
    // After the outcome is handed out, no operation is left waiting on the chooser.
    EXPECT_FALSE(app.ops.lifecycle.awaited());
    ++n;
  }
}

TEST_F(Operations, CancellingWhileTheChooserIsOpenNeverReadsItsAnswer) {
  auto chooser = use_chooser(std::make_shared<ScriptedChooser>());
  ASSERT_TRUE(std::holds_alternative<orvo::BeginStarted>(begin(1, R"({"ExportCsv":{"path":null}})")));
  // Cancelling while the dialog is open yields the cancelled outcome in the same call.
  std::optional<orvo::OperationOutcome> outcome = app.operation_outcome(op_id(1), true);
  ASSERT_TRUE(outcome);
  EXPECT_EQ(*outcome, orvo::OperationOutcome(orvo::OperationCancelled{
                          "spreadsheet operation cancelled before it changed data or files"}));
  EXPECT_EQ(app.chrome.bubble.message(), "Spreadsheet operation cancelled");
  // The answer comes after the cancel and must be ignored.
  chooser->release(orvo::portal::PickedPath{file("late.csv")});
  for (int i = 0; i < 20 * orvo::kBuildSlowdown; ++i) {  // time for the late answer to do harm
    app.poll_workers(state);
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_FALSE(app.ops.interchange.busy());
  // Generation 0 means no job was ever started.
  EXPECT_EQ(app.ops.interchange.last_generation(), 0u);
  EXPECT_FALSE(fs::exists(file("late.csv")));
}

TEST_F(Operations, CancelledDirectExportIsDiscardedWithItsTempFile) {
  set_cells(testing::kAlpha, {CellWrite{0, 0, "1", std::nullopt}});
  // A direct path is parked by begin_operation rather than run; the first poll starts its job.
  ASSERT_TRUE(std::holds_alternative<orvo::BeginStarted>(begin(1, "{\"ExportOds\":{\"path\":\"" + file("b.ods") + "\"}}")));
  app.poll_workers(state);  // starts the job
  // The job may already have finished and parked its result by now.
  EXPECT_TRUE(app.ops.interchange.busy() || app.ops.lifecycle.has_parked_result());
  // A menu import meanwhile is refused at once instead of opening a chooser
  // whose answer could only fail.
  ASSERT_TRUE(std::holds_alternative<orvo::RunHandled>(run(R"({"ImportCsv":{"path":null}})", orvo::OperationKind::Effect)));
  EXPECT_EQ(app.chrome.bubble.message(),
            "Spreadsheet operation failed: a spreadsheet import or export is already in progress");
  EXPECT_FALSE(app.ops.lifecycle.choosing_file());
  // Cancelling discards the job's result; settle_interchange then waits for the job to end.
  std::optional<orvo::OperationOutcome> outcome = app.operation_outcome(op_id(1), true);
  ASSERT_TRUE(outcome);
  EXPECT_TRUE(std::holds_alternative<orvo::OperationCancelled>(*outcome));
  settle_interchange();
  EXPECT_FALSE(fs::exists(file("b.ods")));
  // Any entry left in the directory, a temporary file included, fails the test.
  for (const auto& entry : fs::directory_iterator(dir)) ADD_FAILURE() << "left behind: " << entry.path();

  // A failing direct import reports the whole status text.
  ASSERT_TRUE(std::holds_alternative<orvo::BeginStarted>(begin(2, "{\"ImportCsv\":{\"path\":\"" + dir + "\"}}")));
  outcome = outcome_of(2);
  ASSERT_TRUE(outcome);
  EXPECT_EQ(*outcome, orvo::OperationOutcome(orvo::OperationFailed{
                          "cadrel.io_failed", "Spreadsheet .csv operation failed: the selected path is not a regular file",
                          false}));
}

}  // namespace
}  // namespace cadrel
