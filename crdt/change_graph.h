// The change graph: a document's history as changes in causal order, with
// the heads, each actor's progress and the largest operation counter.
// Internal to the library.
//
// Copying a graph copies pointers to the shared, immutable changes. `add`
// trusts its caller to have checked the change (see document.cpp); the graph
// itself never fails.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <unordered_map>
#include <vector>

#include "crdt/change.h"

namespace crdt {

class ChangeGraph {
 public:
  struct ActorProgress {
    std::uint64_t seq = 0;     // of the actor's last change
    std::uint64_t max_op = 0;  // of the actor's last change
  };

  // The changes held, in causal order; after `restore`, only those added
  // since.
  const std::vector<ChangePtr>& changes() const { return changes_; }
  // Every change of the history, held or not.
  std::size_t size() const { return base_ + changes_.size(); }
  // The changes known only by the summary given to `restore`.
  std::size_t base_size() const { return base_; }
  const Heads& heads() const { return heads_; }
  std::uint64_t max_op() const { return max_op_; }
  bool contains(const ChangeHash& hash) const { return index_.count(hash) != 0; }
  std::optional<std::size_t> index_of(const ChangeHash& hash) const;
  ActorProgress progress(const ActorId& actor) const;

  void add(ChangePtr change);

  // Each author of the history with its progress, ascending by actor.
  std::vector<std::pair<ActorId, ActorProgress>> authors() const;

  // Makes this empty graph a history of `base` changes that are not held,
  // known by their heads and their authors' progress (a document opened
  // from its saved state). Changes added later build on it as usual; only
  // `contains` and `index_of` know nothing of the base.
  void restore(std::size_t base, Heads heads, const std::vector<std::pair<ActorId, ActorProgress>>& authors);

 private:
  std::vector<ChangePtr> changes_;  // every dependency before its dependents
  std::unordered_map<ChangeHash, std::uint32_t, ChangeHashHash> index_;
  std::unordered_map<ActorId, ActorProgress, ActorIdHash> actors_;
  Heads heads_;
  std::uint64_t max_op_ = 0;
  std::size_t base_ = 0;
};

}  // namespace crdt
