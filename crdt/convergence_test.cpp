// Convergence: random edits on several forks, exchanged and merged in
// different orders, must give the same reads and the same heads everywhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <thread>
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

// A document opened from its saved image must be indistinguishable from one
// that replayed the history: same reads, same heads, the same changes from
// the same edits, and the same result of later merges, whether its history
// was checked and attached first, checked by the merge itself, or never
// checked before it was saved again.
TEST(Convergence, ImageOpenedCopiesBehaveAsReplayedOnes) {
  ActorId editor;
  editor.bytes.fill(0x5a);
  for (unsigned seed = 1; seed <= 24; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    Document base;
    ASSERT_TRUE(base.put_object(kRoot, "l", ObjType::List));
    std::vector<Document> docs;
    for (int i = 0; i < 3; ++i) docs.push_back(base.fork());
    for (int round = 0; round < 8; ++round) {
      for (Document& d : docs) {
        for (int e = 0; e < 1 + static_cast<int>(rng() % 5); ++e) random_edit(d, rng);
      }
      const std::size_t a = rng() % docs.size(), b = rng() % docs.size();
      ASSERT_TRUE(docs[a].merge(docs[b]));
    }
    const std::vector<std::uint8_t> bytes = docs[0].save();
    auto loaded = Document::load(bytes);
    ASSERT_TRUE(loaded) << loaded.error().message;
    auto opened = Document::open(bytes);
    ASSERT_TRUE(opened) << opened.error().message;
    ASSERT_TRUE(opened->check);
    EXPECT_TRUE(opened->document.history_pending());
    EXPECT_EQ(dump(opened->document), dump(*loaded));
    EXPECT_EQ(opened->document.heads(), loaded->heads());
    EXPECT_EQ(opened->document.change_count(), loaded->change_count());

    // The same edits by the same actor make the same changes on both.
    Document from_image = opened->document.fork(editor);
    Document replayed = loaded->fork(editor);
    std::mt19937 r1(seed * 7), r2(seed * 7);
    for (int e = 0; e < 12; ++e) {
      random_edit(from_image, r1);
      random_edit(replayed, r2);
    }
    EXPECT_EQ(dump(from_image), dump(replayed));
    EXPECT_EQ(from_image.heads(), replayed.heads());

    // Saved before its history is checked, the image-opened copy carries the
    // history along unchanged.
    auto resaved = Document::load(from_image.save());
    ASSERT_TRUE(resaved) << resaved.error().message;
    EXPECT_EQ(dump(*resaved), dump(replayed));
    EXPECT_EQ(resaved->heads(), replayed.heads());

    // The check runs on another thread; its history joins the edited copy.
    // Every other seed, the state it replaces is handed back and freed on
    // another thread while the copy (and the copy it was forked from) are
    // read: nothing of it may still be in use.
    std::optional<orvo::Expected<VerifiedHistory, Error>> checked;
    std::thread worker([&, check = *opened->check] { checked.emplace(check.run()); });
    worker.join();
    ASSERT_TRUE(*checked) << checked->error().message;
    if (seed % 2 == 0) {
      ASSERT_TRUE(from_image.attach(std::move(**checked)));
    } else {
      auto replaced = from_image.attach_replacing(std::move(**checked));
      ASSERT_TRUE(replaced) << replaced.error().message;
      std::thread release([state = std::move(*replaced)]() mutable { ReplacedState released = std::move(state); });
      EXPECT_EQ(dump(opened->document), dump(*loaded));
      EXPECT_EQ(dump(from_image), dump(replayed));
      release.join();
    }
    EXPECT_FALSE(from_image.history_pending());
    EXPECT_EQ(dump(from_image), dump(replayed));
    EXPECT_EQ(from_image.heads(), replayed.heads());

    // A third copy's concurrent edits merge alike, into the attached copy
    // and into a freshly opened one that checks its history in the merge.
    Document& third = docs[1];
    for (int e = 0; e < 6; ++e) random_edit(third, rng);
    ASSERT_TRUE(from_image.merge(third));
    ASSERT_TRUE(replayed.merge(third));
    EXPECT_EQ(dump(from_image), dump(replayed));
    EXPECT_EQ(from_image.heads(), replayed.heads());
    auto fresh = Document::open(bytes);
    ASSERT_TRUE(fresh);
    ASSERT_TRUE(fresh->document.merge(third));
    ASSERT_TRUE(loaded->merge(third));
    EXPECT_FALSE(fresh->document.history_pending());
    EXPECT_EQ(dump(fresh->document), dump(*loaded));
    EXPECT_EQ(fresh->document.heads(), loaded->heads());
    // And the third copy takes theirs back to the same state.
    ASSERT_TRUE(third.merge(from_image));
    EXPECT_EQ(third.heads(), from_image.heads());
  }
}

TEST(Convergence, AHistoryCheckedForAnotherDocumentIsRefused) {
  Document a, b;
  ASSERT_TRUE(a.put(kRoot, "k", true));
  ASSERT_TRUE(b.put(kRoot, "k", true));
  auto oa = Document::open(a.save());
  auto ob = Document::open(b.save());
  ASSERT_TRUE(oa && ob && oa->check && ob->check);
  auto checked = ob->check->run();
  ASSERT_TRUE(checked);
  auto attached = oa->document.attach(std::move(*checked));
  ASSERT_FALSE(attached);
  EXPECT_EQ(attached.error().message, "the checked history is not the one this document was opened with");
  EXPECT_TRUE(oa->document.history_pending());
}

}  // namespace
}  // namespace crdt
