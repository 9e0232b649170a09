// Number formats and currencies: the record a cell's format is held in, its
// canonical key text ("currency:EUR"), labels and the nine currencies.
//
// Plain values; every function is pure and safe on any thread. Reading a key
// never fails (unknown words give General); a key is valid only when reading
// and writing it back gives the same text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cadrel {

enum class Currency : std::uint8_t { USD, EUR, GBP, JPY, CHF, CAD, AUD, CNY, INR };
inline constexpr int kCurrencyCount = 9;

enum class DateFormat : std::uint8_t { ISO, US, EU, Long };
enum class TimeFormat : std::uint8_t { H24, H12 };

enum class FormatKind : std::uint8_t { General, Number, Currency, Percent, Date, Time, Boolean, Text };

// A kind and one small parameter (the currency, date style or time style);
// for kinds without a parameter the field is meaningless and never compared.
struct NumberFormat {
  FormatKind kind = FormatKind::General;
  std::uint8_t param = 0;

  static constexpr NumberFormat general() { return {FormatKind::General, 0}; }
  static constexpr NumberFormat number() { return {FormatKind::Number, 0}; }
  static constexpr NumberFormat currency(Currency c) { return {FormatKind::Currency, static_cast<std::uint8_t>(c)}; }
  static constexpr NumberFormat percent() { return {FormatKind::Percent, 0}; }
  static constexpr NumberFormat date(DateFormat d) { return {FormatKind::Date, static_cast<std::uint8_t>(d)}; }
  static constexpr NumberFormat time(TimeFormat t) { return {FormatKind::Time, static_cast<std::uint8_t>(t)}; }
  static constexpr NumberFormat boolean() { return {FormatKind::Boolean, 0}; }
  static constexpr NumberFormat text() { return {FormatKind::Text, 0}; }

  Currency currency_code() const { return static_cast<Currency>(param); }
  DateFormat date_style() const { return static_cast<DateFormat>(param); }
  TimeFormat time_style() const { return static_cast<TimeFormat>(param); }

  bool is_general() const { return kind == FormatKind::General; }
};

// Equal kinds, and for Currency, Date and Time equal parameters.
bool number_format_eq(NumberFormat a, NumberFormat b);
inline bool operator==(NumberFormat a, NumberFormat b) { return number_format_eq(a, b); }

std::string_view currency_code(Currency c);
std::string_view currency_symbol(Currency c);
std::string_view date_format_name(DateFormat d);  // "ISO", "US", "EU", "Long"
std::string_view time_format_name(TimeFormat t);  // "H24", "H12"

// The code compared after ASCII upper-casing ("eur" gives EUR).
std::optional<Currency> parse_currency_code(std::string_view text);
// A symbol or code compared exactly: "$" USD, "€"/"EUR" EUR, "£" GBP, "¥" JPY, "CHF", "₹" INR.
std::optional<Currency> parse_currency_symbol(std::string_view text);
// The default when `text` is its symbol, else the symbol's own currency, else the default.
Currency currency_for_symbol(std::string_view text, Currency default_currency);

// Exact style names; nothing for anything else.
std::optional<DateFormat> parse_date_format_name(std::string_view text);
std::optional<TimeFormat> parse_time_format_name(std::string_view text);

NumberFormat parse_format_key(std::string_view key, Currency default_currency = Currency::USD);
std::string format_key_text(NumberFormat format);
std::string format_label(NumberFormat format);
bool format_key_is_valid(std::string_view key);

}  // namespace cadrel
