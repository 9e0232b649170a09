// The XLSX half of spreadsheet_reader.h: workbook relationships, shared
// strings, styles (for dates), then each worksheet's cells.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "formula/reference_rewrite.h"
#include "interchange/formats/formula_dialect.h"
#include "interchange/formats/import_file.h"
#include "interchange/formats/reader_cells.h"
#include "interchange/formats/spreadsheet_reader.h"
#include "interchange/formats/xlsx/xlsx_writer.h"
#include "model/decimal_number.h"
#include "interchange/formats/xml/xml_stream.h"
#include "interchange/formats/zip/zip_input.h"
#include "runtime/base/ascii.h"
#include "runtime/base/utf8.h"

namespace cadrel {
namespace {

using Status = orvo::Expected<void, std::string>;

// Parses one part of the package into `handler`, built from `args` (again
// when the part has to be read a second time).
template <class Handler, class... Args>
Status parse_part(const ZipInput& zip, const std::string& part, ImportBudget& budget, std::optional<Handler>& handler,
                  Args&... args) {
  return read_xml_part(zip, part, budget, [&]() -> XmlHandler& { return handler.emplace(args...); });
}

// An attribute outside any namespace, as SpreadsheetML's own are.
const char* plain_attribute(XmlAttributes attrs, std::string_view local) { return xml_attribute(attrs, XmlName{{}, local}); }

// "_xHHHH_" stands for the character U+HHHH in SpreadsheetML texts.
std::string decode_xml_escapes(std::string_view s) {
  if (s.find("_x") == std::string_view::npos) return std::string(s);
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    if (s[i] == '_' && i + 6 < s.size() + 0 && s[i + 1] == 'x' && s[i + 6] == '_') {
      int v = 0;
      bool ok = true;
      for (std::size_t k = 2; k < 6; ++k) {
        int h = hex(s[i + k]);
        ok = ok && h >= 0;
        v = v * 16 + (h < 0 ? 0 : h);
      }
      if (ok) {
        char32_t cp = static_cast<char32_t>(v);
        if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
        orvo::append_utf8(out, cp);
        i += 7;
        continue;
      }
    }
    out.push_back(s[i++]);
  }
  return out;
}

// The directory part of a part name, with its "/" ("xl/" for "xl/workbook.xml").
std::string part_directory(const std::string& part) {
  auto slash = part.rfind('/');
  return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

// A relationship target resolved against the directory of its source part.
std::string resolve_target(const std::string& base_dir, std::string_view target) {
  std::string path = target.substr(0, 1) == "/" ? std::string(target.substr(1)) : base_dir + std::string(target);
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    std::string seg = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (seg == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!seg.empty() && seg != ".") {
      parts.push_back(seg);
    }
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : "/") + p;
  return out;
}

struct Relationship {
  std::string type;
  std::string target;
};

class RelsHandler : public XmlHandler {
 public:
  std::map<std::string, Relationship> by_id;
  void start(XmlName name, XmlAttributes attrs) override {
    if (name.local != "Relationship") return;
    const char* id = plain_attribute(attrs, "Id");
    const char* type = plain_attribute(attrs, "Type");
    const char* target = plain_attribute(attrs, "Target");
    const char* mode = plain_attribute(attrs, "TargetMode");
    if (id && target && !(mode && std::string_view(mode) == "External")) by_id[id] = {type ? type : "", target};
  }
  void end(XmlName) override {}
  std::optional<std::string> target_of_type(std::string_view suffix) const {
    for (const auto& [id, rel] : by_id) {
      if (rel.type.size() >= suffix.size() && rel.type.compare(rel.type.size() - suffix.size(), suffix.size(), suffix) == 0) {
        return rel.target;
      }
    }
    return std::nullopt;
  }
};

struct SheetEntry {
  std::string name;
  std::string rel_id;
};

class WorkbookHandler : public XmlHandler {
 public:
  std::vector<SheetEntry> sheets;
  std::uint64_t hidden_sheets = 0;
  void start(XmlName name, XmlAttributes attrs) override {
    if (name.local != "sheet") return;
    // One sheet past the limit ends the read, before any sheet's part is
    // looked for or read.
    if (sheets.size() == kImportSheetLimit) {
      failure = std::string(kImportSheetCountMessage);
      return;
    }
    SheetEntry e;
    for (const XmlAttribute& a : attrs) {
      if (a.name.uri.empty() && a.name.local == "name") e.name = a.value;
      else if (!a.name.uri.empty() && a.name.local == "id") e.rel_id = a.value;
      // "hidden", or "veryHidden" (shown again only by a macro).
      else if (a.name.uri.empty() && a.name.local == "state" && std::string_view(a.value) != "visible") ++hidden_sheets;
    }
    sheets.push_back(std::move(e));
  }
  void end(XmlName) override {}
};

// Shared strings, kept in one pool: one offset per string.
class SharedStringsHandler : public XmlHandler {
 public:
  explicit SharedStringsHandler(ImportBudget& budget) : budget_(budget) {}
  std::string pool;
  std::vector<std::uint64_t> starts;  // start of string i; pool.size() closes the last

