/*
 * Exercises write_creating_parent, sync_directory and rename_durably in the TestDir fixture's
 * directory, whose helpers put, contents and entries write, read and list files. Besides normal
 * cases (missing parents, replacement, empty and relative paths), it forces failures at each
 * stage: a write past a file size limit, a rename onto a directory, a parent that is a file, and
 * paths naming no file. Each failure case checks that old contents survive and no temporary
 * remains. One test races eight threads on one destination.
 */
#include "runtime/file_atomic/atomic_write.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "runtime/file_atomic/test_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace orvo::file_atomic;
using AtomicWrite = orvo::file_atomic::testing::TestDir;

TEST_F(AtomicWrite, CreatesMissingParentsAndLeavesOnlyTheFile) {
  const fs::path out = dir() / "shots" / "2026" / "grid.png";
  auto written = write_creating_parent(out, std::string_view("\x89PNG\r\n\x1a\n", 8));
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(contents(out), std::string("\x89PNG\r\n\x1a\n", 8));
  // Only the destination is listed, so no temporary file was left beside it.
  EXPECT_EQ(entries_of(out.parent_path()), std::vector<std::string>{"grid.png"});
}

TEST_F(AtomicWrite, ReplacesAnExistingFileWhole) {
  const fs::path out = dir() / "workbook.bin";
  put(out, std::string(10000, 'o'));
  const std::vector<std::byte> shorter(10, std::byte{0x2A});
  ASSERT_TRUE(write_creating_parent(out, shorter));
  // Ten 0x2A bytes read back as "*" with nothing of the 10000-byte file after them, since the new
  // file replaces the old one rather than overwriting it in place.
  EXPECT_EQ(contents(out), std::string(10, '*')) << "no tail of the longer old file survives";
  EXPECT_EQ(entries(), std::vector<std::string>{"workbook.bin"});
}

TEST_F(AtomicWrite, WritesAnEmptyFile) {
  ASSERT_TRUE(write_creating_parent(dir() / "empty", std::string_view()));
  EXPECT_TRUE(fs::is_regular_file(dir() / "empty"));
  EXPECT_EQ(fs::file_size(dir() / "empty"), 0u);
}

TEST_F(AtomicWrite, RelativePathLandsInTheWorkingDirectory) {
  const fs::path previous = fs::current_path();
  fs::current_path(dir());
  auto written = write_creating_parent("relative.txt", std::string_view("here"));
  // The working directory is restored before any assertion, so a failure cannot leave the process
  // elsewhere.
  fs::current_path(previous);
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(contents(dir() / "relative.txt"), "here");
}

// Makes writes past `bytes` fail with EFBIG for the life of the object, the one
// way to fail a write half way that works for every user, root included.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    // SIGXFSZ is ignored so that a write past the limit fails with EFBIG instead of the signal
    // ending the process.
    previous_signal_ = ::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit limited = previous_;
    // Only the soft limit is lowered; the destructor restores both limit and handler.
    limited.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    ::signal(SIGXFSZ, previous_signal_);
  }

 private:
  rlimit previous_{};
  sighandler_t previous_signal_;
};

TEST_F(AtomicWrite, FailedWriteKeepsTheOldFileAndRemovesTheTemporary) {
  const fs::path out = dir() / "workbook.bin";
  put(out, "the previous workbook");
  orvo::Expected<void, std::string> written;
  {
    // A 1024-byte limit against a 64 KiB payload makes the write fail part way.
    FileSizeLimit limit(1024);
    written = write_creating_parent(out, std::string(64 * 1024, 'n'));
  }
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "File too large");
  EXPECT_EQ(contents(out), "the previous workbook");
  EXPECT_EQ(entries(), std::vector<std::string>{"workbook.bin"});
}

