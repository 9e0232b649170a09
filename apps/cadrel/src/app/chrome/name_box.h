// The name box's go-to field: Ctrl+G (or a press on the name box) opens a
// text input over it holding the active cell's address, all selected; Enter
// selects the typed cell or range ("b2:d4", "D4:B2") and reports "Went to
// …", and a text that is not a reference reports "Invalid cell reference: …"
// and leaves the selection alone. A range is selected by its corners, never
// by listing its cells, so "A1:XFD1048576" costs no more than "A1".
// Main thread only.
#pragma once

#include <optional>
#include <string_view>

#include "app/frame_layout.h"
#include "runtime/ui/core/text_input.h"
#include "runtime/ui/core/ui_records.h"

namespace cadrel {

class CadrelApp;

struct NameBox {
  orvo::Rect rect;                     // rebuilt by every layout
  std::optional<orvo::TextInput> field;  // "sheet_name_box" while a reference is typed
};

// Accepts a character unless it is white space or a control character.
bool name_box_accepts(char32_t c);
void focus_name_box(CadrelApp& app);
// Where the field lies inside the name box.
orvo::Rect name_box_input_rect(const NameBox& box, const LayoutMetrics& metrics);
// Selects what the submitted text names; the status says which, or why not.
void go_to_reference(CadrelApp& app, std::string_view typed);
// While the field is open it takes every event: a primary press outside it
// or Escape closes it; Enter goes to the reference.
bool name_box_event(CadrelApp& app, const orvo::InputEvent& event);

}  // namespace cadrel
