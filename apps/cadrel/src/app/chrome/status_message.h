// The status bubble: the one place the application talks to the user (the
// last operation's message and, while numbers are selected, their summary),
// drawn as a pill at the grid's bottom right. Its fading is the runtime's
// orvo::StatusBubble; its text, placement, hover and drawing are here.
//
// The application's chrome owns one StatusBubbleState (Chrome::bubble),
// which holds the status message too. The poll refreshes the text and shows
// the bubble again when it changed or a message was set again; the frame
// lays it out (placement, the instant it is looked at, hover, opacity)
// before anything is drawn, and drawing only reads that. Each reads the rest
// of the application through a look (chrome_host.h); the calls that change
// the bubble take its record beside the look. Main thread only; nothing
// fails.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "grid/selection_summary.h"
#include "model/number_format.h"
#include "runtime/draw/scene.h"
#include "runtime/draw/text_renderer.h"
#include "runtime/draw/theme.h"
#include "runtime/ui/core/status_bubble.h"

namespace cadrel {

class ChromeLook;

// The bubble's record. It keeps the status message, the last operation's
// words, to itself: every part of the application says something through
// show_status or show_refusal, each call one telling, counted, so that a
// message said again in the same words (a second identical refusal) shows
// the bubble again: to the user an operation that says nothing did nothing.
class StatusBubbleState {
 public:
  void show_status(std::string text) {
    message_ = std::move(text);
    ++told_;
  }
  // "{what} failed: {refusal}", the one form every refusal takes.
  void show_refusal(std::string_view what, std::string_view refusal);
  const std::string& message() const { return message_; }
  // How many times a message was set.
  std::uint64_t told() const { return told_; }

  SelectionSummary summary;
  NumberFormat active_format;  // the active cell's, refreshed by the poll
  std::string text;  // the text last given to the bubble
  std::uint64_t shown_told = 0;  // told() when the bubble was last shown for it
  orvo::StatusBubble fade;
  bool pinned = false;  // set by poke_status: the bubble stays shown
  // Laid out for the frame about to be drawn.
  std::string shown;  // the text it shows
  std::optional<orvo::Rect> rect;
  float opacity = 0.0f;

 private:
  std::string message_ = "Ready";
  std::uint64_t told_ = 0;
};

// The bubble's text for the current message, selection and values (the
// selection summary), the empty text for none; cached between calls.
const std::string& status_bubble_text(StatusBubbleState& bubble, const ChromeLook& look);
// Recomputes the bubble's text (only when its inputs changed) and shows the
// bubble again when the text changed to a non-empty one, or a message was
// set since the last showing, even in the same words.
void refresh_status_bubble(StatusBubbleState& bubble, const ChromeLook& look);
// Pins the bubble and shows it again (the screenshot scenes).
void poke_status(StatusBubbleState& bubble, const ChromeLook& look);

// The bubble's rectangle for `text`, none without a text.
std::optional<orvo::Rect> status_bubble_rect(const ChromeLook& look, std::string_view text,
                                             orvo::TextRenderer& renderer);
// Places the bubble for the frame looked at on `now`: the instant it is
// drawn for, its text and rectangle, its hover (pinned, or the pointer in
// the band around it) and its opacity (shown or not under reduced motion).
void layout_status_bubble(StatusBubbleState& bubble, const ChromeLook& look, orvo::TextRenderer& renderer,
                          orvo::StatusBubble::Clock::time_point now);
void draw_status_bubble(const ChromeLook& look, orvo::Scene& scene, orvo::TextRenderer& renderer,
                        const orvo::Theme& theme);

}  // namespace cadrel
