// The user's locale, the workbook's own settings, and the effective locale
// that merges them field by field.
//
// Plain values; pure functions.
#pragma once

#include <cstdint>
#include <optional>

#include "model/number_format.h"

namespace cadrel {

enum class Measurement : std::uint8_t { Metric, Imperial };

struct Locale {
  Currency currency = Currency::USD;
  DateFormat date_format = DateFormat::ISO;
  TimeFormat time_format = TimeFormat::H24;
  Measurement measurement = Measurement::Metric;
  friend bool operator==(const Locale&, const Locale&) = default;
};

struct DocSettings {
  std::optional<Currency> currency;
  std::optional<DateFormat> date_format;
  std::optional<TimeFormat> time_format;
  friend bool operator==(const DocSettings&, const DocSettings&) = default;
};

struct EffectiveLocale {
  Currency currency = Currency::USD;
  DateFormat date_format = DateFormat::ISO;
  TimeFormat time_format = TimeFormat::H24;
  friend bool operator==(const EffectiveLocale&, const EffectiveLocale&) = default;
};

EffectiveLocale effective_locale_fields(const Locale& user, const DocSettings& doc);

}  // namespace cadrel
