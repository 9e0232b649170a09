// The name box at the formula row's left: it shows the selection's
// reference, and Ctrl+G (or a press on it) opens a text input over it
// holding the active cell's address, all selected; Enter selects the typed
// cell or range ("b2:d4", "D4:B2") and reports "Went to …", and a text that
// is not a reference, or names a cell past the grid ("XFE1", "A1048577"),
// reports "Invalid cell reference: …" and leaves the selection alone. A range is selected by its corners, never by listing its
// cells, so "A1:XFD1048576" costs no more than "A1".
//
// The frame's layout places the box first in the formula row (the formula
// bar follows it); presses and events go through the chrome's host, drawing
// reads a look at the application. Main thread only; nothing fails.
#pragma once

#include <optional>
#include <string_view>

#include "app/frame_layout.h"
#include "runtime/draw/scene.h"
#include "runtime/draw/text_renderer.h"
#include "runtime/draw/theme.h"
#include "runtime/ui/core/text_input.h"
#include "runtime/ui/core/ui_records.h"

namespace cadrel {

class ChromeHost;
class ChromeLook;

struct NameBox {
  orvo::Rect rect;                     // rebuilt by every layout
  std::optional<orvo::TextInput> field;  // "sheet_name_box" while a reference is typed
};

// Places the box at the left of the formula row `row`, wide enough for the
// longest reference the metrics measured ("ZZ999:ZZ999"), 92 at the least.
void layout_name_box(NameBox& box, const LayoutMetrics& metrics, orvo::Rect row);
// Accepts a character unless it is white space or a control character.
bool name_box_accepts(char32_t c);
// Commits an open cell editor first; a refused commit keeps the editor and
// opens nothing.
void focus_name_box(ChromeHost& host);
// Where the field lies inside the name box.
orvo::Rect name_box_input_rect(const NameBox& box, const LayoutMetrics& metrics);
// Selects what the submitted text names; the status says which, or why not.
void go_to_reference(ChromeHost& host, std::string_view typed);
// While the field is open it takes every event: a primary press outside it
// or Escape closes it; Enter goes to the reference.
bool name_box_event(ChromeHost& host, const orvo::InputEvent& event);
// The box with the selection's reference, or the open field with its focus ring.
void draw_name_box(const ChromeLook& look, orvo::Scene& scene, orvo::TextRenderer& text, const orvo::Theme& theme);

}  // namespace cadrel
