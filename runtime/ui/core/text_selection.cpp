/*
 * Keeps one process-wide clipboard, created on first use, that forwards to the desktop's clipboard
 * once one is installed and otherwise keeps the text in memory. system_clipboard hands out that
 * same object each time, so holders taken earlier follow the switch.
 */
#include "runtime/ui/core/text_selection.h"

#include <utility>

namespace orvo::text_selection {

namespace {

class SystemClipboard final : public Clipboard {
 public:
  void clipboard_copy(std::string_view text) override {
    // Once a desktop clipboard is installed, the text held in memory is no longer read.
    if (desktop_) {
      desktop_->clipboard_copy(text);
      return;
    }
    memory_.clipboard_copy(text);
  }

  std::optional<std::string> clipboard_paste() override {
    return desktop_ ? desktop_->clipboard_paste() : memory_.clipboard_paste();
  }

  // A later call replaces the earlier desktop clipboard; passing null falls back to memory.
  void install(std::shared_ptr<Clipboard> desktop) { desktop_ = std::move(desktop); }

 private:
  std::shared_ptr<Clipboard> desktop_;  // none until a window lends one
  MemoryClipboard memory_;
};

const std::shared_ptr<SystemClipboard>& system_instance() {
  // A function-local static is built once, on first call.
  static const std::shared_ptr<SystemClipboard> clipboard = std::make_shared<SystemClipboard>();
  return clipboard;
}

}  // namespace

std::shared_ptr<Clipboard> system_clipboard() { return system_instance(); }

void install_desktop_clipboard(std::shared_ptr<Clipboard> desktop) { system_instance()->install(std::move(desktop)); }

// A new, unshared clipboard on each call.
std::shared_ptr<Clipboard> memory_clipboard() { return std::make_shared<MemoryClipboard>(); }

}  // namespace orvo::text_selection
