#include "crdt/key_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace crdt {
namespace {

std::vector<std::string> keys_of(const KeyMap& m) {
  std::vector<std::string> out;
  m.for_each([&](const std::string& k, const Slot&) { out.push_back(k); });
  return out;
}

Entry entry(std::uint64_t counter) { return Entry{OpId{counter, 0}, std::int64_t(counter)}; }

// Random inserts and erases across many leaf splits agree with std::map.
TEST(KeyMap, MatchesASortedMapAcrossSplits) {
  std::mt19937 rng(7);
  KeyMap m;
  std::map<std::string, std::uint64_t> model;
  for (std::uint64_t i = 1; i <= 5000; ++i) {
    const std::string key = std::to_string(rng() % 2000);
    if (rng() % 4 == 0) {
      m.erase(key, 1);
      model.erase(key);
    } else {
      m.upsert(key, 1) = Slot(entry(i));
      model[key] = i;
    }
  }
  ASSERT_EQ(m.size(), model.size());
  std::vector<std::string> expected;
  for (const auto& [k, v] : model) {
    expected.push_back(k);
    const Slot* s = m.find(k);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->front().id.counter, v);
  }
  EXPECT_EQ(keys_of(m), expected);
  EXPECT_EQ(m.find("absent"), nullptr);
}

TEST(KeyMap, EmptiesAndRefillsAtTheEdges) {
  KeyMap m;
  for (int i = 0; i < 300; ++i) m.upsert(std::to_string(1000 + i), 1) = Slot(entry(1));
  m.upsert("0", 1) = Slot(entry(2));    // before every leaf
  m.upsert("999", 1) = Slot(entry(3));  // between "0" and the first full leaf
  for (int i = 0; i < 300; ++i) m.erase(std::to_string(1000 + i), 1);
  EXPECT_EQ(keys_of(m), (std::vector<std::string>{"0", "999"}));
  m.erase("0", 1);
  m.erase("999", 1);
  m.erase("999", 1);  // erasing a missing key does nothing
  EXPECT_EQ(m.size(), 0u);
  m.upsert("x", 1) = Slot(entry(4));
  EXPECT_EQ(keys_of(m), std::vector<std::string>{"x"});
}

TEST(Slot, KeepsOrderThroughInsertsAndErases) {
  Slot s;
  EXPECT_TRUE(s.empty());
  s.insert(0, entry(5));
  s.insert(0, entry(9));  // new winner
  s.insert(2, entry(1));
  s.insert(1, entry(7));
  std::vector<std::uint64_t> order;
  s.for_each([&](const Entry& e) { order.push_back(e.id.counter); });
  EXPECT_EQ(order, (std::vector<std::uint64_t>{9, 7, 5, 1}));
  s.erase_if([](const Entry& e) { return e.id.counter == 9 || e.id.counter == 5; });
  order.clear();
  s.for_each([&](const Entry& e) { order.push_back(e.id.counter); });
  EXPECT_EQ(order, (std::vector<std::uint64_t>{7, 1}));
  EXPECT_EQ(s.front().id.counter, 7u);
  s.erase_if([](const Entry&) { return true; });
  EXPECT_TRUE(s.empty());
}

TEST(KeyMap, CopiesShareUntilWritten) {
  KeyMap a;
  for (int i = 0; i < 1000; ++i) a.upsert(std::to_string(i), 1) = Slot(entry(1));
  // After a copy each side writes under a new mark of its own.
  KeyMap b = a;
  b.upsert("5", 2) = Slot(entry(9));
  b.erase("6", 2);
  a.upsert("new", 3) = Slot(entry(8));
  EXPECT_EQ(a.find("5")->front().id.counter, 1u);
  EXPECT_NE(a.find("6"), nullptr);
  EXPECT_EQ(b.find("5")->front().id.counter, 9u);
  EXPECT_EQ(b.find("6"), nullptr);
  EXPECT_EQ(b.find("new"), nullptr);
  EXPECT_EQ(a.size(), 1001u);
  EXPECT_EQ(b.size(), 999u);
}

// Merging sorted new keys agrees with inserting them one by one, from a
// small map, across leaves (before the first key, between leaves, past the
// last, many into one leaf), and leaves a copy sharing the leaves unchanged;
// the sorted finder then finds every key and misses the absent ones.
TEST(KeyMap, MergedKeysMatchKeysInsertedOneByOne) {
  struct Case {
    int held;    // keys 1000, 1003, 1006, ...
    int added;   // new keys between and beyond them, with repeats dropped
    int stride;
  };
  // An empty map (a new sheet's cells) takes few keys inline, more in leaves.
  for (const Case c : {Case{0, 10, 1}, Case{0, 30, 1}, Case{5, 4, 7}, Case{10, 30, 3}, Case{600, 5, 97},
                       Case{600, 2000, 1}, Case{3000, 900, 5}}) {
    SCOPED_TRACE(c.held);
    KeyMap merged, model;
    std::vector<std::string> held;
    for (int i = 0; i < c.held; ++i) held.push_back(std::to_string(1000 + 3 * i));
    for (const std::string& k : held) {
      merged.upsert(k, 1) = Slot(entry(1));
      model.upsert(k, 1) = Slot(entry(1));
    }
    const KeyMap copy = merged;  // shares every leaf
    std::vector<std::string> added;
    for (int i = 0; i < c.added; ++i) {
      const int n = 1000 + 3 * ((i * c.stride) % (c.held + 17)) + 1;  // never a held key
      added.push_back(std::to_string(n));
    }
    added.push_back("0");   // before every key
    added.push_back("99");  // past every key ("99" > "1...")
    std::sort(added.begin(), added.end());
    added.erase(std::unique(added.begin(), added.end()), added.end());
    KeyMap::Items items;
    for (const std::string& k : added) {
      items.emplace_back(k, Slot(entry(2)));
      model.upsert(k, 2) = Slot(entry(2));
    }
    merged.merge_new(std::move(items), 2);

    EXPECT_EQ(keys_of(merged), keys_of(model));
    EXPECT_EQ(merged.size(), model.size());
    EXPECT_EQ(keys_of(copy), held);
    for (const std::string& k : added) {
      ASSERT_NE(merged.find(k), nullptr) << k;
      EXPECT_EQ(merged.find(k)->front().id.counter, 2u);
    }
    // Later single inserts and erases still land in the right leaves.
    merged.upsert("1000x", 2) = Slot(entry(3));
    model.upsert("1000x", 2) = Slot(entry(3));
    merged.erase(added[added.size() / 2], 2);
    model.erase(added[added.size() / 2], 2);
    EXPECT_EQ(keys_of(merged), keys_of(model));

    std::vector<std::string> probe = keys_of(model);
    probe.push_back("1000");  // erased or held: either way as `find` says
    probe.push_back("10000000");
    probe.push_back("");
    std::sort(probe.begin(), probe.end());
    std::vector<std::string_view> views(probe.begin(), probe.end());
    std::vector<const Slot*> found(views.size());
    merged.find_ascending(views, found);
    for (std::size_t i = 0; i < views.size(); ++i) EXPECT_EQ(found[i], merged.find(views[i])) << views[i];
  }
}

}  // namespace
}  // namespace crdt
