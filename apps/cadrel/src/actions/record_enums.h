// The enumerations that travel inside records, with the names that are their
// JSON texts, in ordinal order. Compile-time tables; no state.
#pragma once

#include <array>
#include <string_view>
#include <tuple>

#include "actions/record_fields.h"
#include "model/locale.h"
#include "model/number_format.h"

namespace cadrel {

template <class E>
struct EnumNames;

template <>
struct EnumNames<Currency> {
  static constexpr std::array<std::string_view, 9> names = {"USD", "EUR", "GBP", "JPY", "CHF",
                                                            "CAD", "AUD", "CNY", "INR"};
};

template <>
struct EnumNames<DateFormat> {
  static constexpr std::array<std::string_view, 4> names = {"ISO", "US", "EU", "Long"};
};

template <>
struct EnumNames<TimeFormat> {
  static constexpr std::array<std::string_view, 2> names = {"H24", "H12"};
};

template <>
struct EnumNames<Measurement> {
  static constexpr std::array<std::string_view, 2> names = {"Metric", "Imperial"};
};

template <class E>
concept NamedEnum = requires { EnumNames<E>::names; };

template <NamedEnum E>
constexpr std::string_view enum_name(E value) {
  return EnumNames<E>::names[static_cast<std::size_t>(value)];
}

// The user's locale is a record of four members, defined with the model.
template <>
struct RecordTraits<Locale> {
  static constexpr std::string_view name = "Locale";
  static constexpr auto fields() {
    return std::tuple{field("currency", &Locale::currency), field("date_format", &Locale::date_format),
                      field("time_format", &Locale::time_format), field("measurement", &Locale::measurement)};
  }
};

}  // namespace cadrel
