// The chart and comment cards that float over the grid: up to three chart
// cards down the right of the cell area, each with its title, the chips
// "Open", "Edit", "Delete" and a small column or line plot of its source
// range, and one comment card at the top left with the sheet's first thread,
// its reply line ("1 reply · Resolve") and the chips "Reply", "Edit",
// "Open", "Delete".
//
// The frame's layout rebuilds the cards' hit areas (Cards, in the chrome's
// records) before the cards are drawn, so a press hits what was last drawn;
// run_annotation_verb performs a chip's verb on the active sheet. A verb's
// status says what happened, a refusal included ("Deleted chart", "Delete
// chart failed: ..."). Layout and drawing only look at the application
// (ChromeLook); a verb changes it only through the chrome's host. Main
// thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "app/chrome/annotation_verb.h"
#include "app/chrome/chrome_host.h"
#include "doc/document_values.h"
#include "doc/sheet_annotations.h"
#include "formula/cell_maps.h"
#include "runtime/draw/scene.h"
#include "runtime/draw/text_renderer.h"
#include "runtime/draw/theme.h"

namespace cadrel {

inline constexpr std::size_t kMaxChartCards = 3;
inline constexpr std::size_t kMaxPlotValues = 48;

// The cards' hit areas, laid out before each frame is drawn.
struct Cards {
  std::vector<CardTarget> targets;
};

// The rectangles of the chart cards that fit, top first (at most `count`, at
// most three).
std::vector<orvo::Rect> chart_card_rects(const ChromeLook& look, std::size_t count);
// The comment card's rectangle.
orvo::Rect comment_card_rect(const ChromeLook& look);

// The numbers a chart plots: the finite numbers of its source range, row by
// row and in each row column by column, at most 48. Only the cells that hold
// values are visited, so a range as large as the grid costs what its values
// cost.
std::vector<double> chart_plot_values(const CellValueMap& values, const SheetChart& chart);

// The comment card's reply line: "{n} reply|replies · Resolve|Reopen".
std::string comment_reply_line(const CommentThread& thread);
// The chart editor's current text: "title | line|column | A1:B2".
std::string chart_edit_text(const SheetChart& chart);

// Lays out the hit areas of the active sheet's cards (once the view has been
// read from the document) into `cards`: each card's chips, in drawing order,
// and the comment card's reply line before its chips.
void layout_card_targets(Cards& cards, const ChromeLook& look);
// Draws the cards of the active sheet; it changes nothing.
void draw_annotation_cards(const ChromeLook& look, orvo::Scene& scene, orvo::TextRenderer& text,
                           const orvo::Theme& theme);

// Performs a verb on the active sheet, sets the status and asks for a
// repaint; a verb that changes the document has the view read again.
void run_annotation_verb(ChromeHost& host, const AnnotationVerb& verb);

// A press on a card: performs the verb of the first target holding the
// point; false when no target does.
bool press_card_target(ChromeHost& host, orvo::Point point);

// Opens the command palette's prompt on the "edit" action of the resource
// at `address`, prefilled with `initial`; false (and nothing opened) when no
// such action exists.
bool open_action_prompt(ChromeHost& host, std::string_view address, std::string_view initial);

}  // namespace cadrel
