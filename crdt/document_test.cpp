#include "crdt/document.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace crdt {
namespace {

Value text(const char* s) { return Value(std::string(s)); }

ObjId must(orvo::Expected<ObjId, Error> r) {
  EXPECT_TRUE(r) << (r ? "" : r.error().message);
  return r ? *r : kRoot;
}
void must(orvo::Expected<void, Error> r) { EXPECT_TRUE(r) << (r ? "" : r.error().message); }

ActorId actor(std::uint8_t first) {
  ActorId a;
  a.bytes[0] = first;
  return a;
}

TEST(Document, ReadsWhatItWrote) {
  Document doc;
  must(doc.put(kRoot, "name", std::string("Sheet1")));
  must(doc.put(kRoot, "count", std::int64_t{-7}));
  must(doc.put(kRoot, "flag", true));
  const ObjId cells = must(doc.put_object(kRoot, "cells", ObjType::Map));
  must(doc.put(cells, "0,0", std::string("x")));

  EXPECT_EQ(doc.get(kRoot, "name"), text("Sheet1"));
  EXPECT_EQ(doc.get(kRoot, "count"), Value(std::int64_t{-7}));
  EXPECT_EQ(doc.get(kRoot, "flag"), Value(true));
  EXPECT_EQ(doc.get(kRoot, "cells"), Value(ObjectRef{ObjType::Map, cells}));
  EXPECT_EQ(doc.get(cells, "0,0"), text("x"));
  EXPECT_EQ(doc.get(kRoot, "missing"), std::nullopt);
  EXPECT_EQ(doc.keys(kRoot), (std::vector<std::string>{"cells", "count", "flag", "name"}));
  const auto entries = doc.entries(kRoot);
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0], (std::pair<std::string, Value>{"cells", ObjectRef{ObjType::Map, cells}}));
  EXPECT_EQ(entries[3], (std::pair<std::string, Value>{"name", text("Sheet1")}));
  std::vector<std::pair<std::string, Value>> visited;
  doc.for_each_entry(kRoot, [&](std::string_view key, const Value& v) { visited.emplace_back(key, v); });
  EXPECT_EQ(visited, entries);
  doc.for_each_entry(ObjId{99, actor(1)}, [](std::string_view, const Value&) { ADD_FAILURE() << "no such map"; });
  EXPECT_EQ(doc.length(kRoot), 4u);
  EXPECT_EQ(doc.object_type(cells), ObjType::Map);

  must(doc.remove(kRoot, "flag"));
  EXPECT_EQ(doc.get(kRoot, "flag"), std::nullopt);
  EXPECT_EQ(doc.length(kRoot), 3u);
}

TEST(Document, ReadsAreForgiving) {
  Document doc;
  const ObjId list = must(doc.put_object(kRoot, "list", ObjType::List));
  ObjId ghost{99, actor(5)};
  EXPECT_EQ(doc.get(ghost, "k"), std::nullopt);
  EXPECT_EQ(doc.get(list, "k"), std::nullopt);  // a list read as a map
  EXPECT_EQ(doc.get_at(kRoot, 0), std::nullopt);  // a map read as a list
  EXPECT_TRUE(doc.keys(list).empty());
  EXPECT_TRUE(doc.entries(list).empty());
  EXPECT_EQ(doc.length(ghost), 0u);
  EXPECT_EQ(doc.object_type(ghost), std::nullopt);
}

TEST(Document, BadWritesAreErrorsAndChangeNothing) {
  Document doc;
  const ObjId list = must(doc.put_object(kRoot, "list", ObjType::List));
  const Heads before = doc.heads();
  const ObjId ghost{99, actor(5)};
  struct Row {
    const char* what;
    bool ok;
  };
  const Row rows[] = {
      {"put into a missing object", bool(doc.put(ghost, "k", true))},
      {"put into a list", bool(doc.put(list, "k", true))},
      {"map object into a list", bool(doc.put_object(list, "k", ObjType::Map))},
      {"insert into a map", bool(doc.insert_object(kRoot, 0, ObjType::Map))},
      {"insert past the end", bool(doc.insert_object(list, 1, ObjType::Map))},
      {"remove past the end", bool(doc.remove_at(list, 0))},
      {"remove key of a list", bool(doc.remove(list, "k"))},
  };
  for (const Row& row : rows) EXPECT_FALSE(row.ok) << row.what;
  EXPECT_EQ(doc.heads(), before);
  auto r = doc.put(ghost, "k", true);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "no object " + to_text(ghost) + " in this document (never made, or removed)");
}

