/*
 * Builds, draws and handles presses on the document settings panel, a centred card with chip rows
 * for currency, date and time styles. layout_settings_panel fills the SettingsPanel record with
 * chip rectangles and row tops from the frame's content rectangle; draw_settings_panel and
 * press_settings_panel read those same rectangles, so layout must run before either. A chip holds
 * a SettingsValue, and its Default alternative means the row's field is unset. A chip press copies
 * the view's DocSettings, changes one field and dispatches a SetDocSettings carrying all three
 * fields. A press outside the card closes it.
 */
#include "app/chrome/settings_panel.h"

#include <algorithm>

#include "app/chrome/chrome.h"
#include "app/chrome/menus.h"
#include "runtime/base/overloaded.h"
#include "runtime/draw/painting.h"

namespace cadrel {

namespace {

using orvo::Rect;

constexpr std::string_view kTitle = "Document settings";
// Indexed in SettingsRow order, the same order row_tops uses when draw_settings_panel places each
// label.
constexpr std::string_view kRowLabels[] = {"Currency", "Date", "Time"};
// The panel is the content width less two large gaps, capped at 440 and never below 300, even when
// 300 is wider than the content.
constexpr double kMaxWidth = 440.0;
constexpr double kMinWidth = 300.0;

// Every chip of one row, in order.
std::vector<SettingsValue> row_values(SettingsRow row) {
  // Every row starts with the Default chip, so the rows hold 10, 5 and 3 chips.
  std::vector<SettingsValue> values{DefaultSetting{}};
  switch (row) {
    case SettingsRow::Currency:
      for (Currency c : {Currency::USD, Currency::EUR, Currency::GBP, Currency::JPY, Currency::CHF, Currency::CAD,
                         Currency::AUD, Currency::CNY, Currency::INR})
        values.emplace_back(c);
      break;
    case SettingsRow::Date:
      for (DateFormat d : {DateFormat::ISO, DateFormat::US, DateFormat::EU, DateFormat::Long}) values.emplace_back(d);
      break;
    case SettingsRow::Time:
      for (TimeFormat t : {TimeFormat::H24, TimeFormat::H12}) values.emplace_back(t);
      break;
  }
  return values;
}

// One body line plus a small gap, and never under 26.
double chip_height(const LayoutMetrics& m) { return std::max(m.body_line + m.space_sm, 26.0); }

}  // namespace

std::string_view settings_chip_label(const SettingsValue& value) {
  // The DefaultSetting and TimeFormat visitors name std::string_view as their return type, so
  // every visitor returns the same type.
  return std::visit(orvo::Overloaded{
                        [](DefaultSetting) -> std::string_view { return "Default"; },
                        [](Currency c) { return currency_code(c); },
                        [](DateFormat d) { return date_format_name(d); },
                        [](TimeFormat t) -> std::string_view { return t == TimeFormat::H24 ? "24-hour" : "12-hour"; },
                    },
                    value);
}

void add_settings_labels(std::vector<std::string_view>& labels) {
  // Default is pushed once here and skipped in each row below, so the shared label is added only
  // once.
  labels.push_back(settings_chip_label(DefaultSetting{}));
  for (SettingsRow row : {SettingsRow::Currency, SettingsRow::Date, SettingsRow::Time})
    for (const SettingsValue& value : row_values(row))
      if (!std::holds_alternative<DefaultSetting>(value)) labels.push_back(settings_chip_label(value));
  labels.insert(labels.end(), std::begin(kRowLabels), std::end(kRowLabels));
}

bool settings_chip_selected(const DocSettings& settings, const SettingsChip& chip) {
  const bool is_default = std::holds_alternative<DefaultSetting>(chip.value);
  switch (chip.row) {
    case SettingsRow::Currency:
      // Default is selected when the field is unset. Any other chip is selected only when the
      // field is set and, once wrapped in the variant, equals the chip's value.
      return is_default ? !settings.currency : settings.currency && chip.value == SettingsValue(*settings.currency);
    case SettingsRow::Date:
      return is_default ? !settings.date_format
                        : settings.date_format && chip.value == SettingsValue(*settings.date_format);
    case SettingsRow::Time:
      return is_default ? !settings.time_format
                        : settings.time_format && chip.value == SettingsValue(*settings.time_format);
  }
  // Reached only for a row value outside the three enumerators.
  return false;
}

std::string settings_footer_text(const ChromeLook& look) {
  return "Applies to this workbook. Active cell: " + format_label(look.chrome().bubble.active_format);
}

void open_settings_panel(ChromeHost& host) {
  // Any open menu is closed before the panel opens, and the menus are rebuilt afterwards with the
  // panel open.
  host.chrome().menus.open = kNoMenu;
  host.chrome().settings.open = true;
  build_main_menus(host);
  host.request_repaint();
}

void layout_settings_panel(SettingsPanel& panel, const LayoutMetrics& metrics, orvo::Rect content) {
  // Chips are cleared before the open check, so a closed panel keeps no chip rectangles for a
  // press to hit.
  panel.chips.clear();
  if (!panel.open) return;
  const LayoutMetrics& m = metrics;
  // Content 1280 wide gives min(1280 - 2 * space_lg, 440) = 440. Content 320 wide with space_lg 16
  // gives 288, which is raised to 300.
  const double width = std::max(std::min(content.width() - 2.0 * m.space_lg, kMaxWidth), kMinWidth);
  const double x0 = (content.x0 + content.x1) / 2.0 - width / 2.0;
  const double x1 = x0 + width;
  double label_column = 0.0;
  // Chips start after the widest row label, so all three rows line up in one column.
  for (std::string_view label : kRowLabels) label_column = std::max(label_column, label_width(m, label));
  const double xs = x0 + m.space_xl + label_column + m.space_lg;
  const double xr = x1 - m.space_xl;
  const double h = chip_height(m);

  // Tops relative to the panel's top until its height is known.
  double y = m.space_xl + m.input_line + m.space_xl;
  // Records the top of each row's final wrapped line, because the panel's height ends below the
  // last one.
  double last_line_top = y;
  for (SettingsRow row : {SettingsRow::Currency, SettingsRow::Date, SettingsRow::Time}) {
    panel.row_tops[static_cast<std::size_t>(row)] = y;
    double x = xs;
    for (SettingsValue& value : row_values(row)) {
      const double w = label_width(m, settings_chip_label(value)) + 2.0 * m.space_md;
      // A chip wraps to a new line only when it would pass xr and is not already the first chip on
      // its line, so a chip wider than the space is still placed at xs.
      if (x + w > xr && x > xs) {
        x = xs;
        y += h + m.space_sm;
      }
      // The value is moved out of row_values' temporary vector.
      panel.chips.push_back({{x, y, x + w, y + h}, row, std::move(value)});
      x += w + m.space_sm;
    }
    last_line_top = y;
    // Rows are separated by space_lg, while wrapped lines within a row use space_sm.
    y += h + m.space_lg;
  }
  // The height is the bottom of the last chip line, a gap, the footer's caption line and a closing
  // gap.
  const double height = last_line_top + h + m.space_xl + m.caption_line + m.space_xl;
  // Centres the panel vertically, then shifts every stored top from panel-relative to absolute.
  const double y0 = (content.y0 + content.y1) / 2.0 - height / 2.0;
  for (double& top : panel.row_tops) top += y0;
  for (SettingsChip& chip : panel.chips) {
    chip.rect.y0 += y0;
    chip.rect.y1 += y0;
  }
  panel.rect = {x0, y0, x1, y0 + height};
}

void draw_settings_panel(const ChromeLook& look, orvo::Scene& scene, orvo::TextRenderer& text,
                         const orvo::Theme& theme) {
  const SettingsPanel& panel = look.chrome().settings;
  if (!panel.open) return;
  const LayoutMetrics& m = look.metrics();
  const orvo::Colors& c = theme.colors;
  const Rect& r = panel.rect;
  // Shadow, ground and border are painted in that order, each with the dialog radius.
  orvo::chrome::shell::panel_shadow(scene, r, theme.dialog_radius, theme);
  orvo::chrome::shell::panel_ground(scene, r, theme.dialog_radius, theme);
  orvo::chrome::shell::panel_border(scene, r, theme.dialog_radius, theme);

  // The title is drawn at weight 3.
  text.draw_text_weighted(scene, orvo::Affine::translate(r.x0 + m.space_xl, r.y0 + m.space_xl), kTitle, m.input_size,
                          c.text, 3);
  const double h = chip_height(m);
  // Each row label is centred vertically on its row's first chip line.
  for (std::size_t i = 0; i < std::size(kRowLabels); ++i)
    text.draw_text(
        scene, orvo::Affine::translate(r.x0 + m.space_xl, panel.row_tops[i] + (h - m.body_line) / 2.0),
        kRowLabels[i], m.body_size, c.muted_text);

  for (const SettingsChip& chip : panel.chips) {
    // Selection is read from the view's doc_settings, so after a refused change the chips still
    // show the document as it is.
    const bool selected = settings_chip_selected(look.view().doc_settings, chip);
    if (selected) scene.fill_rounded_rect(chip.rect, theme.control_radius, c.accent);
    else orvo::surface::card(scene, chip.rect, theme.control_radius, c.surface);
    const std::string_view label = settings_chip_label(chip.value);
    const double w = text.measure(label, m.body_size).width;
    text.draw_text(scene,
                   orvo::Affine::translate(chip.rect.center().x - w / 2.0,
                                           chip.rect.y0 + (chip.rect.height() - m.body_line) / 2.0),
                   label, m.body_size, selected ? c.on_accent() : c.text);
  }
  // The footer is placed up from the panel's bottom edge.
  text.draw_text(scene, orvo::Affine::translate(r.x0 + m.space_xl, r.y1 - m.space_xl - m.caption_line),
                 settings_footer_text(look), m.caption_size, c.muted_text);
}

void press_settings_panel(ChromeHost& host, orvo::Point point) {
  SettingsPanel& panel = host.chrome().settings;
  for (const SettingsChip& chip : panel.chips) {
    if (!chip.rect.contains(point)) continue;
    // Starts from the view's current settings, so the two untouched rows are sent with their
    // present values.
    DocSettings settings = host.look().view().doc_settings;
    std::visit(orvo::Overloaded{
                   [&](DefaultSetting) {
                     // Default clears only the pressed chip's row.
                     if (chip.row == SettingsRow::Currency) settings.currency.reset();
                     else if (chip.row == SettingsRow::Date) settings.date_format.reset();
                     else settings.time_format.reset();
                   },
                   [&](Currency v) { settings.currency = v; },
                   [&](DateFormat v) { settings.date_format = v; },
                   [&](TimeFormat v) { settings.time_format = v; },
               },
               chip.value);
    const SetDocSettings action{settings.currency, settings.date_format, settings.time_format};
    // A refusal leaves the document as it was, and so the view the chips
    // are read from; the status says why.
    auto result = host.dispatch(action);
    if (result) host.show_status("Updated document settings");
    else host.show_refusal("Document settings", result.error().text());
    host.request_repaint();
    // Only the first chip hit is handled.
    return;
  }
  // A press on the card but off every chip, such as on the title, is consumed and leaves the panel
  // open.
  if (panel.rect.contains(point)) return;
  // A press outside the card closes the panel and does nothing else.
  panel.open = false;
  host.request_repaint();
}

}  // namespace cadrel
