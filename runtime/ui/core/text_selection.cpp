#include "runtime/ui/text_selection.h"

#include <SDL2/SDL.h>

namespace orvo::text_selection {

namespace {

class SdlClipboard final : public Clipboard {
 public:
  void clipboard_copy(std::string_view text) override {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
      fallback_.clipboard_copy(text);
      return;
    }
    // SDL takes a C string: the text ends at its first NUL, as any
    // desktop clipboard text does.
    const std::string copy(text.substr(0, text.find('\0')));
    if (SDL_SetClipboardText(copy.c_str()) != 0) fallback_.clipboard_copy(copy);
  }

  std::optional<std::string> clipboard_paste() override {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return fallback_.clipboard_paste();
    if (SDL_HasClipboardText() != SDL_TRUE) return std::nullopt;
    char* text = SDL_GetClipboardText();
    if (text == nullptr) return std::nullopt;
    std::string answer(text);
    SDL_free(text);
    return answer;
  }

 private:
  MemoryClipboard fallback_;  // before a window opens, or when SDL refuses
};

}  // namespace

std::shared_ptr<Clipboard> system_clipboard() {
  static const std::shared_ptr<Clipboard> clipboard = std::make_shared<SdlClipboard>();
  return clipboard;
}

std::shared_ptr<Clipboard> memory_clipboard() { return std::make_shared<MemoryClipboard>(); }

}  // namespace orvo::text_selection
