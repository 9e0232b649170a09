/*
 * Builds the cells that continue one line of source cells, choosing one way to continue them by
 * what the sources hold. Any formula makes the whole line a pattern copy with moved references.
 * All-number lines go to the numeric, date or time fill by their format kinds. Other lines try
 * month and weekday names, then text with a trailing number, and otherwise repeat. Every numeric
 * path places source i at position i and new cell k at position n + k, and computes each cell from
 * the sources rather than from the previous new cell, so no error builds up down the series.
 */
#include "fill/fill_series.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

#include "formula/reference_rewrite.h"
#include "formula/value_conversions.h"
#include "model/dates.h"
#include "model/decimal_number.h"
#include "model/typed_input.h"
#include "model/unicode.h"
#include "model/integer_math.h"
#include "runtime/base/ascii.h"

namespace cadrel {
namespace {

// Ceiling for series positions; position_value clamps to it.
constexpr double kMaxPosition = 4294967295.0;

// Converts a cell position to the double fed to the series formulas, clamped to kMaxPosition
// however large the count.
double position_value(std::uint64_t position) {
  return std::min(static_cast<double>(position), kMaxPosition);
}

// Remainder always in [0, |b|) for nonzero b, so negative steps still index a list: euclid_mod(-2,
// 12) is 10 where % gives -2.
std::int64_t euclid_mod(std::int64_t a, std::int64_t b) {
  std::int64_t r = a % b;
  return r < 0 ? r + (b < 0 ? -b : b) : r;
}

// Repeats the sources in order for any k; sources must be non-empty. With two sources, k = 3 gives
// sources[1].
const FillSource& cycled(std::span<const FillSource> sources, std::size_t k) {
  return sources[k % sources.size()];
}

bool all_numbers(std::span<const FillSource> sources) {
  return std::all_of(sources.begin(), sources.end(), [](const FillSource& s) { return is_number(s.value); });
}

// Requires every value to hold a double, since std::get throws otherwise; callers check
// all_numbers first.
std::vector<double> numbers_of(std::span<const FillSource> sources) {
  std::vector<double> out;
  out.reserve(sources.size());
  for (const FillSource& s : sources) out.push_back(std::get<double>(s.value));
  return out;
}

// Plain integer digits of a whole float, however large.
std::string integer_text(double whole) {
  // The largest finite double prints as 309 digits under %.0f, so 400 bytes always hold the text
  // and its terminator.
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.0f", whole);
  return buf;
}

// ---------------------------------------------------------------- numbers

std::vector<FilledCell> fill_numbers(std::span<const FillSource> sources, std::size_t count) {
  const std::vector<double> ys = numbers_of(sources);
  const std::size_t n = sources.size();
  std::vector<FilledCell> out;
  out.reserve(count);
  for (std::size_t k = 0; k < count; ++k) {
    // One source repeats unchanged; otherwise new cell k sits at position n + k, so {1, 2} gives 3
    // at position 2.
    double y = n == 1 ? ys[0] : fill_numeric_value(ys, position_value(n + k));
    // Formats cycle with the sources, independent of the value.
    out.push_back({format_series_number(y), cycled(sources, k).format});
  }
  return out;
}

// ---------------------------------------------------------------- dates

std::uint32_t days_in_month(std::int64_t year, std::uint32_t month) {
  // Month must be 1 to 12; a zero would index before the table.
  static constexpr std::array<std::uint32_t, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Gregorian rule: 2024 and 2000 are leap years, 2100 is not.
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// Months counted from year 0 January; the steps between dates are what matter.
std::int64_t month_index(const CivilDate& date) {
  // Saturating arithmetic keeps extreme years from overflowing; March 2024 is 2024 * 12 + 2.
  return saturating_add(saturating_mul(date.year, 12), static_cast<std::int64_t>(date.month) - 1);
}

// The constant month step of dates that share their day of the month, if any.
std::optional<std::int64_t> month_step(std::span<const CivilDate> dates) {
  // A single date has no month step, so it falls to the day-by-day fill.
  if (dates.size() < 2) return std::nullopt;
  for (const CivilDate& d : dates) {
    if (d.day != dates[0].day) return std::nullopt;
  }
  const std::int64_t step = month_index(dates[1]) - month_index(dates[0]);
  // Two dates in the same month give no month step, so equal dates are filled by days instead.
  if (step == 0) return std::nullopt;
  for (std::size_t i = 2; i < dates.size(); ++i) {
    if (month_index(dates[i]) - month_index(dates[i - 1]) != step) return std::nullopt;
  }
  return step;
}

std::vector<FilledCell> fill_dates(std::span<const FillSource> sources, std::size_t count) {
  std::vector<double> days = numbers_of(sources);
  std::vector<CivilDate> dates;
  for (double& d : days) {
    // Floor drops any time of day, so 45356.75 continues as 45356.
    d = std::floor(d);
    dates.push_back(serial_to_date(d));
  }
  // Every new date takes the date style of the last source, whatever the other sources use.
  const NumberFormat format = NumberFormat::date(sources.back().format.date_style());
  std::vector<FilledCell> out;
  out.reserve(count);
  if (std::optional<std::int64_t> step = month_step(dates)) {
    const std::int64_t last = month_index(dates.back());
    // month_step has already required every date to share this day.
    const std::uint32_t day = dates[0].day;
    for (std::size_t k = 0; k < count; ++k) {
      // New date k lies (k + 1) month steps past the last source, not past the previous new date.
      const std::int64_t months =
          saturating_add(last, saturating_mul(static_cast<std::int64_t>(k) + 1, *step));
      // floor_div and euclid_mod keep the month in 1 to 12 even for a negative month index.
      const std::int64_t year = floor_div(months, 12);
      const auto month = static_cast<std::uint32_t>(euclid_mod(months, 12) + 1);
      // A day past the month's end is cut to its last day: Jan 30 plus one month in 2024 gives Feb
      // 29.
      const std::uint32_t d = std::min(day, days_in_month(year, month));
      out.push_back({format_series_number(date_to_serial(year, month, d)), format});
    }
    return out;
  }
  const std::size_t n = days.size();
  for (std::size_t k = 0; k < count; ++k) {
    // fill_step_value makes one date count up by one day; rounding keeps each result a whole day.
    out.push_back({format_series_number(std::round(fill_step_value(days, position_value(n + k)))), format});
  }
  return out;
}

// ---------------------------------------------------------------- names

using NameList = std::span<const std::string_view>;

// Index order matters: steps and wrap-around are computed on these positions.
constexpr std::array<std::string_view, 12> kShortMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<std::string_view, 12> kLongMonths = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};
constexpr std::array<std::string_view, 7> kShortWeekdays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 7> kLongWeekdays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                           "Thursday", "Friday", "Saturday"};

// First case-insensitive ASCII match, so "jan" and "JAN" both give index 0.
std::optional<std::int64_t> name_index(NameList list, std::string_view text) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (orvo::ascii_iequals(list[i], text)) return static_cast<std::int64_t>(i);
  }
  return std::nullopt;
}

