#include "formula/recalculate.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <bit>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "formula/eval_context.h"
#include "formula/function_api.h"
#include "formula/reference_rewrite.h"
#include "formula/sheet_fixture.h"

namespace cadrel {
namespace {

std::string cat(std::initializer_list<std::string_view> parts) {
  std::string s;
  for (std::string_view p : parts) s += p;
  return s;
}

using testing::eval_formula;
using testing::sheet;
using testing::shown_at;

struct Case {
  const char* formula;
  const char* shown;
};

TEST(Recalculate, OperatorsAndCoercions) {
  // A9 is empty; B1 holds #REF! (a broken range) and C1 #N/A is not writable
  // as a literal, so errors come from formulas.
  const Case cases[] = {
      {"=1+2*3", "7"}, {"=(1+2)*3", "9"}, {"=2^3^2", "512"}, {"=-2^2", "-4"}, {"=2^-1", "0.5"},
      {"=50%", "0.5"}, {"=50%%", "0.005"}, {"=-50%", "-0.5"}, {"=(1+1)%", "0.02"}, {"=1-2-3", "-4"},
      {"=2e", "#ERROR!"},             // the number 2, then the identifier "e" left over
      {"=1e3+1", "1001"},
      {"=\"10\"+5", "15"}, {"=\"abc\"+1", "#VALUE!"}, {"=1/0", "#DIV/0!"}, {"=1/(0*-1)", "#DIV/0!"},
      {"=-\"3\"", "-3"}, {"=-A9", "0"}, {"=+\"x\"", "#VALUE!"},
      {"=\"a\"&1.5&TRUE", "'a1.5TRUE'"}, {"=1&\"\"", "'1'"}, {"=A9&\"\"", "''"},
      {"=A9=0", "TRUE"}, {"=\"1\"=1", "TRUE"}, {"=\"a\"=\"A\"", "FALSE"}, {"=\"b\">\"A\"", "TRUE"},
      {"=A9", ""}, {"=A1:A3", "#VALUE!"}, {"=FOO(1)", "#NAME?"}, {"=SUM()", "0"},
      {"=1=1=1", "TRUE"}, {"=2*3&4", "'64'"}, {"=1+2=3", "TRUE"},
      {"=0^-1", "\u221e"}, {"=(-8)^(1/3)", "#NUM!"},  // IEEE results are ordinary numbers
      {"=", "#ERROR!"}, {"=1 2", "#ERROR!"}, {"=A1:foo", "#REF!"}, {"=SUM(1;2)", "#ERROR!"},
  };
  for (const Case& c : cases) EXPECT_EQ(eval_formula(c.formula), c.shown) << c.formula;
}

TEST(Recalculate, LiteralCellsAndEveryKeyAnswered) {
  CellInputMap in = sheet({{"A1", "12.5%"}, {"A2", "50 %"}, {"A3", "true"}, {"A4", " False "}, {"A5", "1e3"},
                           {"A6", "inf"}, {"A7", "1,000"}, {"A8", " =1+2"}, {"A9", "   "}, {"A10", ""}});
  CellValueMap out = recalculate_cells(in);
  ASSERT_EQ(out.size(), in.size());
  const Case expected[] = {{"A1", "0.125"}, {"A2", "0.5"}, {"A3", "TRUE"}, {"A4", "FALSE"}, {"A5", "1000"},
                           {"A6", "\u221e"}, {"A7", "'1,000'"}, {"A8", "' =1+2'"}, {"A9", ""}, {"A10", ""}};
  for (const Case& c : expected) EXPECT_EQ(testing::shown(out.value_at(testing::at(c.formula))), c.shown) << c.formula;
  EXPECT_TRUE(out.contains(testing::at("A10")));
}

TEST(Recalculate, ErrorsPropagateLeftFirst) {
  CellInputMap in = sheet({{"B1", "=A1:"}, {"C1", "=1/0"}, {"D1", "=B1+C1"}, {"E1", "=C1+B1"}, {"F1", "=C1&\"x\""}});
  EXPECT_EQ(shown_at(in, "D1"), "#REF!");
  EXPECT_EQ(shown_at(in, "E1"), "#DIV/0!");
  EXPECT_EQ(shown_at(in, "F1"), "#DIV/0!");
}

TEST(Recalculate, JoiningStopsAtTheTextLimit) {
  const std::string x10000(10000, 'x');
  std::string e20000;
  for (int i = 0; i < 20000; ++i) e20000 += "\u00e9";  // 40000 bytes, 20000 characters
  CellInputMap in = sheet({{"A1", x10000}, {"A2", e20000}, {"B1", "=A1&A1&A1"}, {"B2", "=A1&A1&A1&A1"},
                           {"B3", "=A2&\"\""}, {"B4", "=A2&A2"}});
  CellValueMap out = recalculate_cells(in);
  EXPECT_EQ(std::get<std::string>(out.value_at(testing::at("B1"))).size(), 30000u);
  EXPECT_EQ(out.value_at(testing::at("B2")), CellValue{ErrorValue::Value});
  EXPECT_EQ(std::get<std::string>(out.value_at(testing::at("B3"))).size(), 40000u);  // counted in characters
  EXPECT_EQ(out.value_at(testing::at("B4")), CellValue{ErrorValue::Value});
}

TEST(Recalculate, Cycles) {
  EXPECT_EQ(shown_at(sheet({{"A1", "=A1"}}), "A1"), "#CYCLE!");
  CellInputMap two = sheet({{"A1", "=B1+1"}, {"B1", "=A1+1"}});
  EXPECT_EQ(shown_at(two, "A1"), "#CYCLE!");
  EXPECT_EQ(shown_at(two, "B1"), "#CYCLE!");
  // A cell that only reads a cycle receives its error.
  EXPECT_EQ(shown_at(sheet({{"A1", "=B1"}, {"B1", "=A1"}, {"C1", "=A1*2"}}), "C1"), "#CYCLE!");
  // SUM passes the first error on.
  EXPECT_EQ(shown_at(sheet({{"A1", "=SUM(A1:A3)"}, {"A2", "1"}}), "A1"), "#CYCLE!");
}

TEST(Recalculate, CycleThroughIferrorDependsOnTheFirstVisitedCell) {
  // Keys are visited in (column, row) order: A1 first, then B1.
  CellValueMap a_first = recalculate_cells(sheet({{"A1", "=IFERROR(B1,5)"}, {"B1", "=A1*2"}}));
  EXPECT_EQ(testing::shown(a_first.value_at(testing::at("A1"))), "5");
  EXPECT_EQ(testing::shown(a_first.value_at(testing::at("B1"))), "#CYCLE!");
  // The same two formulas with the doubling cell visited first.
  CellValueMap b_first = recalculate_cells(sheet({{"B1", "=IFERROR(A1,5)"}, {"A1", "=B1*2"}}));
  EXPECT_EQ(testing::shown(b_first.value_at(testing::at("B1"))), "5");
  EXPECT_EQ(testing::shown(b_first.value_at(testing::at("A1"))), "10");
}

TEST(Recalculate, SumSkipsTextAndCountsBools) {
  const Case cases[] = {
      {"=SUM(1,TRUE,\"5\")", "2"}, {"=SUM(A1:A4)", "16"}, {"=SUM(A1:A5)", "#DIV/0!"},
      {"=SUM(C1:C3)", "0"},
      {"=SUM(A2,A1:A3)", "15"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(eval_formula(c.formula, {{"A1", "5"}, {"A2", "=\"5\""}, {"A3", "10"}, {"A4", "true"}, {"A5", "=1/0"}}),
              c.shown)
        << c.formula;
  }
}

// SUMs that start at the same cell share running sums; each must still be
// the sum its own walk gives, bit for bit, through texts, Bools, gaps,
// formula cells, an error and a SUM that does not start from -0.
TEST(Recalculate, PrefixSumsAreThoseOfTheirOwnWalk) {
  const char* const column[] = {"0.1", "x", "0.2", "true", "", "=A1*3", "0.3", "=1/0", "1e300", "-1e300"};
  CellInputMap in;
  for (std::uint32_t r = 0; r < 10; ++r) {
    if (*column[r]) in[CellAddress{0, r}] = column[r];
    const std::string n = std::to_string(r + 1);
    in[CellAddress{1, r}] = "=SUM(A$1:A" + n + ")";
    in[CellAddress{2, r}] = "=SUM(A$2:A" + n + ")";
    in[CellAddress{3, r}] = "=SUM(0.7,A$1:A" + n + ")";
  }
  const CellValueMap out = recalculate_cells(in);
  auto walk = [](double start, std::uint32_t from, std::uint32_t to) -> CellValue {
    const CellValue cells[] = {0.1, std::string("x"), 0.2, true, CellValue{}, 0.1 * 3, 0.3,
                               ErrorValue::DivZero, 1e300, -1e300};
    double sum = start;
    for (std::uint32_t r = from; r <= to; ++r) {
      if (const double* n = std::get_if<double>(&cells[r])) sum += *n;
      else if (const bool* b = std::get_if<bool>(&cells[r])) sum += *b ? 1.0 : 0.0;
      else if (is_error(cells[r])) return cells[r];
    }
    return sum;
  };
  for (std::uint32_t r = 0; r < 10; ++r) {
    EXPECT_EQ(out.value_at(CellAddress{1, r}), walk(-0.0, 0, r)) << r;
    if (r >= 1) {
      EXPECT_EQ(out.value_at(CellAddress{2, r}), walk(-0.0, 1, r)) << r;
    }
    EXPECT_EQ(out.value_at(CellAddress{3, r}), walk(0.7, 0, r)) << r;
  }
  // A single cell of the run read in the other direction: =SUM(A$1:A1) is
  // visited after the longer ones here.
  EXPECT_EQ(shown_at(sheet({{"A1", "2"}, {"A2", "3"}, {"B1", "=SUM(A$1:A2)"}, {"C1", "=SUM(A$1:A1)"}}), "C1"), "2");
}

TEST(Recalculate, EmptySumIsNegativeZero) {
  CellValueMap out = recalculate_cells(sheet({{"A1", "=SUM(C1:C3)"}, {"A2", "=SUM()"}}));
  for (const char* cell : {"A1", "A2"}) {
    const CellValue& v = out.value_at(testing::at(cell));
    ASSERT_TRUE(is_number(v));
    EXPECT_TRUE(std::signbit(std::get<double>(v))) << cell;
  }
}

TEST(Recalculate, HugeRangesCostTheirCellsOnly) {
  // The whole grid and beyond: visited through the few cells that exist.
  EXPECT_EQ(shown_at(sheet({{"B7", "2"}, {"XFD1048576", "3"}, {"XFE1", "=SUM(A1:XFD1048576)"}}), "XFE1"), "5");
  EXPECT_EQ(shown_at(sheet({{"C3", "4"}, {"XFE1", "=SUM(A2:MWLQKWU4294967295)"}}), "XFE1"), "4");
}

TEST(Recalculate, RangesWalkRowByRowAcrossColumns) {
  // The first error met decides: row 1 comes before row 2 whatever the column.
  CellInputMap in = sheet({{"B1", "=1/0"}, {"A2", "=A0"}, {"C1", "1"}, {"Z1", "=SUM(A1:C2)"}, {"Z2", "=SUM(C2:A1)"}});
  EXPECT_EQ(shown_at(in, "Z1"), "#DIV/0!");
  EXPECT_EQ(shown_at(in, "Z2"), "#DIV/0!");
}

// A column of running totals, B{n} = B{n-1} + A{n}, far deeper than any
// machine stack allows when each reference recurses.
CellInputMap running_totals(int rows, bool downwards) {
  std::vector<CellInputMap::Entry> in;
  for (int r = 0; r < rows; ++r) {
    const auto row = static_cast<std::uint32_t>(r);
    in.emplace_back(CellAddress{0, row}, "1");
    if (downwards) {
      // Each cell reads the one below it, so the first visited cell needs all of them.
      in.emplace_back(CellAddress{1, row}, r + 1 == rows ? "=A" + std::to_string(r + 1)
                                                         : "=B" + std::to_string(r + 2) + "+A" + std::to_string(r + 1));
    } else {
      in.emplace_back(CellAddress{1, row}, r == 0 ? "=A1" : "=B" + std::to_string(r) + "+A" + std::to_string(r + 1));
    }
  }
  return CellInputMap::from_unsorted(std::move(in));
}

TEST(Recalculate, DeepChainsNeedNoDeepStack) {
  // With and without evaluating named cells first (without, the depth-first
  // walk resumes from its explicit stack past the stack budget).
  for (bool prefetch : {true, false}) {
    for (bool downwards : {false, true}) {
      CellValueMap out = EvalContext(running_totals(100000, downwards), {prefetch, true}).evaluate_all_cells();
      EXPECT_EQ(out.value_at({1, downwards ? 0u : 99999u}), CellValue{100000.0}) << downwards << prefetch;
      EXPECT_EQ(out.value_at({1, 50000}), CellValue{downwards ? 50000.0 : 50001.0}) << downwards << prefetch;
    }
  }
}

// Runs `f` on a thread whose stack is `bytes` long: a recalculation must fit
// whatever the depth of its references.
template <class F>
void on_small_stack(std::size_t bytes, F f) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, bytes), 0);
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attr, [](void* arg) -> void* {
    (*static_cast<F*>(arg))();
    return nullptr;
  }, &f), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

