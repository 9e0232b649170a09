// crdt::Document: a CRDT document of nested maps, lists and scalars with its
// full change history; the one header a user of the library needs.
//
// Model. The root is a map (`kRoot`). A map key or a list element holds a
// scalar (`Scalar`) or a nested map or list, named by its `ObjId`. Copies of a
// document (forks, or loads of one saved file) change independently and merge
// back: concurrent puts to one key are all kept, the winner first (the
// greatest operation id: Lamport counter, then actor bytes), in the same order
// on every copy; a put or delete supersedes only the values it has seen;
// concurrent list inserts are all kept in one deterministic order; deleted
// elements never come back. Reads return the state; `heads` names it.
//
// Removal. A map or list lives as long as the value that holds it: once that
// value is superseded (its key overwritten or deleted, its list element
// deleted), the object and everything inside it are gone from the state:
// `object_type` answers nothing, reads find nothing and writes to it fail.
// Read what you need from an object before removing it. Writes that another
// copy made into it concurrently still merge (and change nothing visible).
//
// Transactions. Every write goes into the open local transaction, which the
// first write opens. It is committed, as one change of the history, by
// `commit`, and implicitly by `heads`, `save`, `fork` and `merge` (which is
// why those are not const). Reads of values never commit and never change the
// heads, and they see the open transaction's writes. So a batch of writes
// (one user action) becomes one change as long as the caller reads no heads
// in between; it should call `commit` (or `heads`) when the action ends.
//
// Ownership and threads. A document is a plain value owned by one thread at
// a time; it is movable and copyable only through `fork`. `fork` is cheap (it
// shares the immutable history and copies the state copy-on-write) and the
// fork may be handed to another thread while the original goes on.
//
// Opening. `load` checks a saved document whole: it replays the history.
// `open` answers at once with the document as its saved state image holds
// it, and a `HistoryCheck` that replays and compares the history later, on
// any thread; `attach` then joins the checked history to the document (and
// to the writes made since). Until then the document reads, writes, forks
// and saves as usual (a save carries the unchecked history along as it was
// read), but `merge` checks the history first, on the caller's thread.
//
// Failure. Expected failures (bytes that do not load, a merge that cannot be
// completed, a write aimed at an object that does not exist or is of the
// other kind, or at a list index past the end) return `Error` with a message
// through `orvo::Expected`; a failed call changes nothing. Reads are
// forgiving: a missing object, key or index, or an object of the other kind,
// reads as absent (nothing, no keys, length 0). Nothing throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "crdt/change_graph.h"
#include "crdt/error.h"
#include "crdt/ids.h"
#include "crdt/object_store.h"
#include "crdt/value.h"
#include "runtime/base/result.h"

namespace crdt {

// The file extension of a saved document, without the dot.
inline constexpr std::string_view kFileExtension = "orcd";

struct Opened;
struct Touched;
class HistoryCheck;
class VerifiedHistory;
class ReplacedState;
struct PendingHistory;
struct FileParts;
struct SaveCache;
struct SavedSegment;

class Document {
  struct KeyBatch;  // a `write_keys` under way

 public:
  // An empty document (no history, empty heads) with a random actor.
  Document();
  explicit Document(const ActorId& actor);

  Document(Document&&) noexcept = default;
  Document& operator=(Document&&) noexcept = default;

  const ActorId& actor() const { return actor_; }

  // --- reads (never commit, never fail) ----------------------------------

  // The current value (the winner) under `key` of map `obj`.
  std::optional<Value> get(const ObjId& obj, std::string_view key) const;
  // Every concurrent value under `key`, winner first; empty when none.
  std::vector<Value> get_all(const ObjId& obj, std::string_view key) const;
  // The value at position `index` of list `obj` (deleted elements skipped).
  std::optional<Value> get_at(const ObjId& obj, std::size_t index) const;
  // The keys of map `obj` that hold a value, in ascending byte order.
  std::vector<std::string> keys(const ObjId& obj) const;
  // Every key of map `obj` with its current value, in ascending key order:
  // the same as `keys` then `get` for each, in one pass.
  std::vector<std::pair<std::string, Value>> entries(const ObjId& obj) const;
  // Calls f(key, value) for every key of map `obj` with its current value,
  // in ascending key order: what `entries` lists, without building the list.
  // The key lives for the call only; `f` must not write to the document.
  template <class F>
  void for_each_entry(const ObjId& obj, F&& f) const {
    const Object* object = store_.lookup(obj);
    const MapObject* map = object ? std::get_if<MapObject>(&object->body) : nullptr;
    if (!map) return;
    map->entries.for_each([&](const std::string& key, const Slot& slot) { f(std::string_view(key), value_of(slot.front())); });
  }
  // The number of elements of list `obj` (or keys of map `obj`).
  std::size_t length(const ObjId& obj) const;
  // The kind of `obj`, or nothing when this document has no such object.
  std::optional<ObjType> object_type(const ObjId& obj) const;
  // Where the live object `obj` is held: the map (or list) holding it and
  // its key there (empty in a list); nothing for the root or an object that
  // is not live.
  std::optional<std::pair<ObjId, std::string>> parent(const ObjId& obj) const;

