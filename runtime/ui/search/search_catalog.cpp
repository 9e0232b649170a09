/*
 * Keeps a catalog of search entries and answers ranked queries over it. Texts are normalized, then
 * split into letter-and-digit tokens; each distinct token is kept once in a list sorted by text
 * for prefix lookups, and each run of three code points inside a token is a gram with a posting
 * list of entry slots. Writers prepare texts before taking the mutex exclusively; replacing or
 * removing an entry only counts its postings stale, and the index is rebuilt from live entries
 * once stale ones outnumber live ones. Each finished change raises a generation that page cursors
 * carry.
 */
#include "runtime/ui/search/search_catalog.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <unordered_set>

#include "runtime/base/utf8.h"
#include "runtime/base/white_space.h"

namespace orvo {

namespace {

// A target beginning with these bytes carries an encoded ActionAddress after them;
// target_for_address adds them and action_address strips them.
constexpr std::string_view kTargetPrefix = "\x01" "action" "\x1f";

// ASCII letters and digits are tested directly and anything past ASCII goes to ICU's alphanumeric
// test, so spaces, punctuation, underscores and hyphens all end a token.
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
    // A non-token character closes the token before it at its own byte offset: for " save as" the
    // visits are [1,5) and [6,8).
    if (!token.empty()) visit(token, start, at);
    token.clear();
  }
  if (!token.empty()) visit(token, start, normalized.size());
}

// Byte ranges of the tokens alone, for reading an entry's tokens again.
template <class Visit>
void for_each_token_range(std::string_view normalized, Visit visit) {
  std::size_t start = 0;
  bool in_token = false;
  for (std::size_t i = 0; i < normalized.size();) {
    const std::size_t at = i;
    if (is_token_char(next_code_point(normalized, i))) {
      if (!in_token) start = at;
      in_token = true;
      continue;
    }
    if (in_token) visit(normalized.substr(start, at - start));
    in_token = false;
  }
  if (in_token) visit(normalized.substr(start));
}

std::string encode(const char32_t* begin, const char32_t* end) {
  std::string out;
  for (const char32_t* p = begin; p != end; ++p) append_utf8(out, *p);
  return out;
}

// Appends values not seen before; a set keeps long texts linear, and a
// short list (most texts) is searched as it stands.
struct DistinctList {
  // Up to 16 values a linear find is cheaper than hashing; on the first push past that the set is
  // filled once from what is held and decides from then on. Values keep their order of first
  // arrival.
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

constexpr std::string_view kOpenSuffix = "#open";

// Whether `target` is the prefix, `id` and "#open", byte for byte: then it
// can be made again from the id alone.
bool opens_id(std::string_view target, std::string_view id) {
  // The length test comes first so the substring compare stays inside the target; an entry whose
  // target passes keeps no target bytes of its own.
  return target.size() == kTargetPrefix.size() + id.size() + kOpenSuffix.size() && starts_with(target, kTargetPrefix) &&
         target.substr(kTargetPrefix.size(), id.size()) == id && target.ends_with(kOpenSuffix);
}

std::size_t code_point_count(std::string_view text) {
  std::size_t count = 0;
  // Each call of next_code_point moves i past one whole character, so "été" counts 3 while taking
  // 5 bytes.
  for (std::size_t i = 0; i < text.size(); ++count) next_code_point(text, i);
  return count;
}

// A gram as one number: three code points of 21 bits each, so grams are
// indexed without a text allocation apiece. Distinct, in ascending order.
void push_grams(std::vector<std::uint64_t>& keys, const std::vector<char32_t>& token) {
  // Code points up to 0x10FFFF fit in 21 bits, so the three fields never overlap; "save" gives
  // "sav" and "ave", and a token under three code points gives none.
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
  // Each run of white space becomes one space, leading and trailing ones included, so "Save  As"
  // becomes "save as".
  bool in_space = false;
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = next_code_point(text, i);
    if (is_white_space(cp)) {
      if (!in_space) out.push_back(' ');
      in_space = true;
      continue;
    }
    in_space = false;
    // ASCII letters are lowered inline; other code points take ICU's default simple case folding,
    // one code point for one.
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
    // "saves" gives "sav", "ave" and "ves".
    for (std::size_t k = 0; k + 3 <= token.size(); ++k) grams.push(encode(&token[k], &token[k] + 3));
  });
  return std::move(grams.values);
}

