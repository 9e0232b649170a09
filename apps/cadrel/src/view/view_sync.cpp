#include "view/view_sync.h"

#include <algorithm>
#include <cassert>
#include <iterator>
#include <memory>
#include <span>
#include <utility>

#include "doc/document_settings.h"
#include "doc/sheet_annotations.h"
#include "doc/sheet_cells.h"
#include "doc/workbook_layout.h"
#include "formula/recalculate.h"
#include "formula/result_kind.h"
#include "model/typed_input.h"
#include "model/value_display.h"
#include "runtime/threads/job_slot.h"
#include "view/active_annotations.h"

namespace cadrel {

namespace {

// A formula that may call TODAY or NOW gives another value on every
// recalculation, so its sheet is brought up to date at every reread even
// when nothing in it changed. Matching the names anywhere in the text errs on
// the safe side.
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

// The display format of one cell: its explicit format, else for a formula
// the format inferred from it, else none (General).
std::optional<NumberFormat> display_format_of(const CellFormatMap& formats, CellAddress cell, const std::string* raw) {
  if (const NumberFormat* explicit_format = formats.find(cell)) return *explicit_format;
  if (raw && is_formula_input(*raw)) return formula_result_kind(std::string_view(*raw).substr(1), formats);
  return std::nullopt;
}

// Display formats and search cells of the whole sheet, from its values.
void derive_all(SheetEvaluation& evaluation) {
  const CellInputMap& raw = evaluation.raw();
  const CellValueMap& values = evaluation.values();
  std::vector<CellFormatMap::Entry> display(evaluation.formats.begin(), evaluation.formats.end());
  evaluation.is_volatile = false;
  for (const auto& [cell, text] : raw) {
    if (!is_formula_input(text)) continue;
    if (may_be_volatile(text)) evaluation.is_volatile = true;
    if (evaluation.formats.contains(cell)) continue;
    if (auto inferred = formula_result_kind(std::string_view(text).substr(1), evaluation.formats))
      display.emplace_back(cell, *inferred);
  }
  evaluation.display_formats = CellFormatMap::from_unsorted(std::move(display));

  auto cells = std::make_shared<std::vector<SearchCell>>();
  cells->reserve(raw.size());
  auto value_it = values.begin();
  auto display_it = evaluation.display_formats.begin();
  for (const auto& [cell, text] : raw) {
    while (value_it != values.end() && value_it->first < cell) ++value_it;
    while (display_it != evaluation.display_formats.end() && display_it->first < cell) ++display_it;
    NumberFormat format = display_it != evaluation.display_formats.end() && display_it->first == cell
                              ? display_it->second
                              : NumberFormat{};
    std::string shown;
    if (value_it != values.end() && value_it->first == cell) shown = format_cell_value(value_it->second, format);
    cells->push_back(SearchCell{cell.col, cell.row, text, std::move(shown)});
  }
  evaluation.cells = std::move(cells);
}

// The inputs and formats of a sheet read from the document.
std::pair<CellInputMap, CellFormatMap> read_sheet(const WorkbookDocument& doc, std::size_t position,
                                                  Currency currency) {
  SheetContents contents = read_sheet_contents(doc, position, currency);
  return {input_map(std::move(contents.raw)), format_map(contents.formats)};
}

// A sheet read again (after a change from outside the application): an
// earlier evaluation of it is brought up to date with what differs.
SheetEvaluationPtr read_and_evaluate(const WorkbookDocument& doc, std::size_t position, Currency currency,
                                     const SheetEvaluationPtr& previous) {
  auto [raw, formats] = read_sheet(doc, position, currency);
  if (!previous) return evaluate_sheet(std::move(raw), std::move(formats));
  std::vector<CellPatch> patches = cell_patches_between(*previous, raw, formats);
  if (!patches.empty() || previous->is_volatile) update_sheet_evaluation(*previous, patches);
  return previous;
}

// The edited sheet after the application's own cell edit: its cached
// evaluation with the edit's writes laid over it, instead of reading every
// cell of the document again. Debug builds check that reading would give the
// same.
void patch_and_evaluate(const WorkbookDocument& doc, std::size_t position, Currency currency,
                        SheetEvaluation& previous, const std::vector<CellPatch>& patches) {
  update_sheet_evaluation(previous, patches);
#ifndef NDEBUG
  auto [raw, formats] = read_sheet(doc, position, currency);
  assert(raw == previous.raw() && formats == previous.formats && "a sheet patched with its edit must read back the same");
#else
  (void)doc, (void)position, (void)currency;
#endif
}

// The cell keys of each sheet (by position) that the changes since `before`
// wrote to: keys of a sheet's `cells` map, or keys holding a cell map that
// was written into. Nothing when anything else changed (the sheet list, a
// sheet's own keys, settings, charts, comments), when a write went into an
// object no longer live, or when the document cannot tell: then every sheet
// is read again.
std::optional<std::vector<std::vector<std::string>>> cells_touched_since(WorkbookDocument& doc,
                                                                         const crdt::Heads& before,
                                                                         std::size_t count) {
  std::optional<std::vector<crdt::Touched>> touched = doc.touched_since(before);
  if (!touched) return std::nullopt;
  std::vector<std::vector<std::string>> keys(count);
  if (touched->empty()) return keys;
  std::map<crdt::ObjId, std::size_t> cells_maps;
  for (std::size_t position = 0; position < count; ++position) {
    if (std::optional<crdt::ObjId> cells = find_cells_map(doc, position)) cells_maps.emplace(*cells, position);
  }
  for (const crdt::Touched& t : *touched) {
    if (t.list) return std::nullopt;
    if (auto sheet = cells_maps.find(t.obj); sheet != cells_maps.end()) {
      keys[sheet->second].push_back(t.key);
      continue;
    }
    std::optional<std::pair<crdt::ObjId, std::string>> parent = doc.parent(t.obj);
    if (!parent) return std::nullopt;
    auto sheet = cells_maps.find(parent->first);
    if (sheet == cells_maps.end()) return std::nullopt;
    keys[sheet->second].push_back(std::move(parent->second));
  }
  for (std::vector<std::string>& sheet : keys) {
    std::sort(sheet.begin(), sheet.end());
    sheet.erase(std::unique(sheet.begin(), sheet.end()), sheet.end());
  }
  return keys;
}

// A sheet after a change from elsewhere that wrote to the cells under
// `keys` only: those cells are read again and laid over its evaluation.
// False, changing nothing, when a key is not the canonical text of a cell
// (several keys could then stand for one cell); the caller reads the sheet.
bool merge_and_evaluate(const WorkbookDocument& doc, std::size_t position, Currency currency,
                        SheetEvaluation& previous, const std::vector<std::string>& keys) {
  std::vector<CellPatch> patches;
  if (!keys.empty()) {
    const std::optional<crdt::ObjId> cells = find_cells_map(doc, position);
    if (!cells) return false;
    for (const std::string& key : keys) {
      const std::optional<CellAddress> cell = parse_cell_key(key);
      if (!cell || cell_key(*cell) != key) return false;
      CellContents now = read_cell_in(doc, *cells, key, currency);
      CellPatch patch{*cell, std::nullopt, std::nullopt};
      const std::string* raw = previous.raw().find(*cell);
      if ((raw ? *raw : std::string()) != now.raw) patch.raw = std::move(now.raw);
      const NumberFormat* format = previous.formats.find(*cell);
      if (!((format ? *format : NumberFormat::general()) == now.format)) patch.format = now.format;
      if (patch.raw || patch.format) patches.push_back(std::move(patch));
    }
    std::sort(patches.begin(), patches.end(), [](const CellPatch& a, const CellPatch& b) { return a.cell < b.cell; });
  }
  if (!patches.empty() || previous.is_volatile) update_sheet_evaluation(previous, patches);
#ifndef NDEBUG
  auto [raw, formats] = read_sheet(doc, position, currency);
  assert(raw == previous.raw() && formats == previous.formats && "a sheet patched after a merge must read back the same");
#endif
  return true;
}

}  // namespace

WorkbookView::WorkbookView() : search(new_search_catalog({})) {}

void WorkbookView::reread_workbook(WorkbookDocument& doc, const crdt::Heads& heads, std::size_t count,
                                   const Locale& user_locale) {
  WorkbookView& cache = *this;
  cache.sheet_names = cadrel::sheet_names(doc);
  cache.tab_colors = sheet_colors(doc);
  cache.doc_settings = doc_settings_read(doc);
  Currency currency = effective_locale_fields(user_locale, cache.doc_settings).currency;

  // After the application's own edit of one sheet's cells, made at the heads
  // the list was read at, only that sheet can differ.
  const SheetEditHint* hint = nullptr;
  if (edit_hint && cache.list_heads && edit_hint->before == *cache.list_heads && edit_hint->after == heads &&
      cache.list_currency == currency)
    hint = &*edit_hint;
  // Otherwise (a merge, a load over the same history) the document tells
  // which cells its new changes wrote to, when they wrote to cells only. A
  // sheet list of another length (an imported sheet) changed more than
  // cells: asking would walk every key the change wrote, to read it all.
  std::optional<std::vector<std::vector<std::string>>> merged;
  const bool list_resized = !cache.evaluations.empty() && cache.evaluations.size() != count;
  if (!hint && cache.list_heads && cache.list_currency == currency && !list_resized)
    merged = cells_touched_since(doc, *cache.list_heads, count);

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
    bool unique = found != cache.by_identity.end() && seen != cache.identity_count.end() && seen->second == 1 &&
                  !by_identity.contains(*identity);
    // A sheet read with another currency is read afresh.
    if (unique && cache.list_currency == currency) previous = found->second;

    const std::shared_ptr<const void> version_before = previous ? previous->version : nullptr;
    SheetEvaluationPtr evaluation;
    if (hint && previous && *identity != hint->identity) {
      if (previous->is_volatile) {
        keep_from_indexer(*previous);
        update_sheet_evaluation(*previous, {});
      }
      evaluation = previous;
    } else if (hint && previous) {
      keep_from_indexer(*previous);
      patch_and_evaluate(doc, position, currency, *previous, hint->patches);
      evaluation = previous;
    } else if (merged && previous) {
      if (!(*merged)[position].empty() || previous->is_volatile) keep_from_indexer(*previous);
      const bool patched = merge_and_evaluate(doc, position, currency, *previous, (*merged)[position]);
      evaluation = patched ? previous : read_and_evaluate(doc, position, currency, previous);
    } else {
      if (previous) keep_from_indexer(*previous);
      evaluation = read_and_evaluate(doc, position, currency, previous);
    }
    std::string name = position < cache.sheet_names.size() ? cache.sheet_names[position] : std::string();
    // A sheet changed in place brings its own search entries up to date
    // (under the name they were indexed with); the pass below then finds
    // its cell list unchanged, or rewrites it whole when it was renamed.
    // While a pass runs on the indexing thread the catalog is left to the
    // pass that follows it.
    if (evaluation == previous && evaluation->version != version_before && evaluation->touched) {
      if (indexing_in_flight(search)) {
        index_behind_ = true;
      } else if (!index_behind_) {
        auto indexed = search.last_pass->find(*identity);
        if (indexed != search.last_pass->end() && indexed->second.cells == evaluation->cells) {
          index_changed_cells(search, SheetSearchEntry{*identity, indexed->second.name, evaluation->cells, position},
                              *evaluation->touched);
          note_indexer_lists({evaluation->cells});
        }
      }
    }
    SheetSearchEntry entry{*identity, std::move(name), evaluation->cells, position};
    evaluations[position] = evaluation;
    by_identity.insert_or_assign(*identity, evaluation);
    ++identity_count[*identity];
    entries.push_back(std::move(entry));
  }
  cache.sheet_entries = std::move(entries);
  // A pass that would find every sheet as it was indexed changes nothing;
  // skipping it lets a large change's entries go on being indexed on their
  // own thread. While a pass runs there, the next one waits for its end
  // (catch_up_index), so that no edit waits for it.
  if (indexing_in_flight(search)) {
    index_behind_ = true;
  } else {
    const auto& indexed = *search.last_pass;
    const bool catalog_current =
        !index_behind_ && indexed.size() == sheet_entries.size() &&
        std::all_of(sheet_entries.begin(), sheet_entries.end(), [&](const SheetSearchEntry& e) {
          auto found = indexed.find(e.identity);
          return found != indexed.end() && found->second.name == e.name && found->second.cells == e.cells;
        });
    if (!catalog_current) index_entries();
  }