TEST(Document, WritesFormOneChangeUntilHeadsAreRead) {
  Document doc;
  EXPECT_TRUE(doc.heads().empty());
  const ObjId cells = must(doc.put_object(kRoot, "cells", ObjType::Map));
  for (int i = 0; i < 100; ++i) must(doc.put(cells, std::to_string(i), std::int64_t{i}));
  EXPECT_EQ(doc.change_count(), 1u);
  const Heads one = doc.heads();
  ASSERT_EQ(one.size(), 1u);

  // Reads do not change the heads.
  (void)doc.get(cells, "5");
  (void)doc.keys(cells);
  EXPECT_EQ(doc.heads(), one);

  must(doc.put(cells, "5", std::int64_t{50}));
  const Heads two = doc.heads();
  EXPECT_NE(two, one);
  EXPECT_EQ(doc.change_count(), 2u);
}

TEST(Document, ListsInsertReadAndDelete) {
  Document doc;
  const ObjId list = must(doc.put_object(kRoot, "sheets", ObjType::List));
  const ObjId b = must(doc.insert_object(list, 0, ObjType::Map));
  const ObjId a = must(doc.insert_object(list, 0, ObjType::Map));
  const ObjId c = must(doc.insert_object(list, 2, ObjType::Map));
  must(doc.insert(list, 1, std::string("text")));
  EXPECT_EQ(doc.length(list), 4u);
  EXPECT_EQ(doc.get_at(list, 0), Value(ObjectRef{ObjType::Map, a}));
  EXPECT_EQ(doc.get_at(list, 1), text("text"));
  EXPECT_EQ(doc.get_at(list, 2), Value(ObjectRef{ObjType::Map, b}));
  EXPECT_EQ(doc.get_at(list, 3), Value(ObjectRef{ObjType::Map, c}));
  EXPECT_EQ(doc.get_at(list, 4), std::nullopt);

  must(doc.remove_at(list, 1));
  must(doc.remove_at(list, 0));
  EXPECT_EQ(doc.length(list), 2u);
  EXPECT_EQ(doc.get_at(list, 0), Value(ObjectRef{ObjType::Map, b}));
  // Inserting after deleted elements lands at the visible position asked for.
  const ObjId d = must(doc.insert_object(list, 1, ObjType::Map));
  EXPECT_EQ(doc.get_at(list, 1), Value(ObjectRef{ObjType::Map, d}));
  EXPECT_EQ(doc.get_at(list, 2), Value(ObjectRef{ObjType::Map, c}));
}

TEST(Document, ConcurrentPutsKeepBothWithOneWinner) {
  Document base(actor(1));
  must(base.put(kRoot, "k", std::string("base")));
  Document left = base.fork(actor(2));
  Document right = base.fork(actor(3));
  must(left.put(kRoot, "k", std::string("left")));
  must(right.put(kRoot, "k", std::string("right")));

  Document l2 = left.fork(actor(4));
  ASSERT_TRUE(left.merge(right));
  ASSERT_TRUE(right.merge(l2));
  // Both at the same counter: the greater actor wins, on both sides.
  EXPECT_EQ(left.get(kRoot, "k"), text("right"));
  EXPECT_EQ(right.get(kRoot, "k"), text("right"));
  EXPECT_EQ(left.get_all(kRoot, "k"), (std::vector<Value>{text("right"), text("left")}));
  EXPECT_EQ(right.get_all(kRoot, "k"), left.get_all(kRoot, "k"));
  EXPECT_EQ(left.heads(), right.heads());
  EXPECT_EQ(left.heads().size(), 2u);

  // A later put that has seen both supersedes both.
  must(left.put(kRoot, "k", std::string("settled")));
  EXPECT_EQ(left.get_all(kRoot, "k"), std::vector<Value>{text("settled")});
  EXPECT_EQ(left.heads().size(), 1u);
}

