/*
 * Tests `apply_cadrel_action` against a fixture holding sheets "Alpha" and "Beta". Results are
 * read back through the sheet read helpers, and refusals are checked by comparing the document
 * heads before and after. The cases cover cell inputs and formats, sheet tab operations, row and
 * column edits with formula rewriting and annotation shifts, annotations kept in concurrent maps
 * after forks are merged, copies, comment threads, settings, and the byte-exact saved output of a
 * fixed edit sequence.
 */
#include "doc/action_apply.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "doc/action_validation.h"
#include "doc/document_settings.h"
#include "doc/sheet_annotations.h"
#include "doc/sheet_cells.h"
#include "doc/structural_edit.h"
#include "doc/workbook_layout.h"

// The cases name only the fields they are about; g++ warns about every
// member left to its default in a designated initializer.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace cadrel {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Optional;
using ::testing::Pair;
using ::testing::SizeIs;

// `kA` and `kB` are the resource ids of the fixture's two sheets. The others serve as ids for new
// sheets, charts, threads and replies.
constexpr const char* kA = "aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa";  // sheet "Alpha"
constexpr const char* kB = "bbbbbbbb-bbbb-4bbb-8bbb-bbbbbbbbbbbb";  // sheet "Beta"
constexpr const char* kNew = "11111111-1111-4111-8111-111111111111";
constexpr const char* kNew2 = "22222222-2222-4222-8222-222222222222";
constexpr const char* kNew3 = "33333333-3333-4333-8333-333333333333";
constexpr const char* kChart1 = "e1111111-eeee-4eee-8eee-eeeeeeeeeeee";
constexpr const char* kChart2 = "e2222222-eeee-4eee-8eee-eeeeeeeeeeee";
constexpr const char* kChart3 = "e3333333-eeee-4eee-8eee-eeeeeeeeeeee";
constexpr const char* kComment1 = "c1111111-cccc-4ccc-8ccc-cccccccccccc";
constexpr const char* kComment2 = "c2222222-cccc-4ccc-8ccc-cccccccccccc";
constexpr const char* kComment3 = "c3333333-cccc-4ccc-8ccc-cccccccccccc";
constexpr const char* kReply1 = "d1111111-dddd-4ddd-8ddd-dddddddddddd";
constexpr const char* kReply2 = "d2222222-dddd-4ddd-8ddd-dddddddddddd";

// Short builder for the `CellAddress` keys that appear in expected maps.
constexpr CellAddress at(std::uint32_t col, std::uint32_t row) { return CellAddress{col, row}; }

class ActionApply : public ::testing::Test {
 protected:
  // Alpha sits at position 0 and Beta at 1. The commit means every test starts from a committed
  // state.
  ActionApply() {
    append_sheet_object(doc, "Alpha", kA);
    append_sheet_object(doc, "Beta", kB);
    doc.commit();
  }
  // The `ASSERT` only leaves this helper, not the calling test; the refusal text is printed on
  // failure.
  void apply(const CadrelAction& action) {
    const CheckResult result = apply_cadrel_action(action, doc);
    ASSERT_TRUE(result.has_value()) << result.error().text();
  }
  // Applies an action that must be refused with `message` and change nothing.
  void expect_refused(const CadrelAction& action, std::string_view message) {
    // Comparing heads shows that a refused action added no change to the history.
    const crdt::Heads before = doc.heads();
    const CheckResult result = apply_cadrel_action(action, doc);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), orvo::ActionError::refused(message));
    EXPECT_EQ(doc.heads(), before);
  }
  // Reads with USD as the viewer's currency.
  SheetContents contents(std::size_t position) { return read_sheet_contents(doc, position, Currency::USD); }
  // Dereferences without a check, so the sheet must already have a cells map.
  crdt::ObjId cells(std::size_t position) { return *find_cells_map(doc, position); }
  // Every chart helper writes on Alpha with title "T" and kind column.
  void chart(const char* id, std::uint32_t c0, std::uint32_t r0, std::uint32_t c1, std::uint32_t r1) {
    apply(PutChart{.sheet_id = kA, .chart_id = id, .title = "T", .kind = "column", .c0 = c0, .r0 = r0, .c1 = c1,
                   .r1 = r1});
  }
  void comment(const char* id, std::uint32_t c0, std::uint32_t r0, std::uint32_t c1, std::uint32_t r1) {
    apply(PutComment{.sheet_id = kA, .comment_id = id, .c0 = c0, .r0 = r0, .c1 = c1, .r1 = r1, .author = "Ann",
                     .body = "Note"});
  }
  // Both readers look only at position 0, the sheet Alpha in the fixture.
  std::vector<SheetChart> charts() { return read_sheet_charts(doc, 0); }
  std::vector<CommentThread> threads() { return read_sheet_comments(doc, 0); }
  WorkbookDocument doc;
};

TEST_F(ActionApply, EachActionIsOneChange) {
  const std::size_t before = doc.change_count();
  // Two cell writes in one action must still add exactly one change.
  apply(SetCells{.sheet_id = kA, .cells = {{0, 0, "1", {}}, {0, 1, "2", "number"}}});
  EXPECT_EQ(doc.change_count(), before + 1);
}

