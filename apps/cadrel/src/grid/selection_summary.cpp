/*
 * Builds the status bubble's text from a status message, the numbers among the selected cells and
 * the active cell's format. selection_figures walks only the sheet's populated values inside the
 * selection through for_each_selected_entry, counting and summing the double values. compose then
 * joins the shown message with the "Sum, Avg, Count" summary, or falls back to the format label.
 * SelectionSummary::text keeps its last inputs: it recomputes figures only when the selection, the
 * values' owner or the presence of values changed, and recomposes the text when the message or
 * format changed.
 */
#include "grid/selection_summary.h"

#include "grid/selection.h"
#include "model/unicode.h"
#include "model/value_display.h"

namespace cadrel {

namespace {

// The summary's figures use the active cell's format when it is a number
// format, the Number format otherwise.
NumberFormat figure_format(NumberFormat active) {
  // Only Number, Currency and Percent pass through. Any other kind, such as Date, gives the Number
  // format, so figures from a date-formatted active cell read 100.00 and not as dates.
  switch (active.kind) {
    case FormatKind::Number:
    case FormatKind::Currency:
    case FormatKind::Percent: return active;
    default: return NumberFormat::number();
  }
}

// The precedence is: the message and summary together, then the message alone, then the summary
// alone, then the format's label, and nothing for General.
std::optional<std::string> compose(std::string_view message, const std::optional<SelectionFigures>& figures,
                                   NumberFormat active_format) {
  const std::optional<std::string_view> shown = shown_status_message(message);
  const bool has_message = shown.has_value();
  std::optional<std::string> summary;
  // Requiring two numbers also keeps the average's division away from a count of zero.
  if (figures && figures->count >= 2) {
    const NumberFormat format = figure_format(active_format);
    // The average is the sum divided by the count in double and is formatted like the sum; for
    // example, 100 over 4 gives 25.
    summary = "Sum " + format_cell_value(CellValue(figures->sum), format) + "    Avg " +
              format_cell_value(CellValue(figures->sum / static_cast<double>(figures->count)), format) +
              "    Count " + std::to_string(figures->count);
  }
  if (has_message && summary) return std::string(*shown) + "    ·    " + *summary;
  if (has_message) return std::string(*shown);
  if (summary) return summary;
  if (active_format.kind == FormatKind::General) return std::nullopt;
  return format_label(active_format);
}

}  // namespace

// Only entries holding a double are counted; text and booleans are skipped. The walker visits a
// cell once even when several ranges cover it, so overlapping ranges do not count it twice.
SelectionFigures selection_figures(const GridView& grid, const CellValueMap& values) {
  SelectionFigures figures;
  for_each_selected_entry(grid, values, [&](CellAddress, const CellValue& value) {
    if (const double* number = std::get_if<double>(&value)) {
      ++figures.count;
      figures.sum += *number;
    }
  });
  return figures;
}

std::optional<std::string_view> shown_status_message(std::string_view message) {
  const std::string_view shown = trim_white_space(message);
  // "Ready" is compared after trimming, so a padded "Ready" is hidden too.
  if (shown.empty() || shown == "Ready") return std::nullopt;
  return shown;
}

std::optional<std::string> selection_summary_text(std::string_view message, const GridView& grid,
                                                  const CellValueMap* values, NumberFormat active_format) {
  std::optional<SelectionFigures> figures;
  // Without values the figures stay empty, so compose produces no summary.
  if (values) figures = selection_figures(grid, *values);
  return compose(message, figures, active_format);
}

bool SelectionSummary::same_selection(const GridView& grid) const {
  return anchor_ == grid.anchor && cursor_ == grid.cursor && extra_ranges_ == grid.extra_ranges;
}

const std::string& SelectionSummary::text(std::string_view message, const GridView& grid, const CellValueMap* values,
                                          const std::shared_ptr<const void>& values_owner,
                                          NumberFormat active_format) {
  // The figures are reusable only when the cache is filled, the anchor, cursor and extra ranges
  // match, and the owner pointer matches. Whether figures exist must also match whether values
  // were passed, so moving between no sheet and a sheet under the same owner still recomputes.
  const bool figures_current = valid_ && same_selection(grid) && values_owner_ == values_owner &&
                               figures_.has_value() == (values != nullptr);
  // This path neither allocates nor recomputes, and it returns the same stored string object as
  // the previous call.
  if (figures_current && message_ == message && active_format_ == active_format) return text_;
  // Holding the owner's shared_ptr keeps it alive, so a later evaluation cannot reuse its address
  // and be mistaken for it.
  if (!figures_current) {
    figures_.reset();
    if (values) figures_ = selection_figures(grid, *values);
    anchor_ = grid.anchor;
    cursor_ = grid.cursor;
    extra_ranges_ = grid.extra_ranges;
    values_owner_ = values_owner;
  }
  message_.assign(message);
  active_format_ = active_format;
  // An absent result becomes the empty string, so the returned reference always names text_ and
  // stays valid until the next call.
  text_ = compose(message, figures_, active_format).value_or(std::string());
  valid_ = true;
  return text_;
}

}  // namespace cadrel
