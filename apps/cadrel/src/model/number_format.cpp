/*
 * Maps currencies and date and time styles to their codes, symbols and names through tables
 * indexed by enumeration ordinal, and turns format records into key text and labels and back.
 * parse_format_key splits a key at its first colon into a word and an optional parameter, and
 * unknown words or parameters fall back to defaults. format_key_text writes the canonical key.
 * format_key_is_valid accepts a key only when writing the record it reads gives back the same
 * text. Out-of-range ordinals read as the first table entry.
 */
#include "model/number_format.h"

#include <array>

#include "runtime/base/ascii.h"

namespace cadrel {
namespace {

// One row of the currency table: the code and the symbol shown. Several currencies share a symbol,
// such as USD, CAD and AUD with "$".
struct CurrencyInfo {
  std::string_view code;
  std::string_view symbol;
};

// Indexed by the Currency ordinal.
constexpr std::array<CurrencyInfo, kCurrencyCount> kCurrencies{{
    {"USD", "$"},
    {"EUR", "\u20AC"},
    {"GBP", "\u00A3"},
    {"JPY", "\u00A5"},
    {"CHF", "CHF"},
    {"CAD", "$"},
    {"AUD", "$"},
    {"CNY", "\u00A5"},
    {"INR", "\u20B9"},
}};

// The order must match the enumerations' declaration order, because the parse functions return the
// matching index cast back to the enumeration.
constexpr std::array<std::string_view, 4> kDateFormatNames{"ISO", "US", "EU", "Long"};
constexpr std::array<std::string_view, 2> kTimeFormatNames{"H24", "H12"};

// A parameter byte outside its enumeration (a record filled by hand) reads as
// the enumeration's first member rather than indexing past a table.
const CurrencyInfo& currency_info(Currency c) {
  const auto i = static_cast<std::size_t>(c);
  return kCurrencies[i < kCurrencies.size() ? i : 0];
}

using orvo::ascii_upper;

}  // namespace

// The parameter counts only for Currency, Date and Time. Other kinds compare equal whatever their
// parameter byte holds, so Percent with 7 equals Percent with 0.
bool number_format_eq(NumberFormat a, NumberFormat b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case FormatKind::Currency:
    case FormatKind::Date:
    case FormatKind::Time:
      return a.param == b.param;
    default:
      return true;
  }
}

std::string_view currency_code(Currency c) { return currency_info(c).code; }
std::string_view currency_symbol(Currency c) { return currency_info(c).symbol; }

std::string_view date_format_name(DateFormat d) {
  const auto i = static_cast<std::size_t>(d);
  return kDateFormatNames[i < kDateFormatNames.size() ? i : 0];
}

std::string_view time_format_name(TimeFormat t) {
  const auto i = static_cast<std::size_t>(t);
  return kTimeFormatNames[i < kTimeFormatNames.size() ? i : 0];
}

std::optional<Currency> parse_currency_code(std::string_view text) {
  if (text.size() != 3) return std::nullopt;
  for (std::size_t i = 0; i < kCurrencies.size(); ++i) {
    const std::string_view code = kCurrencies[i].code;
    // Each input byte is upper-cased before it is compared, so "eur" matches EUR. Every code is
    // three bytes, which the size check above relies on.
    if (ascii_upper(text[0]) == code[0] && ascii_upper(text[1]) == code[1] &&
        ascii_upper(text[2]) == code[2]) {
      return static_cast<Currency>(i);
    }
  }
  return std::nullopt;
}

std::optional<Currency> parse_currency_symbol(std::string_view text) {
  // Only these six texts are recognised. CAD, AUD and CNY have no entry of their own, so "CAD"
  // gives nothing and "$" reads as USD.
  if (text == "$") return Currency::USD;
  if (text == "\u20AC" || text == "EUR") return Currency::EUR;
  if (text == "\u00A3") return Currency::GBP;
  if (text == "\u00A5") return Currency::JPY;
  if (text == "CHF") return Currency::CHF;
  if (text == "\u20B9") return Currency::INR;
  return std::nullopt;
}

