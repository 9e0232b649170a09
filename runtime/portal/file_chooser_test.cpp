/*
 * Tests the file chooser at three levels: send with a fake chooser that records what it saw,
 * zenity's argument list and the reading of a zenity run's end, and the whole system chooser with
 * no session bus and a PATH that holds either nothing or a shell script named zenity. The fake
 * answers a fixed PickAnswer and keeps the request and the calling thread's name under a mutex, as
 * pick runs on the request's thread while the test reads from its own. expect_answer compares an
 * answer with a short text form and checks a failure's length and that it has no line break.
 */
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
    // Linux thread names are at most 15 bytes plus a NUL, so 16 bytes hold any name.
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
  // The members are mutable because pick is const but must record what it saw.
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
  // recv_for answers a variant that holds the PickAnswer only when one came within the wait.
  auto answer = pending.recv_for(orvo::kTestPatience);
  ASSERT_TRUE(std::holds_alternative<PickAnswer>(answer));
  const PickAnswer& picked = std::get<PickAnswer>(answer);
  ASSERT_TRUE(std::holds_alternative<PickedPath>(picked));
  EXPECT_EQ(std::get<PickedPath>(picked).path, "/home/u/data.csv");
  // After the single answer the sender is gone, so a second receive reports a disconnected channel
  // rather than waiting.
  EXPECT_TRUE(std::holds_alternative<ChannelDisconnected>(pending.try_recv()));

  // "cadrel-portal-import" is cut to its first 15 bytes, "cadrel-portal-i".
  EXPECT_EQ(chooser->thread(), "cadrel-portal-i");  // Linux keeps 15 bytes
  PickRequest seen = chooser->seen();
  EXPECT_EQ(seen.mode, PickMode::Open);
  EXPECT_EQ(seen.title, "Import spreadsheet");
  ASSERT_EQ(seen.filters.size(), 1u);
  EXPECT_EQ(seen.filters[0].globs, std::vector<std::string>{"*.csv"});
  EXPECT_TRUE(seen.all_files_choice);
}

TEST(FileChooser, ZenityGetsAnArgumentListNeverAShellLine) {
  // The suggested name holds shell syntax and quotes; the expected argument keeps them byte for
  // byte.
  PickRequest save = PickRequest::save("Export spreadsheet", "Export", "$(rm -rf ~) 'q\".xlsx")
                         .filter(FileFilter::make("Excel workbook").glob("*.xlsx"));
  EXPECT_EQ(zenity_arguments(save),
            (std::vector<std::string>{"zenity", "--file-selection", "--title=Export spreadsheet", "--save",
                                      "--confirm-overwrite", "--filename=$(rm -rf ~) 'q\".xlsx",
                                      "--file-filter=Excel workbook | *.xlsx"}));
  PickRequest open = PickRequest::open("Import spreadsheet", "Import").filter(FileFilter::make("CSV").glob("*.csv")).all_files();
  // An open request has no --save or --filename, and the "All files" filter comes last.
  EXPECT_EQ(zenity_arguments(open),
            (std::vector<std::string>{"zenity", "--file-selection", "--title=Import spreadsheet",
                                      "--file-filter=CSV | *.csv", "--file-filter=All files | *"}));
}

// Sets an environment variable for one scope.
TEST(FileChooser, WithoutPortalOrZenityTheAnswerSaysSo) {
  // A bus address at a socket that does not exist, so no portal can answer.
  ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/orvo-test-bus");
  // A PATH with no directory that exists, so zenity cannot be found.
  ScopedEnv path("PATH", "/nonexistent/orvo-test-bin");
  PickAnswer answer = system_file_chooser()->pick(PickRequest::open("Import spreadsheet", "Import"));
  ASSERT_TRUE(std::holds_alternative<PickFailed>(answer));
  EXPECT_EQ(std::get<PickFailed>(answer).message,
            "no file chooser is available (neither the desktop portal nor zenity answered)");
}