  std::string_view at(std::size_t i) const {
    const std::uint64_t end = i + 1 < starts.size() ? starts[i + 1] : pool.size();
    return std::string_view(pool).substr(starts[i], end - starts[i]);
  }
  void start(XmlName name, XmlAttributes) override {
    std::string_view local = name.local;
    if (local == "si") {
      if (starts.size() >= kSharedStringLimit) {
        failure = "the shared string table holds more than " + std::to_string(kSharedStringLimit) + " strings";
        return;
      }
      current_.clear();
      in_si_ = true;
    } else if (local == "rPh") {
      ++phonetic_depth_;  // phonetic guides are not part of the text
    } else if (local == "t" && in_si_ && phonetic_depth_ == 0) {
      in_t_ = true;
    }
  }
  void end(XmlName name) override {
    std::string_view local = name.local;
    if (local == "t") {
      in_t_ = false;
    } else if (local == "rPh") {
      --phonetic_depth_;
    } else if (local == "si" && in_si_) {
      in_si_ = false;
      starts.push_back(pool.size());
      pool += decode_xml_escapes(current_);
    }
  }
  void text(std::string_view s) override {
    if (!in_t_) return;
    if (auto ok = budget_.add_text(s.size()); !ok) {
      failure = ok.error();
      return;
    }
    current_ += s;
  }

