#include "interchange/formats/formula_dialect.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "formula/function_api.h"
#include "formula/reference_rewrite.h"
#include "interchange/formats/formula_precedence.h"
#include "model/cell_address.h"
#include "model/typed_input.h"
#include "model/unicode.h"
#include "runtime/base/ascii.h"

namespace cadrel {
namespace {

constexpr std::array<std::string_view, 6> kXlsxPrefixed = {"CONCAT", "IFS", "SWITCH", "TEXTJOIN", "XOR", "IFNA"};
constexpr std::array<std::string_view, 4> kOdsPrefixed = {"CONCAT", "IFS", "SWITCH", "TEXTJOIN"};
// Upper-case, as names are compared after ASCII upper-casing.
constexpr std::array<std::string_view, 4> kImportPrefixes = {"_XLFN.", "_XLWS.", "COM.MICROSOFT.", "ORG.LIBREOFFICE."};

// The prefixes office suites put before names of functions newer than
// their formats, as LibreOffice pairs them between its own XLSX and ODS
// files: "_xlfn.X" is "COM.MICROSOFT.X" in ODS, except for the functions
// that OpenDocument names itself (below); "_xlfn.ORG.LIBREOFFICE.X" is
// "ORG.LIBREOFFICE.X".
constexpr std::string_view kXlsxNew = "_XLFN.";
constexpr std::string_view kXlsxWorksheet = "_XLWS.";
constexpr std::string_view kOdsMicrosoft = "COM.MICROSOFT.";
constexpr std::string_view kOdsLibreOffice = "ORG.LIBREOFFICE.";

// Functions that OpenDocument names without a prefix and XLSX with
// "_xlfn.": the ODS name and the XLSX name after the prefix.
struct BareOdsName {
  std::string_view ods;
  std::string_view xlsx;
};
constexpr BareOdsName kBareOdsNames[] = {
    {"ACOT", "ACOT"},         {"ACOTH", "ACOTH"},           {"ARABIC", "ARABIC"},
    {"B", "BINOM.DIST.RANGE"}, {"BASE", "BASE"},             {"BITAND", "BITAND"},
    {"BITLSHIFT", "BITLSHIFT"}, {"BITOR", "BITOR"},          {"BITRSHIFT", "BITRSHIFT"},
    {"BITXOR", "BITXOR"},     {"COMBINA", "COMBINA"},       {"COT", "COT"},
    {"COTH", "COTH"},         {"CSC", "CSC"},               {"CSCH", "CSCH"},
    {"DAYS", "DAYS"},         {"DECIMAL", "DECIMAL"},       {"FORMULA", "FORMULATEXT"},
    {"GAMMA", "GAMMA"},       {"GAUSS", "GAUSS"},           {"IFNA", "IFNA"},
    {"ISFORMULA", "ISFORMULA"}, {"ISOWEEKNUM", "ISOWEEKNUM"}, {"MUNIT", "MUNIT"},
    {"NUMBERVALUE", "NUMBERVALUE"}, {"PDURATION", "PDURATION"}, {"PERMUTATIONA", "PERMUTATIONA"},
    {"PHI", "PHI"},           {"RRI", "RRI"},               {"SEC", "SEC"},
    {"SECH", "SECH"},         {"SHEET", "SHEET"},           {"SHEETS", "SHEETS"},
    {"SKEWP", "SKEW.P"},      {"UNICHAR", "UNICHAR"},       {"UNICODE", "UNICODE"},
    {"XOR", "XOR"},
};

bool is_name_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
}

bool equals_upper(std::string_view name, std::string_view upper) {
  if (name.size() != upper.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != upper[i]) return false;
  }
  return true;
}

bool starts_with_upper(std::string_view text, std::string_view upper_prefix) {
  return text.size() >= upper_prefix.size() && equals_upper(text.substr(0, upper_prefix.size()), upper_prefix);
}

// Calls `on_name(name)` for each name outside quoted text that is followed by
// "(", and `on_other(text)` for everything between; the two together give
// back the whole formula.
template <class OnName, class OnOther>
void walk_function_names(std::string_view f, OnName&& on_name, OnOther&& on_other) {
  bool quoted = false;
  std::size_t i = 0, copied = 0;
  while (i < f.size()) {
    const char c = f[i];
    if (c == '"') {
      quoted = !quoted;
      ++i;
      continue;
    }
    if (quoted || !is_name_char(c) || (i > 0 && is_name_char(f[i - 1]))) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < f.size() && is_name_char(f[end])) ++end;
    std::size_t after = end;
    while (after < f.size() && f[after] == ' ') ++after;
    if (after < f.size() && f[after] == '(') {
      on_other(f.substr(copied, i - copied));
      on_name(f.substr(i, end - i));
      copied = end;
    }
    i = end;
  }
  on_other(f.substr(copied));
}

