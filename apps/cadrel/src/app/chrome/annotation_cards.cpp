/*
 * Lays out and draws the annotation cards over the grid, and carries out what their chips stand
 * for: chart cards stacked down one side of the cell area and one card for the first comment
 * thread. layout_card_targets rebuilds Cards::targets, pairing each chip's rectangle with its
 * verb. press_card_target finds the first target under a point, and run_annotation_verb performs
 * its verb through ChromeHost. Drawing and layout share the same geometry helpers (card rects,
 * comment rows, chip cells), so a press lands on the label drawn there. Edit verbs open the
 * palette's argument prompt through open_action_prompt; the other verbs dispatch an action and
 * report the result in the status.
 */
#include "app/chrome/annotation_cards.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "actions/action_builders.h"
#include "app/chrome/chrome.h"
#include "model/unicode.h"
#include "runtime/base/overloaded.h"
#include "runtime/draw/painting.h"
#include "view/active_annotations.h"

namespace cadrel {

namespace {

using orvo::Rect;

// Vertical space between two stacked chart cards.
constexpr double kChartCardGap = 12.0;
constexpr double kChipHeight = 44.0;
constexpr double kPlotHeight = 74.0;
// The comment body is cut to this many characters first and then elided to the card's width.
constexpr std::size_t kCommentBodyChars = 56;
constexpr std::string_view kNoNumbers = "Select numeric cells to plot";

// The chips' top below a chart card's top.
double chart_chip_offset(const LayoutMetrics& m) {
  // The title is drawn at 21 below the card's top, and the chips start below its line, pulled up
  // by the chip's padding above its label. For example, with body_line 20, space_xs 4 and
  // caption_line 16 this is 20 + 21 + 4 - 14 = 31. It is never less than 26.
  return std::max(m.body_line + 21.0 + m.space_xs - (kChipHeight - m.caption_line) / 2.0, 26.0);
}

// A chart card holds its title, its chips and the plot with the same
// space below the plot as above it: 176 at the default text size, taller
// where larger text pushes the chips, and so the plot, down.
double chart_card_height(const LayoutMetrics& m) {
  // Stacks the chip offset, the chip row, a space_lg gap, the plot and an equal space_lg gap below
  // it.
  return chart_chip_offset(m) + kChipHeight + m.space_lg + kPlotHeight + m.space_lg;
}

// A card is wide enough for its chips: each chip's cell holds the longest
// label ("Delete", six characters at about 0.6 em each) with room on both
// sides, so that labels keep apart when the text is larger; at the default
// size the card's own width is more than that.
double card_width(const LayoutMetrics& m, double grid_width, double narrowest, double widest, std::size_t chips) {
  // For example, with caption_size 12 and text_scale 1 the label is 43.2 wide. With space_md 12,
  // three chips then need 3 * (43.2 + 24) + 24 = 225.6.
  const double label = 6.0 * 0.6 * static_cast<double>(m.caption_size) * m.text_scale;
  const double needed = static_cast<double>(chips) * (label + 2.0 * m.space_md) + 2.0 * m.space_md;
  // The grid width is clamped to the range from narrowest to the larger of widest and needed. The
  // upper bound is never below widest, so it stays at or above narrowest for both callers (180/300
  // and 200/310).
  return std::clamp(grid_width, narrowest, std::max(widest, needed));
}

// The rows of the comment card below its top: body, reply line, chips.
struct CommentRows {
  double body;
  double reply;
  double chips;
  double height;
};
CommentRows comment_rows(const LayoutMetrics& m) {
  CommentRows rows{};
  // Each row's offset follows the text metrics but has a floor, so that small text keeps the
  // card's proportions.
  rows.body = std::max(m.body_line + m.space_sm, 26.0) + 22.0;
  rows.reply = rows.body + std::max(m.body_line + m.space_lg, 36.0);
  rows.chips = rows.reply + std::max(m.caption_line + m.space_md, 28.0);
  // The card ends 22 below the chip row.
  rows.height = rows.chips + kChipHeight + 22.0;
  return rows;
}

std::string range_text(std::uint32_t c0, std::uint32_t r0, std::uint32_t c1, std::uint32_t r1) {
  return cell_address_text(c0, r0) + ":" + cell_address_text(c1, r1);
}

// Label order must match the order of the verbs that layout_card_targets passes for the same card,
// since both are placed by index.
constexpr std::string_view kChartChips[] = {"Open", "Edit", "Delete"};
constexpr std::string_view kCommentChips[] = {"Reply", "Edit", "Open", "Delete"};

// The chips sit in equal cells across the inner width from x0 to x1: the
// left edge of the i-th of n and their width, for the layout of the
// targets and the drawing of the labels alike.
double chip_cell_width(double x0, double x1, std::size_t n) { return (x1 - x0) / static_cast<double>(n); }
// For example, x0 10, x1 250 and n 3 give cells 80 wide. The third chip then starts at 170.
double chip_cell_x0(double x0, double cell, std::size_t i) { return x0 + cell * static_cast<double>(i); }

// Each chip's cell is the target of its verb.
void add_chip_targets(std::vector<CardTarget>& targets, double x0, double x1, double top,
                      std::vector<AnnotationVerb> verbs) {
  const double cell = chip_cell_width(x0, x1, verbs.size());
  for (std::size_t i = 0; i < verbs.size(); ++i) {
    const double cx0 = chip_cell_x0(x0, cell, i);
    // Each verb is moved into its target; the vector is taken by value for this.
    targets.push_back({{cx0, top, cx0 + cell, top + kChipHeight}, std::move(verbs[i])});
  }
}

void draw_chips(const LayoutMetrics& m, orvo::Scene& scene, orvo::TextRenderer& text, const orvo::Theme& theme,
                double x0, double x1, double top, std::span<const std::string_view> labels) {
  const double cell = chip_cell_width(x0, x1, labels.size());
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const double cx0 = chip_cell_x0(x0, cell, i);
    const double w = text.measure(labels[i], m.caption_size).width;
    // The label is centred in its cell by its measured width, and centred vertically in the chip's
    // height by the caption line.
    text.draw_text(scene, orvo::Affine::translate(cx0 + cell / 2.0 - w / 2.0, top + (kChipHeight - m.caption_line) / 2.0),
                   labels[i], m.caption_size, theme.colors.accent);
  }
}

// The inner edges of a card, where its texts and chips start and end.
double card_inner_x0(const LayoutMetrics& m, const Rect& card) { return card.x0 + m.space_md; }
double card_inner_x1(const LayoutMetrics& m, const Rect& card) { return card.x1 - m.space_md; }

// The comment card's reply line is a target across the inner width, its
// bottom half a chip below the line's middle (above the chips).
Rect reply_target(const LayoutMetrics& m, const Rect& card) {
  const CommentRows rows = comment_rows(m);
  const double reply_y = card.y0 + rows.reply;
  const double chips = card.y0 + rows.chips;
  // The min keeps the reply target's bottom at or above the chip row, so the reply line's target
  // and the chips' targets never overlap.
  const double reply_bottom = std::min(reply_y + m.caption_line / 2.0 + kChipHeight / 2.0, chips);
  return {card_inner_x0(m, card), reply_bottom - kChipHeight, card_inner_x1(m, card), reply_bottom};
}

void draw_plot(orvo::Scene& scene, const Rect& area, ChartKind kind, const std::vector<double>& values,
               orvo::Color accent) {
  // Only ever called with at least one value: draw_chart_card returns before this when there are
  // no numbers.
  const auto [lo_it, hi_it] = std::minmax_element(values.begin(), values.end());
  const double lo = *lo_it;
  // The span has a floor of 1, so equal values divide safely and all sit at the baseline. Values
  // 3, 5, 7 give span 4, and 5 is drawn half way up.
  const double span = std::max(std::abs(*hi_it - lo), 1.0);
  const double n = static_cast<double>(values.size());
  const double height = area.height();
  if (kind == ChartKind::Line) {
    // With a single value the step is 0 and the loop below draws no segment.
    const double step = values.size() < 2 ? 0.0 : area.width() / (n - 1.0);
    auto point = [&](std::size_t i) {
      return orvo::Point{area.x0 + static_cast<double>(i) * step, area.y1 - (values[i] - lo) / span * height};
    };
    for (std::size_t i = 0; i + 1 < values.size(); ++i)
      scene.stroke_line(point(i), point(i + 1), accent, orvo::Stroke::solid(2.0));
    return;
  }
  // Bars share the width in equal slots, inset 2 on each side, and are at least 2 tall so that the
  // smallest value still shows.
  const double slot = area.width() / n;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const double bar = std::max((values[i] - lo) / span * height, 2.0);
    const double x = area.x0 + static_cast<double>(i) * slot;
    scene.fill_rect({x + 2.0, area.y1 - bar, x + slot - 2.0, area.y1}, accent);
  }
}

