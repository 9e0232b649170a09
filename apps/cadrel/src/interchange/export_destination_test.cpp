/*
 * Runs real CSV exports through run_interchange_job into a scratch directory to check which
 * destinations are accepted. Each row makes one kind of file at out.csv. A refusal must name that
 * kind, add no entry to the directory and leave the destination's type as it was. A link to a
 * regular file must remain a link, with "12\n" written into its target. A second test turns the
 * destination into a FIFO between the job and write_export_atomically, and expects the rename to
 * refuse and remove the temporary file.
 */
#include "interchange/export_destination.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "interchange/formats/test_files.h"
#include "interchange/interchange_job.h"

namespace cadrel {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using test::ScratchDir;

// Exports one sheet with "12" in A1 as CSV. The job has finished before try_recv, so its result is
// expected at once.
InterchangeResult export_now(const std::string& path) {
  SheetContents sheet;
  sheet.name = "Budget";
  sheet.raw[CellAddress{0, 0}] = "12";
  auto [sender, receiver] = orvo::make_channel<InterchangeResult>();
  run_interchange_job(InterchangeJob{std::move(sender), path, {sheet}, 1, InterchangeDirection::Export,
                                     InterchangeFormat::Csv});
  auto received = receiver.try_recv();
  EXPECT_TRUE(std::holds_alternative<InterchangeResult>(received));
  return std::get<InterchangeResult>(std::move(received));
}

// Counts only direct entries, so a leftover temporary file in the directory would raise the count.
std::size_t entry_count(const std::string& dir) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

bool make_socket(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path must hold the path plus its terminating null, hence the >= check.
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);  // the socket file stays
  return bound;
}

// Each destination is refused before anything is made beside it, and left
// as it was; a link to a regular file is written through and stays a link.
TEST(ExportDestination, OnlyRegularFilesAreWrittenAndLinksToThemWrittenThrough) {
  struct Row {
    const char* what;
    std::function<bool(const std::string& at, const std::string& dir)> make;  // false: skip the row
    const char* refusal;  // null: written through
  };
  const std::vector<Row> rows = {
      {"a FIFO", [](const std::string& at, const std::string&) { return ::mkfifo(at.c_str(), 0600) == 0; },
       "is a FIFO"},
      {"a device node",
       [](const std::string& at, const std::string&) { return ::mknod(at.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0; },
       "is a character device"},
      {"a socket", [](const std::string& at, const std::string&) { return make_socket(at); }, "is a socket"},
      {"a directory", [](const std::string& at, const std::string&) { return fs::create_directory(at); },
       "is a directory"},
      {"a link to a regular file",
       [](const std::string& at, const std::string& dir) {
         test::write_file(dir + "/target.csv", "old");
         // The target is relative, so it resolves against the link's directory, and it is checked
         // later as the unchanged link text.
         fs::create_symlink("target.csv", at);
         return true;
       },
       nullptr},
      {"a link to a FIFO",
       [](const std::string& at, const std::string& dir) {
         // The link is made before the FIFO exists; both are in place before the export runs.
         fs::create_symlink(dir + "/fifo", at);
         return ::mkfifo((dir + "/fifo").c_str(), 0600) == 0;
       },
       "is a symbolic link to a FIFO"},
      {"a dangling link",
       [](const std::string& at, const std::string& dir) {
         fs::create_symlink(dir + "/nothing", at);
         return true;
       },
       "is a symbolic link to nothing"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ScratchDir dir;
    const std::string at = dir.file("out.csv");
    if (!row.make(at, dir.path())) {
      // Only the device row may be skipped; any other destination that cannot be made fails the
      // test.
      if (std::string(row.what) == "a device node") continue;  // mknod needs a privilege this run lacks
      FAIL() << "could not make the destination";
    }
    // symlink_status does not follow links, so a link is compared as a link, not as its target.
    const auto status_before = fs::symlink_status(at).type();
    const std::size_t entries_before = entry_count(dir.path());
    InterchangeResult result = export_now(at);
    if (row.refusal) {
      const auto* failure = std::get_if<InterchangeFailure>(&result.outcome);
      ASSERT_NE(failure, nullptr);
      // The message carries the path as given and the kind, in the form refusal() builds.
      EXPECT_THAT(failure->message, HasSubstr("the export destination " + at + " " + row.refusal));
      EXPECT_EQ(entry_count(dir.path()), entries_before);  // no temporary file was made
      EXPECT_EQ(fs::symlink_status(at).type(), status_before);
      continue;
    }
    const auto* exported = std::get_if<ExportedTempFile>(&result.outcome);
    ASSERT_NE(exported, nullptr);
    // The job leaves a temporary file, and the rename onto out.csv goes through the link to
    // target.csv.
    ASSERT_TRUE(write_export_atomically(exported->temp_path, at));
    EXPECT_TRUE(fs::is_symlink(at));
    EXPECT_EQ(fs::read_symlink(at), "target.csv");
    EXPECT_EQ(test::read_file(dir.file("target.csv")), "12\n");
    // The rename consumed the temporary file, and both the link and its target remain, so the
    // count is unchanged.
    EXPECT_EQ(entry_count(dir.path()), entries_before);
  }
}

// What became something else while the job wrote is not replaced at the
// rename either: the temporary file goes, the FIFO stays.
TEST(ExportDestination, TheRenameAsksAgain) {
  ScratchDir dir;
  const std::string at = dir.file("out.csv");
  InterchangeResult result = export_now(at);
  const auto* exported = std::get_if<ExportedTempFile>(&result.outcome);
  ASSERT_NE(exported, nullptr);
  // The FIFO appears after the job made its temporary file and before the rename.
  ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0);
  auto written = write_export_atomically(exported->temp_path, at);
  ASSERT_FALSE(written);
  EXPECT_THAT(written.error(), HasSubstr("is a FIFO"));
  EXPECT_FALSE(fs::exists(exported->temp_path));
  EXPECT_EQ(fs::symlink_status(at).type(), fs::file_type::fifo);
}

}  // namespace
}  // namespace cadrel
