/*
 * Tests the workbook layout helpers against hand-built and helper-built documents. They check that
 * reads leave the history untouched, that containers of the wrong kind read as a workbook without
 * sheets and are replaced by writers, and that a sheet's identity falls back to its object id
 * text. They also cover the clamping of the active tab, colours kept to the low 32 bits, the rule
 * that the last sheet is never deleted, and renames and appends that survive a merge of two forks.
 */
#include "doc/workbook_layout.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace cadrel {
namespace {

using ::testing::ElementsAre;
using ::testing::Optional;

// A `wb` map with an empty `sheets` list, written by hand.
crdt::ObjId bare_sheets(WorkbookDocument& doc) {
  // Writes `wb` and an empty `sheets` list straight into the document, so a test can place non-map
  // elements or values without the layout writers; unlike a read, this starts the history.
  const crdt::ObjId wb = *doc.put_object(crdt::kRoot, "wb", crdt::ObjType::Map);
  return *doc.put_object(wb, "sheets", crdt::ObjType::List);
}

TEST(WorkbookLayout, ReadingAFreshDocumentWritesNothing) {
  WorkbookDocument doc;
  EXPECT_EQ(sheet_count(doc), 0u);
  EXPECT_TRUE(workbook_is_empty(doc));
  EXPECT_EQ(active_sheet_index(doc), 0u);
  EXPECT_TRUE(sheet_names(doc).empty());
  EXPECT_EQ(find_sheet_by_id(doc, "x"), std::nullopt);
  EXPECT_EQ(sheet_object(doc, 0), std::nullopt);
  // Empty heads mean no change was committed, so none of the reads above created `wb` or `sheets`.
  EXPECT_TRUE(doc.heads().empty()) << "a read must not start the history";
}

TEST(WorkbookLayout, WrongKindContainersReadAsNoSheetsAndAreReplacedByWriters) {
  WorkbookDocument doc;
  ASSERT_TRUE(doc.put(crdt::kRoot, "wb", std::string("not a map")));
  const crdt::Heads before = doc.heads();
  EXPECT_EQ(sheet_count(doc), 0u);
  // Reading a `wb` that holds text leaves the heads as they were after the text was put.
  EXPECT_EQ(doc.heads(), before);

  // The writer puts a new map over the text `wb`, so the first sheet lands at position 0.
  EXPECT_EQ(append_sheet_named(doc, "Sheet1"), 0u);
  EXPECT_EQ(sheet_count(doc), 1u);
  EXPECT_THAT(sheet_names(doc), ElementsAre("Sheet1"));

  // `sheets` holding a map instead of a list.
  WorkbookDocument other;
  const crdt::ObjId wb = *other.put_object(crdt::kRoot, "wb", crdt::ObjType::Map);
  ASSERT_TRUE(other.put_object(wb, "sheets", crdt::ObjType::Map));
  EXPECT_EQ(sheet_count(other), 0u);
  EXPECT_EQ(append_sheet_named(other, "A"), 0u);
  EXPECT_EQ(sheet_count(other), 1u);
}

TEST(WorkbookLayout, NewSheetsCarryTheirIdentityNameAndEmptyChildMaps) {
  WorkbookDocument doc;
  append_sheet_object(doc, "One", "id-1");
  append_sheet_object(doc, "Three", "id-3");
  EXPECT_EQ(insert_sheet_object(doc, 1, "Two", "id-2"), 1u);
  // Position 99 is clamped to the count of three sheets, so the new sheet goes to the end at
  // position 3.
  EXPECT_EQ(insert_sheet_object(doc, 99, "Four", "id-4"), 3u) << "clamped to the count";
  EXPECT_THAT(sheet_names(doc), ElementsAre("One", "Two", "Three", "Four"));
  EXPECT_THAT(sheet_resource_ids(doc), ElementsAre("id-1", "id-2", "id-3", "id-4"));

  const crdt::ObjId sheet = *sheet_object(doc, 0);
  // A new sheet has no `color` key; the expected keys are in byte order, which puts
  // "comment_replies" before "comments" because '_' sorts below 's'.
  EXPECT_EQ(doc.keys(sheet),
            (std::vector<std::string>{"cells", "charts", "comment_replies", "comments", "name", "resource_id"}));
  for (const char* key : {"cells", "charts", "comments", "comment_replies"}) {
    EXPECT_TRUE(map_under(doc, sheet, key)) << key;
  }
}

TEST(WorkbookLayout, ASheetWithoutAnIdentityTakesItsObjectIdText) {
  WorkbookDocument doc;
  const std::size_t at = append_sheet_named(doc, "Sheet1");
  const crdt::ObjId sheet = *sheet_object(doc, at);
  // append_sheet_named passes an empty identity, so the object id text is stored as `resource_id`
  // and read back unchanged.
  EXPECT_THAT(sheet_resource_id(doc, at), Optional(crdt::to_text(sheet))) << "written as resource_id";

  // A sheet map made by another copy without `resource_id`, or with a number there.
  const crdt::ObjId sheets = *find_sheets_list(doc);
  const crdt::ObjId bare = *doc.insert_object(sheets, 1, crdt::ObjType::Map);
  const crdt::ObjId numbered = *doc.insert_object(sheets, 2, crdt::ObjType::Map);
  // A number under `resource_id` is not text, so this sheet's identity also falls back to its
  // object id text.
  ASSERT_TRUE(doc.put(numbered, "resource_id", std::int64_t{7}));
  EXPECT_THAT(sheet_resource_id(doc, 1), Optional(crdt::to_text(bare)));
  EXPECT_THAT(sheet_resource_id(doc, 2), Optional(crdt::to_text(numbered)));
  EXPECT_EQ(sheet_resource_id(doc, 1), sheet_resource_id(doc, 1)) << "stable across reads";
  EXPECT_THAT(find_sheet_by_id(doc, crdt::to_text(bare)), Optional(1u));
  EXPECT_THAT(find_sheet_by_id(doc, crdt::to_text(numbered)), Optional(2u));
  EXPECT_NE(crdt::to_text(bare), crdt::to_text(numbered));
}

TEST(WorkbookLayout, IdentitiesAreComparedExactlyAndTheFirstMatchWins) {
  WorkbookDocument doc;
  append_sheet_object(doc, "A", "same");
  append_sheet_object(doc, "B", "same");
  append_sheet_object(doc, "C", "Same");
  EXPECT_THAT(find_sheet_by_id(doc, "same"), Optional(0u));
  EXPECT_THAT(find_sheet_by_id(doc, "Same"), Optional(2u));
  EXPECT_EQ(find_sheet_by_id(doc, "SAME"), std::nullopt);
  EXPECT_EQ(find_sheet_by_id(doc, ""), std::nullopt);
}

TEST(WorkbookLayout, ANonMapElementKeepsItsPlaceButIsNoSheet) {
  WorkbookDocument doc;
  const crdt::ObjId sheets = bare_sheets(doc);
  ASSERT_TRUE(doc.insert(sheets, 0, std::string("junk")));
  append_sheet_object(doc, "", "id-b");
  append_sheet_object(doc, "Named", "id-c");
  EXPECT_EQ(sheet_count(doc), 3u);
  // The text element at 0 shows as "Sheet1", and the empty name at position 1 shows as "Sheet2",
  // both by one-based position.
  EXPECT_THAT(sheet_names(doc), ElementsAre("Sheet1", "Sheet2", "Named")) << "empty name shows its position";
  EXPECT_EQ(sheet_object(doc, 0), std::nullopt);
  EXPECT_EQ(sheet_resource_id(doc, 0), std::nullopt);
  EXPECT_THAT(sheet_resource_ids(doc), ElementsAre(std::nullopt, Optional(std::string("id-b")),
                                                   Optional(std::string("id-c"))));

  const crdt::Heads before = doc.heads();
  rename_sheet_object(doc, 0, "x");
  set_sheet_color_value(doc, 0, 3);
  rename_sheet_object(doc, 7, "x");
  // Position 0 holds text and position 7 is past the end, so none of the three writes commits a
  // change.
  EXPECT_EQ(doc.heads(), before) << "writes at a position without a sheet map do nothing";
}

TEST(WorkbookLayout, ActiveSheetIsClampedToTheSheets) {
  struct Row {
    std::optional<crdt::Scalar> active;
    std::size_t expected;
  };
  const Row rows[] = {
      {std::nullopt, 0},
      {crdt::Scalar(std::int64_t{1}), 1},
      {crdt::Scalar(std::int64_t{2}), 2},
      {crdt::Scalar(std::int64_t{3}), 2},   // past the end: the last sheet
      {crdt::Scalar(std::int64_t{-1}), 0},  // negative
      {crdt::Scalar(std::string("1")), 0},  // not an integer
  };
  for (const Row& row : rows) {
    WorkbookDocument doc;
    for (const char* name : {"A", "B", "C"}) append_sheet_named(doc, name);
    if (row.active) {
      // workbook_root returns the `wb` map that the appends above already made, so `active` goes
      // beside `sheets`.
      ASSERT_TRUE(doc.put(workbook_root(doc), "active", *row.active));
    }
    EXPECT_EQ(active_sheet_index(doc), row.expected);
  }
  WorkbookDocument empty;
  bare_sheets(empty);
  // Even an in-range-looking value of 4 reads as 0 when `sheets` is empty.
  ASSERT_TRUE(empty.put(*find_workbook_root(empty), "active", std::int64_t{4}));
  EXPECT_EQ(active_sheet_index(empty), 0u) << "no sheets";
}

TEST(WorkbookLayout, ColoursAreTheLow32BitsOfAStoredInteger) {
  WorkbookDocument doc;
  append_sheet_named(doc, "A");
  append_sheet_named(doc, "B");
  append_sheet_named(doc, "C");
  set_sheet_color_value(doc, 0, 5);
  // 0x100000002 is 2^32 + 2; its low 32 bits give palette index 2.
  ASSERT_TRUE(doc.put(*sheet_object(doc, 1), "color", std::int64_t{0x100000002}));
  // A text value under `color` reads as no colour.
  ASSERT_TRUE(doc.put(*sheet_object(doc, 2), "color", std::string("red")));
  EXPECT_THAT(sheet_colors(doc), ElementsAre(Optional(5u), Optional(2u), std::nullopt));

  set_sheet_color_value(doc, 0, std::nullopt);
  EXPECT_EQ(read_sheet_color(doc, 0), std::nullopt);
  EXPECT_FALSE(doc.get(*sheet_object(doc, 0), "color")) << "the key is deleted";
}

TEST(WorkbookLayout, TheLastSheetIsNeverDeleted) {
  WorkbookDocument doc;
  append_sheet_object(doc, "A", "a");
  const crdt::Heads before = doc.heads();
  // With a single sheet the delete is refused and commits nothing.
  EXPECT_FALSE(delete_sheet_object(doc, 0));
  EXPECT_EQ(doc.heads(), before);

  append_sheet_object(doc, "B", "b");
  // With two sheets, position 2 is past the end, so it is refused before position 0 is deleted.
  EXPECT_FALSE(delete_sheet_object(doc, 2));
  EXPECT_TRUE(delete_sheet_object(doc, 0));
  EXPECT_THAT(sheet_resource_ids(doc), ElementsAre("b"));
}

TEST(WorkbookLayout, RenameAndAppendAfterAMergeOfTwoCopies) {
  WorkbookDocument base;
  append_sheet_object(base, "Base", "base");
  // Both forks start from the same history, so position 0 is the same Base map in each.
  WorkbookDocument left = base.fork();
  WorkbookDocument right = base.fork();
  append_sheet_object(left, "Left", "left");
  append_sheet_object(right, "Right", "right");
  // This rename targets the shared Base map, so after the merge it shows in `left` as well.
  rename_sheet_object(right, 0, "Renamed");
  ASSERT_TRUE(left.merge(right));
  // One base sheet plus one append from each fork; the order of Left and Right is not asserted, so
  // they are found by identity.
  EXPECT_EQ(sheet_count(left), 3u);
  EXPECT_EQ(sheet_names(left)[0], "Renamed");
  EXPECT_TRUE(find_sheet_by_id(left, "left"));
  EXPECT_TRUE(find_sheet_by_id(left, "right"));
}

}  // namespace
}  // namespace cadrel
