// Formula tokenizer. Works on UTF-8 bytes: every character with a meaning in
// a formula is ASCII; other characters are decoded only to recognise
// Unicode white space, and anything else outside quotes fails.
#include "formula/tokenizer.h"

#include "formula/char_cursor.h"
#include "formula/value_conversions.h"
#include "model/decimal_number.h"

namespace cadrel {
namespace {

// Identifiers may continue with digits, "." and "$", so "$B$2" and "x.y_1" each read as one Ident.
// Only the start check below keeps digits and "." from opening one.
bool is_ident_char(char c) { return is_ascii_letter(c) || is_ascii_digit(c) || c == '$' || c == '.' || c == '_'; }

// The length of the UTF-8 white-space character at `i`, or 0.
std::size_t space_length(std::string_view s, std::size_t i) {
  unsigned char b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) return is_white_space(b) ? 1 : 0;
  // The lead byte gives the sequence length: 0xF0 and up is 4 bytes, 0xE0 is 3, 0xC0 is 2. A stray
  // continuation byte (0x80 to 0xBF) gives 1 and so returns 0. A sequence cut off by the end of
  // the text also returns 0.
  std::size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
  if (len == 1 || i + len > s.size()) return 0;
  // The bytes must decode to exactly one code point, and it must be white space. Otherwise the
  // caller fails the whole formula.
  std::u32string c = decode_utf8(s.substr(i, len));
  return c.size() == 1 && is_white_space(c[0]) ? len : 0;
}

}  // namespace

bool tokenize_formula_into(std::string_view s, std::vector<Token>& out) {
  const std::size_t n = s.size();
  std::size_t i = 0;
  // Only tokens appended by this call count towards the result at the end. So an all-blank formula
  // fails even when `out` already held tokens.
  const std::size_t first = out.size();
  while (i < n) {
    const char c = s[i];
    if (c == ' ') {
      ++i;
      continue;
    }
    // Digits and points are taken greedily as one span, so "1.2.3" is not split. The grammar at
    // 210 rejects it and the formula fails.
    if (is_ascii_digit(c) || c == '.') {
      std::size_t start = i;
      while (i < n && (is_ascii_digit(s[i]) || s[i] == '.')) ++i;
      // The exponent is consumed only when at least one digit follows the optional sign. Otherwise
      // `i` stays on the "e", so "2e" gives Number 2 then Ident "e", and "1e+" gives N1, I(e),
      // "+".
      if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < n && (s[j] == '+' || s[j] == '-')) ++j;
        if (j < n && is_ascii_digit(s[j])) {
          while (j < n && is_ascii_digit(s[j])) ++j;
          i = j;
        }
      }
      auto number = parse_decimal_number(s.substr(start, i - start));
      if (!number) return false;
      out.push_back({TokenKind::Number, 0, *number, s.substr(start, i - start)});
      continue;
    }
    if (c == '"') {
      // The text ends at the very next quote, with no escape. So "a""b" gives two Text tokens, and
      // an unclosed quote fails.
      std::size_t close = s.find('"', i + 1);
      if (close == std::string_view::npos) return false;
      out.push_back({TokenKind::Text, 0, 0, s.substr(i + 1, close - i - 1)});
      i = close + 1;
      continue;
    }
    switch (c) {
      case '%': case '&': case '(': case ')': case '*': case '+': case ',': case '-': case '/': case ':': case '^':
        out.push_back({TokenKind::Punct, c, 0, s.substr(i, 1)});
        ++i;
        continue;
      case '<':
        // Two-character operators are tried before the single one. Nothing looks ahead after "=",
        // so "=>" reads as Eq then Gt.
        if (i + 1 < n && s[i + 1] == '=') {
          out.push_back({TokenKind::Le, 0, 0, s.substr(i, 2)});
          i += 2;
        } else if (i + 1 < n && s[i + 1] == '>') {
          out.push_back({TokenKind::Ne, 0, 0, s.substr(i, 2)});
          i += 2;
        } else {
          out.push_back({TokenKind::Lt, 0, 0, s.substr(i, 1)});
          ++i;
        }
        continue;
      case '>':
        if (i + 1 < n && s[i + 1] == '=') {
          out.push_back({TokenKind::Ge, 0, 0, s.substr(i, 2)});
          i += 2;
        } else {
          out.push_back({TokenKind::Gt, 0, 0, s.substr(i, 1)});
          ++i;
        }
        continue;
      case '=':
        out.push_back({TokenKind::Eq, 0, 0, s.substr(i, 1)});
        ++i;
        continue;
      default:
        break;
    }
    // A digit or "." never reaches here, so "a1" is one Ident and "1a" is Number then Ident.
    if (is_ascii_letter(c) || c == '$' || c == '_') {
      std::size_t start = i;
      while (i < n && is_ident_char(s[i])) ++i;
      out.push_back({TokenKind::Ident, 0, 0, s.substr(start, i - start)});
      continue;
    }
    // Any byte still unmatched must start Unicode white space, or the formula fails. This includes
    // "#", "!", ";", "{" and non-ASCII letters. Only the plain space is skipped earlier, at 195.
    std::size_t space = space_length(s, i);
    if (space == 0) return false;
    i += space;
  }
  return out.size() > first;
}

orvo::Expected<std::vector<Token>, ErrorValue> tokenize_formula(std::string_view formula) {
  std::vector<Token> tokens;
  // Every failure becomes #ERROR!, and the partial tokens go with the local vector.
  if (!tokenize_formula_into(formula, tokens)) return orvo::unexpected(ErrorValue::Error);
  return tokens;
}

}  // namespace cadrel
