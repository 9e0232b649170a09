#include "crdt/file_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "crdt/document.h"
#include "crdt/encoding/leb128.h"

namespace crdt {
namespace {

// A small document with every kind of value, a list, a delete and two actors.
std::vector<std::uint8_t> sample_bytes() {
  Document doc;
  auto list = doc.put_object(kRoot, "sheets", ObjType::List);
  auto sheet = doc.insert_object(*list, 0, ObjType::Map);
  EXPECT_TRUE(doc.put(*sheet, "name", std::string("Sheet1")));
  EXPECT_TRUE(doc.put(*sheet, "color", std::int64_t{2}));
  Document other = doc.fork();
  EXPECT_TRUE(other.put(*sheet, "name", std::string("Other")));
  EXPECT_TRUE(doc.remove(*sheet, "color"));
  EXPECT_TRUE(doc.merge(other));
  return doc.save();
}

bool loads(const std::vector<std::uint8_t>& bytes) { return bool(Document::load(bytes)); }

TEST(FileFormat, StartsWithMagicAndVersion) {
  const auto bytes = sample_bytes();
  ASSERT_GT(bytes.size(), 6u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "ORCD");
  EXPECT_EQ(bytes[4], kFormatVersion);
  EXPECT_EQ(kFileExtension, "orcd");
}

TEST(FileFormat, RejectsHeadersThatAreWrong) {
  const auto good = sample_bytes();
  ASSERT_TRUE(loads(good));
  struct Row {
    const char* what;
    std::vector<std::uint8_t> bytes;
    const char* message;
  };
  auto with = [&](std::size_t at, std::uint8_t b) {
    auto v = good;
    v[at] = b;
    return v;
  };
  auto plus_trailing = good;
  plus_trailing.push_back(0);
  const std::vector<Row> rows = {
      {"empty", {}, "not a saved document (wrong magic bytes)"},
      {"wrong magic", with(0, 'X'), "not a saved document (wrong magic bytes)"},
      {"future version", with(4, 3), "unsupported document version 3"},
      {"unknown compression", with(5, 7), "damaged document: unknown compression"},
      {"a byte after the body", plus_trailing, "damaged document: bytes after the last segment"},
      {"header only", std::vector<std::uint8_t>(good.begin(), good.begin() + 6),
       "damaged document: a block is cut short"},
  };
  for (const Row& row : rows) {
    auto r = Document::load(row.bytes);
    ASSERT_FALSE(r) << row.what;
    if (row.message) {
      EXPECT_EQ(r.error().message, row.message) << row.what;
    }
  }
}

TEST(FileFormat, RejectsADeclaredSizeOutOfProportion) {
  std::string bytes = "ORCD";
  bytes.push_back(static_cast<char>(kFormat1));
  bytes.push_back(1);  // zstd
  encoding::put_uleb(bytes, std::uint64_t{1} << 40);
  bytes += "0123456789";
  auto r = Document::load(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message,
            "damaged document: declared body size is out of proportion to the file");
}

TEST(FileFormat, EveryTruncationIsAnError) {
  const auto good = sample_bytes();
  for (std::size_t n = 0; n < good.size(); ++n) {
    EXPECT_FALSE(loads(std::vector<std::uint8_t>(good.begin(), good.begin() + n))) << n;
  }
}

TEST(FileFormat, EveryDamagedByteIsAnErrorOrChangesNothing) {
  const auto good = sample_bytes();
  auto original = Document::load(good);
  ASSERT_TRUE(original);
  const Heads heads = original->heads();
  int rejected = 0;
  for (std::size_t at = 0; at < good.size(); ++at) {
    for (std::uint8_t flip : {0x01, 0x80, 0xff}) {
      auto bad = good;
      bad[at] ^= flip;
      auto r = Document::load(bad);
      // A damaged file never loads as a different document.
      if (r) {
        EXPECT_EQ(r->heads(), heads) << at;
      } else {
        ++rejected;
      }
    }
  }
  EXPECT_GT(rejected, 0);
}

// Files whose bytes are well formed but whose history is not: each is
// written with the real encoder from hand-made changes.
TEST(FileFormat, RejectsHistoriesThatDoNotHoldTogether) {
  ActorId a;
  a.bytes[0] = 1;
  auto op = [](OpAction action, OpId obj, std::string key, OpValue value = Null{}) {
    Op o;
    o.action = action;
    o.obj = obj;
    o.key = std::move(key);
    o.value = std::move(value);
    return o;
  };
  const Op put_root = op(OpAction::PutKey, OpId{}, "k", std::int64_t{1});
  const Op make_list = op(OpAction::PutKey, OpId{}, "l", ObjType::List);
  struct Row {
    const char* what;
    std::vector<ChangePtr> changes;
    const char* message;
  };
  auto change = [&](std::uint64_t seq, std::uint64_t start, std::vector<ChangeHash> deps,
                    std::vector<Op> ops) {
    return make_change(seq, start, std::move(deps), {a}, ops);
  };
  const ChangePtr first = change(1, 1, {}, {put_root});
  const ChangePtr list_made = change(1, 1, {}, {make_list});
  Op insert_in_map = op(OpAction::Insert, OpId{}, "");
  Op delete_missing_elem = op(OpAction::DeleteElem, OpId{1, 0}, "");
  delete_missing_elem.elem = ElemId{OpId{1, 0}};
  const std::vector<Row> rows = {
      {"an op on an object never made",
       {change(1, 2, {}, {op(OpAction::PutKey, OpId{1, 0}, "k", true)})},
       "damaged document: an operation targets an object that does not exist"},
      {"a list op on a map", {change(1, 1, {}, {insert_in_map})},
       "damaged document: an operation does not fit the kind of its object"},
      {"a delete of an element never inserted",
       {list_made, change(2, 2, {list_made->hash}, {delete_missing_elem})},
       "damaged document: a delete names an element that does not exist"},
      {"a sequence that skips", {change(2, 1, {}, {put_root})},
       "damaged document: a change is out of its author's sequence"},
      {"a counter at or below a dependency's",
       {first, change(2, 1, {first->hash}, {put_root})},
       "damaged document: a change's counter does not follow its dependencies"},
  };
  for (const Row& row : rows) {
    Heads heads;
    for (const ChangePtr& c : row.changes) heads.push_back(c->hash);
    std::sort(heads.begin(), heads.end());
    const std::string bytes = encode_history(row.changes, heads);
    auto r = Document::load(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    ASSERT_FALSE(r) << row.what;
    if (row.message) {
      EXPECT_EQ(r.error().message, row.message) << row.what;
    }
  }
}

TEST(FileFormat, RejectsHeadsThatDoNotMatch) {
  ActorId a;
  a.bytes[0] = 1;
  Op put;
  put.key = "k";
  put.value = true;
  const ChangePtr first = make_change(1, 1, {}, {a}, std::vector<Op>{put});
  const ChangePtr second = make_change(2, 2, {first->hash}, {a}, std::vector<Op>{put});
  // Claim the first change as the only head.
  const std::string bytes = encode_history({first, second}, {first->hash});
  auto r = Document::load(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message,
            "damaged document: its changes do not give the heads it was saved with");
}

TEST(FileFormat, StoredBodiesLoadToo) {
  // A tiny document is stored uncompressed (compressing would not shrink it).
  Document doc;
  ASSERT_TRUE(doc.put(kRoot, "k", true));
  const auto bytes = doc.save();
  EXPECT_EQ(bytes[5], 0);  // the image block's compression
  auto back = Document::load(bytes);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(back->heads(), doc.heads());
}

std::vector<std::uint8_t> read_fixture(const char* name) {
  std::ifstream in(std::string(CRDT_TESTDATA) + "/" + name, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

ObjId object_at(const Document& doc, const ObjId& obj, std::string_view key) {
  auto v = doc.get(obj, key);
  const ObjectRef* ref = v ? as_object(*v) : nullptr;
  return ref ? ref->id : ObjId{};
}

// A workbook-shaped document of three authors (a merge with concurrent puts,
// a removed sheet, a removed cell, every scalar kind), saved in format 1 by
// the code of its day.
TEST(FileFormat, Format1FilesStillLoadAndSaveAsTheCurrentFormat) {
  const auto bytes = read_fixture("format1.orcd");
  ASSERT_GT(bytes.size(), 5u);
  ASSERT_EQ(bytes[4], kFormat1);
  auto opened = Document::open(bytes);
  ASSERT_TRUE(opened) << opened.error().message;
  EXPECT_FALSE(opened->check);  // nothing to check later: loaded whole
  EXPECT_FALSE(opened->document.history_pending());
  auto loaded = Document::load(bytes);
  ASSERT_TRUE(loaded) << loaded.error().message;
  Document& doc = *loaded;
  ASSERT_EQ(doc.heads().size(), 1u);
  EXPECT_EQ(to_hex(doc.heads()[0]), "e8c9fc548272022427c2a59fef03bb24eaa087f254ebe0e31a9850265e516e4b");
  EXPECT_EQ(doc.change_count(), 45u);

  const ObjId sheets = object_at(doc, object_at(doc, kRoot, "wb"), "sheets");
  ASSERT_EQ(doc.length(sheets), 2u);
  const ObjId data = as_object(*doc.get_at(sheets, 0))->id;
  const ObjId notes = as_object(*doc.get_at(sheets, 1))->id;
  EXPECT_EQ(doc.get(data, "name"), Value(std::string("Data")));
  EXPECT_EQ(doc.get(notes, "name"), Value(std::string("Notes 2")));
  EXPECT_EQ(doc.get(notes, "color"), Value(std::int64_t{3}));
  const ObjId cells = object_at(doc, data, "cells");
  EXPECT_EQ(doc.length(cells), 119u);
  EXPECT_EQ(doc.get(cells, "1,1"), std::nullopt);
  EXPECT_EQ(doc.get(object_at(doc, cells, "2,5"), "raw"), Value(std::string("=A6*2")));
  const ObjId a1 = object_at(doc, cells, "0,0");
  EXPECT_EQ(doc.get_all(a1, "raw"), (std::vector<Value>{std::string("right"), std::string("left")}));
  EXPECT_EQ(doc.get(a1, "fmt"), Value(std::string("percent")));
  const ObjId scalars = object_at(doc, kRoot, "scalars");
  EXPECT_EQ(doc.get(scalars, "int"), Value(std::int64_t{-42}));
  EXPECT_EQ(doc.get(scalars, "uint"), Value(std::uint64_t{7}));
  EXPECT_EQ(doc.get(scalars, "f64"), Value(2.5));
  EXPECT_EQ(doc.get(scalars, "bool"), Value(true));
  EXPECT_EQ(doc.get(scalars, "null"), Value(Null{}));
  EXPECT_EQ(doc.get(scalars, "bytes"), Value(Bytes{1, 2, 3}));

  // Saved again, it is a current file holding the same history and state.
  const auto saved = doc.save();
  EXPECT_EQ(saved[4], kFormatVersion);
  auto reopened = Document::open(saved);
  ASSERT_TRUE(reopened) << reopened.error().message;
  EXPECT_EQ(reopened->document.heads(), doc.heads());
  EXPECT_EQ(reopened->document.get_all(a1, "raw"), doc.get_all(a1, "raw"));
  ASSERT_TRUE(reopened->check);
  auto checked = reopened->check->run();
  ASSERT_TRUE(checked) << checked.error().message;
}

// The parts of a saved file, with its image body replaced.
std::vector<std::uint8_t> with_image(const std::vector<std::uint8_t>& file, const std::string& image) {
  auto parts = split_file(file);
  EXPECT_TRUE(parts);
  std::vector<std::string_view> segments;
  for (auto s : parts->segments) segments.emplace_back(reinterpret_cast<const char*>(s.data()), s.size());
  return encode_file(block(image), segments);
}

std::string image_of(const std::vector<std::uint8_t>& file) {
  auto parts = split_file(file);
  EXPECT_TRUE(parts);
  return std::string(parts->image.begin(), parts->image.end());
}

TEST(FileFormat, AnImageThatTheHistoryDoesNotGiveOpensButFailsItsCheck) {
  Document doc;
  ASSERT_TRUE(doc.put(kRoot, "name", std::string("Sheet1")));
  doc.commit();
  ASSERT_TRUE(doc.put(kRoot, "n", std::int64_t{5}));
  const auto good = doc.save();
  std::string image = image_of(good);
  const std::size_t at = image.find("Sheet1");
  ASSERT_NE(at, std::string::npos);
  image[at + 5] = '2';
  const auto bad = with_image(good, image);

  auto opened = Document::open(bad);
  ASSERT_TRUE(opened) << opened.error().message;
  EXPECT_EQ(opened->document.get(kRoot, "name"), Value(std::string("Sheet2")));
  ASSERT_TRUE(opened->check);
  auto checked = opened->check->run();
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().message, "damaged document: its history does not give the state it was saved with");
  auto loaded = Document::load(bad);
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().message, checked.error().message);
  // A merge needs the history: it is checked first, and the failure changes nothing.
  Document other = doc.fork();
  ASSERT_TRUE(other.put(kRoot, "x", true));
  const Heads before = opened->document.heads();
  auto merged = opened->document.merge(other);
  ASSERT_FALSE(merged);
  EXPECT_EQ(merged.error().message, checked.error().message);
  EXPECT_EQ(opened->document.heads(), before);
  EXPECT_TRUE(opened->document.history_pending());
}

TEST(FileFormat, AHistoryCutShortOrDamagedOpensButFailsItsCheck) {
  Document doc;
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(doc.put(kRoot, "k", std::int64_t{i}));
  (void)doc.save();
  ASSERT_TRUE(doc.put(kRoot, "k", std::string("last")));
  const auto good = doc.save();
  auto parts = split_file(good);
  ASSERT_TRUE(parts);
  ASSERT_EQ(parts->segments.size(), 2u);
  const std::string image(parts->image.begin(), parts->image.end());
  auto view = [](std::span<const std::uint8_t> b) {
    return std::string_view(reinterpret_cast<const char*>(b.data()), b.size());
  };
  const std::string_view first = view(parts->segments[0]);
  std::string damaged(view(parts->segments[1]));
  damaged[damaged.size() - 2] ^= 0x40;  // inside the last op's columns
  struct Row {
    const char* what;
    std::vector<std::string_view> segments;
  };
  const std::vector<Row> rows = {
      {"the last segment left out", {first}},
      {"a damaged segment", {first, damaged}},
  };
  for (const Row& row : rows) {
    const auto bytes = encode_file(block(image), row.segments);
    auto opened = Document::open(bytes);
    ASSERT_TRUE(opened) << row.what;
    EXPECT_EQ(opened->document.get(kRoot, "k"), Value(std::string("last"))) << row.what;
    auto checked = opened->check->run();
    ASSERT_FALSE(checked) << row.what;
    EXPECT_EQ(checked.error().message.rfind("damaged document: ", 0), 0u) << row.what;
    EXPECT_FALSE(Document::load(bytes)) << row.what;
  }
}

TEST(FileFormat, ImagesThatBreakTheirRulesAreRefused) {
  Document doc;
  const ObjId cells = *doc.put_object(kRoot, "cells", ObjType::Map);
  ASSERT_TRUE(doc.put(cells, "a", std::string("1")));
  ASSERT_TRUE(doc.put(cells, "b", std::string("2")));
  const auto good = doc.save();
  const std::string image = image_of(good);
  struct Row {
    const char* what;
    std::string image;
    const char* message;
  };
  std::string swapped = image;  // keys "a" and "b" in the key data column
  const std::size_t ab = swapped.rfind("ab");
  ASSERT_NE(ab, std::string::npos);
  std::swap(swapped[ab], swapped[ab + 1]);
  std::string extra = image;
  extra.push_back('\0');
  const std::vector<Row> rows = {
      {"keys out of order", swapped, "damaged document: keys out of order"},
      {"a byte after the columns", extra, "damaged document: bytes after the last image column"},
      {"cut short", image.substr(0, image.size() - 1), nullptr},
      {"empty", "", "damaged document: author table is cut short"},
  };
  for (const Row& row : rows) {
    auto r = Document::open(with_image(good, row.image));
    ASSERT_FALSE(r) << row.what;
    if (row.message) {
      EXPECT_EQ(r.error().message, row.message) << row.what;
    }
  }
}

TEST(FileFormat, ASaveCopiesTheSegmentsSavedBeforeAndKeepsThemFew) {
  Document doc;
  const ObjId cells = *doc.put_object(kRoot, "cells", ObjType::Map);
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(doc.put(cells, std::to_string(i), std::string("v")));
  const auto first = doc.save();
  ASSERT_TRUE(doc.put(cells, "0", std::string("w")));
  Document fork = doc.fork();  // saves share what was saved before
  const auto second = fork.save();
  auto a = split_file(first);
  auto b = split_file(second);
  ASSERT_TRUE(a && b);
  ASSERT_EQ(a->segments.size(), 1u);
  ASSERT_EQ(b->segments.size(), 2u);
  EXPECT_TRUE(std::equal(a->segments[0].begin(), a->segments[0].end(), b->segments[0].begin(),
                         b->segments[0].end()));
  // Many small saves: the segments merge as they grow, and every file loads.
  for (int i = 0; i < 64; ++i) {
    ASSERT_TRUE(doc.put(cells, std::to_string(i), std::string("x")));
    const auto bytes = doc.save();
    auto parts = split_file(bytes);
    ASSERT_TRUE(parts);
    EXPECT_LE(parts->segments.size(), 8u) << i;
    if (i % 16 == 15) {
      auto back = Document::load(bytes);
      ASSERT_TRUE(back) << back.error().message;
      EXPECT_EQ(back->heads(), doc.heads());
    }
  }
}

TEST(FileFormat, ASegmentNamesADependencyOutsideItByHash) {
  Document doc;
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(doc.put(kRoot, "k", std::int64_t{i}));
  (void)doc.save();  // a segment of four ops, which one op added later leaves alone
  ASSERT_TRUE(doc.put(kRoot, "k", std::int64_t{2}));
  const auto saved = doc.save();
  auto parts = split_file(saved);  // spans into `saved`
  ASSERT_TRUE(parts);
  ASSERT_EQ(parts->segments.size(), 2u);
  auto first = decode_segment(parts->segments[0]);
  auto second = decode_segment(parts->segments[1]);
  ASSERT_TRUE(first && second);
  ASSERT_EQ(second->size(), 1u);
  EXPECT_EQ((*second)[0]->deps, std::vector<ChangeHash>{(*first)[0]->hash});
  // Alone, the second segment's history misses that dependency.
  std::vector<std::string_view> only{std::string_view(reinterpret_cast<const char*>(parts->segments[1].data()),
                                                      parts->segments[1].size())};
  const std::string image(parts->image.begin(), parts->image.end());
  auto r = Document::load(encode_file(block(image), only));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "damaged document: a change depends on a change that is missing");
}

}  // namespace
}  // namespace crdt
