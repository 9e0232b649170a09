// The ODS half of spreadsheet_reader.h: the tables of content.xml.
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "interchange/formats/formula_dialect.h"
#include "interchange/formats/import_file.h"
#include "interchange/formats/reader_cells.h"
#include "interchange/formats/spreadsheet_reader.h"
#include "model/decimal_number.h"
#include "interchange/formats/xml/xml_stream.h"
#include "interchange/formats/zip/zip_input.h"
#include "model/dates.h"
#include "model/integer_math.h"
#include "model/typed_input.h"
#include "runtime/base/ascii.h"

namespace cadrel {
namespace {

#define ODS_NS(prefix, name) XmlName{"urn:oasis:names:tc:opendocument:xmlns:" prefix ":1.0", name}
constexpr XmlName kTable = ODS_NS("table", "table");
constexpr XmlName kRow = ODS_NS("table", "table-row");
constexpr XmlName kColumn = ODS_NS("table", "table-column");
constexpr XmlName kDefaultCellStyle = ODS_NS("table", "default-cell-style-name");
constexpr XmlName kCell = ODS_NS("table", "table-cell");
constexpr XmlName kCoveredCell = ODS_NS("table", "covered-table-cell");
constexpr XmlName kTableName = ODS_NS("table", "name");
constexpr XmlName kRowsRepeated = ODS_NS("table", "number-rows-repeated");
constexpr XmlName kColumnsRepeated = ODS_NS("table", "number-columns-repeated");
constexpr XmlName kFormula = ODS_NS("table", "formula");
constexpr XmlName kValueType = ODS_NS("office", "value-type");
constexpr XmlName kValue = ODS_NS("office", "value");
constexpr XmlName kDateValue = ODS_NS("office", "date-value");
constexpr XmlName kTimeValue = ODS_NS("office", "time-value");
constexpr XmlName kBooleanValue = ODS_NS("office", "boolean-value");
constexpr XmlName kStringValue = ODS_NS("office", "string-value");
constexpr XmlName kAnnotation = ODS_NS("office", "annotation");
constexpr XmlName kParagraph = ODS_NS("text", "p");
constexpr XmlName kSpaces = ODS_NS("text", "s");
constexpr XmlName kSpaceCount = ODS_NS("text", "c");
constexpr XmlName kTab = ODS_NS("text", "tab");
constexpr XmlName kLineBreak = ODS_NS("text", "line-break");
constexpr XmlName kCellStyleName = ODS_NS("table", "style-name");
constexpr XmlName kColumnsSpanned = ODS_NS("table", "number-columns-spanned");
constexpr XmlName kRowsSpanned = ODS_NS("table", "number-rows-spanned");
constexpr XmlName kDisplay = ODS_NS("table", "display");
constexpr XmlName kCurrency = ODS_NS("office", "currency");
// Office suites mark a formula's error result, stored as an empty string.
constexpr XmlName kCalcValueType{"urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0", "value-type"};
constexpr XmlName kStyle = ODS_NS("style", "style");
constexpr XmlName kStyleName = ODS_NS("style", "name");
constexpr XmlName kStyleFamily = ODS_NS("style", "family");
constexpr XmlName kDataStyleName = ODS_NS("style", "data-style-name");
constexpr XmlName kTableProperties = ODS_NS("style", "table-properties");
constexpr XmlName kNumberStyle = ODS_NS("datastyle", "number-style");
constexpr XmlName kCurrencyStyle = ODS_NS("datastyle", "currency-style");
constexpr XmlName kPercentageStyle = ODS_NS("datastyle", "percentage-style");
constexpr XmlName kDateStyle = ODS_NS("datastyle", "date-style");
constexpr XmlName kTimeStyle = ODS_NS("datastyle", "time-style");
constexpr XmlName kNumber = ODS_NS("datastyle", "number");
constexpr XmlName kGrouping = ODS_NS("datastyle", "grouping");
constexpr XmlName kCurrencySymbol = ODS_NS("datastyle", "currency-symbol");
constexpr XmlName kAmPm = ODS_NS("datastyle", "am-pm");
constexpr XmlName kScientific = ODS_NS("datastyle", "scientific-number");
constexpr XmlName kFraction = ODS_NS("datastyle", "fraction");
constexpr XmlName kDataText = ODS_NS("datastyle", "text");
constexpr XmlName kDecimalPlaces = ODS_NS("datastyle", "decimal-places");
constexpr XmlName kTruncateOnOverflow = ODS_NS("datastyle", "truncate-on-overflow");
#undef ODS_NS
// Shapes: charts (a frame holding an object) and every other drawing.
constexpr std::string_view kDrawNamespace = "urn:oasis:names:tc:opendocument:xmlns:drawing:1.0";

// "2024-01-31" or "2024-01-31T12:00:00[.fff]" as a serial day number, or
// nothing for any other text (which then stays a text).
std::optional<double> iso_date_serial(std::string_view s) {
  auto digits = [&](std::size_t at, std::size_t n) -> std::optional<int> {
    if (at + n > s.size()) return std::nullopt;
    int v = 0;
    for (std::size_t i = at; i < at + n; ++i) {
      if (s[i] < '0' || s[i] > '9') return std::nullopt;
      v = v * 10 + (s[i] - '0');
    }
    return v;
  };
  auto y = digits(0, 4), mo = digits(5, 2), d = digits(8, 2);
  if (!y || !mo || !d || s[4] != '-' || s[7] != '-' || !is_valid_date_parts(*y, *mo, *d)) return std::nullopt;
  double serial = date_to_serial(*y, *mo, *d);
  if (s.size() == 10) return serial;
  auto h = digits(11, 2), mi = digits(14, 2), sec = digits(17, 2);
  if (s[10] != 'T' || !h || !mi || !sec || s[13] != ':' || s[16] != ':' || *h > 23 || *mi > 59 || *sec > 59) {
    return std::nullopt;
  }
  double fraction = 0;
  if (s.size() > 19) {
    auto f = parse_decimal_number("0" + std::string(s.substr(19)));
    if (s[19] != '.' || !f) return std::nullopt;
    fraction = *f;
  }
  return serial + ((*h * 60.0 + *mi) * 60.0 + *sec + fraction) / 86400.0;
}

// An ISO 8601 duration ("PT13H45M00S", "P1DT12H", "-PT06H00M00S",
// "PT0.5S") as its number of days, of any length and either sign; nothing
// for one that counts years or months, or any other text (which then stays a
// text).
std::optional<double> duration_days(std::string_view s) {
  const bool negative = !s.empty() && s[0] == '-';
  if (negative) s.remove_prefix(1);
  if (s.size() < 2 || s[0] != 'P') return std::nullopt;
  // Units in the order they must come; "M" before "T" is months, after it minutes.
  constexpr std::string_view kDateUnits = "YMD", kTimeUnits = "HMS";
  constexpr double kTimeSeconds[] = {3600, 60, 1};
  bool in_time = false;
  std::size_t next_unit = 0, components = 0;
  double seconds = 0;
  for (std::size_t i = 1; i < s.size();) {
    if (s[i] == 'T' && !in_time) {
      in_time = true;
      next_unit = components = 0;
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < s.size() && orvo::is_ascii_digit(s[i])) ++i;
    const bool has_fraction = i < s.size() && s[i] == '.';
    if (has_fraction) ++i;
    while (i < s.size() && orvo::is_ascii_digit(s[i])) ++i;
    const auto number = parse_decimal_number(s.substr(start, i - start));
    if (!number || i >= s.size()) return std::nullopt;
    const std::string_view units = in_time ? kTimeUnits : kDateUnits;
    const std::size_t unit = units.find(s[i++], next_unit);
    if (unit == std::string_view::npos || (has_fraction && !(in_time && unit == 2))) return std::nullopt;
    next_unit = unit + 1;
    ++components;
    if (!in_time && unit < 2 && *number != 0) return std::nullopt;  // a month or year has no fixed length
    seconds += *number * (in_time ? kTimeSeconds[unit] : unit == 2 ? 86400 : 0);
  }
  if (components == 0 || !std::isfinite(seconds)) return std::nullopt;
  return (negative ? -seconds : seconds) / 86400;
}

// A data style as the format it shows: a number style with grouping is
// Number (one without is General), a currency style names its currency by
// its symbol where the symbol names one.
struct DataStyle {
  FormatKind kind = FormatKind::General;
  std::optional<Currency> currency;
  bool twelve_hour = false;
  // A time style that counts hours past a day ("[HH]:MM"): a duration.
  bool elapsed = false;
  // False when no format of this program shows what the style shows
  // (grouping with other than two decimals, an exponent, a fraction, text
  // beside the number, elapsed hours): the import says so for each number
  // shown in it.
  bool held = true;

