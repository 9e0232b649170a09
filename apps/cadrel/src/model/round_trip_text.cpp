#include "model/round_trip_text.h"

#include <array>
#include <cassert>
#include <charconv>
#include <cmath>

namespace cadrel {

std::string round_trip_decimal_text(double number) {
  assert(std::isfinite(number) && "round_trip_decimal_text takes finite numbers");
  // The longest text is the smallest subnormal's: "0." and 323 more digits;
  // the largest double has 309 integer digits.
  std::array<char, 400> buffer;
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), number, std::chars_format::fixed);
  assert(result.ec == std::errc() && "positional text fits the buffer");
  return std::string(buffer.data(), result.ptr);
}

}  // namespace cadrel
