// SearchProvider: what the runtime's search asks of an application. A
// provider usually shares the application's SearchCatalog; the runtime may
// call it from any thread, so a provider shares only thread-safe state.
//
// Operations, in order: the first keeps its default and answers nothing (a
// provider's icon name); the provider's name; the number of entries; whether
// a page cursor is still current; a plain search (the provider picks the
// limit); a search with the caller's limit; one page of a query; and the
// resolution of an action address into a resource (nothing when unknown).
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/actions/resource.h"
#include "runtime/ui/search/search_catalog.h"

namespace orvo {

class SearchProvider {
 public:
  virtual ~SearchProvider() = default;

  virtual std::optional<std::string> icon_name() const { return std::nullopt; }
  virtual std::string name() const = 0;
  virtual std::size_t entry_count() const = 0;
  virtual bool cursor_is_current(const SearchCursor& cursor) const = 0;
  virtual std::vector<SearchResult> search(std::string_view query) const = 0;
  virtual std::vector<SearchResult> search_limited(std::string_view query, std::size_t limit) const = 0;
  virtual SearchPage query_page(std::string_view query, std::optional<SearchCursor> cursor,
                                std::size_t page_size) const = 0;
  virtual std::optional<Resource> resolve(const ActionAddress& address) const = 0;
};

using SearchProviderPtr = std::unique_ptr<SearchProvider>;

}  // namespace orvo
