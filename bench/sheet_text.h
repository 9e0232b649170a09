// Small helpers that the formula benchmarks use to write cells as text.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace cadrel::bench {

inline std::uint32_t u(int n) { return static_cast<std::uint32_t>(n); }
inline std::string row(int n) { return std::to_string(n); }
// Joins pieces (GCC 12 warns falsely on chains of operator+ over strings).
inline std::string cat(std::initializer_list<std::string_view> parts) {
  std::string s;
  for (std::string_view p : parts) s += p;
  return s;
}

}  // namespace cadrel::bench
