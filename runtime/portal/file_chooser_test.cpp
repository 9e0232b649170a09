#include "runtime/portal/file_chooser.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>

#include "runtime/base/build_pace.h"
#include "runtime/base/scoped_env.h"

namespace orvo::portal {
namespace {

using namespace std::chrono_literals;

// Answers what it was told and remembers the request and its thread's name.
class FakeChooser final : public FileChooser {
 public:
  explicit FakeChooser(PickAnswer answer) : answer_(std::move(answer)) {}
  PickAnswer pick(const PickRequest& request) const override {
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    std::lock_guard lock(mutex_);
    seen_ = request;
    thread_ = name;
    return answer_;
  }
  PickRequest seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  std::string thread() const {
    std::lock_guard lock(mutex_);
    return thread_;
  }

 private:
  PickAnswer answer_;
  mutable std::mutex mutex_;
  mutable PickRequest seen_;
  mutable std::string thread_;
};

TEST(FileChooser, SendAnswersOnceFromANamedThread) {
  auto chooser = std::make_shared<FakeChooser>(PickedPath{"/home/u/data.csv"});
  PendingPick pending = PickRequest::open("Import spreadsheet", "Import")
                            .thread_name("cadrel-portal-import")
                            .filter(FileFilter::make("CSV").glob("*.csv"))
                            .all_files()
                            .send(chooser);
  auto answer = pending.recv_for(orvo::kTestPatience);
  ASSERT_TRUE(std::holds_alternative<PickAnswer>(answer));
  const PickAnswer& picked = std::get<PickAnswer>(answer);
  ASSERT_TRUE(std::holds_alternative<PickedPath>(picked));
  EXPECT_EQ(std::get<PickedPath>(picked).path, "/home/u/data.csv");
  EXPECT_TRUE(std::holds_alternative<ChannelDisconnected>(pending.try_recv()));

  EXPECT_EQ(chooser->thread(), "cadrel-portal-i");  // Linux keeps 15 bytes
  PickRequest seen = chooser->seen();
  EXPECT_EQ(seen.mode, PickMode::Open);
  EXPECT_EQ(seen.title, "Import spreadsheet");
  ASSERT_EQ(seen.filters.size(), 1u);
  EXPECT_EQ(seen.filters[0].globs, std::vector<std::string>{"*.csv"});
  EXPECT_TRUE(seen.all_files_choice);
}

TEST(FileChooser, ZenityGetsAnArgumentListNeverAShellLine) {
  PickRequest save = PickRequest::save("Export spreadsheet", "Export", "$(rm -rf ~) 'q\".xlsx")
                         .filter(FileFilter::make("Excel workbook").glob("*.xlsx"));
  EXPECT_EQ(zenity_arguments(save),
            (std::vector<std::string>{"zenity", "--file-selection", "--title=Export spreadsheet", "--save",
                                      "--confirm-overwrite", "--filename=$(rm -rf ~) 'q\".xlsx",
                                      "--file-filter=Excel workbook | *.xlsx"}));
  PickRequest open = PickRequest::open("Import spreadsheet", "Import").filter(FileFilter::make("CSV").glob("*.csv")).all_files();
  EXPECT_EQ(zenity_arguments(open),
            (std::vector<std::string>{"zenity", "--file-selection", "--title=Import spreadsheet",
                                      "--file-filter=CSV | *.csv", "--file-filter=All files | *"}));
}

// Sets an environment variable for one scope.
TEST(FileChooser, WithoutPortalOrZenityTheAnswerSaysSo) {
  ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/orvo-test-bus");
  ScopedEnv path("PATH", "/nonexistent/orvo-test-bin");
  PickAnswer answer = system_file_chooser()->pick(PickRequest::open("Import spreadsheet", "Import"));
  ASSERT_TRUE(std::holds_alternative<PickFailed>(answer));
  EXPECT_EQ(std::get<PickFailed>(answer).message,
            "no file chooser is available (neither the desktop portal nor zenity answered)");
}

// zenity's exit 1 is both Cancel and its own failure: a stand-in for it on
// an otherwise empty PATH, with no session bus so no portal answers.
TEST(FileChooser, ZenityCancelIsToldFromZenityFailing) {
  struct Case {
    const char* what;
    const char* body;  // the stand-in's shell body
    const char* answer;  // "path:...", "cancelled" or "failed:<text the message holds>"
  };
  const Case cases[] = {
      {"Cancel pressed", "exit 1", "cancelled"},
      // GTK's note on a dialog without a parent comes with every closing.
      {"Cancel with GTK's informational note",
       "echo 'Gtk-Message: 12:00:00.000: GtkDialog mapped without a transient parent. This is discouraged.' >&2; exit 1",
       "cancelled"},
      {"no display", "echo '(zenity:42): Gtk-WARNING **: 12:00:00.000: cannot open display: :9' >&2; exit 1",
       "failed:zenity failed: (zenity:42): Gtk-WARNING **: 12:00:00.000: cannot open display: :9 (exit status 1)"},
      {"other exit without a word", "exit 5", "failed:zenity failed (exit status 5)"},
      {"ended by a signal", "kill -9 $$", "failed:zenity failed (ended by signal 9)"},
      {"a chosen file, GTK's note beside it",
       "echo 'Gtk-Message: note' >&2; printf '/home/u/My data.csv\\n'; exit 0", "path:/home/u/My data.csv"},
  };
  const std::filesystem::path bin =
      std::filesystem::temp_directory_path() / ("orvo-zenity-" + std::to_string(::getpid()));
  std::filesystem::create_directories(bin);
  ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/orvo-test-bus");
  ScopedEnv path("PATH", bin.string());
  for (const Case& c : cases) {
    {
      std::ofstream script(bin / "zenity", std::ios::trunc);
      script << "#!/bin/sh\n" << c.body << "\n";
    }
    std::filesystem::permissions(bin / "zenity", std::filesystem::perms::owner_all);
    const PickAnswer answer = system_file_chooser()->pick(PickRequest::open("Import spreadsheet", "Import"));
    const std::string expected = c.answer;
    if (expected == "cancelled") {
      EXPECT_TRUE(std::holds_alternative<PickCancelled>(answer)) << c.what;
    } else if (expected.starts_with("path:")) {
      ASSERT_TRUE(std::holds_alternative<PickedPath>(answer)) << c.what;
      EXPECT_EQ(std::get<PickedPath>(answer).path, expected.substr(5)) << c.what;
    } else {
      ASSERT_TRUE(std::holds_alternative<PickFailed>(answer)) << c.what;
      EXPECT_EQ(std::get<PickFailed>(answer).message, expected.substr(7)) << c.what;
    }
  }
  std::filesystem::remove_all(bin);
}

}  // namespace
}  // namespace orvo::portal
