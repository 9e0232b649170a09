#include "shot/render_shot.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "app/access_tree.h"
#include "app/chrome/annotation_cards.h"
#include "app/chrome/sheet_tabs.h"
#include "app/chrome/settings_panel.h"
#include "app/commands/action_dispatch.h"
#include "view/active_annotations.h"
#include "app/frame_draw.h"
#include "app/launch_entry.h"
#include "app/persistence_steps.h"
#include "doc/workbook_persistence.h"
#include "formula/reference_rewrite.h"
#include "grid/cell_editor.h"
#include "grid/selection.h"
#include "runtime/draw/offscreen.h"
#include "runtime/draw/painting.h"
#include "runtime/draw/text_renderer.h"
#include "runtime/draw/theme.h"
#include "runtime/file_atomic/test_dir.h"
#include "runtime/ui/core/frame_runner.h"
#include "runtime/ui/drivers/shot_frame.h"
#include "shot/shot_scenarios.h"
#include "view/active_annotations.h"

namespace cadrel {
namespace {

namespace fs = std::filesystem;

orvo::ShotRequest request(std::string scenario, orvo::WindowSize size = {1280, 800}) {
  return orvo::ShotRequest{std::nullopt, std::move(scenario), size};
}

std::vector<std::uint8_t> png_of(const std::string& scenario) {
  auto png = render_shot_png(request(scenario));
  EXPECT_TRUE(png) << (png ? "" : png.error());
  return png ? std::move(*png) : std::vector<std::uint8_t>{};
}

orvo::Rgba8 rgba(orvo::Color c) {
  return orvo::Rgba8{static_cast<std::uint8_t>(c.r * 255 + 0.5f), static_cast<std::uint8_t>(c.g * 255 + 0.5f),
                     static_cast<std::uint8_t>(c.b * 255 + 0.5f), 255};
}

orvo::PixelImage decoded(const std::vector<std::uint8_t>& png) {
  auto image = orvo::decode_png(png);
  EXPECT_TRUE(image) << (image ? "" : image.error());
  return image ? std::move(*image) : orvo::PixelImage{};
}

// The number of pixels that differ inside the rows y0 ..< y1.
std::size_t differing_pixels(const orvo::PixelImage& a, const orvo::PixelImage& b, std::uint32_t y0, std::uint32_t y1) {
  std::size_t count = 0;
  for (std::uint32_t y = y0; y < y1; ++y)
    for (std::uint32_t x = 0; x < a.width; ++x) count += a.at(x, y) == b.at(x, y) ? 0 : 1;
  return count;
}

// The pictures show dates and currencies in the user's locale: the tests
// read no settings file of the machine they run on.
class NoUserSettings : public ::testing::Environment {
 public:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("cadrel-shot-test-" + std::to_string(::getpid()));
    ::setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

