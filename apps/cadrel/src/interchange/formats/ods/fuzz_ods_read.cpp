// Fuzz target: the ODS reader. The first byte chooses what the rest is: a
// whole package (even), or content.xml inside a package built in memory
// (odd), which reaches the table handling far more often than random
// archives do.
#include <cstdint>
#include <string>
#include <string_view>

#include "interchange/formats/spreadsheet_reader.h"
#include "interchange/formats/zip/test_zip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] % 2 == 0) {
    (void)cadrel::read_ods_bytes(rest);
  } else {
    (void)cadrel::read_ods_bytes(cadrel::test::make_zip({{"content.xml", std::string(rest)}}));
  }
  return 0;
}
