/*
 * Holds the current state of a document's maps and lists, addressed by operation id through a
 * per-actor index of entries sorted by counter, each naming an object number and its kind. Objects
 * sit as shared pointers in chunks of 256, so object number n is place n % 256 of chunk n / 256;
 * this holds because a new chunk is added only when the last one is full. Every write goes through
 * `mutate`, which finds the object, returns null for a removed one, and makes the chunk and then
 * the object this store's own before they are changed. Puts, deletes and inserts first remove the
 * predecessor values from a slot, dropping any objects among them with everything they contain.
 * They then add the new value in winner-first order, creating its object when the value is one. A
 * restore appends index entries unordered, and `finish_restore` sorts them afterwards.
 */
#include "crdt/object_store.h"

#include <openssl/rand.h>

#include <algorithm>
#include <cassert>
#include <random>
#include <utility>

namespace crdt {

namespace {

// Fills the mark with bytes from OpenSSL's RAND_bytes; if that call fails, two random_device draws
// are combined instead, one of them shifted up by 32 bits.
Owner random_owner() {
  Owner mark = 0;
  if (RAND_bytes(reinterpret_cast<unsigned char*>(&mark), sizeof mark) != 1) {
    std::random_device device;
    mark = (Owner{device()} << 32) ^ device();
  }
  return mark | 1;  // never the 0 of a part made without a mark
}

std::shared_ptr<Object> new_object(ObjType type, Owner owner, OpId parent = {}, std::string_view key = {}) {
  auto object = std::make_shared<Object>();  // a map, built in place
  // make_shared builds the variant's first alternative, MapObject, so only a list needs its body
  // replaced; parent and key default to none, which is what the root uses.
  if (type == ObjType::List) object->body.emplace<ListObject>();
  object->owner = owner;
  object->parent = parent;
  object->key = key;
  return object;
}

// Ascending by counter, in passes over 11-bit digits of the counters: an
// image restores a sheet's cells in key order, so their counters come
// shuffled, and a comparison sort cost about 100 instructions per object.
template <typename Entry>
void sort_by_counter(std::vector<Entry>& entries) {
  auto by_counter = [](const Entry& a, const Entry& b) { return a.counter < b.counter; };
  if (entries.size() < 1024) {
    std::sort(entries.begin(), entries.end(), by_counter);
    return;
  }
  constexpr unsigned kBits = 11;
  constexpr std::uint64_t kMask = (std::uint64_t{1} << kBits) - 1;
  std::uint64_t most = 0;
  for (const Entry& e : entries) most = std::max(most, e.counter);
  std::vector<Entry> scratch(entries.size());
  // Least-significant digit first. Each pass counts the entries per 11-bit digit, turns the counts
  // into start offsets and scatters the entries stably into `scratch`, so the order set by lower
  // digits survives among equal higher digits. Passes stop once the largest counter has no bits
  // left at or above `shift`: with a largest counter of 5000, only shifts 0 and 11 run, since 5000
  // >> 22 is 0. The swap leaves each pass's result in `entries`.
  for (unsigned shift = 0; shift < 64 && (most >> shift) != 0; shift += kBits) {
    std::vector<std::size_t> start(kMask + 1, 0);
    for (const Entry& e : entries) ++start[(e.counter >> shift) & kMask];
    std::size_t sum = 0;
    // Exclusive prefix sum in place: counts {3, 0, 2} become starts {0, 3, 3}.
    for (std::size_t& s : start) sum += std::exchange(s, sum);
    for (const Entry& e : entries) scratch[start[(e.counter >> shift) & kMask]++] = e;
    entries.swap(scratch);
  }
}

}  // namespace

// Object 0 is the root map, which gets no index entry: `entry_of` answers every counter-0 id with
// a fixed entry naming object 0.
ObjectStore::ObjectStore() : owner_(random_owner()) {
  chunks_.push_back(std::make_shared<Chunk>());
  chunks_.back()->owner = owner_;
  chunks_.back()->objects.push_back(new_object(ObjType::Map, owner_));
  object_count_ = 1;
}

// Parts stamped with the old mark stop being writable in place, so this store's next write to each
// of them copies it first.
void ObjectStore::renew_owner() { owner_ = random_owner(); }

// A known actor gets its existing index back. A new one gets the next index and an empty list in
// `index_`, which keeps `index_` and `actors_` the same length so any interned index addresses
// both.
std::uint32_t ObjectStore::intern_actor(const ActorId& actor) {
  auto [it, fresh] = actor_index_.emplace(actor, static_cast<std::uint32_t>(actors_.size()));
  if (fresh) {
    actors_.push_back(actor);
    index_.emplace_back();
  }
  return it->second;
}

const ObjectStore::IndexEntry* ObjectStore::entry_of(OpId obj) const {
  static constexpr IndexEntry kRootEntry{0, 0, ObjType::Map};
  // Counter 0 is the root, whatever the actor.
  if (obj.counter == 0) return &kRootEntry;
  if (obj.actor >= index_.size()) return nullptr;
  const auto& entries = index_[obj.actor];
  if (entries.empty()) return nullptr;
  const std::uint64_t c = obj.counter;
  const std::uint64_t first = entries.front().counter, last = entries.back().counter;
  // Counters outside the actor's first and last are answered without a search.
  if (c < first || c > last) return nullptr;
  // One actor's objects are spread fairly evenly over its counters (a bulk
  // write makes one every few operations), so the search starts where the
  // counter falls between the first and the last and gallops out from there:
  // a few nearby reads instead of a binary search's cache misses across an
  // index of a million objects. Uneven counters cost O(log n) all the same.
  const std::size_t n = entries.size();
  // Equal first and last means a single entry, since counters are unique within an actor. Example:
  // first 10, last 110, 51 entries and c = 60 give a ratio of 0.5 and a first guess at entry 25.
  const double ratio = last == first ? 0.0 : static_cast<double>(c - first) / static_cast<double>(last - first);
  const std::size_t g = std::min(n - 1, static_cast<std::size_t>(ratio * static_cast<double>(n - 1)));
  std::size_t lo = 0, hi = n;  // the first entry at or past `c` lies in [lo, hi)
  std::size_t step = 1;
  // Going left, the step doubles while entries still reach `c`; the first entry at or past `c`
  // then lies after g - step and no later than g - step / 2. Going right, it lies past g + step /
  // 2 and no later than g + step.
  if (entries[g].counter >= c) {
    while (step <= g && entries[g - step].counter >= c) step *= 2;
    lo = step <= g ? g - step + 1 : 0;
    hi = g - step / 2 + 1;
  } else {
    while (g + step < n && entries[g + step].counter < c) step *= 2;
    lo = g + step / 2 + 1;
    hi = std::min(n, g + step + 1);
  }
  auto it = std::lower_bound(entries.begin() + static_cast<std::ptrdiff_t>(lo),
                             entries.begin() + static_cast<std::ptrdiff_t>(hi), c,
                             [](const IndexEntry& e, std::uint64_t k) { return e.counter < k; });
  // `lower_bound` gives the first entry at or past `c`; only an exact counter match names an
  // object.
  if (it == entries.end() || it->counter != c) return nullptr;
  return &*it;
}

// Answers for removed objects too: dropping clears an object's pointer but keeps its index entry.
std::optional<ObjType> ObjectStore::kind(OpId obj) const {
  const IndexEntry* e = entry_of(obj);
  if (!e) return std::nullopt;
  return e->type;
}

std::optional<std::uint32_t> ObjectStore::find_actor(const ActorId& actor) const {
  auto it = actor_index_.find(actor);
  if (it == actor_index_.end()) return std::nullopt;
  return it->second;
}

// Ties on the counter go to the greater actor bytes. The same counter with the same actor is not
// greater, so an id is never greater than itself. Example: (5, A) is greater than (4, B) whatever
// A and B are.
bool ObjectStore::greater(OpId a, OpId b) const {
  if (a.counter != b.counter) return a.counter > b.counter;
  return a.actor != b.actor && actors_[a.actor] > actors_[b.actor];
}

// Maps a document-wide id onto this store's actor indexes. An actor that was never interned cannot
// have made an object, so the answer is null at once.
std::optional<OpId> ObjectStore::resolve(const ObjId& obj) const {
  if (obj.is_root()) return OpId{};
  auto actor = find_actor(obj.actor);
  if (!actor) return std::nullopt;
  OpId id{obj.counter, *actor};
  if (!find(id)) return std::nullopt;
  return id;
}

const Object* ObjectStore::lookup(const ObjId& obj) const {
  if (obj.is_root()) return find(OpId{});
  auto actor = find_actor(obj.actor);
  return actor ? find(OpId{obj.counter, *actor}) : nullptr;
}

// Any counter-0 id stands for the root, as it does in `entry_of`.
ObjId ObjectStore::external(OpId obj) const {
  if (obj.counter == 0) return kRoot;
  return ObjId{obj.counter, actors_[obj.actor]};
}

// Object 600, for instance, is place 88 of chunk 2. The pointer is null for an object that was
// created dead or dropped, which is how `find` reports it as not live.
const Object* ObjectStore::find(OpId obj) const {
  const IndexEntry* e = entry_of(obj);
  if (!e) return nullptr;
  return chunks_[e->object / kChunk]->objects[e->object % kChunk].get();
}

// Positions are sorted by (actor, counter) so that each actor's index is walked forward once.
// Answers land at each id's own position in `out`, which needs at least as many slots as `ids`.
void ObjectStore::find_all(std::span<const OpId> ids, std::span<const Object*> out) const {
  std::vector<std::uint32_t> order(ids.size());
  for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    return ids[a].actor != ids[b].actor ? ids[a].actor < ids[b].actor : ids[a].counter < ids[b].counter;
  });
  std::size_t actor = static_cast<std::size_t>(-1);
  std::vector<IndexEntry>::const_iterator at, end;
  for (std::uint32_t i : order) {
    const OpId id = ids[i];
    out[i] = nullptr;
    if (id.counter == 0) {
      out[i] = find(id);
      continue;
    }
    if (id.actor >= index_.size()) continue;
    // A new actor restarts the walk at the front of its index. Within one actor, `at` stays where
    // the last search ended, which is at or before the place of any later, greater counter.
    if (id.actor != actor) {
      actor = id.actor;
      at = index_[actor].begin();
      end = index_[actor].end();
    }
    // Gallop forward from the last place: the ids come in ascending order.
    std::size_t step = 1;
    auto lo = at;
    while (lo + static_cast<std::ptrdiff_t>(step) < end && (lo + static_cast<std::ptrdiff_t>(step))->counter < id.counter) {
      lo += static_cast<std::ptrdiff_t>(step);
      step *= 2;
    }
    // The gallop stopped at the first probe that reached the counter, or at the end, so the match
    // lies in [lo, hi]; the search range therefore includes `hi` itself unless `hi` is the end.
    auto hi = lo + static_cast<std::ptrdiff_t>(std::min<std::size_t>(step, static_cast<std::size_t>(end - lo)) );
    at = std::lower_bound(lo, hi == end ? end : hi + 1, id.counter,
                          [](const IndexEntry& e, std::uint64_t c) { return e.counter < c; });
    if (at != end && at->counter == id.counter) {
      out[i] = chunks_[at->object / kChunk]->objects[at->object % kChunk].get();
    }
  }
}

