// Fuzzes the action, operation and locale decoders: any input must be
// refused cleanly or decoded, and every decoded record must survive an
// encode-decode round trip unchanged, with a canonical encoding.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "actions/record_json.h"

namespace {

template <class Record, class Decode, class Encode>
void check_round_trip(std::string_view text, Decode decode, Encode encode) {
  auto decoded = decode(text);
  if (!decoded) return;
  const std::string encoded = encode(*decoded);
  auto again = decode(encoded);
  if (!again || !(*again == *decoded)) std::abort();
  if (encode(*again) != encoded) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check_round_trip<cadrel::CadrelAction>(text, cadrel::action_from_json, cadrel::serialize_action_json);
  check_round_trip<cadrel::CadrelOperation>(text, cadrel::operation_from_json, cadrel::serialize_operation_json);
  if (auto action = cadrel::action_from_json(text)) (void)cadrel::action_debug_text(*action);
  (void)cadrel::deserialize_locale(text);
  (void)cadrel::locale_from_settings_json(text);
  return 0;
}
