// Dates and times as serials: whole days since 1899-12-30 plus the fraction
// of the day, on the proleptic Gregorian calendar, all moments UTC.
//
// Pure functions (but now_serial reads the wall clock); none fails: inputs
// out of range are clamped.
#pragma once

#include <cstdint>

namespace cadrel {

struct CivilDate {
  std::int64_t year = 0;
  std::uint32_t month = 1;  // 1 to 12
  std::uint32_t day = 1;    // 1 to 31
  friend bool operator==(const CivilDate&, const CivilDate&) = default;
};

// Month and day are not validated: day 0 is the last day of the previous month,
// month 13 January of the next year.
double date_to_serial(std::int64_t year, std::int64_t month, std::int64_t day);
CivilDate serial_to_date(double serial);
CivilDate civil_from_days(std::int64_t days_since_1970);
double now_serial();
int weekday_of_serial(double serial);  // 1 Sunday .. 7 Saturday

}  // namespace cadrel
