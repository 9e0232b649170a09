// The shortest decimal text of a double that reads back as the same double,
// written positionally: the digits a number keeps when it is stored as text.
//
// Pure; safe on any thread; never fails.
#pragma once

#include <string>

namespace cadrel {

// The fewest digits (at most 17 significant) that the decimal grammar
// (model/decimal_number.h) reads back as exactly `number`, with no exponent
// and no grouping: "0.1", "0.4583333333333333", "0.00000000001", "1234",
// "100000000000000000000". A negative zero is "-0". `number` must be finite.
std::string round_trip_decimal_text(double number);

}  // namespace cadrel
