/*
 * Checks desktop_settings_from against a table of values. It then runs the watch on schemas
 * compiled into a scratch directory. One directory lacks the interface schema and must yield the
 * defaults. The other has it; its values are changed through a second GSettings object and must
 * reach current, take_change and the callback.
 */
#include "runtime/ui/desktop/desktop_settings.h"

#include <gtest/gtest.h>

#include <gio/gio.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

#include "runtime/base/build_pace.h"
#include "runtime/file_atomic/test_dir.h"

namespace orvo {
namespace {

TEST(DesktopSettings, FromValues) {
  struct Case {
    const char* what;
    DesktopValues values;
    DesktopSettings expected;
  };
  // Each case names itself; the defaults are motion on and scale 1. In "past the zoom's range",
  // 3.0 times 2 gives 6, which is clamped to 4.
  const Case cases[] = {
      {"nothing said", {}, {false, 1.0}},
      {"animations off", {false, std::nullopt, std::nullopt}, {true, 1.0}},
      {"animations on", {true, std::nullopt, std::nullopt}, {false, 1.0}},
      {"large text", {std::nullopt, 1.5, std::nullopt}, {false, 1.5}},
      {"GDK_SCALE alone", {std::nullopt, std::nullopt, "2"}, {false, 2.0}},
      {"both multiply", {std::nullopt, 1.25, "2"}, {false, 2.5}},
      {"past the zoom's range", {std::nullopt, 3.0, "2"}, {false, 4.0}},
      {"below it", {std::nullopt, 0.25, std::nullopt}, {false, 0.5}},
      // Values that say nothing usable leave the default.
      {"GDK_SCALE not whole", {std::nullopt, 1.5, "1.5"}, {false, 1.5}},
      {"GDK_SCALE zero", {std::nullopt, std::nullopt, "0"}, {false, 1.0}},
      {"GDK_SCALE empty", {std::nullopt, std::nullopt, ""}, {false, 1.0}},
      {"GDK_SCALE negative", {std::nullopt, std::nullopt, "-2"}, {false, 1.0}},
      {"GDK_SCALE with junk", {std::nullopt, std::nullopt, "2x"}, {false, 1.0}},
      {"factor zero", {std::nullopt, 0.0, std::nullopt}, {false, 1.0}},
      {"factor negative", {std::nullopt, -1.5, std::nullopt}, {false, 1.0}},
      {"factor NaN", {std::nullopt, std::nan(""), std::nullopt}, {false, 1.0}},
      {"factor infinite", {std::nullopt, HUGE_VAL, std::nullopt}, {false, 1.0}},
  };
  // The case name is streamed so a failure names its row.
  for (const Case& c : cases) EXPECT_EQ(desktop_settings_from(c.values), c.expected) << c.what;
}

// A compiled schema directory holding the two keys of the desktop's
// interface schema (or, with `with_schema` false, another schema only).
class DesktopSchema : public file_atomic::testing::TestDir {
 protected:
  // Runs once before the suite's cases and before any GSettings object exists, so the backend
  // choice applies to every one of them.
  static void SetUpTestSuite() {
    // Changes made in this process reach every settings object through the
    // shared in-memory backend, never the user's own settings.
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
  }

