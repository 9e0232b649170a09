/*
 * Builds each action record from caller values. Every text that enters a record passes through
 * owned_text or repair_in_place, so it ends as valid UTF-8. Number formats become key texts
 * through number_format_option_key or format_key_text. Actions that create a sheet, chart, comment
 * or reply get an identity from new_identity. chart_edit_action is the one builder that parses: it
 * splits the editor text into three trimmed pieces, reads the range corners and the case-folded
 * kind, and orders the corners before building a PutChart.
 */
#include "actions/action_builders.h"

#include <algorithm>
#include <utility>

#include "actions/identity.h"
#include "model/cell_address.h"
#include "model/unicode.h"
#include "runtime/base/ascii.h"

namespace cadrel {

namespace {

// Outside text as a record holds it: valid UTF-8.
std::string owned_text(std::string_view text) { return repair_utf8(text); }

// Overload for rvalues: a valid string is moved into the record without a copy, and only an
// invalid one costs a repaired copy. Calls that pass std::move(text), as cell_write_from_input
// does, select this one.
std::string owned_text(std::string&& text) {
  if (is_valid_utf8(text)) return std::move(text);
  return repair_utf8(text);
}

// Assigns only when a repair is needed, so valid imported text keeps its own buffer.
void repair_in_place(std::string& text) {
  if (!is_valid_utf8(text)) text = repair_utf8(text);
}


}  // namespace

// No format stays no format, so a write built from an unformatted input carries no fmt. A General
// format still yields its key through format_key_text, as the test's "general" shows.
std::optional<std::string> number_format_option_key(std::optional<NumberFormat> format) {
  if (!format) return std::nullopt;
  return format_key_text(*format);
}

CellWrite cell_write_from_input(CellInput input) {
  // The text goes through the rvalue owned_text, so a valid input is moved, not copied.
  return CellWrite{input.cell.col, input.cell.row, owned_text(std::move(input.text)), number_format_option_key(input.format)};
}

SetCell set_cell_action(std::uint64_t sheet, std::string_view sheet_id, CellAddress cell, std::string_view input,
                        std::optional<NumberFormat> format) {
  return SetCell{sheet, owned_text(sheet_id), cell.col, cell.row, owned_text(input), number_format_option_key(format)};
}

SetCells set_cells_action(std::uint64_t sheet, std::string_view sheet_id, std::vector<CellInput> inputs) {
  // Writes keep input order, and nothing here checks bounds, repeats or count;
  // validate_cell_writes does that later.
  SetCells action{sheet, owned_text(sheet_id), {}};
  action.cells.reserve(inputs.size());
  for (CellInput& input : inputs) action.cells.push_back(cell_write_from_input(std::move(input)));
  return action;
}

SetFormats set_formats_action(std::uint64_t sheet, std::string_view sheet_id, std::span<const FormatInput> inputs) {
  // Key texts come from format_key_text rather than from outside, so only the sheet id needs
  // repair.
  SetFormats action{sheet, owned_text(sheet_id), {}};
  action.cells.reserve(inputs.size());
  for (const FormatInput& input : inputs) {
    action.cells.push_back(FormatWrite{input.cell.col, input.cell.row, format_key_text(input.format)});
  }
  return action;
}

AddSheet add_sheet_action(std::string_view name) { return AddSheet{owned_text(name), new_identity()}; }

RenameSheet rename_sheet_action(std::uint64_t sheet, std::string_view sheet_id, std::string_view name) {
  return RenameSheet{sheet, owned_text(sheet_id), owned_text(name)};
}

DuplicateSheet duplicate_sheet_action(std::uint64_t sheet, std::string_view sheet_id) {
  return DuplicateSheet{sheet, owned_text(sheet_id), new_identity()};
}

ImportSheets import_cadrel_action(std::vector<ImportedSheet> sheets) {
  // Only the sheet names and the cells' raw texts are repaired; sheet_id and fmt are kept as
  // given.
  for (ImportedSheet& sheet : sheets) {
    repair_in_place(sheet.name);
    for (CellWrite& cell : sheet.cells) repair_in_place(cell.raw);
  }
  return ImportSheets{std::move(sheets)};
}

PutChart put_chart_action(std::uint64_t sheet, std::string_view sheet_id, std::string_view title, ChartKind kind,
                          CellRange source) {
  // Corners are copied as given, so c0 may exceed c1; only chart_edit_action puts them in order.
  return PutChart{sheet,
                  owned_text(sheet_id),
                  new_identity(),
                  owned_text(title),
                  std::string(chart_kind_text(kind)),
                  source.c0,
                  source.r0,
                  source.c1,
                  source.r1};
}

std::optional<PutChart> chart_edit_action(std::uint64_t sheet, std::string_view sheet_id, std::string_view chart_id,
                                          std::string_view text) {
  // `repaired` owns the bytes that every piece views, so it must outlive `pieces`; the title is
  // copied out of it below.
  const std::string repaired = owned_text(text);
  std::vector<std::string_view> pieces;
  std::string_view rest = repaired;
  // Splits on every '|': text with k bars yields k+1 pieces. The empty text therefore gives one
  // empty piece and fails the count of three.
  for (;;) {
    const std::size_t bar = rest.find('|');
    pieces.push_back(trim_white_space(rest.substr(0, bar)));
    if (bar == std::string_view::npos) break;
    rest.remove_prefix(bar + 1);
  }
  if (pieces.size() != 3) return std::nullopt;

  const std::string_view range = pieces[2];
  const std::size_t colon = range.find(':');
  const std::optional<CellAddress> first = parse_cell_address(range.substr(0, colon));
  // A range without ':' uses its one address for both corners, so "C3" gives 2,2,2,2. "A1:" has an
  // empty second half, which does not parse.
  const std::optional<CellAddress> second =
      colon == std::string_view::npos ? first : parse_cell_address(range.substr(colon + 1));
  if (!first || !second) return std::nullopt;

  std::string type(pieces[1]);
  // chart_kind_from_text matches only the lower-case names, so the type is folded first: "Column"
  // becomes "column".
  std::transform(type.begin(), type.end(), type.begin(), orvo::ascii_lower);
  const std::optional<ChartKind> kind = chart_kind_from_text(type);
  if (!kind) return std::nullopt;

  // Corners are ordered per axis. For example, "b5:A1" gives first (1,4) and second (0,0), and is
  // stored as 0,0,1,4.
  return PutChart{sheet,
                  owned_text(sheet_id),
                  owned_text(chart_id),
                  std::string(pieces[0]),
                  std::string(chart_kind_text(*kind)),
                  std::min(first->col, second->col),
                  std::min(first->row, second->row),
                  std::max(first->col, second->col),
                  std::max(first->row, second->row)};
}

PutComment put_comment_action(std::uint64_t sheet, std::string_view sheet_id, CellRange anchor,
                              std::string_view author, std::string_view body) {
  return PutComment{sheet,    owned_text(sheet_id), new_identity(),     anchor.c0,       anchor.r0,
                    anchor.c1, anchor.r1,           owned_text(author), owned_text(body)};
}

ReplyComment reply_comment_action(std::uint64_t sheet, std::string_view sheet_id, std::string_view comment_id,
                                  std::string_view author, std::string_view body) {
  // comment_id names the comment being answered, while reply_id is a fresh identity for the reply
  // itself.
  return ReplyComment{sheet,        owned_text(sheet_id), owned_text(comment_id), new_identity(),
                      owned_text(author), owned_text(body)};
}

EditComment edit_comment_action(std::uint64_t sheet, std::string_view sheet_id, std::string_view comment_id,
                                std::string_view body) {
  return EditComment{sheet, owned_text(sheet_id), owned_text(comment_id), owned_text(body)};
}

}  // namespace cadrel
