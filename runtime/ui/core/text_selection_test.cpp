#include "runtime/ui/core/text_selection.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace orvo::text_selection {
namespace {

// Stands in for the desktop's clipboard a window lends.
class DesktopStandIn final : public Clipboard {
 public:
  void clipboard_copy(std::string_view text) override { text_ = "desktop:" + std::string(text); }
  std::optional<std::string> clipboard_paste() override { return text_; }

 private:
  std::optional<std::string> text_;
};

// Without a window the system clipboard keeps the text in the process; once a
// window lends the desktop's clipboard, copies and pastes go there, through
// the same clipboard object the application took at its start.
TEST(SystemClipboard, KeepsTextInTheProcessUntilAWindowLendsTheDesktops) {
  std::shared_ptr<Clipboard> taken_at_start = system_clipboard();
  EXPECT_EQ(taken_at_start->clipboard_paste(), std::nullopt);
  taken_at_start->clipboard_copy("before");
  EXPECT_EQ(system_clipboard()->clipboard_paste(), "before");

  auto desktop = std::make_shared<DesktopStandIn>();
  install_desktop_clipboard(desktop);
  EXPECT_EQ(taken_at_start->clipboard_paste(), std::nullopt);
  taken_at_start->clipboard_copy("after");
  EXPECT_EQ(desktop->clipboard_paste(), "desktop:after");
  EXPECT_EQ(system_clipboard()->clipboard_paste(), "desktop:after");
}

}  // namespace
}  // namespace orvo::text_selection