 private:
  fs::path dir_;
};
const ::testing::Environment* const kNoUserSettings = ::testing::AddGlobalTestEnvironment(new NoUserSettings);

TEST(ShotScenarios, ListsTheLaunchRecordsNamesInOrder) {
  std::vector<std::string_view> names;
  for (const ShotScenario& s : shot_scenarios()) names.push_back(s.name);
  EXPECT_EQ(names, std::vector<std::string_view>(std::begin(kShotScenarios), std::end(kShotScenarios)));
  EXPECT_NE(find_shot_scenario("summary"), nullptr);
  EXPECT_EQ(find_shot_scenario("Summary"), nullptr);
  EXPECT_EQ(find_shot_scenario(""), nullptr);
  EXPECT_TRUE(launch_record([](const orvo::ShotRequest&) -> orvo::Expected<void, std::string> { return {}; })
                  .render_shot);
}

// A fresh screenshot-mode application after its first poll and the staging.
struct Staged {
  orvo::State state;
  CadrelApp app;
  explicit Staged(std::string_view name) {
    app.env.screenshot_mode = true;
    app.persistence = WorkbookPersistence::disabled();
    app.poll_workers(state);
    stage_shot_scenario(app, state, name);
  }
};

TEST(ShotScenarios, StageTheirStates) {
  EXPECT_EQ(Staged("").app.grid.cursor, (CellAddress{4, 1}));  // the sample leaves E2 active

  Staged summary("summary");
  EXPECT_EQ(selection_reference_text(summary.app.grid), "B2:B6");
  EXPECT_TRUE(summary.app.chrome.bubble.pinned);

  Staged multi("multiselect");
  ASSERT_EQ(multi.app.grid.extra_ranges.size(), 1u);
  EXPECT_EQ(normalized(multi.app.grid.extra_ranges[0]), (CellRange{1, 1, 1, 5}));
  EXPECT_EQ(selection_reference_text(multi.app.grid), "11 cells");

  Staged scrolled("scrollbars");
  EXPECT_EQ(scrolled.app.grid.scroll_x(), 540.0);
  EXPECT_EQ(scrolled.app.grid.scroll_y(), 260.0);

  Staged reduced("reducedmotion");
  EXPECT_TRUE(reduced.app.env.reduced_motion);
  EXPECT_EQ(reduced.app.chrome.bubble.message(), "Changes saved");

  EXPECT_TRUE(Staged("loading").app.env.loading_indicator);
  EXPECT_EQ(Staged("file").app.chrome.menus.open, 1);
  EXPECT_TRUE(Staged("docsettings").app.chrome.settings.open);
  EXPECT_TRUE(Staged("editing").app.grid.editor.has_value());
  EXPECT_EQ(Staged("tabmenu").app.chrome.tabs.menu, 0u);
  EXPECT_EQ(Staged("pasteformula").app.grid.cell_raw_text({5, 1}), "=SUM(C2:E2)");
  EXPECT_EQ(Staged("fillseries").app.grid.cell_raw_text({2, 20}), "Sat");
  EXPECT_TRUE(Staged("commandpalette").app.chrome.palette.widget.is_open());
}

TEST(ShotScenarios, EditorFillAndClipboardScenariosStageTheirStates) {
  Staged editing("editing");
  ASSERT_TRUE(editing.app.grid.editor);
  EXPECT_EQ(editing.app.grid.editor->text, editing.app.grid.cell_raw_text({4, 1}));

  Staged pointing("pointmode");
  ASSERT_TRUE(pointing.app.grid.editor);
  EXPECT_EQ(pointing.app.grid.editor->text, "=B2+C2");
  EXPECT_EQ(pointing.app.grid.editor->cell, (CellAddress{2, 9}));
  EXPECT_EQ(pointing.app.grid.point.start, 4u);  // C2 is still pointed
  EXPECT_FALSE(pointing.app.grid.point.drag);

  Staged selecting("fbarselect");
  ASSERT_TRUE(selecting.app.grid.editor);
  EXPECT_EQ(editor_selection_chars(selecting.app.grid), (std::pair<std::size_t, std::size_t>{5, 10}));

  Staged fill("fillseries");
  EXPECT_EQ(selection_reference_text(fill.app.grid), "B16:D21");
  EXPECT_EQ(fill.app.grid.cell_raw_text({1, 20}), "6");
  EXPECT_EQ(fill.app.grid.cell_raw_text({2, 20}), "Sat");
  EXPECT_EQ(fill.app.grid.cell_raw_text({3, 20}), "Task 6");

  Staged paste("pasteformula");
  const std::string e2 = paste.app.grid.cell_raw_text({4, 1});
  ASSERT_TRUE(e2.starts_with('='));
  EXPECT_EQ(paste.app.grid.cell_raw_text({5, 1}), offset_formula_references(e2, 1, 0));
  EXPECT_EQ(selection_reference_text(paste.app.grid), "F2");
  EXPECT_EQ(paste.app.chrome.bubble.message(), "Pasted into F2");
}

// The bubble speaks of the cell the scenario left active, not of E2 (a
// currency cell) that the sample set-up left active before it.
TEST(ShotScenarios, TheBubbleShowsTheStagedActiveCellsFormat) {
  Staged fill("fillseries");
  EXPECT_EQ(fill.app.chrome.bubble.active_format.kind, FormatKind::Text);  // D21 holds "Task 6"
  EXPECT_EQ(status_bubble_text(fill.app.chrome.bubble, ChromeLook(fill.app)),
            "Filled D16:D21    ·    Sum 21.00    Avg 3.50    Count 6");
  Staged pointing("pointmode");
  EXPECT_EQ(pointing.app.chrome.bubble.active_format, NumberFormat{});  // C10 is empty
  EXPECT_EQ(status_bubble_text(pointing.app.chrome.bubble, ChromeLook(pointing.app)), "");
}

// A staged application laid out and drawn once at 1280 x 800.
void draw_once(CadrelApp& app) {
  const orvo::Theme theme = orvo::launch::shot_theme();
  orvo::TextRenderer text;
  const orvo::FrameContext frame{theme, text, 1.0, app.status_now(), app.env.reduced_motion, true};
  app.build_layout(frame);
  app.apply_content_layout({0, 0, 1280, 800}, {0, 0});
  app.layout_widgets(frame);
  orvo::Scene scene;
  app.draw(scene, frame);
}

const orvo::AccessNode* find_node(const orvo::AccessNode& node, std::string_view label) {
  if (node.label == label) return &node;
  for (const orvo::AccessNode& child : node.children)
    if (const orvo::AccessNode* found = find_node(child, label)) return found;
  return nullptr;
}

void collect_ids(const orvo::AccessNode& node, std::vector<std::string>& ids) {
  if (!node.id.empty()) ids.push_back(node.id);
  for (const orvo::AccessNode& child : node.children) collect_ids(child, ids);
}

TEST(ShotScenarios, TheSampleWorkbookAsAssistiveToolsAndSearchSeeIt) {
  Staged staged("docsettings");
  draw_once(staged.app);
  EXPECT_EQ(settings_footer_text(ChromeLook(staged.app)), "Applies to this workbook. Active cell: Currency (USD)");
  EXPECT_EQ(staged.app.chrome.settings.rect.x0, 420.0);
  EXPECT_EQ(staged.app.chrome.settings.rect.x1, 860.0);
  const std::optional<orvo::AccessNode> tree = staged.app.access_tree();
  ASSERT_TRUE(tree);
  const orvo::AccessNode* e2 = find_node(*tree, "E2");
  ASSERT_NE(e2, nullptr);
  EXPECT_EQ(e2->value, "$3,600.00 (input: =SUM(B2:D2))");
  EXPECT_TRUE(e2->focused);
  EXPECT_EQ(staged.app.view.search.catalog->stats().entries, 95u);
}

// Every id the tree lists either acts or answers false; none takes the
// application down, whatever state the earlier ones left.
TEST(ShotScenarios, EveryListedIdCanBeActivated) {
  Staged staged("charts");
  draw_once(staged.app);
  std::vector<std::string> ids;
  collect_ids(*staged.app.access_tree(), ids);
  EXPECT_GT(ids.size(), 20u);
  std::size_t handled = 0;
  for (const std::string& id : ids) {
    Staged fresh("charts");
    draw_once(fresh.app);
    handled += fresh.app.activate_control(fresh.state, id, {}) ? 1 : 0;
    draw_once(fresh.app);
    handled += staged.app.activate_control(staged.state, id, {orvo::InvocationKind::Press, std::nullopt}) ? 1 : 0;
    draw_once(staged.app);
  }
  EXPECT_GT(handled, ids.size() / 2);
}

TEST(ShotScenarios, AnnotationDemoIsTheSameEveryTime) {
  for (const char* name : {"charts", "comments"}) {
    Staged staged(name);
    ASSERT_TRUE(staged.app.view.annotations) << name;
    const ActiveAnnotations& notes = *staged.app.view.annotations;
    ASSERT_EQ(notes.charts.size(), 2u);
    EXPECT_EQ(notes.charts[0].title, "Quarterly spend");  // fixed identities: a fixed order
    EXPECT_EQ(notes.charts[1].title, "Monthly trend");
    ASSERT_EQ(notes.comments.size(), 1u);
    EXPECT_TRUE(notes.comments[0].resolved);
    EXPECT_EQ(notes.comments[0].replies.size(), 1u);
    EXPECT_EQ(staged.app.chrome.bubble.message(), "2 charts and 1 resolved comment thread added");
  }
}

TEST(RenderShot, WritesNothingWithoutAPath) {
  std::ostringstream out;
  EXPECT_TRUE(render_shot(request("summary"), out));
  EXPECT_EQ(out.str(), "");
}

TEST(RenderShot, RefusesSizesOutsideTheLimits) {
  for (orvo::WindowSize size : {orvo::WindowSize{0, 800}, orvo::WindowSize{1280, 0}, orvo::WindowSize{16385, 10},
                                orvo::WindowSize{10, 99999}}) {
    auto png = render_shot_png(request("", size));
    ASSERT_FALSE(png) << size.width << "x" << size.height;
    EXPECT_EQ(png.error().rfind("Cadrel screenshot failed: ", 0), 0u) << png.error();
  }
  EXPECT_TRUE(render_shot_png(request("", {1, 1})));
  auto refused = render_shot_png(request("", {16385, 800}));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Cadrel screenshot failed: the size 16385x800 is outside 1 to 16384 pixels per side");
}

class RenderShotFile : public orvo::file_atomic::testing::TestDir {};

TEST_F(RenderShotFile, WritesAPngOfTheDefaultSizeAtomically) {
  const fs::path path = dir() / "new" / "dir" / "shot.png";
  orvo::ShotRequest r = request("summary");
  r.output = path;
  std::ostringstream out;
  ASSERT_TRUE(render_shot(r, out));
  EXPECT_EQ(out.str(), "cadrel: wrote shot to " + path.string() + "\n");
  std::ifstream file(path, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const orvo::PixelImage image = decoded(bytes);
  EXPECT_EQ(image.width, 1280u);
  EXPECT_EQ(image.height, 800u);

  // A path that cannot be replaced (a directory stands there) fails and keeps what is there.
  fs::create_directories(dir() / "taken.png" / "inside");
  r.output = dir() / "taken.png";
  auto failed = render_shot(r, out);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().rfind("Cadrel screenshot failed: cannot write ", 0), 0u) << failed.error();
  EXPECT_TRUE(fs::is_directory(dir() / "taken.png" / "inside"));

  // A refused size writes nothing: an earlier file stays as it was.
  put(dir() / "old.png", "earlier");
  r.output = dir() / "old.png";
  r.size = {0, 800};
  ASSERT_FALSE(render_shot(r, out));
  EXPECT_EQ(contents(dir() / "old.png"), "earlier");
}

TEST(RenderShot, EveryScenarioGivesTheSameBytesTwice) {
  EXPECT_EQ(png_of(""), png_of(""));
  for (const ShotScenario& scenario : shot_scenarios()) {
    const std::string name(scenario.name);
    EXPECT_EQ(png_of(name), png_of(name)) << name;
  }
  // The annotation demo's ids are fixed, so its cards keep their order.
  EXPECT_EQ(png_of("charts"), png_of("comments"));
}

TEST(RenderShot, UnknownOrMiscasedNamesGiveThePlainView) {
  const std::vector<std::uint8_t> plain = png_of("");
  EXPECT_EQ(png_of("Summary"), plain);
  EXPECT_EQ(png_of("no such scenario"), plain);
  EXPECT_NE(png_of("summary"), plain);
}

TEST(RenderShot, LoadingVeilsOnlyTheGrid) {
  const orvo::PixelImage plain = decoded(png_of(""));
  const orvo::PixelImage loading = decoded(png_of("loading"));
  EXPECT_EQ(differing_pixels(plain, loading, 0, 84), 0u);     // toolbar and formula row
  EXPECT_EQ(differing_pixels(plain, loading, 762, 800), 0u);  // tab strip
  EXPECT_GT(differing_pixels(plain, loading, 84, 762), 10000u);
}

TEST(RenderShot, PixelProbes) {
  const orvo::PixelImage plain = decoded(png_of(""));
  const orvo::Theme theme;
  EXPECT_EQ(plain.at(1000, 20), rgba(theme.colors.surface));      // the toolbar's ground
  EXPECT_EQ(plain.at(1000, 60), rgba(theme.colors.surface));      // inside the formula field
  EXPECT_EQ(plain.at(1200, 780), rgba(theme.colors.surface));     // the tab strip
  EXPECT_EQ(plain.at(1170, 600), rgba(theme.colors.background));  // an empty cell
  EXPECT_EQ(plain.at(20, 100), rgba(theme.colors.surface));       // the corner box
  EXPECT_EQ(plain.at(1272, 757), rgba(theme.colors.surface));     // the square between the scrollbars

  // The scrolled view moves both thumbs away from the start of their tracks.
  const orvo::PixelImage scrolled = decoded(png_of("scrollbars"));
  EXPECT_EQ(plain.at(60, 754), rgba(theme.colors.scrollbar_thumb));
  EXPECT_EQ(scrolled.at(60, 754), rgba(theme.colors.surface));
  EXPECT_EQ(plain.at(1272, 116), rgba(theme.colors.scrollbar_thumb));
  EXPECT_EQ(scrolled.at(1272, 116), rgba(theme.colors.surface));
}

// Text in a script DejaVu Sans lacks (the test machine has a font covering
// CJK) is drawn in its cell: the cell holds ink, not only its background.
TEST(RenderShot, CellsShowTextDejaVuSansLacks) {
  orvo::State state;
  CadrelApp app;
  app.env.screenshot_mode = true;
  app.persistence = WorkbookPersistence::disabled();
  const CellAddress cell{7, 9};  // H10, empty in the sample workbook
  const std::string text = "\u65E5\u672C\u8A9E";  // 日本語
  auto png = orvo::shot_frame_png(app, state, {1280, 800}, [&] {
    const std::vector<PendingCellWrite> writes = {{cell, text, std::nullopt}};
    EXPECT_TRUE(commit_cell_writes(app, state, writes));
    return orvo::ShotStaged{app.env.reduced_motion, app.status_now()};
  });
  ASSERT_TRUE(png) << png.error();
  ASSERT_EQ(app.grid.cell_raw_text(cell), text);
  const orvo::PixelImage image = decoded(*png);
  const orvo::Rect r = app.grid.cell_rect(cell);  // in the frame's pixels
  const orvo::Rgba8 background = rgba(orvo::Theme{}.colors.background);
  std::size_t ink = 0;
  for (auto y = static_cast<std::uint32_t>(r.y0 + 2); y < static_cast<std::uint32_t>(r.y1 - 2); ++y)
    for (auto x = static_cast<std::uint32_t>(r.x0 + 2); x < static_cast<std::uint32_t>(r.x1 - 2); ++x)
      ink += image.at(x, y) == background ? 0 : 1;
  EXPECT_GT(ink, 30u);
}

// The colour picker's swatches are painted in exactly the tab colours.
TEST(RenderShot, TabMenuSwatchesAreTheTabColours) {
  const orvo::PixelImage image = decoded(png_of("tabmenu"));
  for (std::uint32_t index = 0; index < 6; ++index) {
    const orvo::Rgba8 want = rgba(tab_palette_color(index));
    std::size_t exact = 0;
    for (std::uint32_t y = 0; y < image.height; ++y)
      for (std::uint32_t x = 0; x < image.width; ++x) exact += image.at(x, y) == want ? 1 : 0;
    EXPECT_GE(exact, 16u * 16u) << "swatch " << index;  // the 20 x 20 swatch inside its rounded corners
  }
}

// One frame of a screenshot-mode application with the sample workbook,
// staged by `stage` after its first poll, drawn as the window draws it on a
// display of scale 1: a frame of `size` logical pixels with the text at
// `text_scale` (GDK_SCALE=2 doubles the text, not the frame).
struct StagedFrame {
  orvo::State state;
  CadrelApp app;
  orvo::PixelImage image;

