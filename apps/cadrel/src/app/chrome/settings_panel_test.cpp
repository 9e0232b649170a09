#include "app/chrome/settings_panel.h"

#include <gtest/gtest.h>

#include "app/frame_fixture.h"
#include "doc/document_settings.h"

namespace cadrel {
namespace {

using orvo::Rect;
using testing::kAlpha;

class SettingsPanel : public testing::FrameFixture {
 protected:
  void open(double width = 1280, double height = 800) {
    ChromeHost host(app, state);
    open_settings_panel(host);
    frame(width, height);
  }
  const SettingsChip& chip(std::string_view label, SettingsRow row) const {
    for (const SettingsChip& c : app.chrome.settings.chips)
      if (c.row == row && settings_chip_label(c.value) == label) return c;
    ADD_FAILURE() << "no chip " << label;
    return app.chrome.settings.chips.front();
  }
  void press(std::string_view label, SettingsRow row) {
    ChromeHost host(app, state);
    press_settings_panel(host, chip(label, row).rect.center());
    frame();
  }
};

TEST_F(SettingsPanel, LaysOutCentredRowsOfChips) {
  open();
  EXPECT_EQ(app.chrome.settings.rect.x0, 420.0);
  EXPECT_EQ(app.chrome.settings.rect.x1, 860.0);
  ASSERT_EQ(app.chrome.settings.chips.size(), 10u + 5u + 3u);
  // The first row starts 65.5 below the panel's top; every chip is 26 high.
  EXPECT_DOUBLE_EQ(app.chrome.settings.row_tops[0] - app.chrome.settings.rect.y0, 24 + 17.5 + 24);
  for (const SettingsChip& c : app.chrome.settings.chips) EXPECT_EQ(c.rect.height(), 26.0);
  EXPECT_DOUBLE_EQ((app.chrome.settings.rect.y0 + app.chrome.settings.rect.y1) / 2.0, 400.0);

  // A content area 320 wide gives a panel 300 wide, still centred.
  open(320, 800);
  EXPECT_DOUBLE_EQ(app.chrome.settings.rect.width(), 300.0);
  EXPECT_DOUBLE_EQ(app.chrome.settings.rect.x0, 10.0);
  // Its currency row wraps onto lines that start where its first chip does,
  // and the date row starts 16 below the last of them.
  const double xs = chip("Default", SettingsRow::Currency).rect.x0;
  double last_line = 0.0;
  for (const SettingsChip& c : app.chrome.settings.chips) {
    if (c.row != SettingsRow::Currency) continue;
    EXPECT_LE(c.rect.x1, app.chrome.settings.rect.x1 - 24 + 1e-9);
    if (c.rect.y0 > app.chrome.settings.row_tops[0]) {
      if (c.rect.y0 > last_line) {
        EXPECT_EQ(c.rect.x0, xs) << settings_chip_label(c.value);
      }
      last_line = std::max(last_line, c.rect.y0);
    }
  }
  EXPECT_GT(last_line, app.chrome.settings.row_tops[0] + 26 + 8);
  EXPECT_DOUBLE_EQ(app.chrome.settings.row_tops[1], last_line + 26 + 16);

  // Closed: no chips.
  app.chrome.settings.open = false;
  frame();
  EXPECT_TRUE(app.chrome.settings.chips.empty());
}

TEST_F(SettingsPanel, ChipsSendAllThreeSettings) {
  perform(SetDocSettings{std::nullopt, std::nullopt, TimeFormat::H12});
  open();
  press("EUR", SettingsRow::Currency);
  EXPECT_EQ(doc_settings_read(state.document), (DocSettings{Currency::EUR, std::nullopt, TimeFormat::H12}));
  EXPECT_TRUE(app.chrome.settings.open);
  EXPECT_EQ(app.chrome.bubble.message(), "Updated document settings");
  EXPECT_TRUE(settings_chip_selected(app.view.doc_settings, chip("EUR", SettingsRow::Currency)));
  EXPECT_FALSE(settings_chip_selected(app.view.doc_settings, chip("Default", SettingsRow::Currency)));
  EXPECT_TRUE(settings_chip_selected(app.view.doc_settings, chip("Default", SettingsRow::Date)));
  // The selected chip is drawn on the accent with its label in on_accent.
  const orvo::TextRun* eur = run("EUR");
  ASSERT_NE(eur, nullptr);
  EXPECT_EQ(eur->color, theme.colors.on_accent());

  press("Long", SettingsRow::Date);
  press("Default", SettingsRow::Time);
  EXPECT_EQ(doc_settings_read(state.document), (DocSettings{Currency::EUR, DateFormat::Long, std::nullopt}));
}

TEST_F(SettingsPanel, PressesInsideKeepItOpenAndOutsideCloseIt) {
  open();
  const auto changes = state.document.change_count();
  ChromeHost host(app, state);
  press_settings_panel(host, {app.chrome.settings.rect.x0 + 30, app.chrome.settings.rect.y0 + 30});  // the title
  EXPECT_TRUE(app.chrome.settings.open);
  // Through the input routing: a press outside closes the panel and is
  // consumed, so the grid does not move its cursor.
  orvo::PointerEvent outside{orvo::PointerEvent::Phase::Press, {300, 300}, 1, {}, 0};
  EXPECT_TRUE(app.handle_event(state, outside));
  EXPECT_FALSE(app.chrome.settings.open);
  EXPECT_EQ(state.document.change_count(), changes);
  EXPECT_EQ(app.grid.cursor, (CellAddress{0, 0}));  // the press went no further
}

TEST_F(SettingsPanel, FooterNamesTheActiveCellsFormat) {
  set_cells(kAlpha, {{0, 0, "5", std::string("currency:EUR")}});
  app.poll_workers(state);
  open();
  EXPECT_NE(run("Applies to this workbook. Active cell: Currency (EUR)"), nullptr);
  EXPECT_NE(run("Document settings"), nullptr);
  EXPECT_EQ(run("Document settings")->style.weight, 3);
}

}  // namespace
}  // namespace cadrel
