/*
 * Exercises the file operations against a fresh temporary directory from the TestDir fixture:
 * exclusive creation with writing, syncing and the umask, moving a WriteFile, making directories,
 * syncing a file written elsewhere, renaming with quiet removal, and reading whole files. Failures
 * are checked for their flag (already_exists, not_found) and also for the system's error text, so
 * the expected strings are the system's own messages. The read tests also require that FIFOs,
 * devices, refused symbolic links and files over the limit are turned away rather than read or
 * waited on.
 */
#include "runtime/file_atomic/file_ops.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "runtime/file_atomic/test_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace orvo::file_atomic;
using FileOps = orvo::file_atomic::testing::TestDir;

// A limit of 1 << 30 bytes, far above any file these tests read, so only the rows that name a
// small limit can hit it.
constexpr std::size_t kAny = std::size_t{1} << 30;

// Bytes that a text-only path would mangle: NULs, CR LF, high bytes.
std::string binary_sample(std::size_t size) {
  std::string bytes(size, '\0');
  // Each byte is (i * 131 + i / 7) mod 256: i = 0 gives a NUL, i = 1 gives 131 and i = 7 gives 918
  // mod 256 = 150, so the sample mixes zeros and high bytes.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
  return bytes;
}

class ScopedUmask {
 public:
  // umask sets the new mask and answers the old one; the destructor puts the old one back so later
  // tests create files under the usual mask.
  explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(previous_); }

 private:
  mode_t previous_;
};

TEST_F(FileOps, CreateExclusiveWritesSyncsAndHonoursTheUmask) {
  // The expected mode is 0666 with the 027 bits cleared, that is 0640.
  ScopedUmask mask(027);
  const fs::path path = dir() / "data.bin";
  // Just over 3 MiB and not a round size, so the file's end shows whether write_all delivered
  // every byte.
  const std::string bytes = binary_sample(3 * 1024 * 1024 + 17);

  auto created = create_exclusive(path);
  ASSERT_TRUE(created) << created.error().text;
  // WriteFile cannot be copied, so the value is moved out of the result.
  WriteFile file = std::move(created).value();
  ASSERT_TRUE(file.write_all(bytes));
  ASSERT_TRUE(file.write_all(std::string_view("tail")));
  ASSERT_TRUE(file.sync());
  file.close();
  EXPECT_FALSE(file.is_open());

  EXPECT_EQ(contents(path), bytes + "tail");
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u) << "0666 before a umask of 027";
}

TEST_F(FileOps, CreateExclusiveRefusesAnyExistingName) {
  put(dir() / "taken", "keep me");
  auto again = create_exclusive(dir() / "taken");
  ASSERT_FALSE(again);
  EXPECT_TRUE(again.error().already_exists);
  // The text is the system's message for EEXIST, as given by os_error_text.
  EXPECT_EQ(again.error().text, "File exists");
  EXPECT_EQ(contents(dir() / "taken"), "keep me");

  fs::create_directory(dir() / "a-directory");
  // A directory is also a name that exists, so exclusive creation refuses it the same way.
  auto over_directory = create_exclusive(dir() / "a-directory");
  ASSERT_FALSE(over_directory);
  EXPECT_TRUE(over_directory.error().already_exists);

  // A missing parent fails with ENOENT and already_exists stays false, which lets callers tell
  // this case from a name that is taken.
  auto missing_parent = create_exclusive(dir() / "missing" / "file");
  ASSERT_FALSE(missing_parent);
  EXPECT_FALSE(missing_parent.error().already_exists);
  EXPECT_EQ(missing_parent.error().text, "No such file or directory");
}

TEST_F(FileOps, WriteFileMovesItsDescriptor) {
  auto created = create_exclusive(dir() / "moved");
  ASSERT_TRUE(created);
  WriteFile first = std::move(created).value();
  WriteFile second = std::move(first);
  // The move must leave the source closed, or its destructor would close the descriptor that
  // second now owns.
  EXPECT_FALSE(first.is_open());
  ASSERT_TRUE(second.is_open());
  ASSERT_TRUE(second.write_all(std::string_view("via the new owner")));
  second.close();
  EXPECT_EQ(contents(dir() / "moved"), "via the new owner");
}

TEST_F(FileOps, CreateDirectoriesMakesAncestorsAndAcceptsExisting) {
  const fs::path deep = dir() / "a" / "b" / "c";
  ASSERT_TRUE(make_directories(deep));
  EXPECT_TRUE(fs::is_directory(deep));
  EXPECT_TRUE(make_directories(deep)) << "an existing directory is success";

  // A regular file in the middle of the path gives ENOTDIR; a file at the full path is also a
  // failure and not an existing directory.
  put(dir() / "plain", "x");
  auto through_file = make_directories(dir() / "plain" / "sub");
  ASSERT_FALSE(through_file);
  EXPECT_EQ(through_file.error(), "Not a directory");
  EXPECT_FALSE(make_directories(dir() / "plain")) << "a file is in the way";
}