std::optional<std::vector<FilledCell>> fill_names(std::span<const FillSource> sources, std::size_t count) {
  // Lists are tried in this order and the first that matches every source wins, so "May" alone
  // continues as a short month, "Jun".
  const std::array<NameList, 4> lists = {kShortMonths, kLongMonths, kShortWeekdays, kLongWeekdays};
  for (NameList list : lists) {
    std::vector<std::int64_t> indexes;
    for (const FillSource& s : sources) {
      std::optional<std::int64_t> i = name_index(list, trim_white_space(source_cell_text(s)));
      if (!i) break;
      indexes.push_back(*i);
    }
    // Some source isn't in this list; try the next one.
    if (indexes.size() != sources.size()) continue;
    const auto length = static_cast<std::int64_t>(list.size());
    // One source, uneven gaps or repeated names all step forward by one.
    std::int64_t step = 1;
    if (indexes.size() >= 2) {
      // The forward gap taken modulo the list: Mar then Jan gives 10, which moves back two months
      // each time.
      const std::int64_t d = euclid_mod(indexes[1] - indexes[0], length);
      // A zero gap (the same name repeated) does not count as a steady step.
      bool steady = d != 0;
      for (std::size_t i = 2; i < indexes.size() && steady; ++i) {
        steady = euclid_mod(indexes[i] - indexes[i - 1], length) == d;
      }
      if (steady) step = d;
    }
    std::vector<FilledCell> out;
    out.reserve(count);
    for (std::size_t k = 0; k < count; ++k) {
      // Reducing k + 1 modulo the length first keeps the product with step below length squared
      // for any count.
      const auto ahead = static_cast<std::int64_t>((k + 1) % static_cast<std::size_t>(length));
      // With Mar, Jan: last 0, step 10, k = 0 gives 10, "Nov"; k = 1 gives 20 mod 12 = 8, "Sep".
      const std::int64_t at = euclid_mod(indexes.back() + ahead * step, length);
      out.push_back({std::string(list[static_cast<std::size_t>(at)]), cycled(sources, k).format});
    }
    return out;
  }
  return std::nullopt;
}