  cache.evaluations = std::move(evaluations);
  cache.by_identity = std::move(by_identity);
  cache.identity_count = std::move(identity_count);
  cache.list_currency = currency;
  cache.list_heads = heads;
  edit_hint.reset();
}

SheetEvaluationPtr evaluate_sheet(CellInputMap raw, CellFormatMap formats) {
  auto evaluation = std::make_shared<SheetEvaluation>();
  evaluation->recalculation = SheetRecalculation(std::move(raw));
  evaluation->formats = std::move(formats);
  derive_all(*evaluation);
  return evaluation;
}

std::vector<CellPatch> cell_patches_between(const SheetEvaluation& evaluation, const CellInputMap& raw,
                                            const CellFormatMap& formats) {
  std::vector<CellPatch> patches;
  auto patch_at = [&](CellAddress cell) -> CellPatch& {
    if (patches.empty() || patches.back().cell != cell) patches.push_back(CellPatch{cell, std::nullopt, std::nullopt});
    return patches.back();
  };
  // Both walks go in address order; a cell met by both keeps one patch
  // when its input and format patches come in order, so collect and merge.
  std::vector<CellPatch> format_patches;
  auto diff = [](const auto& before, const auto& after, auto on_change) {
    auto b = before.begin(), a = after.begin();
    while (b != before.end() || a != after.end()) {
      if (a == after.end() || (b != before.end() && b->first < a->first)) {
        on_change(b->first, nullptr);
        ++b;
      } else if (b == before.end() || a->first < b->first) {
        on_change(a->first, &a->second);
        ++a;
      } else {
        if (!(b->second == a->second)) on_change(a->first, &a->second);
        ++a, ++b;
      }
    }
  };
  diff(evaluation.raw(), raw, [&](CellAddress cell, const std::string* text) {
    patch_at(cell).raw = text ? *text : std::string();
  });
  diff(evaluation.formats, formats, [&](CellAddress cell, const NumberFormat* format) {
    format_patches.push_back(CellPatch{cell, std::nullopt, format ? *format : NumberFormat::general()});
  });
  patches.insert(patches.end(), format_patches.begin(), format_patches.end());
  return patches;
}

