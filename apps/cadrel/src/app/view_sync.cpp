#include "app/view_sync.h"

#include <algorithm>
#include <cassert>
#include <iterator>
#include <utility>

#include "app/active_annotations.h"
#include "doc/document_settings.h"
#include "doc/sheet_annotations.h"
#include "doc/sheet_cells.h"
#include "doc/workbook_layout.h"
#include "formula/recalculate.h"
#include "formula/result_kind.h"
#include "model/value_display.h"

namespace cadrel {

namespace {

// A formula that may call TODAY or NOW gives another value on every
// recalculation, so its sheet is never kept from an earlier one. Matching the
// names anywhere in the text errs on the safe side.
bool may_be_volatile(std::string_view formula) {
  auto contains = [&](std::string_view name) {
    auto it = std::search(formula.begin(), formula.end(), name.begin(), name.end(),
                          [](char a, char b) { return (a >= 'a' && a <= 'z' ? a - 32 : a) == b; });
    return it != formula.end();
  };
  return contains("TODAY") || contains("NOW");
}

CellInputMap input_map(std::map<CellAddress, std::string>&& raw) {
  std::vector<CellInputMap::Entry> entries;
  entries.reserve(raw.size());
  for (auto& [cell, text] : raw) entries.emplace_back(cell, std::move(text));
  return CellInputMap::from_sorted(std::move(entries));
}

CellFormatMap format_map(const std::map<CellAddress, NumberFormat>& formats) {
  std::vector<CellFormatMap::Entry> entries(formats.begin(), formats.end());
  return CellFormatMap::from_sorted(std::move(entries));
}

SheetEvaluationPtr read_and_evaluate(const WorkbookDocument& doc, std::size_t position, Currency currency,
                                     const SheetEvaluationPtr& previous) {
  SheetContents contents = read_sheet_contents(doc, position, currency);
  CellInputMap raw = input_map(std::move(contents.raw));
  CellFormatMap formats = format_map(contents.formats);
  if (previous && !previous->is_volatile && previous->raw == raw && previous->formats == formats) return previous;
  return evaluate_sheet(std::move(raw), std::move(formats), previous.get());
}

// The edited sheet after the application's own cell edit: its cached inputs
// with the edit's writes laid over them, instead of reading every cell of the
// document again. Debug builds check that reading would give the same.
SheetEvaluationPtr patch_and_evaluate(const WorkbookDocument& doc, std::size_t position, Currency currency,
                                      const SheetEvaluation& previous, const std::vector<CellPatch>& patches) {
  CellInputMap raw = previous.raw;
  CellFormatMap formats = previous.formats;
  apply_cell_patches(raw, formats, patches);
#ifndef NDEBUG
  SheetContents reread = read_sheet_contents(doc, position, currency);
  assert(input_map(std::move(reread.raw)) == raw && format_map(reread.formats) == formats &&
         "a sheet patched with its edit must read back the same");
#else
  (void)doc, (void)position, (void)currency;
#endif
  return evaluate_sheet(std::move(raw), std::move(formats), &previous);
}

void reread_workbook(CadrelApp& app, WorkbookDocument& doc, const crdt::Heads& heads, std::size_t count) {
  ViewCache& cache = app.view;
  cache.sheet_names = sheet_names(doc);
  cache.tab_colors = sheet_colors(doc);
  cache.doc_settings = doc_settings_read(doc);
  Currency currency = app.effective_locale().currency;

  // After the application's own edit of one sheet's cells, made at the heads
  // the list was read at, only that sheet can differ.
  const SheetEditHint* hint = nullptr;
  if (app.edit_hint && cache.list_heads && app.edit_hint->before == *cache.list_heads &&
      app.edit_hint->after == heads && cache.list_currency == currency)
    hint = &*app.edit_hint;

  std::vector<SheetEvaluationPtr> evaluations(count);
  std::map<std::string, SheetEvaluationPtr, std::less<>> by_identity;
  std::map<std::string, int, std::less<>> identity_count;
  std::vector<SheetSearchEntry> entries;
  for (std::size_t position = 0; position < count; ++position) {
    std::optional<std::string> identity = sheet_resource_id(doc, position);
    if (!identity) continue;
    SheetEvaluationPtr previous;
    auto found = cache.by_identity.find(*identity);
    auto seen = cache.identity_count.find(*identity);
    bool unique = found != cache.by_identity.end() && seen != cache.identity_count.end() && seen->second == 1;
    if (unique) previous = found->second;

    SheetEvaluationPtr evaluation;
    if (hint && unique && *identity != hint->identity) {
      evaluation = previous->is_volatile ? evaluate_sheet(previous->raw, previous->formats, previous.get()) : previous;
    } else if (hint && unique) {
      evaluation = patch_and_evaluate(doc, position, currency, *previous, hint->patches);
    } else {
      evaluation = read_and_evaluate(doc, position, currency, previous);
    }
    evaluations[position] = evaluation;
    by_identity.insert_or_assign(*identity, evaluation);
    ++identity_count[*identity];
    std::string name = position < cache.sheet_names.size() ? cache.sheet_names[position] : std::string();
    entries.push_back(SheetSearchEntry{std::move(*identity), std::move(name), evaluation->cells, position});
  }
  index_search_catalog(app.search, entries);

  cache.sheet_entries = std::move(entries);
  cache.evaluations = std::move(evaluations);
  cache.by_identity = std::move(by_identity);
  cache.identity_count = std::move(identity_count);
  cache.list_currency = currency;
  cache.list_heads = heads;
  app.edit_hint.reset();
}

}  // namespace

namespace {

template <class T, class Removes>
CellMap<T> merge_patches(CellMap<T> old, std::vector<typename CellMap<T>::Entry> patches, Removes removes) {
  if (patches.empty()) return old;
  const std::vector<typename CellMap<T>::Entry> add = CellMap<T>::from_unsorted(std::move(patches)).release();
  std::vector<typename CellMap<T>::Entry> kept = std::move(old).release();
  std::vector<typename CellMap<T>::Entry> merged;
  merged.reserve(kept.size() + add.size());
  auto a = kept.begin();
  for (const auto& entry : add) {
    while (a != kept.end() && a->first < entry.first) merged.push_back(std::move(*a++));
    if (a != kept.end() && a->first == entry.first) ++a;
    if (!removes(entry.second)) merged.push_back(entry);
  }
  std::move(a, kept.end(), std::back_inserter(merged));
  return CellMap<T>::from_sorted(std::move(merged));
}

}  // namespace

void apply_cell_patches(CellInputMap& raw, CellFormatMap& formats, const std::vector<CellPatch>& patches) {
  // A few patches go in place; many (a paste into new cells) are merged in
  // one sort, as inserting each into the sorted maps would move the rest.
  constexpr std::size_t kMergeFrom = 64;
  if (patches.size() < kMergeFrom) {
    for (const CellPatch& patch : patches) {
      if (patch.raw) {
        if (patch.raw->empty()) raw.erase(patch.cell);
        else raw.insert_or_assign(patch.cell, *patch.raw);
      }
      if (patch.format) {
        if (patch.format->is_general()) formats.erase(patch.cell);
        else formats.insert_or_assign(patch.cell, *patch.format);
      }
    }
    return;
  }
  // The patches are sorted (the last of two for one cell wins) and merged
  // with the old entries in one pass; an empty input or a General format
  // is a removal.
  std::vector<CellInputMap::Entry> inputs;
  std::vector<CellFormatMap::Entry> shown;
  for (const CellPatch& patch : patches) {
    if (patch.raw) inputs.emplace_back(patch.cell, *patch.raw);
    if (patch.format) shown.emplace_back(patch.cell, *patch.format);
  }
  raw = merge_patches(std::move(raw), std::move(inputs), [](const std::string& text) { return text.empty(); });
  formats = merge_patches(std::move(formats), std::move(shown), [](const NumberFormat& f) { return f.is_general(); });
}

SheetEvaluationPtr evaluate_sheet(CellInputMap raw, CellFormatMap formats, const SheetEvaluation* previous) {
  auto evaluation = std::make_shared<SheetEvaluation>();
  evaluation->values = recalculate_cells(raw);

  // Inference reads only the formula and the explicit formats, so with the
  // same explicit formats an unchanged formula infers what it did before.
  const bool same_formats = previous && previous->formats == formats;
  std::vector<CellFormatMap::Entry> display(formats.begin(), formats.end());
  auto old_raw = previous ? previous->raw.begin() : CellInputMap::const_iterator();
  const auto old_raw_end = previous ? previous->raw.end() : CellInputMap::const_iterator();
  for (const auto& [cell, text] : raw) {
    if (text.empty() || text.front() != '=') continue;
    if (may_be_volatile(text)) evaluation->is_volatile = true;
    if (formats.contains(cell)) continue;
    if (same_formats) {
      while (old_raw != old_raw_end && old_raw->first < cell) ++old_raw;
      if (old_raw != old_raw_end && old_raw->first == cell && old_raw->second == text) {
        if (const NumberFormat* inferred = previous->display_formats.find(cell)) display.emplace_back(cell, *inferred);
        continue;
      }
    }
    if (auto inferred = formula_result_kind(std::string_view(text).substr(1), formats))
      display.emplace_back(cell, *inferred);
  }
  evaluation->display_formats = CellFormatMap::from_unsorted(std::move(display));

  // A cell shows the same text as before when its value and display format
  // are the same; both lists are in address order.
  static const std::vector<SearchCell> kNoCells;
  const std::vector<SearchCell>& old_cells = previous && previous->cells ? *previous->cells : kNoCells;
  std::size_t old_index = 0;
  auto cells = std::make_shared<std::vector<SearchCell>>();
  cells->reserve(raw.size());
  auto value_it = evaluation->values.begin();
  auto display_it = evaluation->display_formats.begin();
  auto old_value_it = previous ? previous->values.begin() : CellValueMap::const_iterator();
  const auto old_value_end = previous ? previous->values.end() : CellValueMap::const_iterator();
  auto old_display_it = previous ? previous->display_formats.begin() : CellFormatMap::const_iterator();
  const auto old_display_end = previous ? previous->display_formats.end() : CellFormatMap::const_iterator();
  for (const auto& [cell, text] : raw) {
    while (value_it != evaluation->values.end() && value_it->first < cell) ++value_it;
    while (display_it != evaluation->display_formats.end() && display_it->first < cell) ++display_it;
    const CellValue* value = value_it != evaluation->values.end() && value_it->first == cell ? &value_it->second
                                                                                             : nullptr;
    NumberFormat format = display_it != evaluation->display_formats.end() && display_it->first == cell
                              ? display_it->second
                              : NumberFormat{};
    while (old_index < old_cells.size() && CellAddress{old_cells[old_index].col, old_cells[old_index].row} < cell)
      ++old_index;
    std::string shown;
    bool reused = false;
    if (value && previous && old_index < old_cells.size() &&
        CellAddress{old_cells[old_index].col, old_cells[old_index].row} == cell) {
      while (old_value_it != old_value_end && old_value_it->first < cell) ++old_value_it;
      while (old_display_it != old_display_end && old_display_it->first < cell) ++old_display_it;
      bool has_old_value = old_value_it != old_value_end && old_value_it->first == cell;
      NumberFormat old_display = old_display_it != old_display_end && old_display_it->first == cell
                                     ? old_display_it->second
                                     : NumberFormat{};
      if (has_old_value && old_value_it->second == *value && old_display == format) {
        shown = old_cells[old_index].shown;
        reused = true;
      }
    }
    if (!reused && value) shown = format_cell_value(*value, format);
    cells->push_back(SearchCell{cell.col, cell.row, text, std::move(shown)});
  }
  evaluation->cells = std::move(cells);
  evaluation->raw = std::move(raw);
  evaluation->formats = std::move(formats);
  return evaluation;
}

void sync_from_document(CadrelApp& app, WorkbookDocument& doc) {
  // A reference: an idle frame compares heads without copying them.
  const crdt::Heads& heads = doc.heads();
  std::size_t count = sheet_count(doc);
  app.active_sheet = count == 0 ? 0 : std::min(app.active_sheet, count - 1);

  ViewCache& cache = app.view;
  if (cache.view_record && cache.view_sheet == app.active_sheet && cache.view_record->heads == heads) return;
  if (!cache.list_heads || *cache.list_heads != heads) reread_workbook(app, doc, heads, count);

  // The list was read at these heads, so its evaluation of the active sheet
  // is what reading and recalculating it again would give.
  SheetEvaluationPtr sheet =
      app.active_sheet < cache.evaluations.size() ? cache.evaluations[app.active_sheet] : nullptr;
  if (!sheet) sheet = std::make_shared<const SheetEvaluation>();
  cache.annotations = std::make_shared<const ActiveAnnotations>(
      ActiveAnnotations{read_sheet_charts(doc, app.active_sheet), read_sheet_comments(doc, app.active_sheet)});
  cache.view_record = ViewRecord{heads, sheet};
  cache.view_sheet = app.active_sheet;
  app.grid.replace_grid_cells(sheet->raw, sheet->display_formats, sheet->values);
  app.grid.sheet_identity = app.sheet_id_at(app.active_sheet);
  app.repaint = true;
}

}  // namespace cadrel
