/*
 * Maps each CadrelAction alternative to the history label and resource the runtime shows for it.
 * label_of visits the action with one lambda per alternative. Each lambda returns a Label built
 * only from the action's own fields: display label, resource kind, resource id and resource label.
 * action_history_label adds the application's id and display name, then reorders the Label into a
 * ResourceRef. The id helpers give each resource kind its own prefix, then the sheet identity and,
 * where needed, a position or child id.
 */
#include "app/commands/action_labels.h"

#include <string>

#include "model/cell_address.h"
#include "runtime/base/overloaded.h"
#include "view/resource_uri.h"

namespace cadrel {

namespace {

using orvo::Overloaded;

// Fields follow the order of the lambdas' brace lists; ResourceRef takes them in another order, id
// first.
struct Label {
  std::string label;
  std::string kind;
  std::string id;
  std::string resource_label;
};

std::string sheet_id(std::string_view identity) { return sheet_resource_uri(identity); }
// Sheet and cell ids come from the view's resource URIs; for sheet "s", column 27 and row 4 the id
// is "cadrel.cell:s:27:4".
std::string cell_id(std::string_view identity, std::uint32_t col, std::uint32_t row) {
  return cell_resource_uri(identity, {col, row});
}
// A range id names only the sheet, so every range edit on one sheet shares an id whatever cells it
// touches.
std::string range_id(std::string_view identity) { return "cadrel.range:" + std::string(identity); }
// Row and column ids carry the zero-based index, so the first row of "s" is "cadrel.row:s:0".
std::string row_id(std::string_view identity, std::uint32_t at) {
  return "cadrel.row:" + std::string(identity) + ":" + std::to_string(at);
}
std::string column_id(std::string_view identity, std::uint32_t at) {
  return "cadrel.column:" + std::string(identity) + ":" + std::to_string(at);
}
std::string chart_id(std::string_view identity, std::string_view chart) {
  return "cadrel.chart:" + std::string(identity) + ":" + std::string(chart);
}
std::string comment_id(std::string_view identity, std::string_view comment) {
  return "cadrel.comment:" + std::string(identity) + ":" + std::string(comment);
}
// The count is not pluralised: a single write reads "1 cells".
std::string cells_label(std::size_t count) { return std::to_string(count) + " cells"; }
// Widened to 64 bits before adding one, so at = 4294967295 gives "Row 4294967296" instead of
// wrapping to "Row 0".
std::string row_label(std::uint32_t at) { return "Row " + std::to_string(std::uint64_t{at} + 1); }

Label label_of(const CadrelAction& action) {
  return std::visit(
      Overloaded{
          [](const ImportSheets& a) -> Label {
            return {"Import workbook", "cadrel.workbook", "cadrel.workbook",
                    std::to_string(a.sheets.size()) + " imported sheet(s)"};
          },
          [](const SetCell& a) -> Label {
            // Address text is one-based with column letters: column 27, row 4 gives "AB5".
            return {"Edit cell", "cadrel.cell", cell_id(a.sheet_id, a.col, a.row), cell_address_text(a.col, a.row)};
          },
          [](const SetFormat& a) -> Label {
            return {"Format cell", "cadrel.cell", cell_id(a.sheet_id, a.col, a.row),
                    cell_address_text(a.col, a.row)};
          },
          [](const SetCells& a) -> Label {
            return {"Edit range", "cadrel.range", range_id(a.sheet_id), cells_label(a.cells.size())};
          },
          [](const SetFormats& a) -> Label {
            return {"Format range", "cadrel.range", range_id(a.sheet_id), cells_label(a.cells.size())};
          },
          [](const AddSheet& a) -> Label { return {"Add sheet", "cadrel.sheet", sheet_id(a.new_sheet_id), a.name}; },
          [](const InsertSheet& a) -> Label {
            return {"Insert sheet", "cadrel.sheet", sheet_id(a.new_sheet_id), a.name};
          },
          [](const DeleteSheet& a) -> Label { return {"Delete sheet", "cadrel.sheet", sheet_id(a.sheet_id), "Sheet"}; },
          [](const RenameSheet& a) -> Label { return {"Rename sheet", "cadrel.sheet", sheet_id(a.sheet_id), a.name}; },
          [](const MoveSheet& a) -> Label { return {"Move sheet", "cadrel.sheet", sheet_id(a.sheet_id), "Sheet"}; },
          [](const DuplicateSheet& a) -> Label {
            // A duplicate is named by the copy's new_sheet_id, not by the source's sheet_id.
            return {"Duplicate sheet", "cadrel.sheet", sheet_id(a.new_sheet_id), "Sheet"};
          },
          [](const SetSheetColor& a) -> Label {
            return {"Change sheet color", "cadrel.sheet", sheet_id(a.sheet_id), "Sheet"};
          },
          [](const InsertRow& a) -> Label { return {"Insert row", "cadrel.row", row_id(a.sheet_id, a.at), row_label(a.at)}; },
          [](const DeleteRow& a) -> Label { return {"Delete row", "cadrel.row", row_id(a.sheet_id, a.at), row_label(a.at)}; },
          [](const InsertColumn& a) -> Label {
            // Column letters are zero-based: 26 gives "AA".
            return {"Insert column", "cadrel.column", column_id(a.sheet_id, a.at), column_letters(a.at)};
          },
          [](const DeleteColumn& a) -> Label {
            return {"Delete column", "cadrel.column", column_id(a.sheet_id, a.at), column_letters(a.at)};
          },
          [](const SetDocSettings&) -> Label {
            return {"Update workbook settings", "cadrel.workbook", "cadrel.workbook", "Workbook"};
          },
          [](const PutChart& a) -> Label {
            return {"Update chart", "cadrel.chart", chart_id(a.sheet_id, a.chart_id), a.title};
          },
          [](const DeleteChart& a) -> Label {
            return {"Delete chart", "cadrel.chart", chart_id(a.sheet_id, a.chart_id), "Chart"};
          },
          [](const PutComment& a) -> Label {
            // A new comment is labelled by its anchor cell: c0 = 1, r0 = 2 gives "B3".
            return {"Add comment", "cadrel.comment", comment_id(a.sheet_id, a.comment_id), cell_address_text(a.c0, a.r0)};
          },
          [](const ReplyComment& a) -> Label {
            return {"Reply to comment", "cadrel.comment", comment_id(a.sheet_id, a.comment_id), "Comment thread"};
          },
          [](const EditComment& a) -> Label {
            return {"Edit comment", "cadrel.comment", comment_id(a.sheet_id, a.comment_id), "Comment thread"};
          },
          [](const DeleteComment& a) -> Label {
            return {"Delete comment", "cadrel.comment", comment_id(a.sheet_id, a.comment_id), "Comment thread"};
          },
          [](const SetCommentResolved& a) -> Label {
            // One alternative with two labels, chosen by the resolved flag.
            return {a.resolved ? "Resolve comment" : "Reopen comment", "cadrel.comment",
                    comment_id(a.sheet_id, a.comment_id), "Comment thread"};
          },
      },
      action);
}

}  // namespace

orvo::ActionContext action_history_label(const CadrelAction& action) {
  orvo::ActionContext context;
  context.app_id = std::string(kAppId);
  context.display_name = std::string(kDisplayName);
  context.label = orvo::humanize_identifier(action_variant_name(action));
  // label_of supplies the label and the resource parts that follow.
  Label label = label_of(action);
  context.label = std::move(label.label);
  // The Label is reordered here into ResourceRef's order of id, resource label, kind.
  context.resource = orvo::ResourceRef{std::move(label.id), std::move(label.resource_label), std::move(label.kind)};
  return context;
}

}  // namespace cadrel
