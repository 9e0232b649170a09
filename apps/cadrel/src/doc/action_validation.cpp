/*
 * Checks each workbook action against the current document before anything is written, by visiting
 * the action variant with Validator, whose overloads run that variant's checks in order and return
 * the first refusal. Sheet targets go through check_sheet_identity, and new identities go through
 * check_new_sheet_identity. Insertion and move anchors are compared with the tab order by
 * anchor_order and anchors_match, which resolve_insertion_index reuses to turn the same anchors
 * into a position. The file also holds the sheet-name rules and naming helpers, where SheetNamer
 * keeps a folded set of taken names and a suffix counter per wanted name, so successive take calls
 * never repeat a name.
 */
#include "doc/action_validation.h"

#include <algorithm>
#include <limits>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "actions/identity.h"
#include "doc/sheet_annotations.h"
#include "doc/sheet_cells.h"
#include "doc/workbook_layout.h"
#include "model/cell_address.h"
#include "model/number_format.h"
#include "model/unicode.h"
#include "model/integer_math.h"

namespace cadrel {

namespace {

// Wraps the message in an ActionError as the unexpected value, so both CheckResult and
// PositionResult functions can return it directly.
orvo::Unexpected<orvo::ActionError> refuse(std::string_view message) {
  return orvo::unexpected(make_action_error(message));
}

// Blank means nothing is left after trimming white space, so both "" and "   " count as blank.
bool is_blank(std::string_view text) { return trim_white_space(text).empty(); }

// The view points into the caller's string, so it must not outlive that optional.
std::optional<std::string_view> view_of(const std::optional<std::string>& text) {
  return text ? std::optional<std::string_view>(*text) : std::nullopt;
}

// The identities in tab order with the first sheet of the excluded identity
// left out; an element that is no sheet keeps its place without an identity.
std::vector<std::optional<std::string>> anchor_order(const WorkbookDocument& doc,
                                                     std::optional<std::string_view> excluded) {
  std::vector<std::optional<std::string>> order = sheet_resource_ids(doc);
  if (excluded) {
    // Only the first matching entry is erased, and entries without an identity never compare equal
    // to the excluded one.
    auto it = std::find(order.begin(), order.end(), std::optional<std::string>(*excluded));
    if (it != order.end()) order.erase(it);
  }
  return order;
}

// A linear scan that returns the first match; entries without an identity are skipped.
std::optional<std::size_t> index_in(const std::vector<std::optional<std::string>>& order, std::string_view id) {
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (order[i] && *order[i] == id) return i;
  }
  return std::nullopt;
}

bool anchors_match(const std::vector<std::optional<std::string>>& order, std::optional<std::string_view> before,
                   std::optional<std::string_view> after) {
  if (before && after) {
    const std::optional<std::size_t> at = index_in(order, *before);
    // For the order [A, B, C] with before B and after A, at is 1 and order[0] is A, so the check
    // passes. With before A, at is 0, so the check fails whatever after is.
    return at && *at > 0 && order[*at - 1] && *order[*at - 1] == *after;
  }
  if (before) return index_in(order, *before).has_value();
  if (after) return index_in(order, *after).has_value();
  // With no anchors, the check passes only when no entry is left at all, for example when the
  // excluded sheet was the only one.
  return order.empty();
}

// The checks of every variant, in each one's order.
struct Validator {
  // Held by reference, so a Validator must not outlive the document it checks.
  const WorkbookDocument& doc;

  CheckResult identity(std::string_view sheet_id) const { return check_sheet_identity(doc, sheet_id); }

