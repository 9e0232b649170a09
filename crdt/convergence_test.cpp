// Convergence: random edits on several forks, exchanged and merged in
// different orders, must give the same reads and the same heads everywhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "crdt/document.h"

namespace crdt {
namespace {

// Every reachable value, concurrent ones included, as one text. Walks with an
// explicit stack, objects in the order met.
std::string dump(const Document& doc) {
  std::string out;
  std::vector<ObjId> stack{kRoot};
  auto show = [&](const Value& v) {
    std::visit(
        [&](const auto& x) {
          using T = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<T, std::string>) out += "'" + x + "'";
          else if constexpr (std::is_same_v<T, std::int64_t>) out += std::to_string(x);
          else if constexpr (std::is_same_v<T, bool>) out += x ? "true" : "false";
          else if constexpr (std::is_same_v<T, ObjectRef>) {
            out += (x.type == ObjType::Map ? "map:" : "list:") + to_text(x.id);
            stack.push_back(x.id);
          } else out += "?";
        },
        v);
  };
  while (!stack.empty()) {
    const ObjId obj = stack.back();
    stack.pop_back();
    out += to_text(obj) + "{";
    if (doc.object_type(obj) == ObjType::Map) {
      for (const std::string& k : doc.keys(obj)) {
        out += k + "=";
        for (const Value& v : doc.get_all(obj, k)) {
          show(v);
          out += "|";
        }
        out += ",";
      }
    } else {
      for (std::size_t i = 0; i < doc.length(obj); ++i) {
        show(*doc.get_at(obj, i));
        out += ",";
      }
    }
    out += "}\n";
  }
  return out;
}

struct Objects {
  std::vector<ObjId> maps, lists;
};

Objects reachable(const Document& doc) {
  Objects found;
  std::vector<ObjectRef> work{ObjectRef{ObjType::Map, kRoot}};
  while (!work.empty()) {
    const ObjectRef obj = work.back();
    work.pop_back();
    std::vector<Value> values;
    if (obj.type == ObjType::Map) {
      found.maps.push_back(obj.id);
      for (const std::string& k : doc.keys(obj.id)) {
        for (Value& v : doc.get_all(obj.id, k)) values.push_back(std::move(v));
      }
    } else {
      found.lists.push_back(obj.id);
      for (std::size_t j = 0; j < doc.length(obj.id); ++j) values.push_back(*doc.get_at(obj.id, j));
    }
    for (const Value& v : values) {
      if (const ObjectRef* r = as_object(v)) work.push_back(*r);
    }
  }
  return found;
}

void random_edit(Document& doc, std::mt19937& rng) {
  const Objects objs = reachable(doc);
  auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
  static const char* const kKeys[] = {"a", "b", "c", "d"};
  const std::string key = kKeys[pick(4)];
  const int what = static_cast<int>(pick(objs.lists.empty() ? 5 : 9));
  const ObjId map = objs.maps[pick(objs.maps.size())];
  switch (what) {
    case 0: ASSERT_TRUE(doc.put(map, key, std::string(1, static_cast<char>('p' + pick(8))))); break;
    case 1: ASSERT_TRUE(doc.put(map, key, static_cast<std::int64_t>(pick(100)))); break;
    case 2: ASSERT_TRUE(doc.put_object(map, key, pick(2) ? ObjType::Map : ObjType::List)); break;
    case 3: ASSERT_TRUE(doc.remove(map, key)); break;
    case 4: doc.commit(); break;
    default: {
      const ObjId list = objs.lists[pick(objs.lists.size())];
      const std::size_t len = doc.length(list);
      if (what == 8 && len > 0) {
        ASSERT_TRUE(doc.remove_at(list, pick(len)));
      } else if (what == 7) {
        ASSERT_TRUE(doc.insert_object(list, pick(len + 1), ObjType::Map));
      } else {
        ASSERT_TRUE(doc.insert(list, pick(len + 1), static_cast<std::int64_t>(pick(100))));
      }
    }
  }
}

TEST(Convergence, RandomEditsMergedInAnyOrderAgree) {
  int seeds_with_conflicts = 0;
  for (unsigned seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    Document base;
    ASSERT_TRUE(base.put_object(kRoot, "l", ObjType::List));
    std::vector<Document> docs;
    for (int i = 0; i < 4; ++i) docs.push_back(base.fork());

    for (int round = 0; round < 12; ++round) {
      for (Document& d : docs) {
        const int edits = 1 + static_cast<int>(rng() % 5);
        for (int e = 0; e < edits; ++e) random_edit(d, rng);
      }
      // A few one-way exchanges between random pairs.
      for (int x = 0; x < 3; ++x) {
        const std::size_t a = rng() % docs.size(), b = rng() % docs.size();
        ASSERT_TRUE(docs[a].merge(docs[b]));
      }
    }

    // Gather everything in several orders, each into an empty document.
    std::vector<std::size_t> order(docs.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::string expected_dump;
    Heads expected_heads;
    for (int attempt = 0; attempt < 4; ++attempt) {
      std::shuffle(order.begin(), order.end(), rng);
      Document all;
      for (std::size_t i : order) ASSERT_TRUE(all.merge(docs[i]));
      ASSERT_TRUE(all.merge(base));  // an ancestor: nothing new
      if (attempt == 0) {
        expected_dump = dump(all);
        expected_heads = all.heads();
        // Some key holds concurrent values (the runs are not trivially serial).
        for (std::size_t i = 0; i + 1 < expected_dump.size(); ++i) {
          if (expected_dump[i] == '|' && expected_dump[i + 1] != ',') {
            ++seeds_with_conflicts;
            break;
          }
        }
      } else {
        EXPECT_EQ(dump(all), expected_dump);
        EXPECT_EQ(all.heads(), expected_heads);
      }
      // The merged document survives a save and load unchanged.
      auto back = Document::load(all.save());
      ASSERT_TRUE(back) << back.error().message;
      EXPECT_EQ(dump(*back), expected_dump);
      EXPECT_EQ(back->heads(), expected_heads);
    }
    // Each copy, given every other one, reaches the same state.
    for (Document& d : docs) {
      for (Document& other : docs) ASSERT_TRUE(d.merge(other));
      EXPECT_EQ(dump(d), expected_dump);
      EXPECT_EQ(d.heads(), expected_heads);
    }
  }
  EXPECT_GT(seeds_with_conflicts, 10);
}

}  // namespace
}  // namespace crdt
