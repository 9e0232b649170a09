// The TEXT function's own format-code reader: renders a number through a
// pattern such as "yyyy-mm-dd", "h:mm AM/PM", "#,##0.00", "0%" or "$0".
//
// Unrelated to the cells' NumberFormat: this small language belongs to TEXT
// alone. Pure functions, safe on any thread. A rendering longer than the
// longest text a formula may produce gives nothing (the caller's #VALUE!).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cadrel {

struct TimeOfDay {
  std::int64_t hour = 0;    // 0 to 23
  std::int64_t minute = 0;  // 0 to 59
  std::int64_t second = 0;  // 0 to 59
};

// The clock time of a serial's fraction, rounded to the nearest second; the
// sign of the serial is ignored and non-finite serials are midnight.
TimeOfDay time_of_day(double serial);

// A pattern read once, for rendering many numbers through it.
struct TextPattern {
  std::string text;   // the pattern as written
  std::string lower;  // lower-cased, which the date-time reading goes by
  bool date_time = false;
  bool percent = false;
  bool grouped = false;  // thousands separators
  bool dollar = false;   // a leading "$"
  std::size_t decimals = 0;
};
TextPattern read_text_pattern(std::string_view pattern);

// `number` rendered through `pattern`: a date-time rendering when the pattern
// names a year, day or hour (or "mmm"), else a number rendering.
std::optional<std::string> format_text_function(double number, std::string_view pattern);
std::optional<std::string> format_text_function(double number, const TextPattern& pattern);

}  // namespace cadrel
