/*
 * Builds a fresh accessibility tree of the app on each call. Its root has four children in a fixed
 * order: the actions toolbar, the sheet tabs, the worksheet grid and the comment and chart cards.
 * Node ids come from command specs or from composed prefixes such as "cadrel.tab:" plus a sheet
 * identity. Bounds are read from the chrome and grid rects of the last layout. The worksheet lists
 * only a window of cells, taken from the grid's visible spans or from visible_window. Nothing in
 * app is changed.
 */
#include "app/access_tree.h"

#include <algorithm>

#include "app/chrome/annotation_cards.h"
#include "app/cadrel_app.h"
#include "app/frame_draw.h"
#include "grid/cell_editor.h"
#include "grid/selection.h"
#include "model/value_display.h"
#include "view/active_annotations.h"

namespace cadrel {

namespace {

using orvo::AccessNode;
using orvo::AccessRole;

// These window sizes apply only when the grid shows no cell area: 8 columns and 24 rows, centred
// on the cursor.
constexpr std::uint32_t kColumnWindow = 8;
constexpr std::uint32_t kRowWindow = 24;


// Fills role, label, description and id, while every other field keeps AccessNode's defaults. An
// empty id means the node carries none.
AccessNode node(AccessRole role, std::string label, std::string description = {}, std::string id = {}) {
  AccessNode n;
  n.role = role;
  n.label = std::move(label);
  n.description = std::move(description);
  n.id = std::move(id);
  return n;
}

// Takes label, id and description in that order, unlike node, and returns a focusable Button.
AccessNode button(std::string label, std::string id, std::string description = {}) {
  AccessNode n = node(AccessRole::Button, std::move(label), std::move(description), std::move(id));
  n.focusable = true;
  return n;
}

// Saturates at UINT32_MAX rather than wrapping when a size_t count exceeds the 32-bit position
// fields.
std::uint32_t as_position(std::size_t n) {
  return static_cast<std::uint32_t>(std::min<std::size_t>(n, UINT32_MAX));
}

// Children come in this order: the toolbar buttons that map to a node, then the formula-view
// toggle, name box, formula bar and add-sheet button. A narrow toolbar maps fewer buttons, so the
// later children shift to lower indices.
AccessNode actions_node(const CadrelApp& app) {
  AccessNode bar = node(AccessRole::Toolbar, "Spreadsheet actions");
  for (const ToolbarButton& b : app.chrome.toolbar.buttons)
    if (auto n = toolbar_access_node(b)) bar.children.push_back(std::move(*n));

  // The toggle's label names what activating it will show, so it flips with show_formulas. Its
  // bounds are the formula bar's fx rect.
  const CommandSpec& formula_view = command_spec(CommandId::FormulaView);
  AccessNode view = button(app.grid.show_formulas ? "Show calculated results" : "Show formulas",
                           std::string(formula_view.control_id), std::string(formula_view.access_description));
  view.bounds = app.chrome.formula_bar.fx_rect;
  bar.children.push_back(std::move(view));

  const CommandSpec& go_to = command_spec(CommandId::GoToCell);
  AccessNode name_box = node(AccessRole::TextField, std::string(go_to.access_label),
                             std::string(go_to.access_description), std::string(go_to.control_id));
  name_box.value = selection_reference_text(app.grid);
  name_box.bounds = app.chrome.name_box.rect;
  name_box.focusable = true;
  // Focus follows open editors: the name box is focused while its field exists, the formula bar
  // while the grid's cell editor exists.
  name_box.focused = app.chrome.name_box.field.has_value();
  bar.children.push_back(std::move(name_box));

  AccessNode formula =
      node(AccessRole::TextField, "Formula bar", "Edit the active cell's value or formula", "cadrel.formula-bar");
  formula.value = active_cell_input(app.grid);
  formula.bounds = app.chrome.formula_bar.field_rect;
  formula.focusable = true;
  formula.focused = app.grid.editor.has_value();
  bar.children.push_back(std::move(formula));

  const CommandSpec& new_sheet = command_spec(CommandId::NewSheet);
  AccessNode add = button(std::string(new_sheet.access_label), std::string(new_sheet.control_id));
  add.bounds = app.chrome.tabs.new_sheet_rect;
  bar.children.push_back(std::move(add));
  return bar;
}

// Builds one tab per sheet name, numbered 1..count, with selected marking the active sheet.
AccessNode sheets_node(const CadrelApp& app) {
  AccessNode list = node(AccessRole::TabList, "Sheets");
  const std::size_t count = app.view.sheet_names.size();
  for (std::size_t i = 0; i < count; ++i) {
    // A position without an identity has no id: an id "cadrel.tab:" would
    // name every such sheet at once.
    const std::string identity = app.sheet_id_at(i);
    AccessNode tab = node(AccessRole::Tab, app.view.sheet_names[i], {}, identity.empty() ? "" : "cadrel.tab:" + identity);
    // Starts empty and takes the rect of the last laid-out tab whose position matches. A tab with
    // no laid-out rect reports an empty one.
    tab.bounds = orvo::Rect{};
    for (const TabRect& r : app.chrome.tabs.rects)
      if (r.position == i) tab.bounds = r.rect;
    tab.position_in_set = as_position(i + 1);
    tab.set_size = as_position(count);
    tab.focusable = true;
    tab.selected = i == app.active_sheet;
    list.children.push_back(std::move(tab));
  }
  return list;
}

// The value a cell announces: its shown text, with the input beside it when
// the input differs; none for an empty text.
std::optional<std::string> cell_value_text(const GridView& grid, CellAddress cell) {
  const std::string raw = grid.cell_raw_text(cell);
  std::string shown;
  if (grid.show_formulas) {
    shown = raw;
  } else if (const CellValue* value = grid.cell_value_at(cell)) {
    if (const auto* text = std::get_if<std::string>(value)) shown = *text;
    else shown = format_cell_value(*value, grid.cell_format_at(cell));
  }
  // For example, input "=A1*2" with A1 = 5 shows "10 (input: =A1*2)". With formulas shown, shown
  // equals raw, so only the input is announced.
  std::string announced = !raw.empty() && raw != shown ? shown + " (input: " + raw + ")" : shown;
  if (announced.empty()) return std::nullopt;
  return announced;
}

AccessNode worksheet_node(const CadrelApp& app) {
  const GridView& grid = app.grid;
  // The active position may lie past the sheet names, and the grid is then labelled "Worksheet".
  const bool has_sheet = app.active_sheet < app.view.sheet_names.size();
  AccessNode sheet = node(AccessRole::Grid, has_sheet ? app.view.sheet_names[app.active_sheet] : "Worksheet");
  sheet.description = "Worksheet; selected range " + selection_reference_text(grid) + "; " +
                      std::to_string(grid.extent_columns()) + " columns by " + std::to_string(grid.extent_rows()) +
                      " rows; only the visible grid window is announced";
  sheet.value = "Active cell " + cell_address_text(grid.cursor);
  sheet.bounds = grid.grid_rect;
  sheet.focusable = true;
  sheet.busy = loading_veil_shown(app);

  PositionWindow cols, rows;
  // With a cell area, the window is the grid's visible span from first up to, but not including,
  // last. Without one, it is visible_window around the cursor.
  if (grid.grid_has_cell_area()) {
    const VisibleSpan vc = grid.visible_columns(), vr = grid.visible_rows();
    cols = {vc.first, vc.last};
    rows = {vr.first, vr.last};
  } else {
    cols = visible_window(grid.cursor.col, grid.extent_columns(), kColumnWindow);
    rows = visible_window(grid.cursor.row, grid.extent_rows(), kRowWindow);
  }

  AccessNode headers = node(AccessRole::Row, "Column headers");
  // Header cells take 1-based positions out of the sheet's full column extent, not out of the
  // window.
  for (std::uint32_t c = cols.start; c < cols.end; ++c) {
    AccessNode h = node(AccessRole::Cell, "Column " + column_letters(c));
    h.value = column_letters(c);
    h.position_in_set = c + 1;
    h.set_size = grid.extent_columns();
    headers.children.push_back(std::move(h));
  }
  sheet.children.push_back(std::move(headers));

  for (std::uint32_t r = rows.start; r < rows.end; ++r) {
    // Widened to 64 bits so that the 1-based number of row UINT32_MAX does not wrap to 0.
    AccessNode row = node(AccessRole::Row, "Row " + std::to_string(std::uint64_t{r} + 1));
    const orvo::Rect first = grid.cell_rect({cols.start, r});
    // The row spans the grid's full width and takes its height from the window's first cell in
    // that row.
    row.bounds = orvo::Rect{grid.grid_rect.x0, first.y0, grid.grid_rect.x1, first.y1};
    row.position_in_set = r + 1;
    row.set_size = grid.extent_rows();
    for (std::uint32_t c = cols.start; c < cols.end; ++c) {
      const CellAddress at{c, r};
      AccessNode cell = node(AccessRole::Cell, cell_address_text(at),
                             "Column " + column_letters(c) + ", row " + std::to_string(std::uint64_t{r} + 1));
      cell.value = cell_value_text(grid, at);
      cell.bounds = grid.cell_rect(at);
      cell.position_in_set = c + 1;
      cell.set_size = grid.extent_columns();
      cell.focused = at == grid.cursor;
      cell.selected = cell_is_selected(grid, at);
      // A row is selected when any of its announced cells is selected.
      row.selected = row.selected || cell.selected;
      row.children.push_back(std::move(cell));
    }
    sheet.children.push_back(std::move(row));
  }
  return sheet;
}

// For example, (1, 1, 3, 6) gives "B2:D7".
std::string range_text(std::uint32_t c0, std::uint32_t r0, std::uint32_t c1, std::uint32_t r1) {
  return cell_address_text(c0, r0) + ":" + cell_address_text(c1, r1);
}

AccessNode annotations_node(const CadrelApp& app) {
  AccessNode group = node(AccessRole::Group, "Comments and charts");
  // Without loaded annotations the group is still present but empty, so the root keeps four
  // children.
  if (!app.view.annotations) return group;
  for (const SheetChart& chart : app.view.annotations->charts) {
    const std::string id = "cadrel.annotation:chart:" + chart.id;
    AccessNode n = node(AccessRole::Annotation, chart.title + " chart",
                        range_text(chart.c0, chart.r0, chart.c1, chart.r1) +
                            "; open, edit, or delete from the chart card",
                        id);
    // Verbs are the card id plus a suffix: ":open", ":edit" and ":delete" for charts, plus
    // ":reply" and ":toggle" for comments.
    n.children.push_back(button("Open chart range", id + ":open"));
    n.children.push_back(button("Edit chart", id + ":edit", "Current value: " + chart_edit_text(chart)));
    n.children.push_back(button("Delete chart", id + ":delete"));
    group.children.push_back(std::move(n));
  }
  for (const CommentThread& thread : app.view.annotations->comments) {
    const std::string id = "cadrel.annotation:comment:" + thread.id;
    AccessNode n = node(AccessRole::Annotation, "Comment by " + thread.author,
                        thread.body + "; " + std::to_string(thread.replies.size()) + " replies; " +
                            (thread.resolved ? "resolved" : "open"),
                        id);
    n.children.push_back(button("Reply to comment", id + ":reply"));
    AccessNode edit = button("Edit comment", id + ":edit");
    edit.value = thread.body;
    n.children.push_back(std::move(edit));
    n.children.push_back(button("Open comment anchor", id + ":open"));
    n.children.push_back(button("Delete comment", id + ":delete"));
    // The toggle label offers the opposite of the thread's current resolved state.
    n.children.push_back(button(thread.resolved ? "Reopen comment" : "Resolve comment", id + ":toggle"));
    group.children.push_back(std::move(n));
  }
  return group;
}

}  // namespace

// Example: active 100, count 200, window 24 gives centred 100 − 12 = 88, which lies within [0,
// 176], so the result is {88, 112}. Active 900, count 48, window 8 clamps active to 47; 47 − 4 =
// 43 is past 40, so the result is {40, 48}. Signed arithmetic lets a start below 0 clamp to 0.
PositionWindow visible_window(std::uint32_t active, std::uint32_t count, std::uint32_t window) {
  if (count == 0) return {};
  const std::uint32_t w = std::min(window, count);
  const std::int64_t centred = std::int64_t{std::min(active, count - 1)} - std::int64_t{w / 2};
  const std::uint32_t start = static_cast<std::uint32_t>(std::clamp<std::int64_t>(centred, 0, count - w));
  return {start, start + w};
}

// Menu numbers 1 to 3 get fixed labels and ids. Any other button is described by its command's
// spec, and a button with neither yields no node. Each node takes the button's rect as its bounds.
std::optional<AccessNode> toolbar_access_node(const ToolbarButton& b) {
  auto make = [&](std::string label, std::string description, std::string id) {
    AccessNode n = button(std::move(label), std::move(id), std::move(description));
    n.bounds = b.rect;
    return n;
  };
  switch (b.menu) {
    case 1: return make("File menu", "Open file and interchange actions", "cadrel.toolbar.file");
    case 2: return make("Format menu", "Apply a number or text format to the selection", "cadrel.toolbar.format");
    case 3:
      return make("More sheet actions", "Open AutoSum, document settings, and formula-view actions",
                  "cadrel.toolbar.more");
    default: break;
  }
  if (!b.command) return std::nullopt;
  const CommandSpec& spec = command_spec(*b.command);
  return make(std::string(spec.access_label), std::string(spec.access_description), std::string(spec.control_id));
}

// The root is focusable, and its children are built in the fixed order that callers index by
// position.
AccessNode build_access_tree(const CadrelApp& app) {
  AccessNode root = node(AccessRole::Application, "Spreadsheet", "Editable workbook with formula bar and sheet tabs");
  root.focusable = true;
  root.children.push_back(actions_node(app));
  root.children.push_back(sheets_node(app));
  root.children.push_back(worksheet_node(app));
  root.children.push_back(annotations_node(app));
  return root;
}

}  // namespace cadrel