std::string upper_ascii(std::string_view name) {
  std::string upper(name);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

// Removes the import prefixes from the names of the functions this program
// computes; any other name keeps the file's exact spelling, prefix and all,
// so that it is written back as it was read (it computes "#NAME?" here).
std::string strip_function_prefixes(std::string_view f) {
  std::string out;
  out.reserve(f.size());
  walk_function_names(
      f,
      [&](std::string_view name) {
        std::string_view bare = name;
        for (bool again = true; again;) {
          again = false;
          for (std::string_view p : kImportPrefixes) {
            if (bare.size() > p.size() && starts_with_upper(bare, p)) {
              bare.remove_prefix(p.size());
              again = true;
            }
          }
        }
        out += bare.size() < name.size() && find_function(upper_ascii(bare)) ? bare : name;
      },
      [&](std::string_view other) { out += other; });
  return out;
}

// A name as the XLSX file spells it: this program's functions that need
// "_xlfn." get it, a name with an ODS prefix gets the XLSX one.
void append_xlsx_name(std::string& out, std::string_view name) {
  for (std::string_view n : kXlsxPrefixed) {
    if (equals_upper(name, n)) {
      out.append("_xlfn.").append(name);
      return;
    }
  }
  if (name.size() > kOdsMicrosoft.size() && starts_with_upper(name, kOdsMicrosoft)) {
    out.append("_xlfn.").append(name.substr(kOdsMicrosoft.size()));
    return;
  }
  if (name.size() > kOdsLibreOffice.size() && starts_with_upper(name, kOdsLibreOffice)) {
    out.append("_xlfn.").append(name);
    return;
  }
  for (const BareOdsName& n : kBareOdsNames) {
    if (equals_upper(name, n.ods)) {
      out.append("_xlfn.").append(n.xlsx);
      return;
    }
  }
  out += name;
}

// A name as the ODS file spells it: this program's functions that need
// "COM.MICROSOFT." get it, a name with an XLSX prefix gets the ODS one; a
// worksheet function ("_xlws.") has no ODS spelling and keeps its own.
void append_ods_name(std::string& out, std::string_view name) {
  for (std::string_view n : kOdsPrefixed) {
    if (equals_upper(name, n)) {
      out.append("COM.MICROSOFT.").append(name);
      return;
    }
  }
  if (name.size() <= kXlsxNew.size() || !starts_with_upper(name, kXlsxNew)) {
    out += name;
    return;
  }
  const std::string_view rest = name.substr(kXlsxNew.size());
  if (starts_with_upper(rest, kXlsxWorksheet)) {
    out += name;
    return;
  }
  if (rest.size() > kOdsLibreOffice.size() && starts_with_upper(rest, kOdsLibreOffice)) {
    out += rest;
    return;
  }
  for (const BareOdsName& n : kBareOdsNames) {
    if (equals_upper(rest, n.xlsx)) {
      out += n.ods;
      return;
    }
  }
  out.append("COM.MICROSOFT.").append(rest);
}

// Characters of a sheet name written without quotes. Bytes of non-ASCII
// characters count, so "Données!A1" names the sheet "Données".
bool is_sheet_name_char(char c) { return is_name_char(c) || static_cast<unsigned char>(c) >= 0x80; }

std::size_t name_run_end(std::string_view f, std::size_t i) {
  while (i < f.size() && is_sheet_name_char(f[i])) ++i;
  return i;
}

// Past the closing quote of the quoted name at f[i] ("'it''s'"), or nothing
// when it is never closed.
std::optional<std::size_t> quoted_name_end(std::string_view f, std::size_t i) {
  for (std::size_t k = i + 1; k < f.size(); ++k) {
    if (f[k] != '\'') continue;
    if (k + 1 < f.size() && f[k + 1] == '\'') {
      ++k;
      continue;
    }
    return k + 1;
  }
  return std::nullopt;
}

// The name inside a quoted name, its doubled quotes single again.
std::string unquoted_name(std::string_view quoted) {
  std::string name;
  for (std::size_t k = 1; k + 1 < quoted.size(); ++k) {
    name.push_back(quoted[k]);
    if (quoted[k] == '\'' && quoted[k + 1] == '\'') ++k;
  }
  return name;
}

struct SheetName {
  std::string name;
  std::size_t end = 0;
};

// The sheet name, quoted or bare, that starts at f[i].
std::optional<SheetName> read_sheet_name(std::string_view f, std::size_t i) {
  if (i >= f.size()) return std::nullopt;
  if (f[i] == '\'') {
    const auto end = quoted_name_end(f, i);
    if (!end) return std::nullopt;
    return SheetName{unquoted_name(f.substr(i, *end - i)), *end};
  }
  const std::size_t end = name_run_end(f, i);
  if (end == i) return std::nullopt;
  return SheetName{std::string(f.substr(i, end - i)), end};
}

// The sheet before a reference in XLSX formulas ("Data!", "'Q1 data'!", and
// "First:Last!" across several sheets) and where the reference begins.
struct SheetPrefix {
  std::string first;
  bool several = false;
  std::size_t end = 0;  // just past the "!"
  bool names(std::string_view sheet) const { return !several && first == sheet; }
};

std::optional<SheetPrefix> sheet_prefix(std::string_view f, std::size_t i) {
  auto first = read_sheet_name(f, i);
  if (!first || first->end >= f.size()) return std::nullopt;
  if (f[first->end] == '!') return SheetPrefix{std::move(first->name), false, first->end + 1};
  if (f[first->end] != ':') return std::nullopt;
  auto last = read_sheet_name(f, first->end + 1);
  if (!last || last->end >= f.size() || f[last->end] != '!') return std::nullopt;
  return SheetPrefix{std::move(first->name), true, last->end + 1};
}

bool is_reference_char(char c) { return c == '$' || orvo::is_ascii_letter(c) || orvo::is_ascii_digit(c); }

// The length of the reference at f[at] after a sheet prefix: "#REF!", a cell
// or a range of two cells.
std::size_t reference_length(std::string_view f, std::size_t at) {
  if (f.substr(at, 5) == "#REF!") return 5;
  std::size_t end = at;
  while (end < f.size() && is_reference_char(f[end])) ++end;
  if (end == at || end >= f.size() || f[end] != ':') return end - at;
  std::size_t second = end + 1;
  while (second < f.size() && is_reference_char(f[second])) ++second;
  // A second corner with its own sheet ("A1:Data!B2") is read on its own.
  const bool own_corner = second > end + 1 && (second >= f.size() || (f[second] != '!' && f[second] != '.'));
  return (own_corner ? second : end) - at;
}

// The length of the error literal at the start of `text`, 0 for none.
std::size_t error_literal_length(std::string_view text) {
  static constexpr std::array<std::string_view, 8> kErrors = {"#NULL!", "#DIV/0!", "#VALUE!", "#REF!",
                                                              "#NAME?", "#NUM!",   "#N/A",    "#GETTING_DATA"};
  for (std::string_view e : kErrors) {
    if (text.substr(0, e.size()) == e) return e.size();
  }
  return 0;
}

// An ODS reference in brackets ("[.A1]", "[$Data.A1:.B2]") as this
// program's cell or range. A part without a sheet is on the previous part's
// sheet, the first on the formula's own. A reference to another sheet or to
// another document cannot be kept: it becomes "#REF!", as a reference to a
// deleted row does, so the cell shows an error and the text where it was.
std::string bracketed_reference(std::string_view inside, std::string_view sheet, std::uint64_t& foreign_references) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0, k = 0;; ++k) {
    if (k < inside.size() && inside[k] == '\'') {
      k = quoted_name_end(inside, k).value_or(inside.size()) - 1;
    } else if (k >= inside.size() || inside[k] == ':') {
      parts.push_back(inside.substr(start, k - start));
      if (k >= inside.size()) break;
      start = k + 1;
    }
  }
  std::optional<std::string> on;  // nothing: the formula's own sheet
  std::string cells;
  bool foreign = false;
  for (std::size_t k = 0; k < parts.size(); ++k) {
    std::string_view part = parts[k];
    if (!part.empty() && part.front() == '$') part.remove_prefix(1);
    std::string_view cell = part;
    if (!part.empty() && part.front() == '\'') {
      const std::size_t end = quoted_name_end(part, 0).value_or(part.size());
      // What follows a quoted document name ("'file:///b.ods'#$S.A1") is no cell here.
      if (end >= part.size() || part[end] != '.') {
        ++foreign_references;
        return "#REF!";
      }
      on = unquoted_name(part.substr(0, end));
      cell = part.substr(end + 1);
    } else if (const std::size_t dot = part.rfind('.'); dot != std::string_view::npos) {
      if (dot > 0) on = std::string(part.substr(0, dot));
      cell = part.substr(dot + 1);
    }
    foreign = foreign || (on && *on != sheet);
    if (k > 0) cells.push_back(':');
    cells += cell;
  }
  if (!foreign) return cells;
  ++foreign_references;
  return "#REF!";
}