  using Stage = std::function<void(CadrelApp&, orvo::State&)>;
  // `then` runs after a first frame was laid out (as a pointer does).
  StagedFrame(orvo::WindowSize size, float text_scale, const Stage& stage, const Stage& then = {}) {
    app.env.screenshot_mode = true;
    app.persistence = WorkbookPersistence::disabled();
    orvo::Theme theme = orvo::launch::shot_theme();
    theme.ui_scale = text_scale;
    orvo::TextRenderer text;
    text.set_text_scale(text_scale);
    orvo::FrameRunner runner(app, state, theme, text, {.reduced_motion = true, .screenshot = true});
    runner.poll();
    stage(app, state);
    const orvo::Rect root{0.0, 0.0, static_cast<double>(size.width), static_cast<double>(size.height)};
    // Twice: the first frame measures the text, the second lays out with it.
    runner.paint({root, app.status_now(), true});
    if (then) then(app, state);
    runner.paint({root, app.status_now(), true});
    auto renderer = orvo::OffscreenRenderer::create(size.width, size.height, 1.0);
    EXPECT_TRUE(renderer);
    if (!renderer) return;
    EXPECT_TRUE(renderer->render_resilient(runner.scene(), theme.colors.background));
    auto png = renderer->encode_png();
    EXPECT_TRUE(png);
    if (png) image = decoded(*png);
    if (const char* dump = std::getenv("CADREL_TEST_DUMP"); dump && png)
      std::ofstream(std::string(dump) + std::to_string(size.width) + "x" + std::to_string(size.height) + ".png",
                    std::ios::binary)
          .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
  }
  // Pixels in `r` (frame coordinates, clamped to the image) of colour `c`.
  std::size_t count(orvo::Rect r, orvo::Rgba8 c) const {
    std::size_t n = 0;
    const auto x0 = static_cast<std::uint32_t>(std::max(r.x0, 0.0)), y0 = static_cast<std::uint32_t>(std::max(r.y0, 0.0));
    const auto x1 = static_cast<std::uint32_t>(std::clamp(r.x1, 0.0, double(image.width)));
    const auto y1 = static_cast<std::uint32_t>(std::clamp(r.y1, 0.0, double(image.height)));
    for (std::uint32_t y = y0; y < y1; ++y)
      for (std::uint32_t x = x0; x < x1; ++x) n += image.at(x, y) == c ? 1 : 0;
    return n;
  }
};

// With the tab strip scrolled to its middle, the add button stands alone:
// no tab is drawn under it or in the gap before it, and tabs still show
// left of it.
TEST(RenderShot, TheAddButtonStandsClearOfScrolledTabs) {
  StagedFrame frame(
      {1280, 800}, 1.0f,
      [](CadrelApp& app, orvo::State& state) {
        ChromeHost host(app, state);
        for (int i = 0; i < 40; ++i) add_sheet(host);
        switch_to_sheet(host, 0);
      },
      [](CadrelApp& app, orvo::State& state) {
        orvo::PointerEvent wheel;
        wheel.position = app.chrome.tabs.strip_rect.center();
        wheel.wheel = {1500.0, 0.0};
        wheel.phase = orvo::PointerEvent::Phase::Wheel;
        ChromeHost host(app, state);
        ASSERT_TRUE(tab_strip_wheel(host, wheel));
      });
  const SheetTabs& tabs = frame.app.chrome.tabs;
  ASSERT_TRUE(tabs.scroll.overflows);
  ASSERT_GT(tabs.scroll.offset, 0.0);
  ASSERT_LT(tabs.scroll.offset, tabs.rects.back().rect.x1 + tabs.scroll.offset - tabs.scroll.area.x1);
  const orvo::Rect add = tabs.new_sheet_rect;
  // A clear gap before the button holds no tab, and an edge down its middle
  // sets the button apart from the tab cut at the end.
  const orvo::Theme theme;
  EXPECT_GE(add.x0 - tabs.scroll.area.x1, 12.0);
  const orvo::Rect gap{tabs.scroll.area.x1, add.y0, add.x0, add.y1};
  EXPECT_EQ(frame.count(gap, rgba(theme.colors.muted_text)), 0u);
  EXPECT_EQ(frame.count(gap, rgba(theme.colors.text)), 0u);
  EXPECT_GE(frame.count(gap, rgba(orvo::surface::edge_on(theme.colors.surface))), static_cast<std::size_t>(add.height()) - 1);
}

// In a window of 360 x 240 the header highlight of a selection that runs
// past the cells in view ends where the cells do: not over the vertical
// scrollbar's end of the column header, not beside the horizontal
// scrollbar, not on the tab strip.
TEST(RenderShot, HeaderHighlightsStayOffTheScrollbarsAndTabs) {
  StagedFrame frame({360, 240}, 1.0f, [](CadrelApp& app, orvo::State&) {
    select_range(app.grid, {0, 0, 5, 40});  // A1:F41, past both edges
  });
  const GridView& grid = frame.app.grid;
  const orvo::Rect g = grid.grid_rect, vp = grid.cell_viewport();
  ASSERT_LT(vp.x1, grid.row_header_extent() + grid.column_left(5));  // F starts past the cells in view
  ASSERT_LT(vp.y1, grid.column_header_extent() + grid.row_top(40));
  // The highlight's colour, read inside column A's header and row 1's.
  const orvo::Rgba8 column_lit = frame.image.at(static_cast<std::uint32_t>(vp.x0 + 3), static_cast<std::uint32_t>(g.y0 + 3));
  const orvo::Rgba8 row_lit = frame.image.at(static_cast<std::uint32_t>(g.x0 + 3), static_cast<std::uint32_t>(vp.y0 + 3));
  ASSERT_NE(column_lit, rgba(orvo::Theme{}.colors.surface));
  ASSERT_NE(row_lit, rgba(orvo::Theme{}.colors.surface));
  const orvo::Rect above_scrollbar{vp.x1, g.y0, g.x1, grid.column_header_extent()};
  const orvo::Rect beside_scrollbar{g.x0, vp.y1, grid.row_header_extent(), g.y1};
  const orvo::Rect& strip = frame.app.chrome.tabs.strip_rect;
  for (const orvo::Rgba8 lit : {column_lit, row_lit}) {
    EXPECT_EQ(frame.count(above_scrollbar, lit), 0u);
    EXPECT_EQ(frame.count(beside_scrollbar, lit), 0u);
    EXPECT_EQ(frame.count(strip, lit), 0u);
  }
}

// Whether a pixel is the accent's blue (the plot's line and the chips'
// labels), anti-aliased edges included; grid lines, texts and the
// selection's pale tint are not.
bool accent_ink(orvo::Rgba8 p) { return p.b > p.r + 100; }

// With the text twice its size (GDK_SCALE=2 on a display of scale 1) a
// chart card still holds its plot, and the comment card's chip labels keep
// clear space between them (they came within 15 pixels of touching).
TEST(RenderShot, CardsHoldTheirContentAtTwiceTheTextSize) {
  StagedFrame frame({1280, 800}, 2.0f,
                    [](CadrelApp& app, orvo::State& state) { stage_shot_scenario(app, state, "charts"); });
  const CadrelApp& app = frame.app;
  ASSERT_TRUE(app.view.annotations);
  const std::vector<orvo::Rect> cards = chart_card_rects(ChromeLook(app), app.view.annotations->charts.size());
  ASSERT_FALSE(cards.empty());
  for (const orvo::Rect& card : cards) {
    std::size_t inside = 0, below = 0;
    for (auto y = static_cast<std::uint32_t>(card.y0); y < static_cast<std::uint32_t>(card.y1 + 10.0); ++y)
      for (auto x = static_cast<std::uint32_t>(card.x0); x < static_cast<std::uint32_t>(card.x1); ++x)
        (y < card.y1 ? inside : below) += accent_ink(frame.image.at(x, y)) ? 1 : 0;
    EXPECT_GT(inside, 100u);  // the chips and the plot
    EXPECT_EQ(below, 0u) << "the plot runs past the card's bottom edge at y " << card.y1;
  }

  // The comment's four chips: their labels' ink, column by column across
  // the chip row, falls in four groups with clear space between.
  ASSERT_FALSE(app.view.annotations->comments.empty());
  const std::vector<CardTarget>& targets = app.chrome.cards.targets;
  ASSERT_GE(targets.size(), 4u);
  const orvo::Rect first = targets[targets.size() - 4].rect, last = targets.back().rect;
  std::vector<bool> inked;
  for (auto x = static_cast<std::uint32_t>(first.x0); x < static_cast<std::uint32_t>(last.x1); ++x) {
    bool any = false;
    for (auto y = static_cast<std::uint32_t>(first.y0); y < static_cast<std::uint32_t>(first.y1); ++y)
      any = any || accent_ink(frame.image.at(x, y));
    inked.push_back(any);
  }
  std::vector<std::size_t> gaps;  // blank runs between inked columns, at least 6 wide
  std::size_t groups = 0, blank = 0;
  bool seen = false;
  for (bool ink : inked) {
    if (!ink) {
      ++blank;
      continue;
    }
    if (!seen || blank >= 6) ++groups;
    if (seen && blank >= 6) gaps.push_back(blank);
    seen = true;
    blank = 0;
  }
  EXPECT_EQ(groups, 4u);
  for (std::size_t gap : gaps) EXPECT_GE(gap, 20u);
  // Wider cards still leave each other alone.
  for (const orvo::Rect& card : cards) EXPECT_TRUE(card.intersect(comment_card_rect(ChromeLook(app))).is_empty());
}

// Goldens: a few whole pictures, compared with a small tolerance per
// channel. CADREL_UPDATE_GOLDENS=1 rewrites them from the current build
// (scripts/update-goldens); nothing rewrites them otherwise.
TEST(RenderShot, MatchesTheGoldens) {
  const bool update = std::getenv("CADREL_UPDATE_GOLDENS") && std::string(std::getenv("CADREL_UPDATE_GOLDENS")) == "1";
  constexpr int kTolerance = 8;
  for (const char* scenario : {"plain", "summary", "multiselect", "loading", "scrollbars", "error", "docsettings",
                               "editing", "pointmode", "fbarselect", "fillseries", "pasteformula", "conflict",
                               "reducedmotion", "charts", "comments", "file", "format", "more", "tabmenu",
                               "commandpalette"}) {
    const std::string name = scenario;
    const std::vector<std::uint8_t> png = png_of(name == "plain" ? "" : name);
    const fs::path golden = fs::path(CADREL_SHOT_GOLDENS) / (name + ".png");
    if (update) {
      std::ofstream(golden, std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                    static_cast<std::streamsize>(png.size()));
      continue;
    }
    std::ifstream file(golden, std::ios::binary);
    ASSERT_TRUE(file) << "missing golden " << golden << "; run scripts/update-goldens";
    const std::vector<std::uint8_t> expected_png((std::istreambuf_iterator<char>(file)),
                                                 std::istreambuf_iterator<char>());
    const orvo::PixelImage expected = decoded(expected_png);
    const orvo::PixelImage actual = decoded(png);
    ASSERT_EQ(actual.width, expected.width) << name;
    ASSERT_EQ(actual.height, expected.height) << name;
    std::size_t off = 0;
    for (std::uint32_t y = 0; y < actual.height; ++y)
      for (std::uint32_t x = 0; x < actual.width; ++x) {
        const orvo::Rgba8 a = actual.at(x, y), e = expected.at(x, y);
        if (std::abs(a.r - e.r) > kTolerance || std::abs(a.g - e.g) > kTolerance || std::abs(a.b - e.b) > kTolerance ||
            std::abs(a.a - e.a) > kTolerance)
          ++off;
      }
    EXPECT_EQ(off, 0u) << name << ": " << off << " pixels differ from " << golden;
  }
}

}  // namespace
}  // namespace cadrel