template <class TextOf>
std::uint32_t SearchCatalog::TextIndex::find(std::string_view text, TextOf text_of) const {
  // An open-addressed table with linear probing that stores only numbers and asks text_of for
  // their texts. Its size is 16 or a doubling of it, so the mask wraps probes, and it is never
  // over three quarters full, so every probe run ends at an empty cell.
  if (cells_.empty()) return kNoSlot;
  const std::size_t mask = cells_.size() - 1;
  for (std::size_t at = std::hash<std::string_view>{}(text) & mask;; at = (at + 1) & mask) {
    const std::uint32_t value = cells_[at];
    if (value == kNoSlot || text_of(value) == text) return value;
  }
}

template <class TextOf>
void SearchCatalog::TextIndex::insert(std::uint32_t value, TextOf text_of) {
  // With 16 cells twelve values fit; the thirteenth (13*4 = 52 > 48) doubles the table to 32 and
  // reinserts all held values first. Callers insert only after find came back empty.
  if ((count_ + 1) * 4 > cells_.size() * 3) {  // kept at most three quarters full
    std::vector<std::uint32_t> old(std::max<std::size_t>(16, cells_.size() * 2), kNoSlot);
    old.swap(cells_);
    count_ = 0;
    for (std::uint32_t held : old)
      if (held != kNoSlot) insert(held, text_of);
  }
  const std::size_t mask = cells_.size() - 1;
  std::size_t at = std::hash<std::string_view>{}(text_of(value)) & mask;
  while (cells_[at] != kNoSlot) at = (at + 1) & mask;
  cells_[at] = value;
  ++count_;
}

template <class TextOf>
void SearchCatalog::TextIndex::erase(std::string_view text, TextOf text_of) {
  if (cells_.empty()) return;
  const std::size_t mask = cells_.size() - 1;
  // The probe either reaches the text's cell or meets an empty one, meaning the text is absent and
  // nothing changes.
  std::size_t hole = std::hash<std::string_view>{}(text) & mask;
  while (cells_[hole] != kNoSlot && text_of(cells_[hole]) != text) hole = (hole + 1) & mask;
  if (cells_[hole] == kNoSlot) return;
  // Moves back each later value of the run that may sit in the hole, so no
  // search stops short at it.
  for (std::size_t next = (hole + 1) & mask; cells_[next] != kNoSlot; next = (next + 1) & mask) {
    const std::size_t home = std::hash<std::string_view>{}(text_of(cells_[next])) & mask;
    // A later value may fill the hole only when the hole lies between its home and its cell: with
    // hole 5 and next 7, home 4 gives 3 >= 2 and moves, home 6 gives 1 < 2 and stays.
    if (((next - home) & mask) >= ((next - hole) & mask)) {
      cells_[hole] = cells_[next];
      hole = next;
    }
  }
  cells_[hole] = kNoSlot;
  --count_;
}

bool SearchCatalog::Entry::holds(std::string_view text, const SearchResult& result) const {
  // An absent subtitle differs from an empty one; only when every field matches does an upsert
  // leave the catalog and its generation untouched.
  return normalized() == text && id() == result.id && category() == result.category && title() == result.title &&
         has_subtitle == result.subtitle.has_value() && subtitle() == result.subtitle.value_or(std::string()) &&
         (target_opens_id ? opens_id(result.target, id()) : stored_target() == result.target);
}

SearchResult SearchCatalog::Entry::result() const {
  // The target is rebuilt from the id when it was stored that way, otherwise copied from the
  // packed fields.
  SearchResult out{std::string(id()), std::string(category()), std::string(title()), std::nullopt, {}};
  if (target_opens_id) {
    out.target.reserve(kTargetPrefix.size() + id_size + kOpenSuffix.size());
    out.target.append(kTargetPrefix).append(id()).append(kOpenSuffix);
  } else {
    out.target = std::string(stored_target());
  }
  if (has_subtitle) out.subtitle = std::string(subtitle());
  return out;
}

SearchCatalog::Prepared SearchCatalog::prepare(std::string_view search_text) {
  // Needs no lock, so writers do this before locking and hold the mutex only while changing the
  // index.
  Prepared prepared{normalize_search_text(search_text), {}, {}};
  read_tokens(prepared.normalized, prepared.tokens, prepared.grams);
  return prepared;
}

