#include "app/cadrel_app.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/commands/action_kind.h"
#include "app/app_fixture.h"
#include "app/frame_draw.h"
#include "runtime/base/build_pace.h"

namespace cadrel {
namespace {

using testing::kAlpha;
using testing::kBeta;

class AppInterface : public testing::AppFixture {};

TEST_F(AppInterface, ReportsDamageOnlyWhileDirty) {
  app.apply_content_layout(orvo::Rect{0, 0, 100, 50}, orvo::Point{10, 20});
  EXPECT_EQ(app.current_content_rect(), (orvo::Rect{10, 20, 110, 70}));
  std::vector<orvo::Rect> damage;
  ASSERT_TRUE(app.is_dirty());
  app.collect_damage(damage);
  EXPECT_EQ(damage, (std::vector<orvo::Rect>{orvo::Rect{10, 20, 110, 70}}));
  app.clear_dirty();
  app.collect_damage(damage);
  EXPECT_EQ(damage.size(), 1u);
  app.grid.repaint = true;  // the grid's own flag counts too
  EXPECT_TRUE(app.is_dirty());
}

TEST_F(AppInterface, AsksForFramesOnlyWhileThePillFades) {
  using Clock = orvo::StatusBubble::Clock;
  const auto in = orvo::StatusBubble::kFadeIn, hold = orvo::StatusBubble::kHold, out = orvo::StatusBubble::kFadeOut;
  app.chrome.bubble.fade.poke(Clock::now());
  EXPECT_TRUE(app.needs_frame());  // the fade-in drives frames

  // Holding: a still picture, repainted when the fade-out starts.
  const auto shown = Clock::now() - std::chrono::seconds(1);
  app.chrome.bubble.fade.poke(shown);
  app.chrome.bubble.fade.drawn_at(shown + std::chrono::milliseconds(500));
  EXPECT_FALSE(app.needs_frame());
  EXPECT_EQ(app.repaint_at(), shown + in + hold);

  // Under reduced motion: no fades, the window repaints when the pill hides.
  app.set_host_option(true);
  EXPECT_FALSE(app.needs_frame());
  EXPECT_EQ(app.repaint_at(), shown + in + hold + out);

  // The screenshot mode draws the pill at one fixed instant: a still picture,
  // whichever instant the loop runs at.
  app.set_host_option(false);
  app.env.screenshot_mode = true;
  app.chrome.bubble.fade.poke(app.status_now());
  app.chrome.bubble.fade.drawn_at(app.status_now() + in);
  EXPECT_FALSE(app.needs_frame());
  EXPECT_EQ(app.repaint_at(), std::nullopt);
}

TEST_F(AppInterface, AnswersFromTheViewCache) {
  EXPECT_EQ(app.sheet_id_at(1), kBeta);
  EXPECT_EQ(app.sheet_id_at(2), "");
  EXPECT_EQ(app.active_sheet_label()->text, "Alpha");
  app.set_host_option(true);
  EXPECT_FALSE(app.needs_frame());

  EXPECT_EQ(app.workbook_action_resources(orvo::ResourceRequest{std::nullopt, 1}).size(), 1u);
  EXPECT_TRUE(app.workbook_action_resources(orvo::ResourceRequest{std::nullopt, 0}).empty());
  EXPECT_TRUE(app.workbook_action_resources(orvo::ResourceRequest{std::string("x"), 1}).empty());

  std::vector<orvo::Resource> tree = app.sheet_action_resources(state.document);
  ASSERT_EQ(tree.size(), 1u);
  ASSERT_EQ(tree[0].children.size(), 2u);
  EXPECT_EQ(tree[0].children[0].id, std::string("cadrel.sheet:") + kAlpha);
  EXPECT_EQ(tree[0].children[1].label, "Beta");

  // A script's dumps: the tree's sheets, and the active sheet in the status.
  EXPECT_EQ(app.script_dump_names(), std::vector<std::string>{"sheets"});
  EXPECT_EQ(app.script_dump("sheets", state.document),
            std::string(R"([{"id":"cadrel.sheet:)") + kAlpha + R"(","label":"Alpha","kind":"cadrel.sheet"},)" +
                R"({"id":"cadrel.sheet:)" + kBeta + R"(","label":"Beta","kind":"cadrel.sheet"}])");
  EXPECT_EQ(app.script_dump("history", state.document), std::nullopt);
  const std::vector<orvo::NamedJson> fields = app.script_status_fields();
  ASSERT_EQ(fields.size(), 1u);
  EXPECT_EQ(fields[0].name, "active_sheet");
  EXPECT_EQ(fields[0].json, R"("Alpha")");

  set_cells(kAlpha, {CellWrite{0, 0, "5", std::string("percent")}});
  app.poll_workers(state);
  EXPECT_EQ(app.chrome.bubble.active_format, NumberFormat::percent());
}

// The application keeps the active sheet in the list across syncs and hands
// the grid what the view shows.
TEST_F(AppInterface, ViewSyncClampsTheActiveSheetWhenTheLastIsDeleted) {
  perform(AddSheet{"Gamma", testing::kGamma});
  app.active_sheet = 2;
  sync_from_document(app, state.document);
  EXPECT_EQ(app.active_sheet_label()->text, "Gamma");
  set_cells(kBeta, {CellWrite{0, 0, "beta", std::nullopt}});
  perform(DeleteSheet{2, testing::kGamma});
  EXPECT_EQ(app.active_sheet, 1u);
  EXPECT_EQ(app.grid.cell_raw_text({0, 0}), "beta");
}

TEST(AppViewSync, ADocumentWithoutSheetsShowsNothing) {
  orvo::State state;
  CadrelApp app;
  app.active_sheet = 3;
  sync_from_document(app, state.document);
  EXPECT_EQ(app.active_sheet, 0u);
  EXPECT_TRUE(app.view.sheet_names.empty());
  EXPECT_TRUE(app.grid.raw_inputs().empty());
  EXPECT_FALSE(app.active_sheet_label());
  EXPECT_EQ(app.script_status_fields().at(0).json, "null");
  EXPECT_EQ(app.script_dump("sheets", state.document), "[]");
}

TEST_F(AppInterface, TheGridAndTheActiveCellShowTheViewsFormats) {
  set_cells(kAlpha, {CellWrite{0, 0, "5", std::string("currency:EUR")},
                     CellWrite{1, 0, "=A1*2", std::string("percent")},
                     CellWrite{2, 0, "=A1*3", std::nullopt},
                     CellWrite{3, 0, "=1+1", std::nullopt}});
  EXPECT_EQ(app.grid.cell_format_at({1, 0}), NumberFormat::percent());
  EXPECT_EQ(app.grid.cell_format_at({2, 0}), NumberFormat::currency(Currency::EUR));
  EXPECT_EQ(app.grid.cell_format_at({3, 0}), NumberFormat::general());
  // The active cell's format is the one the cell is shown in, inferred or not.
  const std::pair<std::uint32_t, NumberFormat> active[] = {
      {1, NumberFormat::percent()}, {2, NumberFormat::currency(Currency::EUR)}, {3, NumberFormat::general()}};
  for (const auto& [col, format] : active) {
    app.grid.select_cell({col, 0});
    EXPECT_EQ(app.active_cell_format(), format) << col;
  }
}

// A large workbook's sheets are read on their own thread after loading: the
// veil stays up, and what is typed meanwhile waits and then lands on the
// sheet as shown, with what depends on it recalculated.
TEST(AppFirstRead, InputTypedBehindTheVeilLandsOnceTheSheetsAreShown) {
  orvo::State state;
  append_sheet_object(state.document, "Big", kAlpha);
  for (std::uint32_t row = 0; row < kBackgroundReadCells / 2; ++row) {
    write_cell_raw(state.document, 0, {0, row}, std::to_string(row + 1));
    write_cell_raw(state.document, 0, {1, row}, "=A" + std::to_string(row + 1) + "*2");
  }
  state.document.commit();
  CadrelApp app;
  app.persistence = WorkbookPersistence::disabled();
  app.poll_workers(state);
  ASSERT_TRUE(app.is_loading());
  EXPECT_TRUE(loading_veil_shown(app));
  EXPECT_TRUE(app.work_in_flight());
  for (const char* typed : {"7", "5"}) app.handle_event(state, orvo::KeyEvent{typed, true, 0, typed});
  app.handle_event(state, orvo::KeyEvent{"Enter", true, 0, {}});
  EXPECT_EQ(read_cell_raw(state.document, 0, {0, 0}), "1");  // held, not lost

  for (const auto deadline = std::chrono::steady_clock::now() + orvo::kTestPatience;
       app.is_loading() && std::chrono::steady_clock::now() < deadline;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    app.poll_workers(state);
  }
  ASSERT_FALSE(app.is_loading()) << "the sheets were never shown";
  EXPECT_FALSE(loading_veil_shown(app));
  EXPECT_EQ(read_cell_raw(state.document, 0, {0, 0}), "75");
  ASSERT_NE(app.grid.cell_value_at({1, 0}), nullptr);
  EXPECT_EQ(*app.grid.cell_value_at({1, 0}), CellValue(150.0));
  EXPECT_EQ(app.grid.cursor, (CellAddress{0, 1}));
}

}  // namespace
}  // namespace cadrel
