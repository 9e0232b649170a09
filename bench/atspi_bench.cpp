// The accessibility mirror on the real application's tree (the sample
// workbook): bringing the exposed objects in line with a tree that did not
// change (what every painted frame without a change to the tree costs) and
// with one after a one-cell edit, with heap allocations counted; and, for
// scale, building the application's tree itself.
#include <benchmark/benchmark.h>

#include "alloc_counter.h"
#include "runtime/ui/atk/atspi_tree.h"
#include "sample_frame.h"

namespace cadrel {
namespace {

class NoHost final : public orvo::AccessHost {
 public:
  std::optional<orvo::AccessNode> current_tree() const override { return std::nullopt; }
  bool activate(std::string_view, const orvo::ControlInvocation&) override { return false; }
  bool feed(const orvo::InputEvent&) override { return false; }
  orvo::Rect screen_frame() const override { return {0, 0, 1280, 800}; }
  double display_scale() const override { return 1.0; }
};

using Sample = bench::SampleFrame;

std::size_t count_nodes(const orvo::AccessNode& node) {
  std::size_t n = 1;
  for (const auto& child : node.children) n += count_nodes(child);
  return n;
}

// The first cell node with a value, and the formula bar: what a one-cell edit changes.
orvo::AccessNode* first_cell_with_value(orvo::AccessNode& node) {
  if (node.role == orvo::AccessRole::Cell && node.value) return &node;
  for (auto& child : node.children)
    if (auto* found = first_cell_with_value(child)) return found;
  return nullptr;
}
orvo::AccessNode* by_id(orvo::AccessNode& node, std::string_view id) {
  if (node.id == id) return &node;
  for (auto& child : node.children)
    if (auto* found = by_id(child, id)) return found;
  return nullptr;
}

void BM_access_diff_idle(benchmark::State& bench) {
  Sample sample;
  std::optional<orvo::AccessNode> tree = sample.app.access_tree();
  if (!tree) return bench.SkipWithError("the application has no accessibility tree");
  NoHost host;
  orvo::AccessMirror mirror(host, "Cadrel");
  mirror.update(*tree);
  const std::uint64_t before = bench::allocations();
  std::size_t changed = 0;
  for (auto _ : bench) changed += mirror.update(*tree).changed;
  bench.counters["allocations_per_update"] =
      static_cast<double>(bench::allocations() - before) / static_cast<double>(bench.iterations());
  bench.counters["nodes"] = static_cast<double>(count_nodes(*tree));
  bench.counters["changed_per_update"] = static_cast<double>(changed) / static_cast<double>(bench.iterations());
}
BENCHMARK(BM_access_diff_idle)->Unit(benchmark::kMicrosecond);

void BM_access_diff_one_cell_edit(benchmark::State& bench) {
  Sample sample;
  std::optional<orvo::AccessNode> tree = sample.app.access_tree();
  if (!tree) return bench.SkipWithError("the application has no accessibility tree");
  orvo::AccessNode edited = *tree;
  orvo::AccessNode* cell = first_cell_with_value(edited);
  if (!cell) return bench.SkipWithError("no cell with a value in the tree");
  cell->value = "12345 (input: 12345)";
  if (orvo::AccessNode* bar = by_id(edited, "cadrel.formula-bar")) bar->value = "12345";
  NoHost host;
  orvo::AccessMirror mirror(host, "Cadrel");
  mirror.update(*tree);
  const std::uint64_t before = bench::allocations();
  std::size_t changed = 0, created = 0;
  bool flip = false;
  for (auto _ : bench) {
    orvo::AccessUpdate update = mirror.update(flip ? *tree : edited);
    changed += update.changed;
    created += update.created;
    flip = !flip;
  }
  double n = static_cast<double>(bench.iterations());
  bench.counters["allocations_per_update"] = static_cast<double>(bench::allocations() - before) / n;
  bench.counters["changed_per_update"] = static_cast<double>(changed) / n;
  bench.counters["created_per_update"] = static_cast<double>(created) / n;
}
BENCHMARK(BM_access_diff_one_cell_edit)->Unit(benchmark::kMicrosecond);

void BM_access_tree_build(benchmark::State& bench) {
  Sample sample;
  for (auto _ : bench) benchmark::DoNotOptimize(sample.app.access_tree());
}
BENCHMARK(BM_access_tree_build)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace cadrel
