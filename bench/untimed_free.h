// Freeing a value outside a benchmark's timing, so that an iteration
// measures making the value (a load, an open, a check) and not its release.
#pragma once

#include <benchmark/benchmark.h>

#include <utility>

namespace cadrel::bench {

template <typename T>
void free_untimed(benchmark::State& state, T& value) {
  state.PauseTiming();
  { auto gone = std::move(value); }
  state.ResumeTiming();
}

}  // namespace cadrel::bench
