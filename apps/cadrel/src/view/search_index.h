// The application's entries in the runtime's search: one per sheet and one
// per cell that holds input, kept in a shared SearchCatalog named "Cadrel",
// with the provider the runtime queries and the addresses results carry.
//
// SearchHandles are shared by the application and every provider it hands
// out. The catalog locks itself; `indexed_ids` and `cell_table` sit behind
// their own reader-writer locks. Indexing (on the main thread, or on the
// indexing thread for a large pass) never holds both of those locks at once:
// `indexed_ids` first (the catalog is written under it), then `cell_table`.
// Providers may be called from any thread and only read; while a pass over
// changed entries runs on the indexing thread they wait for it, so a search
// right after a large paste or import finds what it wrote.
//
// Indexing is incremental: `last_pass` remembers, per sheet identity, the
// name and the cell list given last time. A sheet whose name and cell list
// (the same shared list) are unchanged is skipped whole; for a changed sheet
// only the cells that appeared, changed or vanished touch the catalog and the
// tables. The catalog ends each pass holding exactly the entries of that
// pass, as a full rewrite would. `last_pass` is main-thread only. A sheet
// whose cell list is changed in place is brought up to date with
// index_changed_cells, which touches only the cells it is given; the next
// pass then finds the same list and skips the sheet.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/cell_address.h"
#include "runtime/actions/resource.h"
#include "runtime/ui/search/search_catalog.h"
#include "runtime/ui/search/search_provider.h"
#include "view/resource_uri.h"

namespace cadrel {

inline constexpr std::size_t kPlainSearchLimit = 256;

struct SearchCell {
  std::uint32_t col = 0;
  std::uint32_t row = 0;
  std::string input;
  std::string shown;
  friend bool operator==(const SearchCell&, const SearchCell&) = default;
};
// Sorted by column, then row; shared. Its owner may change it in place on the
// main thread, and then hands the changed cells to index_changed_cells.
using SearchCells = std::shared_ptr<const std::vector<SearchCell>>;

// One sheet of the list. A position of the sheets list that holds no sheet
// (a merged or hand-made file) has no entry, so an entry's index in the list
// of entries is not its position: `position` is.
struct SheetSearchEntry {
  std::string identity;
  std::string name;
  SearchCells cells;
  std::size_t position = 0;  // in the document's sheets list
};

struct CellTableRow {
  std::string sheet_identity;
  SearchCell cell;
};

struct IndexedIds {
  mutable std::shared_mutex mutex;
  std::set<std::string> ids;
};

struct CellTable {
  mutable std::shared_mutex mutex;
  std::map<std::string, CellTableRow, std::less<>> rows;
};

struct IndexedSheet {
  std::string name;
  SearchCells cells;
};

// The first pass over a large workbook, when it runs on its own thread.
struct IndexingInFlight {
  std::mutex mutex;
  std::condition_variable done;
  bool running = false;
  // The pass writes changed entries (not the first pass, which searches do
  // not wait for: on a large workbook it takes seconds).
  bool searches_wait = false;
};

struct SearchHandles {
  std::shared_ptr<orvo::SearchCatalog> catalog;
  std::shared_ptr<IndexedIds> indexed_ids;
  std::shared_ptr<CellTable> cell_table;
  std::shared_ptr<std::map<std::string, IndexedSheet, std::less<>>> last_pass;
  std::shared_ptr<IndexingInFlight> in_flight = std::make_shared<IndexingInFlight>();
};

// From this many cells on, the first pass (nothing indexed yet, as after
// opening a workbook) runs on the thread "cadrel-search-index", so the first
// view appears without waiting for it; searches meanwhile find what is
// indexed so far. Until it ends, the entries' cell lists must not change,
// and every later pass waits for it (wait_for_indexing): the view sync
// changes copies of those lists instead and runs its next pass after it
// ends, so no edit waits for it.
inline constexpr std::size_t kBackgroundIndexingCells = 20000;
// From this many changed cells on (a large paste), index_changed_cells runs
// on that thread too, under the same rule, so the changed view is shown
// without waiting for the search entries; so does a later pass whose new or
// changed sheets hold this many cells (an imported sheet). Searches wait for
// such a pass.
inline constexpr std::size_t kBackgroundChangedCells = 2048;

SearchHandles new_search_catalog(const std::vector<SheetSearchEntry>& entries);
void index_search_catalog(const SearchHandles& handles, const std::vector<SheetSearchEntry>& entries);
// Returns once no pass runs on another thread.
void wait_for_indexing(const SearchHandles& handles);
// Whether a pass runs on another thread now; never blocks for long.
bool indexing_in_flight(const SearchHandles& handles);
// Returns once no pass over changed entries runs on another thread (a
// first pass may still run).
void wait_for_changed_entries(const SearchHandles& handles);
// After the cell list of an indexed sheet (same identity and name as in the
// last pass) changed in place at `changed` (sorted): brings those cells'
// entries and table rows up to date, leaving every other entry untouched.
// From kBackgroundChangedCells on this runs on the indexing thread, and the
// cell list must stay as it is until wait_for_indexing returns.
void index_changed_cells(const SearchHandles& handles, const SheetSearchEntry& entry,
                         std::span<const CellAddress> changed);

orvo::ActionAddress sheet_open_address(std::string_view identity);
orvo::ActionAddress cell_open_address(std::string_view identity, CellAddress cell);
// The A1 text, the title, the input and the shown text joined by U+0000.
std::string cell_search_text(std::string_view a1, std::string_view title, std::string_view input,
                             std::string_view shown);
orvo::SearchResult cell_search_result(std::string_view identity, std::string_view sheet_name, const SearchCell& cell);
orvo::SearchResult sheet_search_result(std::string_view identity, std::string_view name);
// The cell resource with its "open" action (reveal the cell).
orvo::Resource cell_search_resource(std::string_view identity, CellAddress cell);

class CadrelSearchProvider final : public orvo::SearchProvider {
 public:
  explicit CadrelSearchProvider(SearchHandles handles) : handles_(std::move(handles)) {}

  std::string name() const override { return "Cadrel"; }
  std::size_t entry_count() const override;
  bool cursor_is_current(const orvo::SearchCursor& cursor) const override;
  std::vector<orvo::SearchResult> search(std::string_view query) const override;
  std::vector<orvo::SearchResult> search_limited(std::string_view query, std::size_t limit) const override;
  orvo::SearchPage query_page(std::string_view query, std::optional<orvo::SearchCursor> cursor,
                              std::size_t page_size) const override;
  std::optional<orvo::Resource> resolve(const orvo::ActionAddress& address) const override;

 private:
  SearchHandles handles_;
};

}  // namespace cadrel
