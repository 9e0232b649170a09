// A saved workbook with one bit flipped, at offsets spread evenly over the
// file, loaded as the application loads it: each load shows exactly what was
// saved, or refuses the file with a message saying where it was kept.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "crdt/file_format.h"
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
    std::optional<fs::path> kept_as;
  };

  // Loads `bytes` as the application does on start, the history check
  // included, on a fresh data directory. With `and_save`, the save that a
  // damaged history calls for runs too (as a frame past the pause after the
  // damage was reported would start it), and `kept_as` says where the
  // damaged file went.
  Shown load(const std::string& bytes, bool and_save = false) {
    fs::remove_all(workbook().parent_path());
    EXPECT_TRUE(orvo::file_atomic::make_directories(workbook().parent_path()));
    put(workbook(), bytes);
    WorkbookPersistence p([path = workbook()] { return std::optional<fs::path>(path); });
    WorkbookDocument doc;
    Shown out;
    EXPECT_TRUE(p.start_load(doc, Clock::now()).started);
    const auto deadline = Clock::now() + orvo::kTestPatience;
    bool settled = false;
    auto saved = [&] { return !and_save || p.saved_heads() == doc.heads(); };
    while (Clock::now() < deadline) {
      PersistenceStep step = p.handle_result(doc, Clock::now(), Currency::USD);
      if (step.status) out.status += *step.status + "\n";
      if (step.settle && !settled) {
        if (workbook_is_empty(doc)) append_sheet_named(doc, "Sheet1");
        p.settle(doc, step.loaded_heads);
        settled = true;
      }
      if (settled && and_save) {
        if (auto failed = p.start_save(doc, Clock::now() + std::chrono::seconds(2))) out.status += *failed + "\n";
      } else if (settled && p.history_unchecked() && !p.check_running()) {
        // The poll's last step starts the history check, never a save: the
        // document is unchanged since it loaded.
        EXPECT_EQ(p.start_save(doc, Clock::now()), std::nullopt);
      }
      if (settled && !p.history_unchecked() && p.pending().kind == PersistenceJobKind::None && saved()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(settled && !p.history_unchecked() && saved()) << "the load did not settle in time";
    out.contents = shown(doc);
    const std::string marker = "was kept as ";
    if (auto at = out.status.find(marker); at != std::string::npos) {
      const auto from = at + marker.size();
      out.kept_as = fs::path(out.status.substr(from, out.status.find('\n', from) - from));
    }
    return out;
  }

  // Flips one bit every `stride` bytes, a different bit each time.
  void expect_saved_or_refused(const std::string& good, const std::string& saved, std::size_t stride) {
    int same = 0;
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
      EXPECT_EQ(got.contents, fresh);
      EXPECT_THAT(got.status, StartsWith("Could not load saved workbook: "));
      EXPECT_THAT(got.status, HasSubstr("; the file was kept as "));
    }
    EXPECT_GT(same, 0);
    // One flipped bit is put right wherever a check finds it, except in the
    // lead that says where the header's check lies: there nothing is
    // opened.
    std::string bad = good;
    bad[6] = static_cast<char>(bad[6] ^ 0x10);
    const Shown got = load(bad);
    EXPECT_EQ(got.contents, fresh);
    EXPECT_THAT(got.status, StartsWith("Could not load saved workbook: "));
  }
};

// Where the first history section of a version-4 file lies: its entry in
// the header (size, then check) and its bytes.
struct HistoryPlace {
  std::size_t size_field = 0;
  std::size_t check_field = 0;
  std::size_t first = 0;
  std::size_t last = 0;
  std::size_t image_first = 0;
};

std::uint64_t read_uleb(const std::string& bytes, std::size_t& at) {
  std::uint64_t value = 0;
  for (int shift = 0;; shift += 7) {
    const auto b = static_cast<std::uint8_t>(bytes.at(at++));
    value |= std::uint64_t{b & 0x7Fu} << shift;
    if (!(b & 0x80)) return value;
  }
}

HistoryPlace history_place(const std::string& bytes) {
  std::uint32_t header_body = 0;
  for (int i = 0; i < 4; ++i) header_body |= std::uint32_t{static_cast<std::uint8_t>(bytes.at(5 + i))} << (8 * i);
  std::size_t at = 10;  // magic, version, header size, form
  EXPECT_GE(read_uleb(bytes, at), 2u) << "an image and at least one history section";
  const std::uint64_t image_size = read_uleb(bytes, at);
  at += 4;
  HistoryPlace place;
  place.size_field = at;
  const std::uint64_t history_size = read_uleb(bytes, at);
  place.check_field = at;
  place.image_first = 9 + header_body + 4;
  place.first = place.image_first + image_size;
  place.last = place.first + history_size - 1;
  return place;
}