TEST_F(ActionApply, CellInputsAndFormats) {
  apply(SetCells{.sheet_id = kA,
                 .cells = {{0, 0, "only input", {}}, {1, 0, "with format", "percent"}, {2, 0, "7", "currency:EUR"}}});
  // A1 had only an input, so clearing it removes the key. B1 had a format, so it stays as a
  // format-only cell.
  apply(SetCells{.sheet_id = kA, .cells = {{0, 0, "", {}}, {1, 0, "", {}}}});
  EXPECT_FALSE(doc.get(cells(0), "0,0")) << "a cell with only an input disappears";
  EXPECT_THAT(contents(0).formats, ElementsAre(Pair(at(1, 0), NumberFormat::percent()),
                                               Pair(at(2, 0), NumberFormat::currency(Currency::EUR))));

  apply(SetCell{.sheet_id = kA, .col = 1, .row = 0, .raw = "0.5"});
  EXPECT_THAT(contents(0).formats.at(at(1, 0)), NumberFormat::percent()) << "no fmt keeps the format";
  // A format-only cell gets a map holding the single key "fmt".
  apply(SetFormat{.sheet_id = kA, .col = 5, .row = 5, .fmt = "general"});
  const crdt::ObjId general = *map_under(doc, cells(0), "5,5");
  EXPECT_EQ(doc.keys(general), std::vector<std::string>{"fmt"});
  EXPECT_THAT(text_under(doc, general, "fmt"), Optional(std::string("general")));

  // C1 switches from currency to a date format, and D4 becomes a new format-only cell.
  apply(SetFormats{.sheet_id = kA, .cells = {{2, 0, "date:Long"}, {3, 3, "time:H12"}}});
  EXPECT_THAT(contents(0).formats,
              ElementsAre(Pair(at(1, 0), NumberFormat::percent()), Pair(at(2, 0), NumberFormat::date(DateFormat::Long)),
                          Pair(at(3, 3), NumberFormat::time(TimeFormat::H12))));
  // Only cells with a non-empty input appear in `raw`, here B1 and C1.
  EXPECT_THAT(contents(0).raw, ElementsAre(Pair(at(1, 0), "0.5"), Pair(at(2, 0), "7")));
}

// One batch over new and existing cells: each cell is found or made once,
// whatever its key held before (a cell map, a scalar from another copy, a
// cell map beside a concurrent scalar).
TEST_F(ActionApply, ABatchWritesNewAndExistingCellsAndTheirFormats) {
  apply(SetCells{.sheet_id = kA, .cells = {{0, 0, "old", "percent"}, {1, 0, "kept", {}}}});
  // A bare scalar is placed directly under a cell key to imitate content that is not a cell map.
  ASSERT_TRUE(doc.put(cells(0), "2,0", std::string("not a cell")));
  // Two copies: one puts a scalar under "3,0", the other a cell map; both stay.
  WorkbookDocument other = doc.fork();
  // The fork puts an integer under "3,0" while this document puts a cell map there through
  // `SetCell`; after the merge both values coexist under that key.
  ASSERT_TRUE(other.put(*find_cells_map(other, 0), "3,0", std::int64_t{5}));
  apply(SetCell{.sheet_id = kA, .col = 3, .row = 0, .raw = "mine"});
  ASSERT_TRUE(doc.merge(other));
  // The map id is remembered to show that the batch reuses an existing cell map.
  const crdt::ObjId before = *map_under(doc, cells(0), "0,0");

  // One batch covers an existing cell, a scalar key, a conflicted key, a new cell with a format, a
  // format-only new cell and the clearing of a cell without a format.
  apply(SetCells{.sheet_id = kA,
                 .cells = {{0, 0, "new", {}},
                           {2, 0, "over a scalar", "text"},
                           {3, 0, "after the merge", {}},
                           {4, 4, "fresh", "currency:EUR"},
                           {5, 5, "", "date:Long"},
                           {1, 0, "", {}}}});
  EXPECT_EQ(*map_under(doc, cells(0), "0,0"), before) << "an existing cell keeps its map";
  EXPECT_THAT(contents(0).raw, ElementsAre(Pair(at(0, 0), "new"), Pair(at(2, 0), "over a scalar"),
                                           Pair(at(3, 0), "after the merge"), Pair(at(4, 4), "fresh")));
  // A1 keeps its earlier percent format because the new write gives none.
  EXPECT_THAT(contents(0).formats, ElementsAre(Pair(at(0, 0), NumberFormat::percent()), Pair(at(2, 0), NumberFormat::text()),
                                               Pair(at(4, 4), NumberFormat::currency(Currency::EUR)),
                                               Pair(at(5, 5), NumberFormat::date(DateFormat::Long))));
  EXPECT_FALSE(doc.get(cells(0), "1,0")) << "a cleared cell without a format disappears";
  EXPECT_EQ(doc.get_all(cells(0), "2,0").size(), 1u) << "the scalar is superseded by the cell map";
}

TEST_F(ActionApply, SheetTabs) {
  // Three sheets are appended after Beta, the last with no cells. Position 3 is I2.
  apply(ImportSheets{{{"I1", kNew, {{0, 0, "a", {}}}}, {"I2", kNew2, {{1, 1, "5", "percent"}}}, {"I3", kNew3, {}}}});
  EXPECT_THAT(sheet_names(doc), ElementsAre("Alpha", "Beta", "I1", "I2", "I3"));
  EXPECT_THAT(contents(3).formats, ElementsAre(Pair(at(1, 1), NumberFormat::percent())));
  // Deleting the imports frees their ids for reuse by the inserts below.
  apply(DeleteSheet{.sheet_id = kNew});
  apply(DeleteSheet{.sheet_id = kNew2});
  apply(DeleteSheet{.sheet_id = kNew3});

  // Before Beta lands at position 1, after Beta lands just right of it, and `AddSheet` appends at
  // the end.
  apply(InsertSheet{.before_sheet_id = kB, .name = "Middle", .new_sheet_id = kNew});
  apply(InsertSheet{.after_sheet_id = kB, .name = "End", .new_sheet_id = kNew2});
  apply(AddSheet{.name = "Added", .new_sheet_id = kNew3});
  EXPECT_THAT(sheet_names(doc), ElementsAre("Alpha", "Middle", "Beta", "End", "Added"));

  // Leading and trailing spaces in the name are stored as given.
  apply(RenameSheet{.sheet_id = kNew, .name = " Spaced "});
  apply(SetSheetColor{.sheet_id = kNew, .color = 4});
  EXPECT_EQ(sheet_names(doc)[1], " Spaced ");
  EXPECT_THAT(read_sheet_color(doc, 1), Optional(4u));
  // Without a colour, the action clears the stored colour.
  apply(SetSheetColor{.sheet_id = kNew});
  EXPECT_EQ(read_sheet_color(doc, 1), std::nullopt);
}

TEST(ActionApplyOneSheet, DeletingTheLastSheetSucceedsAndKeepsIt) {
  WorkbookDocument doc;
  append_sheet_object(doc, "Only", kA);
  // Equal heads after a successful action show that the last sheet was left untouched.
  const crdt::Heads before = doc.heads();
  EXPECT_TRUE(apply_cadrel_action(DeleteSheet{.sheet_id = kA}, doc).has_value());
  EXPECT_EQ(sheet_count(doc), 1u);
  EXPECT_EQ(doc.heads(), before);
}

