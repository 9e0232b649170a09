#include "runtime/ui/sdl/sdl_clipboard.h"

#include <SDL2/SDL.h>

#include <string>

namespace orvo {

namespace {

class SdlClipboard final : public text_selection::Clipboard {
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
  text_selection::MemoryClipboard fallback_;  // before a window opens, or when SDL refuses
};

}  // namespace

std::shared_ptr<text_selection::Clipboard> make_sdl_clipboard() { return std::make_shared<SdlClipboard>(); }

}  // namespace orvo