  std::optional<NumberFormat> format() const {
    switch (kind) {
      case FormatKind::Number: return NumberFormat::number();
      case FormatKind::Percent: return NumberFormat::percent();
      case FormatKind::Date: return NumberFormat::date(DateFormat::ISO);
      case FormatKind::Time: return NumberFormat::time(twelve_hour ? TimeFormat::H12 : TimeFormat::H24);
      case FormatKind::Currency: return NumberFormat::currency(currency.value_or(Currency::USD));
      default: return std::nullopt;
    }
  }
};

std::uint64_t repeat_count(const char* v) {
  if (!v) return 1;
  const std::uint64_t n = std::strtoull(v, nullptr, 10);
  return n == 0 ? 1 : std::min<std::uint64_t>(n, 1ull << 40);
}
std::uint64_t repeat_count(XmlAttributes attrs, XmlName name) { return repeat_count(xml_attribute(attrs, name)); }

// A cell read once and placed `repeat` times when its row ends; one copy is
// charged to the budget when it is read, the others before they are made.
struct PendingCell {
  std::uint64_t column;
  std::uint64_t repeat;
  ImportCellCost cost;
  GridCell cell;
};

class ContentHandler : public XmlHandler {
 public:
  explicit ContentHandler(ImportBudget& budget,
                          std::unordered_map<std::string, DataStyle> data_styles = {},
                          std::unordered_map<std::string, std::string> cell_styles = {})
      : budget_(budget), data_styles_(std::move(data_styles)), cell_styles_(std::move(cell_styles)) {}

