#include "interchange/formats/zip/zip_output.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zip.h>

#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "interchange/formats/test_files.h"

namespace cadrel {
namespace {

using ::testing::HasSubstr;

// Every entry of the archive in order, read by libzip with its consistency
// checks on; a CRC or size that does not match the data fails the read.
std::vector<std::pair<std::string, std::string>> read_back(const std::string& bytes) {
  std::vector<std::pair<std::string, std::string>> entries;
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  zip_t* z = zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &error);
  zip_error_fini(&error);
  if (!z) {
    zip_source_free(src);
    ADD_FAILURE() << "libzip cannot open the archive";
    return entries;
  }
  for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    std::string content;
    zip_file_t* f = zip_fopen_index(z, index, 0);
    EXPECT_NE(f, nullptr) << zip_get_name(z, index, 0);
    if (!f) continue;
    char buf[65536];
    zip_int64_t n = 0;
    while ((n = zip_fread(f, buf, sizeof buf)) > 0) content.append(buf, static_cast<std::size_t>(n));
    EXPECT_EQ(n, 0) << zip_get_name(z, index, 0) << ": " << zip_file_strerror(f);
    zip_fclose(f);
    entries.emplace_back(zip_get_name(z, index, 0), std::move(content));
  }
  zip_discard(z);
  return entries;
}

std::uint16_t u16_at(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8);
}

TEST(ZipOutput, EntriesReadBackWithTheirCrcAndSizes) {
  test::ScratchDir dir;
  std::string large;  // several deflate chunks, and far larger than its compressed form
  for (int i = 0; large.size() < 3'000'000; ++i) large += "<row r=\"" + std::to_string(i) + "\"/>";
  std::string noise;  // barely compressible: deflate's output outgrows one buffer per write
  std::uint32_t seed = 1;
  for (int i = 0; i < 200'000; ++i) noise += static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
  const std::vector<std::pair<std::string, std::string>> want = {
      {"[Content_Types].xml", "<Types/>"}, {"empty", ""}, {"xl/worksheets/sheet1.xml", large}, {"noise", noise}};

  auto zip = ZipOutput::create(dir.file("out.zip"));
  ASSERT_TRUE(zip) << zip.error();
  ASSERT_TRUE(zip->add_entry(want[0].first, want[0].second));
  ASSERT_TRUE(zip->add_entry(want[1].first, want[1].second));
  // Streamed in uneven pieces, as a worksheet is.
  ASSERT_TRUE(zip->begin_entry(want[2].first));
  for (std::size_t at = 0; at < large.size(); at += 70'001) ASSERT_TRUE(zip->write(std::string_view(large).substr(at, 70'001)));
  ASSERT_TRUE(zip->end_entry());
  ASSERT_TRUE(zip->add_entry(want[3].first, want[3].second));
  ASSERT_TRUE(zip->finish());

  const std::string bytes = test::read_file(dir.file("out.zip"));
  EXPECT_EQ(read_back(bytes), want);
  // Plain ZIP 2.0 headers: no data descriptor flag, no ZIP64 or other extra field.
  EXPECT_EQ(u16_at(bytes, 4), 20);  // version needed
  EXPECT_EQ(u16_at(bytes, 6), 0);   // flags
  EXPECT_EQ(u16_at(bytes, 28), 0);  // extra field length
  EXPECT_LT(bytes.size(), large.size() / 4 + noise.size() + noise.size() / 10);  // deflated, not stored
}

