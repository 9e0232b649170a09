#include "runtime/ui/command_palette.h"

#include <algorithm>
#include <utility>

#include "runtime/base/ascii.h"

namespace orvo {

namespace {

bool contains_ignoring_case(std::string_view text, std::string_view word) {
  auto it = std::search(text.begin(), text.end(), word.begin(), word.end(),
                        [](char a, char b) { return ascii_lower(a) == ascii_lower(b); });
  return it != text.end();
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

bool matches(const CommandEntry& entry, std::string_view query) {
  std::size_t at = 0;
  while (at < query.size()) {
    while (at < query.size() && is_space(query[at])) ++at;
    std::size_t end = at;
    while (end < query.size() && !is_space(query[end])) ++end;
    if (end > at) {
      std::string_view word = query.substr(at, end - at);
      if (!contains_ignoring_case(entry.label, word) && !contains_ignoring_case(entry.resource_label, word))
        return false;
    }
    at = end;
  }
  return true;
}

}  // namespace

CommandEntry CommandEntry::from_flat_action(const FlatAction& flat) {
  return CommandEntry{flat.resource_id,      flat.resource_label,           flat.action.action_id,
                      flat.action.label,     flat.action.kind,              flat.action.parameter,
                      flat.action.is_destructive, std::string()};
}

ActionArgs CommandEntry::args() const {
  ActionArgs args;
  if (parameter && !(parameter->optional && argument.empty())) args.values.emplace(parameter->key, argument);
  return args;
}

void CommandPalette::clear() {
  entries_.clear();
  query_.clear();
  highlighted_ = 0;
}

void CommandPalette::push(CommandEntry entry) { entries_.push_back(std::move(entry)); }

void CommandPalette::open() {
  query_.clear();
  highlighted_ = 0;
  open_ = true;
}

void CommandPalette::close() { open_ = false; }

void CommandPalette::set_query(std::string query) {
  query_ = std::move(query);
  highlighted_ = 0;
}

std::vector<std::size_t> CommandPalette::visible() const {
  std::vector<std::size_t> rows;
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (matches(entries_[i], query_)) rows.push_back(i);
  return rows;
}

void CommandPalette::move_highlight(int delta) {
  std::size_t count = visible().size();
  if (count == 0) {
    highlighted_ = 0;
    return;
  }
  auto next = static_cast<long long>(highlighted_) + delta;
  highlighted_ = static_cast<std::size_t>(std::clamp<long long>(next, 0, static_cast<long long>(count) - 1));
}

bool CommandPalette::choose(std::size_t row) {
  std::vector<std::size_t> rows = visible();
  if (row >= rows.size()) return false;
  const CommandEntry& chosen = entries_[rows[row]];
  request_ = PaletteRequest{chosen.resource_id, chosen.action_id, chosen.args()};
  open_ = false;
  return true;
}

std::optional<PaletteRequest> CommandPalette::take_request() { return std::exchange(request_, std::nullopt); }

}  // namespace orvo
