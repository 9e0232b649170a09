#include "app/app_input.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>

#include "actions/cell_write_check.h"
#include "actions/record_json.h"
#include "app/app_fixture.h"
#include "app/clipboard.h"
#include "app/selection_fill.h"
#include "doc/sheet_cells.h"
#include "doc/workbook_layout.h"
#include "grid/cell_editor.h"
#include "grid/selection.h"
#include "model/typed_input.h"
#include "model/value_display.h"
#include "runtime/ui/drivers/script_line.h"

namespace cadrel {
namespace {

using testing::kAlpha;
using testing::kBeta;

// A two-sheet workbook, laid out in a 1280 x 800 window, fed script lines.
struct InputHarness : testing::AppHarness {
  InputHarness() {
    app.clipboard.system = memory;
    app.apply_content_layout({0, 0, 1280, 800}, {});
  }

  void lines(std::initializer_list<std::string_view> script) {
    for (std::string_view json : script) line(json);
  }
  // A pointer line at the centre of a cell.
  std::string at_cell(std::string_view phase, std::uint32_t col, std::uint32_t row, std::string_view modifiers = "") {
    const orvo::Rect r = app.grid.cell_rect({col, row});
    std::string json = "{\"pointer\":\"" + std::string(phase) + "\",\"x\":" + std::to_string((r.x0 + r.x1) / 2) +
                       ",\"y\":" + std::to_string((r.y0 + r.y1) / 2);
    if (!modifiers.empty()) json += ",\"modifiers\":\"" + std::string(modifiers) + "\"";
    return json + "}";
  }
  void click(std::uint32_t col, std::uint32_t row, std::string_view modifiers = "") {
    line(at_cell("click", col, row, modifiers));
  }
  std::string selection() const { return selection_reference_text(app.grid); }

