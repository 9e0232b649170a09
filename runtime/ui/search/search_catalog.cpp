#include "runtime/ui/search/search_catalog.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <mutex>

#include "runtime/base/utf8.h"
#include "runtime/base/white_space.h"

namespace orvo {

namespace {

constexpr std::string_view kTargetPrefix = "\x01" "action" "\x1f";

bool is_token_char(char32_t cp) {
  if (cp < 0x80) return (cp >= '0' && cp <= '9') || (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z');
  return u_isalnum(static_cast<UChar32>(cp));
}

// Tokens as lists of code points (the grams are made from them) with the
// byte range they take in the text: a token is a run of whole characters,
// so in a normalized text its bytes are its own UTF-8.
template <class Visit>
void for_each_token(std::string_view normalized, Visit visit) {
  std::vector<char32_t> token;
  std::size_t start = 0;
  for (std::size_t i = 0; i < normalized.size();) {
    const std::size_t at = i;
    char32_t cp = next_code_point(normalized, i);
    if (is_token_char(cp)) {
      if (token.empty()) start = at;
      token.push_back(cp);
      continue;
    }
    if (!token.empty()) visit(token, start, at);
    token.clear();
  }
  if (!token.empty()) visit(token, start, normalized.size());
}

std::string encode(const char32_t* begin, const char32_t* end) {
  std::string out;
  for (const char32_t* p = begin; p != end; ++p) append_utf8(out, *p);
  return out;
}

// Appends values not seen before; a set keeps long texts linear, and a
// short list (most texts) is searched as it stands.
struct DistinctList {
  static constexpr std::size_t kLinear = 16;
  std::vector<std::string> values;
  std::unordered_set<std::string> seen;
  void push(std::string value) {
    if (values.size() < kLinear) {
      if (std::find(values.begin(), values.end(), value) == values.end()) values.push_back(std::move(value));
      return;
    }
    if (seen.empty()) seen.insert(values.begin(), values.end());
    if (seen.insert(value).second) values.push_back(std::move(value));
  }
};

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

std::size_t code_point_count(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++count) next_code_point(text, i);
  return count;
}

// A gram as one number: three code points of 21 bits each, so grams are
// indexed without a text allocation apiece. Distinct, in ascending order.
void push_grams(std::vector<std::uint64_t>& keys, const std::vector<char32_t>& token) {
  for (std::size_t k = 0; k + 3 <= token.size(); ++k)
    keys.push_back((std::uint64_t{token[k]} << 42) | (std::uint64_t{token[k + 1]} << 21) | token[k + 2]);
}

void sort_distinct(std::vector<std::uint64_t>& keys) {
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
}

std::vector<std::uint64_t> gram_keys(std::string_view normalized) {
  std::vector<std::uint64_t> keys;
  for_each_token(normalized, [&](const std::vector<char32_t>& token, std::size_t, std::size_t) { push_grams(keys, token); });
  sort_distinct(keys);
  return keys;
}

}  // namespace

std::string SearchResult::target_for_address(const ActionAddress& address) {
  return std::string(kTargetPrefix) + address.encode();
}

std::optional<ActionAddress> SearchResult::action_address() const {
  if (!starts_with(target, kTargetPrefix)) return std::nullopt;
  return ActionAddress::decode(std::string_view(target).substr(kTargetPrefix.size()));
}

std::string normalize_search_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool in_space = false;
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = next_code_point(text, i);
    if (is_white_space(cp)) {
      if (!in_space) out.push_back(' ');
      in_space = true;
      continue;
    }
    in_space = false;
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp >= 'A' && cp <= 'Z' ? cp + ('a' - 'A') : cp));
    } else {
      append_utf8(out, static_cast<char32_t>(u_foldCase(static_cast<UChar32>(cp), U_FOLD_CASE_DEFAULT)));
    }
  }
  return out;
}

std::vector<std::string> index_tokens(std::string_view normalized) {
  DistinctList tokens;
  for_each_token(normalized, [&](const std::vector<char32_t>&, std::size_t begin, std::size_t end) {
    tokens.push(std::string(normalized.substr(begin, end - begin)));
  });
  return std::move(tokens.values);
}

std::vector<std::string> index_grams(std::string_view normalized) {
  DistinctList grams;
  for_each_token(normalized, [&](const std::vector<char32_t>& token, std::size_t, std::size_t) {
    for (std::size_t k = 0; k + 3 <= token.size(); ++k) grams.push(encode(&token[k], &token[k] + 3));
  });
  return std::move(grams.values);
}