namespace {

// Removes the cells at `gone` (ascending indexes) and merges in `added`
// (sorted by address, none present), each kept cell moving at most twice,
// so a batch costs O(n + k) where one insert or erase at a time would shift
// the tail k times.
void merge_search_cells(std::vector<SearchCell>& cells, std::vector<SearchCell> added,
                        const std::vector<std::size_t>& gone) {
  if (!gone.empty()) {
    std::size_t out = gone.front(), g = 0;
    for (std::size_t i = gone.front(); i < cells.size(); ++i) {
      if (g < gone.size() && gone[g] == i) ++g;
      else cells[out++] = std::move(cells[i]);
    }
    cells.erase(cells.begin() + static_cast<std::ptrdiff_t>(out), cells.end());
  }
  if (added.empty()) return;
  auto before = [](const SearchCell& a, const SearchCell& b) {
    return CellAddress{a.col, a.row} < CellAddress{b.col, b.row};
  };
  std::size_t kept = cells.size(), fresh = added.size(), out = kept + fresh;
  cells.resize(out);
  while (fresh > 0) {
    if (kept > 0 && before(added[fresh - 1], cells[kept - 1])) cells[--out] = std::move(cells[--kept]);
    else cells[--out] = std::move(added[--fresh]);
  }
}

}  // namespace