 private:
  ImportBudget& budget_;
  std::string current_;
  bool in_si_ = false, in_t_ = false;
  int phonetic_depth_ = 0;
};

// How a cell style shows a number, and so which format the number takes.
struct NumberStyle {
  enum class Kind : std::uint8_t {
    Plain,     // General
    DateTime,  // a date, or a time of day when it has no day part
    Elapsed,   // a duration ("[h]:mm:ss"): a time of day below a day, else a count of days
    Fixed,     // `format`, whatever the number
  };
  Kind kind = Kind::Plain;
  NumberFormat format = NumberFormat::general();
  // False when no format of this program shows what the code shows: the
  // import says so for each number shown in it.
  bool held = true;
};

// What a number-format code shows: a time of day when it holds an h or s
// but no d or y outside quoted text, escapes and bracketed sections, a date
// (or a date and time) when it holds a d, m or y; elapsed time when it holds
// a bracketed [h], [mm] or [ss]. Any other code that shows more than plain
// digits (grouping, an exponent, a fraction, a text section, literal text
// such as a unit, a colour) is not held.
NumberStyle date_code_style(std::string_view code) {
  bool quoted = false, date = false, time = false, minutes_or_months = false, twelve_hour = false, plain = true;
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (quoted) {
      quoted = c != '"';
      continue;
    }
    if (c == '"') {
      quoted = true;
      plain = false;
    } else if (c == '\\' || c == '_' || c == '*') {
      ++i;
      plain = false;
    } else if (c == '[') {
      auto close = code.find(']', i);
      std::string_view inside = code.substr(i + 1, close == std::string_view::npos ? 0 : close - i - 1);
      // Elapsed-time sections ([h], [mm], [ss]); colours and locales are not times.
      if (!inside.empty() && (inside[0] == 'h' || inside[0] == 'H' || inside[0] == 'm' || inside[0] == 'M' ||
                              inside[0] == 's' || inside[0] == 'S')) {
        return {NumberStyle::Kind::Elapsed, NumberFormat::general(), false};
      }
      plain = false;
      if (close == std::string_view::npos) break;
      i = close;
    } else if (orvo::ascii_iequals(code.substr(i, 5), "AM/PM") || orvo::ascii_iequals(code.substr(i, 3), "A/P")) {
      twelve_hour = true;
      i += code[i + 1] == '/' ? 2 : 4;
    } else {
      const char l = static_cast<char>(c | 0x20);
      date = date || l == 'd' || l == 'y';
      time = time || l == 'h' || l == 's';
      minutes_or_months = minutes_or_months || l == 'm';
      plain = plain && (c == '0' || c == '#' || c == '.');
    }
  }
  // An m is minutes beside an hour or a second ("mm:ss"), else months.
  date = date || (minutes_or_months && !time);
  if (time && !date) {
    return {NumberStyle::Kind::Fixed, NumberFormat::time(twelve_hour ? TimeFormat::H12 : TimeFormat::H24)};
  }
  if (date || time) return {NumberStyle::Kind::DateTime, NumberFormat::general()};
  const bool general = code == "General" || code == "@";
  return {NumberStyle::Kind::Plain, NumberFormat::general(), general || plain};
}

// A code our writer writes comes back as the format it was written for;
// any other date or time code as a date-time or an elapsed time.
NumberStyle code_style(std::string_view code) {
  static const std::vector<NumberFormat> kWritten = [] {
    std::vector<NumberFormat> formats = {NumberFormat::number(), NumberFormat::percent(),
                                         NumberFormat::date(DateFormat::ISO), NumberFormat::time(TimeFormat::H24)};
    for (Currency c : {Currency::USD, Currency::EUR, Currency::GBP, Currency::JPY, Currency::CHF, Currency::CAD,
                       Currency::AUD, Currency::CNY, Currency::INR}) {
      formats.push_back(NumberFormat::currency(c));
    }
    return formats;
  }();
  for (NumberFormat f : kWritten) {
    if (xlsx_number_format_code(f) == code) return {NumberStyle::Kind::Fixed, f};
  }
  return date_code_style(code);
}

// The built-in codes: 9 and 10 percent ("0%", "0.00%"); 18 to 21 and 45
// and 47 times of day ("h:mm AM/PM", "h:mm:ss", "mm:ss"); 46 elapsed
// hours ("[h]:mm:ss"); the others from 14 to 58 dates.
NumberStyle builtin_style(std::uint32_t id) {
  if (id == 4) return {NumberStyle::Kind::Fixed, NumberFormat::number()};  // "#,##0.00"
  if (id == 9 || id == 10) return {NumberStyle::Kind::Fixed, NumberFormat::percent()};
  if (id == 18 || id == 19) return {NumberStyle::Kind::Fixed, NumberFormat::time(TimeFormat::H12)};
  if (id == 20 || id == 21 || id == 45 || id == 47) return {NumberStyle::Kind::Fixed, NumberFormat::time(TimeFormat::H24)};
  if (id == 46) return {NumberStyle::Kind::Elapsed, NumberFormat::general(), false};
  const bool date = (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 50 && id <= 58);
  // 3 grouping without decimals, 5 to 8 and 37 to 44 currencies and
  // accounting with brackets, 11 and 48 exponents, 12 and 13 fractions.
  const bool held = !(id == 3 || (id >= 5 && id <= 8) || (id >= 11 && id <= 13) || (id >= 37 && id <= 44) || id == 48);
  return {date ? NumberStyle::Kind::DateTime : NumberStyle::Kind::Plain, NumberFormat::general(), held};
}

