// Display text of a value under a number format, and the plain-number text
// that formulas and snapshots use.
//
// Pure functions, safe on any thread; none fails. No locale is consulted.
#pragma once

#include <string>

#include "model/cell_value.h"
#include "model/number_format.h"

namespace cadrel {

std::string format_cell_value(const CellValue& value, NumberFormat format);
// The plain text of a number, as General shows it and formulas turn it into
// text: a whole number below 1e15 with all its digits; any other rounded to
// fifteen significant digits and then to at most ten decimals, in positional
// form ("12345678.9", "0.6666666667", "100000000000000000000", "0" for 1e-11).
// Zero is "0", NaN "#NUM!", the infinities "∞" and "-∞".
std::string general_number_text(double number);
std::string format_grouped_number(double number, int decimals);

// The grouped forms round half up at `decimals` (clamped to 0..17): the
// number is scaled by 10^decimals, 0.5 added and the floor taken. A whole
// number (2^52 and above) or one whose scaled value overflows is written with
// its own digits instead, so no finite number shows as "inf". NaN and the
// infinities give "NaN" and "inf" with no fraction.
struct FixedDecimalParts {
  std::string integer_digits;                // grouped
  std::string fraction_digits;               // meaningful only when has_fraction
  bool has_fraction = false;
};
// The sign of `non_negative` is ignored: callers pass the magnitude.
FixedDecimalParts fixed_decimal_parts(double non_negative, int decimals, char grouping);

std::string format_currency_amount(double number, Currency currency);
std::string format_date_serial(double serial, DateFormat style);
std::string format_time_serial(double serial, TimeFormat style);

}  // namespace cadrel
