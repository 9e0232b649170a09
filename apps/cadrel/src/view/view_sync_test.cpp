#include "view/view_sync.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <functional>
#include <future>
#include <random>
#include <shared_mutex>
#include <thread>

#include "doc/sheet_cells.h"
#include "doc/workbook_layout.h"
#include "model/number_format.h"
#include "runtime/base/build_pace.h"
#include "view/view_fixture.h"

namespace cadrel {
namespace {

constexpr const char* kAlpha = testing::kViewAlpha;
constexpr const char* kBeta = testing::kViewBeta;

using ViewSync = testing::ViewFixture;

TEST_F(ViewSync, ReturnsEarlyWhenNothingChanged) {
  ASSERT_TRUE(view.view_record);
  EXPECT_EQ(view.sheet_names, (std::vector<std::string>{"Alpha", "Beta"}));
  SheetEvaluationPtr sheet = view.view_record->sheet;
  EXPECT_FALSE(sync());
  EXPECT_FALSE(sync());
  EXPECT_EQ(view.view_record->sheet, sheet);
}

TEST_F(ViewSync, RereadsAChangeMadeOutsideTheApplication) {
  write_directly(0, 1, 1, "=2+3");
  std::optional<ActiveSheetChange> change = sync();
  ASSERT_TRUE(change);
  EXPECT_EQ(change->sheet, view.view_record->sheet);
  ASSERT_NE(change->sheet->values().find(CellAddress{1, 1}), nullptr);
  EXPECT_EQ(*change->sheet->values().find(CellAddress{1, 1}), CellValue(5.0));
  EXPECT_EQ(change->sheet->raw().value_at(CellAddress{1, 1}), "=2+3");
  // One change of the shown sheet: only its touched cells are to be taken.
  EXPECT_TRUE(change->only_touched);
  EXPECT_EQ(change->sheet->touched, (std::vector<CellAddress>{{1, 1}}));
}

TEST_F(ViewSync, SwitchingSheetsRereadsOnlyTheView) {
  set_cells(kBeta, {CellWrite{0, 0, "b", std::nullopt}});
  SheetEvaluationPtr alpha = evaluation(0), beta = evaluation(1);
  auto page = view.search.catalog->query_page("b", std::nullopt, 1);
  active_sheet = 1;
  std::optional<ActiveSheetChange> change = sync();
  ASSERT_TRUE(change);
  EXPECT_EQ(change->sheet, beta);
  EXPECT_FALSE(change->only_touched);  // another sheet is taken whole
  EXPECT_EQ(evaluation(0), alpha);
  EXPECT_EQ(evaluation(1), beta);
  EXPECT_EQ(view.view_record->sheet, beta);
  ASSERT_TRUE(page.next);
  EXPECT_TRUE(view.search.catalog->cursor_is_current(*page.next));  // the catalog was not touched
}

TEST_F(ViewSync, ExplicitFormatsWinOverInferredOnes) {
  set_cells(kAlpha, {CellWrite{0, 0, "5", std::string("currency:EUR")},
                     CellWrite{1, 0, "=A1*2", std::string("percent")},
                     CellWrite{2, 0, "=A1*3", std::nullopt},
                     CellWrite{3, 0, "=1+1", std::nullopt}});
  const CellFormatMap& shown = evaluation(0)->display_formats;
  EXPECT_EQ(shown.value_at(CellAddress{1, 0}), NumberFormat::percent());
  EXPECT_EQ(shown.value_at(CellAddress{2, 0}), NumberFormat::currency(Currency::EUR));
  EXPECT_EQ(shown.find(CellAddress{3, 0}), nullptr);  // General
  const std::vector<SearchCell>& cells = *evaluation(0)->cells;
  ASSERT_EQ(cells.size(), 4u);
  EXPECT_EQ(cells[1].shown, "1000.00%");
}

TEST_F(ViewSync, UnchangedSheetsKeepTheirEvaluation) {
  set_cells(kBeta, {CellWrite{0, 0, "7", std::nullopt}, CellWrite{0, 1, "=A1*6", std::nullopt}});
  std::shared_ptr<const void> beta = evaluation(1)->version;
  // An edit dispatched to Alpha: Beta is not even read again.
  set_cells(kAlpha, {CellWrite{0, 0, "1", std::nullopt}});
  EXPECT_EQ(evaluation(1)->version, beta);
  // A change from outside: Beta is read, found equal and kept.
  write_directly(0, 0, 1, "2");
  sync();
  EXPECT_EQ(evaluation(1)->version, beta);
  EXPECT_EQ(shown_raw.value_at(CellAddress{0, 1}), "2");
  // A changed sheet is recalculated where the change reaches.
  write_directly(1, 0, 0, "8");
  sync();
  ASSERT_NE(evaluation(1)->version, beta);
  EXPECT_EQ(*evaluation(1)->values().find(CellAddress{0, 1}), CellValue(48.0));
  EXPECT_EQ(evaluation(1)->touched, (std::vector<CellAddress>{{0, 0}, {0, 1}}));
}

TEST_F(ViewSync, AnEditedSheetIsPatchedAsReadingItWouldGive) {
  set_cells(kAlpha, {CellWrite{0, 0, "1", std::string("percent")}, CellWrite{1, 0, "x", std::nullopt},
                     CellWrite{2, 0, "=A1", std::string("date:US")}});
  perform(SetFormats{0, kAlpha, {FormatWrite{1, 0, "currency:JPY"}, FormatWrite{2, 0, "general"}}});
  perform(SetCell{0, kAlpha, 0, 0, "", std::nullopt});          // cleared: its format stays
  perform(SetFormat{0, kAlpha, 3, 3, "number"});                // a format without input
  set_cells(kAlpha, {CellWrite{4, 4, "y", std::nullopt}, CellWrite{1, 0, "", std::string("text")}});
  SheetContents read = read_sheet_contents(document, 0, Currency::USD);
  const SheetEvaluation& cached = *evaluation(0);
  EXPECT_EQ(cached.raw().size(), read.raw.size());
  for (const auto& [cell, text] : read.raw) EXPECT_EQ(cached.raw().value_at(cell), text);
  ASSERT_EQ(cached.formats.size(), read.formats.size());
  for (const auto& [cell, format] : read.formats) EXPECT_EQ(cached.formats.value_at(cell), format);
  EXPECT_EQ(cached.formats.value_at(CellAddress{0, 0}), NumberFormat::percent());
  EXPECT_EQ(cached.formats.value_at(CellAddress{1, 0}), NumberFormat::text());
}

// A block written row by row, as a paste writes it (out of the address
// order the view keeps), over cells that held input: a formula, a cleared
// cell keeping its format; the sheet reads as the document does.
TEST_F(ViewSync, ABlockWrittenRowByRowIsPatchedAsReadingItWouldGive) {
  set_cells(kAlpha, {CellWrite{5, 5, "old", std::string("percent")}, CellWrite{3, 2, "old", std::nullopt},
                     CellWrite{20, 0, "=D3*2", std::nullopt}});
  std::vector<CellWrite> block;
  for (std::uint32_t row = 0; row < 10; ++row) {
    for (std::uint32_t col = 0; col < 10; ++col) {
      std::string input = std::to_string(row * 10 + col);
      if (col == 3 && row == 2) input = "=A1+100";
      if (col == 5 && row == 5) input.clear();  // cleared: its format stays
      block.push_back(CellWrite{col, row, std::move(input), std::nullopt});
    }
  }
  set_cells(kAlpha, block);
  const SheetContents read = read_sheet_contents(document, 0, Currency::USD);
  const SheetEvaluation& cached = *evaluation(0);
  ASSERT_EQ(cached.raw().size(), read.raw.size());
  for (const auto& [cell, text] : read.raw) EXPECT_EQ(cached.raw().value_at(cell), text);
  EXPECT_EQ(cached.raw().find(CellAddress{5, 5}), nullptr);
  EXPECT_EQ(cached.formats.value_at(CellAddress{5, 5}), NumberFormat::percent());
  const CellValue* twice = cached.values().find(CellAddress{20, 0});  // U1 = D3*2 = (A1+100)*2
  ASSERT_NE(twice, nullptr);
  EXPECT_EQ(*twice, CellValue(200.0));
}

TEST_F(ViewSync, AChangeBehindADispatchIsNotMissed) {
  // Alpha is edited through the application, then Beta changes from outside
  // before the next sync: the edit's shortcut must not hide Beta's change.
  const CadrelAction edit = SetCells{0, kAlpha, {CellWrite{0, 0, "a", std::nullopt}}};
  crdt::Heads before = document.heads();
  ASSERT_TRUE(apply_cadrel_action(edit, document));
  view.edit_hint = edit_hint_for(edit, std::move(before), document.heads());
  write_directly(1, 0, 0, "outside");
  active_sheet = 1;
  sync();
  EXPECT_EQ(shown_raw.value_at(CellAddress{0, 0}), "outside");
  EXPECT_EQ(evaluation(0)->raw().value_at(CellAddress{0, 0}), "a");
}

TEST_F(ViewSync, SheetsWithClockFunctionsAreAlwaysRecalculated) {
  set_cells(kBeta, {CellWrite{0, 0, "=now()", std::nullopt}, CellWrite{0, 1, "5", std::nullopt}});
  EXPECT_TRUE(evaluation(1)->is_volatile);
  std::shared_ptr<const void> beta = evaluation(1)->version;
  const CellInputMap raw = evaluation(1)->raw();
  set_cells(kAlpha, {CellWrite{0, 0, "1", std::nullopt}});
  EXPECT_NE(evaluation(1)->version, beta);
  EXPECT_EQ(evaluation(1)->touched, (std::vector<CellAddress>{{0, 0}}));  // the clock, not the number
  EXPECT_EQ(evaluation(1)->raw(), raw);
}

}  // namespace
}  // namespace cadrel

