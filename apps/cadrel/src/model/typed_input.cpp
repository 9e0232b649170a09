#include "model/typed_input.h"

#include <array>
#include <charconv>
#include <cmath>

#include "model/dates.h"
#include "model/decimal_number.h"
#include "model/round_trip_text.h"
#include "model/unicode.h"
#include "runtime/base/ascii.h"

namespace cadrel {
namespace {

using orvo::ascii_iequals;
using orvo::is_ascii_digit;

// A signed 64-bit decimal integer: optional "+" or "-", then digits only.
std::optional<std::int64_t> parse_integer(std::string_view text) {
  text = trim_white_space(text);
  if (!text.empty() && text[0] == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text[0] == '-') return std::nullopt;
  }
  std::int64_t value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec != std::errc() || result.ptr != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// Every digit the number needs to read back as itself, so that a typed
// 11:00 stores the double nearest 11/24 and hours computed from it are exact.
// How many of them show is for the display to decide.
std::string number_input_text(double number) {
  if (std::isnan(number)) return "NaN";
  if (std::isinf(number)) return number > 0 ? "inf" : "-inf";
  if (number == 0) return "0";  // a negative zero too, as an integer is written
  return round_trip_decimal_text(number);
}

TypedInput number_input(double number, NumberFormat format) { return {number_input_text(number), format}; }

// Affixes are a few bytes long: a byte loop beats a call to memcmp.
bool same_bytes(const char* a, std::string_view b) {
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}
bool starts_with(std::string_view t, std::string_view p) { return t.size() >= p.size() && same_bytes(t.data(), p); }
bool ends_with(std::string_view t, std::string_view p) {
  return t.size() >= p.size() && same_bytes(t.data() + t.size() - p.size(), p);
}

// Every code begins and ends with an upper-case letter, every symbol is "$"
// or begins and ends with a non-ASCII byte: text without such an edge byte
// holds no currency affix.
bool may_hold_currency_affix(std::string_view t) {
  const auto edge = [](char c) {
    return (c >= 'A' && c <= 'Z') || c == '$' || static_cast<unsigned char>(c) >= 0x80;
  };
  return edge(t.front()) || edge(t.back());
}

struct AffixHit {
  std::size_t index;      // into the list searched
  std::string_view rest;  // the text without the affix
};

// The first affix of the list that `t` (not empty) begins with or, failing
// that, ends with; the list's order decides between them.
template <std::size_t N>
std::optional<AffixHit> find_affix(std::string_view t, const std::array<std::string_view, N>& affixes) {
  for (std::size_t i = 0; i < N; ++i) {
    const std::string_view a = affixes[i];
    if (t.front() == a.front() && starts_with(t, a)) return AffixHit{i, t.substr(a.size())};
    if (t.back() == a.back() && ends_with(t, a)) return AffixHit{i, t.substr(0, t.size() - a.size())};
  }
  return std::nullopt;
}

// Codes first; symbols only when no code matched. A matched code or symbol
// whose rest is no number ends the currency step.
std::optional<TypedInput> currency_input(std::string_view t, Currency default_currency) {
  static constexpr std::array<std::string_view, 9> kCodes{"CHF", "EUR", "USD", "GBP", "JPY",
                                                          "CAD", "AUD", "CNY", "INR"};
  static constexpr std::array<Currency, 9> kCodeCurrencies{Currency::CHF, Currency::EUR, Currency::USD,
                                                           Currency::GBP, Currency::JPY, Currency::CAD,
                                                           Currency::AUD, Currency::CNY, Currency::INR};
  static constexpr std::array<std::string_view, 5> kSymbols{"$", "\u20AC", "\u00A3", "\u00A5", "\u20B9"};
  Currency currency;
  std::optional<AffixHit> hit = find_affix(t, kCodes);
  if (hit) {
    currency = kCodeCurrencies[hit->index];
  } else {
    hit = find_affix(t, kSymbols);
    if (!hit) return std::nullopt;
    currency = currency_for_symbol(kSymbols[hit->index], default_currency);
  }
  const std::optional<double> number = parse_number_text(hit->rest);
  if (!number) return std::nullopt;
  return number_input(*number, NumberFormat::currency(currency));
}

std::optional<TypedInput> date_input(std::int64_t year, std::int64_t month, std::int64_t day) {
  if (!is_valid_date_parts(year, month, day)) return std::nullopt;
  return number_input(date_to_serial(year, month, day), NumberFormat::date(DateFormat::ISO));
}

std::optional<TypedInput> iso_date_input(std::string_view t) {
  const std::size_t first = t.find('-');
  if (first == std::string_view::npos) return std::nullopt;
  const std::string_view rest = t.substr(first + 1);
  const std::size_t second = rest.find('-');
  if (second == std::string_view::npos) return std::nullopt;
  const auto year = parse_integer(t.substr(0, first));
  const auto month = parse_integer(rest.substr(0, second));
  const auto day = parse_integer(rest.substr(second + 1));
  if (!year || !month || !day) return std::nullopt;
  return date_input(*year, *month, *day);
}

// Splits at every `separator` into at most `N` integers; the count read, or
// nothing when a part is no integer or there are more than N parts.
template <std::size_t N>
std::optional<std::size_t> split_integers(std::string_view t, char separator, std::array<std::int64_t, N>& parts) {
  std::size_t count = 0;
  while (true) {
    const std::size_t at = t.find(separator);
    if (count == N) return std::nullopt;
    const auto value = parse_integer(t.substr(0, at));
    if (!value) return std::nullopt;
    parts[count++] = *value;
    if (at == std::string_view::npos) return count;
    t.remove_prefix(at + 1);
  }
}

std::optional<TypedInput> slashed_date_input(std::string_view t) {
  std::array<std::int64_t, 3> parts{};
  if (t.find('/') == std::string_view::npos || split_integers(t, '/', parts) != std::size_t{3}) return std::nullopt;
  if (is_valid_date_parts(parts[2], parts[0], parts[1])) return date_input(parts[2], parts[0], parts[1]);
  return date_input(parts[2], parts[1], parts[0]);
}

std::optional<TypedInput> time_input(std::string_view t) {
  enum class Suffix { None, AM, PM } suffix = Suffix::None;
  static constexpr std::array<std::string_view, 4> kSuffixes{"PM", "pm", "AM", "am"};
  for (const std::string_view s : kSuffixes) {
    if (ends_with(t, s)) {
      suffix = (s[0] == 'P' || s[0] == 'p') ? Suffix::PM : Suffix::AM;
      t = trim_white_space(t.substr(0, t.size() - s.size()));
      break;
    }
  }
  if (t.find(':') == std::string_view::npos) return std::nullopt;
  std::array<std::int64_t, 3> parts{};
  const auto count = split_integers(t, ':', parts);
  if (!count) return std::nullopt;
  std::int64_t hours = parts[0];
  const std::int64_t minutes = parts[1];
  const std::int64_t seconds = *count == 3 ? parts[2] : 0;
  if (minutes < 0 || minutes > 59 || seconds < 0 || seconds > 59) return std::nullopt;
  if (suffix == Suffix::None) {
    if (hours < 0 || hours > 23) return std::nullopt;
  } else {
    if (hours < 1 || hours > 12) return std::nullopt;
    if (suffix == Suffix::AM && hours == 12) hours = 0;
    if (suffix == Suffix::PM && hours != 12) hours += 12;
  }
  const double day_fraction = static_cast<double>(hours * 3600 + minutes * 60 + seconds) / 86400.0;
  return number_input(day_fraction, NumberFormat::time(TimeFormat::H24));
}

bool has_comma_between_digits(std::string_view t) {
  for (std::size_t i = 1; i + 1 < t.size(); ++i) {
    if (t[i] == ',' && is_ascii_digit(t[i - 1]) && is_ascii_digit(t[i + 1])) return true;
  }
  return false;
}

}  // namespace

TypedInput parse_typed_input(std::string_view typed, Currency default_currency) {
  const std::string_view t = trim_white_space(typed);
  if (t.empty() || is_formula_input(t)) return {std::string(typed), NumberFormat::general()};
  // Forced text keeps its apostrophe in the stored input, so that what
  // follows is read as text (value_from_input) and never as a number, a
  // date or a formula, whatever format the cell is given later.
  if (t[0] == '\'' && t.size() > 1) return {std::string(t), NumberFormat::text()};
  if (ascii_iequals(t, "true")) return {"TRUE", NumberFormat::boolean()};
  if (ascii_iequals(t, "false")) return {"FALSE", NumberFormat::boolean()};
  if (t.back() == '%') {
    if (const auto number = parse_number_text(t.substr(0, t.size() - 1))) {
      return number_input(*number / 100.0, NumberFormat::percent());
    }
  }
  if (may_hold_currency_affix(t)) {
    if (auto input = currency_input(t, default_currency)) return std::move(*input);
  }
  if (auto input = iso_date_input(t)) return std::move(*input);
  if (auto input = slashed_date_input(t)) return std::move(*input);
  if (auto input = time_input(t)) return std::move(*input);
  if (const auto number = parse_number_text(t)) {
    return number_input(*number, has_comma_between_digits(t) ? NumberFormat::number() : NumberFormat::general());
  }
  return {std::string(typed), NumberFormat::text()};
}

std::string number_to_input_text(double number) { return number_input_text(number); }

std::optional<double> parse_number_text(std::string_view text) {
  text = trim_white_space(text);
  if (text.empty()) return std::nullopt;
  bool negate = false;
  if (text.size() >= 2 && text.front() == '(' && text.back() == ')') {
    text = text.substr(1, text.size() - 2);
    negate = true;
  }
  // Commas may stand anywhere; they are dropped before reading. Texts short
  // enough for any ordinary number are filtered on the stack.
  std::array<char, 128> stack;
  std::string heap;
  if (text.find(',') != std::string_view::npos) {
    char* out = stack.data();
    if (text.size() > stack.size()) {
      heap.resize(text.size());
      out = heap.data();
    }
    std::size_t n = 0;
    for (const char c : text) {
      if (c != ',') out[n++] = c;
    }
    text = std::string_view(out, n);
  }
  const auto value = parse_decimal_number(trim_white_space(text));
  if (!value) return std::nullopt;
  return negate ? -*value : *value;
}

bool is_valid_date_parts(std::int64_t year, std::int64_t month, std::int64_t day) {
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

}  // namespace cadrel
