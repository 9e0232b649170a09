/*
 * Checks the serial and date conversions against fixed points, unvalidated months and days,
 * clamping at both ends and round trips across many eras. It also checks weekday numbering and
 * that the wall-clock serial is plausible. Each expectation pins a numeric result of dates.cpp, so
 * a change to its arithmetic shows up here.
 */
#include "model/dates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace cadrel {
namespace {

// Serials 60 and 61 are 1900-02-28 and 1900-03-01, so the calendar has no 1900-02-29.
TEST(DateToSerial, FixedPoints) {
  const struct {
    std::int64_t year, month, day;
    double serial;
  } cases[] = {
      {1899, 12, 30, 0},   {1899, 12, 31, 1},   {1900, 1, 1, 2},     {1900, 2, 28, 60},
      {1900, 3, 1, 61},    {1970, 1, 1, 25569}, {2000, 2, 29, 36585}, {2024, 3, 5, 45356},
      {2024, 2, 31, 45353},  // days past the month's end run on
      {2024, 3, 0, 45351},   // day 0 is the last day of February
      {2025, 0, 1, 45627},   // month 0 is December of the previous year
      {1, 1, 1, -693593},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(date_to_serial(c.year, c.month, c.day), c.serial) << c.year << "-" << c.month << "-" << c.day;
  }
  EXPECT_EQ(date_to_serial(2024, 13, 1), date_to_serial(2025, 1, 1));
  EXPECT_EQ(date_to_serial(0, 3, 1) - date_to_serial(0, 2, 29), 1);  // year 0 is a leap year
}

// Month and day are summed in 128 bits, so extreme values reach the int32 bounds of the serial
// instead of wrapping.
TEST(DateToSerial, SaturatesInsteadOfOverflowing) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  constexpr double kI32Max = std::numeric_limits<std::int32_t>::max();
  constexpr double kI32Min = std::numeric_limits<std::int32_t>::min();
  EXPECT_EQ(date_to_serial(kMax, 1, 1), date_to_serial(10'000'000, 1, 1));  // the year is clamped
  EXPECT_EQ(date_to_serial(kMin, 1, 1), date_to_serial(-10'000'000, 1, 1));
  EXPECT_EQ(date_to_serial(2024, kMax, 1), kI32Max);
  EXPECT_EQ(date_to_serial(2024, kMin, 1), kI32Min);
  EXPECT_EQ(date_to_serial(2024, 1, kMax), kI32Max);
  EXPECT_EQ(date_to_serial(2024, 1, kMin), kI32Min);
}

TEST(SerialToDate, FloorsAndClamps) {
  EXPECT_EQ(serial_to_date(45356.99), (CivilDate{2024, 3, 5}));
  EXPECT_EQ(serial_to_date(-1), (CivilDate{1899, 12, 29}));
  // The floor of -0.5 is -1, so a negative fraction belongs to the day before serial zero.
  EXPECT_EQ(serial_to_date(-0.5), (CivilDate{1899, 12, 29}));
  EXPECT_EQ(serial_to_date(std::nan("")), (CivilDate{1899, 12, 30}));
  EXPECT_EQ(serial_to_date(60), (CivilDate{1900, 2, 28}));
  EXPECT_EQ(serial_to_date(61), (CivilDate{1900, 3, 1}));
  // Day counts are clamped to -4000000..4000000 from 1970; the lower bound is
  // the day -8982-05-17, as the day arithmetic gives it.
  EXPECT_EQ(civil_from_days(-4'000'000), (CivilDate{-8982, 5, 17}));
  // -3974431 is -4000000 + 25569, the serial where the day count reaches its lower clamp.
  EXPECT_EQ(serial_to_date(-3974431), (CivilDate{-8982, 5, 17}));
  EXPECT_EQ(serial_to_date(-1e300), (CivilDate{-8982, 5, 17}));
  EXPECT_EQ(serial_to_date(-std::numeric_limits<double>::infinity()), (CivilDate{-8982, 5, 17}));
  // serial_day clamps the floor at 4,000,000 before the 1970 shift, so infinity gives the same
  // date as serial 4,000,000.
  EXPECT_EQ(serial_to_date(4'000'000), (CivilDate{12851, 8, 16}));
  EXPECT_EQ(serial_to_date(std::numeric_limits<double>::infinity()), (CivilDate{12851, 8, 16}));
  EXPECT_EQ(civil_from_days(std::numeric_limits<std::int64_t>::min()), (CivilDate{-8982, 5, 17}));
}

TEST(SerialToDate, InvertsDateToSerialAcrossEras) {
  // Stepping by 997 gives about 8,000 serials from the lower clamp to 4,000,000, through negative
  // and positive eras.
  for (std::int64_t days = -3'974'431; days <= 4'000'000; days += 997) {
    const CivilDate date = serial_to_date(static_cast<double>(days));
    EXPECT_EQ(date_to_serial(date.year, date.month, date.day), static_cast<double>(days)) << days;
  }
}

TEST(WeekdayOfSerial, Numbers) {
  EXPECT_EQ(weekday_of_serial(45356), 3);  // a Tuesday
  EXPECT_EQ(weekday_of_serial(-1), 6);     // a Friday
  EXPECT_EQ(weekday_of_serial(25569), 5);  // 1970-01-01, a Thursday
  EXPECT_EQ(weekday_of_serial(0), 7);      // a Saturday
  EXPECT_EQ(weekday_of_serial(0.99), 7);
  // NaN counts as day 0, and so does 0.99 after flooring, which is a Saturday.
  EXPECT_EQ(weekday_of_serial(std::nan("")), 7);
  for (const double s : {-1e300, 1e300, -std::numeric_limits<double>::infinity()}) {
    const int weekday = weekday_of_serial(s);
    EXPECT_GE(weekday, 1);
    EXPECT_LE(weekday, 7);
  }
}

TEST(NowSerial, IsAfterTheClockWasWritten) {
  // Depends on the machine clock lying between the two serials.
  const double now = now_serial();
  EXPECT_GT(now, date_to_serial(2024, 1, 1));
  EXPECT_LT(now, date_to_serial(2200, 1, 1));
}

}  // namespace
}  // namespace cadrel