namespace cadrel {
namespace {

bool same_values(const CellValueMap& a, const CellValueMap& b) {
  if (a.size() != b.size()) return false;
  for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y) {
    if (x->first != y->first || x->second.index() != y->second.index()) return false;
    const double* n = std::get_if<double>(&x->second);
    if (n ? std::bit_cast<std::uint64_t>(*n) != std::bit_cast<std::uint64_t>(std::get<double>(y->second))
          : !(x->second == y->second))
      return false;
  }
  return true;
}

// Edits from the application and from outside, in random order: after each
// sync the kept evaluations, what a holder of the shown sheet took and the search tables are exactly
// what reading, recalculating and indexing everything afresh gives.
TEST_F(ViewSync, UpdatedInPlaceAsAFreshReadWouldGive) {
  std::mt19937 rng(1214);
  auto pick = [&](unsigned n) { return rng() % n; };
  auto a1 = [&] { return std::string(1, static_cast<char>('A' + pick(3))) + std::to_string(1 + pick(5)); };
  const char* const formats[] = {"currency:EUR", "percent", "general", "date:US"};
  auto input = [&]() -> std::string {
    switch (pick(9)) {
      case 0: return "";
      case 1: return "word" + std::to_string(pick(3));
      case 2: return "=" + a1() + "*2";
      case 3: return "=SUM(A1:" + a1() + ")";
      case 4: return "=IFERROR(" + a1() + ",0)";
      case 5: return "=" + a1() + "+" + a1();
      default: return std::to_string(pick(50));
    }
  };
  // A copy that goes its own way and is merged now and then: its writes race
  // those made here on the same cells, and now and then it renames a sheet.
  WorkbookDocument other = document.fork();
  for (int step = 0; step < 200; ++step) {
    const std::size_t sheet = pick(2);
    const std::uint32_t col = pick(3), row = pick(5);
    std::optional<std::string> format;
    if (pick(4) == 0) format = formats[pick(4)];
    const unsigned how = pick(3);
    if (how == 0) {
      set_cells(sheet == 0 ? kAlpha : kBeta, {CellWrite{col, row, input(), format}});
    } else if (how == 1) {
      for (unsigned n = 1 + pick(3); n > 0; --n) {
        const std::size_t at = pick(2);
        const CellAddress cell{static_cast<std::uint32_t>(pick(3)), static_cast<std::uint32_t>(pick(5))};
        const unsigned what = pick(4);  // input, format, or both
        if (what != 0) write_cell_raw(other, at, cell, input());
        if (what != 1) write_cell_format(other, at, cell, parse_format_key(formats[pick(4)], Currency::USD));
      }
      if (pick(10) == 0) rename_sheet_object(other, pick(2), "Renamed" + std::to_string(step));
      other.commit();
      ASSERT_TRUE(document.merge(other)) << step;
      if (pick(2) == 0) {
        ASSERT_TRUE(other.merge(document)) << step;
      }
      if (pick(3) == 0) active_sheet = pick(2);
      sync();
    } else {
      write_cell_raw(document, sheet, {col, row}, input());
      if (format) write_cell_format(document, sheet, {col, row}, parse_format_key(*format, Currency::USD));
      document.commit();
      if (pick(3) == 0) active_sheet = pick(2);
      sync();
    }
    std::vector<SheetSearchEntry> fresh_entries;
    for (std::size_t position = 0; position < 2; ++position) {
      SheetContents read = read_sheet_contents(document, position, Currency::USD);
      CellInputMap raw;
      for (auto& [cell, text] : read.raw) raw.insert_or_assign(cell, text);
      CellFormatMap explicit_formats;
      for (auto& [cell, f] : read.formats) explicit_formats.insert_or_assign(cell, f);
      SheetEvaluationPtr fresh = evaluate_sheet(raw, explicit_formats);
      const SheetEvaluation& kept = *evaluation(position);
      ASSERT_EQ(kept.raw(), fresh->raw()) << step;
      ASSERT_EQ(kept.formats, fresh->formats) << step;
      ASSERT_EQ(kept.display_formats, fresh->display_formats) << step;
      ASSERT_TRUE(same_values(kept.values(), fresh->values())) << step;
      ASSERT_EQ(*kept.cells, *fresh->cells) << step;
      fresh_entries.push_back(SheetSearchEntry{view.sheet_entries[position].identity,
                                               view.sheet_names[position], fresh->cells});
    }
    const SheetEvaluation& shown = *evaluation(active_sheet);
    ASSERT_EQ(shown_raw, shown.raw()) << step;
    ASSERT_EQ(shown_formats, shown.display_formats) << step;
    ASSERT_TRUE(same_values(shown_values, shown.values())) << step;
    SearchHandles fresh = new_search_catalog(fresh_entries);
    ASSERT_EQ(view.search.indexed_ids->ids, fresh.indexed_ids->ids) << step;
    ASSERT_EQ(view.search.catalog->stats().entries, fresh.catalog->stats().entries) << step;
    ASSERT_EQ(view.search.cell_table->rows.size(), fresh.cell_table->rows.size()) << step;
    for (const auto& [id, row] : fresh.cell_table->rows) {
      auto it = view.search.cell_table->rows.find(id);
      ASSERT_NE(it, view.search.cell_table->rows.end()) << id;
      ASSERT_EQ(it->second.cell, row.cell) << id;
    }
    for (const SheetSearchEntry& entry : fresh_entries) {
      for (const SearchCell& cell : *entry.cells) {
        // The catalog finds the shown text of the cell under its id.
        auto results = view.search.catalog->search_limited(cell_address_text(cell.col, cell.row), 256);
        const std::string id = cell_resource_uri(entry.identity, {cell.col, cell.row});
        auto hit = std::find_if(results.begin(), results.end(), [&](const orvo::SearchResult& r) { return r.id == id; });
        ASSERT_NE(hit, results.end()) << id;
        EXPECT_EQ(hit->subtitle, cell_search_result(entry.identity, entry.name, cell).subtitle) << id;
      }
    }
  }
}

}  // namespace
}  // namespace cadrel

