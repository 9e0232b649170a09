// The date-and-time group: building and taking apart date serials (whole days
// since 1899-12-30, the time of day as the fraction).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "formula/function_api.h"
#include "formula/text_pattern.h"
#include "model/dates.h"
#include "model/integer_math.h"

namespace cadrel {
namespace {

// Each argument must convert to a number or the result is #VALUE!. Month and day may lie outside
// their usual ranges: both are carried into the first day of a normalised month plus a day offset.
CellValue fn_date(const FunctionArgs& args) {
  if (args.size() < 3) return ErrorValue::Error;
  const std::optional<double> year = value_to_number(args.eval(0));
  const std::optional<double> month = value_to_number(args.eval(1));
  const std::optional<double> day = value_to_number(args.eval(2));
  if (!year || !month || !day) return ErrorValue::Value;
  // Months are counted from zero so floor_div can carry whole years either way: DATE(2024,-13,1)
  // gives month_offset -14 and floor_div -2, so y is 2022 and m is -14 + 24 + 1 = 11.
  const std::int64_t month_offset = saturating_add(whole_number(*month), -1);
  const std::int64_t y = saturating_add(whole_number(*year), floor_div(month_offset, 12));
  const std::int64_t m = month_offset - floor_div(month_offset, 12) * 12 + 1;
  // The day becomes an offset from the first of the month, held in the 32-bit range;
  // DATE(2024,3,0) is one day before 1 March, so 29 February.
  const std::int64_t day_offset =
      std::clamp<std::int64_t>(saturating_add(whole_number(*day), -1), std::numeric_limits<std::int32_t>::min(),
                               std::numeric_limits<std::int32_t>::max());
  return date_to_serial(y, m, 1) + static_cast<double>(day_offset);
}

CellValue fn_time(const FunctionArgs& args) {
  if (args.empty()) return ErrorValue::Error;
  // A part that does not convert counts as 0. All parts are summed as seconds, so overflowing
  // parts carry: TIME(25,0,0) is one hour past a whole day.
  double seconds = value_to_number(args.eval(0)).value_or(0) * 3600;
  if (args.size() >= 2) seconds += value_to_number(args.eval(1)).value_or(0) * 60;
  if (args.size() >= 3) seconds += value_to_number(args.eval(2)).value_or(0);
  const double t = seconds / 86400;
  // Only the fraction of a day is kept, and a negative one is wrapped forward: TIME(-1,0,0) gives
  // -1/24, and adding 1 yields 23/24.
  double fraction = t - std::trunc(t);
  if (fraction < 0) fraction += 1;
  // A tiny negative fraction plus one rounds to 1: that is the next midnight.
  if (fraction >= 1) fraction = 0;
  return fraction;
}

// TODAY drops the time of day by flooring the context's current serial; NOW returns it whole.
CellValue fn_today(const FunctionArgs& args) { return std::floor(args.context().now_serial()); }
CellValue fn_now(const FunctionArgs& args) { return args.context().now_serial(); }

// YEAR to SECOND: the first argument only; an error is the result.
template <double (*kPart)(double)>
CellValue fn_date_part(const FunctionArgs& args) {
  if (args.empty()) return ErrorValue::Error;
  const CellValue value = args.eval(0);
  // An error argument is passed through unchanged, while a value that does not convert gives
  // #VALUE!.
  if (const ErrorValue* e = std::get_if<ErrorValue>(&value)) return *e;
  const std::optional<double> n = value_to_number(value);
  if (!n) return ErrorValue::Value;
  return kPart(*n);
}

// The year is held in the 32-bit range before it becomes a double.
double year_of(double serial) {
  return static_cast<double>(std::clamp<std::int64_t>(serial_to_date(serial).year,
                                                      std::numeric_limits<std::int32_t>::min(),
                                                      std::numeric_limits<std::int32_t>::max()));
}
double month_of(double serial) { return serial_to_date(serial).month; }
double day_of(double serial) { return serial_to_date(serial).day; }
double hour_of(double serial) { return static_cast<double>(time_of_day(serial).hour); }
double minute_of(double serial) { return static_cast<double>(time_of_day(serial).minute); }
double second_of(double serial) { return static_cast<double>(time_of_day(serial).second); }

CellValue fn_weekday(const FunctionArgs& args) {
  const CellValue value = args.empty() ? CellValue(0.0) : args.eval(0);
  if (const ErrorValue* e = std::get_if<ErrorValue>(&value)) return *e;
  const std::optional<double> n = value_to_number(value);
  if (!n) return ErrorValue::Value;
  const int w = weekday_of_serial(*n);  // 1 Sunday .. 7 Saturday
  std::int64_t type = 1;
  if (args.size() >= 2) {
    // A type that does not convert leaves type 1, and any type other than 2 or 3 also falls back
    // to Sunday-first numbering.
    if (std::optional<double> t = value_to_number(args.eval(1))) type = whole_number(*t);
  }
  // For a Tuesday, w = 3 gives (3 + 5) % 7 = 1, so type 2 returns 2 and type 3 returns 1; for a
  // Sunday, w = 1 gives 6.
  const int monday_first = (w + 5) % 7;  // Monday 0 .. Sunday 6
  if (type == 2) return static_cast<double>(monday_first + 1);
  if (type == 3) return static_cast<double>(monday_first);
  return static_cast<double>(w);
}

}  // namespace

// The table lives in static storage, so the returned span stays valid after the call.
std::span<const FunctionDef> date_functions() {
  static constexpr FunctionDef kTable[] = {
      {"DATE", &fn_date},
      {"TIME", &fn_time},
      {"TODAY", &fn_today},
      {"NOW", &fn_now},
      {"YEAR", &fn_date_part<year_of>},
      {"MONTH", &fn_date_part<month_of>},
      {"DAY", &fn_date_part<day_of>},
      {"HOUR", &fn_date_part<hour_of>},
      {"MINUTE", &fn_date_part<minute_of>},
      {"SECOND", &fn_date_part<second_of>},
      {"WEEKDAY", &fn_weekday},
  };
  return kTable;
}

}  // namespace cadrel