  // --- writes (into the open transaction) --------------------------------

  orvo::Expected<void, Error> put(const ObjId& map, std::string_view key, Scalar value);
  // Puts a new empty map or list under `key` and returns its id.
  orvo::Expected<ObjId, Error> put_object(const ObjId& map, std::string_view key, ObjType type);
  // The map that wins under `key`, or, when the winner is anything else or
  // there is none, a new empty map put there (as `put_object` puts it): one
  // lookup of the key where `get` then `put_object` take two.
  orvo::Expected<ObjId, Error> ensure_map(const ObjId& map, std::string_view key);
  // One new map for `put_maps`: its key, and the value of its one field.
  struct NewMap {
    std::string key;
    Scalar value;
  };
  // Puts a new map under each key of `maps` in turn, each holding `field`
  // set to its value: the same operations, in the same order, as
  // `put_object` and then `put` for each would make, so the history is the
  // same either way. Meant for filling a map that holds no keys yet (a copy
  // of a sheet): then, with distinct keys, the keys enter the map in one
  // pass in key order instead of one search and one shift each. Answers the
  // new maps' ids in the order of `maps`; fails, changing nothing, when
  // `map` is not a map.
  orvo::Expected<std::vector<ObjId>, Error> put_maps(const ObjId& map, std::string_view field,
                                                     std::span<const NewMap> maps);
  // Inserts a scalar, or a new empty object, at `index` (0 ..= length).
  orvo::Expected<void, Error> insert(const ObjId& list, std::size_t index, Scalar value);
  orvo::Expected<ObjId, Error> insert_object(const ObjId& list, std::size_t index, ObjType type);
  // Removes every value this document sees under `key` (a missing key is
  // still recorded as a delete).
  orvo::Expected<void, Error> remove(const ObjId& map, std::string_view key);
  orvo::Expected<void, Error> remove_at(const ObjId& list, std::size_t index);

  // --- many keys of one map ----------------------------------------------

  // What `write_keys` lends its callback for one key of the map: the writes
  // `ensure_map`, `put` and `remove` would make on the map and on the map
  // under that key.
  class KeyWriter {
   public:
    // The map that wins under the key, if any.
    std::optional<ObjId> map() const;
    // As `ensure_map` of the key.
    ObjId ensure_map();
    // As `put` of `field` into the map `ensure_map` answers.
    void put(std::string_view field, Scalar value);
    // As `remove` of the key.
    void remove();

   private:
    friend class Document;
    KeyWriter(Document& doc, KeyBatch& batch, std::uint32_t key) : doc_(doc), batch_(batch), key_(key) {}
    Document& doc_;
    KeyBatch& batch_;
    std::uint32_t key_;  // the key's index among the batch's distinct keys
  };

  // Calls `write(i, writer)` for each of `keys` in order, `writer` writing
  // under `keys[i]` of map `map`. The history records exactly the writes
  // the same calls of `ensure_map`, `put` and `remove` would, in the same
  // order, and the state ends the same; but the keys new to the map join it
  // in one sorted merge at the end, and a key's map is found once. Keys may
  // repeat and come in any order. Until it returns, `map` itself must not be
  // read or written but through the writers (the maps under its keys may).
  // Fails, writing nothing, when `map` is not a live map.
  template <class Write>
  orvo::Expected<void, Error> write_keys(const ObjId& map, std::span<const std::string> keys, Write&& write);

  // --- history -----------------------------------------------------------

  // Closes the open transaction as one change; nothing when it is empty.
  void commit();
  // The heads after committing; empty for a document without history. The
  // reference stays valid until the next write, commit, merge or load.
  const Heads& heads();
  // The number of changes in the history (after committing).
  std::size_t change_count();

  // What the changes made since `before` (the heads this document had
  // earlier, or any heads it holds) wrote to: every map key and list that an
  // operation of a change not among `before` and its ancestors aimed at,
  // ascending, without repeats; empty when nothing changed. Time in
  // proportion to those changes and the history between. Nothing when
  // `before` names a change this document does not hold (or the history
  // between is not held, as before an opened document's history is
  // attached). Commits first.
  std::optional<std::vector<Touched>> touched_since(const Heads& before);

