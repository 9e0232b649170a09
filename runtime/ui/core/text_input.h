// One-line text fields of the toolkit: TextInput (a focused field that
// answers a submission on Enter, used for the name box) and EditableLabel
// (a label edited in place that answers a commit on Enter or a cancel on
// Escape, used to rename a sheet tab).
//
// Both keep their text and an EditCore caret and selection over it, accept
// typed text through an optional character filter, and edit with the usual
// keys: Left and Right (Shift extends), Home and End, Backspace and Delete,
// Ctrl or Super with "a" to select everything and with "v" to paste from the
// clipboard the owner passes along. The owner places a field in a rectangle
// (apply_layout_external), lays it out before each frame is drawn (layout
// measures the caret positions a press is placed by) and draws it; drawing
// changes nothing. Plain values; main thread; nothing fails.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/draw/scene.h"
#include "runtime/draw/text_renderer.h"
#include "runtime/draw/theme.h"
#include "runtime/ui/core/edit_core.h"
#include "runtime/ui/core/text_selection.h"
#include "runtime/ui/core/ui_records.h"

namespace orvo {

// What a field made of an event.
enum class FieldAnswer : std::uint8_t { None, Changed, Submitted, Cancelled };

class TextInput {
 public:
  using Filter = std::function<bool(char32_t)>;

  TextInput(std::string id, std::string initial, Filter filter = {});

  const std::string& id() const { return id_; }
  const std::string& text() const { return text_; }
  const EditCore& core() const { return core_; }
  bool focused() const { return focused_; }
  void set_focused(bool focused) { focused_ = focused; }
  void select_all();
  Rect rect() const { return rect_; }
  void apply_layout_external(Rect rect) { rect_ = rect; }

  // Keys and typed text; Enter submits, Escape cancels; Ctrl or Super with
  // "v" pastes from `clipboard` (nothing without one). A pointer press inside
  // the field places the caret at the nearest character boundary (Shift
  // extends the selection).
  FieldAnswer handle(const InputEvent& event, text_selection::Clipboard* clipboard = nullptr);
  // Puts `pasted` over the selection as one line: every line break (CR, LF
  // or CR LF) and tab becomes a space, then the filter applies as to typing.
  void paste(std::string_view pasted);

  // Places the field in `rect` and measures its text at `size` points,
  // `pad` in from the left.
  void layout(Rect rect, TextRenderer& text, float size, double pad);
  // The text with the selection and the caret while focused, as laid out.
  // The owner draws the ground.
  void draw(Scene& scene, TextRenderer& text, const Theme& theme) const;
  // The x of each caret position as last laid out (empty before).
  const std::vector<double>& caret_xs() const { return caret_xs_; }

 private:
  void insert(std::string_view typed);
  void apply(TextEdit edit);

  std::string id_;
  std::string text_;
  EditCore core_;
  Filter filter_;
  bool focused_ = true;
  Rect rect_;
  // Laid out by layout.
  float size_ = 0.0f;
  double pad_ = 0.0;
  double line_ = 0.0;  // the height of a line of the text
  std::vector<double> caret_xs_;
};

// The index whose x in `xs` is closest to `x`, the first on a tie; 0 for an
// empty list.
std::size_t nearest_index(const std::vector<double>& xs, double x);

// A 2-pixel accent ring just inside `rect`: the mark of a focused field.
void draw_focus_ring(Scene& scene, const Theme& theme, const Rect& rect);

class EditableLabel {
 public:
  EditableLabel(std::string id, std::string text, float text_size);

  const std::string& id() const { return input_.id(); }
  const std::string& text() const { return input_.text(); }
  bool editing() const { return editing_; }
  // Starts editing with the whole text selected.
  void begin_editing();
  void set_text_size(float size) { size_ = size; }
  // Measures the text where it was placed, with the theme's padding.
  void layout(TextRenderer& text, const Theme& theme);
  float text_size() const { return size_; }
  void apply_layout_external(Rect rect) { input_.apply_layout_external(rect); }
  Rect rect() const { return input_.rect(); }
  // Submitted is the commit; Cancelled the cancel.
  FieldAnswer handle(const InputEvent& event);
  void draw(Scene& scene, TextRenderer& text, const Theme& theme) const;

 private:
  TextInput input_;
  float size_;
  bool editing_ = false;
};

}  // namespace orvo