void update_sheet_evaluation(SheetEvaluation& evaluation, const std::vector<CellPatch>& patches) {
  std::vector<InputChange> changes;
  std::vector<CellAddress> reformatted;
  std::vector<CellFormatMap::Update> format_updates;
  for (const CellPatch& patch : patches) {
    if (patch.raw) {
      // An input written again as it stands (most of a block pasted over
      // itself) leaves nothing to recalculate, show or index.
      const std::string* current = evaluation.raw().find(patch.cell);
      const bool unchanged = current ? *current == *patch.raw : patch.raw->empty();
      if (!unchanged)
        changes.push_back(InputChange{patch.cell, patch.raw->empty() ? std::nullopt : std::optional(*patch.raw)});
    }
    if (patch.format) {
      const NumberFormat* old = evaluation.formats.find(patch.cell);
      if (patch.format->is_general()) {
        if (!old) continue;
        format_updates.emplace_back(patch.cell, std::nullopt);
      } else if (!old || !(*old == *patch.format)) {
        format_updates.emplace_back(patch.cell, *patch.format);
      } else {
        continue;
      }
      reformatted.push_back(patch.cell);
    }
  }
  // One pass over each map for the whole batch: a paste of thousands of new
  // cells would otherwise shift a large sheet's entries once per cell.
  evaluation.formats.apply(std::move(format_updates));
  evaluation.previous_version = evaluation.version;
  evaluation.version = std::make_shared<char>();
  std::optional<std::vector<CellAddress>> touched = evaluation.recalculation.apply(changes);
  if (!touched) {
    derive_all(evaluation);
    evaluation.touched.reset();
    return;
  }
  // A formula's inferred format reads the explicit formats of the cells it
  // names, so a changed format reaches the formulas that name that cell.
  // Where a block is reformatted under ranges that hold all of it (formulas
  // over whole columns or the whole sheet), each of its cells reaches every
  // such formula: past the size of the sheet the list would only repeat
  // them, and deriving the whole sheet costs less.
  const std::size_t enough = 2 * (evaluation.raw().size() + reformatted.size());
  for (CellAddress cell : reformatted) {
    touched->push_back(cell);
    evaluation.recalculation.visit_formulas_naming(cell, [&](CellAddress formula) { touched->push_back(formula); });
    if (touched->size() > enough) {
      derive_all(evaluation);
      evaluation.touched.reset();
      return;
    }
  }
  std::sort(touched->begin(), touched->end());
  touched->erase(std::unique(touched->begin(), touched->end()), touched->end());

  const CellInputMap& raw = evaluation.raw();
  const CellValueMap& values = evaluation.values();
  std::vector<SearchCell>& cells = *evaluation.cells;
  std::vector<CellFormatMap::Update> display_updates;
  display_updates.reserve(touched->size());
  std::vector<SearchCell> added;         // new cells, in address order as `touched` is
  std::vector<std::size_t> gone;         // indexes of cleared cells, ascending
  auto at = cells.begin();
  for (CellAddress cell : *touched) {
    const std::string* text = raw.find(cell);
    std::optional<NumberFormat> format = display_format_of(evaluation.formats, cell, text);
    display_updates.emplace_back(cell, format);
    at = std::lower_bound(at, cells.end(), cell,
                          [](const SearchCell& c, CellAddress a) { return CellAddress{c.col, c.row} < a; });
    const bool present = at != cells.end() && at->col == cell.col && at->row == cell.row;
    if (!text) {
      if (present) gone.push_back(static_cast<std::size_t>(at - cells.begin()));
      continue;
    }
    const CellValue* value = values.find(cell);
    std::string shown = value ? format_cell_value(*value, format.value_or(NumberFormat{})) : std::string();
    if (present) {
      at->input = *text;
      at->shown = std::move(shown);
    } else {
      added.push_back(SearchCell{cell.col, cell.row, *text, std::move(shown)});
    }
  }
  evaluation.display_formats.apply(std::move(display_updates));
  merge_search_cells(cells, std::move(added), gone);
  evaluation.is_volatile = evaluation.recalculation.has_clock_formulas();
  evaluation.touched = std::move(touched);
}

