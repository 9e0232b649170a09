/*
 * Tests the chart and comment cards through full frames: the card and chip rectangles of a
 * 1280-wide window, which numbers a chart plots and how bars and lines land in its plot area, what
 * the comment card shows, and what each chip's verb does and reports. Most tests add annotations
 * through actions and draw a frame so the layout rebuilds app.chrome.cards. They then check those
 * targets or the scene's draw commands. Cell coordinates come column first, so {1, 1, 4, 1} reads
 * B2:E2 and {1, 1, 3, 6} reads B2:D7.
 */
#include "app/chrome/annotation_cards.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "actions/action_builders.h"
#include "app/frame_fixture.h"
#include "grid/selection.h"
#include "view/active_annotations.h"

namespace cadrel {
namespace {

using orvo::Rect;
using testing::kAlpha;

// Four fixed chart ids, one more than kMaxChartCards, so a test can check that the fourth chart
// gets no card.
constexpr const char* kChartIds[] = {"00000000-0000-4000-8000-00000000000a", "00000000-0000-4000-8000-00000000000b",
                                     "00000000-0000-4000-8000-00000000000c", "00000000-0000-4000-8000-00000000000d"};
constexpr const char* kThread = "00000000-0000-4000-8000-0000000000c1";

class AnnotationCards : public testing::FrameFixture {
 protected:
  void add_chart(const char* id, const char* title, ChartKind kind, CellRange source) {
    // The builder's id is replaced by a fixed one so that verbs and targets can be looked up by
    // it.
    PutChart chart = put_chart_action(0, kAlpha, title, kind, source);
    chart.chart_id = id;
    perform(chart);
  }
  void add_thread(std::string body = "Check this") {
    // Anchored on B2:E2, and given the fixed id so that verbs can name the thread.
    PutComment comment = put_comment_action(0, kAlpha, {1, 1, 4, 1}, "Maya", body);
    comment.comment_id = kThread;
    perform(comment);
  }
  // Reads through the view, so it shows a change only once an action has had the view read again.
  const CommentThread& thread() const { return app.view.annotations->comments.at(0); }