  // The styles read, for the part read next: styles.xml holds the data
  // styles a user chose, which content.xml's cell styles name.
  std::unordered_map<std::string, DataStyle> take_data_styles() { return std::move(data_styles_); }
  std::unordered_map<std::string, std::string> take_cell_styles() { return std::move(cell_styles_); }
  std::vector<SheetGrid> grids;
  ImportLeftOut left_out;

  void start(XmlName name, XmlAttributes attrs) override {
    if (name == kTable) {
      // Tables nested in a cell (sub-tables) are not sheets; skip them whole.
      if (table_depth_++ == 0) {
        // One table past the limit ends the read: nothing of it, or of the
        // tables after it, is held or read.
        if (grids.size() == kImportSheetLimit) {
          failure = std::string(kImportSheetCountMessage);
          return;
        }
        grids.emplace_back();
        if (const char* n = xml_attribute(attrs, kTableName)) grids.back().name = n;
        const char* style = xml_attribute(attrs, kCellStyleName);
        if (style && hidden_table_styles_.count(style)) ++left_out.hidden_sheets;
        row_ = 0;
        column_styles_.clear();
        columns_declared_ = 0;
      }
      return;
    }
    if (table_depth_ == 0) {
      style_start(name, attrs);
      return;
    }
    if (table_depth_ != 1) return;
    if (name.uri == kDrawNamespace && !annotation_depth_) {
      if (shape_depth_++ == 0) shape_is_chart_ = false;
      if (name.local == "object") shape_is_chart_ = true;
      return;
    }
    if (shape_depth_) return;  // a shape's own texts and parts are no cell's
    if (name == kAnnotation) {
      if (annotation_depth_++ == 0) ++left_out.comments;
      return;
    }
    if (annotation_depth_) return;
    if (name == kColumn) {
      // A cell without a style of its own has its column's.
      const std::uint64_t n = repeat_count(attrs, kColumnsRepeated);
      if (const char* style = xml_attribute(attrs, kDefaultCellStyle)) {
        column_styles_.push_back(ColumnStyle{columns_declared_, saturating_add(columns_declared_, n), style});
      }
      columns_declared_ = saturating_add(columns_declared_, n);
      return;
    }
    if (name == kRow) {
      rows_repeat_ = repeat_count(attrs, kRowsRepeated);
      column_ = 0;
      row_merged_ = 0;
      pending_.clear();
    } else if (name == kCell || name == kCoveredCell) {
      in_cell_ = true;
      text_.clear();
      paragraphs_ = 0;
      value_type_.clear();
      error_result_ = false;
      for (std::optional<std::string>* v : {&value_, &date_value_, &time_value_, &boolean_value_, &string_value_,
                                            &formula_, &style_name_, &currency_}) {
        v->reset();
      }
      bool merged = false;
      // One pass over the attributes: cells are most of a file, and each
      // look-up by name would walk them all again.
      const char* repeat = nullptr;
      for (const XmlAttribute& a : attrs) {
        const XmlName n = a.name;
        if (n == kValueType) value_type_ = a.value;
        else if (n == kValue) value_ = a.value;
        else if (n == kFormula) formula_ = a.value;
        else if (n == kColumnsRepeated) repeat = a.value;
        else if (n == kDateValue) date_value_ = a.value;
        else if (n == kTimeValue) time_value_ = a.value;
        else if (n == kBooleanValue) boolean_value_ = a.value;
        else if (n == kStringValue) string_value_ = a.value;
        else if (n == kCellStyleName) style_name_ = a.value;
        else if (n == kCurrency) currency_ = a.value;
        else if (n == kCalcValueType) error_result_ = std::string_view(a.value) == "error";
        else if (n == kColumnsSpanned || n == kRowsSpanned) merged = merged || repeat_count(a.value) > 1;
      }
      columns_repeat_ = repeat_count(repeat);
      if (merged) row_merged_ = saturating_add(row_merged_, columns_repeat_);
    } else if (in_cell_ && name == kParagraph) {
      if (paragraphs_++ > 0) append_text("\n");
      in_paragraph_ = true;
      collapsing_ = true;  // leading white space of a paragraph is dropped
    } else if (in_cell_ && name == kSpaces) {
      const char* c = xml_attribute(attrs, kSpaceCount);
      const std::uint64_t n = c ? std::max<std::uint64_t>(std::strtoull(c, nullptr, 10), 1) : 1;
      if (auto ok = budget_.add_text(n); !ok) {
        failure = ok.error();
        return;
      }
      text_.append(n, ' ');
      collapsing_ = false;
    } else if (in_cell_ && name == kTab) {
      append_text("\t");
    } else if (in_cell_ && name == kLineBreak) {
      append_text("\n");
      collapsing_ = true;
    }
  }

