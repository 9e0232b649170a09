/*
 * Keeps the application's search catalog, its set of indexed ids and its cell table in step with
 * the sheets' cell lists, and answers the runtime's queries from them. index_search_catalog
 * compares each sheet with last_pass and hands only new, renamed or re-listed sheets to a sorted
 * merge of old and new cells. That merge gathers its writes in PassChanges and flushes them in
 * chunks, with all removals applied after the writes. index_changed_cells instead looks up only
 * the places it is given. Either runs on the calling thread or, from a cell-count threshold on, on
 * the indexing thread, and IndexingInFlight tells waiters when that thread's job ends.
 */
#include "view/search_index.h"

#include <algorithm>
#include <mutex>

#include "actions/operation_records.h"
#include "actions/record_json.h"
#include "model/cell_address.h"
#include "runtime/threads/spawn.h"

namespace cadrel {

namespace {

// An entry for the catalog; entries whose target does not name them are
// not stored.
void add_upsert(std::vector<orvo::SearchUpsert>& upserts, std::string id, std::string text,
                orvo::SearchResult entry) {
  // An empty id is dropped, and so is an entry whose action address is missing or points at
  // another resource, so each stored entry opens the resource it is stored under.
  if (id.empty()) return;
  auto address = entry.action_address();
  if (!address || address->resource != id) return;
  upserts.push_back(orvo::SearchUpsert{std::move(id), std::move(text), std::move(entry)});
}

// The cell's entry, and its id.
std::string add_cell_upsert(std::vector<orvo::SearchUpsert>& upserts, std::string_view identity,
                            std::string_view name, const SearchCell& cell) {
  orvo::SearchResult result = cell_search_result(identity, name, cell);
  std::string text = cell_search_text(cell_address_text(cell.col, cell.row), result.title, cell.input, cell.shown);
  std::string id = result.id;
  // The id is returned even when add_upsert drops the entry, so callers still record it in
  // added_ids and table_puts.
  add_upsert(upserts, id, std::move(text), std::move(result));
  return id;
}

// The order of the sorted cell lists is by column, then row, so A2 (column 0, row 1) comes before
// B1 (column 1, row 0); index_sheet_cells merges by this order and goes wrong on a list sorted any
// other way.
bool same_place(const SearchCell& a, const SearchCell& b) { return a.col == b.col && a.row == b.row; }
bool before(const SearchCell& a, const SearchCell& b) { return a.col != b.col ? a.col < b.col : a.row < b.row; }

// The writes a pass gathers. upserts and added_ids go to the catalog and the id set, and
// table_puts go to the cell table, all flushed by write_chunk. removed_ids and table_erases wait
// for the end of index_pass or index_cells_now.
struct PassChanges {
  std::vector<orvo::SearchUpsert> upserts;
  std::vector<std::string> added_ids;
  std::vector<std::string> removed_ids;
  std::vector<std::pair<std::string, CellTableRow>> table_puts;
  std::vector<std::string> table_erases;
};

// A pass writes its new and changed entries this many at a time, so what it
// holds besides the catalog stays small however many cells it writes.
constexpr std::size_t kPassChunk = 4096;

// Writes the entries and table rows gathered so far (new or changed ones;
// removals wait for the end of the pass), each store under its own lock.
void write_chunk(const SearchHandles& handles, PassChanges& changes) {
  {
    // The catalog write and the id inserts share one hold of the indexed_ids lock. The cell_table
    // lock is taken only after that lock is released, so the two are never held together.
    std::unique_lock lock(handles.indexed_ids->mutex);
    handles.catalog->upsert_many(std::move(changes.upserts));
    for (std::string& id : changes.added_ids) handles.indexed_ids->ids.insert(std::move(id));
  }
  {
    std::unique_lock lock(handles.cell_table->mutex);
    auto& rows = handles.cell_table->rows;
    for (auto& [id, row] : changes.table_puts) rows.insert_or_assign(std::move(id), std::move(row));
  }
  // upserts was moved from, so clear() puts it back in a known empty state. removed_ids and
  // table_erases are not cleared here, because they are applied at the end of the pass.
  changes.upserts.clear();
  changes.added_ids.clear();
  changes.table_puts.clear();
}

// Walks the old and new cell lists of one sheet (both sorted) and touches
// only what differs; a renamed sheet rewrites every cell (its title changed).
void index_sheet_cells(const SearchHandles& handles, const SheetSearchEntry& entry, const IndexedSheet* previous,
                       PassChanges& changes) {
  // A missing list reads as kNone, the empty list, so a sheet whose list is gone merges as empty
  // and all its old cells come out as removals.
  static const std::vector<SearchCell> kNone;
  const std::vector<SearchCell>& old_cells = previous && previous->cells ? *previous->cells : kNone;
  const std::vector<SearchCell>& new_cells = entry.cells ? *entry.cells : kNone;
  // A sheet with no previous record also counts as renamed, though then old_cells is empty and
  // every new cell is written as new anyway.
  bool renamed = !previous || previous->name != entry.name;
  std::size_t i = 0, j = 0;
  while (i < old_cells.size() || j < new_cells.size()) {
    // The old cell is taken when the new list is used up or the old cell sorts first, since it is
    // then absent from the new list. Example: old {A1, A3}, new {A1, A2}. A1 pairs with A1; then
    // A2 (row 1) sorts before A3 (row 2) and is written as new; then A3 is taken as removed.
    bool take_old = j == new_cells.size() || (i < old_cells.size() && before(old_cells[i], new_cells[j]));
    if (take_old) {
      std::string id = cell_resource_uri(entry.identity, {old_cells[i].col, old_cells[i].row});
      changes.table_erases.push_back(id);
      changes.removed_ids.push_back(std::move(id));
      ++i;
      continue;
    }
    const SearchCell& cell = new_cells[j];
    // existed pairs the old and new cell at one place. Such a cell is rewritten only on a rename
    // or a change of input or shown text, and it stays out of added_ids because its id is already
    // indexed.
    bool existed = i < old_cells.size() && same_place(old_cells[i], cell);
    if (!existed || renamed || !(old_cells[i] == cell)) {
      std::string id = add_cell_upsert(changes.upserts, entry.identity, entry.name, cell);
      if (!existed) changes.added_ids.push_back(id);
      changes.table_puts.emplace_back(std::move(id), CellTableRow{entry.identity, cell});
      // Flushing mid-walk never writes an id this pass removes, because a chunk holds only writes
      // and the removals are applied after every write.
      if (changes.upserts.size() >= kPassChunk) write_chunk(handles, changes);
    }
    // The old cursor advances only when it was paired; an unpaired new cell leaves it in place.
    if (existed) ++i;
    ++j;
  }
}

}  // namespace

orvo::ActionAddress sheet_open_address(std::string_view identity) {
  return {sheet_resource_uri(identity), "open"};
}

orvo::ActionAddress cell_open_address(std::string_view identity, CellAddress cell) {
  return {cell_resource_uri(identity, cell), "open"};
}

// Three NUL separators are reserved for. Example: a1 "B3", title "Data!B3", input "abc" and shown
// "" give "B3\0Data!B3\0abc\0".
std::string cell_search_text(std::string_view a1, std::string_view title, std::string_view input,
                             std::string_view shown) {
  std::string text;
  text.reserve(a1.size() + title.size() + input.size() + shown.size() + 3);
  text.append(a1).push_back('\0');
  text.append(title).push_back('\0');
  text.append(input).push_back('\0');
  text.append(shown);
  return text;
}

orvo::SearchResult cell_search_result(std::string_view identity, std::string_view sheet_name, const SearchCell& cell) {
  orvo::SearchResult result;
  result.id = cell_resource_uri(identity, {cell.col, cell.row});
  result.category = "Sheet cells";
  result.title = std::string(sheet_name) + "!" + cell_address_text(cell.col, cell.row);
  // The shown text is added only when it is not empty and differs from the input. Input "=1+1"
  // with shown "2" gives "2 · =1+1"; input "abc" with shown "abc" gives "abc".
  result.subtitle = cell.shown.empty() || cell.shown == cell.input ? cell.input : cell.shown + " · " + cell.input;
  // The target's action address carries the entry's own id, which add_upsert requires before it
  // stores the entry.
  result.target = orvo::SearchResult::target_for_address(orvo::ActionAddress{result.id, "open"});
  return result;
}

orvo::SearchResult sheet_search_result(std::string_view identity, std::string_view name) {
  orvo::SearchResult result;
  result.id = sheet_resource_uri(identity);
  result.category = "Sheets";
  result.title = std::string(name);
  result.target = orvo::SearchResult::target_for_address(sheet_open_address(identity));
  return result;
}

orvo::Resource cell_search_resource(std::string_view identity, CellAddress cell) {
  // Opening the cell sends a RevealCell operation, serialized as JSON, carrying the sheet identity
  // and the zero-based column and row.
  std::string payload = serialize_operation_json(RevealCell{std::string(identity), cell.col, cell.row});
  orvo::ActionSpec open{"open", "Open cell", orvo::OperationKind::View,
                        orvo::EncodedAction::from_text(kOperationNamespace, payload), std::nullopt};
  return orvo::Resource{cell_resource_uri(identity, cell), "cadrel.cell", cell_address_text(cell), {}, {}}
      .with_action(std::move(open));
}

SearchHandles new_search_catalog(const std::vector<SheetSearchEntry>& entries) {
  // The handles start empty, so the pass that follows counts as a first pass. From
  // kBackgroundIndexingCells cells on it moves to the indexing thread, and the handles are
  // returned before it ends.
  SearchHandles handles{std::make_shared<orvo::SearchCatalog>("Cadrel"), std::make_shared<IndexedIds>(),
                        std::make_shared<CellTable>(),
                        std::make_shared<std::map<std::string, IndexedSheet, std::less<>>>()};
  index_search_catalog(handles, entries);
  return handles;
}

namespace {

// One full pass over entries, which must hold every sheet now in the workbook: any sheet that
// last_pass knows and entries lack is treated as deleted.
void index_pass(const SearchHandles& handles, const std::vector<SheetSearchEntry>& entries) {
  orvo::SearchCatalog& catalog = *handles.catalog;
  auto& previous = *handles.last_pass;
  std::map<std::string, IndexedSheet, std::less<>> pass;
  PassChanges changes;

  for (const SheetSearchEntry& entry : entries) {
    auto found = previous.find(entry.identity);
    const IndexedSheet* prior = found != previous.end() ? &found->second : nullptr;
    std::string sheet_id = sheet_resource_uri(entry.identity);
    // The sheet entry is written only when the sheet is new or renamed, and the text searched for
    // it is the name alone.
    if (!prior || prior->name != entry.name)
      add_upsert(changes.upserts, sheet_id, entry.name, sheet_search_result(entry.identity, entry.name));
    if (!prior) changes.added_ids.push_back(sheet_id);
    // Cells are walked only for a new or renamed sheet, or one with a different list object. Lists
    // are compared by pointer, so an equal but separately built list is still walked, and a list
    // changed in place is not.
    if (!prior || prior->name != entry.name || prior->cells != entry.cells)
      index_sheet_cells(handles, entry, prior, changes);
    pass.insert_or_assign(entry.identity, IndexedSheet{entry.name, entry.cells});
    // Erasing the matched record leaves in previous exactly the sheets that entries no longer
    // hold.
    if (found != previous.end()) previous.erase(found);
  }
  // Sheets that are gone take their cells with them.
  for (const auto& [identity, sheet] : previous) {
    changes.removed_ids.push_back(sheet_resource_uri(identity));
    if (!sheet.cells) continue;
    for (const SearchCell& cell : *sheet.cells) {
      std::string id = cell_resource_uri(identity, {cell.col, cell.row});
      changes.table_erases.push_back(id);
      changes.removed_ids.push_back(std::move(id));
    }
  }
  // last_pass now holds exactly this pass's sheets, before the remaining writes and the removals
  // land.
  previous = std::move(pass);

  // What is left to write; an id is never both written and removed in one
  // pass (removals are of cells and sheets the pass no longer has).
  write_chunk(handles, changes);
  // Removals follow the same lock order as writes: indexed_ids first, then cell_table.
  std::sort(changes.removed_ids.begin(), changes.removed_ids.end());
  {
    std::unique_lock lock(handles.indexed_ids->mutex);
    std::set<std::string>& ids = handles.indexed_ids->ids;
    catalog.remove_many(changes.removed_ids);
    for (const std::string& id : changes.removed_ids) ids.erase(id);
  }
  {
    std::unique_lock lock(handles.cell_table->mutex);
    auto& rows = handles.cell_table->rows;
    for (const std::string& id : changes.table_erases) rows.erase(id);
  }
}

// Brings the entries and table rows of the `changed` cells of one sheet up
// to date, on whichever thread runs it.
void index_cells_now(const SearchHandles& handles, const SheetSearchEntry& entry,
                     std::span<const CellAddress> changed) {
  orvo::SearchCatalog& catalog = *handles.catalog;
  static const std::vector<SearchCell> kNone;
  // With no list, every changed place reads as vanished.
  const std::vector<SearchCell>& cells = entry.cells ? *entry.cells : kNone;
  PassChanges changes;
  std::vector<std::string> vanished;
  auto next = cells.begin();
  for (CellAddress place : changed) {
    // next only moves forward, so each lookup searches just the rest of the list; this is correct
    // only while changed is sorted in the list's order. A repeated place finds the same cell again
    // and writes it twice.
    next = std::lower_bound(next, cells.end(), place,
                            [](const SearchCell& c, CellAddress a) { return CellAddress{c.col, c.row} < a; });
    if (next != cells.end() && next->col == place.col && next->row == place.row) {
      std::string id = add_cell_upsert(changes.upserts, entry.identity, entry.name, *next);
      // Every found cell is queued as added; inserting an id the set already holds changes
      // nothing.
      changes.added_ids.push_back(id);
      changes.table_puts.emplace_back(std::move(id), CellTableRow{entry.identity, *next});
    } else {
      vanished.push_back(cell_resource_uri(entry.identity, place));
    }
  }
  std::sort(vanished.begin(), vanished.end());
  {
    std::unique_lock lock(handles.indexed_ids->mutex);
    std::set<std::string>& ids = handles.indexed_ids->ids;
    catalog.upsert_many(std::move(changes.upserts));
    for (const std::string& id : vanished) {
      // A vanished place counts only if its id was indexed, so an address that never held a cell
      // is neither removed from the catalog nor erased from the table.
      if (ids.erase(id) == 0) continue;
      changes.table_erases.push_back(id);
    }
    catalog.remove_many(changes.table_erases);
    for (std::string& id : changes.added_ids) ids.insert(std::move(id));
  }
  {
    std::unique_lock lock(handles.cell_table->mutex);
    auto& rows = handles.cell_table->rows;
    // Erases run before puts. Each place is either found or vanished, so no id is both erased and
    // put here.
    for (const std::string& id : changes.table_erases) rows.erase(id);
    for (auto& [id, row] : changes.table_puts) rows.insert_or_assign(std::move(id), std::move(row));
  }
}

// Runs `job` on the thread "cadrel-search-index" as work in flight (which
// wait_for_indexing waits for), or here when no thread can be started. The
// job shares the handles and the cell lists, which nobody changes until it
// is done; it reports the end whatever happens to it.
template <typename Job>
void run_in_background(const SearchHandles& handles, bool searches_wait, Job job) {
  {
    // running is set before the spawn, so a wait_for_indexing called right after this returns
    // waits for the job.
    std::lock_guard lock(handles.in_flight->mutex);
    handles.in_flight->running = true;
    handles.in_flight->searches_wait = searches_wait;
  }
  struct Finish {
    std::shared_ptr<IndexingInFlight> in_flight;
    // The destructor reports the end, so the flags clear and waiters wake whether the job has
    // returned or was dropped unrun.
    ~Finish() {
      if (!in_flight) return;
      {
        std::lock_guard lock(in_flight->mutex);
        in_flight->running = false;
        in_flight->searches_wait = false;
      }
      in_flight->done.notify_all();
    }
    Finish(std::shared_ptr<IndexingInFlight> f) : in_flight(std::move(f)) {}
    // Moving leaves the source with a null in_flight, which its destructor skips, so each job
    // reports its end once.
    Finish(Finish&& other) noexcept : in_flight(std::move(other.in_flight)) {}
  };
  // Finish lives in the closure, so the end is reported when the closure is destroyed, after job()
  // has returned.
  auto started = orvo::spawn_named("cadrel-search-index", [job, finish = Finish(handles.in_flight)] { job(); });
  if (!started) job();  // the job was dropped unrun, and Finish with it
}

}  // namespace

void wait_for_indexing(const SearchHandles& handles) {
  IndexingInFlight& in_flight = *handles.in_flight;
  std::unique_lock lock(in_flight.mutex);
  // Waits on done until running is false; Finish's notify_all wakes it.
  in_flight.done.wait(lock, [&] { return !in_flight.running; });
}

bool indexing_in_flight(const SearchHandles& handles) {
  std::lock_guard lock(handles.in_flight->mutex);
  return handles.in_flight->running;
}

void index_search_catalog(const SearchHandles& handles, const std::vector<SheetSearchEntry>& entries) {
  // Waiting first keeps this call from reading or writing last_pass while a background pass still
  // does.
  wait_for_indexing(handles);
  // The cells of sheets that are new or changed since the last pass: what
  // this pass may have to write at most.
  std::size_t cells = 0, changed = 0;
  for (const SheetSearchEntry& entry : entries) {
    const std::size_t size = entry.cells ? entry.cells->size() : 0;
    cells += size;
    auto indexed = handles.last_pass->find(entry.identity);
    if (indexed == handles.last_pass->end() || indexed->second.name != entry.name ||
        indexed->second.cells != entry.cells)
      changed += size;
  }
  // An empty last_pass counts as first, and that includes the state after a pass over no sheets.
  // Example: 20,000 cells on a fresh workbook go to the indexing thread, while 19,999 stay here.
  // On a later pass, re-listed sheets with 2,048 cells go there, while 2,047 stay here.
  const bool first = handles.last_pass->empty();
  if (first ? cells < kBackgroundIndexingCells : changed < kBackgroundChangedCells) {
    index_pass(handles, entries);
    return;
  }
  // entries is copied into the closure, and the copy shares each cell list rather than copying it.
  // Searches wait only for a later pass (!first).
  run_in_background(handles, !first, [handles, entries] { index_pass(handles, entries); });
}

void wait_for_changed_entries(const SearchHandles& handles) {
  IndexingInFlight& in_flight = *handles.in_flight;
  std::unique_lock lock(in_flight.mutex);
  // Returns as soon as nothing runs, or as soon as what runs is a first pass.
  in_flight.done.wait(lock, [&] { return !in_flight.running || !in_flight.searches_wait; });
}

void index_changed_cells(const SearchHandles& handles, const SheetSearchEntry& entry,
                         std::span<const CellAddress> changed) {
  wait_for_indexing(handles);
  // The sheet keeps its name and cell list: recorded here, so that the
  // caller may look the sheet up again while a job runs.
  (*handles.last_pass)[entry.identity] = IndexedSheet{entry.name, entry.cells};
  // Example: 2,047 changed places are indexed here; 2,048 go to the indexing thread, and searches
  // wait for them.
  if (changed.size() < kBackgroundChangedCells) {
    index_cells_now(handles, entry, changed);
    return;
  }
  // changed is copied into a vector so the job does not depend on the caller's span. entry is
  // copied too, and the copy shares its cell list.
  run_in_background(handles, true, [handles, entry, changed = std::vector<CellAddress>(changed.begin(), changed.end())] {
    index_cells_now(handles, entry, changed);
  });
}

std::size_t CadrelSearchProvider::entry_count() const {
  // Waits like the searches, so a count taken after a large paste includes it.
  wait_for_changed_entries(handles_);
  return handles_.catalog->stats().entries;
}

bool CadrelSearchProvider::cursor_is_current(const orvo::SearchCursor& cursor) const {
  // Unlike the searches, this check does not wait for a running pass.
  return handles_.catalog->cursor_is_current(cursor);
}

std::vector<orvo::SearchResult> CadrelSearchProvider::search(std::string_view query) const {
  return search_limited(query, kPlainSearchLimit);
}

std::vector<orvo::SearchResult> CadrelSearchProvider::search_limited(std::string_view query,
                                                                     std::size_t limit) const {
  wait_for_changed_entries(handles_);
  return handles_.catalog->search_limited(query, limit);
}

orvo::SearchPage CadrelSearchProvider::query_page(std::string_view query, std::optional<orvo::SearchCursor> cursor,
                                                  std::size_t page_size) const {
  wait_for_changed_entries(handles_);
  return handles_.catalog->query_page(query, cursor, page_size);
}

std::optional<orvo::Resource> CadrelSearchProvider::resolve(const orvo::ActionAddress& address) const {
  std::optional<CellTableRow> row;
  {
    // The row is copied out, so the shared lock is released before the resource is built.
    std::shared_lock lock(handles_.cell_table->mutex);
    auto it = handles_.cell_table->rows.find(address.resource);
    if (it != handles_.cell_table->rows.end()) row = it->second;
  }
  if (!row) return std::nullopt;
  // Only cell rows live in the table, so sheet addresses resolve to nothing. The address must also
  // name the "open" action on that exact cell.
  if (cell_open_address(row->sheet_identity, {row->cell.col, row->cell.row}) != address) return std::nullopt;
  return cell_search_resource(row->sheet_identity, {row->cell.col, row->cell.row});
}

}  // namespace cadrel
