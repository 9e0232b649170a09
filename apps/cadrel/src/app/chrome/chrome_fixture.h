// The chrome's tests' fixture: the application over a drawn 1280 x 800
// frame, fed script input lines, with finders for the toolbar's buttons, the
// open menu's entries and the tab menu's rows, and the fills drawn over a
// rectangle.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "app/chrome/menus.h"
#include "app/chrome/sheet_tabs.h"
#include "app/frame_fixture.h"

namespace cadrel::testing {

class ChromeFixture : public FrameFixture {
 protected:
  ChromeFixture() {
    app.clipboard.system = orvo::text_selection::memory_clipboard();
    frame();
  }
  // Feeds one script line and draws the frame that follows it.
  void line(std::string_view json) {
    FrameFixture::line(json);
    frame();
  }
  void click_at(orvo::Point p, int button = 1) {
    line("{\"pointer\":\"click\",\"x\":" + std::to_string(p.x) + ",\"y\":" + std::to_string(p.y) +
         ",\"button\":" + std::to_string(button) + "}");
  }
  void click_rect(const orvo::Rect& r, int button = 1) { click_at(r.center(), button); }
  void type(std::string_view text) { line("{\"text\":\"" + std::string(text) + "\"}"); }
  void key(std::string_view name) { line("{\"key\":\"" + std::string(name) + "\"}"); }
  const ToolbarButton& button(std::string_view label) {
    auto it = std::find_if(app.chrome.toolbar.buttons.begin(), app.chrome.toolbar.buttons.end(),
                           [&](const ToolbarButton& b) { return b.label == label; });
    EXPECT_NE(it, app.chrome.toolbar.buttons.end()) << label;
    return *it;
  }
  const MenuEntry& entry(std::string_view label) {
    auto it = std::find_if(app.chrome.menus.entries.begin(), app.chrome.menus.entries.end(),
                           [&](const MenuEntry& e) { return menu_command_label(e.command) == label; });
    EXPECT_NE(it, app.chrome.menus.entries.end()) << label;
    return *it;
  }
  const TabMenuRow& tab_item(TabMenuItem::Kind kind) {
    auto it = std::find_if(app.chrome.tabs.menu_items.begin(), app.chrome.tabs.menu_items.end(),
                           [&](const TabMenuRow& r) { return r.item.kind == kind; });
    EXPECT_NE(it, app.chrome.tabs.menu_items.end());
    return *it;
  }
  std::vector<orvo::Color> fills_of(const orvo::Rect& rect) const {
    std::vector<orvo::Color> out;
    for (const orvo::SceneCommand& c : scene.commands()) {
      if (const auto* f = std::get_if<orvo::FillRect>(&c); f && f->rect == rect) out.push_back(f->color);
      if (const auto* f = std::get_if<orvo::FillRoundedRect>(&c); f && f->rect == rect) out.push_back(f->color);
    }
    return out;
  }
  std::string history_label(std::size_t from_end = 0) const {
    return state.history[state.history.size() - 1 - from_end].context.label;
  }
};

}  // namespace cadrel::testing