// Gives Alpha cells, a format-only cell, a chart, a resolved thread with a reply, and a colour.
// Everything must read the same at the sheet's new position.
TEST_F(ActionApply, MovedSheetsKeepEverything) {
  apply(SetCells{.sheet_id = kA, .cells = {{0, 0, "=B1", "number"}, {1, 0, "4", {}}}});
  apply(SetFormat{.sheet_id = kA, .col = 9, .row = 9, .fmt = "percent"});
  chart(kChart1, 0, 0, 1, 4);
  comment(kComment1, 0, 0, 0, 0);
  apply(ReplyComment{.sheet_id = kA, .comment_id = kComment1, .reply_id = kReply1, .author = "Bo", .body = "Yes"});
  apply(SetCommentResolved{.sheet_id = kA, .comment_id = kComment1, .resolved = true});
  apply(SetSheetColor{.sheet_id = kA, .color = 2});
  const SheetContents before = contents(0);
  const std::vector<SheetChart> charts_before = charts();
  const std::vector<CommentThread> threads_before = threads();
  apply(AddSheet{.name = "Gamma", .new_sheet_id = kNew});

  // Alpha leaves position 0 and is placed before Gamma, which leaves it between Beta and Gamma.
  apply(MoveSheet{.sheet_id = kA, .before_sheet_id = kNew});
  EXPECT_THAT(sheet_names(doc), ElementsAre("Beta", "Alpha", "Gamma"));
  EXPECT_THAT(sheet_resource_id(doc, 1), Optional(std::string(kA)));
  EXPECT_EQ(contents(1).raw, before.raw);
  EXPECT_EQ(contents(1).formats, before.formats);
  EXPECT_EQ(read_sheet_charts(doc, 1), charts_before);
  EXPECT_EQ(read_sheet_comments(doc, 1), threads_before);
  EXPECT_THAT(read_sheet_color(doc, 1), Optional(2u));

  apply(MoveSheet{.sheet_id = kA, .after_sheet_id = kNew});
  EXPECT_THAT(sheet_names(doc), ElementsAre("Beta", "Gamma", "Alpha"));
  // Moving Alpha before Beta restores the original order.
  apply(MoveSheet{.sheet_id = kA, .before_sheet_id = kB});
  EXPECT_THAT(sheet_names(doc), ElementsAre("Alpha", "Beta", "Gamma"));
}

TEST(ActionApplyBareSheet, AMovedSheetWithoutResourceIdKeepsItsIdentityText) {
  WorkbookDocument doc;
  // Builds a sheet by hand with only a name and no `resource_id`. Actions address it by the text
  // of its object id.
  const crdt::ObjId wb = *doc.put_object(crdt::kRoot, "wb", crdt::ObjType::Map);
  const crdt::ObjId sheets = *doc.put_object(wb, "sheets", crdt::ObjType::List);
  const crdt::ObjId bare = *doc.insert_object(sheets, 0, crdt::ObjType::Map);  // another copy's sheet
  ASSERT_TRUE(doc.put(bare, "name", std::string("Bare")));
  append_sheet_object(doc, "Other", kB);
  const std::string identity = crdt::to_text(bare);

  ASSERT_TRUE(apply_cadrel_action(SetCell{.sheet_id = identity, .col = 1, .row = 1, .raw = "x"}, doc).has_value());
  // The cells map is made on the first write because the bare sheet has none.
  EXPECT_TRUE(map_under(doc, bare, "cells")) << "the first write makes the missing cells map";
  ASSERT_TRUE(apply_cadrel_action(MoveSheet{.sheet_id = identity, .after_sheet_id = kB}, doc).has_value());
  // After the move the bare sheet still reports its identity text as its id.
  EXPECT_THAT(sheet_resource_ids(doc), ElementsAre(Optional(std::string(kB)), Optional(identity)));
  EXPECT_EQ(read_cell_raw(doc, 1, {1, 1}), "x");
}