// ---------------------------------------------------------------- numbered text

std::optional<std::vector<FilledCell>> fill_numbered_text(std::span<const FillSource> sources,
                                                          std::size_t count) {
  std::string prefix;
  std::vector<double> numbers;
  // Starts at the maximum so the min below keeps the shortest digit run over all sources.
  std::size_t width = std::numeric_limits<std::size_t>::max();
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const std::string text = source_cell_text(sources[i]);
    std::size_t digits_at = text.size();
    while (digits_at > 0 && orvo::is_ascii_digit(text[digits_at - 1])) --digits_at;
    // Text with no trailing ASCII digit is not numbered text.
    if (digits_at == text.size()) return std::nullopt;
    if (i == 0) {
      // The first source fixes the prefix; any other source with a different prefix rejects the
      // whole line.
      prefix = text.substr(0, digits_at);
    } else if (std::string_view(text).substr(0, digits_at) != prefix) {
      return std::nullopt;
    }
    const std::optional<double> number = parse_decimal_number(std::string_view(text).substr(digits_at));
    // A very long digit run can parse as infinity, so non-finite numbers reject the line.
    if (!number || !std::isfinite(*number)) return std::nullopt;
    numbers.push_back(*number);
    // The shortest digit count sets the padding width: "Item 01", "Item 02" give width 2.
    width = std::min(width, text.size() - digits_at);
  }
  std::vector<FilledCell> out;
  out.reserve(count);
  for (std::size_t k = 0; k < count; ++k) {
    // One source counts up by one; several follow the numeric fill, rounded to an integer.
    double number = std::round(fill_step_value(numbers, position_value(sources.size() + k)));
    if (number == 0) number = 0;  // no "-0"
    std::string digits = integer_text(number);
    // Zero padding only for non-negative results and widths above one, so "Q03", "Q01" continue as
    // "Q-1", not a padded form.
    if (number >= 0 && width > 1 && digits.size() < width) digits.insert(0, width - digits.size(), '0');
    out.push_back({prefix + digits, cycled(sources, k).format});
  }
  return out;
}

// ---------------------------------------------------------------- pattern copy

std::vector<FilledCell> fill_pattern_copy(std::span<const FillSource> sources, std::size_t count,
                                          std::int64_t col_step, std::int64_t row_step) {
  const auto n = static_cast<std::int64_t>(sources.size());
  std::vector<FilledCell> out;
  out.reserve(count);
  for (std::size_t k = 0; k < count; ++k) {
    const FillSource& source = cycled(sources, k);
    // Non-formula cells are copied as stored, keeping their format.
    if (!is_formula_text(source.raw)) {
      out.push_back({source.raw, source.format});
      continue;
    }
    // Whole copies of the source line between this cell's source and the cell: with two sources, k
    // = 2 is the second copy.
    const std::int64_t copies = static_cast<std::int64_t>(k / sources.size()) + 1;
    // Distance in cells along the fill: two sources, k = 0 gives 2, so "=A1" becomes "=A3".
    const std::int64_t distance = saturating_mul(copies, n);
    // The steps turn that distance into a column and a row offset for the relative references.
    out.push_back({offset_formula_references(source.raw, saturating_mul(distance, col_step),
                                             saturating_mul(distance, row_step)),
                   source.format});
  }
  return out;
}

}  // namespace

bool is_formula_text(std::string_view raw) {
  std::string_view t = trim_white_space(raw);
  return is_formula_input(t);
}