// The chunk is made this store's own before the object: the object's pointer is held in the chunk,
// so copying the object writes to the chunk.
Object* ObjectStore::mutate(OpId obj) {
  const IndexEntry* e = entry_of(obj);
  assert(e && "write to an object that was checked to exist");
  std::shared_ptr<Chunk>& chunk = chunks_[e->object / kChunk];
  // A removed object is reported as null before anything is copied, so writes aimed at it change
  // nothing.
  if (!chunk->objects[e->object % kChunk]) return nullptr;
  make_own(chunk, owner_);
  return &make_own(chunk->objects[e->object % kChunk], owner_);
}

// The new entry keeps the actor's index sorted. Its object number is the current count, which is
// also the object's place across the chunks. A dead object (`live` false) gets a null pointer:
// `kind` still knows it, while `find` reports it removed.
void ObjectStore::create_object(OpId id, ObjType type, bool live, OpId parent, std::string_view key) {
  assert(id.counter != 0 && id.actor < index_.size() && "objects are created by interned actors");
  auto& entries = index_[id.actor];
  auto at = std::lower_bound(entries.begin(), entries.end(), id.counter,
                             [](const IndexEntry& e, std::uint64_t c) { return e.counter < c; });
  assert((at == entries.end() || at->counter != id.counter) && "operation ids are unique");
  entries.insert(at, IndexEntry{id.counter, static_cast<std::uint32_t>(object_count_), type});
  if (chunks_.back()->objects.size() == kChunk) {
    chunks_.push_back(std::make_shared<Chunk>());
    chunks_.back()->owner = owner_;
  }
  make_own(chunks_.back(), owner_).objects.push_back(live ? new_object(type, owner_, parent, key) : nullptr);
  ++object_count_;
}

