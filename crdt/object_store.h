// The object store: the current state of every map and list of a document,
// as the visible values under each key and each list element. Internal to
// the library.
//
// Ids here are document-local: `OpId::actor` indexes the store's own actor
// table, which only ever grows (a fork keeps its parent's table as a
// prefix). The state is a pure function of the set of operations applied,
// provided they arrive in causal order: a put or delete removes exactly the
// values it names as predecessors, so concurrent values stay side by side,
// ordered winner first by (counter, actor bytes) descending.
//
// An object is removed with the value that holds it: when a put or delete
// supersedes a value that is an object (or deletes the list element holding
// it), that object and every object inside it can never be reached again
// (values never come back), so their contents are dropped and only their id
// and kind stay known. Later operations aimed at them (from copies that had
// not seen the removal) are accepted and change nothing.
//
// Objects are shared copy-on-write, in chunks: copying a store copies one
// pointer per chunk of 256 objects (and the per-actor id index). A store
// writes in place only the parts (chunks, objects, map leaves) stamped with
// its own mark; `renew_owner` replaces the mark, and a document renews it on
// both sides of a fork, so the first write to a part made before the fork
// copies that part (one chunk of pointers, one object, one leaf; see
// key_map.h) and a part shared with another copy is never written. A copy may
// therefore move to another thread while the original goes on writing.
// Preconditions of the writes (target exists and is of the right kind) are
// asserted; the document checks them first.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "crdt/ids.h"
#include "crdt/key_map.h"
#include "crdt/op.h"

namespace crdt {

struct MapObject {
  KeyMap entries;  // keys with at least one value
};

struct ListElement {
  ElemId id;
  Slot values;  // empty once deleted; the element stays to order later inserts
};

// Meant for short lists (a workbook's sheets): positions are found by a scan.
struct ListObject {
  std::vector<ListElement> elements;  // in list order, deleted ones included
  std::size_t visible = 0;
};

struct Object {
  std::variant<MapObject, ListObject> body;
  Owner owner = 0;
  // Where the value holding the object stands: the map or list that holds
  // it, and the map key (empty in a list). Values never move, so this holds
  // for as long as the object lives. The root has none (counter 0).
  OpId parent{};
  std::string key;
  ObjType type() const { return body.index() == 0 ? ObjType::Map : ObjType::List; }
};

class ObjectStore {
 public:
  ObjectStore();

  // A new mark: from now on every part made so far is copied before it is
  // written. Called on both sides of a copy.
  void renew_owner();
  Owner owner() const { return owner_; }

  std::uint32_t intern_actor(const ActorId& actor);
  std::optional<std::uint32_t> find_actor(const ActorId& actor) const;
  const ActorId& actor(std::uint32_t index) const { return actors_[index]; }
  std::size_t actor_count() const { return actors_.size(); }

  // The total order of operations: counter first, then actor bytes.
  bool greater(OpId a, OpId b) const;

  std::optional<OpId> resolve(const ObjId& obj) const;  // only a live object
  const Object* lookup(const ObjId& obj) const;          // only a live object
  ObjId external(OpId obj) const;
  const Object* find(OpId obj) const;                    // only a live object
  // `find` for many ids at once (null for any not live), walking each
  // actor's index in order rather than searching it per id.
  void find_all(std::span<const OpId> ids, std::span<const Object*> out) const;
  std::optional<ObjType> kind(OpId obj) const;          // live or removed
  bool is_live(OpId obj) const { return find(obj) != nullptr; }
  std::size_t object_count() const { return object_count_; }

  void put(OpId obj, std::string_view key, OpId id, const OpValue& value,
           std::span<const OpId> pred);
  void delete_key(OpId obj, std::string_view key, std::span<const OpId> pred);
  // Filling the live map `obj`, which holds no keys, with many new maps in
  // two steps: `create_held_map` makes each map `id` as `put` would, held
  // under `key`, without adding the key yet (so ids are made in ascending
  // order), then `add_held_maps` adds every key at once. `keys` are the
  // same pairs, sorted by key and distinct.
  void create_held_map(OpId obj, std::string_view key, OpId id);
  // (Not `add_keys` below: that takes every new key with its slot as one
  // list, and for a whole sheet's maps that list is tens of megabytes of
  // fresh memory, which a sheet copy paid for in page faults.)
  void add_held_maps(OpId obj, std::span<const std::pair<std::string_view, OpId>> keys);
  void insert(OpId list, ElemId after, OpId id, const OpValue& value);
  void delete_elem(OpId list, ElemId elem, std::span<const OpId> pred);

  // Many new keys of map `obj` at once (a document's key batch): `put` and
  // `delete_key` into a slot held aside for a key the map does not hold,
  // then `add_keys` adds the slots that hold values, in one merge. The
  // state is the one the same puts and deletes on the map would give.
  void put_aside(OpId obj, Slot& slot, std::string_view key, OpId id, const OpValue& value,
                 std::span<const OpId> pred);
  void delete_aside(Slot& slot, std::span<const OpId> pred) { remove_pred(slot, pred); }
  // `items` ascending, none held by the map yet, none empty.
  void add_keys(OpId obj, KeyMap::Items items);

  // Building a store from a saved image (state_image.cpp): the actors first
  // (`intern_actor`), then each live object, then `finish_restore`. Nothing
  // is checked here; the image reader checks what it reads.
  Object& restored_root() { return *chunks_[0]->objects[0]; }
  Object& restore_object(OpId id, ObjType type, OpId parent, std::string_view key);
  // Orders the id index; false when two objects share an id.
  bool finish_restore();

  static const ListElement* element_at(const ListObject& list, std::size_t index);
  static const ListElement* find_element(const ListObject& list, ElemId elem);
  // The element after which an insert lands at visible position `index`.
  static ElemId insert_reference(const ListObject& list, std::size_t index);

 private:
  static constexpr std::size_t kChunk = 256;
  struct Chunk {
    std::vector<std::shared_ptr<Object>> objects;
    Owner owner = 0;
  };
  struct IndexEntry {
    std::uint64_t counter;
    std::uint32_t object;
    ObjType type;
  };

  const IndexEntry* entry_of(OpId obj) const;
  Object* mutate(OpId obj);  // null when removed
  void remove_pred(Slot& slot, std::span<const OpId> pred);
  void add_entry(Slot& slot, OpId id, const OpValue& value, OpId parent, std::string_view key);
  void create_object(OpId id, ObjType type, bool live, OpId parent, std::string_view key);
  void drop(OpId obj);  // removes the object and everything inside it

  Owner owner_ = 0;
  std::vector<std::shared_ptr<Chunk>> chunks_;  // object 0 is the root map
  std::size_t object_count_ = 0;
  // Per actor, the objects it created, ascending by counter.
  std::vector<std::vector<IndexEntry>> index_;
  std::vector<ActorId> actors_;
  std::unordered_map<ActorId, std::uint32_t, ActorIdHash> actor_index_;
  std::vector<OpId> drop_work_;  // reused by `drop`, empty between calls
};

}  // namespace crdt
