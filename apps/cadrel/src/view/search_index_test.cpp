/*
 * Tests that the search entries follow the workbook: the titles, subtitles and addresses of cell
 * entries, renames and deletions, the plain-search limit against paging, and ranking as cells
 * change. Several tests check that incremental passes leave the catalog, the id set and the cell
 * table as a fresh pass over the same sheets would. The SearchIndex fixture edits a view and
 * queries a provider over the view's handles. The SearchIndexing tests build handles directly to
 * push passes over the background thresholds and then wait for them.
 */
#include "view/search_index.h"

#include <gtest/gtest.h>

#include "doc/sheet_cells.h"
#include "view/view_fixture.h"

namespace cadrel {
namespace {

constexpr const char* kAlpha = testing::kViewAlpha;
constexpr const char* kBeta = testing::kViewBeta;

// Result ids in rank order, so a test compares both which entries match and how they rank.
std::vector<std::string> ids(const std::vector<orvo::SearchResult>& results) {
  std::vector<std::string> out;
  for (const auto& r : results) out.push_back(r.id);
  return out;
}

class SearchIndex : public testing::ViewFixture {
 protected:
  std::vector<orvo::SearchResult> find(std::string_view query) { return provider.search(query); }
  // The provider shares view.search, so its queries see the entries that the view's indexing
  // writes.
  CadrelSearchProvider provider{view.search};
  // Zero-based column and row: alpha_cell(1, 2) names B3 on kAlpha's sheet.
  std::string alpha_cell(std::uint32_t col, std::uint32_t row) { return cell_resource_uri(kAlpha, {col, row}); }
};

TEST_F(SearchIndex, CellEntriesCarryTitleSubtitleAndAddress) {
  // Column 1, row 2 is B3, so once the sheet is renamed the title reads "Data!B3".
  perform(RenameSheet{0, kAlpha, "Data"});
  set_cells(kAlpha, {CellWrite{1, 2, "abc", std::nullopt}, CellWrite{2, 2, "=1+1", std::nullopt}});
  auto text_hits = find("abc");
  ASSERT_EQ(text_hits.size(), 1u);
  EXPECT_EQ(text_hits[0].id, alpha_cell(1, 2));
  EXPECT_EQ(text_hits[0].title, "Data!B3");
  EXPECT_EQ(text_hits[0].category, "Sheet cells");
  EXPECT_EQ(text_hits[0].subtitle, "abc");
  EXPECT_EQ(text_hits[0].action_address(), (orvo::ActionAddress{alpha_cell(1, 2), "open"}));

  // "C3" matches the A1 text in the cell's search text. The cell shows "2", which differs from its
  // input, so the subtitle joins both.
  auto formula_hits = find("C3");
  ASSERT_EQ(formula_hits.size(), 1u);
  EXPECT_EQ(formula_hits[0].subtitle, "2 · =1+1");

  // The sheet's own entry ranks first for its name.
  auto sheet_hits = find("data");
  ASSERT_FALSE(sheet_hits.empty());
  EXPECT_EQ(sheet_hits[0].id, sheet_resource_uri(kAlpha));
  EXPECT_EQ(sheet_hits[0].category, "Sheets");
  EXPECT_EQ(provider.name(), "Cadrel");
}

TEST_F(SearchIndex, RenamedSheetKeepsItsIdAndLosesItsOldName) {
  set_cells(kAlpha, {CellWrite{0, 0, "x", std::nullopt}});
  perform(RenameSheet{0, kAlpha, "Forecast"});
  // Renaming rewrites every cell's title, so the cell also matches the new name, ranked after the
  // sheet.
  EXPECT_EQ(ids(find("forecast")), (std::vector<std::string>{sheet_resource_uri(kAlpha), alpha_cell(0, 0)}));
  // The old name is gone from the sheet entry and from every cell title.
  EXPECT_TRUE(find("alpha").empty());
  EXPECT_EQ(find("x")[0].title, "Forecast!A1");
}

TEST_F(SearchIndex, ClearedCellsAndDeletedSheetsLeaveTheCatalog) {
  set_cells(kAlpha, {CellWrite{0, 0, "zebra", std::nullopt}});
  set_cells(kBeta, {CellWrite{0, 0, "yak", std::nullopt}, CellWrite{1, 0, "yak2", std::nullopt}});
  orvo::ActionAddress address{alpha_cell(0, 0), "open"};
  ASSERT_TRUE(provider.resolve(address));
  EXPECT_EQ(provider.resolve(address)->kind, "cadrel.cell");

  // Writing an empty input clears the cell, so its entry and its table row go and resolve fails
  // for the same address.
  set_cells(kAlpha, {CellWrite{0, 0, "", std::nullopt}});
  EXPECT_TRUE(find("zebra").empty());
  EXPECT_FALSE(provider.resolve(address));

  std::size_t before = view.search.catalog->stats().entries;
  perform(DeleteSheet{1, kBeta});
  EXPECT_TRUE(find("yak").empty());
  // Three entries leave with kBeta: the sheet and its two cells.
  EXPECT_EQ(view.search.catalog->stats().entries, before - 3);
  // After the removals the id set must stay the same size as the catalog.
  EXPECT_EQ(view.search.indexed_ids->ids.size(), view.search.catalog->stats().entries);
}

TEST_F(SearchIndex, PlainSearchStopsAt256AndPagesReachTheRest) {
  std::vector<CellWrite> writes;
  for (std::uint32_t row = 0; row < 300; ++row) writes.push_back(CellWrite{0, row, "item", std::nullopt});
  set_cells(kAlpha, std::move(writes));
  // The 300 matches are capped at kPlainSearchLimit (256).
  EXPECT_EQ(find("item").size(), 256u);
  std::size_t total = 0;
  std::optional<orvo::SearchCursor> cursor;
  do {
    // Pages of 100 are read until no cursor follows, and together they must hold all 300 matches.
    orvo::SearchPage page = provider.query_page("item", cursor, 100);
    total += page.results.size();
    cursor = page.next;
  } while (cursor);
  EXPECT_EQ(total, 300u);
}

TEST_F(SearchIndex, IncrementalPassesEndAsAFullRewrite) {
  set_cells(kAlpha, {CellWrite{0, 0, "one", std::nullopt}, CellWrite{0, 1, "=A1", std::nullopt}});
  set_cells(kBeta, {CellWrite{3, 3, "two", std::nullopt}});
  // Changing A1 also changes what =A1 shows, so two cells of kAlpha differ from the last pass.
  set_cells(kAlpha, {CellWrite{0, 0, "uno", std::nullopt}});
  perform(RenameSheet{1, kBeta, "Zwei"});
  // A fresh catalog over the same sheet entries is the reference: each query, the entry count, the
  // id set and every cell row must match it.
  SearchHandles fresh = new_search_catalog(view.sheet_entries);
  for (const char* query : {"uno", "one", "a1", "zwei", "two", "beta", "alpha"})
    EXPECT_EQ(view.search.catalog->search_limited(query, 1000), fresh.catalog->search_limited(query, 1000)) << query;
  EXPECT_EQ(view.search.catalog->stats().entries, fresh.catalog->stats().entries);
  EXPECT_EQ(view.search.indexed_ids->ids, fresh.indexed_ids->ids);
  // Both tables are read directly, so both are held under shared locks.
  std::shared_lock a(view.search.cell_table->mutex), b(fresh.cell_table->mutex);
  ASSERT_EQ(view.search.cell_table->rows.size(), fresh.cell_table->rows.size());
  for (const auto& [id, row] : fresh.cell_table->rows) {
    auto it = view.search.cell_table->rows.find(id);
    ASSERT_NE(it, view.search.cell_table->rows.end()) << id;
    EXPECT_EQ(it->second.cell, row.cell);
  }
}

// What a search finds over numbers, texts, formulas and sheet names, best
// first (ties by id), as cells change, vanish and sheets are renamed or
// deleted: every change must leave no posting that still matches.
TEST_F(SearchIndex, QueriesOverNumbersTextsFormulasAndSheetsFollowEveryChange) {
  // The values overlap on purpose: 123 begins both 1234 and 12345, 234 lies inside both, and =A1*2
  // shows 2468.
  set_cells(kAlpha, {CellWrite{0, 0, "1234", std::nullopt}, CellWrite{0, 1, "12345", std::nullopt},
                     CellWrite{0, 2, "=A1*2", std::nullopt}, CellWrite{0, 3, "0.5", std::nullopt},
                     CellWrite{1, 0, "Budget 2024", std::nullopt}, CellWrite{1, 1, "budgeted", std::nullopt}});
  set_cells(kBeta, {CellWrite{2, 0, "123", std::nullopt}});
  const std::string a1 = alpha_cell(0, 0), a2 = alpha_cell(0, 1), a3 = alpha_cell(0, 2), a4 = alpha_cell(0, 3);
  const std::string b1 = alpha_cell(1, 0), b2 = alpha_cell(1, 1), beta_c1 = cell_resource_uri(kBeta, {2, 0});
  const std::string alpha = sheet_resource_uri(kAlpha), beta = sheet_resource_uri(kBeta);
  using Ids = std::vector<std::string>;
  struct Case {
    const char* query;
    Ids found;
  };
  // Each case compares the full id list in rank order, and the step name tags any failure.
  auto check = [&](const char* step, std::initializer_list<Case> cases) {
    for (const Case& c : cases) EXPECT_EQ(ids(find(c.query)), c.found) << step << ": " << c.query;
  };
  check("first", {
                     {"1234", {a1, a2}},          // the number itself, then a longer one it begins
                     {"123", {beta_c1, a1, a2}},  // exact before prefix
                     {"234", {a1, a2}},           // inside a number
                     {"2468", {a3}},              // a formula's shown value
                     {"a1", {a1, a3}},            // an address, and a formula naming it
                     {"=a1*2", {a3}},
                     {"0.5", {a4}},
                     {"budget", {b1, b2}},
                     {"udge", {b1, b2}},
                     {"2024", {b1}},
                     {"beta 123", {beta_c1}},
                     {"beta", {beta, beta_c1}},  // the sheet's whole name ranks first
                     {"alph", {a1, a2, a3, a4, b1, b2, alpha}},  // a prefix alone: ties go by id
                     {"zebra", {}},
                 });

  // A1 becomes 999, so =A1*2 now shows 1998; A2 is cleared and leaves the catalog.
  set_cells(kAlpha, {CellWrite{0, 0, "999", std::nullopt}, CellWrite{0, 1, "", std::nullopt}});
  check("changed and removed", {
                                   {"1234", {}},
                                   {"123", {beta_c1}},
                                   {"999", {a1}},
                                   {"2468", {}},  // =A1*2 is now 1998
                                   {"1998", {a3}},
                                   {"a1", {a1, a3}},
                               });

  // The rename rewrites every kAlpha cell title. Deleting kBeta removes its sheet and its one
  // cell.
  perform(RenameSheet{0, kAlpha, "Gamma"});
  perform(DeleteSheet{1, kBeta});
  check("renamed and deleted", {
                                   {"alph", {}},
                                   {"beta", {}},
                                   {"123", {}},
                                   {"gamma", {alpha, a1, a3, a4, b1, b2}},
                                   {"gamma!b2", {b2}},
                                   {"budget", {b1, b2}},
                               });
}

// A first pass over a large workbook runs on its own thread; waiting for it
// gives the catalog a synchronous pass gives, and a later pass (here one
// that changes a cell and drops a sheet) starts only after it.
TEST(SearchIndexing, ALargeFirstPassEndsAsASynchronousOne) {
  // Cell i sits at column i / 1000 and row i % 1000, so the list is in sorted order; for example,
  // i = 9999 is column 9, row 999.
  auto make_cells = [](const char* word, std::size_t count) {
    auto cells = std::make_shared<std::vector<SearchCell>>();
    for (std::uint32_t i = 0; i < count; ++i)
      cells->push_back(SearchCell{i / 1000, i % 1000, word + std::to_string(i), std::to_string(i)});
    return cells;
  };
  // The two halves make exactly kBackgroundIndexingCells (20,000) cells, which is not below the
  // threshold, so this first pass goes to the indexing thread.
  std::vector<SheetSearchEntry> entries = {{kAlpha, "Alpha", make_cells("apple", kBackgroundIndexingCells / 2)},
                                           {kBeta, "Beta", make_cells("pear", kBackgroundIndexingCells / 2)}};
  // The pass over no sheets leaves last_pass empty, so the next pass still counts as first.
  SearchHandles handles = new_search_catalog({});
  index_search_catalog(handles, entries);
  wait_for_indexing(handles);
  EXPECT_FALSE(indexing_in_flight(handles));
  // The 20,000 cell entries plus the two sheet entries.
  EXPECT_EQ(handles.catalog->stats().entries, kBackgroundIndexingCells + 2);
  EXPECT_EQ(ids(handles.catalog->search_limited("pear9999", 10)), (std::vector<std::string>{cell_resource_uri(kBeta, {9, 999})}));

  // A new list object with one differing input, so the pass walks all 10,000 cells but rewrites
  // only A1.
  auto changed = make_cells("apple", kBackgroundIndexingCells / 2);
  (*changed)[0].input = "quince";
  std::vector<SheetSearchEntry> later = {{kAlpha, "Alpha", changed}};
  // The same list objects are skipped whole, so this pass runs here and changes nothing.
  index_search_catalog(handles, entries);  // nothing new: the same lists
  // This pass counts 10,000 changed cells, at or above kBackgroundChangedCells, so it goes to the
  // indexing thread. kBeta is missing from it, so that sheet is removed with its cells.
  index_search_catalog(handles, later);
  wait_for_indexing(handles);  // a pass over this many changed cells runs on the indexing thread too
  // The 10,000 cells plus kAlpha's sheet entry.
  EXPECT_EQ(handles.catalog->stats().entries, kBackgroundIndexingCells / 2 + 1);
  EXPECT_EQ(ids(handles.catalog->search_limited("quince", 10)), (std::vector<std::string>{cell_resource_uri(kAlpha, {0, 0})}));
  EXPECT_TRUE(handles.catalog->search_limited("pear", 10).empty());
  std::shared_lock lock(handles.cell_table->mutex);
  // Only kAlpha's cells have rows, because sheets get no table row.
  EXPECT_EQ(handles.cell_table->rows.size(), kBackgroundIndexingCells / 2);
}

// Many changed cells at once (a large paste) are indexed on the indexing
// thread; once it is waited for, the catalog and tables hold what a fresh
// pass over the changed list gives.
TEST(SearchIndexing, ManyChangedCellsIndexInTheBackgroundAsAFreshPassWould) {
  auto cells = std::make_shared<std::vector<SearchCell>>();
  // 2,056 cells, 8 above kBackgroundChangedCells. new_search_catalog indexes them synchronously,
  // since 2,056 is below kBackgroundIndexingCells.
  for (std::uint32_t i = 0; i < kBackgroundChangedCells + 8; ++i)
    cells->push_back(SearchCell{i / 1000, i % 1000, "apple" + std::to_string(i), std::to_string(i)});
  SearchHandles handles = new_search_catalog({{kAlpha, "Alpha", cells}});
  std::vector<CellAddress> changed;
  // The inputs change in place in the already indexed list, and substr(5) drops "apple". A pass
  // cannot see a change made in place, so every place is handed over.
  for (SearchCell& cell : *cells) {
    cell.input = "quince" + cell.input.substr(5);
    changed.push_back({cell.col, cell.row});
  }
  // The last cell, i = 2055 at column 2, row 55, leaves the list but stays in changed, so it must
  // be removed.
  cells->pop_back();  // a cell that vanished
  // 2,056 places is not below kBackgroundChangedCells, so this runs on the indexing thread.
  index_changed_cells(handles, {kAlpha, "Alpha", cells}, changed);
  wait_for_indexing(handles);
  EXPECT_FALSE(indexing_in_flight(handles));

  SearchHandles fresh = new_search_catalog({{kAlpha, "Alpha", cells}});
  // Old inputs, new inputs, the vanished cell and the sheet name must rank alike in both catalogs.
  for (const char* query : {"apple1", "quince1", "quince2048", "quince2055", "alpha"})
    EXPECT_EQ(handles.catalog->search_limited(query, 100), fresh.catalog->search_limited(query, 100)) << query;
  EXPECT_EQ(handles.catalog->stats().entries, fresh.catalog->stats().entries);
  EXPECT_EQ(handles.indexed_ids->ids, fresh.indexed_ids->ids);
  std::shared_lock lock(handles.cell_table->mutex);
  // One row for each remaining cell: 2,055.
  EXPECT_EQ(handles.cell_table->rows.size(), cells->size());
}

}  // namespace
}  // namespace cadrel
