/*
 * Keeps the added changes in a vector with a hash index into it, plus sorted heads, each author's
 * last seq and max op, and the largest counter. `add` updates all of these together; `restore`
 * seeds only heads, progress and max_op, so `index_of` reaches only changes added since.
 */
#include "crdt/change_graph.h"

#include <algorithm>
#include <cassert>

namespace crdt {

std::optional<std::size_t> ChangeGraph::index_of(const ChangeHash& hash) const {
  auto it = index_.find(hash);
  if (it == index_.end()) return std::nullopt;
  return it->second;
}

ChangeGraph::ActorProgress ChangeGraph::progress(const ActorId& actor) const {
  auto it = actors_.find(actor);
  // An actor with no change yet reads as seq 0, so its first change must be seq 1.
  return it == actors_.end() ? ActorProgress{} : it->second;
}

void ChangeGraph::add(ChangePtr change) {
  assert(!contains(change->hash) && "a change is added to a history once");
  // Heads stay sorted, so a binary search finds each dependency that was a head and drops it.
  for (const ChangeHash& dep : change->deps) {
    auto it = std::lower_bound(heads_.begin(), heads_.end(), dep);
    if (it != heads_.end() && *it == dep) heads_.erase(it);
  }
  heads_.insert(std::lower_bound(heads_.begin(), heads_.end(), change->hash), change->hash);
  actors_[change->author()] = ActorProgress{change->seq, change->max_op()};
  max_op_ = std::max(max_op_, change->max_op());
  // The index counts positions in `changes_` only, not the restored base.
  index_.emplace(change->hash, static_cast<std::uint32_t>(changes_.size()));
  changes_.push_back(std::move(change));
}

std::vector<std::pair<ActorId, ChangeGraph::ActorProgress>> ChangeGraph::authors() const {
  std::vector<std::pair<ActorId, ActorProgress>> out(actors_.begin(), actors_.end());
  // The map's order is unspecified, so the list is sorted.
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return out;
}

void ChangeGraph::restore(std::size_t base, Heads heads,
                          const std::vector<std::pair<ActorId, ActorProgress>>& authors) {
  assert(size() == 0 && "only an empty graph is restored");
  base_ = base;
  heads_ = std::move(heads);
  for (const auto& [actor, progress] : authors) {
    actors_[actor] = progress;
    max_op_ = std::max(max_op_, progress.max_op);
  }
}

}  // namespace crdt