// Two copies of a sheet that another program wrote without `resource_id`
// or child maps each add a chart and a thread; after the merge the sheet
// holds two concurrent `charts`, `comments` and `comment_replies` maps, and
// a row edit reaches the entries of both.
TEST(ActionApplyMerged, RowEditsShiftAnnotationsInEveryConcurrentMap) {
  WorkbookDocument base;
  const crdt::ObjId wb = *base.put_object(crdt::kRoot, "wb", crdt::ObjType::Map);
  const crdt::ObjId sheets = *base.put_object(wb, "sheets", crdt::ObjType::List);
  const crdt::ObjId sheet = *base.insert_object(sheets, 0, crdt::ObjType::Map);
  ASSERT_TRUE(base.put(sheet, "name", std::string("Shared")));
  // Both forks share this object id because they come from the same base.
  const std::string id = crdt::to_text(sheet);

  WorkbookDocument left = base.fork();
  WorkbookDocument right = base.fork();
  auto put = [&](WorkbookDocument& doc, const CadrelAction& action) {
    const CheckResult done = apply_cadrel_action(action, doc);
    ASSERT_TRUE(done.has_value()) << done.error().text();
  };
  // Each fork adds one chart and one thread, the right fork adds a reply, and the left writes a
  // formula at row 4 that refers to A5.
  put(left, PutChart{.sheet_id = id, .chart_id = kChart1, .title = "L", .kind = "line", .r0 = 1, .r1 = 3});
  put(right, PutChart{.sheet_id = id, .chart_id = kChart2, .title = "R", .kind = "column", .r0 = 4, .r1 = 4});
  put(left, PutComment{.sheet_id = id, .comment_id = kComment1, .r0 = 2, .r1 = 2, .author = "A", .body = "L"});
  put(right, PutComment{.sheet_id = id, .comment_id = kComment2, .r0 = 6, .r1 = 6, .author = "B", .body = "R"});
  put(right, ReplyComment{.sheet_id = id, .comment_id = kComment2, .reply_id = kReply2, .author = "C", .body = "x"});
  put(left, SetCell{.sheet_id = id, .col = 0, .row = 4, .raw = "=A5+1"});
  ASSERT_TRUE(left.merge(right));
  // After the merge, the same sheet holds two concurrent charts maps and two concurrent comments
  // maps.
  ASSERT_THAT(sheet_child_maps(left, 0, kChartsKey), SizeIs(2));
  ASSERT_THAT(sheet_child_maps(left, 0, kCommentsKey), SizeIs(2));

  // Inserting row 2 grows chart 1 from rows 1..3 to 1..4, moves chart 2 from row 4 to 5, moves the
  // threads from 2 to 3 and from 6 to 7, and moves the formula to row 5 with A5 rewritten to A6.
  put(left, InsertRow{.sheet_id = id, .at = 2});
  EXPECT_THAT(read_sheet_charts(left, 0), ElementsAre(SheetChart{kChart1, "L", ChartKind::Line, 0, 1, 0, 4},
                                                      SheetChart{kChart2, "R", ChartKind::Column, 0, 5, 0, 5}));
  std::vector<CommentThread> threads = read_sheet_comments(left, 0);
  ASSERT_THAT(threads, SizeIs(2));
  EXPECT_EQ(threads[0].r0, 3u);
  EXPECT_EQ(threads[1].r0, 7u);
  EXPECT_THAT(threads[1].replies, ElementsAre(CommentReply{kReply2, "C", "x"}));
  EXPECT_EQ(read_cell_raw(left, 0, {0, 5}), "=A6+1");

  // Chart 2 now covers only row 5, so deleting that row removes it from both maps.
  put(left, DeleteRow{.sheet_id = id, .at = 5});
  EXPECT_THAT(read_sheet_charts(left, 0), ElementsAre(SheetChart{kChart1, "L", ChartKind::Line, 0, 1, 0, 4}));
  for (const crdt::ObjId& charts : sheet_child_maps(left, 0, kChartsKey)) {
    EXPECT_FALSE(left.get(charts, kChart2)) << "deleted from every concurrent map";
  }
  // The second thread has moved to row 6, so deleting row 6 drops it along with its reply in every
  // replies map.
  put(left, DeleteRow{.sheet_id = id, .at = 6});
  EXPECT_THAT(read_sheet_comments(left, 0), SizeIs(1));
  for (const crdt::ObjId& replies : sheet_child_maps(left, 0, kCommentRepliesKey)) {
    EXPECT_THAT(left.keys(replies), IsEmpty());
  }
}

TEST_F(ActionApply, DuplicatesStandToTheRightWithTheSameAnnotationIds) {
  apply(RenameSheet{.sheet_id = kA, .name = "Budget"});
  apply(SetCells{.sheet_id = kA, .cells = {{0, 0, "10", "currency:GBP"}}});
  chart(kChart1, 0, 0, 0, 3);
  comment(kComment1, 0, 0, 0, 0);
  apply(ReplyComment{.sheet_id = kA, .comment_id = kComment1, .reply_id = kReply1, .author = "Bo", .body = "Yes"});
  // The copy lands right of its source, is named "<name> copy", and keeps the chart and comment
  // ids.
  apply(DuplicateSheet{.sheet_id = kA, .new_sheet_id = kNew});
  EXPECT_THAT(sheet_names(doc), ElementsAre("Budget", "Budget copy", "Beta"));
  EXPECT_THAT(sheet_resource_id(doc, 1), Optional(std::string(kNew)));
  EXPECT_EQ(contents(1).raw, contents(0).raw);
  EXPECT_EQ(contents(1).formats, contents(0).formats);
  EXPECT_EQ(read_sheet_charts(doc, 1), charts());
  EXPECT_EQ(read_sheet_comments(doc, 1), threads());
  // A second copy, and a copy of the copy, skip the names already taken.
  apply(DuplicateSheet{.sheet_id = kA, .new_sheet_id = "dddddddd-dddd-4ddd-8ddd-dddddddddd01"});
  apply(DuplicateSheet{.sheet_id = kNew, .new_sheet_id = "dddddddd-dddd-4ddd-8ddd-dddddddddd02"});
  EXPECT_THAT(sheet_names(doc), ElementsAre("Budget", "Budget copy 2", "Budget copy", "Budget copy copy", "Beta"));
}

// A copy's name stays a valid sheet name, so everything written from it reads
// back: a long name is cut (on a character boundary) to make room for " copy".
TEST_F(ActionApply, CopyNamesAreCutToTheSheetNameLimit) {
  const std::string long_name = std::string(95, 'n') + "\u00E9\u20AC";  // 97 characters, 100 bytes
  apply(RenameSheet{.sheet_id = kA, .name = long_name});
  apply(DuplicateSheet{.sheet_id = kA, .new_sheet_id = kNew});
  const std::string copy = sheet_names(doc).at(1);
  // Both trailing multi-byte characters are dropped, not part of one.
  EXPECT_EQ(copy, std::string(95, 'n') + " copy");
  EXPECT_TRUE(sheet_name_is_valid(copy));
}

TEST_F(ActionApply, InsertRowMovesCellsRewritesFormulasAndGrowsCharts) {
  // B1 refers to A3, which holds 21 with a format. Chart 1 covers rows 0..2, chart 2 covers rows
  // 0..1, and the thread sits on row 2.
  apply(SetCells{.sheet_id = kA, .cells = {{1, 0, "=A3*2", {}}, {0, 2, "21", "number"}, {0, 0, "top", {}}}});
  chart(kChart1, 0, 0, 1, 2);
  chart(kChart2, 0, 0, 0, 1);
  comment(kComment1, 0, 2, 0, 2);
  apply(InsertRow{.sheet_id = kA, .at = 2});
  // A3 moves to A4 and B1's reference follows, from A3 to A4.
  EXPECT_THAT(contents(0).raw, ElementsAre(Pair(at(0, 0), "top"), Pair(at(0, 3), "21"), Pair(at(1, 0), "=A4*2")));
  EXPECT_THAT(contents(0).formats, ElementsAre(Pair(at(0, 3), NumberFormat::number())));
  // The vacated key is removed, not left as an empty cell.
  EXPECT_FALSE(doc.get(cells(0), "0,2")) << "the vacated key is gone";
  EXPECT_EQ(charts()[0].r1, 3u);
  EXPECT_EQ(charts()[1].r1, 1u) << "above the insertion: unchanged";
  EXPECT_EQ(threads()[0].r0, 3u);
  EXPECT_EQ(threads()[0].r1, 3u);
}

