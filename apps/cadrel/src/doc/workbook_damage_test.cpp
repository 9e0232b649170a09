// A saved workbook with one bit flipped, at offsets spread evenly over the
// file, loaded as the application loads it: each load shows exactly what was
// saved, or refuses the file with a message saying where it was kept.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "doc/sheet_annotations.h"
#include "doc/sheet_cells.h"
#include "doc/workbook_layout.h"
#include "doc/workbook_persistence.h"
#include "runtime/base/build_pace.h"
#include "runtime/file_atomic/file_ops.h"
#include "runtime/file_atomic/test_dir.h"

namespace cadrel {
namespace {

namespace fs = std::filesystem;
using Clock = WorkbookPersistence::Clock;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Everything the workbook shows, sheet by sheet: name, colour, every cell's
// input and format, every comment.
std::string shown(const WorkbookDocument& doc) {
  std::string out;
  for (std::size_t sheet = 0; sheet < sheet_count(doc); ++sheet) {
    const SheetContents contents = read_sheet_contents(doc, sheet, Currency::USD);
    out += "sheet " + contents.name + " colour " + std::to_string(read_sheet_color(doc, sheet).value_or(0)) + "\n";
    for (const auto& [at, raw] : contents.raw) out += cell_key(at) + " " + raw + "\n";
    for (const auto& [at, format] : contents.formats) out += cell_key(at) + " " + format_key_text(format) + "\n";
    for (const CommentThread& c : read_sheet_comments(doc, sheet)) {
      out += "comment " + c.id + " " + c.author + " " + c.body + " " + std::to_string(c.replies.size()) + "\n";
    }
  }
  return out;
}

class WorkbookDamage : public orvo::file_atomic::testing::TestDir {
 protected:
  fs::path workbook() const { return workbook_directory(dir()) / workbook_file_name(); }

  // The file saved from `doc`, and what it shows.
  std::string saved_bytes(WorkbookDocument& doc) {
    EXPECT_TRUE(orvo::file_atomic::make_directories(workbook().parent_path()));
    auto written = write_workbook_file(workbook(), doc, 1);
    EXPECT_TRUE(written) << written.error();
    return contents(workbook());
  }

  struct Shown {
    std::string contents;
    std::string status;  // every status the load and its check gave
  };

  // Loads `bytes` as the application does on start, the history check
  // included, on a fresh data directory.
  Shown load(const std::string& bytes) {
    fs::remove_all(workbook().parent_path());
    EXPECT_TRUE(orvo::file_atomic::make_directories(workbook().parent_path()));
    put(workbook(), bytes);
    WorkbookPersistence p([path = workbook()] { return std::optional<fs::path>(path); });
    WorkbookDocument doc;
    Shown out;
    EXPECT_TRUE(p.start_load(doc, Clock::now()).started);
    const auto deadline = Clock::now() + std::chrono::seconds(20 * orvo::kBuildSlowdown);
    bool settled = false;
    while (Clock::now() < deadline) {
      PersistenceStep step = p.handle_result(doc, Clock::now(), Currency::USD);
      if (step.status) out.status += *step.status + "\n";
      if (step.settle && !settled) {
        if (workbook_is_empty(doc)) append_sheet_named(doc, "Sheet1");
        p.settle(doc, step.loaded_heads);
        settled = true;
      }
      // The poll's last step starts the history check, never a save: the
      // document is unchanged since it loaded.
      if (settled && p.history_unchecked() && !p.check_running()) {
        EXPECT_EQ(p.start_save(doc, Clock::now()), std::nullopt);
      }
      if (settled && !p.history_unchecked() && p.pending().kind == PersistenceJobKind::None) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(settled && !p.history_unchecked()) << "the load did not settle in time";
    out.contents = shown(doc);
    return out;
  }

  // Flips one bit every `stride` bytes, a different bit each time.
  void expect_saved_or_refused(const std::string& good, const std::string& saved, std::size_t stride) {
    int same = 0;
    int refused = 0;
    const std::string fresh = [] {
      WorkbookDocument doc;
      append_sheet_named(doc, "Sheet1");
      return shown(doc);
    }();
    for (std::size_t at = stride / 2, n = 0; at < good.size(); at += stride, ++n) {
      SCOPED_TRACE("bit " + std::to_string(n % 8) + " of byte " + std::to_string(at));
      std::string bad = good;
      bad[at] = static_cast<char>(bad[at] ^ (1 << (n % 8)));
      const Shown got = load(bad);
      if (got.contents == saved) {
        ++same;
        // Said of contents that passed their checks only.
        if (!got.status.empty()) {
          EXPECT_THAT(got.status, HasSubstr("every sheet was kept"));
        }
        continue;
      }
      ++refused;
      EXPECT_EQ(got.contents, fresh);
      EXPECT_THAT(got.status, StartsWith("Could not load saved workbook: "));
      EXPECT_THAT(got.status, HasSubstr("; the file was kept as "));
    }
    EXPECT_GT(same, 0);
    EXPECT_GT(refused, 0);
  }
};

TEST_F(WorkbookDamage, AFlippedBitInALargeWorkbookShowsWhatWasSavedOrIsRefused) {
  WorkbookDocument doc;
  append_sheet_named(doc, "Cells");
  for (std::uint32_t i = 0; i < 40000; ++i) write_cell_raw(doc, 0, {i % 20, i / 20}, "cell" + std::to_string(i));
  doc.commit();
  const std::string good = saved_bytes(doc);
  const std::string saved = shown(doc);
  ASSERT_EQ(load(good).contents, saved);
  // Every few hundred bytes over the release build; the sanitizer build,
  // several times slower, takes every third of those offsets.
  expect_saved_or_refused(good, saved, 300 * (orvo::kBuildSlowdown > 1 ? 3 : 1));
}

TEST_F(WorkbookDamage, AFlippedBitInASmallWorkbookShowsWhatWasSavedOrIsRefused) {
  WorkbookDocument doc;
  append_sheet_named(doc, "Formats");
  write_cell_raw(doc, 0, {0, 0}, "45356");
  write_cell_format(doc, 0, {0, 0}, parse_format_key("date:Long"));
  write_cell_raw(doc, 0, {0, 1}, "0.25");
  write_cell_format(doc, 0, {0, 1}, parse_format_key("percent"));
  write_cell_raw(doc, 0, {0, 2}, "12.5");
  write_cell_format(doc, 0, {0, 2}, parse_format_key("currency:EUR"));
  write_cell_raw(doc, 0, {1, 0}, "=A2*A3");
  CommentThread comment;
  comment.id = "c1";
  comment.author = "Ann";
  comment.body = "check this";
  comment.c0 = comment.c1 = 1;
  put_comment_object(doc, 0, comment);
  doc.commit();
  write_cell_raw(doc, 0, {2, 0}, "later");  // a second change
  doc.commit();
  const std::string good = saved_bytes(doc);
  const std::string saved = shown(doc);
  ASSERT_THAT(saved, HasSubstr("currency:EUR"));
  ASSERT_EQ(load(good).contents, saved);
  expect_saved_or_refused(good, saved, std::max<std::size_t>(1, good.size() / 60));
}

}  // namespace
}  // namespace cadrel