TEST(Document, DeleteSupersedesOnlyWhatItSaw) {
  Document base(actor(1));
  must(base.put(kRoot, "k", std::string("old")));
  Document deleter = base.fork(actor(2));
  Document writer = base.fork(actor(3));
  must(deleter.remove(kRoot, "k"));
  must(writer.put(kRoot, "k", std::string("new")));
  ASSERT_TRUE(deleter.merge(writer));
  ASSERT_TRUE(writer.merge(deleter));
  EXPECT_EQ(deleter.get_all(kRoot, "k"), std::vector<Value>{text("new")});
  EXPECT_EQ(writer.get_all(kRoot, "k"), std::vector<Value>{text("new")});
}

TEST(Document, ConcurrentListInsertsKeepOneOrderAndDeletesStay) {
  Document base(actor(1));
  const ObjId list = must(base.put_object(kRoot, "l", ObjType::List));
  must(base.insert(list, 0, std::string("x")));
  Document a = base.fork(actor(2));
  Document b = base.fork(actor(3));
  must(a.insert(list, 1, std::string("a1")));
  must(a.insert(list, 2, std::string("a2")));
  must(b.insert(list, 1, std::string("b1")));
  must(b.remove_at(list, 0));  // removes "x"
  Document a_copy = a.fork();
  ASSERT_TRUE(a.merge(b));
  ASSERT_TRUE(b.merge(a_copy));
  for (Document* d : {&a, &b}) {
    ASSERT_EQ(d->length(list), 3u);
    // b1 has the greater actor at the same counter, so it comes first.
    EXPECT_EQ(d->get_at(list, 0), text("b1"));
    EXPECT_EQ(d->get_at(list, 1), text("a1"));
    EXPECT_EQ(d->get_at(list, 2), text("a2"));
  }
  EXPECT_EQ(a.heads(), b.heads());
}

TEST(Document, MergeWithItselfOrAnAncestorIsANoOp) {
  Document doc;
  must(doc.put(kRoot, "a", std::int64_t{1}));
  Document ancestor = doc.fork();
  must(doc.put(kRoot, "b", std::int64_t{2}));
  const Heads heads = doc.heads();
  ASSERT_TRUE(doc.merge(doc));
  EXPECT_EQ(doc.heads(), heads);
  ASSERT_TRUE(doc.merge(ancestor));
  EXPECT_EQ(doc.heads(), heads);
  EXPECT_EQ(doc.change_count(), 2u);
  // And merging the descendant into the ancestor catches it up.
  ASSERT_TRUE(ancestor.merge(doc));
  EXPECT_EQ(ancestor.heads(), heads);
  EXPECT_EQ(ancestor.get(kRoot, "b"), Value(std::int64_t{2}));
}

TEST(Document, ForksAreIndependent) {
  Document doc;
  const ObjId cells = must(doc.put_object(kRoot, "cells", ObjType::Map));
  must(doc.put(cells, "0,0", std::string("shared")));
  Document copy = doc.fork();
  EXPECT_NE(copy.actor(), doc.actor());
  EXPECT_EQ(copy.heads(), doc.heads());
  must(doc.put(cells, "0,0", std::string("original")));
  must(copy.put(cells, "0,0", std::string("copy")));
  must(copy.put(cells, "1,0", std::string("only copy")));
  EXPECT_EQ(doc.get(cells, "0,0"), text("original"));
  EXPECT_EQ(copy.get(cells, "0,0"), text("copy"));
  EXPECT_EQ(doc.get(cells, "1,0"), std::nullopt);
}

// A fork goes to another thread and is written and saved there while the
// original goes on writing the same (shared) objects.
TEST(Document, AForkWorksOnAnotherThreadWhileTheOriginalWrites) {
  Document doc;
  const ObjId cells = must(doc.put_object(kRoot, "cells", ObjType::Map));
  for (int i = 0; i < 2000; ++i) {
    const ObjId cell = must(doc.put_object(cells, std::to_string(i), ObjType::Map));
    must(doc.put(cell, "raw", std::to_string(i)));
  }
  Document copy = doc.fork();
  std::vector<std::uint8_t> saved;
  std::thread worker([&copy, &saved, cells] {
    for (int i = 0; i < 2000; i += 2) (void)copy.put(cells, std::to_string(i), std::string("fork"));
    saved = copy.save();
  });
  for (int i = 1; i < 2000; i += 2) must(doc.put(cells, std::to_string(i), std::string("original")));
  worker.join();
  auto back = Document::load(saved);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->get(cells, "0"), text("fork"));
  EXPECT_TRUE(as_object(*back->get(cells, "1")));
  EXPECT_TRUE(as_object(*doc.get(cells, "0")));
  EXPECT_EQ(doc.get(cells, "1"), text("original"));
}