  CheckResult operator()(const ImportSheets& a) const {
    if (a.sheets.empty() || a.sheets.size() > kMaxImportSheets) return refuse(kImportSheetCount);
    std::size_t cells = 0;
    std::size_t bytes = 0;
    // The views point into a.sheets, which outlives this loop.
    std::set<std::string_view> identities;
    for (const ImportedSheet& sheet : a.sheets) {
      if (!sheet_name_is_valid(sheet.name)) return refuse(kImportSheetName);
      if (CheckResult fresh = check_new_sheet_identity(doc, sheet.sheet_id); !fresh) return fresh;
      // Freshness against the document is checked first; this catches two sheets of the same
      // import sharing one identity.
      if (!identities.insert(sheet.sheet_id).second) return refuse(kImportReusesIdentity);
      // Cells in strictly ascending (row, column) order, as every import
      // lists them, cannot repeat; any other order is checked cell by cell.
      const bool ascending = std::adjacent_find(sheet.cells.begin(), sheet.cells.end(), [](const CellWrite& a,
                                                                                         const CellWrite& b) {
                               // Returns true for a pair that is equal or out of order. For
                               // example, (0,1),(1,0) passes, but (0,1),(0,1) stops the scan and
                               // forces the per-cell set.
                               return a.row != b.row ? a.row > b.row : a.col >= b.col;
                             }) == sheet.cells.end();
      std::unordered_set<std::uint64_t> seen;
      for (const CellWrite& cell : sheet.cells) {
        // The count and the byte total run across all sheets of the import, not per sheet, and
        // saturating adds keep them from wrapping.
        cells = saturating_add(cells, 1);
        if (cells > kMaxImportCells) return refuse(kImportTooManyCells);
        bytes = saturating_add(bytes, cell.raw.size());
        if (bytes > kMaxImportInputBytes) return refuse(kImportInputTooLarge);
        if (cell.col >= kGridColumns || cell.row >= kGridRows) return refuse(kImportCellOutside);
        if (cell.raw.size() > kMaxCellInputBytes) return refuse(kImportCellTooLarge);
        if (cell.fmt && !format_key_is_valid(*cell.fmt)) return refuse(kImportFormatInvalid);
        // The bounds were checked above, so the key packs in-grid coordinates with the column high
        // and the row low. For example, column 2 and row 5 give (2 << 32) | 5.
        if (!ascending && !seen.insert((std::uint64_t{cell.col} << 32) | cell.row).second)
          return refuse(kImportCellRepeated);
      }
    }
    return {};
  }

  CheckResult operator()(const SetCell& a) const {
    // Defers to the shared cell-write rules, passing the identity check as a callable so those
    // rules look up the sheet the same way.
    return validate_cell_write(sheet_identity_check(doc), a.sheet_id, {a.col, a.row}, a.raw, view_of(a.fmt));
  }
  CheckResult operator()(const SetFormat& a) const {
    // A format-only write passes no raw input to the same rules.
    return validate_cell_write(sheet_identity_check(doc), a.sheet_id, {a.col, a.row}, {}, a.fmt);
  }
  CheckResult operator()(const SetCells& a) const {
    return validate_cell_writes(sheet_identity_check(doc), a.sheet_id, a.cells);
  }
  CheckResult operator()(const SetFormats& a) const {
    return validate_format_writes(sheet_identity_check(doc), a.sheet_id, a.cells);
  }

  CheckResult operator()(const AddSheet& a) const {
    if (!sheet_name_is_valid(a.name)) return refuse(kSheetNameInvalid);
    return check_new_sheet_identity(doc, a.new_sheet_id);
  }
  CheckResult operator()(const InsertSheet& a) const {
    if (!sheet_name_is_valid(a.name)) return refuse(kSheetNameInvalid);
    if (CheckResult fresh = check_new_sheet_identity(doc, a.new_sheet_id); !fresh) return fresh;
    // The new sheet is not in the tab order yet, so nothing is excluded.
    return check_insertion_anchors(doc, view_of(a.before_sheet_id), view_of(a.after_sheet_id), std::nullopt);
  }
  CheckResult operator()(const DeleteSheet& a) const { return identity(a.sheet_id); }
  CheckResult operator()(const RenameSheet& a) const {
    if (!sheet_name_is_valid(a.name)) return refuse(kSheetNameInvalid);
    return identity(a.sheet_id);
  }
  CheckResult operator()(const MoveSheet& a) const {
    if (CheckResult found = identity(a.sheet_id); !found) return found;
    // The moving sheet is left out of the order. For example, moving B in [A, B, C] to sit after A
    // is read against [A, C], with before C and after A.
    return check_insertion_anchors(doc, view_of(a.before_sheet_id), view_of(a.after_sheet_id), a.sheet_id);
  }
  CheckResult operator()(const DuplicateSheet& a) const {
    if (CheckResult found = identity(a.sheet_id); !found) return found;
    return check_new_sheet_identity(doc, a.new_sheet_id);
  }
  CheckResult operator()(const SetSheetColor& a) const {
    if (CheckResult found = identity(a.sheet_id); !found) return found;
    // A missing color is accepted, while a given one must be an index below the palette size of 6.
    if (a.color && *a.color >= kTabPaletteSize) return refuse(kSheetColorInvalid);
    return {};
  }