TEST_F(FileOps, SyncFileNeitherCreatesNorTruncates) {
  put(dir() / "written-elsewhere", "content from another writer");
  ASSERT_TRUE(sync_file(dir() / "written-elsewhere"));
  EXPECT_EQ(contents(dir() / "written-elsewhere"), "content from another writer");

  auto missing = sync_file(dir() / "never-written");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory");
  // sync_file must not create a missing file, since it opens without creation.
  EXPECT_FALSE(fs::exists(dir() / "never-written"));
}

TEST_F(FileOps, RenameReplacesTheDestinationAndRemoveIsQuiet) {
  put(dir() / "new", "new");
  put(dir() / "old", "old");
  ASSERT_TRUE(rename_file(dir() / "new", dir() / "old"));
  EXPECT_EQ(contents(dir() / "old"), "new");
  // Only "old" is left, so the rename moved the file rather than copying it.
  EXPECT_EQ(entries(), std::vector<std::string>{"old"});

  auto missing = rename_file(dir() / "new", dir() / "old");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory");

  remove_quietly(dir() / "old");
  remove_quietly(dir() / "old");  // nothing there any more: still quiet
  EXPECT_TRUE(entries().empty());
}

TEST_F(FileOps, ReadFileGivesEveryByteOrSaysWhy) {
  // An empty file must read as an empty string, not as an error.
  put(dir() / "empty", "");
  const std::string bytes = binary_sample(200 * 1024 + 3);
  put(dir() / "binary", bytes);

  auto empty = read_file(dir() / "empty", kAny);
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, "");

  auto binary = read_file(dir() / "binary", kAny);
  ASSERT_TRUE(binary);
  EXPECT_EQ(*binary, bytes);

  auto missing = read_file(dir() / "missing", kAny);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().not_found);
  EXPECT_EQ(missing.error().text, "No such file or directory");

  auto directory = read_file(dir(), kAny);
  ASSERT_FALSE(directory);
  // A directory fails with EISDIR text, and not_found stays false.
  EXPECT_FALSE(directory.error().not_found);
  EXPECT_EQ(directory.error().text, "Is a directory");
}

// What is not a regular file within the limit is refused at once: nothing
// waits on a FIFO with no writer, nothing reads a device without end.
TEST_F(FileOps, ReadFileTakesOnlyRegularFilesWithinTheLimit) {
  put(dir() / "four", "1234");
  // A FIFO with no writer, which a blocking open for reading would wait on.
  ASSERT_EQ(::mkfifo((dir() / "fifo").c_str(), 0600), 0);
  // A link to a character device whose reads never end.
  fs::create_symlink("/dev/zero", dir() / "zero");
  fs::create_symlink(dir() / "four", dir() / "link");
  struct Row {
    const char* name;
    std::size_t limit;
    FinalLink link;
    const char* error;  // nullptr: read whole
  } rows[] = {
      {"four", 4, FinalLink::Follow, nullptr},                           // exactly at the limit
      {"four", 3, FinalLink::Follow, "the file is larger than 3 bytes"}, // one over
      {"fifo", kAny, FinalLink::Follow, "not a regular file"},           // would block in open
      {"zero", kAny, FinalLink::Follow, "not a regular file"},           // would never end
      {"link", kAny, FinalLink::Follow, nullptr},                        // a link to a file is followed
      {"link", kAny, FinalLink::Refuse, "the file is a symbolic link, which is not followed"},
      {"zero", kAny, FinalLink::Refuse, "the file is a symbolic link, which is not followed"},
  };
  for (const Row& row : rows) {
    // Labels any failure with the row's name and limit.
    SCOPED_TRACE(std::string(row.name) + " limit " + std::to_string(row.limit));
    auto read = read_file(dir() / row.name, row.limit, row.link);
    if (row.error == nullptr) {
      ASSERT_TRUE(read) << read.error().text;
      EXPECT_EQ(*read, "1234");
    } else {
      ASSERT_FALSE(read);
      // None of the refusals may look like a missing file.
      EXPECT_FALSE(read.error().not_found);
      EXPECT_EQ(read.error().text, row.error);
    }
  }
  // The limit also holds for a file whose size says nothing (a /proc file).
  auto maps = read_file("/proc/self/smaps", 100);
  // The size the file reports cannot trigger the limit here, so the limit must be kept while the
  // bytes are read.
  ASSERT_FALSE(maps);
  EXPECT_EQ(maps.error().text, "the file is larger than 100 bytes");
}

TEST(ReadFile, ReadsToTheEndWhenTheSizeIsUnknown) {
  // /proc files report size 0 but hold more than the first buffer's worth.
  auto maps = read_file("/proc/self/smaps", kAny);
  ASSERT_TRUE(maps) << maps.error().text;
  // More than 4096 bytes shows the read went on past its first chunk even though the reported size
  // was 0.
  EXPECT_GT(maps->size(), 4096u);
  EXPECT_EQ(maps->back(), '\n');
}

}  // namespace