// Pieces are deflated side by side, each with the end of the stream before
// it as its dictionary: pieces shorter and longer than that window, handed
// over or copied, join into the entry's bytes.
TEST(ZipOutput, PiecesOfAnySizeJoinIntoTheEntry) {
  std::string text;
  for (int i = 0; text.size() < 400'000; ++i) text += "<c r=\"B" + std::to_string(i % 977) + "\"><v>" + std::to_string(i) + "</v></c>";
  const std::size_t sizes[] = {1, 10, 1000, 32767, 32768, 32769, 0, 100'000, 5, 65'536};
  std::string bytes;
  auto zip = ZipOutput::create_in_memory(bytes);
  ASSERT_TRUE(zip);
  ASSERT_TRUE(zip->begin_entry("pieces"));
  std::size_t at = 0;
  for (int round = 0; at < text.size(); ++round) {
    for (std::size_t size : sizes) {
      std::string piece = text.substr(at, size);
      at += piece.size();
      if (round % 2 == 0) ASSERT_TRUE(zip->hand_over(piece));
      else ASSERT_TRUE(zip->write(piece));
    }
  }
  ASSERT_TRUE(zip->end_entry());
  ASSERT_TRUE(zip->finish());
  const std::vector<std::pair<std::string, std::string>> want = {{"pieces", text}};
  EXPECT_EQ(read_back(bytes), want);
  EXPECT_LT(bytes.size(), text.size() / 3);  // the dictionaries keep it compressed across pieces
}

TEST(ZipOutput, AnEmptyArchiveIsValid) {
  test::ScratchDir dir;
  auto zip = ZipOutput::create(dir.file("empty.zip"));
  ASSERT_TRUE(zip);
  ASSERT_TRUE(zip->finish());
  EXPECT_TRUE(read_back(test::read_file(dir.file("empty.zip"))).empty());
}

TEST(ZipOutput, RefusesMisuseAndReportsTheFileSystem) {
  test::ScratchDir dir;
  auto missing = ZipOutput::create(dir.file("no/such/dir/out.zip"));
  ASSERT_FALSE(missing);
  EXPECT_THAT(missing.error(), HasSubstr("No such file or directory"));

  auto zip = ZipOutput::create(dir.file("out.zip"));
  ASSERT_TRUE(zip);
  EXPECT_FALSE(zip->write("x"));  // no entry open
  EXPECT_FALSE(zip->end_entry());
  ASSERT_TRUE(zip->begin_entry("a"));
  EXPECT_FALSE(zip->begin_entry("b"));  // "a" still open
  EXPECT_FALSE(zip->finish());
  ASSERT_TRUE(zip->end_entry());
  ASSERT_TRUE(zip->finish());
  EXPECT_EQ(read_back(test::read_file(dir.file("out.zip"))).size(), 1u);

  // A full disk shows by the time the entry or the file ends, never as success.
  auto full = ZipOutput::create("/dev/full");
  ASSERT_TRUE(full);
  orvo::Expected<void, std::string> step = full->add_entry("a", std::string(1 << 20, 'a'));
  if (step) step = full->finish();
  ASSERT_FALSE(step);
  EXPECT_THAT(step.error(), HasSubstr("No space left on device"));
}

// Keeps the package in memory and fails on command: after `fail_after`
// appended bytes, at the header fix-ups, at closing, or by running out of
// memory.
struct FailingSink final : ZipSink {
  enum class Fault { Append, Throw, Rewrite, Close };
  Fault fault;
  std::size_t fail_after;
  std::string& bytes;

  FailingSink(Fault f, std::size_t after, std::string& out) : fault(f), fail_after(after), bytes(out) {}
  orvo::Expected<void, std::string> write(std::string_view b) override {
    if ((fault == Fault::Append || fault == Fault::Throw) && bytes.size() + b.size() > fail_after) {
      if (fault == Fault::Throw) throw std::bad_alloc();
      return orvo::unexpected(std::string("the disk caught fire"));
    }
    bytes.append(b);
    return {};
  }
  orvo::Expected<void, std::string> write_at(std::uint64_t offset, std::string_view b) override {
    if (fault == Fault::Rewrite) return orvo::unexpected(std::string("the disk caught fire"));
    bytes.replace(offset, b.size(), b);
    return {};
  }
  orvo::Expected<void, std::string> close() override {
    if (fault == Fault::Close) return orvo::unexpected(std::string("the disk caught fire"));
    return {};
  }
};

// A package of a small part and a large streamed one: the first error of
// any step, or finish's answer.
orvo::Expected<void, std::string> write_package(ZipOutput& zip, const std::string& large) {
  if (auto r = zip.add_entry("small", "<Types/>"); !r) return r;
  if (auto r = zip.begin_entry("large"); !r) return r;
  std::string piece;
  for (std::size_t at = 0; at < large.size(); at += 100'000) {
    piece.assign(large, at, 100'000);
    if (auto r = zip.hand_over(piece); !r) return r;
    EXPECT_TRUE(piece.empty());
  }
  if (auto r = zip.end_entry(); !r) return r;
  return zip.finish();
}

TEST(ZipOutput, AFailingSinkFailsThePackageWhereverItFails) {
  std::string large;
  std::uint32_t seed = 7;  // compresses poorly, so the worker writes as it goes
  while (large.size() < 2'000'000) large += std::to_string((seed = seed * 1103515245u + 12345u) >> 8);

  using Fault = FailingSink::Fault;
  struct Row {
    const char* what;
    Fault fault;
    std::size_t fail_after;
    const char* error;
  };
  const Row rows[] = {
      {"the first header", Fault::Append, 0, "the disk caught fire"},
      {"inside the small part", Fault::Append, 40, "the disk caught fire"},
      {"a few pieces into the large part", Fault::Append, 300'000, "the disk caught fire"},
      {"the central directory", Fault::Append, 0, nullptr},  // fail_after set below: the whole size
      {"out of memory mid-part", Fault::Throw, 500'000, "out of memory"},
      {"a header's fix-up", Fault::Rewrite, 0, "the disk caught fire"},
      {"closing", Fault::Close, 0, "the disk caught fire"},
  };
  std::string whole;
  {
    auto zip = ZipOutput::create_in_memory(whole);
    ASSERT_TRUE(zip);
    ASSERT_TRUE(write_package(*zip, large));
  }
  ASSERT_EQ(read_back(whole).size(), 2u);
  for (Row row : rows) {
    SCOPED_TRACE(row.what);
    if (!row.error) {
      row.fail_after = whole.size() - 1;
      row.error = "the disk caught fire";
    }
    std::string bytes;
    auto zip = ZipOutput::create(std::make_unique<FailingSink>(row.fault, row.fail_after, bytes));
    ASSERT_TRUE(zip);
    const orvo::Expected<void, std::string> written = write_package(*zip, large);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), row.error);
    // Nothing more is taken once the package failed.
    EXPECT_FALSE(zip->finish());
  }
}

TEST(ZipOutput, AnAbandonedPackageStopsItsWorker) {
  std::string bytes;
  {
    auto zip = ZipOutput::create_in_memory(bytes);
    ASSERT_TRUE(zip);
    ASSERT_TRUE(zip->begin_entry("part"));
    std::string piece(1 << 20, 'x');
    ASSERT_TRUE(zip->hand_over(piece));
  }  // destroyed unfinished: no directory, and no hang
  EXPECT_EQ(bytes.find("PK\x05\x06"), std::string::npos);
}

TEST(ZipOutput, AStoredEntryIsItsBytesAsTheyAre) {
  std::string bytes;
  auto zip = ZipOutput::create_in_memory(bytes);
  ASSERT_TRUE(zip);
  ASSERT_TRUE(zip->add_entry("mimetype", "application/x-test", ZipMethod::Stored));
  ASSERT_TRUE(zip->add_entry("next", std::string(10'000, 'n')));
  ASSERT_TRUE(zip->finish());
  EXPECT_EQ(u16_at(bytes, 8), 0);  // method: stored
  EXPECT_EQ(bytes.substr(30, 8), "mimetype");
  EXPECT_EQ(bytes.substr(38, 18), "application/x-test");
  const std::vector<std::pair<std::string, std::string>> want = {{"mimetype", "application/x-test"},
                                                                  {"next", std::string(10'000, 'n')}};
  EXPECT_EQ(read_back(bytes), want);
}

}  // namespace
}  // namespace cadrel