  // Only fills lying wholly inside `area` count; a fill that reaches past any edge of it is left
  // out.
  std::vector<orvo::FillRect> fills_inside(const Rect& area) const {
    std::vector<orvo::FillRect> found;
    for (const orvo::SceneCommand& c : scene.commands())
      if (const auto* f = std::get_if<orvo::FillRect>(&c);
          f && f->rect.x0 >= area.x0 && f->rect.x1 <= area.x1 && f->rect.y0 >= area.y0 && f->rect.y1 <= area.y1)
        found.push_back(*f);
    return found;
  }
  // Counts strokes by their start point only, so a segment that starts inside the area and leaves
  // it still counts.
  std::size_t lines_inside(const Rect& area) const {
    std::size_t n = 0;
    for (const orvo::SceneCommand& c : scene.commands())
      if (const auto* l = std::get_if<orvo::StrokeLine>(&c);
          l && l->from.x >= area.x0 && l->from.x <= area.x1 && l->from.y >= area.y0 && l->from.y <= area.y1)
        ++n;
    return n;
  }
  // Verbs compare by alternative and then by value, so Open{{1, 1}} never matches another kind of
  // verb; the first match wins.
  const CardTarget* target_of(const AnnotationVerb& verb) const {
    for (const CardTarget& t : app.chrome.cards.targets)
      if (t.verb == verb) return &t;
    return nullptr;
  }
};

TEST_F(AnnotationCards, AtMostThreeChartCardsThatFitTheGrid) {
  for (const char* id : kChartIds) add_chart(id, "Spend", ChartKind::Column, {1, 1, 1, 5});
  add_thread();
  frame();
  // Asked for four, the layout returns three cards, each 300 wide and 176 high with 12 between
  // them, ending 28 short of the window's right edge.
  const std::vector<Rect> cards = chart_card_rects(ChromeLook(app), 4);
  ASSERT_EQ(cards.size(), 3u);
  EXPECT_EQ(cards[0], (Rect{952, 124, 1252, 300}));
  EXPECT_EQ(cards[1], (Rect{952, 312, 1252, 488}));
  EXPECT_EQ(cards[2], (Rect{952, 500, 1252, 676}));
  EXPECT_EQ(comment_card_rect(ChromeLook(app)), (Rect{68, 124, 378, 302}));
  EXPECT_EQ(app.chrome.cards.targets.size(), 3u * 3u + 5u);  // three chips a chart; the reply line and four chips

  // The first chart's chips split the inner width in three, 26 below its top.
  const CardTarget* open = target_of(verb::Open{{1, 1}});
  ASSERT_NE(open, nullptr);
  // The inner width 300 − 2 × 12 = 276 split in three gives 92 a chip, starting at 952 + 12 = 964;
  // the chip row runs from 124 + 26 = 150 to 194, 44 high.
  EXPECT_EQ(open->rect, (Rect{964, 150, 964 + 92, 194}));
  EXPECT_NE(target_of(verb::ChartDelete{kChartIds[2]}), nullptr);
  // The fourth chart has no card, so none of its chips is a target.
  EXPECT_EQ(target_of(verb::ChartDelete{kChartIds[3]}), nullptr);

  // A window too short for the second card shows only the first.
  frame(1280, 84 + 28 + 12 + 176 + 188 + 38 - 1);
  // The height is one pixel less than the second card needs, so the 188 (176 + 12) it would add
  // does not fit.
  EXPECT_EQ(chart_card_rects(ChromeLook(app), 4).size(), 1u);
}

TEST(ChartPlotValues, FiniteNumbersInReadingOrderAtMost48) {
  // The source is column B, rows 2 to 6. (2, 2) lies outside it and the string inside it is
  // skipped, which leaves 3, 5, 7 and 9.
  SheetChart chart{"id", "t", ChartKind::Column, 1, 1, 1, 5};
  CellValueMap mixed{{{1, 1}, 3.0}, {{1, 2}, 5.0}, {{1, 3}, std::string("x")}, {{1, 4}, 7.0}, {{1, 5}, 9.0},
                     {{2, 2}, 100.0}};
  EXPECT_EQ(chart_plot_values(mixed, chart), (std::vector<double>{3, 5, 7, 9}));
  CellValueMap text_only{{{1, 1}, std::string("a")}, {{1, 2}, true}};
  // A boolean is not read as a number either, so this range gives an empty list.
  EXPECT_TRUE(chart_plot_values(text_only, chart).empty());

  // NaN and the infinities are not plotted: they would put the plot's
  // scale, and every bar with it, out of the card.
  CellValueMap odd{{{1, 1}, std::numeric_limits<double>::quiet_NaN()},
                   {{1, 2}, std::numeric_limits<double>::infinity()},
                   {{1, 3}, -std::numeric_limits<double>::infinity()},
                   {{1, 4}, 2.0}};
  EXPECT_EQ(chart_plot_values(odd, chart), (std::vector<double>{2}));

  // Ten by ten numbers: the first four rows and eight of the fifth.
  std::vector<CellValueMap::Entry> grid;
  for (std::uint32_t col = 0; col < 10; ++col)
    for (std::uint32_t row = 0; row < 10; ++row) grid.push_back({{col, row}, double(row * 10 + col)});
  const std::vector<double> first = chart_plot_values(CellValueMap::from_unsorted(grid), {"id", "t", ChartKind::Line, 0, 0, 9, 9});
  ASSERT_EQ(first.size(), 48u);
  // Index 9 is the last of row 0 and index 10 the first of row 1, so a row is finished before the
  // next begins. Rows 0 to 3 give 40 values and eight more end at 47.
  EXPECT_EQ(first[9], 9.0);
  EXPECT_EQ(first[10], 10.0);
  EXPECT_EQ(first.back(), 47.0);

  // A range as large as the grid visits only the values there are.
  EXPECT_EQ(chart_plot_values(mixed, {"id", "t", ChartKind::Line, 0, 0, kGridColumns - 1, kGridRows - 1}).size(), 5u);
}

TEST_F(AnnotationCards, PlotsColumnsAndLines) {
  // B2 holds 4 and C2 holds text, so the third chart, on C2 alone, has nothing to plot.
  set_cells(kAlpha, {{1, 1, "4", std::nullopt}, {2, 1, "text", std::nullopt}});
  add_chart(kChartIds[0], "One column", ChartKind::Column, {1, 1, 1, 1});
  add_chart(kChartIds[1], "One point", ChartKind::Line, {1, 1, 1, 1});
  add_chart(kChartIds[2], "Words", ChartKind::Column, {2, 1, 2, 1});
  frame();
  const std::vector<Rect> cards = chart_card_rects(ChromeLook(app), 3);
  // Plot areas: 86 to 160 below each card's top, inside its margins.
  auto plot = [&](std::size_t k) { return Rect{cards[k].x0 + 12, cards[k].y0 + 86, cards[k].x1 - 12, cards[k].y0 + 160}; };

  const std::vector<orvo::FillRect> bars = fills_inside(plot(0));
  ASSERT_EQ(bars.size(), 1u);  // one number: one bar, the plot's width less 4, 2 high
  // With one value the bar spans the plot less 2 at each side and sits on the bottom line, 2 high;
  // an all-equal range below gets the same height.
  EXPECT_EQ(bars[0].rect, (Rect{plot(0).x0 + 2, plot(0).y1 - 2, plot(0).x1 - 2, plot(0).y1}));
  EXPECT_EQ(bars[0].color, theme.colors.accent);
  EXPECT_EQ(lines_inside(plot(1)), 0u);  // a line needs two points
  const orvo::TextRun* none = run("Select numeric cells to plot");
  ASSERT_NE(none, nullptr);
  // The message starts at the plot's left edge, (74 − 15) / 2 = 29.5 below its top.
  EXPECT_EQ(none->origin, (orvo::Point{plot(2).x0, plot(2).y0 + (74 - 15.0) / 2.0}));
  EXPECT_EQ(none->color, theme.colors.faint_text);

  // All values equal: every bar 2 high on the bottom line.
  set_cells(kAlpha, {{1, 2, "4", std::nullopt}, {1, 3, "4", std::nullopt}});
  // Puts the first two charts again by their fixed ids, now over B2:B4, whose three cells all hold
  // 4.
  perform(PutChart{0, kAlpha, kChartIds[0], "Equal", "column", 1, 1, 1, 3});
  perform(PutChart{0, kAlpha, kChartIds[1], "Rising", "line", 1, 1, 1, 3});
  frame();
  // Three equal values give three bars of height 2, and the line chart's three points give two
  // segments.
  for (const orvo::FillRect& bar : fills_inside(plot(0))) EXPECT_EQ(bar.rect.height(), 2.0);
  EXPECT_EQ(fills_inside(plot(0)).size(), 3u);
  EXPECT_EQ(lines_inside(plot(1)), 2u);
}

TEST_F(AnnotationCards, TheCommentCardReadsItsThread) {
  // A 100-character body, longer than the card shows.
  add_thread(std::string(100, 'b'));
  frame();
  EXPECT_NE(run("B2:E2 · Maya"), nullptr);
  EXPECT_NE(run("0 replies · Resolve"), nullptr);
  // The body shows its first 56 characters, elided to the card.
  bool body_found = false;
  for (const orvo::SceneCommand& c : scene.commands())
    if (const auto* r = std::get_if<orvo::TextRun>(&c); r && r->text.starts_with("bbbb")) {
      body_found = true;
      EXPECT_LE(r->text.size(), 56u + 3u);
      // The body starts at the card's inner left, 68 + 12 = 80, and 48 below the card's top.
      EXPECT_EQ(r->origin, (orvo::Point{80, 124 + 48}));
    }
  EXPECT_TRUE(body_found);
  // The reply line's target is 44 high and ends 22 below its middle, or at
  // the chips' top (124 + 112) when that comes first.
  const CardTarget* toggle = target_of(verb::SetResolved{kThread, true});
  ASSERT_NE(toggle, nullptr);
  // The card's top is 124, and the reply line's middle is 84 plus half a caption line below it.
  // The target's bottom is that middle plus 22, capped at the chips' top, 236.
  const double bottom = std::min(124 + 84 + app.env.metrics.caption_line / 2.0 + 22, 124.0 + 112);
  // The target spans the card's inner width, from 80 to 378 − 12 = 366.
  EXPECT_EQ(toggle->rect, (Rect{80, bottom - 44, 366, bottom}));

  perform(reply_comment_action(0, kAlpha, kThread, "Tom", "Done"));
  perform(SetCommentResolved{0, kAlpha, kThread, true});
  frame();
  EXPECT_NE(run("B2:E2 · Maya · Resolved"), nullptr);
  // One reply takes the singular, and a resolved thread offers Reopen, whose target asks for
  // resolved false.
  EXPECT_NE(run("1 reply · Reopen"), nullptr);
  EXPECT_NE(target_of(verb::SetResolved{kThread, false}), nullptr);
}

TEST_F(AnnotationCards, VerbsReportWhatHappened) {
  add_chart(kChartIds[0], "Spend", ChartKind::Line, {1, 1, 3, 6});
  add_thread();
  frame();
  // The host borrows app and state for the verbs run directly below.
  ChromeHost host(app, state);

  // Open moves the cursor to the cell and names it in A1 form.
  run_annotation_verb(host, verb::Open{{1, 1}});
  EXPECT_EQ(app.grid.cursor, (CellAddress{1, 1}));
  EXPECT_EQ(app.chrome.bubble.message(), "Opened B2");

  // Reply posts at once, without a prompt.
  run_annotation_verb(host, verb::Reply{kThread});
  EXPECT_EQ(app.chrome.bubble.message(), "Replied to comment");
  ASSERT_EQ(thread().replies.size(), 1u);
  EXPECT_EQ(thread().replies[0].author, "You");
  EXPECT_EQ(thread().replies[0].body, "Thanks — noted.");
  EXPECT_FALSE(app.chrome.palette.widget.is_open());

  // A press on the reply line resolves the thread.
  frame();
  const CardTarget* toggle = target_of(verb::SetResolved{kThread, true});
  ASSERT_NE(toggle, nullptr);
  // The press goes through app.handle_event, so it reaches the target that the last frame laid
  // out.
  orvo::PointerEvent press{orvo::PointerEvent::Phase::Press, toggle->rect.center(), 1, {}, 0};
  EXPECT_TRUE(app.handle_event(state, press));
  EXPECT_TRUE(thread().resolved);
  EXPECT_EQ(app.chrome.bubble.message(), "Resolved comment");
  run_annotation_verb(host, verb::SetResolved{kThread, false});
  EXPECT_EQ(app.chrome.bubble.message(), "Reopened comment");
  // (5, 5) lies above and to the left of every card, so no target holds it.
  EXPECT_FALSE(press_card_target(host, {5, 5}));

  // The editors open the palette's prompt on the resource's "edit" action.
  run_annotation_verb(host, verb::ChartEdit{kChartIds[0]});
  EXPECT_EQ(app.chrome.bubble.message(), "Edit chart: title | type | source range");
  ASSERT_TRUE(app.chrome.palette.widget.is_open());
  const orvo::CommandEntry* prompt = app.chrome.palette.widget.argument_entry();
  ASSERT_NE(prompt, nullptr);
  // The prompt's resource joins the sheet id and the chart id after the chart prefix. Its argument
  // has chart_edit_text's form, with the source {1, 1, 3, 6} written as B2:D7.
  EXPECT_EQ(prompt->resource_id, std::string("cadrel.chart:") + kAlpha + ":" + kChartIds[0]);
  EXPECT_EQ(prompt->action_id, "edit");
  EXPECT_EQ(prompt->argument, "Spend | line | B2:D7");
  run_annotation_verb(host, verb::CommentEdit{kThread});
  EXPECT_EQ(app.chrome.bubble.message(), "Editing comment");
  ASSERT_NE(app.chrome.palette.widget.argument_entry(), nullptr);
  EXPECT_EQ(app.chrome.palette.widget.argument_entry()->argument, "Check this");

  // Refusals are reported, not announced as done.
  run_annotation_verb(host, verb::ChartDelete{"not-an-id"});
  EXPECT_EQ(app.chrome.bubble.message(), "Delete chart failed: chart identity is invalid");
  run_annotation_verb(host, verb::ChartDelete{kChartIds[0]});
  EXPECT_EQ(app.chrome.bubble.message(), "Deleted chart");
  EXPECT_TRUE(app.view.annotations->charts.empty());
  // Once the chart is deleted, the verb finds its id missing and reports that.
  run_annotation_verb(host, verb::ChartEdit{kChartIds[0]});
  EXPECT_EQ(app.chrome.bubble.message(), "Chart no longer exists");
  run_annotation_verb(host, verb::CommentDelete{kThread});
  EXPECT_EQ(app.chrome.bubble.message(), "Deleted comment");
  run_annotation_verb(host, verb::CommentEdit{kThread});
  EXPECT_EQ(app.chrome.bubble.message(), "Comment no longer exists");
  // An address with no matching action opens nothing and returns false.
  EXPECT_FALSE(open_action_prompt(host, "cadrel.chart:nothing", "x"));
}

}  // namespace
}  // namespace cadrel
