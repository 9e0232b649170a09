#include "app/clipboard.h"

#include <algorithm>

#include "actions/action_builders.h"
#include "actions/cell_write_check.h"
#include "app/cadrel_app.h"
#include "app/commands/action_dispatch.h"
#include "app/document_sync.h"
#include "formula/reference_rewrite.h"
#include "grid/selection.h"
#include "model/typed_input.h"
#include "model/value_display.h"

namespace cadrel {

namespace {

// The writes of one paste in the order they are listed: tile by tile, each
// row by row. No path lists a cell twice.
using Writes = std::vector<CellInput>;

constexpr std::string_view kPastTheGrid = "That would reach past the edge of the grid";

std::uint32_t saturating_add(std::uint32_t a, std::uint64_t b) {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{a} + b, UINT32_MAX));
}

void put(Writes& writes, std::uint32_t col, std::uint32_t row, std::string raw, NumberFormat format) {
  writes.push_back(CellInput{{col, row}, std::move(raw), format});
}

orvo::Expected<void, orvo::ActionError> dispatch_writes(CadrelApp& app, orvo::State& state, std::size_t position,
                                                        std::string_view identity, Writes writes) {
  return dispatch_cadrel_action(app, state, CadrelAction(set_cells_action(position, identity, std::move(writes))));
}

// A sheet's current inputs and formats as the view shows them (formats
// inferred for formulas included, as a copy takes them), on whichever sheet
// it is.
struct ShownCells {
  const CellInputMap* raw = nullptr;
  const CellFormatMap* formats = nullptr;
};
ShownCells shown_cells(const CadrelApp& app, std::string_view identity) {
  if (identity == app.grid.sheet_identity) return {&app.grid.raw_inputs(), &app.grid.formats()};
  for (const SheetSearchEntry& entry : app.view.sheet_entries)
    if (entry.identity == identity && entry.position < app.view.evaluations.size() &&
        app.view.evaluations[entry.position]) {
      const SheetEvaluation& sheet = *app.view.evaluations[entry.position];
      return {&sheet.raw(), &sheet.display_formats};
    }
  return {};
}

std::optional<std::size_t> sheet_position(const CadrelApp& app, std::string_view identity) {
  for (const SheetSearchEntry& entry : app.view.sheet_entries)
    if (entry.identity == identity) return entry.position;
  return std::nullopt;
}

std::uint64_t overlap(std::uint64_t a0, std::uint64_t a1, std::uint64_t b0, std::uint64_t b1) {
  const std::uint64_t lo = std::max(a0, b0), hi = std::min(a1, b1);
  return hi >= lo ? hi - lo + 1 : 0;
}