  void end(XmlName name) override {
    if (name == kTable) {
      --table_depth_;
      return;
    }
    if (table_depth_ == 0) {
      style_end(name);
      return;
    }
    if (table_depth_ != 1) return;
    if (name.uri == kDrawNamespace && shape_depth_) {
      if (--shape_depth_ == 0) ++(shape_is_chart_ ? left_out.charts : left_out.drawings);
      return;
    }
    if (shape_depth_) return;
    if (name == kAnnotation) {
      --annotation_depth_;
      return;
    }
    if (annotation_depth_) return;
    if (name == kCell || name == kCoveredCell) {
      in_cell_ = false;
      if (std::optional<GridCell> cell = finished_cell()) {
        // Each pending cell is placed at least once: charge that copy now, so
        // a row of more than the import may hold is refused before it takes
        // their memory.
        auto cost = charge_imported_cell(budget_, *cell, column_, row_);
        if (!cost) {
          failure = cost.error();
          return;
        }
        pending_.push_back(PendingCell{column_, columns_repeat_, *cost, std::move(*cell)});
      }
      column_ += columns_repeat_;
    } else if (name == kParagraph) {
      in_paragraph_ = false;
    } else if (name == kRow) {
      left_out.merged_areas = saturating_add(left_out.merged_areas, saturating_mul(row_merged_, rows_repeat_));
      place_row();
      row_ += rows_repeat_;
    }
  }

  void text(std::string_view s) override {
    if (in_currency_symbol_) {
      currency_symbol_ += s;
      return;
    }
    if (in_data_text_) {
      if (s.find_first_not_of(" \t\n\r") != std::string_view::npos) data_style_.held = false;
      return;
    }
    // Only text inside a paragraph counts: white space between paragraphs
    // of an indented file is layout.
    if (!in_cell_ || !in_paragraph_ || table_depth_ != 1 || annotation_depth_ || shape_depth_) return;
    // Runs of white space in a paragraph read as one space; kept spaces are
    // written as <text:s/>.
    std::string& piece = piece_;  // reused: a text callback per cell would otherwise allocate
    piece.clear();
    for (char c : s) {
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
        if (!collapsing_) piece.push_back(' ');
        collapsing_ = true;
      } else {
        piece.push_back(c);
        collapsing_ = false;
      }
    }
    append_text(piece);
  }