Currency currency_for_symbol(std::string_view text, Currency default_currency) {
  // This is checked first so that a default sharing a symbol keeps it: "$" with CAD gives CAD, but
  // "$" with EUR falls through to USD.
  if (text == currency_symbol(default_currency)) return default_currency;
  return parse_currency_symbol(text).value_or(default_currency);
}

std::optional<DateFormat> parse_date_format_name(std::string_view text) {
  for (std::size_t i = 0; i < kDateFormatNames.size(); ++i) {
    if (text == kDateFormatNames[i]) return static_cast<DateFormat>(i);
  }
  return std::nullopt;
}

std::optional<TimeFormat> parse_time_format_name(std::string_view text) {
  for (std::size_t i = 0; i < kTimeFormatNames.size(); ++i) {
    if (text == kTimeFormatNames[i]) return static_cast<TimeFormat>(i);
  }
  return std::nullopt;
}

NumberFormat parse_format_key(std::string_view key, Currency default_currency) {
  // The key splits at the first colon only, so "currency:EUR:x" has the parameter "EUR:x". That
  // parameter fails the three-byte code check, and the key reads as the default currency.
  const std::size_t colon = key.find(':');
  const std::string_view word = key.substr(0, colon);
  const std::optional<std::string_view> param =
      colon == std::string_view::npos ? std::nullopt : std::optional(key.substr(colon + 1));

  if (word == "number") return NumberFormat::number();
  if (word == "currency") {
    const std::optional<Currency> c = param ? parse_currency_code(*param) : std::nullopt;
    return NumberFormat::currency(c.value_or(default_currency));
  }
  if (word == "percent") return NumberFormat::percent();
  if (word == "date") {
    const std::optional<DateFormat> d = param ? parse_date_format_name(*param) : std::nullopt;
    return NumberFormat::date(d.value_or(DateFormat::ISO));
  }
  if (word == "time") {
    // Only the exact text "H12" selects 12-hour time. Any other parameter, or none, gives H24.
    return NumberFormat::time(param && *param == "H12" ? TimeFormat::H12 : TimeFormat::H24);
  }
  if (word == "boolean") return NumberFormat::boolean();
  if (word == "text") return NumberFormat::text();
  return NumberFormat::general();
}

std::string format_key_text(NumberFormat format) {
  switch (format.kind) {
    case FormatKind::General: return "general";
    case FormatKind::Number: return "number";
    case FormatKind::Currency: return "currency:" + std::string(currency_code(format.currency_code()));
    case FormatKind::Percent: return "percent";
    case FormatKind::Date: return "date:" + std::string(date_format_name(format.date_style()));
    case FormatKind::Time: return "time:" + std::string(time_format_name(format.time_style()));
    case FormatKind::Boolean: return "boolean";
    case FormatKind::Text: return "text";
  }
  // This is reached only for a kind byte outside the enumeration, and such a record writes as
  // general.
  return "general";
}

std::string format_label(NumberFormat format) {
  switch (format.kind) {
    case FormatKind::General: return "General";
    case FormatKind::Number: return "Number";
    case FormatKind::Currency: return "Currency (" + std::string(currency_code(format.currency_code())) + ")";
    case FormatKind::Percent: return "Percent";
    case FormatKind::Date: return "Date";
    case FormatKind::Time: return "Time";
    case FormatKind::Boolean: return "Boolean";
    case FormatKind::Text: return "Text";
  }
  return "General";
}

bool format_key_is_valid(std::string_view key) {
  // The key is read with USD as the default, so a bare "currency" reads as USD. It then writes
  // back as "currency:USD", which differs from the key and makes it invalid.
  return format_key_text(parse_format_key(key, Currency::USD)) == key;
}

}  // namespace cadrel