namespace {

SheetsRead read_sheets(const WorkbookDocument& doc, std::span<const std::size_t> positions, Currency currency) {
  SheetsRead read;
  for (std::size_t position : positions) {
    std::optional<std::string> identity = sheet_resource_id(doc, position);
    if (!identity) continue;
    auto [raw, formats] = read_sheet(doc, position, currency);
    read.emplace(std::move(*identity), evaluate_sheet(std::move(raw), std::move(formats)));
  }
  return read;
}

// The first read's start: the heads and currency it reads with, the
// identities counted, and the positions of the sheets to read (each
// identity's first).
FirstRead plan_first_read(const WorkbookDocument& doc, crdt::Heads heads, const Locale& user_locale,
                          std::vector<std::size_t>& positions) {
  FirstRead read{std::move(heads), effective_locale_fields(user_locale, doc_settings_read(doc)).currency, {}, {}};
  for (std::size_t position = 0, count = sheet_count(doc); position < count; ++position) {
    std::optional<std::string> identity = sheet_resource_id(doc, position);
    if (identity && ++read.identity_count[*identity] == 1) positions.push_back(position);
  }
  return read;
}

}  // namespace

bool WorkbookView::start_first_read(WorkbookDocument& doc, const Locale& user_locale) {
  std::size_t cells = 0;
  for (std::size_t position = 0, count = sheet_count(doc); position < count; ++position) {
    if (std::optional<crdt::ObjId> map = find_cells_map(doc, position)) cells += doc.length(*map);
  }
  if (cells < kBackgroundReadCells) return false;
  std::vector<std::size_t> positions;
  first_read_ = plan_first_read(doc, doc.heads(), user_locale, positions);
  // One fork, read by all the threads: reading a document changes nothing in
  // it, and a fork per thread would cost the frame that starts them a copy of
  // the document's state each. The last thread to end frees it. The sheets
  // are dealt out in turn, so that each thread gets sheets from all over the
  // workbook.
  auto fork = std::make_shared<const WorkbookDocument>(doc.fork());
  const std::size_t threads = std::min(kFirstReadThreads, positions.size());
  for (std::size_t part = 0; part < threads; ++part) {
    std::vector<std::size_t> share;
    for (std::size_t at = part; at < positions.size(); at += threads) share.push_back(positions[at]);
    auto started = orvo::start_job<SheetsRead>("cadrel-view-read", [&](orvo::Sender<SheetsRead> sender) {
      return [fork, share = std::move(share), currency = first_read_.currency,
              sender = std::move(sender)]() mutable { (void)std::move(sender).send(read_sheets(*fork, share, currency)); };
    });
    // A share that could not start is read by the sync that takes the others.
    if (started) first_reads_.push_back(std::move(started).value());
  }
  return !first_reads_.empty();
}