void draw_chart_card(const LayoutMetrics& m, orvo::Scene& scene, orvo::TextRenderer& text, const orvo::Theme& theme,
                     const Rect& card, const SheetChart& chart, const CellValueMap* values) {
  const orvo::Colors& c = theme.colors;
  orvo::surface::card(scene, card, theme.card_radius, c.surface);
  const double inner0 = card_inner_x0(m, card);
  const double inner1 = card_inner_x1(m, card);
  // The title is elided to the inner width, which is treated as 0 if the card is narrower than its
  // padding.
  const std::string title = text.elide_to_width_weighted(chart.title, m.body_size, 0, std::max(inner1 - inner0, 0.0));
  text.draw_text(scene, orvo::Affine::translate(inner0, card.y0 + 21.0), title, m.body_size, c.text);

  const double chips = card.y0 + chart_chip_offset(m);
  draw_chips(m, scene, text, theme, inner0, inner1, chips, kChartChips);

  const double plot_top = chips + kChipHeight + m.space_lg;
  const Rect plot{inner0, plot_top, inner1, plot_top + kPlotHeight};
  // With no value map for the sheet, the card shows the "select numeric cells" hint instead of a
  // plot.
  const std::vector<double> numbers = values ? chart_plot_values(*values, chart) : std::vector<double>{};
  if (numbers.empty()) {
    text.draw_text(scene, orvo::Affine::translate(plot.x0, plot.y0 + (plot.height() - m.body_line) / 2.0), kNoNumbers,
                   m.body_size, c.faint_text);
    return;
  }
  draw_plot(scene, plot, chart.kind, numbers, c.accent);
}