  std::string compile(bool with_schema) {
    // Separate subdirectories keep each compile to its own XML file.
    const std::filesystem::path out = dir() / (with_schema ? "with" : "without");
    std::filesystem::create_directories(out);
    std::ofstream(out / "test.gschema.xml") << (with_schema ? R"(<schemalist>
  <schema id="org.gnome.desktop.interface" path="/org/gnome/desktop/interface/">
    <key name="enable-animations" type="b"><default>true</default></key>
    <key name="text-scaling-factor" type="d"><default>1.0</default></key>
  </schema>
</schemalist>)"
                                                            : R"(<schemalist>
  <schema id="org.example.other" path="/org/example/other/">
    <key name="flag" type="b"><default>true</default></key>
  </schema>
</schemalist>)");
    // glib-compile-schemas writes gschemas.compiled into that directory; the path is quoted and
    // its error output dropped.
    const std::string command = "glib-compile-schemas '" + out.string() + "' 2>/dev/null";
    // Any failure, whether a missing tool or a compile error, gives an empty path, and callers
    // skip.
    if (std::system(command.c_str()) != 0) return {};
    return out.string();
  }
};

TEST_F(DesktopSchema, AMissingSchemaGivesTheDefaults) {
  const std::string schemas = compile(false);
  if (schemas.empty()) GTEST_SKIP() << "glib-compile-schemas is not installed";
  // No callback is given; the GDK_SCALE text still counts while the interface schema is absent,
  // and the thread ends after its first look.
  auto watch = DesktopSettingsWatch::start({}, std::string("2"), schemas);
  EXPECT_EQ(watch->current(), (DesktopSettings{false, 2.0}));  // GDK_SCALE still counts
  // With nothing followed, no change ever arrives.
  EXPECT_FALSE(watch->take_change());
  // A directory that is not there at all.
  auto none = DesktopSettingsWatch::start({}, std::nullopt, (dir() / "absent").string());
  EXPECT_EQ(none->current(), DesktopSettings{});
}

TEST_F(DesktopSchema, ReadsTheSettingsAndFollowsTheirChanges) {
  const std::string schemas = compile(true);
  if (schemas.empty()) GTEST_SKIP() << "glib-compile-schemas is not installed";
  // A second GSettings object on the same compiled schema; through the shared memory backend its
  // writes reach the watch's own object.
  GSettingsSchemaSource* source = g_settings_schema_source_new_from_directory(schemas.c_str(), nullptr, FALSE, nullptr);
  ASSERT_NE(source, nullptr);
  GSettingsSchema* schema = g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", FALSE);
  ASSERT_NE(schema, nullptr);
  GSettings* desktop = g_settings_new_full(schema, nullptr, nullptr);
  // Set before start so the first reading already sees them.
  g_settings_set_boolean(desktop, "enable-animations", FALSE);
  g_settings_set_double(desktop, "text-scaling-factor", 1.5);

  std::mutex mutex;
  std::condition_variable told;
  int notices = 0;
  // Runs on the watch thread: it counts notices under the mutex and wakes the waiting case.
  auto watch = DesktopSettingsWatch::start(
      [&] {
        std::lock_guard lock(mutex);
        ++notices;
        told.notify_all();
      },
      std::nullopt, schemas);
  EXPECT_EQ(watch->current(), (DesktopSettings{true, 1.5}));
  // The first reading is not reported as a change.
  EXPECT_FALSE(watch->take_change());

  g_settings_set_double(desktop, "text-scaling-factor", 1.25);
  {
    std::unique_lock lock(mutex);
    // ASSERT stops the case rather than reading a change not yet delivered; the wait is bounded.
    ASSERT_TRUE(told.wait_for(lock, orvo::kTestPatience, [&] { return notices > 0; }));
  }
  EXPECT_EQ(watch->take_change(), (DesktopSettings{true, 1.25}));
  EXPECT_FALSE(watch->take_change());  // taken once

  g_settings_set_boolean(desktop, "enable-animations", TRUE);
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(told.wait_for(lock, orvo::kTestPatience, [&] { return notices > 1; }));
  }
  // The scale from the earlier change stays; only motion flips.
  EXPECT_EQ(watch->take_change(), (DesktopSettings{false, 1.25}));

  // Reset before the unrefs so the watch thread and its GSettings object are gone before the
  // objects made here.
  watch.reset();  // stops and joins the thread
  g_object_unref(desktop);
  g_settings_schema_unref(schema);
  g_settings_schema_source_unref(source);
}

}  // namespace
}  // namespace orvo