namespace cadrel {
namespace {

// A workbook past the first read's size: its first sync starts the read on
// its own thread and shows nothing; changes made before the answer is taken
// (an edit with its hint, a write from elsewhere) are neither lost nor laid
// over stale values: the view ends as reading everything afresh gives.
TEST(ViewFirstRead, RunsOnItsOwnThreadAndKeepsWhatChangedMeanwhile) {
  WorkbookDocument document;
  append_sheet_object(document, "Big", testing::kViewAlpha);
  append_sheet_object(document, "Small", testing::kViewBeta);
  const std::uint32_t rows = kBackgroundReadCells / 2;
  for (std::uint32_t row = 0; row < rows; ++row) {
    write_cell_raw(document, 0, {0, row}, std::to_string(row + 1));
    write_cell_raw(document, 0, {1, row}, "=A" + std::to_string(row + 1) + "*2");
  }
  write_cell_raw(document, 1, {0, 0}, "=1+1");
  document.commit();

  WorkbookView view;
  EXPECT_FALSE(view.sync(document, 0, Locale{}));
  ASSERT_TRUE(view.reading());
  EXPECT_FALSE(view.view_record);

  const CadrelAction edit = SetCells{0, testing::kViewAlpha, {CellWrite{0, 0, "100", std::nullopt}}};
  crdt::Heads before = document.heads();
  ASSERT_TRUE(apply_cadrel_action(edit, document));
  view.edit_hint = edit_hint_for(edit, std::move(before), document.heads());
  write_cell_raw(document, 1, {0, 1}, "=A1*3");  // from elsewhere, on the other sheet
  write_cell_raw(document, 1, {1, 0}, "quokka");
  document.commit();

  std::optional<ActiveSheetChange> shown;
  for (const auto deadline = std::chrono::steady_clock::now() + orvo::kTestPatience;
       !shown && std::chrono::steady_clock::now() < deadline;) {
    shown = view.sync(document, 0, Locale{});
    if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(shown) << "the first read never answered";
  EXPECT_FALSE(view.reading());
  EXPECT_FALSE(shown->only_touched);
  EXPECT_EQ(view.sheet_names, (std::vector<std::string>{"Big", "Small"}));
  EXPECT_EQ(view.list_heads, document.heads());
  for (std::size_t position = 0; position < 2; ++position) {
    SheetContents read = read_sheet_contents(document, position, Currency::USD);
    CellInputMap raw;
    for (auto& [cell, text] : read.raw) raw.insert_or_assign(cell, text);
    SheetEvaluationPtr fresh = evaluate_sheet(raw, {});
    const SheetEvaluation& kept = *view.evaluations.at(position);
    EXPECT_EQ(kept.raw(), fresh->raw()) << position;
    EXPECT_TRUE(kept.values() == fresh->values()) << position;
    EXPECT_EQ(*kept.cells, *fresh->cells) << position;
  }
  EXPECT_EQ(*view.evaluations[0]->values().find(CellAddress{1, 0}), CellValue(200.0));
  EXPECT_EQ(*view.evaluations[1]->values().find(CellAddress{0, 1}), CellValue(6.0));
  EXPECT_FALSE(view.sync(document, 0, Locale{}));  // nothing more to do

  // The search finds the edited value once its first pass ends.
  wait_for_indexing(view.search);
  auto hits = view.search.catalog->search_limited("quokka", 10);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].id, cell_resource_uri(testing::kViewBeta, {1, 0}));
}

}  // namespace
}  // namespace cadrel

