// The document settings panel: the modal card in which the workbook's own
// currency, date style and time style are chosen from rows of chips
// ("Default" and the nine currencies; "Default", "ISO", "US", "EU", "Long";
// "Default", "24-hour", "12-hour"), with the active cell's format in its
// footer.
//
// The layout runs with the frame's layout while the panel is open and
// rebuilds the chips in the panel's record; a chip's press sets its row and
// sends one SetDocSettings with all three fields, and the panel stays open;
// a press outside closes it and goes no further. Main thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/chrome/chrome_host.h"
#include "app/frame_layout.h"
#include "model/locale.h"
#include "model/number_format.h"
#include "runtime/draw/scene.h"
#include "runtime/draw/text_renderer.h"
#include "runtime/draw/theme.h"

namespace cadrel {

// A chip's value: Default (the field unset) or one style of its row.
struct DefaultSetting {
  friend bool operator==(const DefaultSetting&, const DefaultSetting&) = default;
};
using SettingsValue = std::variant<DefaultSetting, Currency, DateFormat, TimeFormat>;

enum class SettingsRow : std::uint8_t { Currency, Date, Time };

struct SettingsChip {
  orvo::Rect rect;
  SettingsRow row = SettingsRow::Currency;
  SettingsValue value;
};

struct SettingsPanel {
  bool open = false;
  orvo::Rect rect;
  std::array<double, 3> row_tops{};  // currency, date and time rows
  std::vector<SettingsChip> chips;
};

// Adds the panel's chip labels ("Default" once) and row labels to the
// labels the frame measures.
void add_settings_labels(std::vector<std::string_view>& labels);

// "Default", "EUR", "Long", "24-hour" ...
std::string_view settings_chip_label(const SettingsValue& value);
// Whether the chip shows the document's setting of its row (Default: unset).
bool settings_chip_selected(const DocSettings& settings, const SettingsChip& chip);
// "Applies to this workbook. Active cell: {format label}".
std::string settings_footer_text(const ChromeLook& look);

// Opens the panel (the document settings command): closes the open menu
// and lays the menus and the panel out again.
void open_settings_panel(ChromeHost& host);
// Lays the panel out while it is open (the chips are emptied either way).
void layout_settings_panel(SettingsPanel& panel, const LayoutMetrics& metrics, orvo::Rect content);
// The panel over its scrim, when open.
void draw_settings_panel(const ChromeLook& look, orvo::Scene& scene, orvo::TextRenderer& text,
                         const orvo::Theme& theme);
// A primary press while the panel is open; always consumes it.
void press_settings_panel(ChromeHost& host, orvo::Point point);

}  // namespace cadrel
