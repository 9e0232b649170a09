// A workbook of two sheets, "Alpha" and "Beta", with known identities, and a
// workbook view synced with it once; edits are applied as a dispatch would,
// leaving the edit hint for the sync that follows.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "doc/action_apply.h"
#include "doc/sheet_cells.h"
#include "doc/workbook_layout.h"
#include "view/view_sync.h"

namespace cadrel::testing {

inline constexpr const char* kViewAlpha = "aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa";
inline constexpr const char* kViewBeta = "bbbbbbbb-bbbb-4bbb-8bbb-bbbbbbbbbbbb";
inline constexpr const char* kViewGamma = "cccccccc-cccc-4ccc-8ccc-cccccccccccc";

class ViewFixture : public ::testing::Test {
 protected:
  ViewFixture() {
    append_sheet_object(document, "Alpha", kViewAlpha);
    append_sheet_object(document, "Beta", kViewBeta);
    document.commit();
    sync();
  }

  // Syncs with the active sheet kept in the list, as the application does.
  std::optional<ActiveSheetChange> sync() {
    const std::size_t count = sheet_count(document);
    active_sheet = count == 0 ? 0 : std::min(active_sheet, count - 1);
    std::optional<ActiveSheetChange> change = view.sync(document, active_sheet, Locale{});
    if (change) take(*change);
    return change;
  }

  // What a holder of the active sheet's view (the grid) keeps: the sheet
  // taken whole, or only its touched cells when the change says so.
  void take(const ActiveSheetChange& change) {
    const SheetEvaluation& sheet = *change.sheet;
    if (!change.only_touched) {
      shown_raw = sheet.raw();
      shown_formats = sheet.display_formats;
      shown_values = sheet.values();
      return;
    }
    for (CellAddress cell : *sheet.touched) {
      copy_cell(sheet.raw(), shown_raw, cell);
      copy_cell(sheet.display_formats, shown_formats, cell);
      copy_cell(sheet.values(), shown_values, cell);
    }
  }
  template <class Map>
  static void copy_cell(const Map& from, Map& to, CellAddress cell) {
    if (const auto* value = from.find(cell)) to.insert_or_assign(cell, *value);
    else to.erase(cell);
  }

  // Applies the action (which must be accepted) with its edit hint, and syncs.
  void perform(const CadrelAction& action) {
    crdt::Heads before = document.heads();
    CheckResult done = apply_cadrel_action(action, document);
    ASSERT_TRUE(done) << done.error().text();
    view.edit_hint = edit_hint_for(action, std::move(before), document.heads());
    sync();
  }

  void set_cells(const char* sheet_id, std::vector<CellWrite> writes) {
    perform(SetCells{0, sheet_id, std::move(writes)});
  }

  // A change not made through a dispatch (a merge, the runtime): no hint.
  void write_directly(std::size_t position, std::uint32_t col, std::uint32_t row, std::string_view raw) {
    write_cell_raw(document, position, {col, row}, raw);
    document.commit();
  }

  SheetEvaluationPtr evaluation(std::size_t position) const { return view.evaluations.at(position); }

  WorkbookDocument document;
  WorkbookView view;
  std::size_t active_sheet = 0;
  CellInputMap shown_raw;
  CellFormatMap shown_formats;
  CellValueMap shown_values;
};

}  // namespace cadrel::testing