SearchCatalog::Prepared SearchCatalog::prepare(std::string_view search_text) {
  Prepared prepared{normalize_search_text(search_text), {}, {}};
  const std::string_view normalized = prepared.normalized;
  for_each_token(normalized, [&](const std::vector<char32_t>& token, std::size_t begin, std::size_t end) {
    const std::string_view text = normalized.substr(begin, end - begin);
    // Distinct tokens in order of first appearance; texts hold few tokens.
    const bool seen = std::any_of(prepared.tokens.begin(), prepared.tokens.end(), [&](const TokenSpan& span) {
      return normalized.substr(span.offset, span.length) == text;
    });
    if (!seen) prepared.tokens.push_back(TokenSpan{static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(end - begin)});
    push_grams(prepared.grams, token);
  });
  sort_distinct(prepared.grams);
  return prepared;
}

bool SearchCatalog::upsert(std::string_view id, std::string_view search_text, SearchResult entry) {
  Prepared prepared = prepare(search_text);
  std::unique_lock lock(mutex_);
  if (!upsert_locked(std::string(id), std::move(prepared), std::move(entry))) return false;
  if (stale_postings_ > live_postings_) compact_postings();
  ++generation_;
  return true;
}

std::size_t SearchCatalog::upsert_many(std::vector<SearchUpsert> batch) {
  std::vector<Prepared> prepared;
  prepared.reserve(batch.size());
  for (const SearchUpsert& item : batch) prepared.push_back(prepare(item.search_text));
  std::size_t stored = 0;
  std::unique_lock lock(mutex_);
  for (std::size_t i = 0; i < batch.size(); ++i)
    stored += upsert_locked(std::move(batch[i].id), std::move(prepared[i]), std::move(batch[i].entry)) ? 1 : 0;
  if (stored == 0) return 0;
  if (stale_postings_ > live_postings_) compact_postings();
  ++generation_;
  return stored;
}

bool SearchCatalog::upsert_locked(std::string id, Prepared prepared, SearchResult entry) {
  if (auto it = by_id_.find(id); it != by_id_.end()) {
    const Slot slot = it->second;
    Entry& stored = entries_[slot];
    if (stored.normalized == prepared.normalized && stored.result == entry) return false;
    remove_postings(slot);
    // The id stays, and with it the key that views it.
    stored.normalized = std::move(prepared.normalized);
    stored.result = std::move(entry);
    stored.tokens = std::move(prepared.tokens);
    stored.grams = std::move(prepared.grams);
    add_postings(slot);
    return true;
  }
  Slot slot;
  if (free_slots_.empty()) {
    slot = static_cast<Slot>(entries_.size());
    entries_.emplace_back();
  } else {
    slot = free_slots_.back();
    free_slots_.pop_back();
  }
  Entry& stored = entries_[slot];
  stored = Entry{std::move(id), std::move(prepared.normalized), std::move(entry), std::move(prepared.tokens),
                 std::move(prepared.grams), true};
  by_id_.emplace(std::string_view(stored.id), slot);
  add_postings(slot);
  return true;
}

bool SearchCatalog::remove(std::string_view id) {
  std::unique_lock lock(mutex_);
  if (!remove_locked(id)) return false;
  if (stale_postings_ > live_postings_) compact_postings();
  ++generation_;
  return true;
}

std::size_t SearchCatalog::remove_many(const std::vector<std::string>& ids) {
  std::unique_lock lock(mutex_);
  std::size_t removed = 0;
  for (const std::string& id : ids) removed += remove_locked(id) ? 1 : 0;
  if (removed == 0) return 0;
  if (stale_postings_ > live_postings_) compact_postings();
  ++generation_;
  return removed;
}

bool SearchCatalog::remove_locked(std::string_view id) {
  auto it = by_id_.find(id);
  if (it == by_id_.end()) return false;
  const Slot slot = it->second;
  by_id_.erase(it);  // before the id it views
  remove_postings(slot);
  entries_[slot] = Entry{};
  free_slots_.push_back(slot);
  return true;
}

bool SearchCatalog::contains(std::string_view id) const {
  std::shared_lock lock(mutex_);
  return by_id_.find(id) != by_id_.end();
}

void SearchCatalog::add_postings(Slot slot) {
  const Entry& entry = entries_[slot];
  for (const TokenSpan& span : entry.tokens) {
    const std::string_view token = entry.token(span);
    auto it = token_postings_.find(token);
    if (it == token_postings_.end()) it = token_postings_.emplace(std::string(token), std::vector<Slot>{}).first;
    it->second.push_back(slot);
  }
  for (std::uint64_t gram : entry.grams) gram_postings_[gram].push_back(slot);
  live_postings_ += entry.tokens.size() + entry.grams.size();
}