 private:
  void append_text(std::string_view s) {
    if (auto ok = budget_.add_text(s.size()); !ok) {
      failure = ok.error();
      return;
    }
    text_ += s;
    collapsing_ = false;
  }

  // The format the cell's style shows its number in, if the style has one
  // this program knows.
  std::optional<DataStyle> cell_data_style() const {
    const std::string* style_name = style_name_ ? &*style_name_ : nullptr;
    for (std::size_t i = 0; !style_name && i < column_styles_.size(); ++i) {
      if (column_ >= column_styles_[i].first && column_ < column_styles_[i].end) style_name = &column_styles_[i].style;
    }
    if (!style_name) return std::nullopt;
    auto cell_style = cell_styles_.find(*style_name);
    if (cell_style == cell_styles_.end()) return std::nullopt;
    auto data = data_styles_.find(cell_style->second);
    if (data == data_styles_.end()) return std::nullopt;
    return data->second;
  }

  std::optional<GridCell> finished_cell() {
    std::optional<std::string> formula;
    if (formula_ && !formula_->empty()) {
      formula = convert_imported_formula(*formula_, grids.back().name, &left_out.other_sheet_references);
    }
    std::optional<GridCell> cell;
    const std::string& t = value_type_;
    const std::optional<DataStyle> style = cell_data_style();
    if (style && !style->held && (t == "float" || t == "percentage" || t == "currency" || t == "time")) {
      ++left_out.number_formats;
    }
    if (t == "float" || t == "percentage" || t == "currency") {
      std::optional<double> n = value_ ? parse_decimal_number(*value_) : std::nullopt;
      cell = n ? number_cell(*n, number_format(t)) : text_cell(text_);
    } else if (t == "boolean") {
      cell = bool_cell(boolean_value_ && (*boolean_value_ == "true" || *boolean_value_ == "1"));
    } else if (t == "date") {
      // A date the file spells in ISO form keeps its value as a date; a
      // date-time on the day the serials start is a time of day.
      std::optional<double> serial = date_value_ ? iso_date_serial(*date_value_) : std::nullopt;
      if (!serial) {
        cell = text_cell(date_value_.value_or(text_));
      } else if (date_value_->size() > 10) {
        cell = date_time_cell(*serial);
      } else {
        cell = number_cell(*serial, NumberFormat::date(DateFormat::ISO));
      }
    } else if (t == "time") {
      // A time of day is stored as a duration since midnight; a longer or
      // negative duration is its number of days, unless
      // shown in a time-of-day style it keeps that style whatever its size.
      std::optional<double> days = time_value_ ? duration_days(*time_value_) : std::nullopt;
      if (!days) cell = text_cell(time_value_.value_or(text_));
      else if (style && style->kind == FormatKind::Time && !style->elapsed) cell = number_cell(*days, *style->format());
      else cell = duration_cell(*days);
    } else if (t == "string" && error_result_ && formula) {
      cell = error_cell(text_);
    } else if (t == "string") {
      cell = text_cell(string_value_.value_or(text_));
    } else if (!text_.empty()) {
      cell = text_cell(text_);
    }
    // A formula's cached text or error says what it last computed, not how
    // the cell shows values: the cell keeps its style's format.
    if (cell && formula && (cell->kind == GridValueKind::Text || cell->kind == GridValueKind::Error)) {
      const std::optional<DataStyle> style = cell_data_style();
      cell->format = style ? style->format().value_or(NumberFormat::general()) : NumberFormat::general();
    }
    return with_formula(std::move(cell), std::move(formula));
  }

  // The format of a number of value type `type` ("float", "percentage" or
  // "currency"): a percentage is Percent and a currency its office:currency
  // (else its style's); a float takes its style's format.
  NumberFormat number_format(std::string_view type) const {
    if (type == "percentage") return NumberFormat::percent();
    const std::optional<DataStyle> style = cell_data_style();
    if (type == "currency") {
      if (std::optional<Currency> c = currency_ ? parse_currency_code(*currency_) : std::nullopt) {
        return NumberFormat::currency(*c);
      }
      if (style && style->kind == FormatKind::Currency && style->currency) return *style->format();
      return NumberFormat::general();
    }
    if (!style) return NumberFormat::general();
    return style->format().value_or(NumberFormat::general());
  }

