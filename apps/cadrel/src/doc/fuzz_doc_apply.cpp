// Fuzzes action application: the input drives a sequence of actions of every
// kind against a small workbook. After each one, a refused action must have
// left the history untouched, and the workbook must still hold at least one
// sheet, unique sheet identities, cells inside the grid, and charts and
// comment anchors that are valid ranges of the grid.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "doc/action_apply.h"
#include "doc/sheet_annotations.h"
#include "doc/sheet_cells.h"
#include "doc/workbook_layout.h"
#include "model/cell_address.h"

namespace cadrel {
namespace {

// Six fixed identities that ids are drawn from for sheets, charts and comments; kIds[0] is also
// the seeded sheet's identity, so drawn ids sometimes name an existing sheet and sometimes none.
constexpr std::array<const char*, 6> kIds = {
    "00000000-0000-4000-8000-000000000001", "00000000-0000-4000-8000-000000000002",
    "00000000-0000-4000-8000-000000000003", "00000000-0000-4000-8000-000000000004",
    "00000000-0000-4000-8000-000000000005", "not-a-uuid"};

// Turns the fuzz bytes into choices, one byte per choice; once the bytes run out, byte() returns
// 0, so every later choice falls to its first option.
class Input {
 public:
  explicit Input(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  bool done() const { return pos_ >= bytes_.size(); }
  std::uint8_t byte() { return done() ? 0 : bytes_[pos_++]; }
  // Picks in 0 .. n-1 by remainder; each caller passes an n of at least 1.
  std::uint32_t below(std::uint32_t n) { return byte() % n; }

  // Mostly small coordinates, sometimes at or past the grid's edge.
  std::uint32_t coordinate(std::uint32_t grid) {
    const std::uint8_t b = byte();
    if (b < 200) return b % 12;
    // For example, b = 203 gives grid - 3 + 3 = grid, one step past the last valid index, since
    // valid indices are below the grid size.
    return grid - 3 + (b % 5);  // grid-3 .. grid+1
  }
  std::string text() {
    static constexpr std::array<const char*, 10> kTexts = {
        "", " ", "A", "12", "=A1+B2", "=SUM(A1:C3)*$B$2", "=A1048576", "x\ty", "\xff", "Name"};
    const std::uint8_t b = byte();
    // Only byte 255 gives the overlong text, so it never reaches the table entry that 255 % 10
    // would pick.
    if (b == 255) return std::string(4097, 'w');
    return kTexts[b % kTexts.size()];
  }
  std::string format() {
    static constexpr std::array<const char*, 6> kFormats = {"general", "percent", "currency:EUR", "date:US", "bad",
                                                            "text"};
    return kFormats[below(kFormats.size())];
  }
  std::string id() { return kIds[below(kIds.size())]; }
  // Byte values divisible by 3 give no id, roughly a third of them.
  std::optional<std::string> maybe_id() { return below(3) == 0 ? std::nullopt : std::optional(id()); }
  std::string sheet(const WorkbookDocument& doc) {
    const std::vector<std::optional<std::string>> ids = sheet_resource_ids(doc);
    // A pick in 0 .. count inclusive: the extra slot, or a sheet with no identity, falls back to a
    // drawn id that may match no sheet, so refused actions get exercised too.
    const std::uint32_t pick = below(static_cast<std::uint32_t>(ids.size()) + 1);
    return pick < ids.size() && ids[pick] ? *ids[pick] : id();
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
};

// Brace initialisation evaluates its parts left to right, so the bytes are read in the order the
// fields are written and a given input always builds the same action.
CadrelAction next_action(Input& in, const WorkbookDocument& doc) {
  // The sheet is drawn before the action kind, so every action uses up its sheet choice even when
  // the action ignores it.
  const std::string s = in.sheet(doc);
  auto col = [&] { return in.coordinate(kGridColumns); };
  auto row = [&] { return in.coordinate(kGridRows); };
  // Cases 0 .. 22 are listed; the value 23 falls to the default.
  switch (in.below(24)) {
    case 0: {
      ImportSheets a;
      for (std::uint32_t n = in.below(3); n > 0; --n) {
        ImportedSheet sheet{in.text(), in.id(), {}};
        for (std::uint32_t c = in.below(4); c > 0; --c) sheet.cells.push_back(CellWrite{col(), row(), in.text(), {}});
        a.sheets.push_back(std::move(sheet));
      }
      return a;
    }
    case 1: return SetCell{0, s, col(), row(), in.text(), in.below(2) ? std::optional(in.format()) : std::nullopt};
    case 2: return SetFormat{0, s, col(), row(), in.format()};
    case 3: {
      SetCells a{0, s, {}};
      for (std::uint32_t c = in.below(6); c > 0; --c) {
        a.cells.push_back(CellWrite{col(), row(), in.text(), in.below(2) ? std::optional(in.format()) : std::nullopt});
      }
      return a;
    }
    case 4: {
      SetFormats a{0, s, {}};
      for (std::uint32_t c = in.below(4); c > 0; --c) a.cells.push_back(FormatWrite{col(), row(), in.format()});
      return a;
    }
    case 5: return AddSheet{in.text(), in.id()};
    case 6: return InsertSheet{0, in.maybe_id(), in.maybe_id(), in.text(), in.id()};
    case 7: return DeleteSheet{0, s};
    case 8: return RenameSheet{0, s, in.text()};
    case 9: return MoveSheet{0, s, 0, in.maybe_id(), in.maybe_id()};
    case 10: return DuplicateSheet{0, s, in.id()};
    case 11: return SetSheetColor{0, s, in.below(2) ? std::optional(in.below(8)) : std::nullopt};
    case 12: return InsertRow{0, s, row()};
    case 13: return DeleteRow{0, s, row()};
    case 14: return InsertColumn{0, s, col()};
    case 15: return DeleteColumn{0, s, col()};
    // Uses up no more bytes.
    case 16: return SetDocSettings{};
    case 17: return PutChart{0, s, in.id(), in.text(), in.below(2) ? "line" : "column", col(), row(), col(), row()};
    case 18: return DeleteChart{0, s, in.id()};
    case 19: return PutComment{0, s, in.id(), col(), row(), col(), row(), in.text(), in.text()};
    case 20: return ReplyComment{0, s, in.id(), in.id(), in.text(), in.text()};
    case 21: return EditComment{0, s, in.id(), in.text()};
    case 22: return DeleteComment{0, s, in.id()};
    default: return SetCommentResolved{0, s, in.id(), in.below(2) == 1};
  }
}

// Aborts at the first broken rule so the fuzzer records the input.
void check_workbook(const WorkbookDocument& doc) {
  const std::size_t count = sheet_count(doc);
  if (count == 0) std::abort();
  std::set<std::string> identities;
  for (std::size_t p = 0; p < count; ++p) {
    // A sheet without an identity counts as the empty text, so two such sheets also count as
    // duplicates.
    if (!identities.insert(sheet_resource_id(doc, p).value_or("")).second) std::abort();
    const SheetContents contents = read_sheet_contents(doc, p, Currency::USD);
    for (const auto& [at, raw] : contents.raw) {
      if (at.col >= kGridColumns || at.row >= kGridRows) std::abort();
    }
    for (const auto& [at, format] : contents.formats) {
      if (at.col >= kGridColumns || at.row >= kGridRows) std::abort();
    }
    for (const SheetChart& c : read_sheet_charts(doc, p)) {
      if (!grid_range_is_valid(c.c0, c.r0, c.c1, c.r1)) std::abort();
    }
    for (const CommentThread& t : read_sheet_comments(doc, p)) {
      if (!grid_range_is_valid(t.c0, t.r0, t.c1, t.r1)) std::abort();
    }
  }
}

}  // namespace
}  // namespace cadrel

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace cadrel;
  WorkbookDocument doc;
  // Starts from one sheet so that the first actions have something to act on.
  append_sheet_object(doc, "First", kIds[0]);
  Input in(std::span(data, size));
  for (int step = 0; step < 48 && !in.done(); ++step) {
    const CadrelAction action = next_action(in, doc);
    // Taken after the action is built, because building it only reads the document.
    const crdt::Heads before = doc.heads();
    const CheckResult result = apply_cadrel_action(action, doc);
    // A refused action must not have changed the heads; an accepted one may change them or not.
    if (!result && doc.heads() != before) std::abort();
    check_workbook(doc);
  }
  return 0;
}