TEST(Document, FailedMergeLeavesTheDocumentUntouched) {
  // Two documents that share an actor but not a history cannot merge: the
  // second one's first change clashes with the first one's.
  Document a(actor(7));
  Document b(actor(7));
  must(a.put(kRoot, "k", std::string("a")));
  const ObjId list = must(b.put_object(kRoot, "l", ObjType::List));
  must(b.insert(list, 0, std::string("b")));
  const Heads heads = a.heads();
  auto r = a.merge(b);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "a change is out of its author's sequence");
  EXPECT_EQ(a.heads(), heads);
  EXPECT_EQ(a.keys(kRoot), std::vector<std::string>{"k"});
  EXPECT_EQ(a.object_type(list), std::nullopt);
}

TEST(Document, AMergeFailingPartWayAppliesNothing) {
  // `other` holds a good change first and a clashing one after it.
  Document a(actor(7));
  must(a.put(kRoot, "k", std::string("a")));
  Document clash(actor(7));
  must(clash.put(kRoot, "k", std::string("clash")));
  Document other(actor(8));
  must(other.put(kRoot, "x", std::string("good")));
  ASSERT_TRUE(other.merge(clash));
  const Heads heads = a.heads();
  ASSERT_FALSE(a.merge(other));
  EXPECT_EQ(a.heads(), heads);
  EXPECT_EQ(a.get(kRoot, "x"), std::nullopt);
  EXPECT_EQ(a.get_all(kRoot, "k"), std::vector<Value>{text("a")});
  EXPECT_EQ(a.change_count(), 1u);
}

TEST(Document, SaveLoadKeepsHistoryIdsAndReads) {
  Document doc;
  const ObjId sheets = must(doc.put_object(kRoot, "sheets", ObjType::List));
  const ObjId sheet = must(doc.insert_object(sheets, 0, ObjType::Map));
  must(doc.put(sheet, "resource_id", to_text(sheet)));
  must(doc.put(sheet, "color", std::int64_t{3}));
  must(doc.put(kRoot, "f", 2.5));
  must(doc.put(kRoot, "u", std::uint64_t{1} << 63));
  must(doc.put(kRoot, "b", Bytes{0, 1, 255}));
  must(doc.put(kRoot, "n", Null{}));
  doc.commit();
  must(doc.remove(kRoot, "n"));
  const std::vector<std::uint8_t> bytes = doc.save();

  auto loaded = Document::load(bytes);
  ASSERT_TRUE(loaded) << loaded.error().message;
  Document& back = *loaded;
  EXPECT_NE(back.actor(), doc.actor());
  EXPECT_EQ(back.heads(), doc.heads());
  EXPECT_EQ(back.change_count(), 2u);
  const auto first = back.get_at(sheets, 0);
  ASSERT_TRUE(first && as_object(*first));
  EXPECT_EQ(to_text(as_object(*first)->id), to_text(sheet));
  EXPECT_EQ(back.get(sheet, "resource_id"), Value(to_text(sheet)));
  EXPECT_EQ(back.get(kRoot, "f"), Value(2.5));
  EXPECT_EQ(back.get(kRoot, "u"), Value(std::uint64_t{1} << 63));
  EXPECT_EQ(back.get(kRoot, "b"), Value(Bytes{0, 1, 255}));
  EXPECT_EQ(back.get(kRoot, "n"), std::nullopt);
  EXPECT_EQ(back.save(), bytes);

  // New writes continue above every loaded counter: they win over old values.
  must(back.put(sheet, "color", std::int64_t{4}));
  ASSERT_TRUE(doc.merge(back));
  EXPECT_EQ(doc.get_all(sheet, "color"), std::vector<Value>{Value(std::int64_t{4})});
}

