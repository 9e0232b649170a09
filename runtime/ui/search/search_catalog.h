// SearchCatalog: a named, thread-safe searchable index of SearchResults, kept
// by an application and read by the runtime's search.
//
// Entries are stored under an id with a search text. The text is normalized
// (case folded, runs of white space made one space) and indexed by its
// tokens (runs of letters and digits) and by the three-character grams of
// those tokens. A query matches an entry when each of its tokens is a token
// of the entry, a prefix of one, or (three characters or more) a substring
// of its text; results are ranked by how closely they matched (exact token,
// prefix, substring, and best of all the whole text), then by id, and read whole (`search_limited`) or page
// by page (`query_page`). Search texts may hold any characters, U+0000
// included (applications use it to separate fields): every function here
// takes explicit lengths and never stops at a NUL.
//
// Threads: every member locks the catalog itself (a reader-writer lock:
// queries share it, changes take it alone), so one catalog may be written on
// the main thread while other threads query it. A batch (`upsert_many`,
// `remove_many`) reads its texts before it takes the lock and then holds it
// once for the whole batch. A page cursor stays current
// while the catalog does not change. Nothing fails: bytes that are not UTF-8
// are read as U+FFFD.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "runtime/actions/resource.h"

namespace orvo {

struct SearchResult {
  std::string id;
  std::string category;
  std::string title;
  std::optional<std::string> subtitle;
  // U+0001 "action" U+001F and ActionAddress::encode of the target; see
  // target_for_address.
  std::string target;

  static std::string target_for_address(const ActionAddress& address);
  std::optional<ActionAddress> action_address() const;
  friend bool operator==(const SearchResult&, const SearchResult&) = default;
};

struct SearchStats {
  std::size_t tokens = 0;    // distinct tokens in the posting lists
  std::size_t grams = 0;     // distinct grams in the posting lists
  std::size_t postings = 0;  // live token and gram postings
  std::size_t entries = 0;   // entries stored
};

struct SearchCursor {
  std::uint64_t generation = 0;
  std::size_t offset = 0;
  friend bool operator==(const SearchCursor&, const SearchCursor&) = default;
};

struct SearchPage {
  std::vector<SearchResult> results;
  std::optional<SearchCursor> next;  // none on the last page
};

std::string normalize_search_text(std::string_view text);
// Distinct tokens of a normalized text, in order of first appearance.
std::vector<std::string> index_tokens(std::string_view normalized);
// Distinct three-character grams of those tokens.
std::vector<std::string> index_grams(std::string_view normalized);

// One entry of a batch: what upsert takes.
struct SearchUpsert {
  std::string id;
  std::string search_text;
  SearchResult entry;
};

class SearchCatalog {
 public:
  explicit SearchCatalog(std::string name) : name_(std::move(name)) {}
  SearchCatalog(const SearchCatalog&) = delete;
  SearchCatalog& operator=(const SearchCatalog&) = delete;

  const std::string& name() const { return name_; }

  // Stores `entry` under `id`; an entry whose normalized text and record are
  // both unchanged is left as it is (answers false). Answers true when stored.
  bool upsert(std::string_view id, std::string_view search_text, SearchResult entry);
  // upsert of each, in order; answers how many were stored.
  std::size_t upsert_many(std::vector<SearchUpsert> batch);
  // Removes the entry and its postings; false when there was none.
  bool remove(std::string_view id);
  // remove of each; answers how many there were.
  std::size_t remove_many(const std::vector<std::string>& ids);
  bool contains(std::string_view id) const;

  SearchStats stats() const;
  std::vector<SearchResult> search_limited(std::string_view query, std::size_t limit) const;
  // The page at `cursor` (the first page without one); a cursor from an
  // older generation starts again at its offset in the current results.
  SearchPage query_page(std::string_view query, std::optional<SearchCursor> cursor, std::size_t page_size) const;
  bool cursor_is_current(const SearchCursor& cursor) const;

