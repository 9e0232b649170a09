// Dates and times as plain ISO 8601 texts, the form that carries them through
// files which hold only text (CSV): written from a serial under a Date or Time
// format, and a date with a time of day read back.
//
// Pure functions, safe on any thread; none fails.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "model/number_format.h"
#include "model/typed_input.h"

namespace cadrel {

// The ISO text of a serial shown under `kind` (Date or Time), to the whole
// second: a Date format gives "2024-03-05", or "2024-03-05 12:00:00" when the
// serial has a time of day; a Time format gives "12:00:00" for a serial from
// 0 up to one day. Nothing where the text could not bring the serial back: any
// other kind, a number that is not finite, a year outside 1 to 9999 (which
// typed input does not read), a time outside the day or one that rounds to
// 24:00:00.
std::optional<std::string> iso_date_time_text(double serial, FormatKind kind);

// A date and a time of day that typed input recognises, joined by one space
// ("2024-03-05 12:00:00", "3/5/2024 9:30 PM"): the date's serial plus the
// time's fraction of a day, in the canonical number text, with the date's
// format. Nothing for any other text.
std::optional<TypedInput> parse_date_time_input(std::string_view text);

}  // namespace cadrel