void SearchCatalog::read_tokens(std::string_view normalized, std::vector<TokenSpan>& tokens,
                                std::vector<std::uint64_t>& grams) {
  // Token spans are byte offsets into normalized; the entry stores those same bytes, so
  // add_postings reads the spans against its own copy.
  for_each_token(normalized, [&](const std::vector<char32_t>& token, std::size_t begin, std::size_t end) {
    const std::string_view text = normalized.substr(begin, end - begin);
    // Distinct tokens in order of first appearance; texts hold few tokens.
    const bool seen = std::any_of(tokens.begin(), tokens.end(), [&](const TokenSpan& span) {
      return normalized.substr(span.offset, span.length) == text;
    });
    if (!seen) tokens.push_back(TokenSpan{static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(end - begin)});
    push_grams(grams, token);
  });
  sort_distinct(grams);
}

bool SearchCatalog::upsert(std::string_view id, std::string_view search_text, SearchResult entry) {
  Prepared prepared = prepare(search_text);
  std::unique_lock lock(mutex_);
  if (!upsert_locked(std::string(id), std::move(prepared), std::move(entry))) return false;
  finish_change();
  return true;
}

std::size_t SearchCatalog::upsert_many(std::vector<SearchUpsert> batch) {
  std::vector<Prepared> prepared;
  prepared.reserve(batch.size());
  // An id given twice in the batch is stored twice in turn, and the later content wins.
  for (const SearchUpsert& item : batch) prepared.push_back(prepare(item.search_text));
  std::size_t stored = 0;
  std::unique_lock lock(mutex_);
  for (std::size_t i = 0; i < batch.size(); ++i)
    stored += upsert_locked(std::move(batch[i].id), std::move(prepared[i]), std::move(batch[i].entry)) ? 1 : 0;
  if (stored == 0) return 0;
  finish_change();
  return stored;
}

bool SearchCatalog::upsert_locked(std::string id, Prepared prepared, SearchResult entry) {
  auto id_of = [this](Slot slot) { return entries_[slot].id(); };
  Slot slot = by_id_.find(id, id_of);
  // An existing id keeps its slot with its old postings counted stale; a new id takes a freed slot
  // if any, else one appended.
  if (slot != kNoSlot) {
    if (entries_[slot].holds(prepared.normalized, entry)) return false;
    remove_postings(slot);
  } else if (free_slots_.empty()) {
    slot = static_cast<Slot>(entries_.size());
    entries_.emplace_back();
  } else {
    slot = free_slots_.back();
    free_slots_.pop_back();
  }
  // Appended slots and freed ones, reset to an empty Entry on removal, are not live, so only they
  // enter the id table.
  const bool is_new = !entries_[slot].live;
  Entry stored;
  const std::string subtitle = entry.subtitle.value_or(std::string());
  stored.target_opens_id = opens_id(entry.target, id);
  const std::string_view target = stored.target_opens_id ? std::string_view() : std::string_view(entry.target);
  stored.fields.reserve(id.size() + prepared.normalized.size() + entry.category.size() + entry.title.size() +
                        subtitle.size() + target.size());
  // Fields are packed into one string in the order id, normalized text, category, title, subtitle,
  // target, with the sizes of the first five recorded.
  stored.fields.append(id).append(prepared.normalized).append(entry.category).append(entry.title);
  stored.fields.append(subtitle).append(target);
  stored.id_size = static_cast<std::uint32_t>(id.size());
  stored.normalized_size = static_cast<std::uint32_t>(prepared.normalized.size());
  stored.category_size = static_cast<std::uint32_t>(entry.category.size());
  stored.title_size = static_cast<std::uint32_t>(entry.title.size());
  stored.subtitle_size = static_cast<std::uint32_t>(subtitle.size());
  stored.has_subtitle = entry.subtitle.has_value();
  stored.live = true;
  // An entry that stays keeps its place in the id table: its id is the same.
  entries_[slot] = std::move(stored);
  if (is_new) by_id_.insert(slot, id_of);
  // The slot may already sit in old, stale lists; rank gathers candidates into a set, so a repeat
  // gives one candidate.
  add_postings(slot, prepared.tokens, prepared.grams);
  return true;
}

bool SearchCatalog::remove(std::string_view id) {
  std::unique_lock lock(mutex_);
  if (!remove_locked(id)) return false;
  finish_change();
  return true;
}

std::size_t SearchCatalog::remove_many(const std::vector<std::string>& ids) {
  std::unique_lock lock(mutex_);
  std::size_t removed = 0;
  for (const std::string& id : ids) removed += remove_locked(id) ? 1 : 0;
  if (removed == 0) return 0;
  finish_change();
  return removed;
}