// Unlike `create_object`, this appends the entry unsorted, so an image may list an actor's objects
// in any order until `finish_restore`. The returned object is left for the image reader to fill.
Object& ObjectStore::restore_object(OpId id, ObjType type, OpId parent, std::string_view key) {
  index_[id.actor].push_back(IndexEntry{id.counter, static_cast<std::uint32_t>(object_count_), type});
  if (chunks_.back()->objects.size() == kChunk) {
    chunks_.push_back(std::make_shared<Chunk>());
    chunks_.back()->owner = owner_;
    // A chunk started during a restore fills up to 256, so its room is reserved once.
    chunks_.back()->objects.reserve(kChunk);
  }
  ++object_count_;
  return *chunks_.back()->objects.emplace_back(new_object(type, owner_, parent, key));
}

// Object numbers stay where they are; only index entries move. An actor's index that is already in
// order is not sorted again.
bool ObjectStore::finish_restore() {
  auto by_counter = [](const IndexEntry& a, const IndexEntry& b) { return a.counter < b.counter; };
  for (auto& entries : index_) {
    if (!std::is_sorted(entries.begin(), entries.end(), by_counter)) sort_by_counter(entries);
    auto same = [](const IndexEntry& a, const IndexEntry& b) { return a.counter == b.counter; };
    if (std::adjacent_find(entries.begin(), entries.end(), same) != entries.end()) return false;
  }
  return true;
}

