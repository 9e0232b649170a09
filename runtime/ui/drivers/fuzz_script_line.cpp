// Fuzzes the headless script's line reader with arbitrary bytes: it must
// answer members or an error, never crash, and members it answers must be
// valid compact JSON that reads back to the same members.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "runtime/ui/drivers/script_line.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view line(reinterpret_cast<const char*>(data), size);
  auto parsed = orvo::parse_script_line(line);
  if (!parsed) return 0;
  std::string again = "{";
  for (std::size_t i = 0; i < parsed->size(); ++i) {
    if (i) again += ",";
    orvo::append_json_string(again, (*parsed)[i].key);
    again += ":" + (*parsed)[i].json;
  }
  again += "}";
  auto reread = orvo::parse_script_line(again);
  if (!reread || reread->size() != parsed->size()) std::abort();
  for (std::size_t i = 0; i < parsed->size(); ++i)
    if ((*reread)[i].json != (*parsed)[i].json || (*reread)[i].text != (*parsed)[i].text) std::abort();
  return 0;
}