TEST_F(ActionApply, DeleteRowDropsItsCellsChartsAndThreads) {
  apply(SetCells{.sheet_id = kA,
                 .cells = {{0, 1, "above", {}}, {0, 2, "gone", "percent"}, {0, 3, "below", {}}, {1, 5, "=A3+A4", {}}}});
  chart(kChart1, 0, 2, 1, 5);  // starts on the row: deleted
  chart(kChart2, 0, 0, 1, 5);  // shrinks
  chart(kChart3, 0, 0, 0, 1);  // above: unchanged
  comment(kComment1, 1, 2, 3, 4);  // first row deleted: collapses onto (c1, 3)
  comment(kComment2, 0, 2, 0, 2);  // only the deleted row: deleted with its replies
  comment(kComment3, 1, 0, 2, 2);  // last row deleted: collapses onto (c0, r0)
  apply(ReplyComment{.sheet_id = kA, .comment_id = kComment2, .reply_id = kReply1, .author = "Bo", .body = "x"});
  apply(ReplyComment{.sheet_id = kA, .comment_id = kComment1, .reply_id = kReply2, .author = "Cy", .body = "y"});

  apply(DeleteRow{.sheet_id = kA, .at = 2});
  EXPECT_THAT(contents(0).raw, ElementsAre(Pair(at(0, 1), "above"), Pair(at(0, 2), "below"),
                                           Pair(at(1, 4), "=#REF!+A3")));
  // The only format was on the deleted row, so no formats remain.
  EXPECT_THAT(contents(0).formats, IsEmpty());
  EXPECT_THAT(charts(), ElementsAre(SheetChart{kChart2, "T", ChartKind::Column, 0, 0, 1, 4},
                                    SheetChart{kChart3, "T", ChartKind::Column, 0, 0, 0, 1}));
  const std::vector<CommentThread> left = threads();
  ASSERT_THAT(left, SizeIs(2));
  EXPECT_EQ(left[0].id, kComment1);
  EXPECT_EQ((CellRange{left[0].c0, left[0].r0, left[0].c1, left[0].r1}), (CellRange{3, 3, 3, 3}));
  EXPECT_THAT(left[0].replies, SizeIs(1));
  EXPECT_EQ(left[1].id, kComment3);
  EXPECT_EQ((CellRange{left[1].c0, left[1].r0, left[1].c1, left[1].r1}), (CellRange{1, 0, 1, 0}));
  for (const crdt::ObjId& replies : sheet_child_maps(doc, 0, kCommentRepliesKey)) {
    // The reply of the deleted thread kComment2 is removed; only kComment1's reply stays.
    EXPECT_EQ(doc.keys(replies), std::vector<std::string>{kReply2});
  }
}

TEST_F(ActionApply, ColumnEditsMoveCellsAndRewriteReferences) {
  // Inserting column 1 moves B1 and C1 to C1 and D1. The references B1 and $C$1 become C1 and
  // $D$1, A1 stays, and the chart moves from columns 1..2 to 2..3.
  apply(SetCells{.sheet_id = kA, .cells = {{0, 0, "=A1+B1+$C$1", {}}, {1, 0, "b", "text"}, {2, 0, "c", {}}}});
  chart(kChart1, 1, 0, 2, 0);
  apply(InsertColumn{.sheet_id = kA, .at = 1});
  EXPECT_THAT(contents(0).raw,
              ElementsAre(Pair(at(0, 0), "=A1+C1+$D$1"), Pair(at(2, 0), "b"), Pair(at(3, 0), "c")));
  EXPECT_THAT(contents(0).formats, ElementsAre(Pair(at(2, 0), NumberFormat::text())));
  EXPECT_EQ(charts()[0], (SheetChart{kChart1, "T", ChartKind::Column, 2, 0, 3, 0}));

  // Column 2 now holds "b". Its reference becomes #REF!, $D$1 shifts back to $C$1, and the chart
  // starting on that column is deleted.
  apply(DeleteColumn{.sheet_id = kA, .at = 2});
  EXPECT_THAT(contents(0).raw, ElementsAre(Pair(at(0, 0), "=A1+#REF!+$C$1"), Pair(at(2, 0), "c")));
  EXPECT_THAT(contents(0).formats, IsEmpty());
  EXPECT_THAT(charts(), IsEmpty());
}

TEST_F(ActionApply, StructuralEditsLeaveUnchangedCellsUntouched) {
  apply(SetCells{.sheet_id = kA, .cells = {{0, 0, "1", {}}, {0, 1, "1", {}}, {0, 2, "1", {}}}});
  const crdt::Heads before = doc.heads();
  // No cell lies at or below row 10 and none holds a formula, so the edit writes nothing.
  apply(InsertRow{.sheet_id = kA, .at = 10});
  EXPECT_EQ(doc.heads(), before) << "nothing at or below row 11 and no formula: no change";

  // Three equal values moved down one: only the top key goes and one new key comes.
  const std::size_t bytes_before = doc.save().size();
  // Three equal values shift down by one: key "0,0" goes and "0,3" comes. The size bound checks
  // that the edit stays small instead of rewriting every cell.
  apply(InsertRow{.sheet_id = kA, .at = 0});
  EXPECT_THAT(contents(0).raw, ElementsAre(Pair(at(0, 1), "1"), Pair(at(0, 2), "1"), Pair(at(0, 3), "1")));
  EXPECT_EQ(doc.keys(cells(0)), (std::vector<std::string>{"0,1", "0,2", "0,3"}));
  EXPECT_LT(doc.save().size() - bytes_before, 400u);
}