// The cell of a number shown in `style`.
GridCell styled_number_cell(double n, const NumberStyle& style) {
  switch (style.kind) {
    case NumberStyle::Kind::Plain:
      break;
    case NumberStyle::Kind::DateTime:
      return date_time_cell(n);
    case NumberStyle::Kind::Elapsed:
      return duration_cell(n);
    case NumberStyle::Kind::Fixed:
      return number_cell(n, style.format);
  }
  return number_cell(n);
}

class StylesHandler : public XmlHandler {
 public:
  std::vector<NumberStyle> xf_styles;  // by cell style index
  void start(XmlName name, XmlAttributes attrs) override {
    std::string_view local = name.local;
    if (local == "numFmt") {
      const char* id = plain_attribute(attrs, "numFmtId");
      const char* code = plain_attribute(attrs, "formatCode");
      if (id && code) custom_[std::strtoul(id, nullptr, 10)] = code_style(code);
    } else if (local == "cellXfs") {
      in_cell_xfs_ = true;
    } else if (local == "xf" && in_cell_xfs_) {
      const char* id = plain_attribute(attrs, "numFmtId");
      const std::uint32_t n = id ? static_cast<std::uint32_t>(std::strtoul(id, nullptr, 10)) : 0;
      auto c = custom_.find(n);
      xf_styles.push_back(c != custom_.end() ? c->second : builtin_style(n));
    }
  }
  void end(XmlName name) override {
    if (name.local == "cellXfs") in_cell_xfs_ = false;
  }

 private:
  std::unordered_map<std::uint32_t, NumberStyle> custom_;
  bool in_cell_xfs_ = false;
};

// "B3" as (1, 2); a column or row past the grid is reported as such.
struct ParsedRef {
  std::uint64_t col = 0, row = 0;
};
std::optional<ParsedRef> parse_ref(std::string_view r) {
  std::size_t i = 0;
  std::uint64_t col = 0, row = 0;
  while (i < r.size() && ((r[i] >= 'A' && r[i] <= 'Z') || (r[i] >= 'a' && r[i] <= 'z'))) {
    col = std::min<std::uint64_t>(col * 26 + static_cast<std::uint64_t>((r[i] | 0x20) - 'a' + 1), 1ull << 40);
    ++i;
  }
  const std::size_t letters = i;
  while (i < r.size() && orvo::is_ascii_digit(r[i])) {
    row = std::min<std::uint64_t>(row * 10 + static_cast<std::uint64_t>(r[i] - '0'), 1ull << 40);
    ++i;
  }
  if (letters == 0 || i == letters || i != r.size() || row == 0) return std::nullopt;
  return ParsedRef{col - 1, row - 1};
}

class SheetHandler : public XmlHandler {
 public:
  SheetHandler(SheetGrid& grid, ImportBudget& budget, const SharedStringsHandler& strings,
               const std::vector<NumberStyle>& xf_styles)
      : grid_(grid), cells_(grid), budget_(budget), strings_(strings), xf_styles_(xf_styles) {}

  // What of the sheet its grid does not hold: merged areas and references
  // to other sheets.
  ImportLeftOut left_out;

  // Completes the grid once the part is read.
  void finish() { cells_.finish(); }

