#include "app/commands/action_labels.h"

#include <gtest/gtest.h>

#include <algorithm>

// The cases name only the fields they are about.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace cadrel {
namespace {

// One expected row: the action and the four strings its context should hold.
struct LabelCase {
  CadrelAction action;
  const char* label;
  const char* kind;
  const char* id;
  const char* resource_label;
};

TEST(ActionLabels, EveryVariantHasItsLabelAndResource) {
  const LabelCase cases[] = {
      {ImportSheets{{ImportedSheet{"A", "x", {}}, ImportedSheet{"B", "y", {}}}}, "Import workbook", "cadrel.workbook",
       "cadrel.workbook", "2 imported sheet(s)"},
      {SetCell{.sheet_id = "s", .col = 27, .row = 4}, "Edit cell", "cadrel.cell", "cadrel.cell:s:27:4", "AB5"},
      {SetFormat{.sheet_id = "s", .col = 0, .row = 0}, "Format cell", "cadrel.cell", "cadrel.cell:s:0:0", "A1"},
      {SetCells{.sheet_id = "s", .cells = {CellWrite{}, CellWrite{}, CellWrite{}}}, "Edit range", "cadrel.range",
       "cadrel.range:s", "3 cells"},
      {SetFormats{.sheet_id = "s", .cells = {FormatWrite{}}}, "Format range", "cadrel.range", "cadrel.range:s",
       "1 cells"},
      {AddSheet{"Plan", "n"}, "Add sheet", "cadrel.sheet", "cadrel.sheet:n", "Plan"},
      {InsertSheet{.name = "Ins", .new_sheet_id = "n"}, "Insert sheet", "cadrel.sheet", "cadrel.sheet:n", "Ins"},
      {DeleteSheet{.sheet_id = "s"}, "Delete sheet", "cadrel.sheet", "cadrel.sheet:s", "Sheet"},
      {RenameSheet{.sheet_id = "s", .name = "New"}, "Rename sheet", "cadrel.sheet", "cadrel.sheet:s", "New"},
      {MoveSheet{.sheet_id = "s"}, "Move sheet", "cadrel.sheet", "cadrel.sheet:s", "Sheet"},
      {DuplicateSheet{.sheet_id = "s", .new_sheet_id = "n"}, "Duplicate sheet", "cadrel.sheet", "cadrel.sheet:n",
       "Sheet"},
      {SetSheetColor{.sheet_id = "s"}, "Change sheet color", "cadrel.sheet", "cadrel.sheet:s", "Sheet"},
      {InsertRow{.sheet_id = "s", .at = 0}, "Insert row", "cadrel.row", "cadrel.row:s:0", "Row 1"},
      {DeleteRow{.sheet_id = "s", .at = 4294967295u}, "Delete row", "cadrel.row", "cadrel.row:s:4294967295",
       "Row 4294967296"},
      {InsertColumn{.sheet_id = "s", .at = 26}, "Insert column", "cadrel.column", "cadrel.column:s:26", "AA"},
      {DeleteColumn{.sheet_id = "s", .at = 0}, "Delete column", "cadrel.column", "cadrel.column:s:0", "A"},
      {SetDocSettings{}, "Update workbook settings", "cadrel.workbook", "cadrel.workbook", "Workbook"},
      {PutChart{.sheet_id = "s", .chart_id = "c", .title = "Sales"}, "Update chart", "cadrel.chart",
       "cadrel.chart:s:c", "Sales"},
      {DeleteChart{.sheet_id = "s", .chart_id = "c"}, "Delete chart", "cadrel.chart", "cadrel.chart:s:c", "Chart"},
      {PutComment{.sheet_id = "s", .comment_id = "m", .c0 = 1, .r0 = 2}, "Add comment", "cadrel.comment",
       "cadrel.comment:s:m", "B3"},
      {ReplyComment{.sheet_id = "s", .comment_id = "m"}, "Reply to comment", "cadrel.comment", "cadrel.comment:s:m",
       "Comment thread"},
      {EditComment{.sheet_id = "s", .comment_id = "m"}, "Edit comment", "cadrel.comment", "cadrel.comment:s:m",
       "Comment thread"},
      {DeleteComment{.sheet_id = "s", .comment_id = "m"}, "Delete comment", "cadrel.comment", "cadrel.comment:s:m",
       "Comment thread"},
      {SetCommentResolved{.sheet_id = "s", .comment_id = "m", .resolved = true}, "Resolve comment", "cadrel.comment",
       "cadrel.comment:s:m", "Comment thread"},
      {SetCommentResolved{.sheet_id = "s", .comment_id = "m", .resolved = false}, "Reopen comment",
       "cadrel.comment", "cadrel.comment:s:m", "Comment thread"},
  };
  std::vector<bool> seen(std::variant_size_v<CadrelAction>);
  for (const LabelCase& c : cases) {
    orvo::ActionContext context = action_history_label(c.action);
    // Names the alternative in any failure message of this iteration.
    SCOPED_TRACE(action_variant_name(c.action));
    EXPECT_EQ(context.label, c.label);
    EXPECT_EQ(context.resource, (orvo::ResourceRef{c.id, c.resource_label, c.kind}));
    EXPECT_EQ(context.app_id, kAppId);
    EXPECT_EQ(context.display_name, "Cadrel");
    // Marks the case's alternative by its index in CadrelAction.
    seen[c.action.index()] = true;
  }
  // The 26 cases mark 24 distinct alternatives, since SetCommentResolved appears twice.
  EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 24);
}

}  // namespace
}  // namespace cadrel