TEST(Recalculate, DeeplyNestedFormulasInADeepChainFitASmallStack) {
  // Every cell nests 100 signs and parentheses (200 levels) around a
  // reference to the cell below it.
  const int n = 3000, nesting = 100;
  CellInputMap in;
  for (int r = 0; r < n; ++r) {
    std::string f = "=";
    for (int k = 0; k < nesting; ++k) f += "-(";
    if (r + 1 < n) {
      f += "B";
      f += std::to_string(r + 2);
      f += "+1";
    } else {
      f += "1";
    }
    f += std::string(nesting, ')');
    in[{1, static_cast<std::uint32_t>(r)}] = f;
  }
  CellValueMap out;
  on_small_stack(4u << 20, [&] { out = recalculate_cells(in); });
  EXPECT_EQ(out.value_at({1, n - 1}), CellValue{1.0});
  EXPECT_EQ(out.value_at({1, 0}), CellValue{double(n)});  // an even number of signs per cell
}

TEST(Recalculate, DeepCycleIsACycleInEveryCell) {
  CellInputMap in = running_totals(20000, true);
  in[{1, 19999}] = "=B1+1";  // the last cell reads the first
  CellValueMap out = recalculate_cells(in);
  for (std::uint32_t r : {0u, 1u, 9999u, 19999u}) EXPECT_EQ(out.value_at({1, r}), CellValue{ErrorValue::Cycle}) << r;
}

