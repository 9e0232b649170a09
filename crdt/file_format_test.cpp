#include "crdt/file_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <type_traits>
#include <variant>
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

// Everything a document shows, as text: maps, lists and every scalar.
std::string contents(const Document& doc, const ObjId& obj = kRoot) {
  std::string out;
  auto value = [&](const Value& v) {
    if (const ObjectRef* ref = as_object(v)) {
      out += contents(doc, ref->id);
      return;
    }
    out += std::to_string(v.index()) + ":";
    std::visit(
        [&](const auto& x) {
          using T = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<T, std::string>) {
            out += x;
          } else if constexpr (std::is_same_v<T, Bytes>) {
            out += std::string(x.begin(), x.end());
          } else if constexpr (std::is_arithmetic_v<T>) {
            out += std::to_string(x);
          }
        },
        v);
  };
  if (doc.object_type(obj) == ObjType::List) {
    out += "[";
    for (std::size_t i = 0; i < doc.length(obj); ++i) {
      value(*doc.get_at(obj, i));
      out += ",";
    }
    return out + "]";
  }
  out += "{";
  for (const auto& [key, v] : doc.entries(obj)) {
    out += key + "=";
    value(v);
    out += ",";
  }
  return out + "}";
}

TEST(FileFormat, StartsWithMagicAndVersion) {
  const auto bytes = sample_bytes();
  ASSERT_GT(bytes.size(), 6u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "ORCD");
  EXPECT_EQ(bytes[4], kFormatChecked);
  EXPECT_EQ(bytes[9], kFormatVersion);  // the image's form, after the header's size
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
  // The same sections as an earlier version wrote them, without checks.
  auto parts = split_file(good);
  ASSERT_TRUE(parts);
  std::vector<std::string_view> segments;
  for (auto b : parts->segments) segments.emplace_back(reinterpret_cast<const char*>(b.data()), b.size());
  const std::string image(parts->image.begin(), parts->image.end());
  auto unchecked = encode_unchecked_file(parts->version, block(image), segments);
  unchecked[5] = 7;
  auto unchecked_trailing = encode_unchecked_file(parts->version, block(image), segments);
  unchecked_trailing.push_back(0);
  const std::vector<Row> rows = {
      {"empty", {}, "not a saved document (wrong magic bytes)"},
      {"wrong magic", with(0, 'X'), "not a saved document (wrong magic bytes)"},
      {"future version", with(4, 9), "unsupported document version 9"},
      {"a header that fails its check", with(9, kFormat2), "damaged document: its header fails its check"},
      {"a byte after the sections", plus_trailing,
       "damaged document: its sections do not fill the file as its header declares"},
      {"header only", std::vector<std::uint8_t>(good.begin(), good.begin() + 6), "damaged document: header is cut short"},
      {"unknown compression, unchecked", unchecked, "damaged document: unknown compression"},
      {"a byte after the body, unchecked", unchecked_trailing, "damaged document: bytes after the last segment"},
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
      // Nor opens as one: what opens from its image either fails its check
      // or is the same document.
      auto opened = Document::open(bad);
      if (!opened) {
        EXPECT_FALSE(r) << at;  // what loads whole also opens
        continue;
      }
      // What opens shows what was saved, or fails its check.
      EXPECT_EQ(contents(opened->document), contents(*original)) << at;
      if (!opened->check) {
        EXPECT_EQ(opened->document.heads(), heads) << at;  // rebuilt from its history
        continue;
      }
      auto checked = opened->check->run();
      EXPECT_EQ(bool(checked), bool(r)) << at;
      if (checked) {
        ASSERT_TRUE(opened->document.attach(std::move(*checked))) << at;
        EXPECT_EQ(opened->document.heads(), heads) << at;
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
  const auto parts = split_file(bytes);
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->segments[0][0], 0);  // the block's compression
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

// The document of the kept files: three authors (a merge with concurrent
// puts, a removed sheet, a removed cell, every scalar kind).
void expect_kept_document(Document& doc) {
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
}

// Saved again, a document is a current file holding the same history and
// state, which opens from its image and passes its check.
void expect_saves_as_current(Document& doc) {
  const auto saved = doc.save();
  EXPECT_EQ(saved[9], kFormatVersion);
  auto reopened = Document::open(saved);
  ASSERT_TRUE(reopened) << reopened.error().message;
  expect_kept_document(reopened->document);
  ASSERT_TRUE(reopened->check);
  auto checked = reopened->check->run();
  ASSERT_TRUE(checked) << checked.error().message;
  ASSERT_TRUE(reopened->document.attach(std::move(*checked)));
  expect_kept_document(reopened->document);
}

// Saved in format 1 by the code of its day.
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
  expect_kept_document(*loaded);
  expect_saves_as_current(*loaded);
}

// The same document saved in format 2 (an image that holds its own keys
// and values) by the code of its day.
TEST(FileFormat, Format2FilesStillOpenAndSaveAsTheCurrentFormat) {
  const auto bytes = read_fixture("format2.orcd");
  ASSERT_GT(bytes.size(), 5u);
  ASSERT_EQ(bytes[4], kFormat2);
  auto loaded = Document::load(bytes);
  ASSERT_TRUE(loaded) << loaded.error().message;
  expect_kept_document(*loaded);
  expect_saves_as_current(*loaded);

  // Without checks of its own, it opens loaded whole, its history replayed.
  auto opened = Document::open(bytes);
  ASSERT_TRUE(opened) << opened.error().message;
  expect_kept_document(opened->document);
  EXPECT_FALSE(opened->check);
  EXPECT_FALSE(opened->document.history_pending());
  expect_saves_as_current(opened->document);
}

TEST(FileFormat, TheImageTakesItsKeysAndValuesFromTheHistory) {
  Document doc;
  const ObjId cells = *doc.put_object(kRoot, "cells", ObjType::Map);
  ASSERT_TRUE(doc.put(cells, "key-kept-once", std::string("value-kept-once")));
  const ObjId list = *doc.put_object(kRoot, "list", ObjType::List);
  ASSERT_TRUE(doc.insert(list, 0, std::int64_t{-7}));
  ASSERT_TRUE(doc.insert(list, 1, Bytes{9, 8}));
  const auto bytes = doc.save();
  ASSERT_EQ(bytes[9], kFormatVersion);
  const std::string file(bytes.begin(), bytes.end());
  EXPECT_EQ(file.find("key-kept-once"), file.rfind("key-kept-once"));
  EXPECT_EQ(file.find("value-kept-once"), file.rfind("value-kept-once"));
  auto opened = Document::open(bytes);
  ASSERT_TRUE(opened) << opened.error().message;
  EXPECT_TRUE(opened->document.history_pending());
  EXPECT_EQ(opened->document.get(cells, "key-kept-once"), Value(std::string("value-kept-once")));
  EXPECT_EQ(opened->document.get_at(list, 0), Value(std::int64_t{-7}));
  EXPECT_EQ(opened->document.get_at(list, 1), Value(Bytes{9, 8}));
}

TEST(FileFormat, ALargeHistoryKeepsTheKeysAndValuesInTheImage) {
  auto declared = [](std::uint64_t body_size) {
    std::string b(1, '\1');
    encoding::put_uleb(b, body_size);
    encoding::put_uleb(b, 0);
    return b;
  };
  const std::string always = declared(kHistoryReadAlways);
  const std::string half = declared(kImageRefersUpTo / 2);
  const std::string one = declared(1);
  constexpr std::uint64_t kLargeImage = kImageRefersUpTo;
  struct Row {
    const char* what;
    std::uint64_t image;
    std::vector<std::string_view> blocks;
    std::uint8_t version;
  };
  const std::vector<Row> rows = {
      {"no history", 10, {}, kFormatVersion},
      {"a small history beside a tiny image", 10, {always}, kFormatVersion},
      {"a byte more", 10, {always, one}, kFormat2},
      {"a history as large as allowed", kLargeImage, {half, half}, kFormatVersion},
      {"a byte more than allowed", kLargeImage, {half, half, one}, kFormat2},
      {"a history of its image's size times the ratio", kImageRefersUpTo / 2 / kHistoryPerImage, {half},
       kFormatVersion},
      {"a byte more than the ratio", kImageRefersUpTo / 2 / kHistoryPerImage, {half, one}, kFormat2},
  };
  for (const Row& row : rows) EXPECT_EQ(version_for(row.image, row.blocks), row.version) << row.what;
}

// The parts of a saved file, with its image body replaced.
std::vector<std::uint8_t> with_image(const std::vector<std::uint8_t>& file, const std::string& image) {
  auto parts = split_file(file);
  EXPECT_TRUE(parts);
  std::vector<std::string_view> segments;
  for (auto s : parts->segments) segments.emplace_back(reinterpret_cast<const char*>(s.data()), s.size());
  return encode_file(parts->version, block(image), segments);
}

std::string image_of(const std::vector<std::uint8_t>& file) {
  auto parts = split_file(file);
  EXPECT_TRUE(parts);
  return std::string(parts->image.begin(), parts->image.end());
}

// An image changed in a byte at `at`, or empty when `what` is not in it.
std::string image_changed(const std::string& image, std::string_view what, std::size_t at, char to) {
  const std::size_t found = image.rfind(what);
  EXPECT_NE(found, std::string::npos) << what;
  if (found == std::string::npos) return {};
  std::string changed = image;
  changed[found + at] = to;
  return changed;
}

TEST(FileFormat, AnImageThatTheHistoryDoesNotGiveOpensButFailsItsCheck) {
  // Version 3: the value's id names the put that the second one superseded.
  Document doc;
  ASSERT_TRUE(doc.put(kRoot, "name", std::string("Sheet1")));
  doc.commit();
  ASSERT_TRUE(doc.put(kRoot, "name", std::string("Sheet2")));
  const auto current = doc.save();
  ASSERT_EQ(current[9], kFormatVersion);
  // The id column (counter delta 2, author 0), then four empty value columns.
  const std::string earlier_id = image_changed(image_of(current), std::string("\x02\x04\x00\0\0\0\0", 7), 1, 2);
  // Version 2: the image holds a text the history never wrote.
  const auto kept = read_fixture("format2.orcd");
  const std::string other_text = image_changed(image_of(kept), "Notes 2", 6, '3');
  struct Row {
    const char* what;
    std::vector<std::uint8_t> good;
    std::vector<std::uint8_t> bad;
    ObjId obj;
    std::string key;
    Value shown;
  };
  auto loaded_kept = Document::load(kept);
  ASSERT_TRUE(loaded_kept);
  const ObjId notes = as_object(*loaded_kept->get_at(object_at(*loaded_kept, object_at(*loaded_kept, kRoot, "wb"), "sheets"), 1))->id;
  const std::vector<Row> rows = {
      {"an id of a superseded value", current, with_image(current, earlier_id), kRoot, "name", std::string("Sheet1")},
      {"a value of its own", kept, with_image(kept, other_text), notes, "name", std::string("Notes 3")},
  };
  for (const Row& row : rows) {
    auto opened = Document::open(row.bad);
    ASSERT_TRUE(opened) << row.what << ": " << opened.error().message;
    EXPECT_EQ(opened->document.get(row.obj, row.key), row.shown) << row.what;
    ASSERT_TRUE(opened->check);
    auto checked = opened->check->run();
    ASSERT_FALSE(checked) << row.what;
    EXPECT_EQ(checked.error().message, "damaged document: its history does not give the state it was saved with")
        << row.what;
    auto loaded = Document::load(row.bad);
    ASSERT_FALSE(loaded) << row.what;
    EXPECT_EQ(loaded.error().message, checked.error().message) << row.what;
    // A merge needs the history: it is checked first, and the failure changes nothing.
    auto other = Document::load(row.good);
    ASSERT_TRUE(other) << row.what;
    ASSERT_TRUE(other->put(kRoot, "x", true));
    const Heads before = opened->document.heads();
    auto merged = opened->document.merge(*other);
    ASSERT_FALSE(merged) << row.what;
    EXPECT_EQ(merged.error().message, checked.error().message) << row.what;
    EXPECT_EQ(opened->document.heads(), before) << row.what;
    EXPECT_TRUE(opened->document.history_pending()) << row.what;
  }
}

std::string_view as_text(std::span<const std::uint8_t> b) {
  return std::string_view(reinterpret_cast<const char*>(b.data()), b.size());
}

TEST(FileFormat, AHistoryCutShortOrDamagedIsRefusedOrFailsItsCheck) {
  Document doc;
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(doc.put(kRoot, "k", std::int64_t{i}));
  (void)doc.save();
  ASSERT_TRUE(doc.put(kRoot, "k", std::string("last")));
  const auto good = doc.save();
  auto parts = split_file(good);
  ASSERT_TRUE(parts);
  ASSERT_EQ(parts->segments.size(), 2u);
  const std::string image(parts->image.begin(), parts->image.end());
  const std::string_view first = as_text(parts->segments[0]);
  std::string damaged(as_text(parts->segments[1]));
  damaged[damaged.size() - 2] ^= 0x40;  // inside the hash of the change it depends on
  std::string bad_value(as_text(parts->segments[1]));
  const std::size_t last = bad_value.rfind("last");
  ASSERT_NE(last, std::string::npos);
  bad_value[last - 2] = 99;  // the value's length
  std::string too_large(1, '\1');  // zstd, never decompressed
  encoding::put_uleb(too_large, kImageRefersUpTo);
  encoding::put_uleb(too_large, 3);
  too_large += "abc";
  const auto kept = read_fixture("format2.orcd");
  auto kept_parts = split_file(kept);
  ASSERT_TRUE(kept_parts);
  const std::string kept_image(kept_parts->image.begin(), kept_parts->image.end());
  struct Row {
    const char* what;
    std::uint8_t version;
    const std::string& image;
    std::vector<std::string_view> segments;
    const char* refused;  // null: opens, but its check fails
  };
  const std::vector<Row> rows = {
      {"the segment holding the value left out", kFormatVersion, image, {first},
       "damaged document: a value is not one its history wrote"},
      {"a damaged value length", kFormatVersion, image, {first, bad_value}, "damaged document: value data is cut short"},
      {"a damaged dependency", kFormatVersion, image, {first, damaged}, nullptr},
      {"a history larger than a save makes", kFormatVersion, image, {first, too_large},
       "damaged document: a history too large for an image without its values"},
      {"an image that holds its values, without its history", kFormat2, kept_image, {}, nullptr},
  };
  for (const Row& row : rows) {
    const auto bytes = encode_file(row.version, block(row.image), row.segments);
    auto opened = Document::open(bytes);
    EXPECT_FALSE(Document::load(bytes)) << row.what;
    if (row.refused) {
      ASSERT_FALSE(opened) << row.what;
      EXPECT_EQ(opened.error().message, row.refused) << row.what;
      continue;
    }
    ASSERT_TRUE(opened) << row.what << ": " << opened.error().message;
    auto checked = opened->check->run();
    ASSERT_FALSE(checked) << row.what;
    EXPECT_EQ(checked.error().message.rfind("damaged document: ", 0), 0u) << row.what;
  }
}

// Thousands of objects whose keys' byte order is not their creation order,
// values of every kind (long texts among them), written across two saved
// segments: the opened document holds the same values and finds each
// object again by its id.
TEST(FileFormat, AnOpenedImageFindsEveryObjectAndValueAcrossSegments) {
  Document doc;
  const ObjId cells = *doc.put_object(kRoot, "cells", ObjType::Map);
  const std::vector<Scalar> kinds = {std::string("a text longer than any short string"), std::int64_t{-5},
                                     std::uint64_t{1} << 40, 2.5, true, Null{}, Bytes{1, 2, 3}};
  auto expected = [&](int i) { return std::visit([](const auto& x) { return Value(x); }, kinds[i % kinds.size()]); };
  auto fill = [&](int from, int to) {
    for (int i = from; i < to; ++i) {
      const ObjId cell = *doc.put_object(cells, std::to_string(i), ObjType::Map);
      ASSERT_TRUE(doc.put(cell, "v", kinds[i % kinds.size()]));
    }
    doc.commit();
  };
  fill(0, 1500);
  (void)doc.save();  // the next save copies this segment and adds another
  fill(1500, 3000);
  const auto bytes = doc.save();
  ASSERT_EQ(bytes[9], kFormatVersion);
  auto opened = Document::open(bytes);
  ASSERT_TRUE(opened) << opened.error().message;
  Document& copy = opened->document;
  auto cell_id = [&](int i) {
    const auto cell = copy.get(cells, std::to_string(i));
    return cell && as_object(*cell) ? as_object(*cell)->id : ObjId{};
  };
  for (int i = 0; i < 3000; ++i) EXPECT_EQ(copy.get(cell_id(i), "v"), expected(i)) << i;
  // Writing into an object needs its id found in the restored index.
  const ObjId last = cell_id(2999);
  ASSERT_TRUE(copy.put(last, "v", std::string("edited")));
  EXPECT_EQ(copy.get(last, "v"), Value(std::string("edited")));
  ASSERT_TRUE(opened->check);
  auto checked = opened->check->run();
  ASSERT_TRUE(checked) << checked.error().message;
  ASSERT_TRUE(copy.attach(std::move(*checked)));
  EXPECT_EQ(copy.get(last, "v"), Value(std::string("edited")));
}

TEST(FileFormat, ImagesThatBreakTheirRulesAreRefused) {
  ActorId actor;
  actor.bytes[0] = 7;
  Document doc(actor);
  const ObjId cells = *doc.put_object(kRoot, "cells", ObjType::Map);
  ASSERT_TRUE(doc.put(cells, "a", std::string("1")));
  ASSERT_TRUE(doc.put(cells, "b", std::string("2")));
  const auto good = doc.save();
  const std::string image = image_of(good);
  // The same author's first two ops: a list and an element in it, or a
  // list and a put in the root map.
  Document with_list(actor);
  const ObjId list = *with_list.put_object(kRoot, "l", ObjType::List);
  ASSERT_TRUE(with_list.insert(list, 0, std::string("x")));
  const auto listed = with_list.save();
  Document with_map(actor);
  (void)*with_map.put_object(kRoot, "l", ObjType::List);
  ASSERT_TRUE(with_map.put(kRoot, "m", std::string("x")));
  const auto mapped = with_map.save();
  Document stranger;
  ASSERT_TRUE(stranger.put(kRoot, "k", true));
  const auto strangers = stranger.save();
  // The ids of "a" and "b" swapped: counter deltas +2, -1 for +1, +1.
  std::string swapped = image;
  const std::size_t ids = swapped.rfind(std::string("\x06\x02\x00\x02\x00\x02\x00", 7));
  ASSERT_NE(ids, std::string::npos);
  swapped[ids + 3] = 4;
  swapped[ids + 5] = 1;
  std::string extra = image;
  extra.push_back('\0');
  // Version 2: the key data "0,0" "0,1" made "0,0" "0,0".
  const auto kept = read_fixture("format2.orcd");
  const std::string repeated_key = image_changed(image_of(kept), "0,00,1", 5, '0');
  struct Row {
    const char* what;
    std::vector<std::uint8_t> file;
    const char* message;
  };
  const std::vector<Row> rows = {
      {"keys out of order", with_image(good, swapped), "damaged document: keys out of order"},
      {"a byte after the columns", with_image(good, extra), "damaged document: bytes after the last image column"},
      {"cut short", with_image(good, image.substr(0, image.size() - 1)), nullptr},
      {"empty", with_image(good, ""), "damaged document: author table is cut short"},
      {"beside another document's history", with_image(strangers, image),
       "damaged document: a value is not one its history wrote"},
      {"a list's value from a put", with_image(mapped, image_of(listed)),
       "damaged document: a value is not one its history wrote"},
      {"a map's value from an insert", with_image(listed, image_of(mapped)),
       "damaged document: a value is not one its history wrote"},
      {"a key repeated in an image of its own", with_image(kept, repeated_key), "damaged document: keys out of order"},
  };
  for (const Row& row : rows) {
    auto r = Document::open(row.file);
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
  std::vector<std::string_view> only{as_text(parts->segments[1])};
  const std::string image(parts->image.begin(), parts->image.end());
  auto r = Document::load(encode_file(parts->version, block(image), only));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "damaged document: a change depends on a change that is missing");
}


// Where each section of a saved file lies, from its header.
struct Section {
  std::size_t start = 0;
  std::size_t size = 0;
};
std::vector<Section> sections_of(const std::vector<std::uint8_t>& file) {
  const std::size_t body = file[5] | file[6] << 8 | file[7] << 16 | static_cast<std::size_t>(file[8]) << 24;
  encoding::ByteReader in(std::span<const std::uint8_t>(file).subspan(10, body - 1));
  std::vector<Section> out(in.uleb());
  std::size_t at = 9 + body + 4;
  for (Section& section : out) {
    section = {at, static_cast<std::size_t>(in.uleb())};
    in.bytes(4);
    at += section.size;
  }
  return out;
}

// A flipped bit in one section of a file of either form: an image that
// passes opens as saved (its history known damaged), a history that passes
// rebuilds what was saved, and a file with neither, or with a damaged
// header, is refused. A whole load refuses each.
TEST(FileFormat, EachSectionIsCheckedBeforeItIsRead) {
  for (const bool large : {false, true}) {
    Document doc;
    const ObjId cells = *doc.put_object(kRoot, "cells", ObjType::Map);
    // A large history of values mostly overwritten makes the image hold
    // its own values (form 2); a small one, the form that takes them from
    // the history.
    const int count = large ? 100000 : 80;
    const int keys = large ? 1000 : 80;
    for (int i = 0; i < count; i += 20) {
      for (int j = i; j < i + 20; ++j) ASSERT_TRUE(doc.put(cells, std::to_string(j % keys), "cell" + std::to_string(j)));
      doc.commit();
      if (i == count - 40) (void)doc.save();  // the last change comes in a segment of its own
    }
    const auto good = doc.save();
    const auto sections = sections_of(good);
    ASSERT_EQ(sections.size(), 3u);
    ASSERT_EQ(good[9], large ? kFormat2 : kFormatVersion);
    auto expect_saved = [&](Document& d, const char* what) {
      EXPECT_EQ(d.length(cells), static_cast<std::size_t>(keys)) << what;
      for (int k : {0, keys / 2, keys - 1}) {
        EXPECT_EQ(d.get(cells, std::to_string(k)), Value("cell" + std::to_string(count - keys + k))) << what;
      }
    };
    auto flip = [&](std::vector<std::size_t> at) {
      auto v = good;
      for (std::size_t a : at) v[a] ^= 0x08;
      return v;
    };
    const std::size_t image = sections[0].start + sections[0].size / 2;
    const std::size_t history = sections[2].start + sections[2].size / 2;

    auto image_damaged = Document::open(flip({image}));
    ASSERT_TRUE(image_damaged) << image_damaged.error().message;
    EXPECT_FALSE(image_damaged->check);
    expect_saved(image_damaged->document, "image damaged");
    EXPECT_EQ(image_damaged->document.heads(), doc.heads());

    auto history_damaged = Document::open(flip({history}));
    {
      // Either form opens: the large-history image holds its own values,
      // and the one flipped bit in the history of the other is put right
      // for the values its image names.
      ASSERT_TRUE(history_damaged) << history_damaged.error().message;
      ASSERT_TRUE(history_damaged->damaged_history);
      EXPECT_EQ(*history_damaged->damaged_history,
                "damaged document: 1 of its history's 2 sections fail their checks");
      expect_saved(history_damaged->document, "history damaged");
      EXPECT_FALSE(history_damaged->check->run());
      Document other;
      EXPECT_FALSE(other.merge(history_damaged->document));
      // Saved again, it keeps what it shows, without the damaged history.
      auto again = Document::open(history_damaged->document.save());
      ASSERT_TRUE(again) << again.error().message;
      expect_saved(again->document, "history damaged, saved again");
    }
    // Two flipped bits in the history are not put right: the image that
    // names values only it holds cannot open.
    auto twice = Document::open(flip({history, history + 1}));
    if (large) {
      ASSERT_TRUE(twice) << twice.error().message;
      expect_saved(twice->document, "history damaged twice");
    } else {
      ASSERT_FALSE(twice);
      EXPECT_EQ(twice.error().message, "damaged document: a value is not one its history wrote");
    }
    // One flipped bit in the header's check is put right, and counts as
    // damage to the history the header describes.
    auto header_check = Document::open(flip({sections[0].start - 2}));
    ASSERT_TRUE(header_check) << header_check.error().message;
    EXPECT_EQ(header_check->damaged_history, "damaged document: its header fails its check");
    expect_saved(header_check->document, "header check damaged");

    // Neither the image nor the history, or a header whose size is wrong.
    for (const auto& bad : {flip({image, history}), flip({6})}) {
      auto opened = Document::open(bad);
      EXPECT_FALSE(opened) << large;
    }
    for (std::size_t at : {image, history, std::size_t{6}, sections[0].start - 2}) {
      EXPECT_FALSE(Document::load(flip({at}))) << at;
    }
  }
}

// The bytes come only once their framing fills the file as declared: a
// valid header followed by what it does not declare costs a read of the
// header alone, whatever the file's size.
TEST(FileFormat, ReadingChecksTheDeclaredSizesAgainstTheFile) {
  Document doc;
  ASSERT_TRUE(doc.put(kRoot, "k", std::string("v")));
  const auto checked = doc.save();
  auto parts = split_file(checked);
  ASSERT_TRUE(parts);
  std::vector<std::string_view> segments;
  for (auto b : parts->segments) segments.emplace_back(reinterpret_cast<const char*>(b.data()), b.size());
  const auto unchecked =
      encode_unchecked_file(parts->version, block(std::string(parts->image.begin(), parts->image.end())), segments);
  const auto v1 = read_fixture("format1.orcd");

  constexpr std::uint64_t kHuge = std::uint64_t{2} << 30;
  struct Row {
    const char* what;
    std::vector<std::uint8_t> head;  // the file's first bytes; zeros follow up to `size`
    std::uint64_t size;
    bool reads;
  };
  const std::vector<Row> rows = {
      {"current", checked, checked.size(), true},
      {"unchecked", unchecked, unchecked.size(), true},
      {"version 1", v1, v1.size(), true},
      {"current, then zeros", checked, kHuge, false},
      {"unchecked, then zeros", unchecked, kHuge, false},
      {"version 1, then zeros", v1, kHuge, false},
      {"a header alone", std::vector<std::uint8_t>(checked.begin(), checked.begin() + 9), kHuge, false},
      {"cut short", std::vector<std::uint8_t>(checked.begin(), checked.end() - 1), checked.size() - 1, false},
      {"unchecked, cut short", std::vector<std::uint8_t>(unchecked.begin(), unchecked.end() - 1),
       unchecked.size() - 1, false},
      {"not a document", {'n', 'o', 'p', 'e'}, kHuge, false},
  };
  for (const Row& row : rows) {
    std::uint64_t read = 0;
    auto read_at = [&](std::uint64_t offset, std::span<std::uint8_t> into) -> orvo::Expected<void, std::string> {
      read += into.size();
      if (offset + into.size() > row.size) return orvo::unexpected(std::string("read past the end"));
      for (std::size_t i = 0; i < into.size(); ++i) {
        into[i] = offset + i < row.head.size() ? row.head[offset + i] : 0;
      }
      return {};
    };
    auto bytes = read_saved(row.size, read_at);
    EXPECT_EQ(bool(bytes), row.reads) << row.what;
    if (bytes) {
      EXPECT_TRUE(Document::load(*bytes)) << row.what;
    } else {
      EXPECT_LE(read, 1u << 20) << row.what << ": " << bytes.error().message;
    }
  }
}

}  // namespace
}  // namespace crdt
