/*
 * Converts formula text between the program's own form and the forms written to and read from XLSX
 * and ODS packages. A scanner walks the text, handing each name followed by "(" outside quoted
 * text to one callback and everything between to another. add_function_prefixes uses it to put a
 * dialect's prefix on listed function names, and strip_function_prefixes to take import prefixes
 * off. ods_formula_text rewrites references into bracketed form, turns unquoted commas into
 * semicolons, then adds prefixes; convert_imported_formula goes the other way and ends by
 * stripping prefixes.
 */
#include "interchange/formula_dialect.h"

#include <array>
#include <vector>

#include "formula/reference_rewrite.h"
#include "model/cell_address.h"
#include "model/unicode.h"

namespace cadrel {
namespace {

// Names that get "_xlfn." when writing XLSX; they are matched through equals_upper, so each entry
// must be upper-case.
constexpr std::array<std::string_view, 6> kXlsxPrefixed = {"CONCAT", "IFS", "SWITCH", "TEXTJOIN", "XOR", "IFNA"};
// ODS gets "COM.MICROSOFT." on these four only; XOR and IFNA stay bare there.
constexpr std::array<std::string_view, 4> kOdsPrefixed = {"CONCAT", "IFS", "SWITCH", "TEXTJOIN"};
// Upper-case, as names are compared after ASCII upper-casing.
constexpr std::array<std::string_view, 3> kImportPrefixes = {"_XLFN.", "_XLWS.", "COM.MICROSOFT."};

// The dot counts as a name character, so a prefixed name such as "_xlfn.IFS" is read as one name.
bool is_name_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
}

// Only ASCII a–z are folded, and `upper` must already be upper-case: "ifs" matches "IFS", but
// "IFS" never matches "ifs".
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
    // A name starts only where the previous character is not a name character, so the "12" of
    // "B12" is never taken as a name of its own.
    if (quoted || !is_name_char(c) || (i > 0 && is_name_char(f[i - 1]))) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < f.size() && is_name_char(f[end])) ++end;
    std::size_t after = end;
    while (after < f.size() && f[after] == ' ') ++after;
    // Spaces before "(" are allowed, as in "SUM (A1)"; since copied becomes end, those spaces go
    // out with the following other text.
    if (after < f.size() && f[after] == '(') {
      on_other(f.substr(copied, i - copied));
      on_name(f.substr(i, end - i));
      copied = end;
    }
    i = end;
  }
  // The tail is always passed, so an empty formula gives one call of on_other with empty text.
  on_other(f.substr(copied));
}

// Removes every import prefix from the function names of `f`.
std::string strip_function_prefixes(std::string_view f) {
  std::string out;
  out.reserve(f.size());
  walk_function_names(
      f,
      [&](std::string_view name) {
        // Repeats until no prefix matches, so "_xlfn._xlws.SORT" loses both; requiring a longer
        // name keeps a bare prefix with nothing after it.
        for (bool again = true; again;) {
          again = false;
          for (std::string_view p : kImportPrefixes) {
            if (name.size() > p.size() && starts_with_upper(name, p)) {
              name.remove_prefix(p.size());
              again = true;
            }
          }
        }
        out += name;
      },
      [&](std::string_view other) { out += other; });
  return out;
}

// Byte offset of every character index of `s`, plus one for the end.
std::vector<std::size_t> char_offsets(std::string_view s) {
  std::vector<std::size_t> offsets;
  offsets.reserve(s.size() + 1);
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Skips UTF-8 continuation bytes (10xxxxxx): "é1" (bytes C3 A9 31) gives offsets 0, 2, 3.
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
        if (dialect == FormulaDialect::Xlsx) {
          for (std::string_view n : kXlsxPrefixed) {
            if (equals_upper(name, n)) out += "_xlfn.";
          }
        } else {
          for (std::string_view n : kOdsPrefixed) {
            if (equals_upper(name, n)) out += "COM.MICROSOFT.";
          }
        }
        out += name;
      },
      [&](std::string_view other) { out += other; });
  return out;
}

std::string ods_formula_text(std::string_view formula) {
  std::string_view body = formula;
  if (!body.empty() && body.front() == '=') body.remove_prefix(1);

  std::string text;
  const std::vector<FormulaReference> refs = find_formula_references(body);
  if (refs.empty()) {
    text = std::string(body);
  } else {
    const std::vector<std::size_t> at = char_offsets(body);
    const std::size_t chars = at.size() - 1;
    std::size_t pos = 0;  // in characters
    for (const FormulaReference& r : refs) {
      // Text before a reference is copied only when the reference starts at or after pos and
      // within the text; the reference itself is written either way.
      if (r.start >= pos && r.start <= chars) text.append(body.substr(at[pos], at[r.start] - at[pos]));
      // A single cell is written as "[.cell]", a range as "[.first:.last]".
      if (r.c0 == r.c1 && r.r0 == r.r1) {
        text += "[." + cell_address_text(r.c0, r.r0) + "]";
      } else {
        text += "[." + cell_address_text(r.c0, r.r0) + ":." + cell_address_text(r.c1, r.r1) + "]";
      }
      // Clamped to the character count so at[pos] below stays in range.
      pos = std::min<std::size_t>(r.end, chars);
    }
    text.append(body.substr(at[pos]));
  }

  std::string separated;
  separated.reserve(text.size());
  bool quoted = false;
  // Commas outside quoted text become ODS's ";" argument separators; commas inside quotes are
  // kept.
  for (char c : text) {
    if (c == '"') quoted = !quoted;
    separated.push_back(c == ',' && !quoted ? ';' : c);
  }
  return "of:=" + add_function_prefixes(separated, FormulaDialect::Ods);
}

std::string convert_imported_formula(std::string_view formula) {
  std::string_view f = trim_white_space(formula);
  // Only the first matching namespace is removed.
  for (std::string_view ns : {std::string_view("of:"), std::string_view("oooc:"), std::string_view("msoxl:")}) {
    if (f.substr(0, ns.size()) == ns) {
      f.remove_prefix(ns.size());
      break;
    }
  }
  if (!f.empty() && f.front() == '=') f.remove_prefix(1);

  std::string out = "=";
  out.reserve(f.size() + 1);
  bool quoted = false;
  for (std::size_t i = 0; i < f.size(); ++i) {
    const char c = f[i];
    if (c == '"') {
      quoted = !quoted;
      out.push_back(c);
    } else if (quoted) {
      // Brackets and ";" inside quoted text are the user's text, kept as is.
      out.push_back(c);
    } else if (c == '[') {
      // An unclosed "[" takes the rest of the formula as its inside.
      std::size_t close = f.find(']', i + 1);
      std::string_view inside = f.substr(i + 1, (close == std::string_view::npos ? f.size() : close) - i - 1);
      for (std::size_t start = 0;;) {
        std::size_t colon = inside.find(':', start);
        std::string_view part = inside.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start);
        // Each colon-separated part keeps only what follows its last dot, so "[.A1:.B3]" gives
        // "A1:B3".
        if (auto dot = part.rfind('.'); dot != std::string_view::npos) part.remove_prefix(dot + 1);
        out += part;
        if (colon == std::string_view::npos) break;
        out.push_back(':');
        start = colon + 1;
      }
      // Set to the "]" itself; the loop's ++i then moves past it.
      i = close == std::string_view::npos ? f.size() : close;
    } else if (c == ';') {
      out.push_back(',');
    } else {
      out.push_back(c);
    }
  }
  // Prefixes are stripped last, on the comma-separated text, so quoted text is still skipped.
  return strip_function_prefixes(out);
}

}  // namespace cadrel
