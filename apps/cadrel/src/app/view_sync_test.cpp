/*
 * Tests how sync_from_document keeps the view cache and grid in step with the document, and that
 * apply_cell_patches' merge path matches its in-place path. Edits either go through the fixture's
 * dispatch helpers, which leave an edit hint, or come from write_directly, which leaves none. The
 * tests then compare SheetEvaluationPtr pointers: an equal pointer means an evaluation was reused,
 * and a new one means the sheet was recalculated. The fixture's workbook starts with sheets Alpha
 * and Beta.
 */
#include "app/view_sync.h"

#include <gtest/gtest.h>

#include "app/app_fixture.h"
#include "doc/sheet_cells.h"

namespace cadrel {
namespace {

using testing::kAlpha;
using testing::kBeta;
using testing::kGamma;

// write_directly stands for changes the application did not dispatch, so sync must take the read
// path in reread_workbook rather than the patch shortcut.
class ViewSync : public testing::AppFixture {
 protected:
  // A change the application did not dispatch (a merge, the runtime).
  void write_directly(std::size_t position, std::uint32_t col, std::uint32_t row, std::string_view raw) {
    write_cell_raw(state.document, position, {col, row}, raw);
    // The commit moves the document's heads away from list_heads, and that change is what makes
    // the next sync read the workbook again.
    state.document.commit();
  }
  // at() makes an out-of-range position fail the test instead of reading past the vector.
  SheetEvaluationPtr evaluation(std::size_t position) const { return app.view.evaluations.at(position); }
};

// Both syncs stop at the first check because the active sheet and the heads still match
// view_record, so repaint stays unset and the same evaluation is kept.
TEST_F(ViewSync, ReturnsEarlyWhenNothingChanged) {
  ASSERT_TRUE(app.view.view_record);
  EXPECT_EQ(app.view.sheet_names, (std::vector<std::string>{"Alpha", "Beta"}));
  app.clear_dirty();
  const ViewRecord* record = &*app.view.view_record;
  SheetEvaluationPtr sheet = record->sheet;
  sync_from_document(app, state.document);
  sync_from_document(app, state.document);
  EXPECT_FALSE(app.is_dirty());
  EXPECT_EQ(app.view.view_record->sheet, sheet);
}

// The heads changed and there is no hint, so Alpha is read and recalculated: "=2+3" evaluates to
// 5.
TEST_F(ViewSync, RereadsAChangeMadeOutsideTheApplication) {
  write_directly(0, 1, 1, "=2+3");
  app.clear_dirty();
  sync_from_document(app, state.document);
  EXPECT_TRUE(app.is_dirty());
  ASSERT_NE(app.grid.cell_value_at({1, 1}), nullptr);
  EXPECT_EQ(*app.grid.cell_value_at({1, 1}), CellValue(5.0));
  EXPECT_EQ(app.grid.cell_raw_text({1, 1}), "=2+3");
}

// After Gamma is deleted there are 2 sheets, so active sheet 2 is clamped to min(2, 1) = 1 and
// Beta's "beta" is shown.
TEST_F(ViewSync, ClampsTheActiveSheetWhenTheLastIsDeleted) {
  perform(AddSheet{"Gamma", kGamma});
  app.active_sheet = 2;
  sync_from_document(app, state.document);
  EXPECT_EQ(app.active_sheet_label()->text, "Gamma");
  set_cells(kBeta, {CellWrite{0, 0, "beta", std::nullopt}});
  perform(DeleteSheet{2, kGamma});
  EXPECT_EQ(app.active_sheet, 1u);
  EXPECT_EQ(app.grid.cell_raw_text({0, 0}), "beta");
}

// With 0 sheets the active sheet becomes 0 whatever it was, and the grid is filled from an empty
// SheetEvaluation.
TEST(ViewSyncEmpty, ADocumentWithoutSheetsShowsNothing) {
  orvo::State state;
  CadrelApp app;
  app.active_sheet = 3;
  sync_from_document(app, state.document);
  EXPECT_EQ(app.active_sheet, 0u);
  EXPECT_TRUE(app.view.sheet_names.empty());
  EXPECT_TRUE(app.grid.raw_inputs().empty());
  EXPECT_FALSE(app.active_sheet_label());
}

// Only view_sheet differs and the heads equal list_heads, so reread_workbook is skipped. A cursor
// that stays current shows that index_search_catalog did not run.
TEST_F(ViewSync, SwitchingSheetsRereadsOnlyTheView) {
  set_cells(kBeta, {CellWrite{0, 0, "b", std::nullopt}});
  SheetEvaluationPtr alpha = evaluation(0), beta = evaluation(1);
  auto page = app.search.catalog->query_page("b", std::nullopt, 1);
  app.active_sheet = 1;
  sync_from_document(app, state.document);
  EXPECT_EQ(app.grid.cell_raw_text({0, 0}), "b");
  EXPECT_EQ(evaluation(0), alpha);
  EXPECT_EQ(evaluation(1), beta);
  EXPECT_EQ(app.view.view_record->sheet, beta);
  ASSERT_TRUE(page.next);
  EXPECT_TRUE(app.search.catalog->cursor_is_current(*page.next));  // the catalog was not touched
}

// B1's explicit percent wins over inference. C1 "=A1*3" has no explicit format and infers A1's EUR
// currency. D1 "=1+1" infers nothing and stays General.
TEST_F(ViewSync, ExplicitFormatsWinOverInferredOnes) {
  set_cells(kAlpha, {CellWrite{0, 0, "5", std::string("currency:EUR")},
                     CellWrite{1, 0, "=A1*2", std::string("percent")},
                     CellWrite{2, 0, "=A1*3", std::nullopt},
                     CellWrite{3, 0, "=1+1", std::nullopt}});
  EXPECT_EQ(app.grid.cell_format_at({1, 0}), NumberFormat::percent());
  EXPECT_EQ(app.grid.cell_format_at({2, 0}), NumberFormat::currency(Currency::EUR));
  EXPECT_EQ(app.grid.cell_format_at({3, 0}), NumberFormat::general());
  const std::vector<SearchCell>& cells = *evaluation(0)->cells;
  ASSERT_EQ(cells.size(), 4u);
  // B1 is 5*2 = 10, which in percent shows as "1000.00%".
  EXPECT_EQ(cells[1].shown, "1000.00%");
  // The active cell's format is the one the cell is shown in, inferred or not.
  const std::pair<std::uint32_t, NumberFormat> active[] = {
      {1, NumberFormat::percent()}, {2, NumberFormat::currency(Currency::EUR)}, {3, NumberFormat::general()}};
  for (const auto& [col, format] : active) {
    app.grid.select_cell({col, 0});
    EXPECT_EQ(app.active_cell_format(), format) << col;
  }
}

TEST_F(ViewSync, UnchangedSheetsKeepTheirEvaluation) {
  set_cells(kBeta, {CellWrite{0, 0, "7", std::nullopt}, CellWrite{0, 1, "=A1*6", std::nullopt}});
  SheetEvaluationPtr beta = evaluation(1);
  // An edit dispatched to Alpha: Beta is not even read again.
  set_cells(kAlpha, {CellWrite{0, 0, "1", std::nullopt}});
  EXPECT_EQ(evaluation(1), beta);
  // A change from outside: Beta is read, found equal and kept.
  write_directly(0, 0, 1, "2");
  sync_from_document(app, state.document);
  EXPECT_EQ(evaluation(1), beta);
  EXPECT_EQ(app.grid.cell_raw_text({0, 1}), "2");
  // A changed sheet is recalculated.
  write_directly(1, 0, 0, "8");
  sync_from_document(app, state.document);
  ASSERT_NE(evaluation(1), beta);
  // A1 is now 8, so A2 "=A1*6" recalculates to 48.
  EXPECT_EQ(*evaluation(1)->values.find(CellAddress{0, 1}), CellValue(48.0));
}

// Builds a history of clears, format-only cells and General formats, then checks that the patched
// cache matches a fresh read_sheet_contents cell by cell.
TEST_F(ViewSync, AnEditedSheetIsPatchedAsReadingItWouldGive) {
  set_cells(kAlpha, {CellWrite{0, 0, "1", std::string("percent")}, CellWrite{1, 0, "x", std::nullopt},
                     CellWrite{2, 0, "=A1", std::string("date:US")}});
  perform(SetFormats{0, kAlpha, {FormatWrite{1, 0, "currency:JPY"}, FormatWrite{2, 0, "general"}}});
  perform(SetCell{0, kAlpha, 0, 0, "", std::nullopt});          // cleared: its format stays
  perform(SetFormat{0, kAlpha, 3, 3, "number"});                // a format without input
  // An empty input with a "text" format clears B1's input but keeps a format, so the final check
  // expects text.
  set_cells(kAlpha, {CellWrite{4, 4, "y", std::nullopt}, CellWrite{1, 0, "", std::string("text")}});
  SheetContents read = read_sheet_contents(state.document, 0, Currency::USD);
  const SheetEvaluation& cached = *evaluation(0);
  EXPECT_EQ(cached.raw.size(), read.raw.size());
  for (const auto& [cell, text] : read.raw) EXPECT_EQ(cached.raw.value_at(cell), text);
  ASSERT_EQ(cached.formats.size(), read.formats.size());
  for (const auto& [cell, format] : read.formats) EXPECT_EQ(cached.formats.value_at(cell), format);
  EXPECT_EQ(cached.formats.value_at(CellAddress{0, 0}), NumberFormat::percent());
  EXPECT_EQ(cached.formats.value_at(CellAddress{1, 0}), NumberFormat::text());
}

TEST_F(ViewSync, AChangeBehindADispatchIsNotMissed) {
  // Alpha is edited through the application, then Beta changes from outside
  // before the next sync: the edit's shortcut must not hide Beta's change.
  ASSERT_TRUE(dispatch_cadrel_action(app, state, SetCells{0, kAlpha, {CellWrite{0, 0, "a", std::nullopt}}}));
  write_directly(1, 0, 0, "outside");
  app.active_sheet = 1;
  // The outside write moved the heads past the hint's `after`, so the hint is ignored and every
  // sheet is read, Beta included.
  sync_from_document(app, state.document);
  EXPECT_EQ(app.grid.cell_raw_text({0, 0}), "outside");
  EXPECT_EQ(evaluation(0)->raw.value_at(CellAddress{0, 0}), "a");
}

TEST_F(ViewSync, SheetsWithClockFunctionsAreAlwaysRecalculated) {
  // may_be_volatile compares case-insensitively, so lowercase "now" still marks the sheet
  // volatile.
  set_cells(kBeta, {CellWrite{0, 0, "=now()", std::nullopt}});
  SheetEvaluationPtr beta = evaluation(1);
  EXPECT_TRUE(beta->is_volatile);
  set_cells(kAlpha, {CellWrite{0, 0, "1", std::nullopt}});
  // Even though the hint names Alpha, a volatile Beta is evaluated again from the same inputs: the
  // pointer is new but raw is equal.
  EXPECT_NE(evaluation(1), beta);
  EXPECT_EQ(evaluation(1)->raw, beta->raw);
}

}  // namespace
}  // namespace cadrel

