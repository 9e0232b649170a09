/*
 * Builds the status text shown after an action runs, with one visitor lambda per CadrelAction
 * alternative. Most messages read only the action's fields. Range edits and range formats also
 * read the app's grid selection: a change that covers exactly the selection is named by the
 * selection's own text, and any other is named by the range bounding its cells. Format messages
 * also say whether every cell got the same format.
 */
#include "app/commands/action_messages.h"

#include <algorithm>
#include <span>

#include "app/cadrel_app.h"
#include "grid/selection.h"
#include "model/cell_address.h"
#include "model/number_format.h"
#include "runtime/base/overloaded.h"

namespace cadrel {

namespace {

// A one-cell range collapses to its address, "B2"; otherwise both corners are given, "A1:C3".
std::string range_text(std::uint32_t c0, std::uint32_t r0, std::uint32_t c1, std::uint32_t r1) {
  if (c0 == c1 && r0 == r1) return cell_address_text(c0, r0);
  return cell_address_text(c0, r0) + ":" + cell_address_text(c1, r1);
}

// The written cells as the menus name them: the selection's own text when
// the action covers exactly the selected cells (a palette command on the
// selection), else the range that bounds them.
template <class Write>
std::string written_text(const CadrelApp& app, std::span<const Write> cells) {
  // An empty list is named here, so front() below is only reached with at least one write.
  if (cells.empty()) return "no cells";
  // An equal count with every write inside the selection's bounds is taken to cover the selection;
  // the count alone could match writes elsewhere.
  if (cells.size() == selected_cell_count(app.grid)) {
    const auto bounds = selection_bounds(app.grid);
    const bool inside = std::ranges::all_of(cells, [&](const Write& w) {
      const auto [c0, r0, c1, r1] = bounds;
      return w.col >= c0 && w.col <= c1 && w.row >= r0 && w.row <= r1;
    });
    if (inside) return selection_reference_text(app.grid);
  }
  // Otherwise the bounding box of all writes: writes at (2, 5) and (0, 1) give columns 0 to 2 and
  // rows 1 to 5, "A2:C6".
  std::uint32_t c0 = cells.front().col, r0 = cells.front().row, c1 = c0, r1 = r0;
  for (const Write& w : cells) {
    c0 = std::min(c0, w.col), r0 = std::min(r0, w.row);
    c1 = std::max(c1, w.col), r1 = std::max(r1, w.row);
  }
  return range_text(c0, r0, c1, r1);
}

std::string formats_message(const CadrelApp& app, const SetFormats& a) {
  const std::string where = written_text(app, std::span<const FormatWrite>(a.cells));
  // The first write's format is the reference; an empty list uses General, and all_of on it holds,
  // giving "Cleared format on no cells".
  const NumberFormat first = a.cells.empty() ? NumberFormat::general() : parse_format_key(a.cells.front().fmt);
  const bool same = std::ranges::all_of(a.cells, [&](const FormatWrite& w) { return parse_format_key(w.fmt) == first; });
  // Every cell set to General reads as a clear.
  if (same && first.kind == FormatKind::General) return "Cleared format on " + where;
  if (same) return "Applied " + format_label(first) + " to " + where;
  return "Formatted " + where;
}

// One-based and widened, so the largest index does not wrap to 0.
std::string row_text(std::uint32_t at) { return std::to_string(std::uint64_t{at} + 1); }

}  // namespace

std::string action_done_message(const CadrelApp& app, const CadrelAction& action) {
  return std::visit(
      orvo::Overloaded{
          [](const ImportSheets& a) { return "Imported " + std::to_string(a.sheets.size()) + " sheet(s)"; },
          [](const SetCell& a) {
            // A formula is reported by its own text, as "Inserted =SUM(A1:A3)".
            if (a.raw.starts_with('=')) return "Inserted " + a.raw;
            return "Edited " + cell_address_text(a.col, a.row);
          },
          [](const SetFormat& a) {
            return "Applied " + format_label(parse_format_key(a.fmt)) + " to " + cell_address_text(a.col, a.row);
          },
          [&](const SetCells& a) { return "Edited " + written_text(app, std::span<const CellWrite>(a.cells)); },
          [&](const SetFormats& a) { return formats_message(app, a); },
          [](const AddSheet&) { return std::string("Added sheet"); },
          [](const InsertSheet&) { return std::string("Inserted sheet"); },
          [](const DeleteSheet&) { return std::string("Deleted sheet"); },
          [](const RenameSheet& a) { return "Renamed sheet to " + a.name; },
          [](const MoveSheet& a) { return std::string(a.to > a.from ? "Moved sheet right" : "Moved sheet left"); },
          [](const DuplicateSheet&) { return std::string("Duplicated sheet"); },
          [](const SetSheetColor& a) { return std::string(a.color ? "Set tab colour" : "Cleared tab colour"); },
          [](const InsertRow& a) { return "Inserted row " + row_text(a.at); },
          [](const DeleteRow& a) { return "Deleted row " + row_text(a.at); },
          [](const InsertColumn& a) { return "Inserted column " + column_letters(a.at); },
          [](const DeleteColumn& a) { return "Deleted column " + column_letters(a.at); },
          [](const SetDocSettings&) { return std::string("Updated document settings"); },
          [](const PutChart& a) { return "Saved chart " + a.title; },
          [](const DeleteChart&) { return std::string("Deleted chart"); },
          [](const PutComment& a) { return "Added comment on " + cell_address_text(a.c0, a.r0); },
          [](const ReplyComment&) { return std::string("Replied to comment"); },
          [](const EditComment&) { return std::string("Edited comment"); },
          [](const DeleteComment&) { return std::string("Deleted comment"); },
          [](const SetCommentResolved& a) {
            return std::string(a.resolved ? "Resolved comment" : "Reopened comment");
          },
      },
      action);
}

}  // namespace cadrel