TEST(Document, MergingIntoAnEmptyDocumentGivesTheSameDocument) {
  Document doc;
  const ObjId m = must(doc.put_object(kRoot, "m", ObjType::Map));
  must(doc.put(m, "x", std::string("1")));
  Document empty;
  const ActorId own = empty.actor();
  EXPECT_TRUE(empty.heads().empty());
  ASSERT_TRUE(empty.merge(doc));
  EXPECT_EQ(empty.heads(), doc.heads());
  EXPECT_EQ(empty.get(m, "x"), text("1"));
  EXPECT_EQ(empty.save(), doc.save());
  // It keeps its own actor and stays independent of the other document.
  EXPECT_EQ(empty.actor(), own);
  must(empty.put(m, "x", std::string("2")));
  must(doc.put(m, "y", std::string("3")));
  EXPECT_EQ(doc.get(m, "x"), text("1"));
  EXPECT_EQ(empty.get(m, "y"), std::nullopt);
  ASSERT_TRUE(doc.merge(empty));
  EXPECT_EQ(doc.get(m, "x"), text("2"));
  EXPECT_EQ(doc.get(m, "y"), text("3"));
}

TEST(Document, RemovedObjectsAreGoneWithEverythingInside) {
  Document doc;
  const ObjId sheets = must(doc.put_object(kRoot, "sheets", ObjType::List));
  const ObjId sheet = must(doc.insert_object(sheets, 0, ObjType::Map));
  const ObjId cells = must(doc.put_object(sheet, "cells", ObjType::Map));
  must(doc.put(cells, "0,0", std::string("x")));
  const ObjId old = must(doc.put_object(kRoot, "m", ObjType::Map));
  must(doc.put_object(kRoot, "m", ObjType::Map));  // overwrites the first map
  must(doc.remove_at(sheets, 0));
  for (const ObjId& gone : {sheet, cells, old}) {
    EXPECT_EQ(doc.object_type(gone), std::nullopt);
    EXPECT_FALSE(doc.put(gone, "k", true));
  }
  EXPECT_EQ(doc.get(cells, "0,0"), std::nullopt);
}

TEST(Document, WritesIntoAnObjectRemovedConcurrentlyMergeQuietly) {
  Document base(actor(1));
  const ObjId sheets = must(base.put_object(kRoot, "sheets", ObjType::List));
  const ObjId sheet = must(base.insert_object(sheets, 0, ObjType::Map));
  const ObjId list = must(base.put_object(sheet, "inner", ObjType::List));
  must(base.insert(list, 0, std::int64_t{1}));
  Document remover = base.fork(actor(2));
  Document writer = base.fork(actor(3));
  must(remover.remove_at(sheets, 0));
  must(writer.put(sheet, "name", std::string("kept?")));
  const ObjId nested = must(writer.put_object(sheet, "nested", ObjType::List));
  must(writer.insert(nested, 0, std::int64_t{2}));
  must(writer.insert(list, 1, std::int64_t{3}));
  must(writer.remove_at(list, 0));
  writer.commit();
  must(writer.insert(nested, 1, std::int64_t{4}));  // after an element made in a removed list
  Document writer_copy = writer.fork();
  ASSERT_TRUE(remover.merge(writer));
  ASSERT_TRUE(writer.merge(remover));
  EXPECT_EQ(remover.heads(), writer.heads());
  EXPECT_EQ(remover.length(sheets), 0u);
  EXPECT_EQ(writer.length(sheets), 0u);
  EXPECT_EQ(writer.object_type(sheet), std::nullopt);
  // The removal also reaches a copy through a save and load.
  auto loaded = Document::load(remover.save());
  ASSERT_TRUE(loaded) << loaded.error().message;
  EXPECT_EQ(loaded->heads(), remover.heads());
  ASSERT_TRUE(writer_copy.merge(*loaded));
  EXPECT_EQ(writer_copy.length(sheets), 0u);
}

