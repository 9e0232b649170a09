#include "runtime/ui/drivers/shot_frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/draw/offscreen.h"
#include "runtime/file_atomic/file_ops.h"
#include "runtime/file_atomic/test_dir.h"
#include "runtime/ui/core/frame_runner.h"

namespace orvo {
namespace {

// Paints its content rectangle blue with a red 10 x 10 square at (20, 30),
// recording the order of the calls it gets.
class SquareApp final : public AppInterface {
 public:
  void poll_workers(State&) override { calls.push_back("poll"); }
  void build_layout(const FrameContext& frame) override {
    calls.push_back("layout");
    screenshot = frame.screenshot;
    reduced_motion = frame.reduced_motion;
    now = frame.now;
  }
  void apply_content_layout(Rect root, Point offset) override {
    calls.push_back("content");
    content = root.moved(offset);
  }
  void layout_widgets(const FrameContext&) override { calls.push_back("widgets"); }
  void draw(Scene& scene, const FrameContext&) const override {
    calls.push_back("draw");
    scene.fill_rect(content, Color::hex(0x0000ff));
    scene.fill_rect(Rect{20, 30, 30, 40}, Color::hex(0xff0000));
  }

  mutable std::vector<std::string> calls;  // the drawing, which is const, records its call too
  Rect content;
  bool screenshot = false;
  bool reduced_motion = false;
  FrameClock::time_point now;
};

using ShotFrame = file_atomic::testing::TestDir;

TEST_F(ShotFrame, RunsTheFrameWithStagingAndWritesThePng) {
  SquareApp app;
  State state;
  const FrameClock::time_point fixed = FrameClock::time_point() + std::chrono::hours(5);
  std::filesystem::path out = dir() / "new" / "dir" / "shot.png";  // parents are created
  auto done = render_shot_frame(app, state, ShotRequest{out, "", WindowSize{64, 48}},
                                [&] {
                                  app.calls.push_back("stage");
                                  return ShotStaged{true, fixed};
                                });
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(app.calls, (std::vector<std::string>{"poll", "stage", "layout", "content", "widgets", "draw"}));
  EXPECT_TRUE(app.screenshot);
  EXPECT_TRUE(app.reduced_motion);  // as the staging left it
  EXPECT_EQ(app.now, fixed);        // the staging's instant, not the clock
  EXPECT_EQ(app.content, (Rect{0, 0, 64, 48}));

  auto bytes = file_atomic::read_file(out, std::size_t{1} << 30);
  ASSERT_TRUE(bytes);
  auto image = decode_png(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
  ASSERT_TRUE(image) << image.error();
  EXPECT_EQ(image->width, 64u);
  EXPECT_EQ(image->height, 48u);
  EXPECT_EQ(image->at(25, 35), (Rgba8{255, 0, 0, 255}));
  EXPECT_EQ(image->at(5, 5), (Rgba8{0, 0, 255, 255}));
  EXPECT_EQ(entries_of(out.parent_path()), std::vector<std::string>{"shot.png"});  // no temporary left
}

TEST_F(ShotFrame, AFailedWriteIsReportedAndKeepsTheEarlierFile) {
  SquareApp app;
  State state;
  // The destination is a directory holding a file: the rename cannot replace it.
  std::filesystem::path out = dir() / "shot.png";
  std::filesystem::create_directory(out);
  put(out / "earlier", "kept");
  auto done = render_shot_frame(app, state, ShotRequest{out, "", WindowSize{16, 16}}, {});
  ASSERT_FALSE(done);
  EXPECT_NE(done.error().find("cannot write"), std::string::npos) << done.error();
  EXPECT_EQ(contents(out / "earlier"), "kept");
  EXPECT_EQ(entries(), std::vector<std::string>{"shot.png"});  // the temporary file was removed

  // A parent that is a regular file cannot be created.
  put(dir() / "file", "x");
  EXPECT_FALSE(render_shot_frame(app, state, ShotRequest{dir() / "file" / "shot.png", "", WindowSize{16, 16}}, {}));
}

TEST_F(ShotFrame, RefusesSizesBeforeRunningAndSkipsWithoutAPath) {
  SquareApp app;
  State state;
  EXPECT_FALSE(render_shot_frame(app, state, ShotRequest{dir() / "a.png", "", WindowSize{0, 10}}, {}));
  EXPECT_FALSE(render_shot_frame(app, state, ShotRequest{dir() / "a.png", "", WindowSize{16385, 10}}, {}));
  EXPECT_TRUE(render_shot_frame(app, state, ShotRequest{std::nullopt, "", WindowSize{10, 10}}, {}));
  EXPECT_TRUE(app.calls.empty());
  EXPECT_TRUE(entries().empty());
}

}  // namespace
}  // namespace orvo
