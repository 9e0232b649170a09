// Fuzz target: fill series from arbitrary source cells. The first byte picks
// the count and direction; each following line is one source input, its
// value read as a literal (or a number when it spells one), every third one
// formatted as a date.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fill/fill_series.h"
#include "formula/value_conversions.h"
#include "model/unicode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace cadrel;
  if (size == 0) return 0;
  const std::size_t count = data[0] % 40;
  const bool down = (data[0] & 0x80) != 0;
  const std::string text = repair_utf8(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  std::vector<FillSource> sources;
  std::size_t start = 0;
  while (start <= text.size() && sources.size() < 12) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    FillSource source;
    source.raw = text.substr(start, end - start);
    source.value = value_from_input(source.raw);
    if (sources.size() % 3 == 2) source.format = NumberFormat::date(DateFormat::ISO);
    sources.push_back(std::move(source));
    start = end + 1;
  }
  const std::vector<FilledCell> out = fill_series(sources, count, down ? 0 : 1, down ? 1 : 0);
  if (out.size() != (sources.empty() ? 0 : count)) std::abort();
  for (const FilledCell& cell : out) {
    if (!is_valid_utf8(cell.raw)) std::abort();
  }
  return 0;
}