void ObjectStore::drop(OpId obj) {
  // An explicit stack rather than recursion, so nesting depth costs heap rather than call stack;
  // the vector is kept between calls.
  std::vector<OpId>& work = drop_work_;
  work.assign(1, obj);
  auto push_objects = [&](const Slot& slot) {
    slot.for_each([&](const Entry& e) {
      if (std::holds_alternative<ObjType>(e.value)) work.push_back(e.id);
    });
  };
  while (!work.empty()) {
    const IndexEntry* e = entry_of(work.back());
    work.pop_back();
    assert(e && e->counter != 0 && "only created objects are dropped");
    std::shared_ptr<Chunk>& chunk = chunks_[e->object / kChunk];
    // Already removed: either it was dropped earlier along with its holder, or it was created
    // dead.
    if (!chunk->objects[e->object % kChunk]) continue;
    make_own(chunk, owner_);
    // `gone` keeps the object alive while its values are read, even though its place in the chunk
    // is already cleared; it is released at the end of this pass.
    std::shared_ptr<Object> gone = std::move(chunk->objects[e->object % kChunk]);
    chunk->objects[e->object % kChunk] = nullptr;
    if (const auto* map = std::get_if<MapObject>(&gone->body)) {
      map->entries.for_each([&](const std::string&, const Slot& slot) { push_objects(slot); });
    } else {
      for (const ListElement& el : std::get<ListObject>(gone->body).elements) push_objects(el.values);
    }
  }
}

void ObjectStore::remove_pred(Slot& slot, std::span<const OpId> pred) {
  if (pred.empty()) return;
  // Objects among the removed values; nearly always none or one.
  OpId first{};
  std::vector<OpId> more;
  slot.erase_if([&](const Entry& e) {
    if (std::find(pred.begin(), pred.end(), e.id) == pred.end()) return false;
    if (std::holds_alternative<ObjType>(e.value)) {
      // Counter 0 means none yet: no created object has counter 0, as `create_object` asserts.
      if (first.counter == 0) first = e.id;
      else more.push_back(e.id);
    }
    return true;
  });
  // Objects among the removed values are dropped only after `erase_if` has finished with the slot.
  if (first.counter != 0) drop(first);
  for (OpId obj : more) drop(obj);
}

void ObjectStore::add_entry(Slot& slot, OpId id, const OpValue& value, OpId parent, std::string_view key) {
  std::size_t at = 0;
  while (at < slot.size() && greater(slot[at].id, id)) ++at;
  slot.insert(at, Entry{id, value});
  if (const ObjType* type = std::get_if<ObjType>(&value)) create_object(id, *type, true, parent, key);
}

void ObjectStore::put(OpId obj, std::string_view key, OpId id, const OpValue& value,
                      std::span<const OpId> pred) {
  Object* o = mutate(obj);
  if (!o) {
    // The holder is gone, but a new object still gets its index entry, dead, so its id and kind
    // stay known and later operations on it find it removed.
    if (const ObjType* type = std::get_if<ObjType>(&value)) create_object(id, *type, false, {}, {});
    return;
  }
  // The slot is created when the key is absent; `add_entry` then always leaves a value in it.
  Slot& slot = std::get<MapObject>(o->body).entries.upsert(key, owner_);
  remove_pred(slot, pred);
  add_entry(slot, id, value, obj, key);
}