bool SearchCatalog::remove_locked(std::string_view id) {
  auto id_of = [this](Slot slot) { return entries_[slot].id(); };
  const Slot slot = by_id_.find(id, id_of);
  if (slot == kNoSlot) return false;
  by_id_.erase(id, id_of);  // while the entry still holds its id
  // Its postings stay in the lists, counted stale until compaction; the slot waits for the next
  // new id.
  remove_postings(slot);
  entries_[slot] = Entry{};
  free_slots_.push_back(slot);
  return true;
}

bool SearchCatalog::contains(std::string_view id) const {
  std::shared_lock lock(mutex_);
  return by_id_.find(id, [this](Slot slot) { return entries_[slot].id(); }) != kNoSlot;
}

void SearchCatalog::finish_change() {
  // A rebuild runs once stale postings outnumber live ones, say 101 against 100, and before the
  // merge, which then sorts every rebuilt token; the generation step tells cursor holders the
  // catalog changed.
  if (stale_postings_ > live_postings_) compact_postings();
  sort_new_tokens();
  ++generation_;
}

void SearchCatalog::add_postings(Slot slot, const std::vector<TokenSpan>& tokens,
                                 const std::vector<std::uint64_t>& grams) {
  Entry& entry = entries_[slot];
  const std::string_view normalized = entry.normalized();
  auto text_of = [this](std::uint32_t token) { return token_text(token); };
  for (const TokenSpan& span : tokens) {
    const std::string_view text = normalized.substr(span.offset, span.length);
    std::uint32_t token = token_index_.find(text, text_of);
    if (token == kNoSlot) {
      token = static_cast<std::uint32_t>(tokens_.size());
      // A token new to the catalog takes the next number, its text appended to token_text_ and its
      // first slot kept inline; later slots go to more.
      tokens_.push_back(Token{static_cast<std::uint32_t>(token_text_.size()), span.length, slot, {}});
      token_text_.append(text);
      token_index_.insert(token, text_of);
      new_tokens_.push_back(token);
    } else {
      tokens_[token].more.push_back(slot);
    }
  }
  for (std::uint64_t gram : grams) gram_postings_[gram].push_back(slot);
  // These counts let remove_postings mark the entry's postings stale without reading its text
  // again.
  entry.token_count = static_cast<std::uint32_t>(tokens.size());
  entry.gram_count = static_cast<std::uint32_t>(grams.size());
  live_postings_ += tokens.size() + grams.size();
}

void SearchCatalog::remove_postings(Slot slot) {
  const Entry& entry = entries_[slot];
  // Nothing leaves the lists: rank skips slots no longer live and rechecks each candidate against
  // its current text.
  std::size_t count = std::size_t{entry.token_count} + entry.gram_count;
  live_postings_ -= count;
  stale_postings_ += count;
}

void SearchCatalog::compact_postings() {
  // Token numbers are handed out afresh from live entries in slot order, and each rebuilt token
  // lands in new_tokens_ for the merge that follows.
  tokens_.clear();
  token_text_.clear();
  token_index_.clear();
  sorted_tokens_.clear();
  new_tokens_.clear();
  gram_postings_.clear();
  live_postings_ = stale_postings_ = 0;
  std::vector<TokenSpan> tokens;
  std::vector<std::uint64_t> grams;
  for (Slot slot = 0; slot < entries_.size(); ++slot) {
    if (!entries_[slot].live) continue;
    tokens.clear();
    grams.clear();
    read_tokens(entries_[slot].normalized(), tokens, grams);
    add_postings(slot, tokens, grams);
  }
}

void SearchCatalog::sort_new_tokens() {
  if (new_tokens_.empty()) return;
  auto by_text = [this](std::uint32_t a, std::uint32_t b) { return token_text(a) < token_text(b); };
  // Only new tokens are sorted, then merged in: [apple, pear] with new [zoo, banana] becomes
  // [apple, banana, pear, zoo].
  std::sort(new_tokens_.begin(), new_tokens_.end(), by_text);
  const std::size_t middle = sorted_tokens_.size();
  sorted_tokens_.insert(sorted_tokens_.end(), new_tokens_.begin(), new_tokens_.end());
  std::inplace_merge(sorted_tokens_.begin(), sorted_tokens_.begin() + static_cast<std::ptrdiff_t>(middle),
                     sorted_tokens_.end(), by_text);
  new_tokens_.clear();
}