  // An independent copy with the whole history and a new random actor (or
  // `actor`, which must not have written to this history or any copy of it).
  Document fork();
  Document fork(const ActorId& actor);

  // Adds every change of `other` that this document lacks (committing both
  // first). Commutative, associative and idempotent. All or nothing: when
  // `other` holds a change that cannot apply here, this document is left
  // exactly as it was.
  orvo::Expected<void, Error> merge(Document& other);

  // The whole history and the current state as bytes (format in
  // crdt/file_format.h). Parts of the history saved (or loaded) before by
  // this document or a fork of it are copied, not encoded again.
  std::vector<std::uint8_t> save();
  // A document from saved bytes, with a new random actor; the bytes are
  // checked whole, and a damaged file is an error, never a partial document.
  static orvo::Expected<Document, Error> load(std::span<const std::uint8_t> bytes);
  // A document opened from the saved state, its history to be checked (see
  // Opening above); the bytes themselves are checked as far as the state
  // goes. A file without a state image (format 1) is loaded whole, without
  // a check to run.
  //
  // A file of the current version keeps a check on each section: one whose
  // image passes and whose history does not opens from the image, with
  // `Opened::damaged_history` set (an image that takes its values from the
  // history finds them in segments that pass, or that one flipped bit put
  // right; a header with one flipped bit put right counts as damage to the
  // history too); one whose history passes and whose image does not is
  // rebuilt from the history; a file with neither is refused.
  // A file without checks (versions 2 and 3) is loaded whole, as `load`
  // loads it: only the replay tells its damage from what was saved.
  static orvo::Expected<Opened, Error> open(std::span<const std::uint8_t> bytes);
  // Joins a history checked by the `HistoryCheck` of this document's `open`
  // (or of a fork's): fails, changing nothing, for any other.
  orvo::Expected<void, Error> attach(VerifiedHistory history);
  // As `attach`, handing back the state the document held until now (as
  // opened from the image), for the caller to free on a thread where it
  // costs nothing: freeing it takes time in proportion to the document.
  orvo::Expected<ReplacedState, Error> attach_replacing(VerifiedHistory history);
  // The document was opened and its history is not attached yet.
  bool history_pending() const { return pending_ != nullptr; }

 private:
  friend class HistoryCheck;

  struct Transaction {
    std::uint64_t start_op = 0;
    std::uint64_t op_count = 0;
    std::string ops;                          // encoded as in a change
    std::vector<ActorId> actors;              // the change's actor table
    std::vector<std::uint32_t> local_actor;   // store actor index -> table index + 1
  };

  Document(const Document&) = default;  // through fork only

  struct KeyBatchEnd {
    void operator()(KeyBatch* batch) const;
  };
  using KeyBatchPtr = std::unique_ptr<KeyBatch, KeyBatchEnd>;
  orvo::Expected<KeyBatchPtr, Error> begin_keys(const ObjId& map, std::span<const std::string> keys);
  void finish_keys(KeyBatch& batch);
  static std::uint32_t key_index(const KeyBatch& batch, std::size_t i);
  // The writes of a key batch (see KeyWriter), by the key's distinct index.
  OpId ensure_key_map(KeyBatch& batch, std::uint32_t key);
  std::optional<OpId> key_map(const KeyBatch& batch, std::uint32_t key) const;
  void remove_key(KeyBatch& batch, std::uint32_t key);
  // A put into map `obj`, known to be live.
  void put_in(OpId obj, std::string_view key, Scalar value);

  // Adds `changes` (not in the history yet, causal order): first checks
  // them (`check_change`), then applies them (`apply_checked`). Atomic: all
  // are checked before any is applied, so a failure changes nothing.
  // Progressive: each change is checked and applied before the next is
  // checked (a fresh document being loaded, dropped on failure), so nothing
  // of a long history is kept aside but the change at hand.
  enum class Integration { Atomic, Progressive };
  orvo::Expected<void, Error> integrate(const std::vector<ChangePtr>& changes, Integration mode);
  // What the changes checked so far and not applied yet bring: the check of
  // the next change reads it beside the document.
  struct CheckedBatch;
  // Checks one change against the document and the batch before it: its
  // dependencies, its place in its author's sequence, its counters and
  // every object and element its ops name. Changes nothing but `batch`;
  // with `keep_ops`, also leaves the change's ops there, in document ids.
  orvo::Expected<void, Error> check_change(const ChangePtr& change, CheckedBatch& batch, bool keep_ops) const;
  // Applies checked changes: interns the batch's new actors, then applies
  // each change (from the kept ops when it has them) and adds it to the
  // history. Cannot fail.
  void apply_checked(std::span<const ChangePtr> changes, CheckedBatch& batch);
  void apply_change(const Change& change);
  void apply_op(const Op& op, OpId own, OpId obj, OpId elem, std::span<const OpId> pred);
  // `load` of a file already split.
  static orvo::Expected<Document, Error> load_parts(FileParts&& parts, std::span<const std::uint8_t> bytes);
  // A document of the history in these segment blocks alone (their image
  // failed its check).
  static orvo::Expected<Document, Error> from_history(std::span<const std::span<const std::uint8_t>> blocks);
  // Checks and attaches a pending history here and now.
  orvo::Expected<void, Error> check_history();
  // The saved segments of the whole (attached) history, reusing those of
  // the save cache that still fit.
  std::vector<std::shared_ptr<const SavedSegment>> history_segments();