  void start(XmlName name, XmlAttributes attrs) override {
    std::string_view local = name.local;
    if (local == "mergeCell") {
      ++left_out.merged_areas;
      return;
    }
    if (local == "row") {
      const char* r = plain_attribute(attrs, "r");
      row_ = r ? std::strtoull(r, nullptr, 10) - 1 : row_ + 1;
      col_ = UINT64_MAX;  // the next cell without "r" is column 0
      return;
    }
    if (local == "c") {
      in_cell_ = true;
      type_.clear();  // no "t" means a number
      value_.clear();
      inline_text_.clear();
      formula_.clear();
      has_value_ = has_formula_ = false;
      shared_index_.reset();
      shared_ref_.clear();
      style_ = 0;
      // One pass over the attributes: cells are most of a file.
      const char *r = nullptr, *t = nullptr, *s = nullptr;
      for (const XmlAttribute& a : attrs) {
        if (!a.name.uri.empty() || a.name.local.size() != 1) continue;
        switch (a.name.local[0]) {
          case 'r': r = a.value; break;
          case 't': t = a.value; break;
          case 's': s = a.value; break;
          default: break;
        }
      }
      if (r) {
        auto at = parse_ref(r);
        if (!at) {
          failure = "a cell has an unreadable reference \"" + quoted_text(r) + "\"";
          return;
        }
        col_ = at->col;
        row_ = at->row;
      } else {
        col_ = col_ == UINT64_MAX ? 0 : col_ + 1;
      }
      if (t) type_ = t;
      if (s) style_ = std::strtoul(s, nullptr, 10);
      return;
    }
    if (!in_cell_) return;
    if (local == "v") {
      in_v_ = has_value_ = true;
    } else if (local == "f") {
      in_f_ = has_formula_ = true;
      const char* t = plain_attribute(attrs, "t");
      if (t && std::string_view(t) == "shared") {
        if (const char* si = plain_attribute(attrs, "si")) shared_index_ = std::strtoul(si, nullptr, 10);
        if (const char* ref = plain_attribute(attrs, "ref")) shared_ref_ = ref;
      }
    } else if (local == "is") {
      in_is_ = has_value_ = true;
    } else if (local == "t" && in_is_) {
      in_t_ = true;
    } else if (local == "rPh") {
      ++phonetic_depth_;
    }
  }

  void end(XmlName name) override {
    std::string_view local = name.local;
    if (local == "v") in_v_ = false;
    else if (local == "f") in_f_ = false;
    else if (local == "is") in_is_ = false;
    else if (local == "t") in_t_ = false;
    else if (local == "rPh") --phonetic_depth_;
    else if (local == "c" && in_cell_) {
      in_cell_ = false;
      finish_cell();
    }
  }

  void text(std::string_view s) override {
    if (!in_cell_) return;
    std::string* into = in_v_ ? &value_ : in_f_ ? &formula_ : (in_t_ && phonetic_depth_ == 0) ? &inline_text_ : nullptr;
    if (!into) return;
    if (auto ok = budget_.add_text(s.size()); !ok) {
      failure = ok.error();
      return;
    }
    *into += s;
  }

 private:
  std::optional<std::string> cell_formula() {
    if (!has_formula_) return std::nullopt;
    // A formula is a SpreadsheetML text too: "_xHHHH_" stands for a character.
    formula_ = decode_xml_escapes(formula_);
    if (shared_index_ && formula_.empty()) {
      auto m = shared_.find(*shared_index_);
      if (m == shared_.end()) return std::nullopt;
      // The anchor is kept in this program's syntax, where every reference
      // is one of this sheet's and can be moved.
      const auto& [text, c0, r0] = m->second;
      return offset_formula_references(text, static_cast<std::int64_t>(col_) - static_cast<std::int64_t>(c0),
                                       static_cast<std::int64_t>(row_) - static_cast<std::int64_t>(r0));
    }
    if (formula_.empty()) return std::nullopt;
    std::string converted = convert_imported_formula(formula_, grid_.name, &left_out.other_sheet_references);
    if (shared_index_) shared_[*shared_index_] = {converted, col_, row_};  // the anchor of a shared formula
    return converted;
  }

  std::optional<GridCell> cell_value() {
    if (type_ == "inlineStr") return text_cell(decode_xml_escapes(inline_text_));
    if (!has_value_) return std::nullopt;
    if (type_ == "s") {
      const std::size_t i = std::strtoull(value_.c_str(), nullptr, 10);
      if (i >= strings_.starts.size()) {
        failure = "a cell refers to shared string " + quoted_text(value_) + ", which does not exist";
        return std::nullopt;
      }
      return text_cell(std::string(strings_.at(i)));
    }
    if (type_ == "str") return text_cell(decode_xml_escapes(value_));
    if (type_ == "b") return bool_cell(value_ == "1" || value_ == "true");
    if (type_ == "e") return error_cell(value_);
    if (type_ == "d") return text_cell(value_);
    if (value_.empty()) return std::nullopt;
    auto n = parse_decimal_number(value_);
    if (!n) return text_cell(value_);
    if (style_ >= xf_styles_.size()) return number_cell(*n);
    if (!xf_styles_[style_].held) ++left_out.number_formats;
    return styled_number_cell(*n, xf_styles_[style_]);
  }