void draw_comment_card(const ChromeLook& look, orvo::Scene& scene, orvo::TextRenderer& text, const orvo::Theme& theme,
                       const CommentThread& thread) {
  const LayoutMetrics& m = look.metrics();
  const orvo::Colors& c = theme.colors;
  const Rect card = comment_card_rect(look);
  const CommentRows rows = comment_rows(m);
  orvo::surface::card(scene, card, theme.card_radius, c.surface);
  const double inner0 = card_inner_x0(m, card);
  const double inner1 = card_inner_x1(m, card);
  const double width = std::max(inner1 - inner0, 0.0);

  // A thread on one cell is named by that cell; otherwise it is named by its range.
  const bool one_cell = thread.c0 == thread.c1 && thread.r0 == thread.r1;
  const std::string anchor =
      one_cell ? cell_address_text(thread.c0, thread.r0) : range_text(thread.c0, thread.r0, thread.c1, thread.r1);
  const std::string header = anchor + " · " + thread.author + (thread.resolved ? " · Resolved" : "");
  text.draw_text(scene, orvo::Affine::translate(inner0, card.y0 + 22.0),
                 text.elide_to_width_weighted(header, m.body_size, 0, width), m.body_size, c.text);
  const std::string body(first_chars(thread.body, kCommentBodyChars));
  text.draw_text(scene, orvo::Affine::translate(inner0, card.y0 + rows.body),
                 text.elide_to_width_weighted(body, m.body_size, 0, width), m.body_size, c.faint_text);

  const double reply_y = card.y0 + rows.reply;
  const double chips = card.y0 + rows.chips;
  text.draw_text(scene, orvo::Affine::translate(inner0, reply_y), comment_reply_line(thread), m.caption_size, c.accent);
  draw_chips(m, scene, text, theme, inner0, inner1, chips, kCommentChips);
}