  // Inserting shifts the last row (column) off the grid; refused while that
  // line holds anything, so that no cell is lost without a word.
  CheckResult insertion(std::string_view sheet_id, std::uint32_t at, GridLine line) const {
    if (CheckResult found = identity(sheet_id); !found) return found;
    const bool rows = line == GridLine::Row;
    const std::uint32_t last = rows ? kGridRows - 1 : kGridColumns - 1;
    // Inserting at the last line itself is refused, so at must be below the line count minus one.
    if (at >= last) return refuse(rows ? kRowInsertOutside : kColumnInsertOutside);
    // The identity check above has already found the sheet, so the lookup here has a position to
    // dereference.
    if (line_holds_content(doc, *find_sheet_by_id(doc, sheet_id), line, last)) {
      return refuse(rows ? kRowInsertOverflow : kColumnInsertOverflow);
    }
    return {};
  }
  CheckResult operator()(const InsertRow& a) const { return insertion(a.sheet_id, a.at, GridLine::Row); }
  CheckResult operator()(const InsertColumn& a) const { return insertion(a.sheet_id, a.at, GridLine::Column); }
  CheckResult operator()(const DeleteRow& a) const {
    if (CheckResult found = identity(a.sheet_id); !found) return found;
    // Unlike insertion, deletion accepts the last line.
    if (a.at >= kGridRows) return refuse(kRowOutside);
    return {};
  }
  CheckResult operator()(const DeleteColumn& a) const {
    if (CheckResult found = identity(a.sheet_id); !found) return found;
    if (a.at >= kGridColumns) return refuse(kColumnOutside);
    return {};
  }

  // Document settings carry no checks here.
  CheckResult operator()(const SetDocSettings&) const { return {}; }

  CheckResult operator()(const PutChart& a) const {
    if (CheckResult found = identity(a.sheet_id); !found) return found;
    // Every failing part collapses into the one payload refusal, so the message does not say which
    // field failed.
    const bool valid = is_uuid_text(a.chart_id) && chart_title_is_valid(a.title) && chart_kind_from_text(a.kind) &&
                       grid_range_is_valid(a.c0, a.r0, a.c1, a.r1);
    if (!valid) return refuse(kChartPayloadInvalid);
    return {};
  }
  CheckResult operator()(const DeleteChart& a) const {
    if (CheckResult found = identity(a.sheet_id); !found) return found;
    if (!is_uuid_text(a.chart_id)) return refuse(kChartIdInvalid);
    return {};
  }
  CheckResult operator()(const PutComment& a) const {
    if (CheckResult found = identity(a.sheet_id); !found) return found;
    const bool valid = is_uuid_text(a.comment_id) && grid_range_is_valid(a.c0, a.r0, a.c1, a.r1) &&
                       comment_text_is_valid(a.author) && comment_text_is_valid(a.body);
    if (!valid) return refuse(kCommentPayloadInvalid);
    return {};
  }
  CheckResult operator()(const ReplyComment& a) const {
    if (CheckResult found = identity(a.sheet_id); !found) return found;
    const bool valid = is_uuid_text(a.comment_id) && is_uuid_text(a.reply_id) && comment_text_is_valid(a.author) &&
                       comment_text_is_valid(a.body);
    if (!valid) return refuse(kReplyPayloadInvalid);
    return {};
  }
  CheckResult operator()(const EditComment& a) const {
    if (CheckResult found = identity(a.sheet_id); !found) return found;
    if (!is_uuid_text(a.comment_id) || !comment_text_is_valid(a.body)) return refuse(kEditPayloadInvalid);
    return {};
  }
  CheckResult comment_identity(std::string_view sheet_id, std::string_view comment_id) const {
    if (CheckResult found = identity(sheet_id); !found) return found;
    // Only the form of the comment identity is checked, not whether such a comment exists on the
    // sheet.
    if (!is_uuid_text(comment_id)) return refuse(kCommentIdInvalid);
    return {};
  }
  CheckResult operator()(const DeleteComment& a) const { return comment_identity(a.sheet_id, a.comment_id); }
  CheckResult operator()(const SetCommentResolved& a) const { return comment_identity(a.sheet_id, a.comment_id); }
};

}  // namespace

bool sheet_name_is_valid(std::string_view name) {
  // The limit counts characters, not bytes, while comment text and chart titles are limited in
  // bytes.
  return is_valid_utf8(name) && !is_blank(name) && char_count(name) <= kMaxSheetNameChars &&
         !has_control_chars(name);
}

std::string derived_sheet_name(std::string_view base, std::string_view suffix) {
  const std::size_t suffix_chars = char_count(suffix);
  // For the suffix " 2", room is 98 characters of base. A suffix of 100 or more characters leaves
  // room 0, so the result is the suffix alone.
  const std::size_t room = suffix_chars < kMaxSheetNameChars ? kMaxSheetNameChars - suffix_chars : 0;
  return std::string(first_chars(base, room)).append(suffix);
}

namespace {

std::unordered_set<std::string> folded_names(std::span<const std::string> names) {
  std::unordered_set<std::string> folded;
  folded.reserve(names.size());
  // Names are folded with to_lower, so every later lookup ignores case.
  for (const std::string& name : names) folded.insert(to_lower(name));
  return folded;
}

}  // namespace