TEST(Recalculate, DeepCycleCaughtByIferrorAtItsFarEnd) {
  // B1 = B2+1, ..., B{n-1} = B{n}+1, B{n} = IFERROR(B1, 0). Visiting B1 first,
  // B{n} sees B1 in progress and falls back to 0, so B{k} = n - k.
  const int n = 20000;
  CellInputMap in;  // one column, appended in address order
  for (int r = 1; r < n; ++r) in[{1, static_cast<std::uint32_t>(r - 1)}] = "=B" + std::to_string(r + 1) + "+1";
  in[{1, n - 1}] = "=IFERROR(B1,0)";
  CellValueMap out = recalculate_cells(in);
  EXPECT_EQ(out.value_at({1, 0}), CellValue{double(n - 1)});
  EXPECT_EQ(out.value_at({1, 5000}), CellValue{double(n - 5001)});
  EXPECT_EQ(out.value_at({1, n - 1}), CellValue{0.0});
}

TEST(Recalculate, LongOperatorChainsEvaluateWithoutRecursion) {
  std::string chain = "=1";
  for (int i = 0; i < 16000; ++i) chain += "+1";
  EXPECT_EQ(eval_formula(chain), "16001");
  std::string refs = "=A1";
  for (int i = 0; i < 3000; ++i) refs += "&A1";
  EXPECT_EQ(eval_formula(refs, {{"A1", "x"}}).size(), 3001u + 2);
}

