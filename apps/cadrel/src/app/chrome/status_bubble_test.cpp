// The status bubble: a message told again in the same words shows it
// again, the pill's place above the scrollbar and its fading, and the hover
// band that keeps it.
#include "app/chrome/status_message.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "actions/cell_write_check.h"
#include "app/frame_fixture.h"
#include "runtime/ui/core/text_selection.h"

namespace cadrel {
namespace {

using orvo::Rect;

// The application laid out in a 1280 x 800 window over a memory clipboard,
// fed script lines; a frame is drawn only where a test asks for one.
class StatusBubbleTest : public testing::FrameFixture {
 protected:
  StatusBubbleTest() {
    app.clipboard.system = memory;
    app.apply_content_layout({0, 0, 1280, 800}, {});
  }

  std::shared_ptr<orvo::text_selection::MemoryClipboard> memory =
      std::make_shared<orvo::text_selection::MemoryClipboard>();
};

// Every call is one telling, the same words too, and a refusal names what
// failed and why.
TEST(StatusBubbleState, CountsEachTellingAndSaysWhatFailed) {
  StatusBubbleState bubble;
  EXPECT_EQ(bubble.message(), "Ready");
  const std::uint64_t before = bubble.told();
  bubble.show_status("Copied");
  bubble.show_status("Copied");
  EXPECT_EQ(bubble.message(), "Copied");
  EXPECT_EQ(bubble.told(), before + 2);
  bubble.show_refusal("Paste", "too many cells in one action");
  EXPECT_EQ(bubble.message(), "Paste failed: too many cells in one action");
  EXPECT_EQ(bubble.told(), before + 3);
}

// A refusal repeated in the same words is shown again each time, and so is
// any message said again: to the user a Ctrl+V that shows nothing did
// nothing. The bubble has faded between the two (its showing is moved back
// past its hold); an idle poll in between shows nothing.
TEST_F(StatusBubbleTest, ARefusalRepeatedInTheSameWordsIsShownEachTime) {
  using Clock = orvo::StatusBubble::Clock;
  std::string lines;
  for (std::size_t i = 0; i <= kMaxWritesPerAction; ++i) lines += "1\n";
  memory->clipboard_copy(lines);
  app.grid.select_cell({1, 1});
  auto faded = [&] {
    app.chrome.bubble.fade.poke(Clock::now() - std::chrono::seconds(60));
    return !app.chrome.bubble.fade.is_visible(Clock::now());
  };
  for (int press = 1; press <= 2; ++press) {
    ASSERT_TRUE(faded()) << "press " << press;
    line(R"({"key":"Ctrl+v"})");
    app.poll_workers(state);
    EXPECT_EQ(app.chrome.bubble.message(), "too many cells in one action") << "press " << press;
    EXPECT_TRUE(app.chrome.bubble.fade.is_visible(Clock::now())) << "press " << press;
    // Polls without a new message leave the faded bubble alone.
    ASSERT_TRUE(faded());
    app.poll_workers(state);
    EXPECT_FALSE(app.chrome.bubble.fade.is_visible(Clock::now())) << "press " << press;
  }
  // A message said twice through a command, too.
  for (int press = 1; press <= 2; ++press) {
    ASSERT_TRUE(faded());
    line(R"({"key":"Ctrl+c"})");
    app.poll_workers(state);
    EXPECT_TRUE(app.chrome.bubble.fade.is_visible(Clock::now())) << "copy " << press;
  }
}

TEST_F(StatusBubbleTest, PlacesTheStatusPillAboveTheScrollbar) {
  app.chrome.bubble.show_status("Changes saved");
  app.poll_workers(state);
  ASSERT_EQ(app.chrome.bubble.text, "Changes saved");
  now = orvo::StatusBubble::Clock::now() + orvo::StatusBubble::kFadeIn;  // fully faded in
  frame();
  const std::optional<Rect> pill = status_bubble_rect(ChromeLook(app), app.chrome.bubble.text, text);
  ASSERT_TRUE(pill);
  EXPECT_EQ(pill->x1, 1268.0);
  EXPECT_EQ(pill->y1, 762.0 - 16.0 - 8.0);
  EXPECT_GE(pill->height(), 15.0 + 16.0);
  const orvo::TextRun* r = run("Changes saved");
  ASSERT_NE(r, nullptr);
  bool layered = false;
  for (const auto& c : scene.commands())
    if (const auto* clip = std::get_if<orvo::PushClip>(&c); clip && clip->rect == pill->grown(12, 14))
      layered = clip->opacity == 1.0f;
  EXPECT_TRUE(layered);
  // The drawing marks the instant it showed: the next repaint is the fade-out's start.
  const auto planned = app.repaint_at();
  ASSERT_TRUE(planned);
  EXPECT_GT(*planned, now);
  EXPECT_LE(*planned, now + orvo::StatusBubble::kHold);

  // Long after the bubble faded nothing is drawn; with reduced motion it shows or hides at once.
  now += std::chrono::seconds(10);
  frame();
  EXPECT_EQ(run("Changes saved"), nullptr);
  app.set_host_option(true);
  app.chrome.bubble.show_status("Changes saved again");
  app.poll_workers(state);
  now = orvo::StatusBubble::Clock::now();
  frame();  // just after it was shown, already at full opacity
  ASSERT_NE(run("Changes saved again"), nullptr);
  for (const auto& c : scene.commands()) {
    if (const auto* clip = std::get_if<orvo::PushClip>(&c)) {
      EXPECT_EQ(clip->opacity, 1.0f);
    }
  }
}

TEST_F(StatusBubbleTest, KeepsThePillWhileThePointerIsNearIt) {
  app.chrome.bubble.show_status("Copied");
  app.poll_workers(state);
  now = orvo::StatusBubble::Clock::now() + std::chrono::seconds(60);  // long after it faded
  frame();
  ASSERT_EQ(run("Copied"), nullptr);
  const Rect pill = *status_bubble_rect(ChromeLook(app), app.chrome.bubble.text, text);
  struct Row {
    orvo::Point pointer;
    bool shown;
  };
  const Row rows[] = {
      {{pill.x0 - 40, pill.y0 - 24}, true},     // the band's top-left corner
      {{1279, 761}, true},                      // its bottom-right, just above the tabs
      {{pill.x0 - 41, pill.y0}, false},         // left of the band
      {{pill.x1, pill.y0 - 25}, false},         // above it
      {{pill.x1, 762}, false},                  // on the tab strip
  };
  for (const Row& row : rows) {
    app.grid.last_pointer = row.pointer;
    frame();  // the hover is taken at this frame's instant (ending one restarts the hold)
    now += std::chrono::seconds(10);  // past that whole hold
    frame();
    EXPECT_EQ(run("Copied") != nullptr, row.shown) << row.pointer.x << ", " << row.pointer.y;
  }
}

}  // namespace
}  // namespace cadrel