 private:
  using Slot = std::uint32_t;
  static constexpr Slot kNoSlot = 0xffffffffu;
  // A token as a byte range of the entry's normalized text: tokens are runs
  // of that text, so they need no text of their own.
  struct TokenSpan {
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
  };
  // What an entry's text gives, read before the lock is taken.
  struct Prepared {
    std::string normalized;
    std::vector<TokenSpan> tokens;
    std::vector<std::uint64_t> grams;  // three code points packed, see gram_keys
  };
  // An entry keeps its id, normalized text and record in one string, field
  // after field, so storing it takes one allocation; its tokens and grams
  // are read again from the text when they are needed, and only their
  // numbers are kept (to count its postings).
  struct Entry {
    std::string fields;
    std::uint32_t id_size = 0, normalized_size = 0, category_size = 0, title_size = 0, subtitle_size = 0;
    std::uint32_t token_count = 0, gram_count = 0;
    bool has_subtitle = false;
    // The target is the "open" action of the entry's own id (as it is for
    // most entries), kept as this flag and not as text.
    bool target_opens_id = false;
    bool live = false;
    std::string_view field(std::size_t at, std::size_t size) const { return std::string_view(fields).substr(at, size); }
    std::string_view id() const { return field(0, id_size); }
    std::string_view normalized() const { return field(id_size, normalized_size); }
    std::string_view category() const { return field(id_size + normalized_size, category_size); }
    std::string_view title() const { return field(id_size + normalized_size + category_size, title_size); }
    std::string_view subtitle() const {
      return field(id_size + normalized_size + category_size + title_size, subtitle_size);
    }
    std::string_view stored_target() const {
      return std::string_view(fields).substr(id_size + normalized_size + category_size + title_size + subtitle_size);
    }
    bool holds(std::string_view text, const SearchResult& result) const;
    SearchResult result() const;
  };
  // A distinct token: its text in `token_text_` and its postings, the first
  // kept in place (most tokens, a cell's address or a number, have one).
  struct Token {
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
    Slot first = kNoSlot;
    std::vector<Slot> more;
  };
  // An open-addressed table of numbers (slots or tokens) found by the text
  // each names; it holds no text of its own.
  class TextIndex {
   public:
    template <class TextOf>
    std::uint32_t find(std::string_view text, TextOf text_of) const;
    template <class TextOf>
    void insert(std::uint32_t value, TextOf text_of);  // `value`'s text is not in the table yet
    template <class TextOf>
    void erase(std::string_view text, TextOf text_of);
    void clear() { cells_.clear(), count_ = 0; }

   private:
    std::vector<std::uint32_t> cells_;  // kNoSlot when empty; a power of two long
    std::size_t count_ = 0;
  };
  struct Ranked {
    int score;
    Slot slot;
  };
  static Prepared prepare(std::string_view search_text);
  static void read_tokens(std::string_view normalized, std::vector<TokenSpan>& tokens,
                          std::vector<std::uint64_t>& grams);
  // The caller holds the lock alone; true when stored.
  bool upsert_locked(std::string id, Prepared prepared, SearchResult entry);
  bool remove_locked(std::string_view id);
  // Ends a change made under the lock: sorts the tokens it added, compacts
  // the postings when they are mostly stale, and moves the generation on.
  void finish_change();
  // Postings are append-only lists: dropping an entry's postings only counts
  // them as stale (queries check every candidate against its entry), and the
  // lists are rebuilt once stale postings outnumber live ones.
  void remove_postings(Slot slot);
  void add_postings(Slot slot, const std::vector<TokenSpan>& tokens, const std::vector<std::uint64_t>& grams);
  void compact_postings();
  void sort_new_tokens();
  std::string_view token_text(std::uint32_t token) const {
    return std::string_view(token_text_).substr(tokens_[token].offset, tokens_[token].length);
  }
  // Matching entries, best first; the caller holds the lock.
  std::vector<Ranked> rank(std::string_view query) const;

  std::string name_;
  mutable std::shared_mutex mutex_;
  std::uint64_t generation_ = 0;
  std::vector<Entry> entries_;
  std::vector<Slot> free_slots_;
  TextIndex by_id_;  // slots by their entries' ids
  std::vector<Token> tokens_;
  std::string token_text_;  // every distinct token's text, back to back
  TextIndex token_index_;   // tokens by text
  // Tokens in text order (for prefixes), and those added since they were
  // last sorted, which join them when a change ends.
  std::vector<std::uint32_t> sorted_tokens_;
  std::vector<std::uint32_t> new_tokens_;
  std::unordered_map<std::uint64_t, std::vector<Slot>> gram_postings_;
  std::size_t live_postings_ = 0;
  std::size_t stale_postings_ = 0;
};

}  // namespace orvo