void ObjectStore::put_aside(OpId obj, Slot& slot, std::string_view key, OpId id, const OpValue& value,
                            std::span<const OpId> pred) {
  remove_pred(slot, pred);
  add_entry(slot, id, value, obj, key);
}

void ObjectStore::add_keys(OpId obj, KeyMap::Items items) {
  Object* o = mutate(obj);
  assert(o && "keys are added to a live map");
  std::get<MapObject>(o->body).entries.merge_new(std::move(items), owner_);
}

void ObjectStore::create_held_map(OpId obj, std::string_view key, OpId id) {
  create_object(id, ObjType::Map, true, obj, key);
}

void ObjectStore::add_held_maps(OpId obj, std::span<const std::pair<std::string_view, OpId>> keys) {
  Object* o = mutate(obj);
  assert(o && "the held maps' holder was checked to be live");
  KeyMap& map = std::get<MapObject>(o->body).entries;
  assert(map.size() == 0 && "held maps fill a map without keys");
  for (const auto& [key, id] : keys) map.append_sorted(std::string(key), owner_).insert(0, Entry{id, ObjType::Map});
}

void ObjectStore::delete_key(OpId obj, std::string_view key, std::span<const OpId> pred) {
  Object* o = mutate(obj);
  if (!o) return;
  auto& map = std::get<MapObject>(o->body).entries;
  Slot* slot = map.find_mut(key, owner_);
  if (!slot) return;
  remove_pred(*slot, pred);
  // A map holds only keys that have values, so an emptied slot takes its key with it.
  if (slot->empty()) map.erase(key, owner_);
}

void ObjectStore::insert(OpId list_id, ElemId after, OpId id, const OpValue& value) {
  Object* o = mutate(list_id);
  if (!o) {
    if (const ObjType* type = std::get_if<ObjType>(&value)) create_object(id, *type, false, {}, {});
    return;
  }
  auto& list = std::get<ListObject>(o->body);
  auto& elems = list.elements;
  std::size_t at = 0;
  // Head inserts start at place 0; otherwise the scan finds `after` and starts just past it.
  if (!after.is_head()) {
    while (at < elems.size() && !(elems[at].id == after)) ++at;
    assert(at < elems.size() && "insert after an element that was checked to exist");
    ++at;
  }
  // Concurrent inserts at the same place: the greater id comes first, and
  // everything inserted after it (all of which have greater ids still).
  while (at < elems.size() && greater(elems[at].id.op, id)) ++at;
  // Example: `after` is followed by (7, b) and then (5, a); a new (6, c) passes (7, b) and lands
  // before (5, a).
  elems.insert(elems.begin() + static_cast<std::ptrdiff_t>(at), ListElement{ElemId{id}, {}});
  add_entry(elems[at].values, id, value, list_id, {});
  // A new element always holds its one value, so it counts as visible.
  ++list.visible;
}

void ObjectStore::delete_elem(OpId list_id, ElemId elem, std::span<const OpId> pred) {
  Object* o = mutate(list_id);
  if (!o) return;
  auto& list = std::get<ListObject>(o->body);
  for (ListElement& e : list.elements) {
    if (!(e.id == elem)) continue;
    // `visible` drops only when this delete empties an element that held values; deleting what is
    // already gone changes no count.
    const bool was_visible = !e.values.empty();
    remove_pred(e.values, pred);
    if (was_visible && e.values.empty()) --list.visible;
    return;
  }
  assert(false && "delete of an element that was checked to exist");
}

// Counts only elements that have values: in [A, deleted B, C], index 1 is C. Indexes at or past
// `visible` are refused without a scan.
const ListElement* ObjectStore::element_at(const ListObject& list, std::size_t index) {
  if (index >= list.visible) return nullptr;
  for (const ListElement& e : list.elements) {
    if (e.values.empty()) continue;
    if (index == 0) return &e;
    --index;
  }
  return nullptr;
}

const ListElement* ObjectStore::find_element(const ListObject& list, ElemId elem) {
  for (const ListElement& e : list.elements) {
    if (e.id == elem) return &e;
  }
  return nullptr;
}

ElemId ObjectStore::insert_reference(const ListObject& list, std::size_t index) {
  // Position 0 goes after the head; position i goes after the element now at i - 1, so in [A, C]
  // an insert at 2 lands after C.
  if (index == 0) return ElemId{};
  const ListElement* before = element_at(list, index - 1);
  assert(before && "insert position checked against the length");
  return before->id;
}

}  // namespace crdt