namespace cadrel {
namespace {

// An edit while the first search pass over a large workbook still runs on
// its own thread does not wait for it (the pass is held up here by a reader
// of the cell table); once the pass ends, the next sync indexes the edit and
// the catalog holds what a fresh pass over the sheets gives.
TEST(ViewIndexing, AnEditNeverWaitsForTheFirstSearchPass) {
  WorkbookDocument document;
  append_sheet_object(document, "Big", testing::kViewAlpha);
  for (std::uint32_t row = 0; row < kBackgroundIndexingCells; ++row)
    write_cell_raw(document, 0, {row % 4, row / 4}, "cell" + std::to_string(row));
  document.commit();

  WorkbookView view;
  std::shared_lock reader(view.search.cell_table->mutex);  // the pass cannot end while this is held
  for (const auto deadline = std::chrono::steady_clock::now() + orvo::kTestPatience;
       !view.view_record && std::chrono::steady_clock::now() < deadline;) {
    if (!view.sync(document, 0, Locale{})) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(view.view_record) << "the first read never answered";
  ASSERT_TRUE(indexing_in_flight(view.search));

  const CadrelAction edit = SetCells{0, testing::kViewAlpha, {CellWrite{1, 7, "kestrel", std::nullopt}}};
  auto edited = std::async(std::launch::async, [&] {
    crdt::Heads before = document.heads();
    CheckResult done = apply_cadrel_action(edit, document);
    view.edit_hint = edit_hint_for(edit, std::move(before), document.heads());
    return done && view.sync(document, 0, Locale{}).has_value();
  });
  const bool waited = edited.wait_for(orvo::kTestPatience) != std::future_status::ready;
  reader.unlock();
  ASSERT_FALSE(waited) << "the edit waited for the indexing pass";
  ASSERT_TRUE(edited.get());
  EXPECT_EQ(view.evaluations[0]->raw().value_at(CellAddress{1, 7}), "kestrel");
  EXPECT_TRUE(view.index_behind());

  wait_for_indexing(view.search);
  EXPECT_FALSE(view.sync(document, 0, Locale{}));  // indexes the edit; the view itself is as it was
  EXPECT_FALSE(view.index_behind());
  SearchHandles fresh = new_search_catalog(view.sheet_entries);
  wait_for_indexing(fresh);
  EXPECT_EQ(view.search.catalog->stats().entries, fresh.catalog->stats().entries);
  EXPECT_EQ(view.search.indexed_ids->ids, fresh.indexed_ids->ids);
  for (const char* query : {"kestrel", "cell29", "cell19999"})
    EXPECT_EQ(view.search.catalog->search_limited(query, 100), fresh.catalog->search_limited(query, 100)) << query;
  ASSERT_EQ(view.search.catalog->search_limited("kestrel", 10).size(), 1u);
}

}  // namespace
}  // namespace cadrel

namespace cadrel {
namespace {

using ViewSearch = testing::ViewFixture;

// A large paste, and a large sheet added from elsewhere (as an import
// writes it), are indexed on the indexing thread; a search made before that
// pass has written the catalog (held up here by a reader of the indexed ids,
// under which the catalog is written) waits for it and finds the new cells.
TEST_F(ViewSearch, ASearchRightAfterALargeChangeFindsItsCells) {
  constexpr std::uint32_t kCells = kBackgroundChangedCells + 100;
  struct Case {
    const char* name;
    std::function<void()> change;
    const char* sheet;
    const char* word;
  };
  const Case cases[] = {
      {"a paste",
       [this] {
         std::vector<CellWrite> writes;
         for (std::uint32_t i = 0; i < kCells; ++i)
           writes.push_back(CellWrite{i % 64, i / 64, "wren" + std::to_string(i), std::nullopt});
         set_cells(kAlpha, std::move(writes));
       },
       kAlpha, "wren2100"},
      {"a sheet from elsewhere",
       [this] {
         const std::size_t position = append_sheet_object(document, "Gamma", testing::kViewGamma);
         for (std::uint32_t i = 0; i < kCells; ++i)
           write_cell_raw(document, position, {i % 64, i / 64}, "lark" + std::to_string(i));
         document.commit();
         sync();
       },
       testing::kViewGamma, "lark2100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CadrelSearchProvider provider(view.search);
    std::shared_lock reader(view.search.indexed_ids->mutex);  // the pass cannot write the catalog meanwhile
    auto changed = std::async(std::launch::async, [&] {
      c.change();
      return indexing_in_flight(view.search);
    });
    if (changed.wait_for(orvo::kTestPatience) != std::future_status::ready) {
      reader.unlock();
      changed.wait();
      FAIL() << "the change waited for its own search entries";
    }
    ASSERT_TRUE(changed.get()) << "the pass did not run on the indexing thread";
    auto found = std::async(std::launch::async, [&] { return provider.search(c.word); });
    const bool answered_early = found.wait_for(std::chrono::milliseconds(100) * orvo::kBuildSlowdown) == std::future_status::ready;
    reader.unlock();
    EXPECT_FALSE(answered_early) << "the search did not wait for the pass";
    const std::vector<orvo::SearchResult> hits = found.get();
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].id, cell_resource_uri(c.sheet, {2100 % 64, 2100 / 64}));
    wait_for_indexing(view.search);
    sync();
  }
}

}  // namespace
}  // namespace cadrel