  std::shared_ptr<orvo::text_selection::MemoryClipboard> memory =
      std::make_shared<orvo::text_selection::MemoryClipboard>();
};

class AppInput : public ::testing::Test, public InputHarness {};

TEST_F(AppInput, KeySequencesEditCellsAndMoveTheSelection) {
  struct Case {
    std::vector<std::string> script;
    std::uint32_t col, row;  // the cell to check on the first sheet
    std::string expected_raw;
    std::string expected_selection;
  };
  const std::vector<Case> cases = {
      {{R"({"text":"=1+2"})", R"({"key":"Enter"})"}, 0, 0, "=1+2", "A2"},
      {{R"({"text":"hello"})", R"({"key":"Tab"})"}, 0, 0, "hello", "B1"},
      {{R"({"text":"abc"})", R"({"key":"Escape"})"}, 0, 0, "", "A1"},
      {{R"({"text":"12"})", R"({"key":"ArrowLeft"})", R"({"key":"Space"})", R"({"key":"Shift+Enter"})"}, 0, 0, "1 2", "A2"},
      {{R"({"text":"x"})", R"({"key":"Ctrl+q"})", R"({"key":"Enter"})"}, 0, 0, "x", "A2"},  // a chord never types
      {{R"({"text":"50%"})", R"({"key":"Enter"})"}, 0, 0, "0.5", "A2"},
      {{R"({"key":"ArrowDown"})", R"({"key":"Shift+ArrowRight"})", R"({"text":"7"})", R"({"key":"Enter"})"}, 1, 1, "7", "B3"},
  };
  for (const Case& c : cases) {
    InputHarness fresh;
    for (const std::string& json : c.script) fresh.line(json);
    EXPECT_EQ(fresh.raw(0, c.col, c.row), c.expected_raw) << c.script.front();
    EXPECT_EQ(fresh.selection(), c.expected_selection) << c.script.front();
  }
}

TEST_F(AppInput, ForcedTextStaysTextWhateverFollowsTheApostrophe) {
  lines({R"({"text":"'007"})", R"({"key":"Enter"})", R"({"text":"'=1+2"})", R"({"key":"Enter"})",
         R"({"text":"=A1&\"!\""})", R"({"key":"Enter"})"});
  EXPECT_EQ(*app.grid.cell_value_at({0, 0}), CellValue(std::string("007")));
  EXPECT_EQ(*app.grid.cell_value_at({0, 1}), CellValue(std::string("=1+2")));
  EXPECT_EQ(*app.grid.cell_value_at({0, 2}), CellValue(std::string("007!")));
  // Editing shows what was typed, so committing again changes nothing.
  app.grid.select_cell({0, 0});
  line(R"({"key":"F2"})");
  EXPECT_EQ(app.grid.editor->text, "'007");
}

TEST_F(AppInput, DoubleClickOpensTheEditorWithin349Milliseconds) {
  set_cells(kAlpha, {CellWrite{1, 1, "42", std::nullopt}});
  auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  app.input.clock = [&] { return now; };
  for (int ms : {349, 350}) {
    app.grid.select_cell({0, 0});
    app.input.last_press.reset();
    line(at_cell("press", 1, 1));
    line(at_cell("release", 1, 1));
    now += std::chrono::milliseconds(ms);
    line(at_cell("press", 1, 1));
    line(at_cell("release", 1, 1));
    EXPECT_EQ(editor_open(app.grid), ms == 349) << ms;
    if (ms == 349) {
      EXPECT_EQ(app.grid.editor->text, "42");
    }
    line(R"({"key":"Escape"})");
  }
}

TEST_F(AppInput, PointModeInsertsAndDragsReferences) {
  lines({R"({"text":"=SUM("})"});
  line(at_cell("press", 2, 2));
  line(at_cell("move", 3, 4));
  line(at_cell("release", 3, 4));
  EXPECT_EQ(app.grid.editor->text, "=SUM(C3:D5");
  // Two quick presses while a formula is edited do not start an edit.
  click(1, 1);
  click(1, 1);
  EXPECT_EQ(app.grid.editor->text, "=SUM(B2");
  line(R"x({"text":")"})x");
  click(3, 3);  // no operator before the caret: commits and selects D4
  EXPECT_EQ(raw(0, 0, 0), "=SUM(B2)");
  EXPECT_EQ(selection(), "D4");
}

TEST_F(AppInput, FillDownAndRightByKeyboard) {
  set_cells(kAlpha, {CellWrite{0, 0, "=C1", std::nullopt}, CellWrite{1, 0, "5", std::nullopt}});
  line(R"({"key":"Ctrl+d"})");
  EXPECT_EQ(app.chrome.bubble.message(), "Select two or more rows to fill down");
  line(R"({"key":"Ctrl+r"})");
  EXPECT_EQ(app.chrome.bubble.message(), "Select two or more columns to fill right");
  select_range(app.grid, {0, 0, 1, 2});
  line(R"({"key":"Super+D"})");
  EXPECT_EQ(app.chrome.bubble.message(), "Filled down A1:B3");
  EXPECT_EQ(raw(0, 0, 1), "=C2");
  EXPECT_EQ(raw(0, 0, 2), "=C3");
  EXPECT_EQ(raw(0, 1, 2), "5");
  select_range(app.grid, {0, 0, 0, kMaxWritesPerAction + 1});
  const std::size_t history = state.history.size();
  line(R"({"key":"Ctrl+d"})");
  EXPECT_EQ(app.chrome.bubble.message(), "too many cells in one action");
  EXPECT_EQ(state.history.size(), history);
}

// Text from another spreadsheet quotes a cell that holds a tab, a line
// break or a double quote: such a field runs to its closing quote, with ""
// as one quote; any other text is split at every tab and line break.
TEST_F(AppInput, PastedTextFollowsTheSpreadsheetClipboardQuoting) {
  struct Case {
    const char* text;
    std::vector<std::vector<const char*>> cells;  // rows of pasted inputs from B2
  };
  const Case cases[] = {
      {"\"line one\nline two\"\tnext\n3", {{"line one\nline two", "next"}, {"3"}}},
      {"\"a\tb\"\t\"say \"\"hi\"\"\"", {{"a\tb", "say \"hi\""}}},
      {"\"two\r\nlines\"\r\n", {{"two\nlines"}}},
      {"x\t\"\"\ty", {{"x", "", "y"}}},
      {"\"quoted\" tail\tz", {{"quoted tail", "z"}}},
      // Unquoted text, or a quote never closed, reads as it always did.
      {"5\" screen\tsay \"hi\"", {{"5\" screen", "say \"hi\""}}},
      {"\"open\tfield\nnext", {{"\"open", "field"}, {"next"}}},
  };
  for (const Case& c : cases) {
    InputHarness fresh;
    fresh.app.grid.select_cell({1, 1});
    fresh.memory->clipboard_copy(c.text);
    fresh.lines({R"({"key":"Ctrl+v"})"});
    for (std::uint32_t r = 0; r < c.cells.size(); ++r) {
      for (std::uint32_t k = 0; k < c.cells[r].size(); ++k) {
        EXPECT_EQ(fresh.raw(0, 1 + k, 1 + r), c.cells[r][k]) << c.text;
      }
      EXPECT_EQ(fresh.raw(0, 1 + static_cast<std::uint32_t>(c.cells[r].size()), 1 + r), "") << c.text;
    }
    EXPECT_EQ(fresh.raw(0, 1, 1 + static_cast<std::uint32_t>(c.cells.size())), "") << c.text;
  }
}

TEST_F(AppInput, CopyAndPaste) {
  set_cells(kAlpha, {CellWrite{0, 0, "1", std::nullopt}, CellWrite{1, 0, "2", std::nullopt},
                     CellWrite{0, 1, "3", std::nullopt}, CellWrite{1, 1, "a\tb", std::nullopt}});
  select_range(app.grid, {0, 0, 1, 1});
  line(R"({"key":"Ctrl+c"})");
  EXPECT_EQ(memory->clipboard_paste(), "1\t2\n3\ta b");
  EXPECT_EQ(app.chrome.bubble.message(), "Copied A1:B2");

  memory->clipboard_copy("1\t2\n3\n");
  app.grid.select_cell({1, 1});
  line(R"({"key":"Ctrl+v"})");
  EXPECT_EQ(raw(0, 1, 1), "1");
  EXPECT_EQ(raw(0, 2, 1), "2");
  EXPECT_EQ(raw(0, 1, 2), "3");
  EXPECT_EQ(app.chrome.bubble.message(), "Pasted into B2:B3");

  memory->clipboard_copy("\n");
  line(R"({"key":"Ctrl+v"})");
  EXPECT_EQ(app.chrome.bubble.message(), "Clipboard is empty");

  // A formula pasted from the application's own copy moves its references.
  set_cells(kAlpha, {CellWrite{0, 0, "=B1", std::nullopt}});
  app.grid.select_cell({0, 0});
  line(R"({"key":"Ctrl+c"})");
  select_range(app.grid, {2, 2, 3, 3});  // one cell tiles the selection
  line(R"({"key":"Ctrl+v"})");
  EXPECT_EQ(raw(0, 2, 2), "=D3");
  EXPECT_EQ(raw(0, 3, 3), "=E4");
  EXPECT_EQ(selection(), "C3:D4");
}

TEST_F(AppInput, CutIsClearedOnItsOwnSheetOnlyWhereItStillHoldsWhatWasCut) {
  set_cells(kAlpha, {CellWrite{0, 0, "a", std::nullopt}, CellWrite{0, 1, "b", std::nullopt}});
  perform(SetCells{1, kBeta, {CellWrite{0, 0, "keep", std::nullopt}}});
  select_range(app.grid, {0, 0, 0, 1});
  line(R"({"key":"Ctrl+x"})");
  set_cells(kAlpha, {CellWrite{0, 1, "changed", std::nullopt}});
  app.active_sheet = 1;
  sync_from_document(app, state.document);
  app.grid.select_cell({2, 2});
  line(R"({"key":"Ctrl+v"})");
  EXPECT_EQ(raw(1, 0, 0), "keep");  // the cut's coordinates on the other sheet are left alone
  EXPECT_EQ(raw(1, 2, 2), "a");
  EXPECT_EQ(raw(1, 2, 3), "b");
  EXPECT_EQ(raw(0, 0, 0), "");
  EXPECT_EQ(raw(0, 0, 1), "changed");
  // The cut is gone: the same text pastes as plain text now.
  EXPECT_FALSE(app.clipboard.internal);
}

TEST_F(AppInput, ACutPastedOverItselfWritesEachCellOnce) {
  set_cells(kAlpha, {CellWrite{0, 0, "1", std::nullopt}, CellWrite{0, 1, "2", std::nullopt}});
  select_range(app.grid, {0, 0, 0, 1});
  line(R"({"key":"Ctrl+x"})");
  app.grid.select_cell({0, 1});
  line(R"({"key":"Ctrl+v"})");
  EXPECT_EQ(raw(0, 0, 0), "");
  EXPECT_EQ(raw(0, 0, 1), "1");
  EXPECT_EQ(raw(0, 0, 2), "2");
  EXPECT_EQ(state.history.back().context.resource.label, "3 cells");
}

TEST_F(AppInput, RefusalsAndLimitsAreShownAndKeepWhatTheUserHad) {
  // A paste the dispatch refuses (a field over the input limit) keeps the
  // selection and the clipboard.
  memory->clipboard_copy(std::string(kMaxCellInputBytes + 1, 'x'));
  app.grid.select_cell({1, 1});
  const std::size_t history = state.history.size();
  line(R"({"key":"Ctrl+v"})");
  EXPECT_EQ(state.history.size(), history);
  EXPECT_EQ(app.chrome.bubble.message(), "cell input is too large");
  EXPECT_EQ(selection(), "B2");
  EXPECT_TRUE(memory->clipboard_paste());

  // More fields than one action may write: the text validation gives.
  std::string lines;
  for (std::size_t i = 0; i <= kMaxWritesPerAction; ++i) lines += "1\n";
  memory->clipboard_copy(lines);
  line(R"({"key":"Ctrl+v"})");
  EXPECT_EQ(state.history.size(), history);
  EXPECT_EQ(app.chrome.bubble.message(), "too many cells in one action");

  // Past the grid's edge.
  memory->clipboard_copy("1\t2");
  app.grid.select_cell({kGridColumns - 1, 0});
  line(R"({"key":"Ctrl+v"})");
  EXPECT_EQ(app.chrome.bubble.message(), "That would reach past the edge of the grid");

  // A copy over the cap.
  app.clipboard.internal.reset();
  select_range(app.grid, {0, 0, 999, 1000});
  line(R"({"key":"Ctrl+c"})");
  EXPECT_EQ(app.chrome.bubble.message(), "too many cells in one action");
  EXPECT_FALSE(app.clipboard.internal);

}

TEST_F(AppInput, TheEditorCommitsToItsOwnSheetAndKeepsItsTextWhenRefused) {
  line(R"({"text":"typed"})");
  app.active_sheet = 1;  // an import or a tab move shows another sheet
  sync_from_document(app, state.document);
  line(R"({"key":"Enter"})");
  EXPECT_EQ(raw(0, 0, 0), "typed");
  EXPECT_EQ(raw(1, 0, 0), "");

  // The sheet the editor was opened on is deleted: the commit is refused,
  // the refusal shown and the text kept.
  line(R"({"text":"kept"})");
  perform(DeleteSheet{1, kBeta});
  app.active_sheet = 0;
  sync_from_document(app, state.document);
  app.grid.editor->sheet = kBeta;
  line(R"({"key":"Enter"})");
  ASSERT_TRUE(editor_open(app.grid));
  EXPECT_EQ(app.grid.editor->text, "kept");
  EXPECT_FALSE(app.chrome.bubble.message().empty());
  EXPECT_NE(app.chrome.bubble.message(), "Ready");
}

TEST_F(AppInput, FillHandleDragWritesTheSeries) {
  set_cells(kAlpha, {CellWrite{1, 1, "1", std::nullopt}, CellWrite{1, 2, "2", std::nullopt}});
  select_range(app.grid, {1, 1, 1, 2});
  const orvo::Rect handle = *fill_handle_rect(app.grid, false);
  line("{\"pointer\":\"press\",\"x\":" + std::to_string(handle.x0 + 1) + ",\"y\":" + std::to_string(handle.y0 + 1) + "}");
  line(at_cell("move", 1, 5));
  line(at_cell("release", 1, 5));
  EXPECT_EQ(raw(0, 1, 3), "3");
  EXPECT_EQ(raw(0, 1, 5), "5");
  EXPECT_EQ(app.chrome.bubble.message(), "Filled B2:B6");
  EXPECT_EQ(selection(), "B2:B6");
}

// Times typed, filled and pasted keep the double nearest their fraction of a
// day, so hours computed from them come out as the hours typed.
TEST_F(AppInput, TypedFilledAndPastedTimesComputeExactHours) {
  const auto value = [&](std::uint32_t col, std::uint32_t row) {
    return app.view.view_record->sheet->values().value_at({col, row});
  };
  const auto number = [&](std::uint32_t col, std::uint32_t row) {
    const CellValue v = value(col, row);
    return std::holds_alternative<double>(v) ? std::get<double>(v) : -1.0;
  };
  lines({R"({"text":"11:00"})", R"({"key":"Enter"})", R"({"text":"17:20"})", R"({"key":"Enter"})"});
  app.grid.select_cell({1, 0});
  lines({R"({"text":"=(A2-A1)*24"})", R"({"key":"Enter"})", R"({"text":"=A1*24"})", R"({"key":"Enter"})",
         R"({"text":"=\"x\"&A1*24"})", R"({"key":"Enter"})"});
  EXPECT_EQ(raw(0, 0, 0), "0.4583333333333333");
  EXPECT_EQ(raw(0, 0, 1), "0.7222222222222222");
  // 6 1/3 hours within the one rounding the multiplication makes.
  EXPECT_EQ(number(1, 0), (62400.0 / 86400 - 39600.0 / 86400) * 24);
  EXPECT_EQ(number(1, 1), 11.0);
  EXPECT_EQ(value(1, 2), CellValue(std::string("x11")));

  // 9:00 and 9:30 dragged down: the fifth cell is 11:00, the first time
  // plus four steps, and every cell holds exactly what was computed.
  app.grid.select_cell({3, 0});
  lines({R"({"text":"9:00"})", R"({"key":"Enter"})", R"({"text":"9:30"})", R"({"key":"Enter"})"});
  select_range(app.grid, {3, 0, 3, 1});
  fill_in_one_step(app, state, CellAddress{3, 47});
  const double step = 34200.0 / 86400 - 0.375;
  for (std::uint32_t row = 2; row < 48; ++row) {
    EXPECT_EQ(number(3, row), 0.375 + row * step) << "row " << row + 1;
    EXPECT_EQ(parse_number_text(raw(0, 3, row)), number(3, row)) << "row " << row + 1;
  }
  EXPECT_EQ(format_cell_value(value(3, 4), NumberFormat::time(TimeFormat::H24)), "11:00");

  memory->clipboard_copy("17:20\t0.1\n23:59:59\t1e-11");
  app.grid.select_cell({5, 0});
  line(R"({"key":"Ctrl+v"})");
  EXPECT_EQ(raw(0, 5, 0), "0.7222222222222222");
  EXPECT_EQ(raw(0, 6, 0), "0.1");
  EXPECT_EQ(raw(0, 5, 1), "0.999988425925926");
  EXPECT_EQ(raw(0, 6, 1), "0.00000000001");
}

TEST_F(AppInput, AFillDragPastTheActionLimitIsRefusedAndKeepsTheSource) {
  set_cells(kAlpha, {CellWrite{0, 0, "1", std::nullopt}, CellWrite{1, 0, "2", std::nullopt}});
  select_range(app.grid, {0, 0, 1, 0});
  const std::size_t history = state.history.size();
  fill_in_one_step(app, state, CellAddress{1, 8200});  // two columns of 8200 rows
  EXPECT_EQ(app.chrome.bubble.message(), "too many cells in one action");
  EXPECT_EQ(state.history.size(), history);
  EXPECT_EQ(selection(), "A1:B1");
  EXPECT_FALSE(app.grid.pending_fill);
}

// The cells of the last SetCells in the history, in the order it lists them.
std::vector<std::string> last_written_cells(const orvo::State& state) {
  auto action = action_from_json(state.history.back().action.payload_text());
  if (!action || !std::holds_alternative<SetCells>(*action)) return {"not a SetCells"};
  std::vector<std::string> cells;
  for (const CellWrite& write : std::get<SetCells>(*action).cells) cells.push_back(cell_address_text(write.col, write.row));
  return cells;
}

std::vector<std::string> repeated(std::string_view json, int times) {
  return std::vector<std::string>(static_cast<std::size_t>(times), std::string(json));
}

TEST_F(AppInput, CommittingAtTheEdgeOfTheLaidOutAreaMovesOnAndLosesNothing) {
  // A new sheet is laid out to row 200 and column AV; a commit that moves
  // grows it first, so the next entry never lands on the last.
  struct Case {
    std::string what;
    std::vector<std::string> reach;  // plain navigation to the last laid-out cell
    std::string commit;
    CellAddress last, next;
  };
  const std::vector<Case> cases = {
      {"Enter down column A", repeated(R"({"key":"PageDown"})", 20), R"({"key":"Enter"})", {0, 199}, {0, 200}},
      {"Shift+Enter down column A", repeated(R"({"key":"PageDown"})", 20), R"({"key":"Shift+Enter"})", {0, 199}, {0, 200}},
      {"Tab along row 1", repeated(R"({"key":"ArrowRight"})", 47), R"({"key":"Tab"})", {47, 0}, {48, 0}},
      {"Shift+Tab along row 1", repeated(R"({"key":"ArrowRight"})", 47), R"({"key":"Shift+Tab"})", {47, 0}, {48, 0}},
      {"ArrowDown after typing", repeated(R"({"key":"PageDown"})", 20), R"({"key":"ArrowDown"})", {0, 199}, {0, 200}},
  };
  for (const Case& c : cases) {
    InputHarness fresh;
    for (const std::string& json : c.reach) fresh.line(json);
    ASSERT_EQ(fresh.app.grid.cursor, c.last) << c.what;  // navigation keeps the laid-out bounds
    fresh.lines({R"({"text":"first"})"});
    fresh.line(c.commit);
    fresh.lines({R"({"text":"second"})"});
    fresh.line(c.commit);
    EXPECT_EQ(fresh.raw(0, c.last.col, c.last.row), "first") << c.what;
    EXPECT_EQ(fresh.raw(0, c.next.col, c.next.row), "second") << c.what;
  }
}

TEST_F(AppInput, UpAndDownCommitAnEntryTypedIntoTheCellButMoveNoCaretInAnEditOfItsInput) {
  struct Case {
    std::string what;
    std::vector<std::string> script;  // from B3, whose input is "12"
    std::vector<std::pair<CellAddress, std::string>> cells;
    std::string selection;
  };
  const std::vector<Case> cases = {
      {"typed, two downs, typed",
       {R"({"text":"123"})", R"({"key":"ArrowDown"})", R"({"key":"ArrowDown"})", R"({"text":"456"})", R"({"key":"Enter"})"},
       {{{1, 2}, "123"}, {{1, 4}, "456"}},
       "B6"},
      {"typed, up", {R"({"text":"7"})", R"({"key":"ArrowUp"})"}, {{{1, 2}, "7"}}, "B2"},
      {"typed, Shift+ArrowDown", {R"({"text":"8"})", R"({"key":"Shift+ArrowDown"})"}, {{{1, 2}, "8"}}, "B4"},
      {"typed, left keeps the caret", {R"({"text":"ab"})", R"({"key":"ArrowLeft"})", R"({"text":"x"})", R"({"key":"Enter"})"},
       {{{1, 2}, "axb"}}, "B4"},
      {"F2, down does nothing", {R"({"key":"F2"})", R"({"key":"ArrowDown"})", R"({"text":"3"})", R"({"key":"Enter"})"},
       {{{1, 2}, "123"}}, "B4"},
  };
  for (const Case& c : cases) {
    InputHarness fresh;
    fresh.set_cells(kAlpha, {CellWrite{1, 2, "12", std::nullopt}});
    fresh.app.grid.select_cell({1, 2});
    for (const std::string& json : c.script) fresh.line(json);
    for (const auto& [at, raw] : c.cells) EXPECT_EQ(fresh.raw(0, at.col, at.row), raw) << c.what;
    EXPECT_EQ(fresh.selection(), c.selection) << c.what;
  }
  // A double click opens an edit of the input: down leaves the caret alone.
  InputHarness clicked;
  clicked.set_cells(kAlpha, {CellWrite{1, 2, "12", std::nullopt}});
  clicked.click(1, 2);
  clicked.click(1, 2);
  ASSERT_TRUE(editor_open(clicked.app.grid));
  clicked.lines({R"({"key":"ArrowDown"})", R"({"text":"3"})", R"({"key":"Enter"})"});
  EXPECT_EQ(clicked.raw(0, 1, 2), "123");
}

TEST_F(AppInput, AnOverLongEntryIsHeldWholeAndRefusedWholeAtCommit) {
  // Every way of committing: the refusal is shown, nothing is stored and
  // the editor keeps everything that was typed or pasted.
  const std::string pasted(40'001, 'x');
  struct Case {
    std::string what;
    std::string commit;
    bool pointer = false;
  };
  const std::vector<Case> cases = {
      {"Enter", R"({"key":"Enter"})"},
      {"Tab", R"({"key":"Tab"})"},
      {"ArrowDown", R"({"key":"ArrowDown"})"},
      {"Shift+Enter", R"({"key":"Shift+Enter"})"},
      {"a press on another cell", "", true},
  };
  for (const Case& c : cases) {
    InputHarness fresh;
    fresh.app.grid.select_cell({1, 1});
    fresh.lines({R"({"text":"a"})"});
    fresh.memory->clipboard_copy(pasted);
    fresh.lines({R"({"key":"Ctrl+v"})"});
    ASSERT_TRUE(editor_open(fresh.app.grid)) << c.what;
    EXPECT_EQ(fresh.app.grid.editor->text.size(), pasted.size() + 1) << c.what;
    fresh.lines({R"({"text":"z"})"});
    const std::size_t history = fresh.state.history.size();
    if (c.pointer) fresh.click(4, 4);
    else fresh.line(c.commit);
    EXPECT_EQ(fresh.state.history.size(), history) << c.what;
    EXPECT_EQ(fresh.raw(0, 1, 1), "") << c.what;
    EXPECT_THAT(fresh.app.chrome.bubble.message(), ::testing::HasSubstr(std::string(kCellInputTooLarge))) << c.what;
    ASSERT_TRUE(editor_open(fresh.app.grid)) << c.what;
    EXPECT_EQ(fresh.app.grid.editor->text, "a" + pasted + "z") << c.what;
    EXPECT_EQ(fresh.selection(), "B2") << c.what;
  }
  // Cut back to the limit, the entry is stored whole.
  InputHarness trimmed;
  open_cell_editor(trimmed.app.grid, std::string(kMaxCellInputBytes, 'y'));
  trimmed.lines({R"({"text":"z"})", R"({"key":"Enter"})"});
  ASSERT_TRUE(editor_open(trimmed.app.grid));
  trimmed.lines({R"({"key":"Backspace"})", R"({"key":"Enter"})"});
  EXPECT_FALSE(editor_open(trimmed.app.grid));
  EXPECT_EQ(trimmed.raw(0, 0, 0), std::string(kMaxCellInputBytes, 'y'));
}

TEST_F(AppInput, ACutReturnsEveryCutCellToGeneral) {
  set_cells(kAlpha, {CellWrite{0, 0, "5", std::string("currency:USD")}, CellWrite{0, 1, "", std::string("percent")},
                     CellWrite{0, 2, "", std::string("percent")}});
  select_range(app.grid, {0, 0, 0, 2});
  line(R"({"key":"Ctrl+x"})");
  // Formatted again after the cut: still what the user left there.
  perform(SetFormats{0, kAlpha, {FormatWrite{0, 2, "date:ISO"}}});
  app.grid.select_cell({3, 0});
  line(R"({"key":"Ctrl+v"})");
  EXPECT_EQ(app.grid.cell_format_at({0, 0}), NumberFormat::general());
  EXPECT_EQ(app.grid.cell_format_at({0, 1}), NumberFormat::general());
  EXPECT_EQ(app.grid.cell_format_at({0, 2}), NumberFormat::date(DateFormat::ISO));
  EXPECT_EQ(raw(0, 0, 0), "");
  EXPECT_EQ(raw(0, 3, 0), "5");
  EXPECT_EQ(app.grid.cell_format_at({3, 0}), NumberFormat::currency(Currency::USD));
  EXPECT_EQ(app.grid.cell_format_at({3, 1}), NumberFormat::percent());
}

TEST_F(AppInput, WritesAreListedRowByRow) {
  struct Case {
    std::string what;
    std::function<void(InputHarness&)> run;
    std::vector<std::string> cells;
  };
  const std::vector<Case> cases = {
      {"Ctrl+R over A1:C2",
       [](InputHarness& h) {
         select_range(h.app.grid, {0, 0, 2, 1});
         h.line(R"({"key":"Ctrl+r"})");
       },
       {"B1", "C1", "B2", "C2"}},
      {"Ctrl+D over A1:B3 (column by column)",
       [](InputHarness& h) {
         select_range(h.app.grid, {0, 0, 1, 2});
         h.line(R"({"key":"Ctrl+d"})");
       },
       {"A2", "A3", "B2", "B3"}},
      {"fill handle dragged right",
       [](InputHarness& h) {
         select_range(h.app.grid, {0, 0, 0, 1});
         fill_in_one_step(h.app, h.state, {2, 1});
       },
       {"B1", "C1", "B2", "C2"}},
      {"fill handle dragged down",
       [](InputHarness& h) {
         select_range(h.app.grid, {0, 0, 1, 0});
         fill_in_one_step(h.app, h.state, {1, 2});
       },
       {"A2", "A3", "B2", "B3"}},
      {"one copied cell pasted over A1:C3",
       [](InputHarness& h) {
         h.app.grid.select_cell({5, 5});
         h.line(R"({"key":"Ctrl+c"})");
         select_range(h.app.grid, {0, 0, 2, 2});
         h.line(R"({"key":"Ctrl+v"})");
       },
       {"A1", "B1", "C1", "A2", "B2", "C2", "A3", "B3", "C3"}},
      {"a cut of A1:B2 pasted at D1",
       [](InputHarness& h) {
         select_range(h.app.grid, {0, 0, 1, 1});
         h.line(R"({"key":"Ctrl+x"})");
         h.app.grid.select_cell({3, 0});
         h.line(R"({"key":"Ctrl+v"})");
       },
       {"A1", "B1", "A2", "B2", "D1", "E1", "D2", "E2"}},
      {"Delete over A1:B2",
       [](InputHarness& h) {
         select_range(h.app.grid, {0, 0, 1, 1});
         h.line(R"({"key":"Delete"})");
       },
       {"A1", "B1", "A2", "B2"}},
  };
  for (const Case& c : cases) {
    InputHarness fresh;
    fresh.set_cells(kAlpha, {CellWrite{0, 0, "1", std::nullopt}, CellWrite{1, 0, "2", std::nullopt},
                             CellWrite{0, 1, "3", std::nullopt}, CellWrite{1, 1, "4", std::nullopt},
                             CellWrite{5, 5, "6", std::nullopt}});
    const std::size_t history = fresh.state.history.size();
    c.run(fresh);
    ASSERT_EQ(fresh.state.history.size(), history + 1) << c.what << ": " << fresh.app.chrome.bubble.message();
    EXPECT_EQ(last_written_cells(fresh.state), c.cells) << c.what;
  }
}

// "ab" typed into A1 with A1:A3 selected, then Ctrl or Super with each
// letter: a chord with a command runs it, committing the entry first where
// the command acts on cells; the editor's own select all, copy, cut and
// paste edit its text; every other letter does nothing. None types itself.
TEST_F(AppInput, AChordWhileEditingRunsItsCommandOrNothingAndNeverTypesItsLetter) {
  enum class Then { Editing, Committed, FilledDown, NameBox, Palette };
  const std::map<char, Then> commands = {
      {'a', Then::Editing},    // selects the editor's text
      {'c', Then::Editing},    // copies its selection (none)
      {'x', Then::Editing},    // cuts it (none)
      {'v', Then::Editing},    // pastes (the clipboard is empty)
      {'d', Then::FilledDown},
      {'r', Then::Committed},  // one column: says so after committing
      {'g', Then::NameBox},
      {'k', Then::Palette},
      {'f', Then::Palette},    // search is the palette
  };
  for (const std::string modifier : {"Ctrl+", "Super+"}) {
    for (char letter = 'a'; letter <= 'z'; ++letter) {
      // Ctrl with the lower-case letter, Super with the upper-case one.
      const std::string chord = modifier + (modifier == "Ctrl+" ? letter : static_cast<char>(letter - 'a' + 'A'));
      const Then then = commands.contains(letter) ? commands.at(letter) : Then::Editing;
      InputHarness fresh;
      select_range(fresh.app.grid, {0, 2, 0, 0});  // A1:A3, A1 active
      fresh.line(R"({"text":"ab"})");
      fresh.line(R"({"key":")" + chord + R"("})");
      if (then == Then::Editing) {
        ASSERT_TRUE(editor_open(fresh.app.grid)) << chord;
        EXPECT_EQ(fresh.app.grid.editor->text, "ab") << chord;
        EXPECT_EQ(fresh.raw(0, 0, 0), "") << chord;
      } else {
        EXPECT_FALSE(editor_open(fresh.app.grid)) << chord;
        EXPECT_EQ(fresh.raw(0, 0, 0), "ab") << chord;
      }
      EXPECT_EQ(fresh.raw(0, 0, 1), then == Then::FilledDown ? "ab" : "") << chord;
      EXPECT_EQ(fresh.raw(0, 0, 2), then == Then::FilledDown ? "ab" : "") << chord;
      EXPECT_EQ(fresh.app.chrome.name_box.field.has_value(), then == Then::NameBox) << chord;
      EXPECT_EQ(fresh.app.chrome.palette.widget.is_open(), then == Then::Palette) << chord;
      if (letter == 'a') EXPECT_EQ(editor_selection_text(fresh.app.grid), "ab") << chord;
      if (letter == 'd') EXPECT_EQ(fresh.app.chrome.bubble.message(), "Filled down A1:A3") << chord;
      if (letter == 'r')
        EXPECT_EQ(fresh.app.chrome.bubble.message(), "Select two or more columns to fill right") << chord;
    }
  }
}

// The chords past the letters type nothing either, and AltGr's characters
// (no Ctrl or Super; some keymaps report AltGr as Alt) still type.
TEST_F(AppInput, OnlyKeysWithoutCtrlOrSuperTypeIntoTheEditor) {
  const struct {
    const char* key;
    const char* text;  // the editor's text after "ab" and the key
    const char* status;  // the status after it; none: the one before it
  } cases[] = {
      {R"({"key":"Ctrl+Space"})", "ab", nullptr},
      {R"({"key":"Ctrl+1"})", "ab", nullptr},
      {R"({"key":"Super+;"})", "ab", nullptr},
      {R"({"key":"Ctrl+Shift+S"})", "ab", nullptr},
      {R"({"key":"Ctrl+Shift+F"})", "ab", "Showing formulas"},  // the view only: the entry stays open
      {R"({"key":"€"})", "ab€", nullptr},
      {R"({"key":"Alt+@"})", "ab@", nullptr},
      {R"({"key":"Space"})", "ab ", nullptr},
  };
  for (const auto& c : cases) {
    InputHarness fresh;
    fresh.line(R"({"text":"ab"})");
    const std::string before = fresh.app.chrome.bubble.message();
    fresh.line(c.key);
    ASSERT_TRUE(editor_open(fresh.app.grid)) << c.key;
    EXPECT_EQ(fresh.app.grid.editor->text, c.text) << c.key;
    EXPECT_EQ(fresh.app.chrome.bubble.message(), c.status ? c.status : before) << c.key;
  }
  // With the editor closed a chord without a command opens no editor.
  lines({R"({"key":"Ctrl+s"})", R"({"key":"Super+B"})", R"({"key":"Ctrl+Space"})"});
  EXPECT_FALSE(editor_open(app.grid));
  EXPECT_EQ(raw(0, 0, 0), "");
}

TEST_F(AppInput, ShortcutsOpenThePaletteAndToggleFormulas) {
  line(R"({"key":"Ctrl+Shift+F"})");
  EXPECT_EQ(app.chrome.bubble.message(), "Showing formulas");
  line(R"({"key":"Super+Shift+f"})");
  EXPECT_EQ(app.chrome.bubble.message(), "Showing results");
  line(R"({"key":"Ctrl+k"})");
  EXPECT_TRUE(app.chrome.palette.widget.is_open());
  line(R"({"key":"Escape"})");
  EXPECT_FALSE(app.chrome.palette.widget.is_open());
  app.chrome.menus.open = 1;
  line(R"({"text":"a"})");
  line(R"({"key":"Escape"})");  // closes only the menu
  EXPECT_EQ(app.chrome.menus.open, kNoMenu);
  EXPECT_TRUE(editor_open(app.grid));
  line(R"({"key":"Escape"})");
  EXPECT_FALSE(editor_open(app.grid));
}

}  // namespace
}  // namespace cadrel