  // The automatic styles, before the tables: data styles by name, the data
  // style of each cell style, and the table styles that hide their table.
  void style_start(XmlName name, XmlAttributes attrs) {
    if (name == kNumberStyle || name == kCurrencyStyle || name == kPercentageStyle || name == kDateStyle ||
        name == kTimeStyle) {
      const char* style = xml_attribute(attrs, kStyleName);
      data_style_name_ = style ? style : "";
      data_style_ = DataStyle{};
      data_style_.kind = name == kCurrencyStyle     ? FormatKind::Currency
                         : name == kPercentageStyle ? FormatKind::Percent
                         : name == kDateStyle       ? FormatKind::Date
                         : name == kTimeStyle       ? FormatKind::Time
                                                    : FormatKind::General;
      in_data_style_ = true;
      in_number_style_ = name == kNumberStyle;
      if (data_style_.kind == FormatKind::Time) {
        const char* truncate = xml_attribute(attrs, kTruncateOnOverflow);
        data_style_.elapsed = truncate && std::string_view(truncate) == "false";
        data_style_.held = !data_style_.elapsed;
      }
    } else if (in_data_style_ && name == kNumber && data_style_.kind == FormatKind::General) {
      const char* grouping = xml_attribute(attrs, kGrouping);
      if (grouping && std::string_view(grouping) == "true") {
        data_style_.kind = FormatKind::Number;
        const char* decimals = xml_attribute(attrs, kDecimalPlaces);
        data_style_.held = decimals && std::string_view(decimals) == "2";
      }
    } else if (in_data_style_ && (name == kScientific || name == kFraction)) {
      data_style_.held = false;
    } else if (in_data_style_ && name == kDataText && in_number_style_) {
      in_data_text_ = true;  // a unit or other words beside a plain number
    } else if (in_data_style_ && name == kAmPm) {
      data_style_.twelve_hour = true;
    } else if (in_data_style_ && name == kCurrencySymbol) {
      in_currency_symbol_ = true;
      currency_symbol_.clear();
    } else if (name == kStyle) {
      const char* style = xml_attribute(attrs, kStyleName);
      const char* family = xml_attribute(attrs, kStyleFamily);
      const char* data = xml_attribute(attrs, kDataStyleName);
      style_name_of_table_.clear();
      if (!style || !family) return;
      if (std::string_view(family) == "table-cell" && data) cell_styles_[style] = data;
      if (std::string_view(family) == "table") style_name_of_table_ = style;
    } else if (name == kTableProperties && !style_name_of_table_.empty()) {
      const char* display = xml_attribute(attrs, kDisplay);
      if (display && std::string_view(display) == "false") hidden_table_styles_.insert(style_name_of_table_);
    }
  }

  void style_end(XmlName name) {
    if (name == kDataText) in_data_text_ = false;
    if (name == kCurrencySymbol && in_currency_symbol_) {
      in_currency_symbol_ = false;
      if (!data_style_.currency) data_style_.currency = parse_currency_symbol(currency_symbol_);
    } else if (in_data_style_ && (name == kNumberStyle || name == kCurrencyStyle || name == kPercentageStyle ||
                                  name == kDateStyle || name == kTimeStyle)) {
      in_data_style_ = false;
      if (!data_style_name_.empty()) data_styles_[data_style_name_] = data_style_;
    } else if (name == kStyle) {
      style_name_of_table_.clear();
    }
  }

  // Places the row's cells once per repeat of the row and of each cell. All
  // the copies are charged first, so a repeat bomb is refused before the
  // first copy is made, whatever its counts and the length of its text.
  void place_row() {
    if (pending_.empty()) return;
    for (const PendingCell& p : pending_) {
      const std::uint64_t copies = saturating_mul(rows_repeat_, p.repeat);
      if (auto ok = charge_imported_cells(budget_, p.cost, copies - 1); !ok) {
        failure = ok.error();
        return;
      }
    }
    // Rows and columns only grow, so the last copy of the last cell is the
    // farthest: when it is on the grid, every copy is.
    const PendingCell& farthest = pending_.back();
    if (auto ok = check_grid_position(farthest.column + farthest.repeat - 1, row_ + rows_repeat_ - 1); !ok) {
      failure = ok.error();
      return;
    }
    std::uint64_t per_row = 0;
    for (const PendingCell& p : pending_) per_row += p.repeat;
    SheetGrid& grid = grids.back();
    for (std::uint64_t r = 0; r < rows_repeat_; ++r) {
      const auto row = static_cast<std::uint32_t>(row_ + r);
      const bool last_row = r + 1 == rows_repeat_;
      if (!grid.rows.empty() && grid.rows.back().index >= row) {
        // Not past the rows placed so far (a table that comes back to a
        // row it had): placed one by one.
        for (PendingCell& p : pending_) {
          for (std::uint64_t k = 0; k < p.repeat; ++k) {
            put_grid_cell(grid, {static_cast<std::uint32_t>(p.column + k), row}, p.cell);
          }
        }
        continue;
      }
      GridRow& placed = grid.rows.emplace_back(GridRow{row, {}});
      placed.cells.reserve(per_row);
      for (PendingCell& p : pending_) {
        for (std::uint64_t k = 0; k < p.repeat; ++k) {
          const auto column = static_cast<std::uint32_t>(p.column + k);
          if (last_row && k + 1 == p.repeat) placed.cells.push_back(PlacedCell{column, std::move(p.cell)});
          else placed.cells.push_back(PlacedCell{column, p.cell});
        }
      }
    }
    grid.height = std::max<std::uint64_t>(grid.height, row_ + rows_repeat_);
    grid.width = std::max<std::uint64_t>(grid.width, farthest.column + farthest.repeat);
    pending_.clear();
  }