// A computed value, errors included, is preferred; only an Empty value falls back to the trimmed
// input.
std::string source_cell_text(const FillSource& source) {
  if (!is_empty(source.value)) return value_to_text(source.value);
  return std::string(trim_white_space(source.raw));
}

double fill_numeric_value(std::span<const double> ys, double p) {
  const std::size_t n = ys.size();
  // No numbers gives 0; one number repeats at every position.
  if (n == 0) return 0;
  if (n == 1) return ys[0];
  const double d = ys[1] - ys[0];
  bool arithmetic = true;
  for (std::size_t i = 1; i < n && arithmetic; ++i) {
    const double a = ys[i - 1];
    const double b = ys[i];
    // The tolerance grows with the magnitudes, so 0.1, 0.2, 0.3 counts as arithmetic despite
    // binary rounding.
    arithmetic = std::fabs((b - a) - d) <= 1e-9 * (std::max(std::fabs(a), std::fabs(b)) + 1);
  }
  // Start plus p steps from ys[0]: 0.1, 0.2 at p = 2 gives 0.30000000000000004, exactly what
  // doubles compute.
  if (arithmetic) return ys[0] + p * d;
  const double count = position_value(n);
  double sx = 0, sxx = 0, sy = 0, sxy = 0;
  // The x of each source is its index, 0 to n - 1.
  for (std::size_t i = 0; i < n; ++i) {
    const double x = static_cast<double>(i);
    sx += x;
    sxx += x * x;
    sy += ys[i];
    sxy += x * ys[i];
  }
  const double denominator = count * sxx - sx * sx;
  // A degenerate fit falls back to the mean of the numbers.
  if (std::fabs(denominator) < 1e-12) return sy / count;
  // For 2, 4, 7: sx 3, sxx 5, sy 13, sxy 18, denominator 6, slope 2.5, intercept 11/6, so p = 3
  // gives 9 1/3.
  const double slope = (count * sxy - sx * sy) / denominator;
  const double intercept = (sy - slope * sx) / count;
  return intercept + slope * p;
}

double fill_step_value(std::span<const double> ys, double p) {
  // One number counts up: "Item 9" at position 1 gives 10.
  if (ys.size() == 1) return ys[0] + p;
  return fill_numeric_value(ys, p);
}

// Each new cell is computed from the sources' own values (start plus steps)
// and stored as typing would store it, with every digit it needs: rounding
// each to fewer would make the series drift from what the user computes.
std::string format_series_number(double x) { return number_to_input_text(x); }

std::vector<FilledCell> fill_series(std::span<const FillSource> sources, std::size_t count,
                                    std::int64_t col_step, std::int64_t row_step) {
  // No sources or no cells to make gives an empty result.
  if (sources.empty() || count == 0) return {};
  const bool any_formula =
      std::any_of(sources.begin(), sources.end(), [](const FillSource& s) { return is_formula_text(s.raw); });
  // One formula anywhere makes the whole line a copy, plain numbers included.
  if (any_formula) return fill_pattern_copy(sources, count, col_step, row_step);

  auto all_of_kind = [&](FormatKind kind) {
    return std::all_of(sources.begin(), sources.end(), [&](const FillSource& s) { return s.format.kind == kind; });
  };
  auto any_of_kind = [&](FormatKind kind) {
    return std::any_of(sources.begin(), sources.end(), [&](const FillSource& s) { return s.format.kind == kind; });
  };
  if (all_numbers(sources)) {
    if (!any_of_kind(FormatKind::Date) && !any_of_kind(FormatKind::Time)) return fill_numbers(sources, count);
    // Lines mixing date or time formats with other kinds fall through to the text-based fills
    // below.
    if (all_of_kind(FormatKind::Date)) return fill_dates(sources, count);
    // Times continue like plain numbers (09:00, 09:30 gives 10:00), keeping
    // their format, rather than being counted on as digits after the point.
    if (all_of_kind(FormatKind::Time)) return fill_numbers(sources, count);
  }
  // Names come before numbered text, so a name list match wins.
  if (auto names = fill_names(sources, count)) return std::move(*names);
  if (auto numbered = fill_numbered_text(sources, count)) return std::move(*numbered);
  // Whatever no other fill accepts repeats, in source order.
  return fill_pattern_copy(sources, count, col_step, row_step);
}

}  // namespace cadrel