  // The format the cell's style gives a value that is no number: the one
  // it would give a number, a date-time style's as a date.
  NumberFormat style_format() const {
    if (style_ >= xf_styles_.size()) return NumberFormat::general();
    const NumberStyle& style = xf_styles_[style_];
    if (style.kind == NumberStyle::Kind::Fixed) return style.format;
    if (style.kind == NumberStyle::Kind::DateTime) return NumberFormat::date(DateFormat::ISO);
    return NumberFormat::general();
  }

  void finish_cell() {
    std::optional<std::string> formula = cell_formula();
    std::optional<GridCell> cell = with_formula(cell_value(), std::move(formula));
    if (!failure.empty() || !cell) return;
    // A formula's cached text or error says what it last computed, not how
    // the cell shows values: the cell keeps its style's format.
    if (cell->formula && (cell->kind == GridValueKind::Text || cell->kind == GridValueKind::Error)) {
      cell->format = style_format();
    }
    if (auto ok = place_imported_cell(cells_, budget_, col_, row_, std::move(*cell)); !ok) failure = ok.error();
  }

  struct SharedFormula {
    std::string text;
    std::uint64_t col, row;
  };

  SheetGrid& grid_;
  GridCollector cells_;
  ImportBudget& budget_;
  const SharedStringsHandler& strings_;
  const std::vector<NumberStyle>& xf_styles_;
  std::unordered_map<std::uint64_t, SharedFormula> shared_;
  std::uint64_t row_ = UINT64_MAX, col_ = UINT64_MAX;
  std::string type_, value_, inline_text_, formula_, shared_ref_;
  std::optional<std::uint64_t> shared_index_;
  std::size_t style_ = 0;
  bool in_cell_ = false, in_v_ = false, in_f_ = false, in_is_ = false, in_t_ = false;
  bool has_value_ = false, has_formula_ = false;
  int phonetic_depth_ = 0;
};

// Counts the comments of a sheet's comments part, and the charts and other
// drawings (pictures, shapes) anchored in its drawing part.
class SheetExtrasHandler : public XmlHandler {
 public:
  ImportLeftOut left_out;
  void start(XmlName name, XmlAttributes) override {
    const std::string_view local = name.local;
    if (local == "comment") {
      ++left_out.comments;
    } else if (is_anchor(local)) {
      ++anchor_depth_;
      chart_ = false;
    } else if (anchor_depth_ > 0 && local == "chart") {
      chart_ = true;
    }
  }
  void end(XmlName name) override {
    if (!is_anchor(name.local) || anchor_depth_ == 0) return;
    if (--anchor_depth_ == 0) ++(chart_ ? left_out.charts : left_out.drawings);
  }

 private:
  static bool is_anchor(std::string_view local) {
    return local == "twoCellAnchor" || local == "oneCellAnchor" || local == "absoluteAnchor";
  }
  int anchor_depth_ = 0;
  bool chart_ = false;
};

// The comments, charts and drawings of the sheet in `part`, found through
// its relationships. Only counted for the user's information: a part that
// cannot be read counts nothing and fails nothing.
ImportLeftOut sheet_extras(const ZipInput& zip, const std::string& part, ImportBudget& budget) {
  ImportLeftOut found;
  const std::string dir = part_directory(part);
  const std::string rels_part = dir + "_rels/" + part.substr(dir.size()) + ".rels";
  if (!zip.has(rels_part)) return found;
  std::optional<RelsHandler> rels;
  if (!parse_part(zip, rels_part, budget, rels)) return found;
  for (const auto& [id, rel] : rels->by_id) {
    if (!rel.type.ends_with("/comments") && !rel.type.ends_with("/drawing")) continue;
    const std::string target = resolve_target(dir, rel.target);
    std::optional<SheetExtrasHandler> extras;
    if (zip.has(target) && parse_part(zip, target, budget, extras)) found += extras->left_out;
  }
  return found;
}

}  // namespace

