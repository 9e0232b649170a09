// Encoding and decoding of action payloads, against RapidJSON merely parsing
// the same bytes. The large case is the largest legal import: 65,536 cells
// in about 8 MiB of JSON.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/reader.h>

#include <cstdlib>
#include <string>

#include "actions/record_json.h"

namespace {

using namespace cadrel;

// Four sheets of 16,384 cells: numbers, dates, plain and accented text,
// texts with escapes, formulas; input sized so that the payload is ~8 MiB.
const CadrelAction& largest_import() {
  static const CadrelAction action = [] {
    ImportSheets import;
    const std::string filler(88, 'x');
    for (int s = 0; s < 4; ++s) {
      ImportedSheet sheet{"Sheet " + std::to_string(s + 1), "0b6f9a52-3c1d-4e8f-9a7b-2d5c8e1f4a6" + std::to_string(s), {}};
      sheet.cells.reserve(16384);
      for (std::uint32_t i = 0; i < 16384; ++i) {
        const std::uint32_t col = i % 16;
        const std::uint32_t row = i / 16;
        CellWrite cell{col, row, {}, std::nullopt};
        switch (col % 4) {
          case 0: cell.raw = std::to_string(row * 1000 + col) + ".25"; cell.fmt = "number"; break;
          case 1: cell.raw = "Café \"Zürich\" n°" + std::to_string(row) + " " + filler; break;
          case 2: cell.raw = "=SUM(A" + std::to_string(row + 1) + ":C" + std::to_string(row + 1) + ")*2 " + filler; break;
          default: cell.raw = "line one\nline two\ttabbed " + filler; cell.fmt = "text"; break;
        }
        sheet.cells.push_back(std::move(cell));
      }
      import.sheets.push_back(std::move(sheet));
    }
    return CadrelAction{std::move(import)};
  }();
  return action;
}

const std::string& largest_payload() {
  static const std::string payload = serialize_action_json(largest_import());
  return payload;
}

const std::string kSetCell =
    R"json({"SetCell":{"sheet":0,"sheet_id":"0b6f9a52-3c1d-4e8f-9a7b-2d5c8e1f4a60","col":3,"row":41,"raw":"=SUM(A1:A40)","fmt":"number"}})json";

void BM_EncodeLargestImport(benchmark::State& state) {
  const CadrelAction& action = largest_import();
  for (auto _ : state) benchmark::DoNotOptimize(serialize_action_json(action));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * largest_payload().size()));
}
BENCHMARK(BM_EncodeLargestImport)->Unit(benchmark::kMillisecond);

void BM_DecodeLargestImport(benchmark::State& state) {
  const std::string& payload = largest_payload();
  for (auto _ : state) {
    auto decoded = action_from_json(payload);
    if (!decoded) std::abort();
    benchmark::DoNotOptimize(decoded);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * payload.size()));
  state.counters["payload_MiB"] = static_cast<double>(payload.size()) / (1 << 20);
}
BENCHMARK(BM_DecodeLargestImport)->Unit(benchmark::kMillisecond);

// The yardsticks: RapidJSON's SAX reader with a handler that keeps nothing,
// with and without checking UTF-8 (the decoder always checks it), and its
// in-situ-free DOM parse.
template <unsigned Flags>
void BM_RapidJsonReaderNullHandler(benchmark::State& state) {
  const std::string& payload = largest_payload();
  for (auto _ : state) {
    rapidjson::Reader reader;
    rapidjson::BaseReaderHandler<> handler;
    rapidjson::StringStream stream(payload.c_str());
    if (reader.Parse<Flags>(stream, handler).IsError()) std::abort();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * payload.size()));
}
BENCHMARK(BM_RapidJsonReaderNullHandler<rapidjson::kParseDefaultFlags>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RapidJsonReaderNullHandler<rapidjson::kParseValidateEncodingFlag>)->Unit(benchmark::kMillisecond);

void BM_RapidJsonDocumentParse(benchmark::State& state) {
  const std::string& payload = largest_payload();
  for (auto _ : state) {
    rapidjson::Document document;
    document.Parse(payload.c_str(), payload.size());
    if (document.HasParseError()) std::abort();
    benchmark::DoNotOptimize(document);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * payload.size()));
}
BENCHMARK(BM_RapidJsonDocumentParse)->Unit(benchmark::kMillisecond);

// One typical edit, per call.
void BM_DecodeSetCell(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(action_from_json(kSetCell));
}
BENCHMARK(BM_DecodeSetCell);

void BM_EncodeSetCell(benchmark::State& state) {
  const CadrelAction action = *action_from_json(kSetCell);
  for (auto _ : state) benchmark::DoNotOptimize(serialize_action_json(action));
}
BENCHMARK(BM_EncodeSetCell);

}  // namespace