// One corner of a bracketed ODS reference: ".A1", ".$A$1", ".A$1".
std::string ods_cell(std::uint32_t col, bool col_anchored, std::uint32_t row, bool row_anchored) {
  std::string text = col_anchored ? ".$" : ".";
  text += column_letters(col);
  if (row_anchored) text.push_back('$');
  text += std::to_string(std::uint64_t{row} + 1);
  return text;
}

// Byte offset of every character index of `s`, plus one for the end.
std::vector<std::size_t> char_offsets(std::string_view s) {
  std::vector<std::size_t> offsets;
  offsets.reserve(s.size() + 1);
  for (std::size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) offsets.push_back(i);
  }
  offsets.push_back(s.size());
  return offsets;
}

}  // namespace

std::string add_function_prefixes(std::string_view formula, FormulaDialect dialect) {
  std::string out;
  out.reserve(formula.size() + 16);
  walk_function_names(
      formula,
      [&](std::string_view name) {
        if (dialect == FormulaDialect::Xlsx) append_xlsx_name(out, name);
        else append_ods_name(out, name);
      },
      [&](std::string_view other) { out += other; });
  return out;
}

std::string xlsx_formula_text(std::string_view formula) {
  return add_function_prefixes(formula_precedence_for_file(formula), FormulaDialect::Xlsx);
}

