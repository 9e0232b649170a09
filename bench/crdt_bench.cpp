// CRDT document benchmarks on a workbook-shaped document: a map of 100,000
// entries "col,row" -> map {raw: text}, as a sheet's cells are stored.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "crdt/document.h"
#include "untimed_free.h"

namespace {

using crdt::Document;
using crdt::kRoot;
using crdt::ObjId;
using crdt::ObjType;
using cadrel::bench::free_untimed;

constexpr int kCells = 100'000;
constexpr int kColumns = 20;  // 20 columns by 5,000 rows

std::string cell_key(int i) { return std::to_string(i % kColumns) + "," + std::to_string(i / kColumns); }
std::string cell_text(int i) { return std::to_string(i * 7 % 100'003); }

ObjId cells_of(const Document& doc) { return crdt::as_object(*doc.get(kRoot, "cells"))->id; }

void put_cell(Document& doc, const ObjId& cells, int i, const std::string& text) {
  const ObjId cell = *doc.put_object(cells, cell_key(i), ObjType::Map);
  (void)doc.put(cell, "raw", text);
}

Document build(int transactions) {
  Document doc;
  const ObjId cells = *doc.put_object(kRoot, "cells", ObjType::Map);
  const int per = kCells / transactions;
  for (int t = 0; t < transactions; ++t) {
    for (int i = t * per; i < (t + 1) * per; ++i) put_cell(doc, cells, i, cell_text(i));
    doc.commit();
  }
  return doc;
}

void BM_BuildOneTransaction(benchmark::State& state) {
  for (auto _ : state) {
    Document doc = build(1);
    benchmark::DoNotOptimize(doc.heads());
  }
}
BENCHMARK(BM_BuildOneTransaction)->Unit(benchmark::kMillisecond);

void BM_Build1000Transactions(benchmark::State& state) {
  for (auto _ : state) {
    Document doc = build(1000);
    benchmark::DoNotOptimize(doc.heads());
  }
}
BENCHMARK(BM_Build1000Transactions)->Unit(benchmark::kMillisecond);

// Every cell's raw text, read the way a sheet's contents are read: the
// entries of the cells map, then the entries of each cell map.
void BM_ReadAllCells(benchmark::State& state) {
  Document doc = build(1);
  const ObjId cells = cells_of(doc);
  for (auto _ : state) {
    std::size_t bytes = 0;
    for (const auto& [key, value] : doc.entries(cells)) {
      const crdt::ObjectRef* cell = crdt::as_object(value);
      if (!cell) continue;
      for (const auto& [field, v] : doc.entries(cell->id)) {
        if (const std::string* raw = crdt::as_text(v); raw && field == "raw") bytes += raw->size();
      }
    }
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_ReadAllCells)->Unit(benchmark::kMillisecond);

// Saving again a document saved before: its history is copied, its state
// image encoded.
void BM_Save(benchmark::State& state) {
  Document doc = build(1);
  std::size_t bytes = doc.save().size();
  for (auto _ : state) bytes = doc.save().size();
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond);

// The first save, which encodes the whole history.
void BM_SaveFirst(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Document doc = build(1);
    state.ResumeTiming();
    benchmark::DoNotOptimize(doc.save());
    free_untimed(state, doc);
  }
}
BENCHMARK(BM_SaveFirst)->Unit(benchmark::kMillisecond);

void BM_Save1000Transactions(benchmark::State& state) {
  Document doc = build(1000);
  std::size_t bytes = 0;
  for (auto _ : state) bytes = doc.save().size();
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_Save1000Transactions)->Unit(benchmark::kMillisecond);

// Each iteration makes a result with `make` (skipping the benchmark when it
// fails); freeing the result is left out of the timing.
template <typename Make>
void make_loop(benchmark::State& state, Make make) {
  for (auto _ : state) {
    auto made = make();
    if (!made) state.SkipWithError(made.error().message.c_str());
    free_untimed(state, made);
  }
}

// Loading only.
void load_loop(benchmark::State& state, const std::vector<std::uint8_t>& bytes) {
  make_loop(state, [&] { return Document::load(bytes); });
}

// Loading checked whole: the history replayed and compared with the image.
void BM_Load(benchmark::State& state) { load_loop(state, build(1).save()); }
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);

// Opening from the state image, the history left to check.
void open_loop(benchmark::State& state, const std::vector<std::uint8_t>& bytes) {
  make_loop(state, [&] { return Document::open(bytes); });
}

void BM_Open(benchmark::State& state) { open_loop(state, build(1).save()); }
BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond);

// The check of an opened document's history (off the user's thread).
void check_loop(benchmark::State& state, const std::vector<std::uint8_t>& bytes) {
  auto opened = Document::open(bytes);
  if (!opened || !opened->check) {
    state.SkipWithError("open failed");
    return;
  }
  make_loop(state, [&] { return opened->check->run(); });
}

void BM_OpenedHistoryCheck(benchmark::State& state) { check_loop(state, build(1).save()); }
BENCHMARK(BM_OpenedHistoryCheck)->Unit(benchmark::kMillisecond);

// The same, with freeing the loaded document counted.
void BM_LoadAndFree(benchmark::State& state) {
  const std::vector<std::uint8_t> bytes = build(1).save();
  for (auto _ : state) {
    auto doc = Document::load(bytes);
    if (!doc) state.SkipWithError(doc.error().message.c_str());
  }
}
BENCHMARK(BM_LoadAndFree)->Unit(benchmark::kMillisecond);

void BM_Fork(benchmark::State& state) {
  Document doc = build(1);
  for (auto _ : state) {
    Document copy = doc.fork();
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_Fork)->Unit(benchmark::kMillisecond);

// A fork, then the first write to the shared cells map (which clones it).
void BM_ForkThenWrite(benchmark::State& state) {
  Document doc = build(1);
  const ObjId cells = cells_of(doc);
  int n = 0;
  for (auto _ : state) {
    Document copy = doc.fork();
    put_cell(doc, cells, n++ % kCells, "edited");
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_ForkThenWrite)->Unit(benchmark::kMillisecond);

// A fresh document taking a loaded one, as the application does at start.
void BM_MergeIntoEmpty(benchmark::State& state) {
  Document loaded = build(1);
  for (auto _ : state) {
    Document live;
    if (!live.merge(loaded)) state.SkipWithError("merge failed");
    benchmark::DoNotOptimize(live);
  }
}
BENCHMARK(BM_MergeIntoEmpty)->Unit(benchmark::kMillisecond);

// 1,000 concurrent edits (each its own change) on each of two forks, merged.
void BM_MergeConcurrentEdits(benchmark::State& state) {
  Document base = build(1);
  const ObjId cells = cells_of(base);
  for (auto _ : state) {
    state.PauseTiming();
    Document left = base.fork();
    Document right = base.fork();
    for (int i = 0; i < 1000; ++i) {
      put_cell(left, cells, i * 97 % kCells, "left");
      left.commit();
      put_cell(right, cells, i * 89 % kCells, "right");
      right.commit();
    }
    state.ResumeTiming();
    if (!left.merge(right)) state.SkipWithError("merge failed");
    benchmark::DoNotOptimize(left);
  }
}
BENCHMARK(BM_MergeConcurrentEdits)->Unit(benchmark::kMillisecond);

// 100 structural edits (a row inserted at the top), each rewriting all
// 50,000 cells of a sheet: every cell moves to the key one row down.
Document structural_history(int edits) {
  constexpr int kSheetCells = 50'000;
  Document doc;
  const ObjId cells = *doc.put_object(kRoot, "cells", ObjType::Map);
  for (int i = 0; i < kSheetCells; ++i) put_cell(doc, cells, i, cell_text(i));
  doc.commit();
  for (int e = 1; e <= edits; ++e) {
    for (int i = kSheetCells - 1; i >= 0; --i) {
      const int col = i % kColumns, row = i / kColumns + e;
      const std::string from = std::to_string(col) + "," + std::to_string(row - 1);
      const std::string to = std::to_string(col) + "," + std::to_string(row);
      const ObjId cell = *doc.put_object(cells, to, ObjType::Map);
      (void)doc.put(cell, "raw", cell_text(i));
      if (row - 1 < e) (void)doc.remove(cells, from);  // the vacated top row
    }
    doc.commit();
  }
  return doc;
}

void BM_StructuralHistoryBuild(benchmark::State& state) {
  for (auto _ : state) {
    Document doc = structural_history(static_cast<int>(state.range(0)));
    benchmark::DoNotOptimize(doc.heads());
  }
}
BENCHMARK(BM_StructuralHistoryBuild)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(1);

// The history above saved once, shared by the benchmarks below.
const std::vector<std::uint8_t>& structural_file() {
  static const std::vector<std::uint8_t> bytes = structural_history(100).save();
  return bytes;
}

// The first save of that history, which encodes all of it.
void BM_StructuralHistorySaveFirst(benchmark::State& state) {
  Document doc = structural_history(100);
  std::size_t bytes = 0;
  for (auto _ : state) bytes = doc.save().size();
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_StructuralHistorySaveFirst)->Unit(benchmark::kMillisecond)->Iterations(1);

// Opening the saved file: from its state image.
void BM_StructuralHistoryOpen(benchmark::State& state) { open_loop(state, structural_file()); }
BENCHMARK(BM_StructuralHistoryOpen)->Unit(benchmark::kMillisecond);

// The check of its history that follows the open, off the user's thread.
void BM_StructuralHistoryCheck(benchmark::State& state) { check_loop(state, structural_file()); }
BENCHMARK(BM_StructuralHistoryCheck)->Unit(benchmark::kMillisecond)->Iterations(1);

// Loading it checked whole (the open and the check together).
void BM_StructuralHistoryLoad(benchmark::State& state) { load_loop(state, structural_file()); }
BENCHMARK(BM_StructuralHistoryLoad)->Unit(benchmark::kMillisecond)->Iterations(1);

// The save after an edit of the opened and checked workbook: the history
// read from the file is copied, only the edit and the state are encoded.
void BM_StructuralHistorySaveAfterEdit(benchmark::State& state) {
  auto doc = Document::load(structural_file());
  if (!doc) {
    state.SkipWithError(doc.error().message.c_str());
    return;
  }
  const ObjId cells = cells_of(*doc);
  int n = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    put_cell(*doc, cells, n++, "edited");
    Document fork = doc->fork();  // as the application saves: a fork
    state.ResumeTiming();
    bytes = fork.save().size();
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_StructuralHistorySaveAfterEdit)->Unit(benchmark::kMillisecond);

}  // namespace
