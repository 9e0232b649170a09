/*
 * Applies one decoded action to the live workbook document. `apply_cadrel_action` runs the
 * whole-action validation first, then dispatches the action variant through `std::visit` to
 * `Applier`, which has one `operator()` per alternative. For each sheet-targeted alternative,
 * `on_sheet` (or `on_thread` for comment replies, edits, deletes and resolves) looks the sheet up
 * again by id and, where needed, the thread. Only after those lookups does it run the write
 * lambda, so any refusal returns before the document is touched. On success the caller's single
 * `commit` turns the action into one history change. `write_cell_batch` is shared by cell imports
 * and `SetCells`: it writes many cells of one sheet through a single `write_keys` call on that
 * sheet's cells map.
 */
#include "doc/action_apply.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "doc/action_validation.h"
#include "doc/document_settings.h"
#include "doc/sheet_annotations.h"
#include "doc/sheet_cells.h"
#include "doc/sheet_copy.h"
#include "doc/structural_edit.h"
#include "doc/workbook_layout.h"

namespace cadrel {

namespace {

// Returns a view into the optional's string, so the result is only valid while the argument lives;
// callers pass it straight into one resolve call.
std::optional<std::string_view> view_of(const std::optional<std::string>& text) {
  return text ? std::optional<std::string_view>(*text) : std::nullopt;
}

// Every format key written by the appliers and by `write_cell_batch` goes through here, so
// changing the fallback currency changes all of them at once.
NumberFormat format_of(std::string_view key) { return parse_format_key(key, Currency::USD); }

// The writes of each variant once its checks have passed. Each first finds
// its sheet again (and what else it needs) so that a refusal still comes
// before the first write.
struct Applier {
  // The only state: the live document. A fresh `Applier` is built for each action in
  // `apply_cadrel_action`.
  WorkbookDocument& doc;

  // Sheets are appended in the given order, and each sheet's cells go to the position
  // `append_sheet_object` returns. Nothing here can refuse; any checks happened in validation.
  CheckResult operator()(const ImportSheets& a) const {
    for (const ImportedSheet& sheet : a.sheets) {
      write_cell_batch(doc, append_sheet_object(doc, sheet.name, sheet.sheet_id), sheet.cells);
    }
    return {};
  }

  CheckResult operator()(const SetCell& a) const {
    // Input first, then the format if one is given. The test `CellInputsAndFormats` shows that an
    // absent `fmt` leaves the stored format as it was.
    return on_sheet(a.sheet_id, [&](std::size_t p) {
      write_cell_raw(doc, p, {a.col, a.row}, a.raw);
      if (a.fmt) write_cell_format(doc, p, {a.col, a.row}, format_of(*a.fmt));
    });
  }
  CheckResult operator()(const SetFormat& a) const {
    return on_sheet(a.sheet_id, [&](std::size_t p) { write_cell_format(doc, p, {a.col, a.row}, format_of(a.fmt)); });
  }
  CheckResult operator()(const SetCells& a) const {
    return on_sheet(a.sheet_id, [&](std::size_t p) { write_cell_batch(doc, p, a.cells); });
  }
  CheckResult operator()(const SetFormats& a) const {
    return on_sheet(a.sheet_id, [&](std::size_t p) {
      // The cells map is looked up once for the whole batch. If none is returned, nothing is
      // written and the action still reports success.
      const std::optional<crdt::ObjId> cells = sheet_cells_map(doc, p);
      if (!cells) return;
      for (const FormatWrite& w : a.cells) write_format_in(doc, *cells, {w.col, w.row}, format_of(w.fmt));
    });
  }

  CheckResult operator()(const AddSheet& a) const {
    append_sheet_object(doc, a.name, a.new_sheet_id);
    return {};
  }
  CheckResult operator()(const InsertSheet& a) const {
    // The index is resolved from the neighbour ids before anything is inserted. The third argument
    // is empty here, while `MoveSheet` passes the moving sheet's own id.
    const PositionResult at =
        resolve_insertion_index(doc, view_of(a.before_sheet_id), view_of(a.after_sheet_id), std::nullopt);
    if (!at) return orvo::unexpected(at.error());
    insert_sheet_object(doc, *at, a.name, a.new_sheet_id);
    return {};
  }
  CheckResult operator()(const DeleteSheet& a) const {
    // The last sheet stays, and the action still succeeds.
    return on_sheet(a.sheet_id, [&](std::size_t p) { delete_sheet_object(doc, p); });
  }
  CheckResult operator()(const RenameSheet& a) const {
    return on_sheet(a.sheet_id, [&](std::size_t p) { rename_sheet_object(doc, p, a.name); });
  }
  CheckResult operator()(const MoveSheet& a) const {
    // Both the source position and the target index are resolved before the move, so a failure in
    // either returns with nothing written. Example from the tests: with Alpha, Beta, Gamma, moving
    // Alpha before Gamma gives Beta, Alpha, Gamma.
    const PositionResult from = resolve_sheet_target(doc, a.sheet_id);
    if (!from) return orvo::unexpected(from.error());
    const PositionResult to =
        resolve_insertion_index(doc, view_of(a.before_sheet_id), view_of(a.after_sheet_id), a.sheet_id);
    if (!to) return orvo::unexpected(to.error());
    move_sheet_object(doc, *from, *to);
    return {};
  }
  CheckResult operator()(const DuplicateSheet& a) const {
    return on_sheet(a.sheet_id, [&](std::size_t p) { duplicate_sheet_object(doc, p, a.new_sheet_id); });
  }
  CheckResult operator()(const SetSheetColor& a) const {
    return on_sheet(a.sheet_id, [&](std::size_t p) { set_sheet_color_value(doc, p, a.color); });
  }