SheetNamer::SheetNamer(std::span<const std::string> taken) : folded_(folded_names(taken)) {}

std::string SheetNamer::take(std::string_view name) {
  // Names are only ever added, so every suffix tried before for this name
  // is still taken: the search resumes where it ended.
  std::uint64_t& next = next_suffix_.try_emplace(std::string(name), 1).first->second;
  for (;; ++next) {
    std::string chosen(name);
    // A counter of 1 stands for the bare name, and from 2 on the name gets " n". With "Data" and
    // "data 2" taken, take("Data") returns "Data 3" and leaves the counter at 4.
    if (next > 1) chosen = derived_sheet_name(name, " " + std::to_string(next));
    if (folded_.insert(to_lower(chosen)).second) {
      // Steps past the chosen suffix so the next call for the same name starts beyond it.
      ++next;
      return chosen;
    }
  }
}

std::string unused_sheet_name(std::string_view name, std::span<const std::string> taken) {
  return SheetNamer(taken).take(name);
}

std::string new_sheet_name(std::span<const std::string> taken) {
  const std::unordered_set<std::string> folded = folded_names(taken);
  // With "Sheet1" and "Sheet2" taken, the first try is "Sheet3", and the search moves on while
  // each candidate is taken in folded form.
  for (std::uint64_t n = taken.size() + 1;; ++n) {
    std::string name = "Sheet" + std::to_string(n);
    if (!folded.contains(to_lower(name))) return name;
  }
}

bool comment_text_is_valid(std::string_view text) {
  return is_valid_utf8(text) && text.size() <= kMaxAnnotationTextBytes && !is_blank(text) &&
         !has_control_chars(text);
}

bool chart_title_is_valid(std::string_view title) {
  // Unlike comment text, the title is not checked for control characters.
  return is_valid_utf8(title) && !is_blank(title) && title.size() <= kMaxAnnotationTextBytes;
}

CheckResult check_sheet_identity(const WorkbookDocument& doc, std::string_view sheet_id) {
  // An empty identity gets its own message before any lookup is made.
  if (sheet_id.empty()) return refuse(kSheetIdentityMissing);
  if (!find_sheet_by_id(doc, sheet_id)) return refuse(kSheetTargetMismatch);
  return {};
}

SheetIdentityCheck sheet_identity_check(const WorkbookDocument& doc) {
  // The lambda captures the document by reference, so the callable must not outlive it.
  return [&doc](std::string_view sheet_id) { return check_sheet_identity(doc, sheet_id); };
}

PositionResult resolve_sheet_target(const WorkbookDocument& doc, std::string_view sheet_id) {
  if (const std::optional<std::size_t> position = find_sheet_by_id(doc, sheet_id)) return *position;
  // This message differs from the mismatch that check_sheet_identity gives.
  return refuse(kSheetTargetGone);
}

CheckResult check_new_sheet_identity(const WorkbookDocument& doc, std::string_view sheet_id) {
  // The form is checked before the document is searched, so malformed text never reaches the
  // lookup.
  if (!is_uuid_text(sheet_id)) return refuse(kNewSheetIdNotUuid);
  if (find_sheet_by_id(doc, sheet_id)) return refuse(kNewSheetIdExists);
  return {};
}

CheckResult check_insertion_anchors(const WorkbookDocument& doc, std::optional<std::string_view> before,
                                    std::optional<std::string_view> after,
                                    std::optional<std::string_view> excluded) {
  if (!anchors_match(anchor_order(doc, excluded), before, after)) return refuse(kAnchorMismatch);
  return {};
}

PositionResult resolve_insertion_index(const WorkbookDocument& doc, std::optional<std::string_view> before,
                                       std::optional<std::string_view> after,
                                       std::optional<std::string_view> excluded) {
  const std::vector<std::optional<std::string>> order = anchor_order(doc, excluded);
  // The anchors are matched first, so a mismatch is refused as in check_insertion_anchors. Then a
  // before anchor gives its own index, which the new sheet takes. An after anchor gives its index
  // plus one, so with [A, C] and after A the result is 1.
  if (!anchors_match(order, before, after)) return refuse(kAnchorMismatch);
  if (before) {
    if (const std::optional<std::size_t> at = index_in(order, *before)) return *at;
    return refuse(kAnchorMismatch);
  }
  if (after) {
    if (const std::optional<std::size_t> at = index_in(order, *after)) return *at + 1;
    return refuse(kAnchorMismatch);
  }
  return std::size_t{0};
}

CheckResult validate_cadrel_action(const WorkbookDocument& doc, const CadrelAction& action) {
  // std::visit calls the Validator overload for whichever alternative the action holds.
  return std::visit(Validator{doc}, action);
}

}  // namespace cadrel