// Cells with an input only, a format only, or both, side by side: every
// edit moves each to its new key, and a key that lost its content (or now
// holds another kind of it) is rewritten, whatever its neighbours hold.
TEST_F(ActionApply, StructuralEditsMoveInputsAndFormatsIndependently) {
  // `moved` maps each address to where the edit should leave it, or to nothing if the cell is
  // deleted.
  struct Case {
    const char* name;
    CadrelAction edit;
    std::function<std::optional<CellAddress>(CellAddress)> moved;
  };
  const std::vector<Case> cases = {
      {"insert row 2", InsertRow{.sheet_id = kA, .at = 2},
       [](CellAddress a) -> std::optional<CellAddress> { return a.row >= 2 ? at(a.col, a.row + 1) : a; }},
      {"delete row 2", DeleteRow{.sheet_id = kA, .at = 2},
       [](CellAddress a) -> std::optional<CellAddress> {
         if (a.row == 2) return std::nullopt;
         return a.row > 2 ? at(a.col, a.row - 1) : a;
       }},
      {"insert column 1", InsertColumn{.sheet_id = kA, .at = 1},
       [](CellAddress a) -> std::optional<CellAddress> { return a.col >= 1 ? at(a.col + 1, a.row) : a; }},
      {"delete column 1", DeleteColumn{.sheet_id = kA, .at = 1},
       [](CellAddress a) -> std::optional<CellAddress> {
         if (a.col == 1) return std::nullopt;
         return a.col > 1 ? at(a.col - 1, a.row) : a;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkbookDocument fresh;
    // Each case starts from a fresh document with only Alpha.
    doc = std::move(fresh);
    append_sheet_object(doc, "Alpha", kA);
    // A 5 x 5 block where the kind of each cell cycles through: empty,
    // input only, format only, input and format.
    std::vector<CellWrite> writes;
    for (std::uint32_t col = 0; col < 5; ++col) {
      for (std::uint32_t row = 0; row < 5; ++row) {
        // For example, col 1 row 0 gives 3 (input and format) and col 0 row 1 gives 1 (input
        // only). Kind 2 writes an empty input with a format, which makes a format-only cell.
        const std::uint32_t kind = (col * 3 + row) % 4;
        if (kind == 0) continue;
        const std::string raw = kind == 2 ? "" : "v" + std::to_string(col) + "_" + std::to_string(row);
        writes.push_back({col, row, raw, kind == 1 ? std::nullopt : std::optional<std::string>("percent")});
      }
    }
    apply(SetCells{.sheet_id = kA, .cells = writes});
    const SheetContents before = contents(0);
    std::map<CellAddress, std::string> raw;
    std::map<CellAddress, NumberFormat> formats;
    // The expected state is the before state pushed through `moved`.
    for (const auto& [a, text] : before.raw) {
      if (const std::optional<CellAddress> to = c.moved(a)) raw[*to] = text;
    }
    for (const auto& [a, format] : before.formats) {
      if (const std::optional<CellAddress> to = c.moved(a)) formats[*to] = format;
    }
    apply(c.edit);
    const SheetContents after = contents(0);
    EXPECT_EQ(after.raw, raw);
    EXPECT_EQ(after.formats, formats);
  }
}

// The first, a middle and the last row or column inserted or deleted, on a
// dense block and on a sparse sheet wide enough that key order ("10,0"
// before "2,0") and address order differ: inputs, formats, format-only
// cells and comment threads land where their cells went, and formulas are
// rewritten as the rewriting rules say. A copy of the sheet reads the same
// and takes the same edit alike.
TEST_F(ActionApply, StructuralEditsAtEitherEndAndBetweenMoveEveryCell) {
  struct Sheet {
    const char* name;
    std::uint32_t cols, rows, step;  // every step-th cell, counted down the columns, holds something
  };
  // The dense sheet fills all 6 x 8 cells, while the sparse one writes every 37th cell of 30 x
  // 200.
  const Sheet sheets[] = {{"dense", 6, 8, 1}, {"sparse", 30, 200, 37}};
  for (const Sheet& sheet : sheets) {
    for (const StructuralEdit kind : {StructuralEdit::InsertRow, StructuralEdit::DeleteRow,
                                      StructuralEdit::InsertColumn, StructuralEdit::DeleteColumn}) {
      const bool rows = kind == StructuralEdit::InsertRow || kind == StructuralEdit::DeleteRow;
      const bool insert = kind == StructuralEdit::InsertRow || kind == StructuralEdit::InsertColumn;
      const std::uint32_t extent = rows ? sheet.rows : sheet.cols;
      // The edit runs at the first, the middle and the last index.
      for (const std::uint32_t index : {0u, extent / 2, extent - 1}) {
        SCOPED_TRACE(std::string(sheet.name) + (insert ? " insert " : " delete ") + (rows ? "row " : "column ") +
                     std::to_string(index));
        WorkbookDocument fresh;
        doc = std::move(fresh);
        append_sheet_object(doc, "Alpha", kA);
        std::vector<CellWrite> writes;
        for (std::uint32_t col = 0; col < sheet.cols; ++col) {
          for (std::uint32_t row = 0; row < sheet.rows; ++row) {
            // The linear index counts down each column. In the sparse sheet, after (0,0) the next
            // written cell is (0,37).
            if ((col * sheet.rows + row) % sheet.step != 0) continue;
            const std::string n = std::to_string(row + 1);
            // The kind cycles through a plain number, a text with percent, a formula and a
            // format-only cell.
            switch ((col + 2 * row) % 4) {
              case 0: writes.push_back({col, row, std::to_string(col * 1000 + row), {}}); break;
              case 1: writes.push_back({col, row, "t" + std::to_string(col) + "_" + n, "percent"}); break;
              // Each formula holds a relative reference, an absolute one and a range that ends on
              // its own row, so every edit touches all three.
              case 2: writes.push_back({col, row, "=A" + n + "+$B$2*SUM(C1:D" + n + ")", {}}); break;
              default: writes.push_back({col, row, "", "number"}); break;
            }
          }
        }
        apply(SetCells{.sheet_id = kA, .cells = writes});
        // The first and last written cells anchor two single-cell threads.
        const CellAddress first_cell{writes.front().col, writes.front().row};
        const CellAddress last_cell{writes.back().col, writes.back().row};
        comment(kComment1, first_cell.col, first_cell.row, first_cell.col, first_cell.row);
        comment(kComment2, last_cell.col, last_cell.row, last_cell.col, last_cell.row);

        auto moved = [&](CellAddress a) -> std::optional<CellAddress> {
          std::uint32_t& line = rows ? a.row : a.col;
          if (insert) {
            if (line >= index) ++line;
          } else if (line == index) {
            return std::nullopt;
          } else if (line > index) {
            --line;
          }
          return a;
        };
        const SheetContents before = contents(0);
        std::map<CellAddress, std::string> raw;
        std::map<CellAddress, NumberFormat> formats;
        for (const auto& [a, text] : before.raw) {
          if (const std::optional<CellAddress> to = moved(a))
            raw[*to] = text.front() == '=' ? shift_formula_references(text, kind, index) : text;
        }
        for (const auto& [a, format] : before.formats) {
          if (const std::optional<CellAddress> to = moved(a)) formats[*to] = format;
        }
        std::vector<CellAddress> anchors;
        for (const CellAddress a : {first_cell, last_cell}) {
          if (const std::optional<CellAddress> to = moved(a)) anchors.push_back(*to);
        }

        // The copy is made before the edit and must read the same. The edit is then applied to
        // each sheet separately, and both must reach the same expected state.
        apply(DuplicateSheet{.sheet_id = kA, .new_sheet_id = kNew});
        EXPECT_EQ(contents(1).raw, before.raw);
        EXPECT_EQ(contents(1).formats, before.formats);
        for (const char* sheet_id : {kA, kNew}) {
          SCOPED_TRACE(sheet_id);
          const std::size_t position = sheet_id == kA ? 0 : 1;
          switch (kind) {
            case StructuralEdit::InsertRow: apply(InsertRow{.sheet_id = sheet_id, .at = index}); break;
            case StructuralEdit::DeleteRow: apply(DeleteRow{.sheet_id = sheet_id, .at = index}); break;
            case StructuralEdit::InsertColumn: apply(InsertColumn{.sheet_id = sheet_id, .at = index}); break;
            case StructuralEdit::DeleteColumn: apply(DeleteColumn{.sheet_id = sheet_id, .at = index}); break;
          }
          EXPECT_EQ(contents(position).raw, raw);
          EXPECT_EQ(contents(position).formats, formats);
          std::vector<CellAddress> threads_at;
          // Thread anchors are compared in order; an anchor on a deleted line drops out of the
          // list.
          for (const CommentThread& t : read_sheet_comments(doc, position)) threads_at.push_back({t.c0, t.r0});
          EXPECT_EQ(threads_at, anchors);
        }
      }
    }
  }
}

TEST_F(ActionApply, StructuralEditsStoreTheFormatTheyMove) {
  // A currency format stored without its code reads in the viewer's currency;
  // the dollar format moved onto that key must come out as dollars.
  apply(SetCells{.sheet_id = kA, .cells = {{0, 0, "5", "currency:USD"}, {0, 1, "5", "currency:USD"}}});
  // A1's format is replaced by "currency" without a code.
  ASSERT_TRUE(doc.put(*map_under(doc, cells(0), "0,0"), "fmt", std::string("currency")));
  // Deleting row 0 moves A2's USD format onto key "0,0". Reading it as USD under a EUR viewer
  // shows the moved format was stored with its code.
  apply(DeleteRow{.sheet_id = kA, .at = 0});
  EXPECT_THAT(read_sheet_contents(doc, 0, Currency::EUR).formats,
              ElementsAre(Pair(at(0, 0), NumberFormat::currency(Currency::USD))));
}

TEST_F(ActionApply, InsertionKeepsAnnotationsOnTheGrid) {
  // The chart covers the last two rows and the thread sits on the last column.
  chart(kChart1, 0, kGridRows - 2, 0, kGridRows - 1);
  comment(kComment1, kGridColumns - 1, 0, kGridColumns - 1, 0);
  apply(InsertRow{.sheet_id = kA, .at = 0});
  apply(InsertColumn{.sheet_id = kA, .at = 0});
  // The chart's start moves down one, but its end stays on the last grid row. The thread stays on
  // the last column and moves to row 1.
  EXPECT_EQ(charts()[0], (SheetChart{kChart1, "T", ChartKind::Column, 1, kGridRows - 1, 1, kGridRows - 1}));
  EXPECT_EQ(threads()[0].c0, kGridColumns - 1);
  EXPECT_EQ(threads()[0].r0, 1u);

  // Cells on the last row refuse the insertion instead of being lost.
  apply(SetCell{.sheet_id = kA, .col = 0, .row = kGridRows - 1, .raw = "last"});
  // Beyond the message, `expect_refused` also checks that the heads did not change.
  expect_refused(InsertRow{.sheet_id = kA, .at = 0}, kRowInsertOverflow);
}

TEST_F(ActionApply, LegacyRepliesMoveIntoCommentRepliesOnAStructuralEdit) {
  comment(kComment1, 0, 5, 0, 5);
  // Builds a legacy "replies" map inside the thread by hand. A structural edit moves its reply
  // into the sheet's comment replies map.
  const crdt::ObjId thread = *map_under(doc, sheet_child_maps(doc, 0, kCommentsKey).front(), kComment1);
  const crdt::ObjId legacy = *doc.put_object(thread, "replies", crdt::ObjType::Map);
  const crdt::ObjId reply = *doc.put_object(legacy, kReply1, crdt::ObjType::Map);
  ASSERT_TRUE(doc.put(reply, "author", std::string("Old")));
  ASSERT_TRUE(doc.put(reply, "body", std::string("Kept")));
  apply(InsertRow{.sheet_id = kA, .at = 0});
  const crdt::ObjId replies = sheet_child_maps(doc, 0, kCommentRepliesKey).front();
  EXPECT_EQ(doc.keys(replies), std::vector<std::string>{kReply1});
  EXPECT_THAT(threads()[0].replies, ElementsAre(CommentReply{kReply1, "Old", "Kept"}));
}

TEST_F(ActionApply, ChartsAndComments) {
  chart(kChart1, 0, 0, 1, 1);
  // The same chart id replaces title, kind and range; the unnamed start fields default to 0.
  apply(PutChart{.sheet_id = kA, .chart_id = kChart1, .title = "Renamed", .kind = "line", .c1 = 4, .r1 = 4});
  EXPECT_THAT(charts(), ElementsAre(SheetChart{kChart1, "Renamed", ChartKind::Line, 0, 0, 4, 4}));
  // Deleting an absent chart still succeeds, since `apply` asserts success.
  apply(DeleteChart{.sheet_id = kA, .chart_id = kChart2});
  apply(DeleteChart{.sheet_id = kA, .chart_id = kChart1});
  EXPECT_THAT(charts(), IsEmpty());

  comment(kComment1, 0, 0, 0, 0);
  apply(ReplyComment{.sheet_id = kA, .comment_id = kComment1, .reply_id = kReply1, .author = "Bo", .body = "Re"});
  apply(SetCommentResolved{.sheet_id = kA, .comment_id = kComment1, .resolved = true});
  apply(EditComment{.sheet_id = kA, .comment_id = kComment1, .body = "Edited"});
  EXPECT_TRUE(threads()[0].resolved);
  EXPECT_EQ(threads()[0].body, "Edited");
  comment(kComment1, 2, 2, 3, 3);  // over the thread: unresolved, replies kept
  EXPECT_FALSE(threads()[0].resolved);
  EXPECT_EQ(threads()[0].body, "Note");
  EXPECT_THAT(threads()[0].replies, SizeIs(1));

  // Each of the four thread actions on a thread that never existed is refused, and the heads stay
  // unchanged.
  for (const CadrelAction& action : std::vector<CadrelAction>{
           ReplyComment{.sheet_id = kA, .comment_id = kComment2, .reply_id = kReply2, .author = "A", .body = "B"},
           EditComment{.sheet_id = kA, .comment_id = kComment2, .body = "B"},
           DeleteComment{.sheet_id = kA, .comment_id = kComment2},
           SetCommentResolved{.sheet_id = kA, .comment_id = kComment2, .resolved = true}}) {
    expect_refused(action, kCommentThreadGone);
  }
  apply(DeleteComment{.sheet_id = kA, .comment_id = kComment1});
  EXPECT_THAT(threads(), IsEmpty());
  // Deleting the thread also empties the replies map.
  EXPECT_THAT(doc.keys(sheet_child_maps(doc, 0, kCommentRepliesKey).front()), IsEmpty());
}

TEST_F(ActionApply, SettingsAndRefusalsWriteAsExpected) {
  apply(SetDocSettings{Currency::EUR, DateFormat::US, std::nullopt});
  EXPECT_EQ(doc_settings_read(doc), (DocSettings{Currency::EUR, DateFormat::US, std::nullopt}));
  // Settings are written whole, so this call clears the currency.
  apply(SetDocSettings{std::nullopt, DateFormat::US, TimeFormat::H12});
  EXPECT_EQ(doc_settings_read(doc), (DocSettings{std::nullopt, DateFormat::US, TimeFormat::H12}));

  // A repeated cell in one batch is refused, and so is a reused sheet id. A1 stays empty because
  // no part of the refused batch is written.
  expect_refused(SetCells{.sheet_id = kA, .cells = {{0, 0, "fine", {}}, {0, 0, "again", {}}}}, kCellRepeated);
  expect_refused(AddSheet{.name = "Dup", .new_sheet_id = kB}, kNewSheetIdExists);
  EXPECT_EQ(read_cell_raw(doc, 0, {0, 0}), "");
}

// A fixed sequence of edits by a fixed author: whatever the store does inside,
// the saved bytes (history and state image) must stay the same, as files
// written before must read and merge alike.
std::vector<std::uint8_t> save_fixed_edits() {
  crdt::ActorId author;
  // A fixed actor id keeps the saved bytes reproducible across runs.
  for (std::size_t i = 0; i < author.bytes.size(); ++i) author.bytes[i] = static_cast<std::uint8_t>(0xA0 + i);
  WorkbookDocument doc(author);
  append_sheet_object(doc, "Alpha", kA);
  append_sheet_object(doc, "Beta", kB);
  doc.commit();
  auto apply = [&](const CadrelAction& action) { EXPECT_TRUE(apply_cadrel_action(action, doc).has_value()); };
  std::vector<CellWrite> block;
  // A 40 x 30 block written row by row; every row where row % 7 == 3 also gets percent.
  for (std::uint32_t row = 0; row < 40; ++row) {
    for (std::uint32_t col = 0; col < 30; ++col) {
      block.push_back({col, row, std::to_string(row * 30 + col), row % 7 == 3 ? std::optional<std::string>("percent")
                                                                              : std::nullopt});
    }
  }
  apply(SetCells{.sheet_id = kA, .cells = block});
  // Existing and new cells, inputs cleared with and without a format kept,
  // a long text, a formula, and formats on cells without input.
  apply(SetCells{.sheet_id = kA,
                 .cells = {{0, 0, "=SUM(A2:A40)", {}},
                           {1, 3, "", {}},
                           {2, 0, "", {}},
                           {29, 39, "a text longer than any inline string", "text"},
                           {100, 1000, "new", "currency:EUR"}}});
  apply(SetFormats{.sheet_id = kA, .cells = {{5, 5, "date:Long"}, {200, 7, "time:H12"}}});
  apply(SetCell{.sheet_id = kB, .col = 3, .row = 4, .raw = "7", .fmt = "number"});
  apply(InsertRow{.sheet_id = kA, .at = 2});
  apply(DuplicateSheet{.sheet_id = kB, .new_sheet_id = kNew});
  return doc.save();
}

// 64-bit FNV-1a: each byte is XORed into the hash, which is then multiplied by the FNV prime. It
// pins the saved bytes compactly.
std::uint64_t fnv1a(std::span<const std::uint8_t> bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (const std::uint8_t b : bytes) hash = (hash ^ b) * 0x100000001b3ull;
  return hash;
}

TEST(ActionApplySaved, AFixedSequenceOfEditsSavesTheSameBytes) {
  const std::vector<std::uint8_t> saved = save_fixed_edits();
  // Two runs must match, and both the size and the hash are pinned, so any change in how the
  // document encodes these edits fails here.
  EXPECT_EQ(saved, save_fixed_edits());
  EXPECT_EQ(saved.size(), 14241u);
  EXPECT_EQ(fnv1a(saved), 2782893479973081060ull);
}

}  // namespace
}  // namespace cadrel