  // Shared by the four row and column actions, which differ only in the edit kind they pass with
  // the sheet id and index.
  CheckResult structural(std::string_view sheet_id, StructuralEdit edit, std::uint32_t at) const {
    return on_sheet(sheet_id, [&](std::size_t p) { apply_structural_edit(doc, p, edit, at); });
  }
  CheckResult operator()(const InsertRow& a) const { return structural(a.sheet_id, StructuralEdit::InsertRow, a.at); }
  CheckResult operator()(const DeleteRow& a) const { return structural(a.sheet_id, StructuralEdit::DeleteRow, a.at); }
  CheckResult operator()(const InsertColumn& a) const {
    return structural(a.sheet_id, StructuralEdit::InsertColumn, a.at);
  }
  CheckResult operator()(const DeleteColumn& a) const {
    return structural(a.sheet_id, StructuralEdit::DeleteColumn, a.at);
  }

  CheckResult operator()(const SetDocSettings& a) const {
    write_doc_settings(doc, DocSettings{a.currency, a.date_format, a.time_format});
    return {};
  }

  CheckResult operator()(const PutChart& a) const {
    return on_sheet(a.sheet_id, [&](std::size_t p) {
      const ChartKind kind = chart_kind_from_text(a.kind).value_or(ChartKind::Column);  // checked: "column" or "line"
      // Putting an existing `chart_id` again replaces its title, kind and range, as
      // `ChartsAndComments` shows.
      put_chart_object(doc, p, SheetChart{a.chart_id, a.title, kind, a.c0, a.r0, a.c1, a.r1});
    });
  }
  CheckResult operator()(const DeleteChart& a) const {
    return on_sheet(a.sheet_id, [&](std::size_t p) { delete_chart_object(doc, p, a.chart_id); });
  }
  CheckResult operator()(const PutComment& a) const {
    return on_sheet(a.sheet_id, [&](std::size_t p) {
      // Starts the thread with no replies and unresolved. Putting over an existing thread id
      // resets `resolved` and the body but keeps its replies (see `ChartsAndComments`).
      put_comment_object(doc, p, CommentThread{a.comment_id, a.author, a.body, {}, a.c0, a.r0, a.c1, a.r1, false});
    });
  }
  CheckResult operator()(const ReplyComment& a) const {
    return on_thread(a.sheet_id, a.comment_id, [&](std::size_t p) {
      put_reply_object(doc, p, a.comment_id, CommentReply{a.reply_id, a.author, a.body});
    });
  }
  CheckResult operator()(const EditComment& a) const {
    return on_thread(a.sheet_id, a.comment_id, [&](std::size_t p) { edit_comment_body(doc, p, a.comment_id, a.body); });
  }
  CheckResult operator()(const DeleteComment& a) const {
    return on_thread(a.sheet_id, a.comment_id, [&](std::size_t p) { delete_comment_object(doc, p, a.comment_id); });
  }
  CheckResult operator()(const SetCommentResolved& a) const {
    return on_thread(a.sheet_id, a.comment_id,
                     [&](std::size_t p) { set_comment_resolved_value(doc, p, a.comment_id, a.resolved); });
  }

  template <class Write>
  CheckResult on_sheet(std::string_view sheet_id, Write write) const {
    const PositionResult position = resolve_sheet_target(doc, sheet_id);
    if (!position) return orvo::unexpected(position.error());
    write(*position);
    return {};
  }

  template <class Write>
  CheckResult on_thread(std::string_view sheet_id, std::string_view comment_id, Write write) const {
    const PositionResult position = resolve_sheet_target(doc, sheet_id);
    if (!position) return orvo::unexpected(position.error());
    const std::vector<CommentThread> threads = read_sheet_comments(doc, *position);
    const bool exists = std::any_of(threads.begin(), threads.end(),
                                    [&](const CommentThread& t) { return t.id == comment_id; });
    if (!exists) return orvo::unexpected(make_action_error(kCommentThreadGone));
    write(*position);
    return {};
  }
};

}  // namespace

// If the sheet has no cells map, nothing is written.
void write_cell_batch(WorkbookDocument& doc, std::size_t position, std::span<const CellWrite> writes) {
  const std::optional<crdt::ObjId> cells = sheet_cells_map(doc, position);
  if (!cells) return;
  // Keys are built in the same order as `writes`, so index `i` in the writer callback refers to
  // `writes[i]`.
  std::vector<std::string> keys;
  keys.reserve(writes.size());
  for (const CellWrite& w : writes) keys.push_back(cell_key({w.col, w.row}));
  // The cells map was just found or made, so the batch cannot fail.
  (void)doc.write_keys(*cells, keys, [&](std::size_t i, crdt::Document::KeyWriter& cell) {
    // The input writer also gets the document, while the format writer only gets the cell's key
    // writer.
    write_raw_by(doc, cell, writes[i].raw);
    if (writes[i].fmt) write_format_by(cell, format_of(*writes[i].fmt));
  });
}

CheckResult apply_cadrel_action(const CadrelAction& action, WorkbookDocument& doc) {
  // A validation refusal is returned unchanged and the applier never runs.
  if (CheckResult checked = validate_cadrel_action(doc, action); !checked) return checked;
  // `std::visit` picks the `Applier` overload for the held alternative. An alternative without an
  // `operator()` would not compile.
  CheckResult applied = std::visit(Applier{doc}, action);
  // One action, one change of the history.
  if (applied) doc.commit();
  // A failed apply skips the commit; its refusal comes before any write.
  return applied;
}

}  // namespace cadrel
