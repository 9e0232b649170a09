/*
 * Converts between serials (whole days since 1899-12-30 plus a fraction) and civil dates, and
 * derives the weekday and the current serial. Both directions count years from March, so a leap
 * day ends its year and a 400-year era of 146097 days repeats exactly. Out-of-range input is
 * clamped rather than rejected: the year, the whole day count and the final serial each have a
 * bound.
 */
#include "model/dates.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>

#include "model/integer_math.h"

namespace cadrel {
namespace {

constexpr std::int64_t kMaxYear = 10'000'000;
// Day counts are clamped to +-4000000 from 1970: the calendar runs from
// -8982-05-17 to 12851-08-16.
constexpr std::int64_t kMaxDays = 4'000'000;
constexpr std::int64_t kDaysFrom1970ToSerialZero = 25569;

// Day-of-era arithmetic runs in 128 bits: month and day arrive unvalidated as
// any 64-bit values, and their sum must saturate rather than wrap.
using Wide = __int128;

std::int64_t clamp_days(std::int64_t days) {
  return days < -kMaxDays ? -kMaxDays : (days > kMaxDays ? kMaxDays : days);
}

// Floor of a serial as a whole day count, clamped; NaN counts as day 0.
std::int64_t serial_day(double serial) {
  // NaN is caught here and infinities by the comparisons below, because converting NaN or an
  // out-of-range double to int64 is undefined behaviour.
  if (std::isnan(serial)) return 0;
  const double day = std::floor(serial);
  if (day <= static_cast<double>(-kMaxDays)) return -kMaxDays;
  if (day >= static_cast<double>(kMaxDays)) return kMaxDays;
  return static_cast<std::int64_t>(day);
}

}  // namespace

double date_to_serial(std::int64_t year, std::int64_t month, std::int64_t day) {
  Wide y = year < -kMaxYear ? -kMaxYear : (year > kMaxYear ? kMaxYear : year);
  // January and February belong to the previous March-based year, so month 0 lands in December of
  // the year before and month 13 in January of the next.
  if (month <= 2) y -= 1;
  const Wide era = floor_div(y, 400);
  const Wide year_of_era = y - era * 400;
  const Wide shifted_month = month > 2 ? Wide{month} - 3 : Wide{month} + 9;
  // Truncating division, as the March-based month table is defined.
  const Wide day_of_year = (153 * shifted_month + 2) / 5 + day - 1;
  const Wide day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  // For 2024-03-05: era 5, year of era 24, day of year 4, day of era 8770, and 5*146097 + 8770 -
  // 693899 = 45356; 693899 is 719468 - 25569, the shift civil_from_days uses.
  const Wide serial = era * 146097 + day_of_era - 693899;
  constexpr Wide lo = std::numeric_limits<std::int32_t>::min();
  constexpr Wide hi = std::numeric_limits<std::int32_t>::max();
  // A huge month or day saturates to exactly INT32_MAX or INT32_MIN.
  return static_cast<double>(static_cast<std::int32_t>(serial < lo ? lo : (serial > hi ? hi : serial)));
}

CivilDate civil_from_days(std::int64_t days_since_1970) {
  // For day 0: z is 719468, era 4, day of era 135080, year of era 369, day of year 306, shifted
  // month 10 (January), day 1, year 369 + 1600 + 1 = 1970.
  const std::int64_t z = clamp_days(days_since_1970) + 719468;
  const std::int64_t era = static_cast<std::int64_t>(floor_div(z, 146097));
  const std::int64_t day_of_era = z - era * 146097;
  const std::int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const std::int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const std::int64_t shifted_month = (5 * day_of_year + 2) / 153;
  const std::int64_t day = day_of_year - (153 * shifted_month + 2) / 5 + 1;
  const std::int64_t month = shifted_month < 10 ? shifted_month + 3 : shifted_month - 9;
  const std::int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
  return CivilDate{year, static_cast<std::uint32_t>(month), static_cast<std::uint32_t>(day)};
}

CivilDate serial_to_date(double serial) {
  return civil_from_days(serial_day(serial) - kDaysFrom1970ToSerialZero);
}

double now_serial() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
  const std::int64_t clamped = nanos < 0 ? 0 : nanos;
  // Whole seconds and the nanosecond remainder are converted separately because the full
  // nanosecond count exceeds 2^53 and loses precision as one double.
  const double seconds =
      static_cast<double>(clamped / 1'000'000'000) + static_cast<double>(clamped % 1'000'000'000) / 1e9;
  return seconds / 86400.0 + static_cast<double>(kDaysFrom1970ToSerialZero);
}

int weekday_of_serial(double serial) {
  const std::int64_t shifted = serial_day(serial) - kDaysFrom1970ToSerialZero + 4;
  // C++ % keeps the dividend's sign, so adding 7 maps negative counts into 0..6; serial -1 gives
  // -25566 % 7 = -2, then 5, returned as 6 (Friday).
  const std::int64_t remainder = ((shifted % 7) + 7) % 7;
  return static_cast<int>(remainder) + 1;
}

}  // namespace cadrel
