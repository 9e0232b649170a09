#include "interchange/formats/zip/zip_output.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zip.h>

#include <cstdint>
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

}  // namespace
}  // namespace cadrel
