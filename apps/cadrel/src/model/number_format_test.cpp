/*
 * Tests the format module: canonical keys round-trip, non-canonical keys read leniently yet fail
 * validation, labels, parameter-aware equality, currency code and symbol lookup, and exact style
 * names.
 */
#include "model/number_format.h"

#include <gtest/gtest.h>

namespace cadrel {
namespace {

// Holds all twenty canonical formats in a fixed order. The round-trip test checks keys by
// position, so entries 3, 15 and 17 must stay EUR, Long and H12.
const NumberFormat kAllCanonical[] = {
    NumberFormat::general(),
    NumberFormat::number(),
    NumberFormat::currency(Currency::USD),
    NumberFormat::currency(Currency::EUR),
    NumberFormat::currency(Currency::GBP),
    NumberFormat::currency(Currency::JPY),
    NumberFormat::currency(Currency::CHF),
    NumberFormat::currency(Currency::CAD),
    NumberFormat::currency(Currency::AUD),
    NumberFormat::currency(Currency::CNY),
    NumberFormat::currency(Currency::INR),
    NumberFormat::percent(),
    NumberFormat::date(DateFormat::ISO),
    NumberFormat::date(DateFormat::US),
    NumberFormat::date(DateFormat::EU),
    NumberFormat::date(DateFormat::Long),
    NumberFormat::time(TimeFormat::H24),
    NumberFormat::time(TimeFormat::H12),
    NumberFormat::boolean(),
    NumberFormat::text(),
};

TEST(FormatKey, EveryCanonicalKeyRoundTrips) {
  std::vector<std::string> keys;
  for (const NumberFormat f : kAllCanonical) {
    const std::string key = format_key_text(f);
    EXPECT_TRUE(format_key_is_valid(key)) << key;
    // This comparison uses number_format_eq, so the record read back must match in kind, and for
    // currency, date and time also in parameter.
    EXPECT_EQ(parse_format_key(key), f) << key;
    keys.push_back(key);
  }
  EXPECT_EQ(keys[3], "currency:EUR");
  EXPECT_EQ(keys[15], "date:Long");
  EXPECT_EQ(keys[17], "time:H12");
}

// Each case reads as the listed record but is not valid, because writing that record back gives
// different text: "currency:usd" writes as "currency:USD", and "" writes as "general".
TEST(FormatKey, ReadingIsForgivingButOnlyCanonicalTextIsValid) {
  const struct {
    std::string_view key;
    NumberFormat reads_as;
  } cases[] = {
      {"currency:usd", NumberFormat::currency(Currency::USD)},
      {"currency:eUr", NumberFormat::currency(Currency::EUR)},
      {"currency", NumberFormat::currency(Currency::USD)},
      {"currency:XYZ", NumberFormat::currency(Currency::USD)},
      {"currency:EUR:x", NumberFormat::currency(Currency::USD)},  // a second ':' stays in the parameter
      {"date", NumberFormat::date(DateFormat::ISO)},
      {"date:long", NumberFormat::date(DateFormat::ISO)},
      {"time", NumberFormat::time(TimeFormat::H24)},
      {"time:h12", NumberFormat::time(TimeFormat::H24)},
      {"General", NumberFormat::general()},
      {"", NumberFormat::general()},
      {"general:x", NumberFormat::general()},
      {"Number", NumberFormat::general()},
      {"number:2", NumberFormat::number()},
      {"percent:", NumberFormat::percent()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_format_key(c.key), c.reads_as) << c.key;
    EXPECT_FALSE(format_key_is_valid(c.key)) << c.key;
  }
  // The default currency applies only when no known code follows the colon, so an explicit JPY
  // wins over the INR default.
  EXPECT_EQ(parse_format_key("currency", Currency::INR), NumberFormat::currency(Currency::INR));
  EXPECT_EQ(parse_format_key("currency:JPY", Currency::INR), NumberFormat::currency(Currency::JPY));
}

TEST(FormatLabel, Texts) {
  EXPECT_EQ(format_label(NumberFormat::general()), "General");
  EXPECT_EQ(format_label(NumberFormat::currency(Currency::EUR)), "Currency (EUR)");
  EXPECT_EQ(format_label(NumberFormat::date(DateFormat::Long)), "Date");
  EXPECT_EQ(format_label(NumberFormat::time(TimeFormat::H12)), "Time");
  EXPECT_EQ(format_label(NumberFormat::boolean()), "Boolean");
}

TEST(NumberFormatEq, ParameterCountsOnlyWhereItMeansSomething) {
  EXPECT_NE(NumberFormat::currency(Currency::USD), NumberFormat::currency(Currency::EUR));
  EXPECT_NE(NumberFormat::date(DateFormat::US), NumberFormat::date(DateFormat::EU));
  EXPECT_NE(NumberFormat::time(TimeFormat::H12), NumberFormat::time(TimeFormat::H24));
  // Percent and General ignore their parameter byte, so records that differ only there compare
  // equal.
  EXPECT_EQ((NumberFormat{FormatKind::Percent, 0}), (NumberFormat{FormatKind::Percent, 7}));
  EXPECT_EQ((NumberFormat{FormatKind::General, 1}), NumberFormat::general());
  // Different kinds compare unequal even when both leave their parameter at zero.
  EXPECT_NE(NumberFormat::number(), NumberFormat::general());
}

TEST(Currencies, CodesAndSymbols) {
  EXPECT_EQ(currency_code(Currency::INR), "INR");
  EXPECT_EQ(currency_symbol(Currency::EUR), "\u20AC");
  EXPECT_EQ(currency_symbol(Currency::CHF), "CHF");
  EXPECT_EQ(currency_symbol(Currency::CAD), "$");
  EXPECT_EQ(currency_symbol(Currency::CNY), "\u00A5");
  EXPECT_EQ(parse_currency_code("gbp"), Currency::GBP);
  // A code must be exactly three bytes and match after ASCII upper-casing, and neither of these
  // texts qualifies.
  EXPECT_EQ(parse_currency_code("\u00E9ur"), std::nullopt);
  EXPECT_EQ(parse_currency_code("EURO"), std::nullopt);
  EXPECT_EQ(parse_currency_symbol("$"), Currency::USD);
  EXPECT_EQ(parse_currency_symbol("EUR"), Currency::EUR);
  EXPECT_EQ(parse_currency_symbol("eur"), std::nullopt);  // symbols compare exactly
  EXPECT_EQ(parse_currency_symbol("\u00A5"), Currency::JPY);
  // parse_currency_symbol has no entry for CAD and accepts no codes other than EUR and CHF.
  EXPECT_EQ(parse_currency_symbol("CAD"), std::nullopt);
}

TEST(Currencies, SymbolWithADefault) {
  // CAD's own symbol is "$", so CAD stays. EUR's symbol is not "$", so "$" reads as USD.
  EXPECT_EQ(currency_for_symbol("$", Currency::CAD), Currency::CAD);
  EXPECT_EQ(currency_for_symbol("$", Currency::EUR), Currency::USD);
  EXPECT_EQ(currency_for_symbol("CHF", Currency::USD), Currency::CHF);
  // An unknown symbol falls back to the default.
  EXPECT_EQ(currency_for_symbol("R$", Currency::GBP), Currency::GBP);
  // CNY's symbol matches the text, so CNY stays. Under any other default the same symbol reads as
  // JPY.
  EXPECT_EQ(currency_for_symbol("\u00A5", Currency::CNY), Currency::CNY);
  EXPECT_EQ(currency_for_symbol("\u00A5", Currency::USD), Currency::JPY);
}

TEST(StyleNames, ExactOnly) {
  EXPECT_EQ(parse_date_format_name("Long"), DateFormat::Long);
  // Style names compare case-sensitively, unlike currency codes.
  EXPECT_EQ(parse_date_format_name("long"), std::nullopt);
  EXPECT_EQ(parse_time_format_name("H12"), TimeFormat::H12);
  EXPECT_EQ(parse_time_format_name("h12"), std::nullopt);
  EXPECT_EQ(date_format_name(DateFormat::EU), "EU");
  EXPECT_EQ(time_format_name(TimeFormat::H24), "H24");
}

}  // namespace
}  // namespace cadrel