ImportedBookResult read_xlsx_book(std::string_view bytes) {
  auto opened = ZipInput::open(bytes, "XLSX", PartNames::AsciiCaseInsensitive);
  if (!opened) return orvo::unexpected(std::move(opened).error());
  const ZipInput& zip = *opened;
  ImportBudget budget;

  std::string workbook_part = "xl/workbook.xml";
  if (zip.has("_rels/.rels")) {
    std::optional<RelsHandler> root;
    if (auto ok = parse_part(zip, "_rels/.rels", budget, root); !ok) return orvo::unexpected(ok.error());
    if (auto t = root->target_of_type("/officeDocument")) workbook_part = resolve_target("", *t);
  }
  if (!zip.has(workbook_part)) return orvo::unexpected(std::string("the file is not an XLSX workbook: it has no workbook part"));
  std::optional<WorkbookHandler> workbook;
  if (auto ok = parse_part(zip, workbook_part, budget, workbook); !ok) return orvo::unexpected(ok.error());

  const std::string dir = part_directory(workbook_part);
  const std::string rels_part = dir + "_rels/" + workbook_part.substr(dir.size()) + ".rels";
  std::optional<RelsHandler> rels;
  if (zip.has(rels_part)) {
    if (auto ok = parse_part(zip, rels_part, budget, rels); !ok) return orvo::unexpected(ok.error());
  } else {
    rels.emplace();
  }

  std::optional<SharedStringsHandler> strings;
  if (auto t = rels->target_of_type("/sharedStrings"); t && zip.has(resolve_target(dir, *t))) {
    if (auto ok = parse_part(zip, resolve_target(dir, *t), budget, strings, budget); !ok) return orvo::unexpected(ok.error());
  } else {
    strings.emplace(budget);
  }
  std::optional<StylesHandler> styles;
  if (auto t = rels->target_of_type("/styles"); t && zip.has(resolve_target(dir, *t))) {
    if (auto ok = parse_part(zip, resolve_target(dir, *t), budget, styles); !ok) return orvo::unexpected(ok.error());
  } else {
    styles.emplace();
  }

  ImportedBook book;
  book.left_out.hidden_sheets = workbook->hidden_sheets;
  for (const SheetEntry& entry : workbook->sheets) {
    auto rel = rels->by_id.find(entry.rel_id);
    if (rel == rels->by_id.end()) return orvo::unexpected("the sheet \"" + quoted_text(entry.name) + "\" has no part");
    const std::string part = resolve_target(dir, rel->second.target);
    SheetGrid grid;
    std::optional<SheetHandler> sheet;
    auto ok = read_xml_part(zip, part, budget, [&]() -> XmlHandler& {
      grid = SheetGrid{};
      grid.name = entry.name;
      return sheet.emplace(grid, budget, *strings, styles->xf_styles);
    });
    if (!ok) return orvo::unexpected(ok.error());
    sheet->finish();
    book.left_out += sheet->left_out;
    book.left_out += sheet_extras(zip, part, budget);
    book.grids.push_back(std::move(grid));
  }
  return book;
}

ImportedGrids read_xlsx_bytes(std::string_view bytes) {
  auto book = read_xlsx_book(bytes);
  if (!book) return orvo::unexpected(std::move(book).error());
  return std::move(book->grids);
}

ImportedGrids read_xlsx(const std::string& path) {
  auto bytes = read_import_file(path);
  if (!bytes) return orvo::unexpected(std::move(bytes).error());
  return read_xlsx_bytes(*bytes);
}

}  // namespace cadrel