// Two sheets and a few cells, as a small workbook saved in the compact
// image form holds them; with `rewrites`, one cell was written over that
// many times, so that the history dwarfs the image and the file takes the
// large-history form.
WorkbookDocument small_workbook(int rewrites) {
  WorkbookDocument doc;
  append_sheet_named(doc, "Plan");
  append_sheet_named(doc, "Notes");
  write_cell_raw(doc, 0, {0, 0}, "Budget");
  write_cell_raw(doc, 0, {1, 0}, "1200");
  write_cell_format(doc, 0, {1, 0}, parse_format_key("currency:EUR"));
  write_cell_raw(doc, 0, {1, 1}, "=B1*2");
  write_cell_raw(doc, 1, {0, 0}, "see Plan");
  doc.commit();
  for (int i = 0; i < rewrites; ++i) {
    write_cell_raw(doc, 1, {1, 2}, "draft " + std::to_string(i));
    if (i % 1000 == 999) doc.commit();
  }
  write_cell_raw(doc, 1, {1, 2}, "final");
  doc.commit();
  return doc;
}

TEST_F(WorkbookDamage, AFlippedBitInASmallWorkbooksHistoryOpensItsSheetsInEitherImageForm) {
  struct Form {
    const char* name;
    int rewrites;
    std::uint8_t form;  // the header's image form
  };
  for (const Form& form : {Form{"compact image", 0, crdt::kFormatVersion}, Form{"large history", 60000, crdt::kFormat2}}) {
    SCOPED_TRACE(form.name);
    WorkbookDocument doc = small_workbook(form.rewrites);
    const std::string good = saved_bytes(doc);
    const std::string saved = shown(doc);
    ASSERT_EQ(static_cast<std::uint8_t>(good.at(9)), form.form);
    const HistoryPlace place = history_place(good);
    struct Row {
      const char* what;
      std::size_t at;
      int bit;
    };
    const std::vector<Row> rows = {
        {"its first byte", place.first, 0},
        {"its second byte", place.first + 1, 6},
        {"its middle", (place.first + place.last) / 2, 3},
        {"its last byte", place.last, 7},
        {"its size in the header", place.size_field, 1},
        {"its check in the header", place.check_field + 2, 5},
    };
    for (const Row& row : rows) {
      SCOPED_TRACE(row.what);
      std::string bad = good;
      bad[row.at] = static_cast<char>(bad[row.at] ^ (1 << row.bit));
      const Shown got = load(bad, true);
      EXPECT_EQ(got.contents, saved) << "exactly the saved sheets and cells";
      EXPECT_THAT(got.status, HasSubstr("The saved workbook's history was damaged: every sheet was kept, and the "
                                        "damaged file was kept as "));
      ASSERT_TRUE(got.kept_as);
      EXPECT_EQ(contents(*got.kept_as), bad) << "the damaged file is kept aside as it was";
      // What was saved in its place opens whole, with nothing to say.
      const Shown again = load(contents(workbook()));
      EXPECT_EQ(again.contents, saved);
      EXPECT_EQ(again.status, "");
    }
    // With the image damaged as well, nothing whole is left to open from.
    std::string both = good;
    both[place.first + 2] = static_cast<char>(both[place.first + 2] ^ 4);
    both[place.image_first + 3] = static_cast<char>(both[place.image_first + 3] ^ 2);
    const Shown refused = load(both);
    EXPECT_THAT(refused.status, StartsWith("Could not load saved workbook: "));
    EXPECT_THAT(refused.status, HasSubstr("; the file was kept as "));
  }
}

// A small workbook of the compact image form, as this program saved it, with
// one bit flipped in its history: it opens with every sheet and cell.
TEST_F(WorkbookDamage, TheDamagedHistoryFixtureOpensWithEverySheet) {
  const std::string bad = contents(fs::path(CRDT_TESTDATA) / "damaged_history.orcd");
  ASSERT_EQ(static_cast<std::uint8_t>(bad.at(9)), crdt::kFormatVersion);
  const Shown got = load(bad, true);
  EXPECT_EQ(got.contents, shown(small_workbook(0)));
  EXPECT_THAT(got.status, HasSubstr("The saved workbook's history was damaged: "));
}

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
