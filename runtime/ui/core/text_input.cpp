/*
 * Implements the one-line fields. TextInput holds its text and an EditCore caret and selection:
 * typed text, pastes and keys become edits that EditCore works out and apply writes into the text,
 * while motions only move the core. layout stores the rectangle, size, padding, line height and
 * the caret x of each character boundary; draw and pointer presses read only those stored values,
 * so layout must run after the text changes and before drawing. EditableLabel wraps a TextInput
 * and forwards events only while editing.
 */
#include "runtime/ui/core/text_input.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "runtime/base/utf8.h"
#include "runtime/draw/painting.h"

namespace orvo {

namespace {

// True when Ctrl or Super is held, so key text typed under a shortcut is never inserted.
bool shortcut(std::uint32_t modifiers) { return (modifiers & (kModCtrl | kModSuper)) != 0; }

}  // namespace

TextInput::TextInput(std::string id, std::string initial, Filter filter)
    : id_(std::move(id)), text_(std::move(initial)), filter_(std::move(filter)) {
  // The caret starts at the end of the initial text with nothing selected.
  core_.place(text_, text_.size(), false);
}

void TextInput::select_all() {
  // Anchors at 0, then extends to the end, so the whole text is selected and the cursor ends at
  // text_.size().
  core_.place(text_, 0, false);
  core_.place(text_, text_.size(), true);
}

void TextInput::apply(TextEdit edit) {
  // An empty edit leaves the text and core as they are.
  if (edit.empty()) return;
  text_.replace(edit.start, edit.length, edit.replacement);
  // The core is brought back in line with the text as it now stands.
  core_.clamp_to(text_);
}

void TextInput::insert(std::string_view typed) {
  std::string kept;
  // Walks whole code points, so the filter sees characters while the accepted ones keep their
  // original UTF-8 bytes. For example, "b2 :d4" with a filter refusing ' ' keeps "b2:d4".
  for (std::size_t i = 0; i < typed.size();) {
    const std::size_t start = i;
    const char32_t c = next_code_point(typed, i);
    if (!filter_ || filter_(c)) kept.append(typed.substr(start, i - start));
  }
  // When the filter refuses everything, no edit is made at all.
  if (!kept.empty()) apply(core_.insert(text_, kept));
}

void TextInput::paste(std::string_view pasted) {
  std::string line;
  line.reserve(pasted.size());
  for (std::size_t i = 0; i < pasted.size(); ++i) {
    const char c = pasted[i];
    // The CR is skipped here and the LF that follows becomes the one space, so "a\r\nb\tc" becomes
    // "a b c".
    if (c == '\r' && i + 1 < pasted.size() && pasted[i + 1] == '\n') continue;  // CR LF is one break
    line.push_back(c == '\r' || c == '\n' || c == '\t' ? ' ' : c);
  }
  insert(line);
}

FieldAnswer TextInput::handle(const InputEvent& event, text_selection::Clipboard* clipboard) {
  if (const auto* typed = std::get_if<TextEvent>(&event)) {
    const std::string before = text_;
    insert(typed->text);
    // The answer comes from comparing the text itself, so input that the filter drops entirely
    // answers None.
    return text_ == before ? FieldAnswer::None : FieldAnswer::Changed;
  }
  if (const auto* pointer = std::get_if<PointerEvent>(&event)) {
    // Only a press of button 1 inside the laid-out rectangle counts.
    if (pointer->phase != PointerEvent::Phase::Press || pointer->button != 1 || !rect_.contains(pointer->position))
      return FieldAnswer::None;
    focused_ = true;
    // Before any layout there are no caret positions, so a press only focuses the field.
    if (!caret_xs_.empty()) {
      const std::size_t index = nearest_index(caret_xs_, pointer->position.x);
      // nearest_index gives a character index, which is turned back into a byte offset for the
      // core.
      core_.place(text_, byte_offset_of_char(text_, index), (pointer->modifiers & kModShift) != 0);
    }
    return FieldAnswer::Changed;
  }
  const auto& key = std::get<KeyEvent>(event);
  // Releases answer None for every key, Enter and Escape included.
  if (!key.pressed) return FieldAnswer::None;
  const bool extend = (key.modifiers & kModShift) != 0;
  // Enter and Escape change nothing in the text; the owner acts on the answer.
  if (key.key == "Enter") return FieldAnswer::Submitted;
  if (key.key == "Escape") return FieldAnswer::Cancelled;
  if (key.key == "ArrowLeft") core_.motion(text_, Motion::Left, extend);
  else if (key.key == "ArrowRight") core_.motion(text_, Motion::Right, extend);
  else if (key.key == "Home") core_.motion(text_, Motion::LineStart, extend);
  else if (key.key == "End") core_.motion(text_, Motion::LineEnd, extend);
  else if (key.key == "Backspace") apply(core_.delete_backward(text_));
  else if (key.key == "Delete") apply(core_.delete_forward(text_));
  else if (shortcut(key.modifiers) && (key.key == "a" || key.key == "A")) select_all();
  else if (shortcut(key.modifiers) && (key.key == "v" || key.key == "V") && clipboard) {
    const std::string before = text_;
    if (std::optional<std::string> pasted = clipboard->clipboard_paste()) paste(*pasted);
    // None when the clipboard holds no text or the filter drops all of it.
    return text_ == before ? FieldAnswer::None : FieldAnswer::Changed;
  }
  else if (!key.text.empty() && !shortcut(key.modifiers)) insert(key.text);
  else return FieldAnswer::None;
  // Changed is answered for every handled key, even a motion that could not move.
  return FieldAnswer::Changed;
}

void TextInput::layout(Rect rect, TextRenderer& text, float size, double pad) {
  rect_ = rect;
  size_ = size;
  pad_ = pad;
  const TextStyle style = TextRenderer::renderer_input_style(size);
  const double x0 = rect_.x0 + pad;
  caret_xs_.clear();
  // caret_positions are offsets from the text's start; adding x0 puts them in the same coordinates
  // as pointer positions.
  for (float at : text.caret_positions(text_, style)) caret_xs_.push_back(x0 + at);
  // The line height is measured from the sample "Ag" in the field's style, so it does not change
  // with the field's own text.
  line_ = text.measure_style("Ag", style).height;
}

void TextInput::draw(Scene& scene, TextRenderer& text, const Theme& theme) const {
  const Colors& c = theme.colors;
  const float size = size_;
  const double x0 = rect_.x0 + pad_;
  const double line = line_;
  // Centres the measured line vertically in the rectangle.
  const double ty = rect_.y0 + (rect_.height() - line) / 2.0;
  auto x_of = [&](std::size_t offset) {
    const std::size_t index = chars_before(text_, offset);
    // An offset past the measured positions falls back to the left edge x0.
    return index < caret_xs_.size() ? caret_xs_[index] : x0;
  };
  // The clip keeps text longer than the field inside its rectangle.
  scene.push_clip(rect_);
  const TextRange range = core_.range();
  // The selection is tinted with the accent at 30% opacity, only while focused.
  if (focused_ && !range.empty())
    scene.fill_rect({x_of(range.start), ty, x_of(range.end), ty + line}, c.accent.alpha_scaled(0.3f));
  if (!text_.empty()) text.draw_text(scene, Affine::translate(x0, ty), text_, size, c.text);
  if (focused_) {
    const double x = x_of(core_.cursor);
    scene.stroke_line({x, ty}, {x, ty + line}, c.accent, Stroke::solid(1.5));
  }
  scene.pop_clip();
}

std::size_t nearest_index(const std::vector<double>& xs, double x) {
  std::size_t best = 0;
  // The strict < keeps the earlier index on a tie. For example, with xs {10, 20, 30} and x 25,
  // both 20 and 30 are 5 away, so the answer is 1.
  for (std::size_t i = 1; i < xs.size(); ++i)
    if (std::abs(xs[i] - x) < std::abs(xs[best] - x)) best = i;
  return best;
}

// No filter is given, and editing_ starts false although the input itself starts focused.
EditableLabel::EditableLabel(std::string id, std::string text, float text_size)
    : input_(std::move(id), std::move(text)), size_(text_size) {}

void EditableLabel::begin_editing() {
  editing_ = true;
  input_.set_focused(true);
  input_.select_all();
}

FieldAnswer EditableLabel::handle(const InputEvent& event) {
  if (!editing_) return FieldAnswer::None;
  // No clipboard is passed, so Ctrl or Super with "v" does nothing in a label.
  const FieldAnswer answer = input_.handle(event);
  // Editing ends on either answer; the label does not restore the text on Cancelled.
  if (answer == FieldAnswer::Submitted || answer == FieldAnswer::Cancelled) editing_ = false;
  return answer;
}

void EditableLabel::layout(TextRenderer& text, const Theme& theme) {
  // Lays out again in the rectangle already placed, padded by the theme's space_sm.
  input_.layout(input_.rect(), text, size_, theme.space_sm);
}

void EditableLabel::draw(Scene& scene, TextRenderer& text, const Theme& theme) const {
  const Rect r = input_.rect();
  surface::card(scene, r, theme.control_radius, theme.colors.background);
  // The ring is drawn whether or not the label is editing.
  draw_focus_ring(scene, theme, r);
  input_.draw(scene, text, theme);
}

void draw_focus_ring(Scene& scene, const Theme& theme, const Rect& rect) {
  // Insetting by 1 keeps the 2-pixel stroke, centred on the path, within rect. The radius shrinks
  // by 1 to follow the inner corner and never goes below 0.
  scene.stroke_rounded_rect({rect.x0 + 1.0, rect.y0 + 1.0, rect.x1 - 1.0, rect.y1 - 1.0},
                            std::max(theme.control_radius - 1.0, 0.0), theme.colors.accent, Stroke::solid(2.0));
}

}  // namespace orvo