TEST_F(AtomicWrite, FailedRenameKeepsTheDestinationAndRemovesTheTemporary) {
  const fs::path out = dir() / "occupied";
  // A non-empty directory at the destination makes the final rename fail with EISDIR.
  fs::create_directory(out);
  put(out / "inside", "untouched");
  auto written = write_creating_parent(out, std::string_view("bytes"));
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "Is a directory");
  EXPECT_EQ(contents(out / "inside"), "untouched");
  EXPECT_EQ(entries(), std::vector<std::string>{"occupied"});
}

TEST_F(AtomicWrite, ParentThatIsAFileFailsBeforeWriting) {
  put(dir() / "plain", "x");
  // make_directories fails on the file named "plain", before any temporary is created.
  auto written = write_creating_parent(dir() / "plain" / "out.png", std::string_view("bytes"));
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "Not a directory");
  EXPECT_EQ(contents(dir() / "plain"), "x");
}

TEST_F(AtomicWrite, PathsThatNameNoFileAreRefused) {
  // Each path has an empty, "." or ".." file name.
  const fs::path refused[] = {"", dir() / "", dir() / "sub" / "", "/", dir() / ".", dir() / ".."};
  for (const fs::path& path : refused) {
    auto written = write_creating_parent(path, std::string_view("bytes"));
    ASSERT_FALSE(written) << path;
    EXPECT_EQ(written.error(), "the path does not name a file") << path;
  }
  EXPECT_TRUE(entries().empty()) << "nothing is created for a refused path";
}

TEST_F(AtomicWrite, ConcurrentWritersEachReplaceTheFileWhole) {
  // Same process, same destination: the temporary names must still differ.
  const fs::path out = dir() / "contended";
  constexpr int kWriters = 8;
  std::vector<std::string> payloads;
  // Payload lengths differ (50000 + i) and bytes differ ('a' + i), so the final file must equal
  // exactly one payload whole.
  for (int i = 0; i < kWriters; ++i) payloads.push_back(std::string(50000 + i, static_cast<char>('a' + i)));
  std::vector<std::thread> writers;
  std::vector<int> ok(kWriters, 0);
  for (int i = 0; i < kWriters; ++i) {
    writers.emplace_back([&, i] {
      // Each writer adds 1 per successful round, so 5 means no round failed.
      for (int round = 0; round < 5; ++round) ok[i] += write_creating_parent(out, payloads[i]).has_value();
    });
  }
  for (auto& writer : writers) writer.join();
  for (int i = 0; i < kWriters; ++i) EXPECT_EQ(ok[i], 5) << "writer " << i;
  const std::string final_bytes = contents(out);
  EXPECT_NE(std::find(payloads.begin(), payloads.end(), final_bytes), payloads.end());
  // No temporary file from any of the 40 writes is left behind.
  EXPECT_EQ(entries(), std::vector<std::string>{"contended"});
}

TEST_F(AtomicWrite, SyncDirectoryAcceptsDirectoriesOnly) {
  EXPECT_TRUE(sync_directory(dir()));
  put(dir() / "plain", "x");
  auto file = sync_directory(dir() / "plain");
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error(), "Not a directory");
  // A missing path fails at open, with ENOENT's text.
  auto missing = sync_directory(dir() / "missing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory");
}

TEST_F(AtomicWrite, RenameDurablyMovesTheTemporaryOntoTheDestination) {
  put(dir() / ".out.csv.tmp", "new rows");
  put(dir() / "out.csv", "old rows");
  ASSERT_TRUE(rename_durably(dir() / ".out.csv.tmp", dir() / "out.csv"));
  EXPECT_EQ(contents(dir() / "out.csv"), "new rows");
  EXPECT_EQ(entries(), std::vector<std::string>{"out.csv"});

  // The source is gone after the first rename, so the second fails and the destination keeps its
  // contents.
  auto missing = rename_durably(dir() / ".out.csv.tmp", dir() / "out.csv");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory");
  EXPECT_EQ(contents(dir() / "out.csv"), "new rows");
}

}  // namespace