// Linear search by id; null when the view has no annotations or no chart has that id.
const SheetChart* find_chart(const WorkbookView& view, std::string_view id) {
  if (!view.annotations) return nullptr;
  for (const SheetChart& chart : view.annotations->charts)
    if (chart.id == id) return &chart;
  return nullptr;
}

const CommentThread* find_thread(const WorkbookView& view, std::string_view id) {
  if (!view.annotations) return nullptr;
  for (const CommentThread& thread : view.annotations->comments)
    if (thread.id == id) return &thread;
  return nullptr;
}

// Submits the action and says what came of it: `done` when the document
// took it (the view read again), "{what} failed: {refusal}" when it did
// not (nothing changed, so nothing to read).
void submit_and_report(ChromeHost& host, const CadrelAction& action, std::string_view done, std::string_view what) {
  // On success the status shows `done`; on refusal the host shows "{what} failed: {refusal}" with
  // the error's text.
  auto result = host.dispatch(action);
  if (result) host.show_status(std::string(done));
  else host.show_refusal(what, result.error().text());
}

}  // namespace

// Cards are right-aligned space_md inside the corner's x and stacked downward from space_md below
// its y. There are at most kMaxChartCards of them, and they stop at the first card that would pass
// the grid's bottom. For example, with corner.y 40, space_md 12, height 176, gap 12 and grid
// bottom 600, tops fall at 52 and 240, while a third card (428 to 604) is dropped. Callers pair
// rect k with chart k, so only the leading charts get cards.
std::vector<Rect> chart_card_rects(const ChromeLook& look, std::size_t count) {
  const LayoutMetrics& m = look.metrics();
  const orvo::Point corner = cell_area_corner(look.grid());
  const Rect& grid = look.grid().grid_rect;
  const double width = card_width(m, grid.width(), 180.0, 300.0, std::size(kChartChips));
  const double height = chart_card_height(m);
  const double x1 = corner.x - m.space_md;
  std::vector<Rect> rects;
  for (std::size_t k = 0; k < std::min(count, kMaxChartCards); ++k) {
    const double y0 = corner.y + m.space_md + static_cast<double>(k) * (height + kChartCardGap);
    if (y0 + height > grid.y1) break;
    rects.push_back({x1 - width, y0, x1, y0 + height});
  }
  return rects;
}

// The comment card starts just right of the row headers, at the same top as the first chart card.
Rect comment_card_rect(const ChromeLook& look) {
  const LayoutMetrics& m = look.metrics();
  const GridView& cells = look.grid();
  const Rect& grid = cells.grid_rect;
  const double x0 = grid.x0 + cells.row_header_width() + m.space_md;
  const double y0 = cell_area_corner(cells).y + m.space_md;
  const double width = card_width(m, grid.width(), 200.0, 310.0, std::size(kCommentChips));
  return {x0, y0, x0 + width, y0 + comment_rows(m).height};
}