namespace cadrel {
namespace {

// Many patches are merged in one pass; the maps come out as patching each
// in place gives them, removals and the last of two patches of a cell included.
TEST(ApplyCellPatches, ManyPatchesGiveWhatOneByOneGives) {
  CellInputMap raw{{{0, 0}, "a"}, {{0, 5}, "b"}, {{3, 3}, "c"}};
  CellFormatMap formats{{{0, 5}, NumberFormat::percent()}};
  std::vector<CellPatch> patches;
  // 103 patches reach the merge threshold of 64, while patching one at a time takes the in-place
  // path, so equal entries show that both paths agree. Cell (i % 7, i) gets text i, and every
  // third patch gets a number format.
  for (std::uint32_t i = 0; i < 100; ++i)
    patches.push_back(CellPatch{{i % 7, i}, std::to_string(i), i % 3 ? std::nullopt : std::optional(NumberFormat::number())});
  patches.push_back(CellPatch{{0, 0}, std::string(), NumberFormat::general()});   // removes "a"
  patches.push_back(CellPatch{{0, 5}, std::nullopt, NumberFormat::general()});    // keeps "b", drops its format
  // (1, 1) was already patched with "1" at i = 1, so the later "again" must win.
  patches.push_back(CellPatch{{1, 1}, std::string("again"), std::nullopt});       // a second patch of (1, 1)
  CellInputMap merged_raw = raw, one_raw = raw;
  CellFormatMap merged_formats = formats, one_formats = formats;
  apply_cell_patches(merged_raw, merged_formats, patches);
  for (const CellPatch& patch : patches) apply_cell_patches(one_raw, one_formats, {patch});
  EXPECT_EQ(merged_raw.entries(), one_raw.entries());
  EXPECT_EQ(merged_formats.entries(), one_formats.entries());
  EXPECT_EQ(merged_raw.find({0, 0}), nullptr);
  EXPECT_EQ(*merged_raw.find({1, 1}), "again");
}

}  // namespace
}  // namespace cadrel