// `expected` is "path:<the path>", "cancelled" or "failed:<the message>";
// a failure's message is one line of at most 120 characters.
void expect_answer(const PickAnswer& answer, const std::string& expected, const char* what) {
  if (expected == "cancelled") {
    EXPECT_TRUE(std::holds_alternative<PickCancelled>(answer)) << what;
  } else if (expected.starts_with("path:")) {
    ASSERT_TRUE(std::holds_alternative<PickedPath>(answer)) << what;
    // substr(5) drops the "path:" prefix.
    EXPECT_EQ(std::get<PickedPath>(answer).path, expected.substr(5)) << what;
  } else {
    ASSERT_TRUE(std::holds_alternative<PickFailed>(answer)) << what;
    const std::string& message = std::get<PickFailed>(answer).message;
    // substr(7) drops the "failed:" prefix.
    EXPECT_EQ(message, expected.substr(7)) << what;
    std::size_t chars = 0;
    // Counts UTF-8 characters: every byte but a continuation byte (10xxxxxx) starts one, so "…",
    // three bytes, counts once.
    for (unsigned char byte : message) chars += (byte & 0xC0) != 0x80;
    EXPECT_LE(chars, kChooserFailureChars) << what;
    EXPECT_EQ(message.find('\n'), std::string::npos) << what;
  }
}

// zenity's end read as an answer: exit 1 is a cancel unless the dialog
// could not be shown; warnings are never a reason; a failure's message is
// one line of at most 120 characters.
TEST(FileChooser, ZenityExitOneIsACancelUnlessNoDialogCameUp) {
  using std::chrono::milliseconds;
  // Warning lines that a working dialog commonly prints; no case may take them as a complaint or a
  // reason.
  const std::string dconf =
      "(zenity:4242): dconf-WARNING **: 12:00:00.000: failed to commit changes to dconf: Could not connect: No such "
      "file or directory\n";
  const std::string gtk = "(zenity:4242): Gtk-WARNING **: 12:00:00.000: Theme parsing error: gtk.css:68:35: Expected "
                          "a valid selector\n";
  const std::string fontconfig = "Fontconfig warning: \"/etc/fonts/fonts.conf\", line 86: unknown element \"blank\"\n";
  const std::string long_display(300, 'x');
  struct Case {
    const char* what;
    ZenityEnd end;
    std::string answer;
  };
  // The run times sit on both sides of kZenityNoDialogWithin (1000 ms): the same complaint after
  // 40 ms is a failure and after 1500 ms is a cancel.
  const Case cases[] = {
      {"Cancel pressed", {true, 1, "", "", milliseconds(2000)}, "cancelled"},
      {"Cancel pressed at once", {true, 1, "", "", milliseconds(5)}, "cancelled"},
      {"Cancel with warnings", {true, 1, "", dconf + gtk + fontconfig, milliseconds(5)}, "cancelled"},
      {"Cancel with a CR-LF note", {true, 1, "", "Gtk-Message: 12:00:00.000: GtkDialog mapped\r\n", milliseconds(5)},
       "cancelled"},
      {"no display", {true, 1, "", dconf + "(zenity:42): Gtk-WARNING **: 12:00:00.000: cannot open display: :9\n",
                      milliseconds(3000)},
       "failed:zenity failed: cannot open display: :9 (exit status 1)"},
      {"GTK 4's wording", {true, 1, "", "Failed to open display\n", milliseconds(3000)},
       "failed:zenity failed: Failed to open display (exit status 1)"},
      // A complaint at once, and no dialog could have been answered so fast.
      {"a complaint at once", {true, 1, "", gtk + "This option is not available.\nSee --help.\n", milliseconds(40)},
       "failed:zenity failed: This option is not available. (exit status 1)"},
      {"the same line after a dialog was up", {true, 1, "", "This option is not available.\n", milliseconds(1500)},
       "cancelled"},
      {"other exit with only warnings", {true, 5, "", dconf, milliseconds(5)}, "failed:zenity failed (exit status 5)"},
      {"ended by a signal", {false, 9, "", "", milliseconds(5)}, "failed:zenity failed (ended by signal 9)"},
      {"a chosen file, a warning beside it", {true, 0, "/home/u/My data.csv\n", dconf, milliseconds(5)},
       "path:/home/u/My data.csv"},
      {"exit 0 printing nothing", {true, 0, "", "", milliseconds(5)}, "cancelled"},
      {"a long reason is cut to one line",
       {true, 1, "", "cannot open display: " + long_display + "\tand more\n", milliseconds(5)},
       // 15 + 89 + 16 characters: the reason keeps 88 and "…".
       "failed:zenity failed: cannot open display: " + std::string(67, 'x') + "… (exit status 1)"},
  };
  // Each case goes only through zenity_answer; no process runs here.
  for (const Case& c : cases) expect_answer(zenity_answer(c.end), c.answer, c.what);
}