void paste_internal(CadrelApp& app, orvo::State& state, InternalClipboard clip, std::uint32_t c0, std::uint32_t r0,
                    const CellRange& bounds) {
  const std::uint64_t rows = clip.cells.size();
  const std::uint64_t cols = rows ? clip.cells.front().size() : 0;
  if (rows == 0 || cols == 0) {
    app.clipboard.internal = std::move(clip);
    return;
  }
  const std::uint64_t w = std::uint64_t{bounds.c1} - bounds.c0 + 1, h = std::uint64_t{bounds.r1} - bounds.r0 + 1;
  const std::uint64_t across = !clip.cut && w > cols ? (w + cols - 1) / cols : 1;
  const std::uint64_t down = !clip.cut && h > rows ? (h + rows - 1) / rows : 1;
  const std::uint64_t last_col = c0 + across * cols - 1, last_row = r0 + down * rows - 1;
  const std::string active = app.sheet_id_at(app.active_sheet);
  const bool same_sheet = clip.sheet == active;

  // Count and bound the writes before listing any.
  std::uint64_t count = across * down * rows * cols;
  if (clip.cut && same_sheet)
    count += rows * cols - overlap(clip.origin.col, clip.origin.col + cols - 1, c0, last_col) *
                               overlap(clip.origin.row, clip.origin.row + rows - 1, r0, last_row);
  auto refuse = [&](std::string message) {
    app.chrome.bubble.show_status(std::move(message));
    app.clipboard.internal = std::move(clip);
    app.env.repaint = true;
  };
  if (count > kMaxWritesPerAction) return refuse(std::string(kTooManyCells));
  if (last_col >= kGridColumns || last_row >= kGridRows) return refuse(std::string(kPastTheGrid));

  // Every cut cell returns to empty and General on its own sheet, row by
  // row, but only where it still holds what was cut (input and format): a
  // cell edited since keeps the edit. On the same sheet the pasted cells win
  // where the two overlap, so such a cell is written once, pasted.
  Writes clears;
  if (clip.cut) {
    const ShownCells now = shown_cells(app, clip.sheet);
    for (std::uint64_t i = 0; i < rows; ++i)
      for (std::uint64_t j = 0; j < cols; ++j) {
        const InternalClipboard::Cell& cut = clip.cells[i][j];
        if (cut.raw.empty() && cut.format.is_general()) continue;  // nothing was there
        const CellAddress at{saturating_add(clip.origin.col, j), saturating_add(clip.origin.row, i)};
        if (same_sheet && c0 <= at.col && at.col <= last_col && r0 <= at.row && at.row <= last_row) continue;
        const std::string* raw = now.raw ? now.raw->find(at) : nullptr;
        const NumberFormat* format = now.formats ? now.formats->find(at) : nullptr;
        if ((raw ? *raw : std::string()) == cut.raw && (format ? *format : NumberFormat::general()) == cut.format)
          put(clears, at.col, at.row, std::string(), NumberFormat::general());
      }
  }
  Writes writes = same_sheet ? clears : Writes{};
  CellAddress last{c0, r0};
  for (std::uint64_t ty = 0; ty < down; ++ty)
    for (std::uint64_t tx = 0; tx < across; ++tx)
      for (std::uint64_t i = 0; i < rows; ++i)
        for (std::uint64_t j = 0; j < cols; ++j) {
          const InternalClipboard::Cell& cell = clip.cells[i][j];
          const std::uint32_t col = saturating_add(c0, tx * cols + j), row = saturating_add(r0, ty * rows + i);
          const std::int64_t dc = std::int64_t{c0} - clip.origin.col + static_cast<std::int64_t>(tx * cols);
          const std::int64_t dr = std::int64_t{r0} - clip.origin.row + static_cast<std::int64_t>(ty * rows);
          put(writes, col, row, clip.cut ? cell.raw : offset_formula_references(cell.raw, dc, dr), cell.format);
          last = {col, row};
        }
  auto done = dispatch_writes(app, state, app.active_sheet, active, std::move(writes));
  if (!done) return refuse(done.error().text());
  if (clip.cut && !same_sheet && !clears.empty()) {
    if (std::optional<std::size_t> position = sheet_position(app, clip.sheet))
      (void)dispatch_writes(app, state, *position, clip.sheet, std::move(clears));
  }
  if (!clip.cut) app.clipboard.internal = std::move(clip);
  select_range(app.grid, {c0, r0, last.col, last.row});
  sync_from_document(app, state.document);
  app.chrome.bubble.show_status("Pasted into " + selection_reference_text(app.grid));
}

// The quoted field that starts at text[at] (a double quote), as spreadsheets
// put a cell holding a tab, a line break or a quote on the clipboard: up to
// its closing quote, across tabs and line breaks, with "" read as one quote;
// what follows the closing quote up to the next tab or line break belongs
// to the field too. Nothing when the quote is never closed: the field is
// then read as plain text.
std::optional<std::string> quoted_field(std::string_view text, std::size_t& at) {
  std::string field;
  std::size_t i = at + 1;
  for (;; ++i) {
    if (i >= text.size()) return std::nullopt;
    if (text[i] != '"') {
      field.push_back(text[i]);
    } else if (i + 1 < text.size() && text[i + 1] == '"') {
      field.push_back('"');
      ++i;
    } else {
      break;
    }
  }
  const std::size_t end = std::min(text.find_first_of("\t\n", i + 1), text.size());
  field.append(text.substr(i + 1, end - i - 1));
  at = end;
  return field;
}

// The clipboard's text as lines of fields: split at tabs and line feeds,
// except inside a field that begins with a double quote. Stops after the
// field past `max_fields`, so that a huge paste is refused without being
// held field by field.
std::vector<std::vector<std::string>> clipboard_fields(std::string_view text, std::uint64_t max_fields) {
  std::vector<std::vector<std::string>> lines(1);
  std::uint64_t fields = 0;
  for (std::size_t at = 0; fields++ <= max_fields;) {
    std::optional<std::string> quoted = at < text.size() && text[at] == '"' ? quoted_field(text, at) : std::nullopt;
    if (!quoted) {
      const std::size_t end = std::min(text.find_first_of("\t\n", at), text.size());
      quoted = std::string(text.substr(at, end - at));
      at = end;
    }
    lines.back().push_back(std::move(*quoted));
    if (at >= text.size()) break;
    if (text[at] == '\n') lines.emplace_back();
    ++at;
  }
  return lines;
}

