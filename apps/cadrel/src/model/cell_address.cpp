/*
 * Converts between zero-based cell coordinates and A1 text. Column letters use bijective base 26,
 * and the reader rejects values above the uint32 range. parse_cell_address trims white space and
 * allows one optional "$" before the column and one before the row. It splits letters from digits
 * and reuses column_index_from_letters. The remaining functions test a range against the grid size
 * and apply two sheet-name rules.
 */
#include "model/cell_address.h"

#include <array>
#include <charconv>
#include <limits>

#include "model/unicode.h"
#include "runtime/base/ascii.h"

namespace cadrel {
namespace {

using orvo::is_ascii_letter;

}  // namespace

std::string column_letters(std::uint32_t col) {
  std::array<char, 8> letters;  // 4294967295 needs seven
  std::size_t count = 0;
  std::uint64_t n = col;
  while (true) {
    // Letters are filled least significant first. For 26: 26 % 26 gives 'A', then n = 26 / 26 - 1
    // = 0 gives 'A', producing "AA". For 701 the steps give 'Z' and then 'Z', producing "ZZ".
    letters[count++] = static_cast<char>('A' + n % 26);
    if (n <= 25) break;
    n = n / 26 - 1;
  }
  // The reverse range starts at letters[count - 1] and ends at letters[0], so only the filled
  // slots are copied, most significant letter first.
  return std::string(letters.rbegin() + static_cast<std::ptrdiff_t>(letters.size() - count), letters.rend());
}

std::optional<std::uint32_t> column_index_from_letters(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c < 'A' || c > 'Z') return std::nullopt;
    // Values are one-based while digits are added. "AA" gives 1 * 26 + 1 = 27 and returns 26. The
    // check runs after every letter, so a uint64 never overflows, and "MWLQKWV" (one-based
    // 4294967296) is rejected.
    value = value * 26 + static_cast<std::uint64_t>(c - 'A' + 1);
    if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value - 1);
}

std::string cell_address_text(std::uint32_t col, std::uint32_t row) {
  // The written row is one more than the index, saturating at the top.
  const std::uint32_t written = row == std::numeric_limits<std::uint32_t>::max() ? row : row + 1;
  std::array<char, 16> digits;
  // Sixteen characters hold any uint32, which has at most ten digits.
  const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), written);
  std::string text = column_letters(col);
  text.append(digits.data(), result.ptr);
  return text;
}

std::optional<CellAddress> parse_cell_address(std::string_view text) {
  text = trim_white_space(text);
  // At most one "$" is stripped here and one before the row, so "$$A1" and "A$$1" fail.
  if (!text.empty() && text[0] == '$') text.remove_prefix(1);
  std::size_t letters = 0;
  while (letters < text.size() && is_ascii_letter(text[letters])) ++letters;
  if (letters == 0) return std::nullopt;
  const std::string_view column_text = text.substr(0, letters);
  std::string_view row_text = text.substr(letters);
  if (!row_text.empty() && row_text[0] == '$') row_text.remove_prefix(1);
  if (row_text.empty()) return std::nullopt;
  // Only ASCII digits may follow, so from_chars never sees a sign, a space or a point.
  for (const char c : row_text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  const std::optional<std::uint32_t> col = column_index_from_letters(column_text);
  std::uint32_t row = 0;
  const auto result = std::from_chars(row_text.data(), row_text.data() + row_text.size(), row);
  // Row 0 has no address, and a row past the uint32 range makes from_chars report an error, so
  // "A4294967296" returns nothing.
  if (!col || result.ec != std::errc() || row == 0) return std::nullopt;
  return CellAddress{*col, row - 1};
}

bool grid_range_is_valid(std::uint32_t c0, std::uint32_t r0, std::uint32_t c1, std::uint32_t r1) {
  return c0 <= c1 && c1 < kGridColumns && r0 <= r1 && r1 < kGridRows;
}

bool has_control_chars(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Bytes below 0x20 and 0x7F are checked on their own; a UTF-8 continuation byte is never below
    // 0x80, so no multi-byte character is caught here by mistake.
    if (c < 0x20 || c == 0x7F) return true;
    // U+0080..U+009F are encoded as C2 80..C2 9F.
    if (c == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      // U+00A0 is encoded as C2 A0, which lies outside this range and is not treated as a control
      // character.
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

std::string sanitize_sheet_name(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    switch (c) {
      case '[': case ']': case ':': case '*': case '?': case '/': case '\\':
        c = '_';
        break;
      default:
        break;
    }
  }
  return out;
}

}  // namespace cadrel
