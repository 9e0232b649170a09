#include "app/chrome/chrome.h"

namespace cadrel {

bool popup_open(const Chrome& chrome) {
  return chrome.menus.open != kNoMenu || chrome.settings.open || chrome.tabs.menu.has_value();
}

void close_popups(Chrome& chrome) {
  chrome.menus.open = kNoMenu;
  chrome.settings.open = false;
  chrome.tabs.menu.reset();
}

}  // namespace cadrel