void paste_text(CadrelApp& app, orvo::State& state, std::string text, std::uint32_t c0, std::uint32_t r0) {
  std::erase(text, '\r');
  if (!text.empty() && text.back() == '\n') text.pop_back();
  if (text.empty()) {
    app.chrome.bubble.show_status("Clipboard is empty");
    return;
  }
  const std::vector<std::vector<std::string>> lines = clipboard_fields(text, kMaxWritesPerAction);
  std::uint64_t count = 0, widest = 0;
  for (const std::vector<std::string>& fields : lines) {
    count += fields.size();
    widest = std::max<std::uint64_t>(widest, fields.size());
  }
  if (count > kMaxWritesPerAction) {
    app.chrome.bubble.show_status(std::string(kTooManyCells));
    return;
  }
  if (c0 + widest - 1 >= kGridColumns || r0 + lines.size() - 1 >= kGridRows) {
    app.chrome.bubble.show_status(std::string(kPastTheGrid));
    return;
  }
  // Every field has a cell of its own: no merging needed.
  const Currency currency = app.default_currency();
  std::vector<CellInput> inputs;
  inputs.reserve(count);
  for (std::size_t i = 0; i < lines.size(); ++i)
    for (std::size_t j = 0; j < lines[i].size(); ++j) {
      const std::uint32_t col = saturating_add(c0, j), row = saturating_add(r0, i);
      if (lines[i][j].empty()) {
        inputs.push_back(CellInput{{col, row}, std::string(), NumberFormat::general()});
      } else {
        TypedInput typed = parse_typed_input(lines[i][j], currency);
        inputs.push_back(CellInput{{col, row}, std::move(typed.raw), typed.number_format});
      }
    }
  auto done = dispatch_writes(app, state, app.active_sheet, app.sheet_id_at(app.active_sheet), std::move(inputs));
  if (!done) {
    app.chrome.bubble.show_status(done.error().text());
    return;
  }
  select_range(app.grid, {c0, r0, saturating_add(c0, lines.back().size() - 1), saturating_add(r0, lines.size() - 1)});
  sync_from_document(app, state.document);
  app.chrome.bubble.show_status("Pasted into " + selection_reference_text(app.grid));
}

}  // namespace

void copy_selection(CadrelApp& app, bool cut) {
  const GridView& grid = app.grid;
  const auto [c0, r0, c1, r1] = selection_bounds(grid);
  const std::uint64_t count = (std::uint64_t{c1} - c0 + 1) * (std::uint64_t{r1} - r0 + 1);
  app.env.repaint = true;
  if (count > kMaxCopyCells) {
    app.chrome.bubble.show_status(std::string(kTooManyCells));
    return;
  }
  InternalClipboard clip;
  clip.origin = {c0, r0};
  clip.cut = cut;
  clip.sheet = app.sheet_id_at(app.active_sheet);
  for (std::uint32_t row = r0;; ++row) {
    std::vector<InternalClipboard::Cell>& cells = clip.cells.emplace_back();
    for (std::uint32_t col = c0;; ++col) {
      const NumberFormat format = grid.cell_format_at({col, row});
      cells.push_back({grid.cell_raw_text({col, row}), format});
      if (col != c0) clip.text.push_back('\t');
      if (const CellValue* value = grid.cell_value_at({col, row})) {
        std::string shown = format_cell_value(*value, format);
        std::replace_if(shown.begin(), shown.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
        clip.text += shown;
      }
      if (col == c1) break;
    }
    if (row == r1) break;
    clip.text.push_back('\n');
  }
  app.clipboard.system->clipboard_copy(clip.text);
  app.clipboard.internal = std::move(clip);
  const std::string label = cut ? "Cut" : "Copied";
  app.chrome.bubble.show_status(grid.extra_ranges.empty()
                           ? label + " " + selection_reference_text(grid)
                           : label + " bounding range " + cell_address_text(c0, r0));
}

void paste_into_selection(CadrelApp& app, orvo::State& state) {
  const CellRange bounds = selection_bounds(app.grid);
  std::optional<std::string> system = app.clipboard.system->clipboard_paste();
  app.env.repaint = true;
  if (app.clipboard.internal && (!system || *system == app.clipboard.internal->text)) {
    InternalClipboard clip = std::move(*app.clipboard.internal);
    app.clipboard.internal.reset();
    paste_internal(app, state, std::move(clip), bounds.c0, bounds.r0, bounds);
    return;
  }
  if (!system) {
    app.chrome.bubble.show_status("Clipboard is empty");
    return;
  }
  paste_text(app, state, std::move(*system), bounds.c0, bounds.r0);
}

}  // namespace cadrel
