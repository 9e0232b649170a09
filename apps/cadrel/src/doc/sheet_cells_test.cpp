/*
 * Checks key writing and parsing at their bounds. A fixture document with one sheet named "Data"
 * at position 0 is then used to check that writes read back through every reader and that clearing
 * an input keeps or drops a cell by whether it has a format. Further cases check that readers skip
 * entries that don't parse, and that absent or bare sheets read as empty without any write.
 */
#include "doc/sheet_cells.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "doc/workbook_layout.h"

namespace cadrel {
namespace {

using ::testing::ElementsAre;
using ::testing::Optional;
using ::testing::Pair;

TEST(CellKey, WritesColumnCommaRow) {
  EXPECT_EQ(cell_key({0, 0}), "0,0");
  EXPECT_EQ(cell_key({2, 6}), "2,6");
  EXPECT_EQ(cell_key({16383, 1048575}), "16383,1048575");
  // The largest address needs ten digits on each side, the widest key `cell_key` can make.
  EXPECT_EQ(cell_key({4294967295u, 4294967295u}), "4294967295,4294967295");
}

TEST(CellKey, ReadsOnlyTwoUnsignedDecimals) {
  struct Row {
    const char* key;
    std::optional<CellAddress> expected;
  };
  // Each row pairs a key with what `parse_cell_key` must give, or nothing for a rejected key.
  const Row rows[] = {
      {"0,0", CellAddress{0, 0}},
      {"2,6", CellAddress{2, 6}},
      {"3,1048576", CellAddress{3, 1048576}},            // outside the grid, still read
      {"4294967295,0", CellAddress{4294967295u, 0}},
      {"4294967296,0", std::nullopt},                     // over 32 bits
      {"1,2,3", std::nullopt},                            // three numbers
      {"A,1", std::nullopt},                              // letters
      {"-1,2", std::nullopt},                             // negative
      {"12", std::nullopt},                               // no comma
      {",1", std::nullopt},
      {"1,", std::nullopt},
      {" 1,2", std::nullopt},
      {"007,0012", CellAddress{7, 12}},                   // leading zeros read, though never written
      {"00000000004294967295,1", CellAddress{4294967295u, 1}},
      {"99999999999,0", std::nullopt},
  };
  for (const Row& row : rows) EXPECT_EQ(parse_cell_key(row.key), row.expected) << row.key;
}

class SheetCells : public ::testing::Test {
 protected:
  SheetCells() { append_sheet_object(doc, "Data", "sheet"); }
  // Assumes the fixture's sheet already holds a `cells` map; tests call this before any write.
  crdt::ObjId cells() { return *find_cells_map(doc, 0); }
  WorkbookDocument doc;
};

TEST_F(SheetCells, WritesAndReadsInputsAndFormats) {
  write_cell_raw(doc, 0, {0, 0}, "12");
  write_cell_raw(doc, 0, {2, 6}, "=A1*2");
  write_cell_format(doc, 0, {2, 6}, NumberFormat::percent());
  write_cell_format(doc, 0, {1, 1}, NumberFormat::currency(Currency::EUR));
  // General is stored as text, checked below, yet left out of `contents.formats`.
  write_cell_format(doc, 0, {3, 3}, NumberFormat::general());

  EXPECT_EQ(read_cell_raw(doc, 0, {2, 6}), "=A1*2");
  EXPECT_EQ(read_cell_raw(doc, 0, {1, 1}), "");
  EXPECT_EQ(read_cell_raw(doc, 0, {9, 9}), "");
  const SheetContents contents = read_sheet_contents(doc, 0, Currency::USD);
  EXPECT_EQ(contents.name, "Data");
  EXPECT_THAT(contents.raw, ElementsAre(Pair(CellAddress{0, 0}, "12"), Pair(CellAddress{2, 6}, "=A1*2")));
  EXPECT_THAT(contents.formats, ElementsAre(Pair(CellAddress{1, 1}, NumberFormat::currency(Currency::EUR)),
                                            Pair(CellAddress{2, 6}, NumberFormat::percent())));
  EXPECT_THAT(text_under(doc, *map_under(doc, cells(), "3,3"), "fmt"), Optional(std::string("general")));
}

TEST_F(SheetCells, ClearingAnInputKeepsAFormattedCellAndDropsAPlainOne) {
  write_cell_raw(doc, 0, {0, 0}, "plain");
  write_cell_raw(doc, 0, {1, 0}, "formatted");
  write_cell_format(doc, 0, {1, 0}, NumberFormat::percent());
  write_cell_raw(doc, 0, {0, 0}, "");
  write_cell_raw(doc, 0, {1, 0}, "");
  EXPECT_FALSE(doc.get(cells(), "0,0")) << "a cell without a format loses its key";
  const std::optional<crdt::ObjId> kept = map_under(doc, cells(), "1,0");
  ASSERT_TRUE(kept);
  EXPECT_THAT(text_under(doc, *kept, "raw"), Optional(std::string()));

  // Equal heads show that clearing a missing cell adds no operation at all.
  const crdt::Heads before = doc.heads();
  write_cell_raw(doc, 0, {5, 5}, "");
  EXPECT_EQ(doc.heads(), before) << "clearing a missing cell writes nothing";

  const SheetContents contents = read_sheet_contents(doc, 0, Currency::USD);
  EXPECT_TRUE(contents.raw.empty());
  EXPECT_THAT(contents.formats, ElementsAre(Pair(CellAddress{1, 0}, NumberFormat::percent())));
}

TEST_F(SheetCells, ReadingSkipsWhatDoesNotParse) {
  const crdt::ObjId c = cells();
  auto cell = [&](const char* key) { return *doc.put_object(c, key, crdt::ObjType::Map); };
  ASSERT_TRUE(doc.put(cell("1,2,3"), "raw", std::string("three numbers")));
  ASSERT_TRUE(doc.put(cell("B,2"), "raw", std::string("letters")));
  ASSERT_TRUE(doc.put(c, "0,1", std::string("not a map")));
  // A number under `raw` counts as absent.
  ASSERT_TRUE(doc.put(cell("0,2"), "raw", std::int64_t{5}));            // raw of another kind
  const crdt::ObjId general = cell("0,3");
  // An empty input with `fmt` "general" appears in neither map of the contents.
  ASSERT_TRUE(doc.put(general, "raw", std::string()));
  ASSERT_TRUE(doc.put(general, "fmt", std::string("general")));
  const crdt::ObjId percent = cell("0,4");
  ASSERT_TRUE(doc.put(percent, "raw", std::string()));
  ASSERT_TRUE(doc.put(percent, "fmt", std::string("percent")));
  // Lies outside the grid yet is read, since keys are not checked against it.
  ASSERT_TRUE(doc.put(cell("0,1048576"), "raw", std::string("off grid")));
  ASSERT_TRUE(doc.put(cell("0,5"), "fmt", std::string("currency")));  // no code: the default currency

  // With JPY as the default, the code-less "currency" format reads as yen.
  const SheetContents contents = read_sheet_contents(doc, 0, Currency::JPY);
  EXPECT_THAT(contents.raw, ElementsAre(Pair(CellAddress{0, 1048576}, "off grid")));
  EXPECT_THAT(contents.formats, ElementsAre(Pair(CellAddress{0, 4}, NumberFormat::percent()),
                                            Pair(CellAddress{0, 5}, NumberFormat::currency(Currency::JPY))));
}

TEST_F(SheetCells, ReadsAreConstAndAbsentSheetsGiveEmptyContents) {
  const WorkbookDocument& view = doc;
  const SheetContents none = read_sheet_contents(view, 3, Currency::USD);
  EXPECT_TRUE(none.name.empty());
  EXPECT_TRUE(none.raw.empty());
  EXPECT_EQ(find_cells_map(view, 3), std::nullopt);

  // A sheet map without `cells` (another copy's) reads as empty and gets one on the first write.
  const crdt::ObjId bare = *doc.insert_object(*find_sheets_list(doc), 1, crdt::ObjType::Map);
  const crdt::Heads before = doc.heads();
  EXPECT_TRUE(read_sheet_contents(doc, 1, Currency::USD).raw.empty());
  EXPECT_EQ(read_cell_raw(doc, 1, {0, 0}), "");
  // Reading the bare sheet writes nothing.
  EXPECT_EQ(doc.heads(), before);
  // The first write puts a `cells` map under the bare sheet.
  write_cell_raw(doc, 1, {0, 0}, "x");
  EXPECT_TRUE(map_under(doc, bare, "cells"));
  EXPECT_EQ(read_cell_raw(doc, 1, {0, 0}), "x");

  write_cell_raw(doc, 9, {0, 0}, "nowhere");  // no sheet there: nothing happens
  // Still two sheets: no sheet was made for position 9.
  EXPECT_EQ(sheet_count(doc), 2u);
}

}  // namespace
}  // namespace cadrel
