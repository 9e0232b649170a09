#include "view/edit_hint.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace cadrel {

namespace {

// Format keys are written back in canonical form, which reads the same with
// any default currency; the application parses them with USD.
std::optional<NumberFormat> patch_format(const std::optional<std::string>& key) {
  if (!key) return std::nullopt;
  return parse_format_key(*key, Currency::USD);
}

// The patches of `writes` in address order (the writes of one cell in
// theirs), the order of every map the view patches: a block pasted row by
// row is sorted once here rather than once per map, and by index, so no
// patch moves.
template <class Write, class MakePatch>
std::vector<CellPatch> patches_in_address_order(const std::vector<Write>& writes, MakePatch make_patch) {
  std::vector<std::pair<CellAddress, std::uint32_t>> order;
  order.reserve(writes.size());
  for (std::uint32_t i = 0; i < writes.size(); ++i) order.emplace_back(CellAddress{writes[i].col, writes[i].row}, i);
  if (!std::is_sorted(order.begin(), order.end())) std::sort(order.begin(), order.end());
  std::vector<CellPatch> patches;
  patches.reserve(writes.size());
  for (const auto& [cell, i] : order) patches.push_back(make_patch(writes[i]));
  return patches;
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
    patches = patches_in_address_order(a->cells, [](const CellWrite& w) {
      return CellPatch{CellAddress{w.col, w.row}, w.raw, patch_format(w.fmt)};
    });
    return std::pair{a->sheet_id, std::move(patches)};
  }
  if (const auto* a = std::get_if<SetFormats>(&action)) {
    patches = patches_in_address_order(a->cells, [](const FormatWrite& w) {
      return CellPatch{CellAddress{w.col, w.row}, std::nullopt, patch_format(w.fmt)};
    });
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
