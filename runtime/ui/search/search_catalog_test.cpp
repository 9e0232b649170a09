/*
 * Exercises the search catalog through its public members only: text normalization, tokens and
 * grams; matching and ranking; upserts that change nothing; stale postings and their compaction;
 * paging and cursor currency; targets; queries running beside a writer; batches checked against
 * the same changes made one by one; and a long run of random changes checked against a plain map.
 * The helpers build records whose target opens their own id, and reduce results to their ids so
 * that order can be compared.
 */
#include "runtime/ui/search/search_catalog.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

namespace orvo {
namespace {

using namespace std::string_literals;

// Every record gets category "Things", no subtitle, and the "open" action of its own id as its
// target, which is the case the catalog keeps as a flag instead of as text.
SearchResult entry(std::string id, std::string title) {
  return SearchResult{id, "Things", std::move(title), std::nullopt,
                      SearchResult::target_for_address(ActionAddress{id, "open"})};
}

std::vector<std::string> ids(const std::vector<SearchResult>& results) {
  std::vector<std::string> out;
  for (const SearchResult& r : results) out.push_back(r.id);
  return out;
}

TEST(SearchText, NormalizesTokensAndGramsWithExplicitLengths) {
  // Runs of white space at either end become one space each and are not trimmed.
  EXPECT_EQ(normalize_search_text("  Straße\tÄPFEL  "), " straße äpfel ");  // simple case folding
  // The separator U+0000 stays and splits tokens; nothing after it is lost.
  std::string text = "A1\0Data!A1\0Zebra\0"s;
  // The s literal keeps the embedded NULs; "!" stays in the normalized text as it is.
  EXPECT_EQ(normalize_search_text(text), "a1\0data!a1\0zebra\0"s);
  // "a1" appears twice but is listed once, where it first appears; "!" and U+0000 only split
  // tokens.
  EXPECT_EQ(index_tokens(normalize_search_text(text)), (std::vector<std::string>{"a1", "data", "zebra"}));
  // A five-character token gives 5 - 3 + 1 = 3 grams.
  EXPECT_EQ(index_grams("zebra"), (std::vector<std::string>{"zeb", "ebr", "bra"}));
  // The single byte 0xFF becomes the three bytes of U+FFFD in UTF-8.
  EXPECT_EQ(normalize_search_text("a\xff" "b"), "a\xEF\xBF\xBD" "b");  // an ill-formed byte reads as U+FFFD
}

TEST(SearchCatalog, FindsTextAfterSeparatorsAndRanksExactFirst) {
  SearchCatalog catalog("Test");
  catalog.upsert("c:1", "A1\0Data!A1\0zebra crossing\0zebra crossing"s, entry("c:1", "Data!A1"));
  catalog.upsert("c:2", "B1\0Data!B1\0zebras\0zebras"s, entry("c:2", "Data!B1"));
  catalog.upsert("c:3", "C1\0Data!C1\0the zebra\0the zebra"s, entry("c:3", "Data!C1"));

  // "zebra" is an exact token of c:1 and c:3 but only a prefix of "zebras" in c:2, so c:2 comes
  // last; the tie between c:1 and c:3 falls to id order.
  EXPECT_EQ(ids(catalog.search_limited("zebra", 10)), (std::vector<std::string>{"c:1", "c:3", "c:2"}));
  // "ebra" is four characters long, so it matches as a substring in all three texts with the same
  // score, and id order decides.
  EXPECT_EQ(ids(catalog.search_limited("ebra", 10)), (std::vector<std::string>{"c:1", "c:2", "c:3"}));
  EXPECT_EQ(ids(catalog.search_limited("zebra cross", 10)), (std::vector<std::string>{"c:1"}));
  // The query is case folded and "!" splits it into "data" and "b1"; every entry has "data", but
  // only c:2 has a token starting with "b1".
  EXPECT_EQ(ids(catalog.search_limited("DATA!b1", 10)), (std::vector<std::string>{"c:2"}));
  EXPECT_TRUE(catalog.search_limited("giraffe", 10).empty());
  // An empty query has no tokens and matches nothing, not everything.
  EXPECT_TRUE(catalog.search_limited("", 10).empty());
  EXPECT_EQ(catalog.search_limited("zebra", 2).size(), 2u);
}

TEST(SearchCatalog, UpsertLeavesUnchangedEntriesAndReplacesPostings) {
  SearchCatalog catalog("Test");
  EXPECT_TRUE(catalog.upsert("s", "Budget", entry("s", "Budget")));
  EXPECT_FALSE(catalog.upsert("s", "BUDGET", entry("s", "Budget")));  // same normalized text and record
  SearchCursor before{catalog.stats().entries, 0};
  (void)before;
  EXPECT_TRUE(catalog.upsert("s", "Forecast", entry("s", "Forecast")));
  // Replacing the text stops the old tokens from matching at all.
  EXPECT_TRUE(catalog.search_limited("budget", 10).empty());
  EXPECT_EQ(ids(catalog.search_limited("fore", 10)), (std::vector<std::string>{"s"}));
  EXPECT_EQ(catalog.stats().entries, 1u);

  EXPECT_TRUE(catalog.remove("s"));
  EXPECT_FALSE(catalog.remove("s"));
  // With no live postings left, the stale ones outnumber them, so compaction runs and the token
  // count drops to zero as well.
  SearchStats empty = catalog.stats();
  EXPECT_EQ(empty.entries, 0u);
  EXPECT_EQ(empty.postings, 0u);
  EXPECT_EQ(empty.tokens, 0u);
}

TEST(SearchCatalog, StalePostingsNeverMatchAndAreCompacted) {
  SearchCatalog catalog("Test");
  catalog.upsert("keep", "steady", entry("keep", "K"));
  // Each replacement of "moving" leaves the postings of its previous text stale.
  for (int i = 0; i < 1000; ++i) catalog.upsert("moving", "word" + std::to_string(i), entry("moving", "M"));
  // Postings of "word998" may still sit in the lists, but each candidate is checked against its
  // entry's current text.
  EXPECT_TRUE(catalog.search_limited("word998", 10).empty());
  EXPECT_EQ(ids(catalog.search_limited("word999", 10)), (std::vector<std::string>{"moving"}));
  // "ord99" is five characters long, so it is found as a substring through the grams of "word999".
  EXPECT_EQ(ids(catalog.search_limited("ord99", 10)), (std::vector<std::string>{"moving"}));
  EXPECT_EQ(ids(catalog.search_limited("steady", 10)), (std::vector<std::string>{"keep"}));
  SearchStats stats = catalog.stats();
  // "steady": 1 token, 4 grams; "word999": 1 token, 5 grams.
  EXPECT_EQ(stats.postings, 11u);
  EXPECT_LE(stats.tokens, 2u * 2u);  // compaction leaves at most as many stale as live
}

TEST(SearchCatalog, PagesThroughResultsAndTracksCurrentCursors) {
  SearchCatalog catalog("Test");
  for (int i = 0; i < 5; ++i) {
    std::string id = "item:" + std::to_string(i);
    catalog.upsert(id, "item " + std::to_string(i), entry(id, "Item"));
  }
  // Five matches with a page size of 2 give pages of 2, 2 and 1.
  SearchPage first = catalog.query_page("item", std::nullopt, 2);
  ASSERT_EQ(first.results.size(), 2u);
  ASSERT_TRUE(first.next);
  EXPECT_TRUE(catalog.cursor_is_current(*first.next));
  SearchPage second = catalog.query_page("item", first.next, 2);
  SearchPage third = catalog.query_page("item", second.next, 2);
  // All five entries hold "item" as an exact token, so they rank equally and come in id order.
  EXPECT_EQ(ids(second.results), (std::vector<std::string>{"item:2", "item:3"}));
  EXPECT_EQ(ids(third.results), (std::vector<std::string>{"item:4"}));
  EXPECT_FALSE(third.next);

  // Any stored change moves the generation on, so cursors taken before it are no longer current.
  catalog.upsert("item:9", "item 9", entry("item:9", "Item"));
  EXPECT_FALSE(catalog.cursor_is_current(*first.next));
}

TEST(SearchCatalog, TargetsRoundTripTheirAddress) {
  SearchResult r = entry("cadrel.cell:s:1:2", "Data!B3");
  // The target is U+0001, "action", U+001F, then the encoded address "id#action".
  EXPECT_EQ(r.target, "\x01" "action" "\x1f" "cadrel.cell:s:1:2#open");
  EXPECT_EQ(r.action_address(), (ActionAddress{"cadrel.cell:s:1:2", "open"}));
  r.target = "cadrel.cell:s:1:2#open";
  // Without the U+0001 "action" U+001F prefix, the text is not read as an action.
  EXPECT_FALSE(r.action_address());
}

TEST(SearchCatalog, QueriesRunWhileAnotherThreadWrites) {
  SearchCatalog catalog("Test");
  // 2000 writes cycle through 50 ids, so the catalog never holds more than 50 entries.
  std::thread writer([&] {
    for (int i = 0; i < 2000; ++i) {
      std::string id = "w:" + std::to_string(i % 50);
      catalog.upsert(id, "word " + std::to_string(i), entry(id, "W"));
    }
  });
  std::size_t seen = 0;
  // Each query shares the lock and sees whole changes, so it returns at most the 50 stored
  // entries.
  for (int i = 0; i < 200; ++i) seen += catalog.search_limited("word", 256).size();
  writer.join();
  // Once the writer is done, every one of the 50 ids is stored with a text holding "word".
  EXPECT_EQ(catalog.search_limited("word", 256).size(), 50u);
  EXPECT_LE(seen, 200u * 50u);
}

// A batch ends as the same upserts and removals one by one would, and ids
// freed by removals are found again once their slots hold other entries
// (ids long enough to live outside the string, as entry ids do).
TEST(SearchCatalog, BatchesEndAsSingleChangesWouldAcrossReusedSlots) {
  auto id_of = [](int i) { return "cadrel.cell:aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa:0:" + std::to_string(i); };
  SearchCatalog batched("Batched"), single("Single");
  std::vector<SearchUpsert> batch;
  for (int i = 0; i < 300; ++i) {
    batch.push_back(SearchUpsert{id_of(i), "tern" + std::to_string(i), entry(id_of(i), "T")});
    single.upsert(id_of(i), "tern" + std::to_string(i), entry(id_of(i), "T"));
  }
  batch.push_back(SearchUpsert{id_of(7), "gull", entry(id_of(7), "T")});  // the later text wins
  single.upsert(id_of(7), "gull", entry(id_of(7), "T"));
  // 300 new entries, plus id 7 changing again from "tern7" to "gull", give 301.
  EXPECT_EQ(batched.upsert_many(batch), 301u);
  // On the second run only id 7 changes: first back to "tern7", then again to "gull".
  EXPECT_EQ(batched.upsert_many(batch), 2u);  // only the id the batch writes twice changes (twice)

  std::vector<std::string> gone;
  // 150 even ids are removed; "never-stored" is not counted.
  for (int i = 0; i < 300; i += 2) gone.push_back(id_of(i));
  gone.push_back("never-stored");
  EXPECT_EQ(batched.remove_many(gone), 150u);
  for (const std::string& id : gone) single.remove(id);
  for (int i = 300; i < 400; ++i) {  // into the freed slots
    batched.upsert(id_of(i), "tern" + std::to_string(i), entry(id_of(i), "T"));
    single.upsert(id_of(i), "tern" + std::to_string(i), entry(id_of(i), "T"));
  }
  for (int i = 0; i < 400; ++i) EXPECT_EQ(batched.contains(id_of(i)), single.contains(id_of(i))) << i;
  EXPECT_FALSE(batched.contains(id_of(0)));
  EXPECT_TRUE(batched.contains(id_of(399)));
  for (const char* query : {"tern", "tern1", "tern35", "gull", "ern39"})
    EXPECT_EQ(ids(batched.search_limited(query, 1000)), ids(single.search_limited(query, 1000))) << query;
  EXPECT_EQ(ids(batched.search_limited("gull", 10)), (std::vector<std::string>{id_of(7)}));
  // 300 - 150 + 100 = 250 entries remain.
  EXPECT_EQ(batched.stats().entries, 250u);
  // Only live postings are counted, so both catalogs agree however their stale postings differ.
  EXPECT_EQ(batched.stats().postings, single.stats().postings);
}

// Every field comes back as it was given, whatever the target (the "open"
// action of the entry's own id, another action, another id, no action).
TEST(SearchCatalog, ResultsComeBackExactlyAsStored) {
  SearchCatalog catalog("Test");
  const std::string own = SearchResult::target_for_address(ActionAddress{"k:1", "open"});
  const std::vector<SearchResult> stored = {
      SearchResult{"k:1", "Cat", "One", std::nullopt, own},
      SearchResult{"k:2", "Cat", "Two", std::string(), SearchResult::target_for_address(ActionAddress{"k:2", "edit"})},
      SearchResult{"k:3", "", "Three", "sub", own},  // another entry's target
      SearchResult{"k:4", "Cat", "Four", "sub", "k:4#open"},
      SearchResult{"k:5", "Cat", "Five", std::nullopt, ""},
  };
  // Every text is "shared " plus the title, so all five match "shared" equally and come back in id
  // order, which is also the vector's order.
  for (const SearchResult& r : stored) catalog.upsert(r.id, "shared " + r.title, r);
  // The comparison tells k:2's empty subtitle apart from an absent one, and the k:5 record with an
  // empty target apart from the others.
  EXPECT_EQ(catalog.search_limited("shared", 10), stored);
  for (const SearchResult& r : stored) EXPECT_FALSE(catalog.upsert(r.id, "shared " + r.title, r)) << r.id;
  SearchResult changed = stored[0];
  changed.target = SearchResult::target_for_address(ActionAddress{"k:1", "edit"});
  // The normalized text is unchanged, but the record's target differs, so the entry is stored
  // again.
  EXPECT_TRUE(catalog.upsert(changed.id, "shared One", changed));
  EXPECT_EQ(catalog.search_limited("one", 10), std::vector<SearchResult>{changed});
}

// Many upserts and removals over a few hundred ids (so ids leave and rejoin
// the id table and tokens pile up stale between compactions): the catalog
// holds exactly the last text of each id still stored.
TEST(SearchCatalog, ManyChangesKeepExactlyTheLastEntries) {
  SearchCatalog catalog("Test");
  std::map<std::string, int> model;  // id -> the number its text holds
  std::uint32_t seed = 12345;
  // A linear congruential step; the comma operator stores the new seed, then yields it without its
  // low 8 bits.
  auto next = [&] { return seed = seed * 1664525u + 1013904223u, seed >> 8; };
  auto id_of = [](std::uint32_t i) { return "cadrel.cell:aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa:0:" + std::to_string(i); };
  for (int step = 0; step < 6000; ++step) {
    const std::string id = id_of(next() % 400);
    // About one step in three removes an id, so ids keep leaving and rejoining the id table.
    if (next() % 3 == 0) {
      // remove must answer true exactly when the model still held the id.
      EXPECT_EQ(catalog.remove(id), model.erase(id) == 1) << step;
    } else {
      const int value = static_cast<int>(next() % 50);
      // The trailing "x" keeps one value's text from being a prefix or substring of another's,
      // e.g. "v1x" never matches "v10x".
      catalog.upsert(id, "v" + std::to_string(value) + "x", entry(id, "T"));
      model[id] = value;
    }
  }
  EXPECT_EQ(catalog.stats().entries, model.size());
  for (std::uint32_t i = 0; i < 400; ++i) EXPECT_EQ(catalog.contains(id_of(i)), model.count(id_of(i)) == 1) << i;
  for (int value = 0; value < 50; ++value) {
    std::vector<std::string> expected;
    // std::map walks ids in sorted order; every match equals the query's whole text, so it scores
    // the same and the catalog also falls back to id order.
    for (const auto& [id, held] : model)
      if (held == value) expected.push_back(id);
    EXPECT_EQ(ids(catalog.search_limited("v" + std::to_string(value) + "x", 1000)), expected) << value;
  }
}

}  // namespace
}  // namespace orvo
