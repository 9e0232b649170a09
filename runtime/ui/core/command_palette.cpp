/*
 * Keeps the command palette's entries, its filter field, the provider matches and the argument
 * prompt, and turns key and pointer input into one pending PaletteRequest. Typing goes through
 * handle into the active field. A changed filter calls refilter, which asks the providers again.
 * The command rows are not stored but recomputed by visible on every call. layout must run before
 * press and draw: it fixes the field rectangle, the scrolled window of rows and the command
 * indices that both of them then use. choose and the prompt's Enter record the request and close,
 * and take_request hands it out once.
 */
#include "runtime/ui/core/command_palette.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "runtime/base/ascii.h"
#include "runtime/base/utf8.h"
#include "runtime/base/white_space.h"
#include "runtime/draw/painting.h"

namespace orvo {

namespace {

// Compares byte by byte, folding only ASCII case, so multi-byte UTF-8 text must match exactly; the
// words that for_each_word passes in are never empty.
bool contains_ignoring_case(std::string_view text, std::string_view word) {
  auto it = std::search(text.begin(), text.end(), word.begin(), word.end(),
                        [](char a, char b) { return ascii_lower(a) == ascii_lower(b); });
  return it != text.end();
}

// Calls `visit` with each word of the query (the runs between white space)
// until it answers false; answers whether every word was taken.
template <class Visit>
bool for_each_word(std::string_view query, Visit visit) {
  std::size_t word = 0;
  std::size_t at = 0;
  while (at < query.size()) {
    std::size_t next = at;
    // next_code_point moves `next` past one whole code point, so multi-byte white space such as
    // U+3000 is recognised and `at` never stops inside a character.
    if (is_white_space(next_code_point(query, next))) {
      // The check at > word skips the empty run between two adjacent white-space characters, so
      // visit only ever sees non-empty words.
      if (at > word && !visit(query.substr(word, at - word))) return false;
      word = next;
    }
    at = next;
  }
  // Trace "ab c": the space at 2 yields "ab" and sets word to 3, and the loop ends at 4, so the
  // tail "c" is visited here; a query ending in white space leaves word == size and visits nothing
  // more.
  return query.size() == word || visit(query.substr(word));
}

bool matches(const CommandEntry& entry, std::string_view query) {
  // Every word must occur in either label; a blank query has no words, so every entry matches it.
  return for_each_word(query, [&](std::string_view word) {
    return contains_ignoring_case(entry.label, word) || contains_ignoring_case(entry.resource_label, word);
  });
}

bool is_blank(std::string_view query) {
  // The visitor refuses any word, so the walk answers true only for a query with none: empty or
  // all white space.
  return for_each_word(query, [](std::string_view) { return false; });
}

}  // namespace

// Fills the fields in declaration order; argument starts empty for the application to prefill.
CommandEntry CommandEntry::from_flat_action(const FlatAction& flat) {
  return CommandEntry{flat.resource_id,      flat.resource_label,           flat.action.action_id,
                      flat.action.label,     flat.action.kind,              flat.action.parameter,
                      flat.action.is_destructive, std::string()};
}

ActionArgs CommandEntry::args() const {
  ActionArgs args;
  // A required parameter is passed even with an empty argument; only an optional one left empty is
  // dropped.
  if (parameter && !(parameter->optional && argument.empty())) args.values.emplace(parameter->key, argument);
  return args;
}

void CommandPalette::clear() {
  entries_.clear();
  // Rebuilds the field under the same id, which discards its text, caret and selection.
  query_ = TextInput(query_.id(), {});
  results_.clear();
  highlighted_ = 0;
}

void CommandPalette::push(CommandEntry entry) { entries_.push_back(std::move(entry)); }

// Searches the current text at once, so the matches follow the new providers; the highlight is
// left where it was.
void CommandPalette::set_search(std::vector<std::shared_ptr<const SearchProvider>> providers) {
  providers_ = std::move(providers);
  search();
}

void CommandPalette::open() {
  query_ = TextInput(query_.id(), {});
  // The rebuilt field takes the last laid-out rectangle at once, and layout sets it again before
  // the next draw.
  query_.apply_layout_external(field_rect_);
  results_.clear();
  highlighted_ = 0;
  // Scrolls back to the top and forgets any prompt; the entries and providers are kept.
  first_row_ = 0;
  argument_.reset();
  argument_field_.reset();
  open_ = true;
}

// The query text and matches survive close; the next open clears them.
void CommandPalette::close() {
  open_ = false;
  argument_.reset();
  argument_field_.reset();
}

void CommandPalette::set_query(std::string query) {
  // A new TextInput also means a fresh caret and selection at the new text.
  query_ = TextInput(query_.id(), std::move(query));
  query_.apply_layout_external(field_rect_);
  refilter();
}

void CommandPalette::search() {
  results_.clear();
  const std::string& query = query_.text();
  // A blank filter asks no provider, so providers never see an empty or white-space-only query.
  if (is_blank(query)) return;
  for (const std::shared_ptr<const SearchProvider>& provider : providers_) {
    // Matches are appended in provider order, each provider's own order kept.
    std::vector<SearchResult> found = provider->search(query);
    std::move(found.begin(), found.end(), std::back_inserter(results_));
  }
}

// The rows under the highlight change with the filter, so the highlight and the scroll go back to
// the first row.
void CommandPalette::refilter() {
  search();
  highlighted_ = 0;
  first_row_ = 0;
}

// Recomputed on every call, so pushes and query changes show at once; row_count, choose and
// activate each run it again.
std::vector<std::size_t> CommandPalette::visible() const {
  std::vector<std::size_t> rows;
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (matches(entries_[i], query_.text())) rows.push_back(i);
  return rows;
}

void CommandPalette::move_highlight(int delta) {
  const std::size_t count = row_count();
  if (count == 0) {
    highlighted_ = 0;
    return;
  }
  // Widening to a signed type first stops a negative step from wrapping the unsigned index: from 0
  // with -1 gives -1, clamped to 0; from 0 with +5 over 3 rows gives 5, clamped to 2.
  auto next = static_cast<long long>(highlighted_) + delta;
  highlighted_ = static_cast<std::size_t>(std::clamp<long long>(next, 0, static_cast<long long>(count) - 1));
}

bool CommandPalette::choose(std::size_t row) {
  const std::vector<std::size_t> rows = visible();
  // Rows number the commands first, then the matches: with 2 commands and 1 match, row 2 is
  // results_[0].
  if (row < rows.size()) {
    const CommandEntry& chosen = entries_[rows[row]];
    request_ = PaletteRequest{chosen.resource_id, chosen.action_id, chosen.args()};
  } else if (row - rows.size() < results_.size()) {
    // The runtime resolves the match's address when it performs it.
    const std::optional<ActionAddress> address = results_[row - rows.size()].action_address();
    // A match without an address is not chosen, and the palette stays open.
    if (!address) return false;
    request_ = PaletteRequest{address->resource, address->action, {}};
  } else {
    return false;
  }
  // Closing after the request is recorded also drops any prompt.
  close();
  return true;
}

void CommandPalette::activate(std::size_t row) {
  const std::vector<std::size_t> rows = visible();
  // Only a command row can open the prompt; match rows and out-of-range rows go to choose, which
  // refuses the latter.
  if (row < rows.size() && entries_[rows[row]].parameter) open_action_argument(entries_[rows[row]]);
  else choose(row);
}

void CommandPalette::open_action_argument(CommandEntry entry) {
  // The entry arrives as a copy, so typing in the prompt never changes entries_, and opening it
  // again shows the application's prefill.
  argument_field_.emplace("command_palette_argument", entry.argument);
  // With the whole prefill selected, the first typed text replaces it.
  argument_field_->select_all();
  argument_field_->apply_layout_external(field_rect_);
  argument_ = std::move(entry);
  // Setting open_ here lets the prompt be opened on a palette that was closed.
  open_ = true;
}

bool CommandPalette::handle(const InputEvent& event, text_selection::Clipboard* clipboard) {
  if (!open_) return false;
  // Pointer input reaches the palette through press instead.
  if (std::holds_alternative<PointerEvent>(event)) return false;
  // Released keys skip the shortcuts below and fall through to the field.
  if (const auto* key = std::get_if<KeyEvent>(&event); key && key->pressed) {
    if (key->key == "Escape") {
      // Escape inside the prompt returns to the list, and the palette stays open.
      if (argument_) {
        argument_.reset();
        argument_field_.reset();
      } else {
        close();
      }
      return true;
    }
    if (key->key == "Enter") {
      if (argument_) {
        // Only the prompt's copy takes the typed text; args is built from it before close discards
        // it.
        argument_->argument = argument_field_->text();
        request_ = PaletteRequest{argument_->resource_id, argument_->action_id, argument_->args()};
        close();
      } else {
        activate(highlighted_);
      }
      return true;
    }
    // While prompting, the arrows are left to the argument field, where they move the caret.
    if (!argument_ && (key->key == "ArrowDown" || key->key == "ArrowUp")) {
      move_highlight(key->key == "ArrowDown" ? 1 : -1);
      return true;
    }
  }
  // Everything else edits the field; a changed filter lists again.
  const std::string before = query_.text();
  active_field().handle(event, clipboard);
  // Comparing with the text from before the edit means only a real change asks the providers
  // again; edits in the prompt never filter. Every event is taken while open.
  if (!argument_ && query_.text() != before) refilter();
  return true;
}

void CommandPalette::press(const PointerEvent& press, const Rect& panel) {
  if (!panel.contains(press.position)) {
    close();
    return;
  }
  // A press in the field goes to whichever field is active, to place the caret there.
  if (field_rect_.contains(press.position)) {
    active_field().handle(press);
    return;
  }
  // No rows are laid out while prompting, and a press below the field does nothing.
  if (argument_) return;
  // row_rects_ comes from the last layout, so a hit follows what was drawn.
  for (const auto& [rect, row] : row_rects_) {
    if (!rect.contains(press.position)) continue;
    // If the entries or matches shrank since layout, the drawn row is gone and the press is
    // ignored.
    if (row >= row_count()) return;
    highlighted_ = row;
    activate(row);
    return;
  }
}

namespace {

// Unscaled sizes; every use multiplies them by theme.ui_scale.
constexpr double kPaletteWidth = 560.0;
constexpr double kRowHeight = 30.0;
constexpr double kFieldHeight = 40.0;

}  // namespace

Size CommandPalette::desired_size(const Theme& theme, Size available) const {
  // The width is the scaled 560 unless the area less a space_lg margin on each side is narrower,
  // and never below 1.
  const double width = std::max(std::min(kPaletteWidth * theme.ui_scale, available.width - 2.0 * theme.space_lg), 1.0);
  // The prompt needs two lines: the title and the help.
  std::size_t rows = argument_ ? 2 : std::min(row_count(), kPaletteRows);
  if (rows == 0) rows = 1;  // the "No matching commands" line
  // With ui_scale 1, space_sm 8 and 4 rows: 8 + 8 around the field, a field of 40, a gap of 8 and
  // 120 for the rows make 184.
  const double height = 2.0 * theme.space_sm + kFieldHeight * theme.ui_scale + theme.space_sm +
                        static_cast<double>(rows) * kRowHeight * theme.ui_scale;
  return {width, height};
}

void CommandPalette::layout(TextRenderer& text, const Theme& theme, const Rect& panel) {
  const double pad = theme.space_sm;
  panel_ = panel;
  field_rect_ = {panel.x0 + pad, panel.y0 + pad, panel.x1 - pad, panel.y0 + pad + kFieldHeight * theme.ui_scale};
  active_field().layout(field_rect_, text, theme.input, pad);
  // Cleared on every layout; while prompting they stay empty, so press and draw find no rows.
  row_rects_.clear();
  laid_entries_.clear();
  if (argument_) return;
  // Stored so draw maps row numbers to the same entries this layout used, even if entries change
  // before drawing.
  laid_entries_ = visible();
  const std::size_t count = laid_entries_.size() + results_.size();
  if (count == 0) return;
  // The highlighted row stays inside the laid-out window of rows.
  if (highlighted_ < first_row_) first_row_ = highlighted_;
  // With highlighted_ 12 and first_row_ 0, first_row_ becomes 12 + 1 - 10 = 3 and rows 3 to 12 are
  // laid out.
  if (highlighted_ >= first_row_ + kPaletteRows) first_row_ = highlighted_ + 1 - kPaletteRows;
  // A window that starts past the end of a shrunken list restarts at the top.
  if (first_row_ >= count) first_row_ = 0;
  const std::size_t last = std::min(count, first_row_ + kPaletteRows);
  const double row_h = kRowHeight * theme.ui_scale;
  // The rows start one pad below the field.
  double y = field_rect_.y1 + pad;
  for (std::size_t row = first_row_; row < last; ++row) {
    row_rects_.emplace_back(Rect{panel.x0 + pad, y, panel.x1 - pad, y + row_h}, row);
    y += row_h;
  }
}

void CommandPalette::draw(Scene& scene, TextRenderer& text, const Theme& theme) const {
  const Colors& c = theme.colors;
  const Rect& panel = panel_;
  // Shadow, ground, then border, so each is painted over the one before.
  chrome::shell::panel_shadow(scene, panel, theme.card_radius, theme);
  chrome::shell::panel_ground(scene, panel, theme.card_radius, theme);
  chrome::shell::panel_border(scene, panel, theme.card_radius, theme);
  const double pad = theme.space_sm;
  const Rect& field = field_rect_;
  surface::card(scene, field, theme.control_radius, c.background);
  draw_focus_ring(scene, theme, field);
  // The height of "Ag" in each style is used to centre one line of text in the field and in each
  // row.
  const double input_line = text.measure_style("Ag", TextRenderer::renderer_input_style(theme.input)).height;
  const double body_line = text.measure_style("Ag", TextRenderer::renderer_input_style(theme.body)).height;
  // The placeholder shows only in the list with an empty filter, clipped to the field.
  if (!argument_ && query_.text().empty()) {
    const double ty = field.y0 + (field.height() - input_line) / 2.0;
    scene.push_clip(field);
    text.draw_text(scene, Affine::translate(field.x0 + pad, ty), "Type a command…", theme.input, c.faint_text);
    scene.pop_clip();
  }
  this->field().draw(scene, text, theme);

  const double row_h = kRowHeight * theme.ui_scale;
  double y = field.y1 + pad;
  // Draws one line in the next row slot, inset by two pads, and moves y down a row; it is used for
  // the prompt and the empty message.
  auto line = [&](std::string_view label, float size, Color colour) {
    text.draw_text(scene, Affine::translate(panel.x0 + 2.0 * pad, y + (row_h - body_line) / 2.0), label, size, colour);
    y += row_h;
  };
  scene.push_clip(panel);
  // The prompt shows the label joined with the parameter's title, then its help in caption size,
  // and no list.
  if (argument_) {
    std::string title = argument_->label;
    if (argument_->parameter) title += ": " + argument_->parameter->title;
    line(title, theme.body, c.text);
    if (argument_->parameter) line(argument_->parameter->help, theme.caption, c.muted_text);
    scene.pop_clip();
    return;
  }
  const std::vector<std::size_t>& rows = laid_entries_;
  // The message fills the single row that desired_size keeps for an empty list.
  if (rows.size() + results_.size() == 0) {
    line("No matching commands", theme.body, c.muted_text);
    scene.pop_clip();
    return;
  }
  for (const auto& [rect, row] : row_rects_) {
    // Only the highlighted row gets a tier with a fill.
    const chrome::shell::SelectionTier tier = chrome::shell::selection_tier(row == highlighted_, false);
    if (tier.fill_alpha > 0.0f)
      scene.fill_rounded_rect({rect.x0, rect.y0 + 2.0, rect.x1, rect.y1 - 2.0}, theme.control_radius,
                              c.accent.alpha_scaled(tier.fill_alpha));
    const double ly = rect.y0 + (row_h - body_line) / 2.0;
    if (row < rows.size()) {
      const CommandEntry& entry = entries_[rows[row]];
      text.draw_text(scene, Affine::translate(rect.x0 + pad, ly), entry.label, theme.body,
                     entry.destructive ? c.error : c.text);
      // The resource label is right-aligned, but it never starts left of the row's pad, so a wide
      // label runs into the command label.
      const double w = text.measure(entry.resource_label, theme.body).width;
      text.draw_text(scene, Affine::translate(std::max(rect.x1 - pad - w, rect.x0 + pad), ly), entry.resource_label,
                     theme.body, c.muted_text);
    } else {
      // A match: its title, and its subtitle (else its category) on the
      // right, shortened to half the row so that the title stays readable.
      const SearchResult& result = results_[row - rows.size()];
      text.draw_text(scene, Affine::translate(rect.x0 + pad, ly), result.title, theme.body, c.text);
      const std::string side = text.elide_to_width_weighted(result.subtitle ? *result.subtitle : result.category,
                                                            theme.body, 0, rect.width() / 2.0 - pad);
      const double w = text.measure(side, theme.body).width;
      text.draw_text(scene, Affine::translate(std::max(rect.x1 - pad - w, rect.x0 + pad), ly), side, theme.body,
                     c.muted_text);
    }
  }
  scene.pop_clip();
}

// The four keys the open palette claims, under the name "command_palette"; none while closed.
std::vector<ControlBinding> CommandPalette::control_action_bindings() const {
  if (!open_) return {};
  std::vector<ControlBinding> out;
  for (std::string_view key : {"Enter", "Escape", "ArrowUp", "ArrowDown"})
    out.push_back(ControlBinding{ControlBinding::Kind::Key, "command_palette", std::string(key)});
  return out;
}

// std::exchange returns the request and leaves it empty, so a second take gets nothing.
std::optional<PaletteRequest> CommandPalette::take_request() { return std::exchange(request_, std::nullopt); }

}  // namespace orvo
