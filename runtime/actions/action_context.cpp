#include "runtime/actions/action_context.h"

#include <vector>

#include "runtime/base/ascii.h"

namespace orvo {

namespace {


// Words of an identifier: separators end a word, and a capital letter starts
// one after a lower-case letter or digit, or before a lower-case letter when
// it ends a run of capitals ("XMLExport" -> "XML", "Export").
std::vector<std::string_view> split_words(std::string_view id) {
  std::vector<std::string_view> words;
  std::size_t start = std::string_view::npos;
  auto close = [&](std::size_t end) {
    if (start != std::string_view::npos && end > start) words.push_back(id.substr(start, end - start));
    start = std::string_view::npos;
  };
  for (std::size_t i = 0; i < id.size(); ++i) {
    char c = id[i];
    if (c == '_' || c == '-' || c == '.' || c == ' ' || c == ':') {
      close(i);
      continue;
    }
    if (start != std::string_view::npos && is_ascii_upper(c)) {
      char prev = id[i - 1];
      bool next_lower = i + 1 < id.size() && is_ascii_lower(id[i + 1]);
      if (is_ascii_lower(prev) || is_ascii_digit(prev) || (is_ascii_upper(prev) && next_lower)) close(i);
    }
    if (start == std::string_view::npos) start = i;
  }
  close(id.size());
  return words;
}

bool is_acronym(std::string_view word) {
  if (word.size() < 2) return false;
  for (char c : word)
    if (!is_ascii_upper(c) && !is_ascii_digit(c)) return false;
  return true;
}

}  // namespace

std::string humanize_identifier(std::string_view identifier) {
  std::string label;
  for (std::string_view word : split_words(identifier)) {
    if (!label.empty()) label.push_back(' ');
    if (is_acronym(word)) {
      label.append(word);
      continue;
    }
    for (char c : word) label.push_back(label.empty() ? ascii_upper(c) : ascii_lower(c));
  }
  return label;
}

}  // namespace orvo