// Random small sheets full of cycles, some caught by IFERROR or skipped by IF,
// whose formulas often share a shape: evaluating the named cells first from
// the explicit stack, reusing parses and computing numbers-only formulas on
// doubles must give exactly the values of plain depth-first evaluation with a
// parse per formula.
TEST(Recalculate, PrefetchingNeverChangesAValue) {
  std::uint64_t seed = 12345;
  auto next = [&](std::uint64_t bound) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return (seed >> 33) % bound;
  };
  auto cell = [&] {
    std::string a = next(4) == 0 ? "$" : "";
    a += static_cast<char>('A' + next(4));
    if (next(4) == 0) a += '$';
    return a + std::to_string(1 + next(4));
  };
  std::function<std::string(int)> expr = [&](int depth) -> std::string {
    switch (depth > 2 ? next(3) : next(13)) {
      case 0: return std::to_string(next(5));
      case 1: case 2: return cell();
      case 3: return cat({"IFERROR(", expr(depth + 1), ",", expr(depth + 1), ")"});
      case 4: return cat({"IF(", expr(depth + 1), ">1,", expr(depth + 1), ",", expr(depth + 1), ")"});
      case 5: return cat({"SUM(", cell(), ":", cell(), ")"});
      case 6: return cat({expr(depth + 1), "+", expr(depth + 1)});
      case 7: return cat({expr(depth + 1), "&\"x\""});
      case 9: return cat({"-", expr(depth + 1), "/", expr(depth + 1)});
      case 10: return cat({expr(depth + 1), "^", expr(depth + 1), "-0.5"});
      case 11: return cat({cell(), "*", cell(), "+1"});
      case 12: return cat({"+", cell(), "-", std::to_string(next(3)), "%"});
      default: return cat({"(", expr(depth + 1), ")*2"});
    }
  };
  int sheets_with_cycles = 0;
  for (int round = 0; round < 3000; ++round) {
    CellInputMap in;
    std::string last_formula;
    CellAddress last_cell;
    for (std::uint32_t c = 0; c < 4; ++c) {
      for (std::uint32_t r = 0; r < 4; ++r) {
        if (next(4) == 0) continue;
        if (next(3) == 0) {
          const char* const literals[] = {"0", "2.5", "-0", "7", "1e308", "x", "TRUE", " 3 ", "nan"};
          in[{c, r}] = next(2) == 0 ? std::to_string(next(9)) : literals[next(9)];
        } else if (!last_formula.empty() && next(2) == 0) {
          // A copy of the previous formula, as a fill or paste writes it: same shape.
          in[{c, r}] = offset_formula_references(last_formula, std::int64_t{c} - last_cell.col,
                                                 std::int64_t{r} - last_cell.row);
        } else {
          last_formula = "=" + expr(0);
          last_cell = {c, r};
          in[{c, r}] = last_formula;
        }
      }
    }
    CellValueMap fast = EvalContext(in).evaluate_all_cells();
    CellValueMap plain = EvalContext(in, EvalContext::Options{false, false}).evaluate_all_cells();
    ASSERT_EQ(fast.size(), plain.size());
    bool cycle = false;
    for (auto f = fast.begin(), p = plain.begin(); f != fast.end(); ++f, ++p) {
      ASSERT_EQ(testing::shown(f->second), testing::shown(p->second))
          << "round " << round << " cell " << cell_address_text(f->first) << " input " << *in.find(f->first);
      // Bit for bit, except that a NaN's sign depends on which instruction
      // made it and is never seen: every NaN is shown and exported as #NUM!.
      if (is_number(f->second)) {
        const double a = std::get<double>(f->second), b = std::get<double>(p->second);
        if (!(std::isnan(a) && std::isnan(b))) {
          ASSERT_EQ(std::bit_cast<std::uint64_t>(a), std::bit_cast<std::uint64_t>(b))
              << "round " << round << " cell " << cell_address_text(f->first);
        }
      }
      cycle = cycle || f->second == CellValue{ErrorValue::Cycle};
    }
    sheets_with_cycles += cycle;
  }
  EXPECT_GT(sheets_with_cycles, 100);  // the sheets do exercise cycles
}

