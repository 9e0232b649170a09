/*
 * Exercises the sheet annotation layer on a one-sheet workbook: charts round-trip sorted by id,
 * unchanged rewrites add no history, unreadable entries are skipped, and comment threads keep
 * their replies, resolved state, edits and deletions. Legacy `replies` maps are read and listed
 * once after a rewrite moves them into `comment_replies`. A merge test forks one sheet into two
 * copies, each creating its own child maps, and checks that reads merge the concurrent maps, that
 * changes and deletes reach all of them, and that adds go into the first.
 */
#include "doc/sheet_annotations.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "doc/workbook_layout.h"

namespace cadrel {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// A column chart over columns 0 .. 1 and rows r0 .. r1, rows 0 .. 2 by default.
SheetChart chart(std::string id, std::string title, std::uint32_t r0 = 0, std::uint32_t r1 = 2) {
  return SheetChart{std::move(id), std::move(title), ChartKind::Column, 0, r0, 1, r1};
}

// An unresolved thread anchored at columns 1 .. 2, rows 1 .. 2.
CommentThread thread(std::string id, std::vector<CommentReply> replies = {}) {
  return CommentThread{std::move(id), "Ann", "Check this", std::move(replies), 1, 1, 2, 2, false};
}

class SheetAnnotations : public ::testing::Test {
 protected:
  // Seeds one sheet so that position 0 resolves; child() takes the first concurrent map and is
  // only called after a put has created it.
  SheetAnnotations() { append_sheet_object(doc, "S", "sheet"); }
  crdt::ObjId child(std::string_view key) { return sheet_child_maps(doc, 0, key).front(); }
  WorkbookDocument doc;
};

TEST_F(SheetAnnotations, ChartsRoundTripSortedById) {
  // "b" is written before "a", yet the read lists "a" first because results are sorted by id.
  put_chart_object(doc, 0, chart("b", "Second"));
  SheetChart line = chart("a", "First");
  line.kind = ChartKind::Line;
  put_chart_object(doc, 0, line);
  EXPECT_THAT(read_sheet_charts(doc, 0), ElementsAre(line, chart("b", "Second")));

  put_chart_object(doc, 0, chart("b", "Renamed", 4, 9));
  // Index 1 because "a" still sorts before "b".
  EXPECT_EQ(read_sheet_charts(doc, 0)[1], chart("b", "Renamed", 4, 9));
  delete_chart_object(doc, 0, "a");
  // An unknown id must be a silent no-op.
  delete_chart_object(doc, 0, "unknown");
  EXPECT_THAT(read_sheet_charts(doc, 0), ElementsAre(chart("b", "Renamed", 4, 9)));
}

TEST_F(SheetAnnotations, RewritingAnUnchangedChartAddsNoHistory) {
  put_chart_object(doc, 0, chart("a", "T"));
  const crdt::Heads before = doc.heads();
  put_chart_object(doc, 0, chart("a", "T"));
  // Equal heads show that the if-changed puts skip every field and that the existing child and
  // entry maps are reused rather than recreated.
  EXPECT_EQ(doc.heads(), before);
}

TEST_F(SheetAnnotations, UnreadableChartsAreLeftOut) {
  struct Row {
    const char* what;
    const char* key;
    crdt::Scalar value;
  };
  const Row rows[] = {
      {"kind in another case", "kind", std::string("Line")},
      {"unknown kind", "kind", std::string("pie")},
      {"negative bound", "c1", std::int64_t{-1}},
      {"bound over 32 bits", "c1", std::int64_t{4294967296}},
      {"bound as text", "r0", std::string("1")},
  };
  // Each row starts from a fresh document and damages only "a", so "b" must survive alone;
  // 4294967296 is one past the largest uint32.
  for (const Row& row : rows) {
    WorkbookDocument d;
    append_sheet_named(d, "S");
    put_chart_object(d, 0, chart("a", "T"));
    put_chart_object(d, 0, chart("b", "T"));
    const crdt::ObjId entry = *map_under(d, sheet_child_maps(d, 0, kChartsKey).front(), "a");
    ASSERT_TRUE(d.put(entry, row.key, row.value));
    EXPECT_THAT(read_sheet_charts(d, 0), ElementsAre(chart("b", "T"))) << row.what;
  }
  // The largest bound and a missing title are fine.
  put_chart_object(doc, 0, SheetChart{"z", "", ChartKind::Line, 0, 0, 4294967295u, 4294967295u});
  EXPECT_THAT(read_sheet_charts(doc, 0), SizeIs(1));
}

TEST_F(SheetAnnotations, CommentsWithRepliesResolvedStateAndDeletion) {
  put_comment_object(doc, 0, thread("t2"));
  // Replies are passed as r2 then r1 and must read back as r1 then r2.
  put_comment_object(doc, 0, thread("t1", {{"r2", "Bo", "Later"}, {"r1", "Cy", "Sooner"}}));
  // The orphan's parent matches no thread, so it is stored but never listed.
  put_reply_object(doc, 0, "missing-thread", {"r9", "Orphan", "Nobody reads me"});
  set_comment_resolved_value(doc, 0, "t2", true);
  edit_comment_body(doc, 0, "t2", "Edited");
  edit_comment_body(doc, 0, "unknown", "ignored");

  std::vector<CommentThread> threads = read_sheet_comments(doc, 0);
  ASSERT_THAT(threads, SizeIs(2));
  EXPECT_EQ(threads[0].id, "t1");
  EXPECT_THAT(threads[0].replies, ElementsAre(CommentReply{"r1", "Cy", "Sooner"}, CommentReply{"r2", "Bo", "Later"}));
  // threads[1] is "t2", because "t1" sorts first.
  EXPECT_TRUE(threads[1].resolved);
  EXPECT_EQ(threads[1].body, "Edited");
  EXPECT_FALSE(doc.get(child(kCommentsKey), "unknown")) << "editing an unknown thread creates nothing";

  delete_comment_object(doc, 0, "t1");
  threads = read_sheet_comments(doc, 0);
  ASSERT_THAT(threads, SizeIs(1));
  EXPECT_EQ(threads[0].id, "t2");
  // Deleting "t1" removes r1 and r2, which name it as parent; r9 names another parent and stays.
  EXPECT_EQ(doc.keys(child(kCommentRepliesKey)), std::vector<std::string>{"r9"}) << "the orphan survives";
}

TEST_F(SheetAnnotations, ResolvedIsOnlyAStoredTrue) {
  put_comment_object(doc, 0, thread("t"));
  const crdt::ObjId entry = *map_under(doc, child(kCommentsKey), "t");
  // bool_under only accepts a stored bool, so the text "true" reads as unresolved.
  ASSERT_TRUE(doc.put(entry, "resolved", std::string("true")));
  EXPECT_FALSE(read_sheet_comments(doc, 0).at(0).resolved);
  ASSERT_TRUE(doc.put(entry, "c0", std::string("1")));
  EXPECT_THAT(read_sheet_comments(doc, 0), IsEmpty()) << "a bound that is not an integer drops the thread";
}

TEST_F(SheetAnnotations, LegacyRepliesAreReadAndListedOnceAfterTheyMove) {
  put_comment_object(doc, 0, thread("t"));
  const crdt::ObjId entry = *map_under(doc, child(kCommentsKey), "t");
  const crdt::ObjId legacy = *doc.put_object(entry, "replies", crdt::ObjType::Map);
  const crdt::ObjId old = *doc.put_object(legacy, "r1", crdt::ObjType::Map);
  ASSERT_TRUE(doc.put(old, "author", std::string("Old")));
  ASSERT_TRUE(doc.put(old, "body", std::string("From before")));
  // A legacy reply that is not a map is skipped by the reader.
  ASSERT_TRUE(doc.put(legacy, "r2", std::string("not a map")));

  const CommentThread read = read_sheet_comments(doc, 0).at(0);
  EXPECT_THAT(read.replies, ElementsAre(CommentReply{"r1", "Old", "From before"}));

  // Rewriting the thread stores the legacy reply in `comment_replies`; it is still listed once.
  put_comment_object(doc, 0, read);
  // After the rewrite, r1 lives both in the legacy map and in `comment_replies`; the reader keeps
  // the stored one.
  EXPECT_EQ(doc.keys(child(kCommentRepliesKey)), std::vector<std::string>{"r1"});
  EXPECT_THAT(read_sheet_comments(doc, 0).at(0).replies, ElementsAre(CommentReply{"r1", "Old", "From before"}));
}

// Two copies of a sheet made without child maps each create their own
// `charts`, `comments` and `comment_replies`; after the merge the sheet holds
// two concurrent maps under each key.
TEST(SheetAnnotationsMerge, ConcurrentChildMapsAreReadAndChangedTogether) {
  WorkbookDocument base;
  // The layout is built by hand so that the sheet has no child maps, which forces each fork to
  // create its own.
  const crdt::ObjId wb = *base.put_object(crdt::kRoot, "wb", crdt::ObjType::Map);
  const crdt::ObjId sheets = *base.put_object(wb, "sheets", crdt::ObjType::List);
  ASSERT_TRUE(base.insert_object(sheets, 0, crdt::ObjType::Map));  // no resource_id, no child maps

  WorkbookDocument left = base.fork();
  WorkbookDocument right = base.fork();
  put_chart_object(left, 0, chart("shared", "Left title"));
  put_chart_object(left, 0, chart("left-only", "L"));
  put_chart_object(right, 0, chart("shared", "Right title"));
  put_chart_object(right, 0, chart("right-only", "R"));
  put_comment_object(left, 0, thread("tl", {{"rl", "A", "left reply"}}));
  put_comment_object(right, 0, thread("tr", {{"rr", "B", "right reply"}}));
  put_reply_object(right, 0, "tl", {"rx", "C", "reply across copies"});
  ASSERT_TRUE(left.merge(right));

  ASSERT_THAT(sheet_child_maps(left, 0, kChartsKey), SizeIs(2));
  ASSERT_THAT(sheet_child_maps(left, 0, kCommentRepliesKey), SizeIs(2));
  const std::vector<SheetChart> charts = read_sheet_charts(left, 0);
  // Three charts: "left-only", "right-only" and "shared" once, in sorted order, so "shared" is at
  // index 2.
  ASSERT_THAT(charts, SizeIs(3));
  // Which copy's title wins depends on the document's order of concurrent maps, so the expected
  // title is read from the first map.
  const std::string first_title = text_or_empty(
      left, *map_under(left, sheet_child_maps(left, 0, kChartsKey).front(), "shared"), "title");
  EXPECT_EQ(charts[2].id, "shared");
  EXPECT_EQ(charts[2].title, first_title) << "the entry of the first concurrent map is read";

  const std::vector<CommentThread> threads = read_sheet_comments(left, 0);
  ASSERT_THAT(threads, SizeIs(2));
  // "rx" was written in the right copy but names "tl" from the left copy, and joins it after the
  // merge.
  EXPECT_THAT(threads[0].replies, ElementsAre(CommentReply{"rl", "A", "left reply"},
                                              CommentReply{"rx", "C", "reply across copies"}));
  EXPECT_THAT(threads[1].replies, ElementsAre(CommentReply{"rr", "B", "right reply"}));

  // Changes and deletes reach every concurrent map; adds go into the first.
  set_comment_resolved_value(left, 0, "tr", true);
  // "tr" may live outside the first concurrent map, yet the change still reaches it.
  EXPECT_TRUE(read_sheet_comments(left, 0)[1].resolved);
  delete_chart_object(left, 0, "shared");
  delete_comment_object(left, 0, "tl");
  // "shared" is deleted from both maps, leaving the two one-sided charts.
  EXPECT_THAT(read_sheet_charts(left, 0), SizeIs(2));
  ASSERT_THAT(read_sheet_comments(left, 0), SizeIs(1));
  // Deleting "tl" removes "rl" and "rx" from whichever map holds them, leaving only "rr".
  for (const crdt::ObjId& replies : sheet_child_maps(left, 0, kCommentRepliesKey)) {
    for (const std::string& id : left.keys(replies)) EXPECT_EQ(id, "rr");
  }
  put_chart_object(left, 0, chart("new", "N"));
  // New entries go into the first concurrent map.
  EXPECT_TRUE(left.get(sheet_child_maps(left, 0, kChartsKey).front(), "new"));
}

}  // namespace
}  // namespace cadrel
