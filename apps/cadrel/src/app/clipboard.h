// The clipboard of cells: copy and cut put the selection's shown texts on the
// system's plain-text clipboard and keep the raw inputs and formats, with the
// sheet they came from, in the application's internal clipboard; paste uses
// that copy while the system text is still the one it gave, and otherwise
// pastes the system text as typed input, one cell per tab-separated field.
//
// The internal clipboard is the application's (Clipboards::internal); a cut
// is consumed by its paste. A paste that is refused (too many cells, past the
// grid's edge, refused by validation) shows why and keeps the clipboard as it
// was. Main thread only, inside the runtime's input call or a caller holding
// the State.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/cell_address.h"
#include "model/number_format.h"
#include "runtime/actions/state.h"
#include "runtime/ui/core/text_selection.h"

namespace cadrel {

class CadrelApp;

// The most cells one copy takes.
inline constexpr std::uint64_t kMaxCopyCells = 1'000'000;

// The application's own copy of the cells last copied or cut, beside the
// text it gave the system clipboard. It remembers the sheet it was taken
// from, so a cut is cleared there, whichever sheet it is pasted on.
struct InternalClipboard {
  struct Cell {
    std::string raw;
    NumberFormat format = NumberFormat::general();
  };
  std::vector<std::vector<Cell>> cells;  // rows of the copied box, top first
  std::string text;
  CellAddress origin;
  bool cut = false;
  std::string sheet;  // the identity of the sheet copied from
};

// The internal copy and the system's plain-text clipboard it pairs with.
struct Clipboards {
  std::optional<InternalClipboard> internal;
  std::shared_ptr<orvo::text_selection::Clipboard> system = orvo::text_selection::system_clipboard();
};

void copy_selection(CadrelApp& app, bool cut);
void paste_into_selection(CadrelApp& app, orvo::State& state);

}  // namespace cadrel
