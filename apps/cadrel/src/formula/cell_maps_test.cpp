/*
 * Tests CellMap::apply, which takes a batch of updates in which a value sets a cell and an empty
 * optional erases it. The first test applies a table of batches to a copy of one three-cell map
 * and compares each result with the expected map. The table covers inserts at either end,
 * overwrites, erases, absent cells and repeated cells, where the later update wins. The second
 * test checks random batches against the same changes made one at a time with insert_or_assign and
 * erase.
 */
#include "formula/cell_maps.h"

#include <gtest/gtest.h>

#include <random>

namespace cadrel {
namespace {

using Map = CellMap<std::string>;
using Updates = std::vector<Map::Update>;

TEST(CellMapApply, SetsAndErasesInOneBatch) {
  const Map start = {{{0, 2}, "a2"}, {{0, 5}, "a5"}, {{2, 1}, "c1"}};
  struct Row {
    const char* what;
    Updates updates;
    Map expected;
  } rows[] = {
      {"empty batch", {}, start},
      {"before the first", {{{0, 0}, "a0"}}, {{{0, 0}, "a0"}, {{0, 2}, "a2"}, {{0, 5}, "a5"}, {{2, 1}, "c1"}}},
      {"after the last", {{{3, 0}, "d0"}}, {{{0, 2}, "a2"}, {{0, 5}, "a5"}, {{2, 1}, "c1"}, {{3, 0}, "d0"}}},
      {"between, in two columns, out of order",
       {{{1, 9}, "b9"}, {{0, 3}, "a3"}, {{0, 4}, "a4"}},
       {{{0, 2}, "a2"}, {{0, 3}, "a3"}, {{0, 4}, "a4"}, {{0, 5}, "a5"}, {{1, 9}, "b9"}, {{2, 1}, "c1"}}},
      {"overwrites", {{{0, 5}, "x"}, {{2, 1}, "y"}}, {{{0, 2}, "a2"}, {{0, 5}, "x"}, {{2, 1}, "y"}}},
      {"erases, the first and the last", {{{0, 2}, std::nullopt}, {{2, 1}, std::nullopt}}, {{{0, 5}, "a5"}}},
      {"erasing an absent cell", {{{1, 1}, std::nullopt}}, start},
      {"erasing everything", {{{2, 1}, std::nullopt}, {{0, 5}, std::nullopt}, {{0, 2}, std::nullopt}}, {}},
      {"erases beside inserts",
       {{{0, 1}, "a1"}, {{0, 2}, std::nullopt}, {{0, 6}, "a6"}, {{2, 1}, std::nullopt}, {{2, 0}, "c0"}},
       {{{0, 1}, "a1"}, {{0, 5}, "a5"}, {{0, 6}, "a6"}, {{2, 0}, "c0"}}},
      {"the later of two updates wins: set then erase", {{{0, 5}, "x"}, {{0, 5}, std::nullopt}}, {{{0, 2}, "a2"}, {{2, 1}, "c1"}}},
      {"the later of two updates wins: erase then set", {{{0, 5}, std::nullopt}, {{0, 5}, "x"}},
       {{{0, 2}, "a2"}, {{0, 5}, "x"}, {{2, 1}, "c1"}}},
      {"the later of three new values wins", {{{1, 0}, "p"}, {{1, 0}, "q"}, {{1, 0}, "r"}},
       {{{0, 2}, "a2"}, {{0, 5}, "a5"}, {{1, 0}, "r"}, {{2, 1}, "c1"}}},
      {"a new cell set and erased stays absent", {{{1, 0}, "p"}, {{1, 0}, std::nullopt}}, start},
  };
  // Each row starts from its own copy of start, so one row's batch never changes what another row
  // expects.
  for (Row& row : rows) {
    Map map = start;
    map.apply(row.updates);
    EXPECT_EQ(map, row.expected) << row.what;
  }
  // The batch lists (4,4) before (0,0) and erases (1,1), which was never present; the result holds
  // just the two cells that were set.
  Map empty;
  empty.apply({{{4, 4}, "e4"}, {{0, 0}, "a0"}, {{1, 1}, std::nullopt}});
  EXPECT_EQ(empty, (Map{{{0, 0}, "a0"}, {{4, 4}, "e4"}}));
}

// Many mixed batches on a small grid, so cells collide often: a batch must
// leave what the same changes made one at a time, in order, would leave.
TEST(CellMapApply, MatchesChangesOneAtATime) {
  // The fixed seed makes every run, and so any failing round, repeat exactly. Coordinates 0..7
  // give only 64 cells, so a cell often repeats within a batch and across batches.
  std::mt19937 rng(7);
  std::uniform_int_distribution<std::uint32_t> coord(0, 7);
  // A kind of 0 leaves the value empty, which is an erase; 1 or 2 set the cell, so about two
  // thirds of updates are sets.
  std::uniform_int_distribution<int> kind(0, 2);
  Map batched, single;
  for (int round = 0; round < 200; ++round) {
    // Batch sizes cycle through 0..39, so rounds 0, 40, 80 and so on apply an empty batch.
    Updates updates(static_cast<std::size_t>(round % 40));
    for (auto& [cell, value] : updates) {
      cell = {coord(rng), coord(rng)};
      // The value carries the round and the cell, so a later overwrite of the same cell shows up
      // as a changed value.
      if (kind(rng) != 0) value = std::to_string(round) + ":" + std::to_string(cell.col) + "," + std::to_string(cell.row);
    }
    for (const auto& [cell, value] : updates) {
      if (value) single.insert_or_assign(cell, *value);
      else single.erase(cell);
    }
    batched.apply(updates);
    ASSERT_EQ(batched, single) << "round " << round;
  }
  // Checks that the final maps are not empty, so the comparisons covered real contents.
  EXPECT_FALSE(single.empty());
}

}  // namespace
}  // namespace cadrel
