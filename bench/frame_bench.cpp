// The frame runner on the real application: an idle frame (the poll alone,
// nothing laid out or drawn) with its heap allocations counted, and a forced
// frame (layout, content rectangle, paint into the scene) for comparison.
#include <benchmark/benchmark.h>

#include "alloc_counter.h"
#include "sample_frame.h"

namespace cadrel {
namespace {

using Frame = bench::SampleFrame;

void BM_idle_frame(benchmark::State& bench) {
  Frame frame;
  const std::uint64_t before = bench::allocations();
  for (auto _ : bench) benchmark::DoNotOptimize(frame.runner.run(frame.request));
  bench.counters["allocations_per_frame"] =
      static_cast<double>(bench::allocations() - before) / static_cast<double>(bench.iterations());
  bench.counters["painted"] = static_cast<double>(frame.runner.painted_frames());
}
BENCHMARK(BM_idle_frame)->Unit(benchmark::kMicrosecond);

void BM_forced_frame(benchmark::State& bench) {
  Frame frame;
  frame.request.force_paint = true;
  for (auto _ : bench) benchmark::DoNotOptimize(frame.runner.run(frame.request));
  bench.counters["scene_commands"] = static_cast<double>(frame.runner.scene().size());
}
BENCHMARK(BM_forced_frame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace cadrel