SearchStats SearchCatalog::stats() const {
  std::shared_lock lock(mutex_);
  return SearchStats{tokens_.size(), gram_postings_.size(), live_postings_, entries_.size() - free_slots_.size()};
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
    // Tokens sharing a prefix lie together in text order, so the walk starts at the first token
    // not below the query token and stops at the first without its prefix.
    auto it = std::lower_bound(sorted_tokens_.begin(), sorted_tokens_.end(), std::string_view(token),
                               [this](std::uint32_t held, std::string_view text) { return token_text(held) < text; });
    for (; it != sorted_tokens_.end() && starts_with(token_text(*it), token); ++it) {
      found.insert(tokens_[*it].first);
      found.insert(tokens_[*it].more.begin(), tokens_[*it].more.end());
    }
    if (code_point_count(token) >= 3) {
      const std::vector<Slot>* rarest = nullptr;
      for (std::uint64_t gram : gram_keys(token)) {
        auto it = gram_postings_.find(gram);
        // A gram nobody holds means no entry contains the token, leaving only prefix candidates;
        // otherwise the smallest list suffices, as any entry containing the token holds all its
        // grams.
        if (it == gram_postings_.end()) return found;
        if (!rarest || it->second.size() < rarest->size()) rarest = &it->second;
      }
      if (rarest) found.insert(rarest->begin(), rarest->end());
    }
    return found;
  };

  // Candidates come from the first query token alone; the loop below drops entries that miss any
  // other token.
  std::unordered_set<Slot> candidates = candidates_of(query_tokens.front());
  std::vector<Ranked> ranked;
  for (Slot slot : candidates) {
    const Entry& entry = entries_[slot];
    if (!entry.live) continue;
    const std::string_view normalized = entry.normalized();
    int score = 0;
    bool matched = true;
    // Per query token: 3 for an equal token, 2 when it begins a token, 1 when three or more code
    // points occur anywhere in the text. "sav as" against "save as" scores 2 + 3 = 5.
    for (const std::string& token : query_tokens) {
      int best = 0;
      for_each_token_range(normalized, [&](std::string_view own) {
        if (own == token) best = 3;
        else if (best < 3 && starts_with(own, token)) best = 2;
      });
      if (best == 0 && code_point_count(token) >= 3 && normalized.find(token) != std::string::npos) best = 1;
      if (best == 0) {
        matched = false;
        break;
      }
      score += best;
    }
    if (!matched) continue;
    if (normalized == normalized_query) ++score;  // the whole text is what was asked for
    ranked.push_back(Ranked{score, slot});
  }
  std::sort(ranked.begin(), ranked.end(), [&](const Ranked& a, const Ranked& b) {
    // Equal scores fall back to ascending id, so the order is the same on every call.
    if (a.score != b.score) return a.score > b.score;
    return entries_[a.slot].id() < entries_[b.slot].id();
  });
  return ranked;
}

std::vector<SearchResult> SearchCatalog::search_limited(std::string_view query, std::size_t limit) const {
  std::shared_lock lock(mutex_);
  std::vector<Ranked> ranked = rank(query);
  std::vector<SearchResult> results;
  results.reserve(std::min(limit, ranked.size()));
  for (std::size_t i = 0; i < ranked.size() && i < limit; ++i) results.push_back(entries_[ranked[i].slot].result());
  return results;
}

SearchPage SearchCatalog::query_page(std::string_view query, std::optional<SearchCursor> cursor,
                                     std::size_t page_size) const {
  std::shared_lock lock(mutex_);
  std::vector<Ranked> ranked = rank(query);
  // An offset past the end gives an empty page. With 25 matches and pages of 10, offset 10 returns
  // matches 10 to 19 and a cursor at 20; offset 20 returns five and no cursor.
  std::size_t start = cursor ? std::min(cursor->offset, ranked.size()) : 0;
  std::size_t end = start + std::min(page_size, ranked.size() - start);
  SearchPage page;
  for (std::size_t i = start; i < end; ++i) page.results.push_back(entries_[ranked[i].slot].result());
  if (end < ranked.size()) page.next = SearchCursor{generation_, end};
  return page;
}

bool SearchCatalog::cursor_is_current(const SearchCursor& cursor) const {
  std::shared_lock lock(mutex_);
  // The generation moves on with each change that stored or removed something, so an older cursor
  // no longer matches.
  return cursor.generation == generation_;
}

}  // namespace orvo