  ImportBudget& budget_;
  int table_depth_ = 0, annotation_depth_ = 0;
  std::uint64_t row_ = 0, column_ = 0, rows_repeat_ = 1, columns_repeat_ = 1;
  std::vector<PendingCell> pending_;
  bool in_cell_ = false, in_paragraph_ = false, collapsing_ = true, error_result_ = false;
  int paragraphs_ = 0;
  std::string value_type_, text_, piece_;
  std::optional<std::string> value_, date_value_, time_value_, boolean_value_, string_value_, formula_;
  std::optional<std::string> style_name_, currency_;
  // The default cell styles of the table's columns, [first, end).
  struct ColumnStyle {
    std::uint64_t first, end;
    std::string style;
  };
  std::vector<ColumnStyle> column_styles_;
  std::uint64_t columns_declared_ = 0;
  // Drawings of the table being read, merged cells of the row.
  int shape_depth_ = 0;
  bool shape_is_chart_ = false;
  std::uint64_t row_merged_ = 0;
  // The automatic styles and the one being read.
  std::unordered_map<std::string, DataStyle> data_styles_;
  std::unordered_map<std::string, std::string> cell_styles_;  // cell style to data style
  std::unordered_set<std::string> hidden_table_styles_;
  DataStyle data_style_;
  std::string data_style_name_, style_name_of_table_, currency_symbol_;
  bool in_data_style_ = false, in_number_style_ = false, in_currency_symbol_ = false, in_data_text_ = false;
};

}  // namespace

ImportedBookResult read_ods_book(std::string_view bytes) {
  auto opened = ZipInput::open(bytes, "ODS");
  if (!opened) return orvo::unexpected(std::move(opened).error());
  const ZipInput& zip = *opened;
  if (!zip.has("content.xml")) return orvo::unexpected(std::string("the file is not an ODS spreadsheet: it has no content.xml"));
  ImportBudget budget;
  std::unordered_map<std::string, DataStyle> data_styles;
  std::unordered_map<std::string, std::string> cell_styles;
  // The styles only say how numbers show: a styles part that cannot be read
  // leaves them to content.xml's own.
  if (zip.has("styles.xml")) {
    std::optional<ContentHandler> styles;
    if (read_xml_part(zip, "styles.xml", budget, [&]() -> XmlHandler& { return styles.emplace(budget); })) {
      data_styles = styles->take_data_styles();
      cell_styles = styles->take_cell_styles();
    }
  }
  std::optional<ContentHandler> content;
  auto ok = read_xml_part(zip, "content.xml", budget, [&]() -> XmlHandler& {
    return content.emplace(budget, data_styles, cell_styles);
  });
  if (!ok) return orvo::unexpected(ok.error());
  return ImportedBook{std::move(content->grids), content->left_out};
}

ImportedGrids read_ods_bytes(std::string_view bytes) {
  auto book = read_ods_book(bytes);
  if (!book) return orvo::unexpected(std::move(book).error());
  return std::move(book->grids);
}

ImportedGrids read_ods(const std::string& path) {
  auto bytes = read_import_file(path);
  if (!bytes) return orvo::unexpected(std::move(bytes).error());
  return read_ods_bytes(*bytes);
}

}  // namespace cadrel