TEST(Recalculate, FilledFormulasShareOneParse) {
  // One shape down a column, with anchored, relative and range references,
  // including offsets that reach back to row 1 and a column to the left.
  std::vector<CellInputMap::Entry> cells;
  for (std::uint32_t r = 0; r < 200; ++r) {
    cells.emplace_back(CellAddress{0, r}, std::to_string(r + 1));
    std::string f = offset_formula_references("=A1*2+$A$1+SUM(A$1:A1)-B$1&\"\"", 0, r);
    cells.emplace_back(CellAddress{2, r}, f);
    cells.emplace_back(CellAddress{1, r}, offset_formula_references("=A1+1", 0, r));
  }
  CellInputMap in = CellInputMap::from_unsorted(std::move(cells));
  CellValueMap shared = EvalContext(in).evaluate_all_cells();
  CellValueMap single = EvalContext(in, {true, false}).evaluate_all_cells();
  ASSERT_EQ(shared.size(), single.size());
  EXPECT_TRUE(std::equal(shared.begin(), shared.end(), single.begin()));
  // Row 10: 10*2 + 1 + (1+...+10) - 2, joined with "" into a text.
  EXPECT_EQ(shared.value_at({2, 9}), CellValue{std::string("74")});
}

TEST(Recalculate, ThreadsRecalculateAtOnceAndAgree) {
  CellInputMap in = running_totals(20000, true);
  in[{2, 0}] = "=SUM(A1:B20000)&\"!\"";
  const CellValueMap expected = recalculate_cells(in);
  std::vector<CellValueMap> results(4);
  std::vector<std::thread> threads;
  for (auto& result : results) threads.emplace_back([&in, &result] { result = recalculate_cells(in); });
  for (auto& t : threads) t.join();
  for (const auto& result : results) EXPECT_TRUE(result == expected);
}

TEST(Recalculate, SameResultOnEveryRun) {
  CellInputMap in = running_totals(3000, true);
  in[{2, 0}] = "=SUM(A1:B3000)";
  CellValueMap first = recalculate_cells(in);
  CellValueMap second = recalculate_cells(in);
  ASSERT_EQ(first.size(), second.size());
  EXPECT_TRUE(std::equal(first.begin(), first.end(), second.begin()));
}

}  // namespace
}  // namespace cadrel