  Value value_of(const Entry& entry) const;

  // Local writes. A write finds its object once (`target`) and reads what
  // it supersedes from that object.
  struct Target {
    OpId id;
    const Object* object = nullptr;
  };
  orvo::Expected<Target, Error> target(const ObjId& obj, ObjType type) const;
  OpId next_op_id();
  OpId to_change_local(OpId id);
  void record(OpAction action, OpId obj, std::string_view key, ElemId elem, const OpValue& value,
              std::vector<OpId>& pred);

  ActorId actor_;
  std::uint32_t self_ = 0;  // the actor's index in the store
  ChangeGraph graph_;
  ObjectStore store_;
  Transaction txn_;
  std::shared_ptr<const PendingHistory> pending_;  // opened, not yet checked
  std::shared_ptr<SaveCache> saved_;               // shared with forks
};

template <class Write>
orvo::Expected<void, Error> Document::write_keys(const ObjId& map, std::span<const std::string> keys,
                                                 Write&& write) {
  auto batch = begin_keys(map, keys);
  if (!batch) return orvo::unexpected(std::move(batch.error()));
  for (std::size_t i = 0; i < keys.size(); ++i) {
    KeyWriter writer(*this, **batch, key_index(**batch, i));
    write(i, writer);
  }
  finish_keys(**batch);
  return {};
}

// The history of an opened document, checked: what `attach` joins.
class VerifiedHistory {
 public:
  VerifiedHistory(VerifiedHistory&&) noexcept = default;
  VerifiedHistory& operator=(VerifiedHistory&&) noexcept = default;

 private:
  friend class Document;
  friend class HistoryCheck;
  VerifiedHistory() = default;
  std::shared_ptr<const PendingHistory> of_;
  ChangeGraph graph_;
  ObjectStore store_;
  std::vector<std::shared_ptr<const SavedSegment>> segments_;
};

// What `attach_replacing` took out of a document: the state it was opened
// with and the history it was opened from. Owned, movable to any thread,
// only to be destroyed.
class ReplacedState {
 public:
  ReplacedState(ReplacedState&&) noexcept = default;
  ReplacedState& operator=(ReplacedState&&) noexcept = default;

 private:
  friend class Document;
  ReplacedState() = default;
  std::shared_ptr<const PendingHistory> pending_;
  ChangeGraph graph_;
  ObjectStore store_;
};

// The check of an opened document's history; a plain value that may move to
// another thread.
class HistoryCheck {
 public:
  // Decodes and replays the history and compares the state it gives, byte
  // for byte, with the image the document opened from; time in proportion
  // to the history. Errors read "damaged document: ...".
  orvo::Expected<VerifiedHistory, Error> run() const;

 private:
  friend class Document;
  explicit HistoryCheck(std::shared_ptr<const PendingHistory> pending) : pending_(std::move(pending)) {}
  std::shared_ptr<const PendingHistory> pending_;
};

// A map key (`key`), or a list (`list`, `key` empty), written to.
struct Touched {
  ObjId obj;
  std::string key;
  bool list = false;
  auto operator<=>(const Touched&) const = default;
};

struct Opened {
  Document document;
  std::optional<HistoryCheck> check;  // none when the history was checked already
  // Set when the history failed its check while the image passed: the
  // document holds what was saved, to be read, and its check fails at once
  // with this text (so it merges with nothing).
  std::optional<std::string> damaged_history;
};

// Fills `into` from `offset` of a saved file, or answers why it could not.
using ReadAt = std::function<orvo::Expected<void, std::string>(std::uint64_t offset, std::span<std::uint8_t> into)>;
// The bytes of a saved document of `size` bytes, for `open` or `load`, read
// through `read_at` once its header and every size that it and its blocks
// declare have been checked against `size`: a file whose framing does not
// fill it exactly is refused, having read little more than its framing. An
// error of `read_at` comes back as the error's text.
orvo::Expected<std::vector<std::uint8_t>, Error> read_saved(std::uint64_t size, const ReadAt& read_at);

}  // namespace crdt
