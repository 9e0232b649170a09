// The plain-text clipboard: the desktop's clipboard, or one held in memory
// (tests, headless scripts and the screenshot mode, which must never touch
// the user's clipboard).
//
// The system clipboard answers through the desktop's clipboard once the
// window has lent it one (install_desktop_clipboard; the window's is SDL's,
// sdl/sdl_clipboard.h) and otherwise keeps the text in the process, so a
// headless run behaves like one with a window. Main thread only (the
// desktop's clipboard is).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace orvo::text_selection {

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  virtual void clipboard_copy(std::string_view text) = 0;
  // The clipboard's text; nothing when it holds none (or no text).
  virtual std::optional<std::string> clipboard_paste() = 0;
};

class MemoryClipboard final : public Clipboard {
 public:
  void clipboard_copy(std::string_view text) override { text_ = std::string(text); }
  std::optional<std::string> clipboard_paste() override { return text_; }

 private:
  std::optional<std::string> text_;
};

// The desktop's clipboard (one per process).
std::shared_ptr<Clipboard> system_clipboard();
// Lends the system clipboard the desktop's clipboard for the rest of the
// process; the window calls it before it opens.
void install_desktop_clipboard(std::shared_ptr<Clipboard> desktop);
std::shared_ptr<Clipboard> memory_clipboard();

}  // namespace orvo::text_selection
