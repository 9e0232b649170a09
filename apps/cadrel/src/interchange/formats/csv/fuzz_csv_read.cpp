// Fuzz target: any bytes as an imported CSV file. A sheet that reads must
// write back as CSV and read again to the same cells.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "interchange/formats/csv/csv_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace cadrel;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto grid = read_csv(bytes, "fuzz");
  if (!grid) return 0;
  auto text = write_csv(*grid);
  if (!text) std::abort();  // every sheet the importer accepts fits an export
  auto again = read_csv(*text, "fuzz");
  if (!again || again->rows != grid->rows) std::abort();
  return 0;
}