std::vector<double> chart_plot_values(const CellValueMap& values, const SheetChart& chart) {
  // The map is ordered by column, then row: gather the range's finite
  // numbers and put them in reading order (row, then column).
  struct Found {
    CellAddress cell;
    double value;
  };
  std::vector<Found> found;
  // Corners are normalised so that a range given right-to-left or bottom-to-top still matches.
  const std::uint32_t c0 = std::min(chart.c0, chart.c1), c1 = std::max(chart.c0, chart.c1);
  const std::uint32_t r0 = std::min(chart.r0, chart.r1), r1 = std::max(chart.r0, chart.r1);
  for (const auto& [cell, value] : values) {
    if (cell.col < c0 || cell.col > c1 || cell.row < r0 || cell.row > r1) continue;
    const double* number = std::get_if<double>(&value);
    // Text, errors and non-finite numbers are skipped.
    if (number && std::isfinite(*number)) found.push_back({cell, *number});
  }
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    return a.cell.row != b.cell.row ? a.cell.row < b.cell.row : a.cell.col < b.cell.col;
  });
  std::vector<double> numbers;
  // The cap applies after sorting, so the first kMaxPlotValues cells in reading order are kept.
  for (std::size_t i = 0; i < found.size() && i < kMaxPlotValues; ++i) numbers.push_back(found[i].value);
  return numbers;
}

std::string comment_reply_line(const CommentThread& thread) {
  const std::size_t n = thread.replies.size();
  // For example, one reply on an open thread reads "1 reply · Resolve".
  return std::to_string(n) + (n == 1 ? " reply · " : " replies · ") + (thread.resolved ? "Reopen" : "Resolve");
}

std::string chart_edit_text(const SheetChart& chart) {
  // Joins title, kind and range with " | ", the form the edit prompt's status hint names: title |
  // type | source range.
  return chart.title + " | " + std::string(chart_kind_text(chart.kind)) + " | " +
         range_text(chart.c0, chart.r0, chart.c1, chart.r1);
}

void layout_card_targets(Cards& cards, const ChromeLook& look) {
  std::vector<CardTarget>& targets = cards.targets;
  // Cleared first, so a view without a record or annotations leaves no stale targets from an
  // earlier layout.
  targets.clear();
  const WorkbookView& view = look.view();
  if (!view.view_record || !view.annotations) return;
  const LayoutMetrics& m = look.metrics();
  const ActiveAnnotations& notes = *view.annotations;
  const std::vector<Rect> charts = chart_card_rects(look, notes.charts.size());
  // Only charts that got a card get targets, in the same order drawing uses.
  for (std::size_t k = 0; k < charts.size(); ++k) {
    const SheetChart& chart = notes.charts[k];
    add_chip_targets(targets, card_inner_x0(m, charts[k]), card_inner_x1(m, charts[k]),
                     charts[k].y0 + chart_chip_offset(m),
                     {verb::Open{{chart.c0, chart.r0}}, verb::ChartEdit{chart.id}, verb::ChartDelete{chart.id}});
  }
  if (notes.comments.empty()) return;
  // Only the first comment thread has a card and targets.
  const CommentThread& thread = notes.comments.front();
  const Rect card = comment_card_rect(look);
  // Pressing the reply line toggles the thread's resolved state; sending a reply is the Reply
  // chip's job.
  targets.push_back({reply_target(m, card), verb::SetResolved{thread.id, !thread.resolved}});
  add_chip_targets(targets, card_inner_x0(m, card), card_inner_x1(m, card), card.y0 + comment_rows(m).chips,
                   {verb::Reply{thread.id}, verb::CommentEdit{thread.id}, verb::Open{{thread.c0, thread.r0}},
                    verb::CommentDelete{thread.id}});
}

void draw_annotation_cards(const ChromeLook& look, orvo::Scene& scene, orvo::TextRenderer& text,
                           const orvo::Theme& theme) {
  const WorkbookView& view = look.view();
  if (!view.view_record || !view.annotations) return;
  const ActiveAnnotations& notes = *view.annotations;
  // Charts are plotted from the shown sheet's values when it has a sheet; otherwise each chart
  // card shows the hint.
  const CellValueMap* values = view.view_record->sheet ? &view.view_record->sheet->values() : nullptr;
  const std::vector<Rect> cards = chart_card_rects(look, notes.charts.size());
  for (std::size_t k = 0; k < cards.size(); ++k)
    draw_chart_card(look.metrics(), scene, text, theme, cards[k], notes.charts[k], values);
  if (!notes.comments.empty()) draw_comment_card(look, scene, text, theme, notes.comments.front());
}