// Since given heads: the keys and lists written by every change not among
// them and their ancestors (the other copy's and this one's own), nothing of
// the history both held.
TEST(Document, TouchedSinceNamesWhatTheNewChangesWrote) {
  Document doc(actor(1));
  const ObjId cells = must(doc.put_object(kRoot, "cells", ObjType::Map));
  const ObjId cell = must(doc.put_object(cells, "0,0", ObjType::Map));
  must(doc.put(cell, "raw", std::string("1")));
  const ObjId sheets = must(doc.put_object(kRoot, "sheets", ObjType::List));
  const Heads before = doc.heads();

  Document other = doc.fork(actor(2));
  must(other.put(cell, "fmt", std::string("percent")));
  must(other.put(cells, "0,0", std::string("later")));  // supersedes the cell map
  other.commit();
  must(other.put_object(cells, "2,3", ObjType::Map));
  must(other.insert(sheets, 0, std::string("s")));
  must(doc.put(kRoot, "own", true));  // concurrent with the other copy's

  must(doc.merge(other));
  auto touched = doc.touched_since(before);
  ASSERT_TRUE(touched);
  std::vector<Touched> expected{{kRoot, "own"}, {cells, "0,0"}, {cells, "2,3"}, {cell, "fmt"}, {sheets, "", true}};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(*touched, expected);

  // Since the heads the other copy had: only this copy's own write.
  auto own = doc.touched_since(other.heads());
  ASSERT_TRUE(own);
  EXPECT_EQ(*own, (std::vector<Touched>{{kRoot, "own"}}));
  EXPECT_EQ(doc.touched_since(doc.heads()), std::vector<Touched>{});

  // Heads of a change this document never held cannot be compared.
  Document stranger;
  must(stranger.put(kRoot, "x", true));
  EXPECT_FALSE(doc.touched_since(stranger.heads()));
}

// Every live object knows the key that holds it, also after a load from the
// saved state; a removed object and the root have none.
TEST(Document, ParentNamesTheKeyHoldingAnObject) {
  Document doc;
  const ObjId cells = must(doc.put_object(kRoot, "cells", ObjType::Map));
  const ObjId cell = must(doc.put_object(cells, "4,2", ObjType::Map));
  const ObjId list = must(doc.put_object(kRoot, "list", ObjType::List));
  const ObjId element = must(doc.insert_object(list, 0, ObjType::Map));
  const ObjId gone = must(doc.put_object(kRoot, "gone", ObjType::Map));
  must(doc.remove(kRoot, "gone"));

  auto opened = Document::open(doc.save());
  ASSERT_TRUE(opened);
  for (const Document* d : {&doc, &opened->document}) {
    EXPECT_EQ(d->parent(cells), (std::pair<ObjId, std::string>{kRoot, "cells"}));
    EXPECT_EQ(d->parent(cell), (std::pair<ObjId, std::string>{cells, "4,2"}));
    EXPECT_EQ(d->parent(element), (std::pair<ObjId, std::string>{list, ""}));
    EXPECT_EQ(d->parent(gone), std::nullopt);
    EXPECT_EQ(d->parent(kRoot), std::nullopt);
  }
}

