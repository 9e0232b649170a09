/*
 * Tests that document settings override the user's locale one field at a time, that default
 * records give USD, ISO dates and 24-hour time, and that the merged currency steers how a typed
 * currency symbol is read.
 */
#include "model/locale.h"

#include <gtest/gtest.h>

#include "model/typed_input.h"

namespace cadrel {
namespace {

// Every field differs from the Locale defaults, so any field that is wrongly taken from a default
// shows up in the results.
const Locale kEurUsH12{Currency::EUR, DateFormat::US, TimeFormat::H12, Measurement::Metric};

TEST(EffectiveLocale, DocumentFieldsOverrideOneByOne) {
  EXPECT_EQ(effective_locale_fields(kEurUsH12, DocSettings{}),
            (EffectiveLocale{Currency::EUR, DateFormat::US, TimeFormat::H12}));
  EXPECT_EQ(effective_locale_fields(kEurUsH12, DocSettings{Currency::GBP, std::nullopt, std::nullopt}),
            (EffectiveLocale{Currency::GBP, DateFormat::US, TimeFormat::H12}));
  const Locale usd_iso_h12{Currency::USD, DateFormat::ISO, TimeFormat::H12, Measurement::Imperial};
  EXPECT_EQ(effective_locale_fields(usd_iso_h12, DocSettings{std::nullopt, DateFormat::Long, TimeFormat::H24}),
            (EffectiveLocale{Currency::USD, DateFormat::Long, TimeFormat::H24}));
}

TEST(EffectiveLocale, DefaultsWhenNothingIsSet) {
  EXPECT_EQ(effective_locale_fields(Locale{}, DocSettings{}),
            (EffectiveLocale{Currency::USD, DateFormat::ISO, TimeFormat::H24}));
  EXPECT_EQ(Locale{}.measurement, Measurement::Metric);
}

TEST(EffectiveLocale, ItsCurrencyIsTheDefaultOfTypedInput) {
  const Currency currency = effective_locale_fields(kEurUsH12, DocSettings{}).currency;
  EXPECT_EQ(parse_typed_input("\u20AC5", currency).number_format, NumberFormat::currency(Currency::EUR));
  // "$" is not EUR's symbol, so currency_for_symbol picks that symbol's own currency, USD, rather
  // than the default.
  EXPECT_EQ(parse_typed_input("$5", currency).number_format, NumberFormat::currency(Currency::USD));
  // Digits without a currency affix get no currency format, whatever the default currency is.
  EXPECT_EQ(parse_typed_input("5", currency).number_format, NumberFormat::general());
}

}  // namespace
}  // namespace cadrel
