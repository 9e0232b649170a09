#include "view/edit_hint.h"

#include <utility>

namespace cadrel {

namespace {

// Format keys are written back in canonical form, which reads the same with
// any default currency; the application parses them with USD.
std::optional<NumberFormat> patch_format(const std::optional<std::string>& key) {
  if (!key) return std::nullopt;
  return parse_format_key(*key, Currency::USD);
}

// When an action changes only cells of one sheet: that sheet's identity and
// the writes.
std::optional<std::pair<std::string, std::vector<CellPatch>>> cell_patches(const CadrelAction& action) {
  std::vector<CellPatch> patches;
  if (const auto* a = std::get_if<SetCell>(&action)) {
    patches.push_back(CellPatch{CellAddress{a->col, a->row}, a->raw, patch_format(a->fmt)});
    return std::pair{a->sheet_id, std::move(patches)};
  }
  if (const auto* a = std::get_if<SetFormat>(&action)) {
    patches.push_back(CellPatch{CellAddress{a->col, a->row}, std::nullopt, patch_format(a->fmt)});
    return std::pair{a->sheet_id, std::move(patches)};
  }
  if (const auto* a = std::get_if<SetCells>(&action)) {
    for (const CellWrite& w : a->cells) patches.push_back(CellPatch{CellAddress{w.col, w.row}, w.raw, patch_format(w.fmt)});
    return std::pair{a->sheet_id, std::move(patches)};
  }
  if (const auto* a = std::get_if<SetFormats>(&action)) {
    for (const FormatWrite& w : a->cells)
      patches.push_back(CellPatch{CellAddress{w.col, w.row}, std::nullopt, patch_format(w.fmt)});
    return std::pair{a->sheet_id, std::move(patches)};
  }
  return std::nullopt;
}

}  // namespace

std::optional<SheetEditHint> edit_hint_for(const CadrelAction& action, crdt::Heads before, crdt::Heads after) {
  auto patches = cell_patches(action);
  if (!patches) return std::nullopt;
  return SheetEditHint{std::move(before), std::move(after), std::move(patches->first), std::move(patches->second)};
}

}  // namespace cadrel
