/*
 * Counts UTF-8 characters by skipping continuation bytes, whose top two bits are 10.
 */
#include "formula/text_limit.h"

namespace cadrel {

std::size_t utf8_char_count(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

}  // namespace cadrel