void run_annotation_verb(ChromeHost& host, const AnnotationVerb& verb) {
  const ChromeLook look = host.look();
  const std::uint64_t sheet = look.active_sheet();
  // Actions carry both the active sheet's index and its identity. The identity also builds the
  // prompt addresses below.
  const std::string identity = look.sheet_id_at(look.active_sheet());
  std::visit(
      orvo::Overloaded{
          [&](const verb::Open& v) {
            // Opening selects the anchor as a one-cell range.
            host.select({v.cell.col, v.cell.row, v.cell.col, v.cell.row});
            host.show_status("Opened " + cell_address_text(v.cell));
          },
          [&](const verb::ChartEdit& v) {
            // The chart is looked up again by id, because the view may have changed since the
            // targets were laid out.
            const SheetChart* chart = find_chart(look.view(), v.chart_id);
            if (!chart) {
              host.show_status("Chart no longer exists");
              return;
            }
            const bool opened =
                open_action_prompt(host, "cadrel.chart:" + identity + ":" + chart->id, chart_edit_text(*chart));
            host.show_status(opened ? "Edit chart: title | type | source range"
                                    : "Chart editor is no longer available");
          },
          [&](const verb::ChartDelete& v) {
            submit_and_report(host, DeleteChart{sheet, identity, v.chart_id}, "Deleted chart", "Delete chart");
          },
          [&](const verb::Reply& v) {
            // Replies are sent with a fixed author and text.
            submit_and_report(host, reply_comment_action(sheet, identity, v.comment_id, "You", "Thanks — noted."),
                              "Replied to comment", "Reply");
          },
          [&](const verb::CommentEdit& v) {
            const CommentThread* thread = find_thread(look.view(), v.comment_id);
            if (!thread) {
              host.show_status("Comment no longer exists");
              return;
            }
            const bool opened = open_action_prompt(host, "cadrel.comment:" + identity + ":" + thread->id, thread->body);
            host.show_status(opened ? "Editing comment" : "Comment editor is no longer available");
          },
          [&](const verb::SetResolved& v) {
            submit_and_report(host, SetCommentResolved{sheet, identity, v.comment_id, v.resolved},
                              v.resolved ? "Resolved comment" : "Reopened comment",
                              v.resolved ? "Resolve comment" : "Reopen comment");
          },
          [&](const verb::CommentDelete& v) {
            submit_and_report(host, DeleteComment{sheet, identity, v.comment_id}, "Deleted comment", "Delete comment");
          },
      },
      verb);
  // Every verb asks for a repaint, including those that only change the status.
  host.request_repaint();
}

bool press_card_target(ChromeHost& host, orvo::Point point) {
  // The first containing target wins. False lets the caller treat the press as one that missed the
  // cards.
  for (const CardTarget& target : host.chrome().cards.targets) {
    if (!target.rect.contains(point)) continue;
    run_annotation_verb(host, target.verb);
    return true;
  }
  return false;
}

bool open_action_prompt(ChromeHost& host, std::string_view address, std::string_view initial) {
  std::vector<orvo::FlatAction> flat;
  // Every resource root is flattened into one list, which is then searched linearly.
  for (const orvo::Resource& root : host.action_resources()) {
    std::vector<orvo::FlatAction> more = orvo::flatten(root);
    std::move(more.begin(), more.end(), std::back_inserter(flat));
  }
  for (const orvo::FlatAction& entry : flat) {
    if (entry.resource_id != address || entry.action.action_id != "edit") continue;
    orvo::CommandEntry command = orvo::CommandEntry::from_flat_action(entry);
    // The initial text becomes the prompt's argument, so editing starts from the current value.
    command.argument = std::string(initial);
    host.chrome().palette.widget.open_action_argument(std::move(command));
    host.request_repaint();
    return true;
  }
  return false;
}

}  // namespace cadrel