void SearchCatalog::remove_postings(Slot slot) {
  const Entry& entry = entries_[slot];
  std::size_t count = entry.tokens.size() + entry.grams.size();
  live_postings_ -= count;
  stale_postings_ += count;
}

void SearchCatalog::compact_postings() {
  token_postings_.clear();
  gram_postings_.clear();
  live_postings_ = stale_postings_ = 0;
  for (Slot slot = 0; slot < entries_.size(); ++slot)
    if (entries_[slot].live) add_postings(slot);
}

SearchStats SearchCatalog::stats() const {
  std::shared_lock lock(mutex_);
  return SearchStats{token_postings_.size(), gram_postings_.size(), live_postings_, by_id_.size()};
}

std::vector<SearchCatalog::Ranked> SearchCatalog::rank(std::string_view query) const {
  std::string normalized_query = normalize_search_text(query);
  std::vector<std::string> query_tokens = index_tokens(normalized_query);
  if (query_tokens.empty()) return {};

  // Candidates of one query token: entries with a token it prefixes, and,
  // for three characters or more, the entries of its rarest gram. Postings
  // may be stale; every candidate is checked against its entry below.
  auto candidates_of = [&](const std::string& token) {
    std::unordered_set<Slot> found;
    for (auto it = token_postings_.lower_bound(token); it != token_postings_.end() && starts_with(it->first, token);
         ++it)
      found.insert(it->second.begin(), it->second.end());
    if (code_point_count(token) >= 3) {
      const std::vector<Slot>* rarest = nullptr;
      for (std::uint64_t gram : gram_keys(token)) {
        auto it = gram_postings_.find(gram);
        if (it == gram_postings_.end()) return found;
        if (!rarest || it->second.size() < rarest->size()) rarest = &it->second;
      }
      if (rarest) found.insert(rarest->begin(), rarest->end());
    }
    return found;
  };

  std::unordered_set<Slot> candidates = candidates_of(query_tokens.front());
  std::vector<Ranked> ranked;
  for (Slot slot : candidates) {
    const Entry& entry = entries_[slot];
    if (!entry.live) continue;
    int score = 0;
    bool matched = true;
    for (const std::string& token : query_tokens) {
      int best = 0;
      for (const TokenSpan& span : entry.tokens) {
        const std::string_view own = entry.token(span);
        if (own == token) {
          best = 3;
          break;
        }
        if (starts_with(own, token)) best = 2;
      }
      if (best == 0 && code_point_count(token) >= 3 && entry.normalized.find(token) != std::string::npos) best = 1;
      if (best == 0) {
        matched = false;
        break;
      }
      score += best;
    }
    if (!matched) continue;
    if (entry.normalized == normalized_query) ++score;  // the whole text is what was asked for
    ranked.push_back(Ranked{score, slot});
  }
  std::sort(ranked.begin(), ranked.end(), [&](const Ranked& a, const Ranked& b) {
    if (a.score != b.score) return a.score > b.score;
    return entries_[a.slot].id < entries_[b.slot].id;
  });
  return ranked;
}

std::vector<SearchResult> SearchCatalog::search_limited(std::string_view query, std::size_t limit) const {
  std::shared_lock lock(mutex_);
  std::vector<Ranked> ranked = rank(query);
  std::vector<SearchResult> results;
  results.reserve(std::min(limit, ranked.size()));
  for (std::size_t i = 0; i < ranked.size() && i < limit; ++i) results.push_back(entries_[ranked[i].slot].result);
  return results;
}

SearchPage SearchCatalog::query_page(std::string_view query, std::optional<SearchCursor> cursor,
                                     std::size_t page_size) const {
  std::shared_lock lock(mutex_);
  std::vector<Ranked> ranked = rank(query);
  std::size_t start = cursor ? std::min(cursor->offset, ranked.size()) : 0;
  std::size_t end = start + std::min(page_size, ranked.size() - start);
  SearchPage page;
  for (std::size_t i = start; i < end; ++i) page.results.push_back(entries_[ranked[i].slot].result);
  if (end < ranked.size()) page.next = SearchCursor{generation_, end};
  return page;
}

bool SearchCatalog::cursor_is_current(const SearchCursor& cursor) const {
  std::shared_lock lock(mutex_);
  return cursor.generation == generation_;
}

}  // namespace orvo
