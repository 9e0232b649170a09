/*
 * Holds the palette's entries, filter text, highlight and pending request, turns keys, typed text
 * and presses into edits or a chosen request, and draws the panel. visible() rebuilds the filtered
 * list from entries_ and query_ on every call, and highlighted_ and first_row_ index that filtered
 * list, not entries_. draw records row_rects_, and press hits against them, so a press lands on
 * the rows of the last draw. Picking an entry that has a parameter copies it into argument_, and
 * input then edits that copy until Enter builds the request; take_request hands the request out
 * once.
 */
#include "runtime/ui/command_palette.h"

#include <algorithm>
#include <utility>

#include "runtime/base/ascii.h"
#include "runtime/draw/painting.h"
#include "runtime/ui/edit_core.h"

namespace orvo {

namespace {

bool contains_ignoring_case(std::string_view text, std::string_view word) {
  // The word may sit anywhere in the text, with each byte pair compared through ascii_lower:
  // "LETE" is found in "Delete sheet".
  auto it = std::search(text.begin(), text.end(), word.begin(), word.end(),
                        [](char a, char b) { return ascii_lower(a) == ascii_lower(b); });
  return it != text.end();
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// An empty or all-space query checks no word, so every entry matches. For "  DELETE budget " the
// words are "DELETE", found in the label "Delete sheet", and "budget", found in the resource label
// "Budget". Each word may hit either label on its own.
bool matches(const CommandEntry& entry, std::string_view query) {
  std::size_t at = 0;
  while (at < query.size()) {
    while (at < query.size() && is_space(query[at])) ++at;
    std::size_t end = at;
    while (end < query.size() && !is_space(query[end])) ++end;
    // Trailing white space leaves at == end, and that empty word is skipped rather than searched.
    if (end > at) {
      std::string_view word = query.substr(at, end - at);
      if (!contains_ignoring_case(entry.label, word) && !contains_ignoring_case(entry.resource_label, word))
        return false;
    }
    at = end;
  }
  return true;
}

}  // namespace

CommandEntry CommandEntry::from_flat_action(const FlatAction& flat) {
  // The aggregate follows CommandEntry's member order, and argument starts empty for the
  // application to prefill.
  return CommandEntry{flat.resource_id,      flat.resource_label,           flat.action.action_id,
                      flat.action.label,     flat.action.kind,              flat.action.parameter,
                      flat.action.is_destructive, std::string()};
}

ActionArgs CommandEntry::args() const {
  ActionArgs args;
  // An entry without a parameter yields no values. A required parameter is passed even when its
  // argument is empty; only an optional one left empty is dropped.
  if (parameter && !(parameter->optional && argument.empty())) args.values.emplace(parameter->key, argument);
  return args;
}

// Leaves open_, the argument prompt and first_row_ as they are.
void CommandPalette::clear() {
  entries_.clear();
  query_.clear();
  highlighted_ = 0;
}

void CommandPalette::push(CommandEntry entry) { entries_.push_back(std::move(entry)); }

void CommandPalette::open() {
  // Entries and any request not yet taken survive reopening.
  query_.clear();
  highlighted_ = 0;
  first_row_ = 0;
  argument_.reset();
  open_ = true;
}

void CommandPalette::close() {
  // Query and highlight are kept here; open() is what resets them.
  open_ = false;
  argument_.reset();
}

void CommandPalette::set_query(std::string query) {
  query_ = std::move(query);
  // The filtered list changes with the query, so the old index could point past its end or at
  // another entry.
  highlighted_ = 0;
  first_row_ = 0;
}

std::vector<std::size_t> CommandPalette::visible() const {
  std::vector<std::size_t> rows;
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (matches(entries_[i], query_)) rows.push_back(i);
  return rows;
}

void CommandPalette::move_highlight(int delta) {
  std::size_t count = visible().size();
  if (count == 0) {
    highlighted_ = 0;
    return;
  }
  // The sum is widened to signed so that going below zero clamps to 0 instead of wrapping. With
  // three rows, 0 + -1 gives 0 and 0 + 5 gives 2.
  auto next = static_cast<long long>(highlighted_) + delta;
  highlighted_ = static_cast<std::size_t>(std::clamp<long long>(next, 0, static_cast<long long>(count) - 1));
}

bool CommandPalette::choose(std::size_t row) {
  std::vector<std::size_t> rows = visible();
  // `row` indexes visible(), not entries_. A parameter is not asked for here: the entry's
  // prefilled argument goes straight into the request. Any request not yet taken is overwritten.
  if (row >= rows.size()) return false;
  const CommandEntry& chosen = entries_[rows[row]];
  request_ = PaletteRequest{chosen.resource_id, chosen.action_id, chosen.args()};
  open_ = false;
  return true;
}

void CommandPalette::open_action_argument(CommandEntry entry) {
  // The query is not cleared, so Escape from the prompt returns to the same filtered list.
  argument_ = std::move(entry);
  open_ = true;
}

namespace {

std::string without_last_char(std::string text) {
  // Cuts at the byte offset of the character before the last one counted by chars_before. Empty
  // text is returned untouched, which keeps the minus one from going below zero.
  if (!text.empty()) text.resize(byte_offset_of_char(text, chars_before(text, text.size()) - 1));
  return text;
}

// With Ctrl or Super held, a key's text is a shortcut, not typing, so it does not reach the
// filter.
bool shortcut(std::uint32_t modifiers) { return (modifiers & (kModCtrl | kModSuper)) != 0; }

}  // namespace

bool CommandPalette::handle(const InputEvent& event) {
  // While open, every key event is taken, releases and unused keys included. Only other event
  // kinds fall through with false.
  if (!open_) return false;
  // While the prompt is up, edits go to the copied entry's argument; otherwise they go through
  // set_query, so the highlight resets.
  auto edit = [&](std::string_view typed, bool erase) {
    if (argument_) argument_->argument = erase ? without_last_char(argument_->argument) : argument_->argument + std::string(typed);
    else set_query(erase ? without_last_char(query_) : query_ + std::string(typed));
  };
  if (const auto* typed = std::get_if<TextEvent>(&event)) {
    edit(typed->text, false);
    return true;
  }
  const auto* key = std::get_if<KeyEvent>(&event);
  if (!key) return false;
  if (!key->pressed) return true;
  if (key->key == "Escape") {
    // Escape closes in two steps: first it leaves the prompt, then it closes the palette.
    if (argument_) argument_.reset();
    else close();
  } else if (key->key == "Enter") {
    if (argument_) {
      // The request comes from the edited copy. close() also drops argument_.
      request_ = PaletteRequest{argument_->resource_id, argument_->action_id, argument_->args()};
      close();
    } else {
      const std::vector<std::size_t> rows = visible();
      if (highlighted_ < rows.size()) {
        const CommandEntry& chosen = entries_[rows[highlighted_]];
        // The prompt gets a copy, so typing never changes the stored entry's prefilled argument.
        // With no visible rows, Enter does nothing.
        if (chosen.parameter) open_action_argument(chosen);
        else choose(highlighted_);
      }
    }
  } else if (key->key == "ArrowDown" && !argument_) {
    move_highlight(1);
  } else if (key->key == "ArrowUp" && !argument_) {
    move_highlight(-1);
  } else if (key->key == "Backspace") {
    edit({}, true);
  } else if (!key->text.empty() && !shortcut(key->modifiers)) {
    edit(key->text, false);
  }
  return true;
}

// A press outside the panel closes it, even from the prompt. A press inside it while the prompt is
// up is ignored.
void CommandPalette::press(Point at, const Rect& panel) {
  if (!panel.contains(at)) {
    close();
    return;
  }
  if (argument_) return;
  for (const auto& [rect, row] : row_rects_) {
    if (!rect.contains(at)) continue;
    const std::vector<std::size_t> rows = visible();
    // Rows come from the last draw; a row no longer visible after a filter change is ignored.
    if (row >= rows.size()) return;
    highlighted_ = row;
    if (entries_[rows[row]].parameter) open_action_argument(entries_[rows[row]]);
    else choose(row);
    return;
  }
}

namespace {

// Unscaled sizes, multiplied by theme.ui_scale wherever they are used.
constexpr double kPaletteWidth = 560.0;
constexpr double kRowHeight = 30.0;
constexpr double kFieldHeight = 40.0;

}  // namespace

Size CommandPalette::desired_size(const Theme& theme, Size available) const {
  // With scale 1, available width 500 and space_lg 16: min(560, 468) gives 468. The floor of 1
  // keeps a tiny window from giving a zero or negative width.
  const double width = std::max(std::min(kPaletteWidth * theme.ui_scale, available.width - 2.0 * theme.space_lg), 1.0);
  // The prompt draws two lines (title and help); the list draws at most kPaletteRows.
  std::size_t rows = argument_ ? 2 : std::min(visible().size(), kPaletteRows);
  if (rows == 0) rows = 1;  // the "No matching commands" line
  // Padding above the field, below it and under the rows. With space_sm 8, scale 1 and three rows:
  // 16 + 40 + 8 + 90 = 154.
  const double height = 2.0 * theme.space_sm + kFieldHeight * theme.ui_scale + theme.space_sm +
                        static_cast<double>(rows) * kRowHeight * theme.ui_scale;
  return {width, height};
}

// Not const: it scrolls first_row_ and refills row_rects_, which press depends on.
void CommandPalette::draw(Scene& scene, TextRenderer& text, const Theme& theme, const Rect& panel) {
  const Colors& c = theme.colors;
  chrome::shell::panel_shadow(scene, panel, theme.card_radius, theme);
  chrome::shell::panel_ground(scene, panel, theme.card_radius, theme);
  chrome::shell::panel_border(scene, panel, theme.card_radius, theme);
  const double pad = theme.space_sm;
  const Rect field{panel.x0 + pad, panel.y0 + pad, panel.x1 - pad, panel.y0 + pad + kFieldHeight * theme.ui_scale};
  surface::card(scene, field, theme.control_radius, c.background);
  scene.stroke_rounded_rect({field.x0 + 1.0, field.y0 + 1.0, field.x1 - 1.0, field.y1 - 1.0},
                            std::max(theme.control_radius - 1.0, 0.0), c.accent, Stroke::solid(2.0));
  const TextStyle input = TextRenderer::renderer_input_style(theme.input);
  const double input_line = text.measure_style("Ag", input).height;
  const double body_line = text.measure_style("Ag", TextRenderer::renderer_input_style(theme.body)).height;
  const double ty = field.y0 + (field.height() - input_line) / 2.0;
  const std::string& typed = argument_ ? argument_->argument : query_;
  scene.push_clip(field);
  // The placeholder shows only for an empty filter; an empty argument in the prompt shows just the
  // caret.
  if (typed.empty() && !argument_)
    text.draw_text(scene, Affine::translate(field.x0 + pad, ty), "Type a command…", theme.input, c.faint_text);
  else
    text.draw_text(scene, Affine::translate(field.x0 + pad, ty), typed, theme.input, c.text);
  const double caret = field.x0 + pad + (typed.empty() ? 0.0 : text.measure_style(typed, input).width);
  scene.stroke_line({caret, ty}, {caret, ty + input_line}, c.accent, Stroke::solid(1.5));
  scene.pop_clip();

  // The prompt and the empty list return before any row is recorded, so a press then finds nothing
  // to choose.
  row_rects_.clear();
  const double row_h = kRowHeight * theme.ui_scale;
  double y = field.y1 + pad;
  // Draws one label centred vertically in a row-height band and moves y down by a row.
  auto line = [&](std::string_view label, float size, Color colour) {
    text.draw_text(scene, Affine::translate(panel.x0 + 2.0 * pad, y + (row_h - body_line) / 2.0), label, size, colour);
    y += row_h;
  };
  scene.push_clip(panel);
  if (argument_) {
    std::string title = argument_->label;
    if (argument_->parameter) title += ": " + argument_->parameter->title;
    line(title, theme.body, c.text);
    if (argument_->parameter) line(argument_->parameter->help, theme.caption, c.muted_text);
    // The clip is popped before each early return to keep pushes and pops balanced.
    scene.pop_clip();
    return;
  }
  const std::vector<std::size_t> rows = visible();
  if (rows.empty()) {
    line("No matching commands", theme.body, c.muted_text);
    scene.pop_clip();
    return;
  }
  // The highlighted row stays inside the drawn window of rows.
  if (highlighted_ < first_row_) first_row_ = highlighted_;
  // With highlighted_ 12, first_row_ 0 and 10 rows, first_row_ becomes 3 and rows 3 to 12 are
  // drawn.
  if (highlighted_ >= first_row_ + kPaletteRows) first_row_ = highlighted_ + 1 - kPaletteRows;
  if (first_row_ >= rows.size()) first_row_ = 0;
  const std::size_t last = std::min(rows.size(), first_row_ + kPaletteRows);
  for (std::size_t row = first_row_; row < last; ++row) {
    const CommandEntry& entry = entries_[rows[row]];
    const Rect rect{panel.x0 + pad, y, panel.x1 - pad, y + row_h};
    // Stores the visible-row index, the same index that press and choose take.
    row_rects_.emplace_back(rect, row);
    const chrome::shell::SelectionTier tier = chrome::shell::selection_tier(row == highlighted_, false);
    if (tier.fill_alpha > 0.0f)
      scene.fill_rounded_rect({rect.x0, rect.y0 + 2.0, rect.x1, rect.y1 - 2.0}, theme.control_radius,
                              c.accent.alpha_scaled(tier.fill_alpha));
    const double ly = y + (row_h - body_line) / 2.0;
    text.draw_text(scene, Affine::translate(rect.x0 + pad, ly), entry.label, theme.body,
                   entry.destructive ? c.error : c.text);
    const double w = text.measure(entry.resource_label, theme.body).width;
    // The resource label is right-aligned; the max keeps a wide one from starting left of the row
    // padding.
    text.draw_text(scene, Affine::translate(std::max(rect.x1 - pad - w, rect.x0 + pad), ly), entry.resource_label,
                   theme.body, c.muted_text);
    y += row_h;
  }
  scene.pop_clip();
}

std::vector<ControlBinding> CommandPalette::control_action_bindings() const {
  // A closed palette claims no keys.
  if (!open_) return {};
  std::vector<ControlBinding> out;
  for (std::string_view key : {"Enter", "Escape", "ArrowUp", "ArrowDown"})
    out.push_back(ControlBinding{ControlBinding::Kind::Key, "command_palette", std::string(key)});
  return out;
}

// std::exchange hands the request out and leaves the member empty, so a second call gets nothing.
std::optional<PaletteRequest> CommandPalette::take_request() { return std::exchange(request_, std::nullopt); }

}  // namespace orvo
