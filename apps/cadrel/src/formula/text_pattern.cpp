#include "formula/text_pattern.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "formula/text_limit.h"
#include "model/dates.h"
#include "model/unicode.h"
#include "model/value_display.h"

namespace cadrel {
namespace {

constexpr std::array<std::string_view, 12> kMonthNames = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};
constexpr std::array<std::string_view, 12> kMonthShortNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

void append_padded(std::string& out, std::int64_t value, int width) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%0*" PRId64, width, value);
  out += buf;
}

// The walk goes over UTF-8 bytes: every token is ASCII and no byte of a
// multi-byte character equals an ASCII one, so a byte walk matches tokens at
// the same places as a walk over characters and copies the others whole.
std::string render_date_time(double number, std::string_view lower) {
  const CivilDate date = serial_to_date(number);
  const TimeOfDay time = time_of_day(number);
  const bool twelve_hour = lower.find("am/pm") != std::string_view::npos;
  const std::int64_t shown_hour = twelve_hour ? (time.hour % 12 == 0 ? 12 : time.hour % 12) : time.hour;
  const std::string_view marker = time.hour < 12 ? "AM" : "PM";

  std::string out;
  bool minute_next = false;
  std::size_t at = 0;
  auto take = [&](std::string_view token) {
    if (lower.substr(at, token.size()) != token) return false;
    at += token.size();
    return true;
  };
  while (at < lower.size()) {
    if (take("am/pm")) {
      out += marker;
    } else if (take("yyyy")) {
      append_padded(out, date.year, 4);
      minute_next = false;
    } else if (take("yy")) {
      append_padded(out, ((date.year % 100) + 100) % 100, 2);
      minute_next = false;
    } else if (take("mmmm")) {
      out += kMonthNames[date.month - 1];
      minute_next = false;
    } else if (take("mmm")) {
      out += kMonthShortNames[date.month - 1];
    } else if (take("hh")) {
      append_padded(out, shown_hour, 2);
      minute_next = true;
    } else if (take("h")) {
      append_padded(out, shown_hour, 1);
      minute_next = true;
    } else if (take("ss")) {
      append_padded(out, time.second, 2);
    } else if (take("dd")) {
      append_padded(out, date.day, 2);
      minute_next = false;
    } else if (take("d")) {
      append_padded(out, date.day, 1);
      minute_next = false;
    } else if (take("mm")) {
      append_padded(out, minute_next ? time.minute : date.month, 2);
      minute_next = false;
    } else if (take("m")) {
      append_padded(out, minute_next ? time.minute : date.month, 1);
      minute_next = false;
    } else {
      const char c = lower[at++];
      out += c;
      if (c == ':') minute_next = true;
    }
  }
  return out;
}

// The digits of a number that is a whole count of 10^-decimals (1.5 at two
// decimals is 150 hundredths), as fixed notation writes it; nothing for any
// other. Exact: the scaling is checked to lose nothing, and the count is
// written as an integer.
std::optional<std::string> exact_fixed_notation(double number, std::size_t decimals) {
  constexpr double kPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
  if (decimals >= std::size(kPowers)) return std::nullopt;
  const double scaled = number * kPowers[decimals];
  // Below 2^53 every whole double is exact; fma gives the product's rounding error.
  if (!(std::fabs(scaled) < 9007199254740992.0) || scaled != std::trunc(scaled) ||
      std::fma(number, kPowers[decimals], -scaled) != 0) {
    return std::nullopt;
  }
  // Leading zeros first, so that at least one digit stands before the point.
  char digits[32];
  const std::size_t pad = decimals + 1;
  std::fill(digits, digits + pad, '0');
  const auto count = static_cast<std::uint64_t>(std::fabs(scaled));
  const char* const end = std::to_chars(digits + pad, digits + sizeof digits, count).ptr;
  const char* const first = std::min<const char*>(digits + pad, end - pad);
  std::string out;
  if (std::signbit(number)) out += '-';
  out.append(first, end - decimals);
  if (decimals > 0) {
    out += '.';
    out.append(end - decimals, end);
  }
  return out;
}

// Fixed notation with exactly `decimals` digits after the point, correctly
// rounded (ties to even), a "-" for every negative number and negative zero.
std::optional<std::string> fixed_notation(double number, std::size_t decimals) {
  if (std::isnan(number)) return std::string("NaN");
  if (std::isinf(number)) return std::string(number < 0 ? "-inf" : "inf");
  if (std::optional<std::string> exact = exact_fixed_notation(number, decimals)) return exact;
  // At most 309 integer digits, a sign and a point besides the decimals.
  if (decimals > kMaxFormulaTextChars) return std::nullopt;
  std::string out(decimals + 320, '\0');
  // Exact like printf's "%.*f", without its locale and much faster.
  const std::to_chars_result r = std::to_chars(out.data(), out.data() + out.size(), number,
                                               std::chars_format::fixed, static_cast<int>(decimals));
  assert(r.ec == std::errc() && "the buffer holds every fixed rendering");
  out.resize(static_cast<std::size_t>(r.ptr - out.data()));
  return out;
}

std::optional<std::string> render_number(double number, const TextPattern& pattern) {
  if (pattern.percent) number *= 100;
  std::string out;
  if (pattern.grouped) {
    out = format_grouped_number(number, static_cast<int>(std::min<std::size_t>(pattern.decimals, 17)));
  } else {
    std::optional<std::string> fixed = fixed_notation(number, pattern.decimals);
    if (!fixed) return std::nullopt;
    out = std::move(*fixed);
  }
  if (pattern.percent) out += '%';
  if (pattern.dollar) out.insert(out.begin(), '$');
  if (!fits_formula_text(out)) return std::nullopt;
  return out;
}

}  // namespace

TimeOfDay time_of_day(double serial) {
  double fraction = std::isfinite(serial) ? std::fabs(serial - std::trunc(serial)) : 0.0;
  const auto seconds = static_cast<std::int64_t>(std::round(fraction * 86400));
  return {(seconds / 3600) % 24, (seconds % 3600) / 60, seconds % 60};
}

TextPattern read_text_pattern(std::string_view pattern) {
  TextPattern read;
  read.text = std::string(pattern);
  read.lower = to_lower(pattern);
  read.date_time = read.lower.find_first_of("ydh") != std::string::npos || read.lower.find("mmm") != std::string::npos;
  read.percent = pattern.find('%') != std::string_view::npos;
  if (std::size_t point = pattern.find('.'); point != std::string_view::npos) {
    const std::size_t end = pattern.find('.', point + 1);
    for (std::size_t i = point + 1; i < pattern.size() && i < end; ++i) {
      if (pattern[i] == '0' || pattern[i] == '#') ++read.decimals;
    }
  }
  read.grouped = pattern.find(',') != std::string_view::npos;
  const std::string_view lead = trim_white_space(pattern);
  read.dollar = !lead.empty() && lead.front() == '$';
  return read;
}

std::optional<std::string> format_text_function(double number, std::string_view pattern) {
  return format_text_function(number, read_text_pattern(pattern));
}

std::optional<std::string> format_text_function(double number, const TextPattern& pattern) {
  if (!pattern.date_time) return render_number(number, pattern);
  std::string out = render_date_time(number, pattern.lower);
  if (!fits_formula_text(out)) return std::nullopt;
  return out;
}

}  // namespace cadrel