// A batch of new maps must be indistinguishable from putting them one at a
// time: the same history and image (so the same saved bytes), the same reads,
// and a map that later writes find their way in.
TEST(Document, PutMapsWritesWhatOneMapAtATimeWrites) {
  std::vector<std::string> many;
  for (int i = 0; i < 300; ++i) many.push_back(std::to_string(i % 30) + "," + std::to_string(i / 30));
  std::reverse(many.begin() + 100, many.end());
  struct Case {
    const char* name;
    std::vector<std::string> keys;
    bool holder_has_a_key;
  };
  const std::vector<Case> cases = {
      {"many keys in no key order", many, false},
      // Keys alike in their first eight bytes, one a prefix of another,
      // one with a zero byte where a shorter key ends.
      {"shared prefixes", {"prefix-b", "prefix-a-long", "prefix-", "prefix-a", std::string("prefix-\0", 8), "z", ""},
       false},
      {"a holder with a key already", {"b", "a", "c"}, true},
      {"a key twice", {"b", "a", "b"}, false},
      {"nothing", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document batch(actor(7)), single(actor(7));
    const ObjId holder = must(batch.put_object(kRoot, "cells", ObjType::Map));
    ASSERT_EQ(must(single.put_object(kRoot, "cells", ObjType::Map)), holder);
    if (c.holder_has_a_key) {
      must(batch.put(holder, "a", std::string("old")));
      must(single.put(holder, "a", std::string("old")));
    }
    std::vector<Document::NewMap> maps;
    std::vector<ObjId> expected;
    for (std::size_t i = 0; i < c.keys.size(); ++i) {
      maps.push_back({c.keys[i], std::string("v") + std::to_string(i)});
      expected.push_back(must(single.put_object(holder, c.keys[i], ObjType::Map)));
      must(single.put(expected.back(), "raw", std::string("v") + std::to_string(i)));
    }
    auto made = batch.put_maps(holder, "raw", maps);
    ASSERT_TRUE(made);
    EXPECT_EQ(*made, expected);
    EXPECT_EQ(batch.entries(holder), single.entries(holder));
    for (const ObjId& map : *made) EXPECT_EQ(batch.entries(map), single.entries(map));
    EXPECT_EQ(batch.save(), single.save());

    for (Document* d : {&batch, &single}) {
      must(d->put(holder, "5,5", std::string("late")));
      must(d->remove(holder, "1,0"));
    }
    EXPECT_EQ(batch.keys(holder), single.keys(holder));
    EXPECT_EQ(batch.save(), single.save());
  }
  Document doc;
  EXPECT_FALSE(doc.put_maps(ObjId{99, actor(1)}, "raw", {}));
}

// Objects are found by their counter among their author's objects; the
// counters here come in bursts and long gaps, dense runs and lone ones, so
// any guess from how counters are spread is wrong somewhere.
TEST(Document, FindsEveryObjectHoweverItsCountersAreSpread) {
  Document doc(actor(1));
  const ObjId scratch = must(doc.put_object(kRoot, "scratch", ObjType::Map));
  std::vector<ObjId> made;
  std::uint32_t seed = 7;
  auto next = [&] { return seed = seed * 1103515245u + 12345u; };
  for (int i = 0; i < 3000; ++i) {
    // Scalar puts between the objects leave counters that name no object.
    const std::uint32_t gap = i % 500 == 0 ? 20000 : (next() >> 16) % 8 == 0 ? (next() >> 16) % 300 : 0;
    for (std::uint32_t g = 0; g < gap; ++g) must(doc.put(scratch, "x", std::int64_t{g}));
    made.push_back(must(doc.put_object(kRoot, "m" + std::to_string(i), ObjType::Map)));
  }
  for (const ObjId& id : made) {
    ASSERT_EQ(doc.object_type(id), ObjType::Map) << to_text(id);
    // The counter just before an object is a scalar put or another object,
    // never this one; the one after is a scalar put or the next object.
    const ObjId before{id.counter - 1, id.actor};
    const bool before_is_object = std::binary_search(made.begin(), made.end(), before) || before == scratch;
    EXPECT_EQ(doc.object_type(before).has_value(), before_is_object) << to_text(before);
  }
  EXPECT_FALSE(doc.object_type(ObjId{made.back().counter + 1, made.back().actor}));
  EXPECT_FALSE(doc.object_type(ObjId{1u << 30, made.back().actor}));
  EXPECT_EQ(doc.object_type(scratch), ObjType::Map);
}

// A batch over the keys of one map records the same writes, and ends in
// the same state and saved bytes, as the same writes made one by one: new
// and held keys, keys out of order, a key written again, cleared and made
// again within the batch, a held key cleared, a scalar replaced by a map.
// A fork made before the batch keeps the map as it was.
TEST(Document, KeyBatchWritesWhatOneByOneWrites) {
  enum class Kind { Raw, Fmt, Clear };
  struct Step {
    std::string key;
    Kind kind;
    std::string text;
  };
  std::vector<Step> steps = {
      {"5,9", Kind::Raw, "a"},  {"1,2", Kind::Raw, "b"},   {"1,2", Kind::Fmt, "0.00"}, {"0,0", Kind::Raw, "c"},
      {"7,7", Kind::Raw, "d"},  {"7,7", Kind::Clear, ""},  {"7,7", Kind::Raw, "e"},     {"0,1", Kind::Clear, ""},
      {"0,5", Kind::Clear, ""}, {"s", Kind::Raw, "f"},     {"9,9", Kind::Clear, ""},    {"5,9", Kind::Raw, "g"},
      {"8,8", Kind::Fmt, "%"},  {"8,8", Kind::Clear, ""},
      // Long keys alike in their first eight bytes.
      {"10000,10001", Kind::Raw, "h"}, {"10000,1000", Kind::Raw, "i"}, {"10000,10001", Kind::Fmt, "0"},
  };
  for (int i = 0; i < 300; ++i) steps.push_back({std::to_string((i * 37) % 300) + ",4", Kind::Raw, std::to_string(i)});

  // The same start in both: held cells "0,0" .. "0,39" (the first three
  // with a format), and a scalar under "s". Reads after the batch come
  // last: `ensure_map` on a held map writes nothing.
  auto start = [](Document& doc) {
    const ObjId cells = must(doc.put_object(kRoot, "cells", ObjType::Map));
    for (int r = 0; r < 40; ++r) {
      const ObjId cell = must(doc.ensure_map(cells, "0," + std::to_string(r)));
      must(doc.put(cell, "raw", std::string("x")));
      if (r < 3) must(doc.put(cell, "fmt", std::string("0")));
    }
    must(doc.put(cells, "s", std::string("scalar")));
    doc.commit();
    return cells;
  };
  Document one(actor(1)), batch(actor(1));
  const ObjId cells = start(one);
  ASSERT_EQ(start(batch), cells);
  Document before = batch.fork(actor(2));

  for (const Step& step : steps) {
    if (step.kind == Kind::Clear) {
      const std::optional<Value> held = one.get(cells, step.key);
      const ObjectRef* cell = held ? as_object(*held) : nullptr;
      if (!cell || cell->type != ObjType::Map) continue;
      if (one.get(cell->id, "fmt")) must(one.put(cell->id, "raw", std::string()));
      else must(one.remove(cells, step.key));
      continue;
    }
    must(one.put(must(one.ensure_map(cells, step.key)), step.kind == Kind::Raw ? "raw" : "fmt", step.text));
  }
  one.commit();

  std::vector<std::string> keys;
  for (const Step& step : steps) keys.push_back(step.key);
  must(batch.write_keys(cells, keys, [&](std::size_t i, Document::KeyWriter& cell) {
    const Step& step = steps[i];
    if (step.kind != Kind::Clear) {
      cell.put(step.kind == Kind::Raw ? "raw" : "fmt", step.text);
      return;
    }
    const std::optional<ObjId> map = cell.map();
    if (!map) return;
    if (batch.get(*map, "fmt")) cell.put("raw", std::string());
    else cell.remove();
  }));
  batch.commit();

  EXPECT_EQ(batch.entries(cells), one.entries(cells));
  EXPECT_EQ(batch.get(must(batch.ensure_map(cells, "7,7")), "raw"), text("e"));
  EXPECT_EQ(batch.get(must(batch.ensure_map(cells, "0,1")), "raw"), text(""));  // kept for its format
  EXPECT_EQ(batch.get(cells, "0,5"), std::nullopt);
  EXPECT_EQ(batch.get(must(batch.ensure_map(cells, "8,8")), "fmt"), text("%"));
  EXPECT_EQ(batch.get(must(batch.ensure_map(cells, "s")), "raw"), text("f"));
  EXPECT_EQ(batch.get(must(batch.ensure_map(cells, "10000,10001")), "raw"), text("h"));
  EXPECT_EQ(batch.save(), one.save());
  EXPECT_EQ(batch.change_count(), one.change_count());
  EXPECT_EQ(before.length(cells), 41u);
  EXPECT_EQ(before.get(cells, "s"), text("scalar"));

  // The batch's history replays to the same state elsewhere.
  auto loaded = Document::load(batch.save());
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->entries(cells).size(), batch.entries(cells).size());
  EXPECT_FALSE(before.write_keys(ObjId{999, actor(9)}, keys, [](std::size_t, Document::KeyWriter&) {}));
}

TEST(Document, ObjectIdTextIsStable) {
  EXPECT_EQ(to_text(kRoot), "_root");
  ObjId id{42, actor(0xab)};
  EXPECT_EQ(to_text(id), "42@ab000000000000000000000000000000");
}

}  // namespace
}  // namespace crdt
