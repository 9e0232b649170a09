// Typed-input recognition and value display run for every imported, pasted,
// displayed and search-indexed cell: their cost per call over a mixed corpus.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "alloc_counter.h"
#include "model/typed_input.h"
#include "model/value_display.h"

namespace {

// Both corpora hold this many entries; the benchmark loops wrap back to the first entry after the
// last, so longer runs cycle through the same corpus again.
constexpr std::size_t kCorpusSize = 100'000;

// A small deterministic generator, so every run measures the same corpus.
struct Lcg {
  // Each corpus builder constructs its own Lcg from this fixed seed, so every run draws the same
  // sequence.
  std::uint64_t state = 0x9E3779B97F4A7C15u;
  std::uint32_t next() {
    state = state * 6364136223846793005u + 1442695040888963407u;
    // Shifting by 33 keeps the upper 31 bits of the state, so next() returns values below 2^31.
    return static_cast<std::uint32_t>(state >> 33);
  }
  // Values land in [0, n); n must be nonzero, since a remainder by zero is undefined.
  std::uint32_t below(std::uint32_t n) { return next() % n; }
};

// Joins pieces by appending (operator+ on temporaries trips a false -Wrestrict
// in g++ 12).
template <class... Pieces>
std::string join(const Pieces&... pieces) {
  // The fold appends each piece left to right, so every piece must be something
  // std::string::append accepts, such as a string or a C string.
  std::string out;
  (out.append(pieces), ...);
  return out;
}

std::string num(std::uint32_t n) { return std::to_string(n); }

// Picks one of twelve input shapes by index modulo 12, so each shape appears 8,333 or 8,334 times
// (100,000 = 12 × 8,333 + 4) and neighbouring entries differ in shape.
std::vector<std::string> typed_corpus() {
  static const char* const kTexts[] = {"Revenue", "north region", "Stra\xC3\x9F" "e 12", "n/a", "TOTAL",
                                       "  padded label  ", "caf\xC3\xA9", "Q1 forecast"};
  static const char* const kFormulas[] = {"=SUM(A1:A10)", "=A1*2", "=IF(B2>0,\"yes\",\"no\")", "=AVERAGE(C:C)"};
  Lcg rng;
  std::vector<std::string> corpus;
  corpus.reserve(kCorpusSize);
  for (std::size_t i = 0; i < kCorpusSize; ++i) {
    // Both numbers are drawn for every entry, even for shapes that use neither, so the random
    // sequence stays tied to the index.
    const std::uint32_t a = rng.below(100000);
    const std::uint32_t b = rng.below(100);
    switch (i % 12) {
      case 0: corpus.push_back(num(a)); break;
      case 1: corpus.push_back(join(num(a), ".", num(b))); break;
      // A thousands-grouped number: a = 12345 gives 13 and 100 + 645, so "13,745.5"; the part
      // after the comma always has three digits (100 to 999).
      case 2: corpus.push_back(join(num(a / 1000 + 1), ",", num(100 + a % 900), ".5")); break;
      case 3: corpus.push_back(join("$", num(a), ".", num(b))); break;
      case 4: corpus.push_back(join(num(a), " EUR")); break;
      // Years 1990 to 2029, months 1 to 12 and days 1 to 28, so every date exists; nothing is
      // zero-padded, e.g. b = 5 and a = 2 give "1995-6-3".
      case 5: corpus.push_back(join(num(1990 + b % 40), "-", num(1 + b % 12), "-", num(1 + a % 28))); break;
      case 6: corpus.push_back(join(num(1 + b % 12), "/", num(1 + a % 28), "/2024")); break;
      case 7: corpus.push_back(join(num(b % 24), ":", num(10 + a % 50))); break;
      case 8: corpus.push_back(join(num(b), "%")); break;
      // Odd b gives upper-case "TRUE" and even b lower-case "false", so both cases occur.
      case 9: corpus.push_back(b % 2 ? "TRUE" : "false"); break;
      case 10: corpus.push_back(kTexts[a % std::size(kTexts)]); break;
      case 11: corpus.push_back(kFormulas[a % std::size(kFormulas)]); break;
    }
  }
  return corpus;
}

struct DisplayCase {
  cadrel::CellValue value;
  cadrel::NumberFormat format;
};

// Formats cycle by index through the thirteen entries, while the kind of value comes from a random
// draw, so formats and kinds mix rather than pairing in a fixed pattern.
std::vector<DisplayCase> display_corpus() {
  using cadrel::NumberFormat;
  const NumberFormat formats[] = {
      NumberFormat::general(),
      NumberFormat::number(),
      NumberFormat::currency(cadrel::Currency::USD),
      NumberFormat::currency(cadrel::Currency::EUR),
      NumberFormat::currency(cadrel::Currency::JPY),
      NumberFormat::currency(cadrel::Currency::CHF),
      NumberFormat::percent(),
      NumberFormat::date(cadrel::DateFormat::ISO),
      NumberFormat::date(cadrel::DateFormat::Long),
      NumberFormat::time(cadrel::TimeFormat::H24),
      NumberFormat::time(cadrel::TimeFormat::H12),
      NumberFormat::boolean(),
      NumberFormat::text(),
  };
  Lcg rng;
  std::vector<DisplayCase> corpus;
  corpus.reserve(kCorpusSize);
  for (std::size_t i = 0; i < kCorpusSize; ++i) {
    const NumberFormat format = formats[i % std::size(formats)];
    const std::uint32_t a = rng.below(1'000'000);
    cadrel::CellValue value;
    switch (rng.below(10)) {
      case 0: value = static_cast<double>(a); break;
      case 1: value = static_cast<double>(a) / 7.0; break;                // ten-decimal path
      // Serials from 40000 up to 40000 + 19999 / 3, about 46666.3.
      case 2: value = 40000.0 + static_cast<double>(a % 20000) / 3.0; break;  // date-like serials
      case 3: value = -static_cast<double>(a) / 100.0; break;
      case 4: value = static_cast<double>(a) * 1e12; break;               // large magnitudes
      case 5: value = static_cast<double>(a % 1000) / 1e6; break;          // small fractions
      case 6: value = join("label ", num(a % 100)); break;
      case 7: value = a % 2 == 0; break;
      case 8: value = cadrel::ErrorValue::DivZero; break;
      default: value = std::monostate{}; break;
    }
    corpus.push_back({std::move(value), format});
  }
  return corpus;
}

// Divides the allocations made since allocations_before by the iterations, and records one
// processed item per iteration for the items-per-second rate.
void report_allocations(benchmark::State& state, std::uint64_t allocations_before) {
  state.SetItemsProcessed(state.iterations());
  state.counters["allocs_per_call"] =
      static_cast<double>(cadrel::bench::allocations() - allocations_before) / static_cast<double>(state.iterations());
}

void BM_parse_typed_input(benchmark::State& state) {
  const std::vector<std::string> corpus = typed_corpus();
  std::size_t i = 0;
  // Taken after the corpus is built, so the corpus's own allocations stay out of allocs_per_call.
  const std::uint64_t allocations_before = cadrel::bench::allocations();
  for (auto _ : state) {
    benchmark::DoNotOptimize(cadrel::parse_typed_input(corpus[i], cadrel::Currency::USD));
    if (++i == corpus.size()) i = 0;
  }
  report_allocations(state, allocations_before);
}
BENCHMARK(BM_parse_typed_input);

void BM_format_cell_value(benchmark::State& state) {
  const std::vector<DisplayCase> corpus = display_corpus();
  std::size_t i = 0;
  const std::uint64_t allocations_before = cadrel::bench::allocations();
  for (auto _ : state) {
    benchmark::DoNotOptimize(cadrel::format_cell_value(corpus[i].value, corpus[i].format));
    if (++i == corpus.size()) i = 0;
  }
  report_allocations(state, allocations_before);
}
BENCHMARK(BM_format_cell_value);

}  // namespace