void WorkbookView::keep_from_indexer(SheetEvaluation& evaluation) {
  if (indexer_lists_.empty()) return;
  if (!indexing_in_flight(search)) {
    indexer_lists_.clear();
    return;
  }
  const bool held = std::any_of(indexer_lists_.begin(), indexer_lists_.end(),
                                [&](const SearchCells& list) { return list == evaluation.cells; });
  if (held) evaluation.cells = std::make_shared<std::vector<SearchCell>>(*evaluation.cells);
}

void WorkbookView::note_indexer_lists(std::vector<SearchCells> lists) {
  if (indexing_in_flight(search)) indexer_lists_ = std::move(lists);
}

void WorkbookView::index_entries() {
  index_behind_ = false;
  index_search_catalog(search, sheet_entries);
  std::vector<SearchCells> lists;
  for (const SheetSearchEntry& entry : sheet_entries) lists.push_back(entry.cells);
  note_indexer_lists(std::move(lists));
}

void WorkbookView::catch_up_index() {
  if (index_behind_ && !indexing_in_flight(search)) index_entries();
}

bool WorkbookView::take_first_read() {
  for (auto it = first_reads_.begin(); it != first_reads_.end();) {
    orvo::Received<SheetsRead> received = it->try_recv();
    if (std::holds_alternative<orvo::ChannelEmpty>(received)) {
      ++it;
      continue;
    }
    // A worker that died leaves its sheets to the sync, which reads them here.
    if (SheetsRead* read = std::get_if<SheetsRead>(&received)) first_read_.by_identity.merge(*read);
    it = first_reads_.erase(it);
  }
  if (!first_reads_.empty()) return false;
  FirstRead read = std::exchange(first_read_, {});
  by_identity = std::move(read.by_identity);
  identity_count = std::move(read.identity_count);
  list_currency = read.currency;
  list_heads = std::move(read.heads);
  return true;
}

std::optional<ActiveSheetChange> WorkbookView::sync(WorkbookDocument& doc, std::size_t active_sheet,
                                                    const Locale& user_locale) {
  bool taken = false;
  if (reading()) {
    if (!take_first_read()) return std::nullopt;
    taken = true;
  } else if (!list_heads && evaluations.empty() && start_first_read(doc, user_locale)) {
    return std::nullopt;
  }
  catch_up_index();
  // A reference: an idle sync compares heads without copying them.
  const crdt::Heads& heads = doc.heads();
  std::size_t count = sheet_count(doc);
  assert((count == 0 ? active_sheet == 0 : active_sheet < count) && "the active sheet must be in the list");

  if (!taken && view_record && view_sheet == active_sheet && view_record->heads == heads) return std::nullopt;
  // The first read's evaluations are brought up to the document's heads as
  // a change from elsewhere would be (the sheet list is read here).
  if (taken || !list_heads || *list_heads != heads) reread_workbook(doc, heads, count, user_locale);

  // The list was read at these heads, so its evaluation of the active sheet
  // is what reading and recalculating it again would give.
  SheetEvaluationPtr sheet = active_sheet < evaluations.size() ? evaluations[active_sheet] : nullptr;
  if (!sheet) sheet = std::make_shared<SheetEvaluation>();
  annotations = std::make_shared<const ActiveAnnotations>(
      ActiveAnnotations{read_sheet_charts(doc, active_sheet), read_sheet_comments(doc, active_sheet)});
  // Whoever holds the sheet as of the version last handed out takes only the
  // touched cells after one change of that sheet.
  const bool only_touched = view_record && view_record->sheet == sheet &&
                            view_record->version == sheet->previous_version && sheet->touched;
  view_record = ViewRecord{heads, sheet, sheet->version};
  view_sheet = active_sheet;
  return ActiveSheetChange{std::move(sheet), only_touched};
}

}  // namespace cadrel
