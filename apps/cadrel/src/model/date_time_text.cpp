#include "model/date_time_text.h"

#include <array>
#include <cmath>
#include <cstdint>

#include "model/dates.h"
#include "model/unicode.h"
#include "model/value_display.h"

namespace cadrel {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

// "hh:mm:ss" of a second of the day (0 to 86399).
std::string clock_text(std::int64_t seconds) {
  std::array<char, 8> text;
  const std::int64_t parts[] = {seconds / 3600, seconds % 3600 / 60, seconds % 60};
  for (std::size_t i = 0; i < 3; ++i) {
    text[i * 3] = static_cast<char>('0' + parts[i] / 10);
    text[i * 3 + 1] = static_cast<char>('0' + parts[i] % 10);
    if (i < 2) text[i * 3 + 2] = ':';
  }
  return std::string(text.data(), text.size());
}

}  // namespace

std::optional<std::string> iso_date_time_text(double serial, FormatKind kind) {
  if (!std::isfinite(serial)) return std::nullopt;
  if (kind == FormatKind::Time) {
    if (serial < 0 || serial >= 1) return std::nullopt;
    const auto seconds = static_cast<std::int64_t>(std::llround(serial * kSecondsPerDay));
    if (seconds >= kSecondsPerDay) return std::nullopt;
    return clock_text(seconds);
  }
  if (kind != FormatKind::Date) return std::nullopt;
  // The day is the floor, as display takes it, and the time the rest of it:
  // a day plus a time of day, which is what the text reads back as.
  double day = std::floor(serial);
  auto seconds = static_cast<std::int64_t>(std::llround((serial - day) * kSecondsPerDay));
  if (seconds == kSecondsPerDay) {
    day += 1;
    seconds = 0;
  }
  const CivilDate date = serial_to_date(day);
  if (date.year < 1 || date.year > 9999) return std::nullopt;
  std::string text = format_date_serial(day, DateFormat::ISO);
  if (seconds != 0) text += " " + clock_text(seconds);
  return text;
}

std::optional<TypedInput> parse_date_time_input(std::string_view text) {
  text = trim_white_space(text);
  const std::size_t space = text.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  // The currency plays no part in reading dates and times.
  const TypedInput date = parse_typed_input(text.substr(0, space), Currency::USD);
  if (date.number_format.kind != FormatKind::Date) return std::nullopt;
  const TypedInput time = parse_typed_input(text.substr(space + 1), Currency::USD);
  if (time.number_format.kind != FormatKind::Time) return std::nullopt;
  const std::optional<double> day = parse_number_text(date.raw);
  const std::optional<double> fraction = parse_number_text(time.raw);
  if (!day || !fraction) return std::nullopt;
  return TypedInput{number_to_input_text(*day + *fraction), date.number_format};
}

}  // namespace cadrel