// The real run: a stand-in for zenity on an otherwise empty PATH, with no
// session bus so no portal answers.
TEST(FileChooser, ZenityStandInsAnswerAsCancelFailureOrPath) {
  struct Case {
    const char* what;
    const char* body;  // the stand-in's shell body
    const char* answer;
  };
  const Case cases[] = {
      {"Cancel pressed", "exit 1", "cancelled"},
      {"Cancel with dconf's, GTK's and Fontconfig's warnings",
       "echo '(zenity:42): dconf-WARNING **: 12:00:00.000: failed to commit changes to dconf: Could not connect' >&2\n"
       "echo '(zenity:42): Gtk-WARNING **: 12:00:00.000: Theme parsing error: gtk.css:1:0: unknown' >&2\n"
       "echo 'Fontconfig warning: \"/etc/fonts/fonts.conf\", line 86: unknown element \"blank\"' >&2\n"
       "echo 'Gtk-Message: 12:00:00.000: GtkDialog mapped without a transient parent. This is discouraged.' >&2\n"
       "exit 1",
       "cancelled"},
      {"no display", "echo '(zenity:42): Gtk-WARNING **: 12:00:00.000: cannot open display: :9' >&2; exit 1",
       "failed:zenity failed: cannot open display: :9 (exit status 1)"},
      {"other exit without a word", "exit 5", "failed:zenity failed (exit status 5)"},
      {"ended by a signal", "kill -9 $$", "failed:zenity failed (ended by signal 9)"},
      {"a chosen file, GTK's note beside it",
       "echo 'Gtk-Message: note' >&2; printf '/home/u/My data.csv\\n'; exit 0", "path:/home/u/My data.csv"},
  };
  // The directory name carries the process id, so test processes running at once do not share a
  // script.
  const std::filesystem::path bin =
      std::filesystem::temp_directory_path() / ("orvo-zenity-" + std::to_string(::getpid()));
  std::filesystem::create_directories(bin);
  ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/orvo-test-bus");
  // Only this directory is searched, so the script written below is the only zenity found.
  ScopedEnv path("PATH", bin.string());
  for (const Case& c : cases) {
    {
      // The inner scope closes the stream, so the script is fully on disk before it is made
      // executable and run.
      std::ofstream script(bin / "zenity", std::ios::trunc);
      script << "#!/bin/sh\n" << c.body << "\n";
    }
    // owner_all gives the owner read, write and execute, so the script can be run.
    std::filesystem::permissions(bin / "zenity", std::filesystem::perms::owner_all);
    // With no portal reachable, pick runs the script and reads its end as an answer.
    expect_answer(system_file_chooser()->pick(PickRequest::open("Import spreadsheet", "Import")), c.answer, c.what);
  }
  std::filesystem::remove_all(bin);
}

}  // namespace
}  // namespace orvo::portal
