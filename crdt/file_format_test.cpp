#include "crdt/file_format.h"

#include <gtest/gtest.h>

#include <algorithm>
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

}  // namespace
}  // namespace crdt
