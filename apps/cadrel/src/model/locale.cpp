/*
 * Builds the effective locale one field at a time: each workbook setting that is present overrides
 * the user's field, and each absent one falls back to it.
 */
#include "model/locale.h"

namespace cadrel {

EffectiveLocale effective_locale_fields(const Locale& user, const DocSettings& doc) {
  return EffectiveLocale{
      .currency = doc.currency.value_or(user.currency),
      .date_format = doc.date_format.value_or(user.date_format),
      .time_format = doc.time_format.value_or(user.time_format),
  };
}

}  // namespace cadrel