std::string ods_formula_text(std::string_view ours) {
  const std::string formula = formula_precedence_for_file(ours);
  std::string_view body = formula;
  if (is_formula_input(body)) body.remove_prefix(1);

  std::string text;
  const std::vector<FormulaReference> refs = find_formula_references(body);
  if (refs.empty()) {
    text = std::string(body);
  } else {
    const std::vector<std::size_t> at = char_offsets(body);
    const std::size_t chars = at.size() - 1;
    std::size_t pos = 0;  // in characters
    for (const FormulaReference& r : refs) {
      if (r.start >= pos && r.start <= chars) text.append(body.substr(at[pos], at[r.start] - at[pos]));
      text += '[';
      text += ods_cell(r.c0, r.c0_anchored, r.r0, r.r0_anchored);
      const bool one_cell = r.c0 == r.c1 && r.r0 == r.r1 && r.c0_anchored == r.c1_anchored && r.r0_anchored == r.r1_anchored;
      if (!one_cell) text += ':' + ods_cell(r.c1, r.c1_anchored, r.r1, r.r1_anchored);
      text += ']';
      pos = std::min<std::size_t>(r.end, chars);
    }
    text.append(body.substr(at[pos]));
  }

  std::string separated;
  separated.reserve(text.size());
  bool quoted = false;
  for (char c : text) {
    if (c == '"') quoted = !quoted;
    separated.push_back(c == ',' && !quoted ? ';' : c);
  }
  return "of:=" + add_function_prefixes(separated, FormulaDialect::Ods);
}

std::string convert_imported_formula(std::string_view formula, std::string_view sheet,
                                     std::uint64_t* other_sheet_references) {
  std::uint64_t foreign = 0;
  std::string_view f = trim_white_space(formula);
  for (std::string_view ns : {std::string_view("of:"), std::string_view("oooc:"), std::string_view("msoxl:")}) {
    if (f.substr(0, ns.size()) == ns) {
      f.remove_prefix(ns.size());
      break;
    }
  }
  if (is_formula_input(f)) f.remove_prefix(1);

  std::string out = "=";
  out.reserve(f.size() + 1);
  bool quoted = false;
  for (std::size_t i = 0; i < f.size();) {
    const char c = f[i];
    if (c == '"') {
      quoted = !quoted;
      out.push_back(c);
      ++i;
    } else if (quoted) {
      // Brackets and ";" inside quoted text are the user's text, kept as is.
      out.push_back(c);
      ++i;
    } else if (c == '[') {
      const std::size_t close = f.find(']', i + 1);
      const std::size_t end = close == std::string_view::npos ? f.size() : close;
      out += bracketed_reference(f.substr(i + 1, end - i - 1), sheet, foreign);
      i = close == std::string_view::npos ? f.size() : close + 1;
    } else if (c == ';') {
      out.push_back(',');
      ++i;
    } else if (c == '#') {
      // An error literal: "#DIV/0!" ends in "!" but names no sheet.
      const std::size_t n = std::max<std::size_t>(error_literal_length(f.substr(i)), 1);
      out += f.substr(i, n);
      i += n;
    } else if (auto prefix = sheet_prefix(f, i)) {
      const std::size_t after = prefix->end;
      const std::size_t ref = reference_length(f, after);
      if (prefix->names(sheet)) {
        out += f.substr(after, ref);
      } else {
        out += "#REF!";
        ++foreign;
      }
      i = after + ref;
    } else if (c == '\'' || is_sheet_name_char(c)) {
      // A quoted name or a name that is no sheet's: copied whole, so that no
      // part of it is read again as the start of a sheet name.
      const std::size_t end = c == '\'' ? quoted_name_end(f, i).value_or(i + 1) : name_run_end(f, i);
      out += f.substr(i, end - i);
      i = end;
    } else {
      out.push_back(c);
      ++i;
    }
  }
  if (other_sheet_references) *other_sheet_references += foreign;
  return formula_precedence_from_file(strip_function_prefixes(out));
}

}  // namespace cadrel
