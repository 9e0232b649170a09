#include "crdt/document.h"

#include <algorithm>
#include <cassert>
#include <mutex>
#include <optional>
#include <queue>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "crdt/file_format.h"
#include "crdt/state_image.h"

namespace crdt {

namespace {

orvo::Unexpected<Error> error(std::string message) { return orvo::unexpected(Error{std::move(message)}); }

struct ElemKey {
  OpId list;
  OpId elem;
  bool operator==(const ElemKey&) const = default;
};
struct ElemKeyHash {
  std::size_t operator()(const ElemKey& k) const {
    return OpIdHash()(k.list) * 31 + OpIdHash()(k.elem);
  }
};

}  // namespace

// What an opened document keeps until its history is checked: the saved
// image (to compare the replayed state with) and the history's blocks as
// they were read (which a save copies).
struct PendingHistory {
  std::uint8_t version = 0;  // of the file: whether the image holds its values
  std::vector<std::uint8_t> image;
  std::vector<std::string> segments;
  Heads heads;
  // Set when part of the history failed its check: none of it is kept, and
  // the check fails at once with this.
  std::string damaged;
};

std::shared_ptr<PendingHistory> pending_history(FileParts parts, Heads heads) {
  auto pending = std::make_shared<PendingHistory>();
  pending->version = parts.version;
  pending->image = std::move(parts.image);
  pending->segments.reserve(parts.segments.size());
  for (auto b : parts.segments) pending->segments.emplace_back(reinterpret_cast<const char*>(b.data()), b.size());
  pending->heads = std::move(heads);
  return pending;
}

// One saved segment: its changes and its block as written.
struct SavedSegment {
  std::vector<ChangePtr> changes;
  std::uint64_t op_count = 0;
  std::string block;
};

// The segments of the last save (or load), shared by a document and its
// forks, which save on other threads: a save reuses the leading segments
// whose changes (compared by identity) begin its own history.
struct SaveCache {
  std::mutex mutex;
  std::vector<std::shared_ptr<const SavedSegment>> segments;
};

Document::Document() : Document(random_actor_id()) {}

Document::Document(const ActorId& actor) : actor_(actor), saved_(std::make_shared<SaveCache>()) {
  self_ = store_.intern_actor(actor);
}

// --- reads ----------------------------------------------------------------

namespace {

Value to_value(const ObjectStore& store, const Entry& e) {
  return std::visit(
      [&](const auto& v) -> Value {
        if constexpr (std::is_same_v<std::decay_t<decltype(v)>, ObjType>) {
          return ObjectRef{v, store.external(e.id)};
        } else {
          return Value(v);
        }
      },
      e.value);
}

const MapObject* map_object(const ObjectStore& store, const ObjId& obj) {
  const Object* o = store.lookup(obj);
  return o ? std::get_if<MapObject>(&o->body) : nullptr;
}

const Slot* map_slot(const ObjectStore& store, const ObjId& obj, std::string_view key) {
  const MapObject* map = map_object(store, obj);
  return map ? map->entries.find(key) : nullptr;
}

const ListObject* list_object(const ObjectStore& store, const ObjId& obj) {
  const Object* o = store.lookup(obj);
  return o ? std::get_if<ListObject>(&o->body) : nullptr;
}

// A key's first eight bytes read as one number (big-endian, zero-padded):
// prefixes compare as the texts do, so sorting short keys is mostly
// settled by one integer comparison, and only equal prefixes compare the
// whole keys.
std::uint64_t key_prefix(std::string_view key) {
  std::uint64_t prefix = 0;
  for (std::size_t b = 0; b < 8; ++b) prefix = (prefix << 8) | (b < key.size() ? static_cast<unsigned char>(key[b]) : 0u);
  return prefix;
}

}  // namespace

Value Document::value_of(const Entry& entry) const { return to_value(store_, entry); }

std::optional<Value> Document::get(const ObjId& obj, std::string_view key) const {
  const Slot* slot = map_slot(store_, obj, key);
  if (!slot || slot->empty()) return std::nullopt;
  return to_value(store_, slot->front());
}

std::vector<Value> Document::get_all(const ObjId& obj, std::string_view key) const {
  std::vector<Value> out;
  if (const Slot* slot = map_slot(store_, obj, key)) {
    out.reserve(slot->size());
    slot->for_each([&](const Entry& e) { out.push_back(to_value(store_, e)); });
  }
  return out;
}

std::optional<Value> Document::get_at(const ObjId& obj, std::size_t index) const {
  const ListObject* list = list_object(store_, obj);
  if (!list) return std::nullopt;
  const ListElement* e = ObjectStore::element_at(*list, index);
  if (!e) return std::nullopt;
  return to_value(store_, e->values.front());
}

std::vector<std::string> Document::keys(const ObjId& obj) const {
  std::vector<std::string> out;
  if (const MapObject* map = map_object(store_, obj)) {
    out.reserve(map->entries.size());
    map->entries.for_each([&](const std::string& key, const Slot&) { out.push_back(key); });
  }
  return out;
}

std::vector<std::pair<std::string, Value>> Document::entries(const ObjId& obj) const {
  std::vector<std::pair<std::string, Value>> out;
  if (const MapObject* map = map_object(store_, obj)) {
    out.reserve(map->entries.size());
    map->entries.for_each([&](const std::string& key, const Slot& slot) {
      out.emplace_back(key, to_value(store_, slot.front()));
    });
  }
  return out;
}

std::size_t Document::length(const ObjId& obj) const {
  const Object* o = store_.lookup(obj);
  if (!o) return 0;
  if (const auto* list = std::get_if<ListObject>(&o->body)) return list->visible;
  return std::get<MapObject>(o->body).entries.size();
}

std::optional<ObjType> Document::object_type(const ObjId& obj) const {
  const Object* o = store_.lookup(obj);
  if (!o) return std::nullopt;
  return o->type();
}

// --- local writes -----------------------------------------------------------

orvo::Expected<Document::Target, Error> Document::target(const ObjId& obj, ObjType type) const {
  const Object* object = nullptr;
  OpId id{};
  if (obj.is_root()) {
    object = store_.find(id);
  } else if (const std::optional<std::uint32_t> actor = store_.find_actor(obj.actor)) {
    id = OpId{obj.counter, *actor};
    object = store_.find(id);
  }
  if (!object) return error("no object " + to_text(obj) + " in this document (never made, or removed)");
  if (object->type() != type) {
    return error("object " + to_text(obj) + (type == ObjType::Map ? " is not a map" : " is not a list"));
  }
  return Target{id, object};
}

OpId Document::next_op_id() {
  if (txn_.op_count == 0) {
    txn_.start_op = graph_.max_op() + 1;
    txn_.actors.assign(1, actor_);
    txn_.local_actor.assign(store_.actor_count(), 0);
    txn_.local_actor[self_] = 1;
  }
  return OpId{txn_.start_op + txn_.op_count, self_};
}

OpId Document::to_change_local(OpId id) {
  if (id.counter == 0) return OpId{};
  if (id.actor >= txn_.local_actor.size()) txn_.local_actor.resize(store_.actor_count(), 0);
  std::uint32_t& local = txn_.local_actor[id.actor];
  if (local == 0) {
    txn_.actors.push_back(store_.actor(id.actor));
    local = static_cast<std::uint32_t>(txn_.actors.size());
  }
  return OpId{id.counter, local - 1};
}

// Adds the op just applied to the store (its ids document-local) to the
// open transaction.
void Document::record(OpAction action, OpId obj, std::string_view key, ElemId elem,
                      const OpValue& value, std::vector<OpId>& pred) {
  for (OpId& p : pred) p = to_change_local(p);
  encode_op(txn_.ops, txn_.start_op + txn_.op_count, action, to_change_local(obj), key,
            ElemId{to_change_local(elem.op)}, value, pred);
  ++txn_.op_count;
}

namespace {

std::vector<OpId> slot_ids(const Slot* slot) {
  std::vector<OpId> ids;
  if (slot) {
    ids.reserve(slot->size());
    slot->for_each([&](const Entry& e) { ids.push_back(e.id); });
  }
  return ids;
}

}  // namespace

orvo::Expected<void, Error> Document::put(const ObjId& map, std::string_view key, Scalar value) {
  auto obj = target(map, ObjType::Map);
  if (!obj) return error(std::move(obj.error().message));
  const OpId id = next_op_id();
  std::vector<OpId> pred = slot_ids(std::get<MapObject>(obj->object->body).entries.find(key));
  OpValue v = to_op_value(std::move(value));
  store_.put(obj->id, key, id, v, pred);
  record(OpAction::PutKey, obj->id, key, {}, v, pred);
  return {};
}

orvo::Expected<ObjId, Error> Document::put_object(const ObjId& map, std::string_view key,
                                                  ObjType type) {
  auto obj = target(map, ObjType::Map);
  if (!obj) return error(std::move(obj.error().message));
  const OpId id = next_op_id();
  std::vector<OpId> pred = slot_ids(std::get<MapObject>(obj->object->body).entries.find(key));
  const OpValue v = type;
  store_.put(obj->id, key, id, v, pred);
  record(OpAction::PutKey, obj->id, key, {}, v, pred);
  return store_.external(id);
}

orvo::Expected<ObjId, Error> Document::ensure_map(const ObjId& map, std::string_view key) {
  auto obj = target(map, ObjType::Map);
  if (!obj) return error(std::move(obj.error().message));
  const Slot* slot = std::get<MapObject>(obj->object->body).entries.find(key);
  if (slot && !slot->empty()) {
    const Entry& winner = slot->front();
    const ObjType* type = std::get_if<ObjType>(&winner.value);
    if (type && *type == ObjType::Map) return store_.external(winner.id);
  }
  const OpId id = next_op_id();
  std::vector<OpId> pred = slot_ids(slot);
  const OpValue v = ObjType::Map;
  store_.put(obj->id, key, id, v, pred);
  record(OpAction::PutKey, obj->id, key, {}, v, pred);
  return store_.external(id);
}

orvo::Expected<std::vector<ObjId>, Error> Document::put_maps(const ObjId& map, std::string_view field,
                                                        std::span<const NewMap> maps) {
  auto obj = target(map, ObjType::Map);
  if (!obj) return error(std::move(obj.error().message));
  // The places in `maps` in key order.
  struct Place {
    std::uint64_t prefix;
    std::size_t index;
  };
  std::vector<Place> sorted;
  sorted.reserve(maps.size());
  for (std::size_t i = 0; i < maps.size(); ++i) sorted.push_back(Place{key_prefix(maps[i].key), i});
  std::sort(sorted.begin(), sorted.end(), [&](const Place& a, const Place& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    return maps[a.index].key < maps[b.index].key;
  });
  const bool distinct = std::adjacent_find(sorted.begin(), sorted.end(), [&](const Place& a, const Place& b) {
                          return a.prefix == b.prefix && maps[a.index].key == maps[b.index].key;
                        }) == sorted.end();
  std::vector<ObjId> made;
  made.reserve(maps.size());
  if (std::get<MapObject>(obj->object->body).entries.size() != 0 || !distinct) {
    for (const NewMap& m : maps) {
      auto id = put_object(map, m.key, ObjType::Map);
      if (!id) return orvo::unexpected(std::move(id.error()));
      (void)put(*id, field, m.value);
      made.push_back(*id);
    }
    return made;
  }
  // Each map and its field go into the store and the transaction in the
  // given order (ids ascend); only the holder's keys wait, to enter sorted.
  const OpValue map_value = ObjType::Map;
  std::vector<OpId> none;
  std::vector<OpId> ids;
  ids.reserve(maps.size());
  for (const NewMap& m : maps) {
    const OpId id = ids.emplace_back(next_op_id());
    store_.create_held_map(obj->id, m.key, id);
    record(OpAction::PutKey, obj->id, m.key, {}, map_value, none);
    const OpId field_id = next_op_id();
    const OpValue v = to_op_value(m.value);
    store_.put(id, field, field_id, v, none);
    record(OpAction::PutKey, id, field, {}, v, none);
    made.push_back(store_.external(id));
  }
  std::vector<std::pair<std::string_view, OpId>> keys;
  keys.reserve(sorted.size());
  for (const Place& place : sorted) keys.emplace_back(maps[place.index].key, ids[place.index]);
  store_.add_held_maps(obj->id, keys);
  return made;
}

orvo::Expected<void, Error> Document::insert(const ObjId& list, std::size_t index, Scalar value) {
  auto obj = target(list, ObjType::List);
  if (!obj) return error(std::move(obj.error().message));
  const auto& l = std::get<ListObject>(obj->object->body);
  if (index > l.visible) return error("insert at " + std::to_string(index) + " past the end of a list");
  const ElemId after = ObjectStore::insert_reference(l, index);
  const OpId id = next_op_id();
  OpValue v = to_op_value(std::move(value));
  store_.insert(obj->id, after, id, v);
  std::vector<OpId> none;
  record(OpAction::Insert, obj->id, {}, after, v, none);
  return {};
}

orvo::Expected<ObjId, Error> Document::insert_object(const ObjId& list, std::size_t index,
                                                     ObjType type) {
  auto obj = target(list, ObjType::List);
  if (!obj) return error(std::move(obj.error().message));
  const auto& l = std::get<ListObject>(obj->object->body);
  if (index > l.visible) return error("insert at " + std::to_string(index) + " past the end of a list");
  const ElemId after = ObjectStore::insert_reference(l, index);
  const OpId id = next_op_id();
  const OpValue v = type;
  store_.insert(obj->id, after, id, v);
  std::vector<OpId> none;
  record(OpAction::Insert, obj->id, {}, after, v, none);
  return store_.external(id);
}

orvo::Expected<void, Error> Document::remove(const ObjId& map, std::string_view key) {
  auto obj = target(map, ObjType::Map);
  if (!obj) return error(std::move(obj.error().message));
  next_op_id();
  std::vector<OpId> pred = slot_ids(std::get<MapObject>(obj->object->body).entries.find(key));
  store_.delete_key(obj->id, key, pred);
  record(OpAction::DeleteKey, obj->id, key, {}, Null{}, pred);
  return {};
}

orvo::Expected<void, Error> Document::remove_at(const ObjId& list, std::size_t index) {
  auto obj = target(list, ObjType::List);
  if (!obj) return error(std::move(obj.error().message));
  const auto& l = std::get<ListObject>(obj->object->body);
  const ListElement* e = ObjectStore::element_at(l, index);
  if (!e) return error("remove at " + std::to_string(index) + " past the end of a list");
  const ElemId elem = e->id;
  std::vector<OpId> pred = slot_ids(&e->values);
  next_op_id();
  store_.delete_elem(obj->id, elem, pred);
  record(OpAction::DeleteElem, obj->id, {}, elem, Null{}, pred);
  return {};
}

// --- many keys of one map ---------------------------------------------------

// The keys of a `write_keys`, each distinct key once, ascending. A key the
// map held when the batch began is written in the map as any write is; a
// new one gathers its values in a slot aside, and the slots join the map
// at the end.
struct Document::KeyBatch {
  struct Key {
    const std::string* text = nullptr;
    bool held = false;  // in the map when the batch began
    OpId known{};       // the map winning under a held key, when known (counter 0: look it up)
    Slot aside;         // a new key's values
  };
  OpId map;
  std::vector<Key> keys;
  std::vector<std::uint32_t> key_of;  // per key given: its index in `keys`
};

void Document::KeyBatchEnd::operator()(KeyBatch* batch) const { delete batch; }

std::uint32_t Document::key_index(const KeyBatch& batch, std::size_t i) { return batch.key_of[i]; }

namespace {

// The map a slot's winner is, if it is one.
std::optional<OpId> winning_map(const Slot* slot) {
  if (!slot || slot->empty()) return std::nullopt;
  const ObjType* type = std::get_if<ObjType>(&slot->front().value);
  if (!type || *type != ObjType::Map) return std::nullopt;
  return slot->front().id;
}

}  // namespace

orvo::Expected<Document::KeyBatchPtr, Error> Document::begin_keys(const ObjId& map,
                                                                  std::span<const std::string> keys) {
  auto obj = target(map, ObjType::Map);
  if (!obj) return error(std::move(obj.error().message));
  KeyBatchPtr batch(new KeyBatch);
  batch->map = obj->id;
  // The keys in order.
  struct Sorted {
    std::uint64_t prefix;
    std::uint32_t index;
  };
  std::vector<Sorted> order(keys.size());
  for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = Sorted{key_prefix(keys[i]), i};
  std::sort(order.begin(), order.end(), [&](const Sorted& a, const Sorted& b) {
    return a.prefix != b.prefix ? a.prefix < b.prefix : keys[a.index] < keys[b.index];
  });
  batch->key_of.resize(keys.size());
  batch->keys.reserve(keys.size());
  std::vector<std::string_view> distinct;
  distinct.reserve(keys.size());
  for (const auto [prefix, i] : order) {
    if (distinct.empty() || distinct.back() != keys[i]) {
      distinct.push_back(keys[i]);
      batch->keys.emplace_back().text = &keys[i];
    }
    batch->key_of[i] = static_cast<std::uint32_t>(distinct.size() - 1);
  }
  std::vector<const Slot*> held(distinct.size());
  std::get<MapObject>(obj->object->body).entries.find_ascending(distinct, held);
  for (std::size_t k = 0; k < distinct.size(); ++k) {
    batch->keys[k].held = held[k] != nullptr;
    batch->keys[k].known = winning_map(held[k]).value_or(OpId{});
  }
  return batch;
}

void Document::finish_keys(KeyBatch& batch) {
  KeyMap::Items added;
  std::size_t count = 0;
  for (const KeyBatch::Key& key : batch.keys) count += !key.held && !key.aside.empty();
  added.reserve(count);
  for (KeyBatch::Key& key : batch.keys) {
    if (!key.held && !key.aside.empty()) added.emplace_back(*key.text, std::move(key.aside));
  }
  if (!added.empty()) store_.add_keys(batch.map, std::move(added));
}

std::optional<OpId> Document::key_map(const KeyBatch& batch, std::uint32_t index) const {
  const KeyBatch::Key& key = batch.keys[index];
  if (!key.held) return winning_map(&key.aside);
  if (key.known.counter != 0) return key.known;
  return winning_map(std::get<MapObject>(store_.find(batch.map)->body).entries.find(*key.text));
}

OpId Document::ensure_key_map(KeyBatch& batch, std::uint32_t index) {
  KeyBatch::Key& key = batch.keys[index];
  if (std::optional<OpId> known = key_map(batch, index)) return *known;
  const OpId id = next_op_id();
  const OpValue v = ObjType::Map;
  if (key.held) {
    std::vector<OpId> pred = slot_ids(std::get<MapObject>(store_.find(batch.map)->body).entries.find(*key.text));
    store_.put(batch.map, *key.text, id, v, pred);
    record(OpAction::PutKey, batch.map, *key.text, {}, v, pred);
    key.known = id;
  } else {
    std::vector<OpId> pred = slot_ids(&key.aside);
    store_.put_aside(batch.map, key.aside, *key.text, id, v, pred);
    record(OpAction::PutKey, batch.map, *key.text, {}, v, pred);
  }
  return id;
}

void Document::remove_key(KeyBatch& batch, std::uint32_t index) {
  KeyBatch::Key& key = batch.keys[index];
  next_op_id();
  if (key.held) {
    std::vector<OpId> pred = slot_ids(std::get<MapObject>(store_.find(batch.map)->body).entries.find(*key.text));
    store_.delete_key(batch.map, *key.text, pred);
    record(OpAction::DeleteKey, batch.map, *key.text, {}, Null{}, pred);
    key.known = OpId{};
  } else {
    std::vector<OpId> pred = slot_ids(&key.aside);
    store_.delete_aside(key.aside, pred);
    record(OpAction::DeleteKey, batch.map, *key.text, {}, Null{}, pred);
  }
}

void Document::put_in(OpId obj, std::string_view key, Scalar value) {
  const OpId id = next_op_id();
  std::vector<OpId> pred = slot_ids(std::get<MapObject>(store_.find(obj)->body).entries.find(key));
  OpValue v = to_op_value(std::move(value));
  store_.put(obj, key, id, v, pred);
  record(OpAction::PutKey, obj, key, {}, v, pred);
}

std::optional<ObjId> Document::KeyWriter::map() const {
  const std::optional<OpId> id = doc_.key_map(batch_, key_);
  if (!id) return std::nullopt;
  return doc_.store_.external(*id);
}

ObjId Document::KeyWriter::ensure_map() { return doc_.store_.external(doc_.ensure_key_map(batch_, key_)); }

void Document::KeyWriter::put(std::string_view field, Scalar value) {
  doc_.put_in(doc_.ensure_key_map(batch_, key_), field, std::move(value));
}

void Document::KeyWriter::remove() { doc_.remove_key(batch_, key_); }

// --- history ----------------------------------------------------------------

void Document::commit() {
  if (txn_.op_count == 0) return;
  graph_.add(make_change(graph_.progress(actor_).seq + 1, txn_.start_op, graph_.heads(),
                         std::move(txn_.actors), std::move(txn_.ops), txn_.op_count));
  txn_ = Transaction{};
}

const Heads& Document::heads() {
  commit();
  return graph_.heads();
}

std::optional<std::pair<ObjId, std::string>> Document::parent(const ObjId& obj) const {
  if (obj.is_root()) return std::nullopt;
  const Object* o = store_.lookup(obj);
  if (!o) return std::nullopt;
  return std::pair<ObjId, std::string>(store_.external(o->parent), o->key);
}

std::optional<std::vector<Touched>> Document::touched_since(const Heads& before) {
  commit();
  std::vector<Touched> touched;
  if (before == graph_.heads()) return touched;
  // Walks back from both head sets at once, latest change first: the
  // history is in causal order, so a change is met after everything that
  // depends on it, and its marks are final when it is taken. A change
  // reached from the current heads only is new; the walk ends once no such
  // change waits.
  constexpr std::uint8_t kOld = 1, kNew = 2;
  std::unordered_map<std::size_t, std::uint8_t> marks;
  std::priority_queue<std::size_t> queue;
  std::size_t waiting_new = 0;
  auto mark = [&](std::size_t index, std::uint8_t as) {
    std::uint8_t& m = marks[index];
    if (m == 0) queue.push(index);
    if (m == kNew && as == kOld) --waiting_new;
    if (m == 0 && as == kNew) ++waiting_new;
    m |= as;
  };
  for (const ChangeHash& head : before) {
    const std::optional<std::size_t> index = graph_.index_of(head);
    if (!index) return std::nullopt;
    mark(*index, kOld);
  }
  for (const ChangeHash& head : graph_.heads()) {
    const std::optional<std::size_t> index = graph_.index_of(head);
    if (!index) return std::nullopt;
    mark(*index, kNew);
  }
  std::vector<std::size_t> fresh;
  while (waiting_new > 0) {
    const std::size_t index = queue.top();
    queue.pop();
    const std::uint8_t m = marks[index];
    if (m == kNew) {
      --waiting_new;
      fresh.push_back(index);
    }
    for (const ChangeHash& dep : graph_.changes()[index]->deps) {
      const std::optional<std::size_t> at = graph_.index_of(dep);
      if (at) mark(*at, m == kNew ? kNew : kOld);
      else if (m == kNew) return std::nullopt;  // the new reach into history not held
    }
  }
  Op op;
  for (std::size_t index : fresh) {
    const Change& change = *graph_.changes()[index];
    for (OpReader ops(change); !ops.done();) {
      ops.next(op);
      const ObjId obj = op.obj.counter == 0 ? kRoot : ObjId{op.obj.counter, change.actors[op.obj.actor]};
      if (is_list_action(op.action)) touched.push_back(Touched{obj, {}, true});
      else touched.push_back(Touched{obj, std::move(op.key), false});
    }
  }
  std::sort(touched.begin(), touched.end());
  touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
  return touched;
}

std::size_t Document::change_count() {
  commit();
  return graph_.size();
}

Document Document::fork() { return fork(random_actor_id()); }

Document Document::fork(const ActorId& actor) {
  commit();
  Document copy(*this);
  // Everything made so far is now shared: each side copies what it writes.
  store_.renew_owner();
  copy.store_.renew_owner();
  copy.actor_ = actor;
  copy.self_ = copy.store_.intern_actor(actor);
  return copy;
}

orvo::Expected<void, Error> Document::merge(Document& other) {
  commit();
  if (&other == this) return {};
  other.commit();
  if (other.pending_ && !other.pending_->damaged.empty()) return error(other.pending_->damaged);
  if (graph_.size() == 0) {
    // Nothing here yet (a fresh document taking a loaded one): the result is
    // `other`'s history and state, so share them as a fork would.
    graph_ = other.graph_;
    store_ = other.store_;
    store_.renew_owner();
    other.store_.renew_owner();
    self_ = store_.intern_actor(actor_);
    pending_ = other.pending_;
    saved_ = other.saved_;
    return {};
  }
  if (pending_) {
    if (auto checked = check_history(); !checked) return checked;
  }
  if (other.pending_) {
    if (auto checked = other.check_history(); !checked) return checked;
  }
  std::vector<ChangePtr> missing;
  for (const ChangePtr& c : other.graph_.changes()) {
    if (!graph_.contains(c->hash)) missing.push_back(c);
  }
  if (missing.empty()) return {};
  return integrate(missing, Integration::Atomic);
}

std::vector<std::shared_ptr<const SavedSegment>> Document::history_segments() {
  const std::vector<ChangePtr>& changes = graph_.changes();
  std::vector<std::shared_ptr<const SavedSegment>> cached;
  {
    std::lock_guard<std::mutex> lock(saved_->mutex);
    cached = saved_->segments;
  }
  std::vector<std::shared_ptr<const SavedSegment>> use;
  std::size_t done = 0;
  for (const auto& segment : cached) {
    const auto& sc = segment->changes;
    if (sc.size() > changes.size() - done ||
        !std::equal(sc.begin(), sc.end(), changes.begin() + static_cast<std::ptrdiff_t>(done),
                    [](const ChangePtr& a, const ChangePtr& b) { return a.get() == b.get(); })) {
      break;
    }
    use.push_back(segment);
    done += sc.size();
  }
  if (done == changes.size() && use.size() == cached.size()) return use;
  if (done < changes.size()) {
    // The new changes take along each segment before them of at most twice
    // their op count, so segments grow geometrically: a change is encoded
    // again a logarithmic number of times, and there are few segments.
    std::uint64_t ops = 0;
    for (std::size_t i = done; i < changes.size(); ++i) ops += changes[i]->op_count;
    while (!use.empty() && use.back()->op_count <= 2 * ops) {
      ops += use.back()->op_count;
      done -= use.back()->changes.size();
      use.pop_back();
    }
    auto segment = std::make_shared<SavedSegment>();
    segment->changes.assign(changes.begin() + static_cast<std::ptrdiff_t>(done), changes.end());
    segment->op_count = ops;
    segment->block = block(encode_segment(segment->changes));
    use.push_back(std::move(segment));
  }
  std::lock_guard<std::mutex> lock(saved_->mutex);
  saved_->segments = use;
  return use;
}

std::vector<std::uint8_t> Document::save() {
  commit();
  std::vector<std::string_view> blocks;
  std::vector<std::shared_ptr<const SavedSegment>> segments;
  std::string added;
  if (pending_ && !pending_->damaged.empty()) {
    // Opened without its history, which failed its check: only an image
    // that holds its own values stands without it.
    if (!graph_.changes().empty()) {
      added = block(encode_segment(graph_.changes()));
      blocks.push_back(added);
    }
    return encode_file(kFormat2, block(encode_image(store_, graph_, Values::Stored)), blocks);
  }
  if (pending_) {
    // Unchecked: the history is copied as it was read, with what was added.
    for (const std::string& b : pending_->segments) blocks.push_back(b);
    if (!graph_.changes().empty()) {
      added = block(encode_segment(graph_.changes()));
      blocks.push_back(added);
    }
  } else {
    segments = history_segments();
    for (const auto& segment : segments) blocks.push_back(segment->block);
  }
  // A small history holds the image's keys and values, so they are stored
  // once; a large one would make opening read all of it.
  std::string image = encode_image(store_, graph_, Values::FromHistory);
  const std::uint8_t version = version_for(image.size(), blocks);
  if (version == kFormat2) image = encode_image(store_, graph_, Values::Stored);
  return encode_file(version, block(image), blocks);
}

orvo::Expected<Document, Error> Document::load(std::span<const std::uint8_t> bytes) {
  auto parts = split_file(bytes);
  if (!parts) return orvo::unexpected(std::move(parts.error()));
  return load_parts(std::move(*parts), bytes);
}

orvo::Expected<Document, Error> Document::load_parts(FileParts&& parts_in, std::span<const std::uint8_t> bytes) {
  std::optional<FileParts> parts(std::move(parts_in));
  if (parts->header_repaired) return error("damaged document: its header fails its check");
  if (parts->image_damaged || parts->damaged_segments > 0) {
    return error("damaged document: a section fails its check");
  }
  if (parts->version != kFormat1) {
    // The state comes from the replay, checked against the image's bytes:
    // the image itself need not be read into objects.
    auto heads = image_heads(parts->image);
    if (!heads) return orvo::unexpected(std::move(heads.error()));
    auto history = HistoryCheck(pending_history(std::move(*parts), std::move(*heads))).run();
    if (!history) return orvo::unexpected(std::move(history.error()));
    Document doc;
    doc.graph_ = std::move(history->graph_);
    doc.store_ = std::move(history->store_);
    doc.store_.renew_owner();
    doc.self_ = doc.store_.intern_actor(doc.actor_);
    doc.saved_->segments = std::move(history->segments_);
    return doc;
  }
  auto opened = open(bytes);
  if (!opened) return orvo::unexpected(std::move(opened.error()));
  if (opened->check) {
    auto history = opened->check->run();
    if (!history) return orvo::unexpected(std::move(history.error()));
    if (auto attached = opened->document.attach(std::move(*history)); !attached) {
      return orvo::unexpected(std::move(attached.error()));
    }
  }
  return std::move(opened->document);
}

orvo::Expected<Opened, Error> Document::open(std::span<const std::uint8_t> bytes) {
  auto parts = split_file(bytes);
  if (!parts) return orvo::unexpected(std::move(parts.error()));
  if (!parts->checked && parts->version != kFormat1) {
    // A file without checks of its own: only the replay tells its damage
    // from what was saved, so it is loaded whole before anything is shown.
    auto loaded = load_parts(std::move(*parts), bytes);
    if (!loaded) return orvo::unexpected(std::move(loaded.error()));
    return Opened{std::move(*loaded), std::nullopt, std::nullopt};
  }
  if (parts->image_damaged) {
    if (parts->damaged_segments > 0) return error("damaged document: both its state and its history fail their checks");
    // The history passed: the document is rebuilt from it alone.
    auto rebuilt = from_history(parts->segments);
    if (!rebuilt) return orvo::unexpected(std::move(rebuilt.error()));
    return Opened{std::move(*rebuilt), std::nullopt, std::nullopt};
  }
  if (parts->version == kFormat1) {
    auto history = decode_history(bytes);
    if (!history) return orvo::unexpected(std::move(history.error()));
    Document doc;
    auto applied = doc.integrate(history->changes, Integration::Progressive);
    if (!applied) return orvo::unexpected(Error{"damaged document: " + applied.error().message});
    if (doc.graph_.heads() != history->heads) {
      return error("damaged document: its changes do not give the heads it was saved with");
    }
    return Opened{std::move(doc), std::nullopt, std::nullopt};
  }
  std::optional<HistoryWrites> writes;
  if (parts->version != kFormat2) {
    // Segments with one flipped bit put right lend their writes too, so a
    // damaged history of a small workbook still opens from its image.
    auto read = HistoryWrites::read(parts->readable_segments);
    if (!read) return orvo::unexpected(std::move(read.error()));
    writes = std::move(*read);
  }
  auto image = decode_image(parts->image, writes ? &*writes : nullptr);
  if (!image) return orvo::unexpected(std::move(image.error()));
  Document doc;
  doc.store_ = std::move(image->store);
  doc.self_ = doc.store_.intern_actor(doc.actor_);
  doc.graph_.restore(image->change_count, image->heads, image->authors);
  std::optional<std::string> damaged;
  if (parts->damaged_segments > 0) {
    // The image passed and every value it names was found: it is what was
    // saved. The history is not, and none of it is kept.
    damaged = "damaged document: " + std::to_string(parts->damaged_segments) + " of its history's " +
              std::to_string(parts->damaged_segments + parts->segments.size()) + " sections fail their checks";
  } else if (parts->header_repaired) {
    // The header said where the history lies only after a bit of it was
    // put right: what it holds is not trusted as history.
    damaged = "damaged document: its header fails its check";
  }
  if (damaged) parts->segments.clear();
  auto pending = pending_history(std::move(*parts), std::move(image->heads));
  if (damaged) pending->damaged = *damaged;
  doc.pending_ = pending;
  return Opened{std::move(doc), HistoryCheck(std::move(pending)), std::move(damaged)};
}

orvo::Expected<Document, Error> Document::from_history(std::span<const std::span<const std::uint8_t>> blocks) {
  std::vector<std::shared_ptr<const SavedSegment>> segments;
  std::vector<ChangePtr> changes;
  for (auto b : blocks) {
    auto decoded = decode_segment(b);
    if (!decoded) return orvo::unexpected(std::move(decoded.error()));
    auto segment = std::make_shared<SavedSegment>();
    for (const ChangePtr& c : *decoded) segment->op_count += c->op_count;
    segment->block.assign(reinterpret_cast<const char*>(b.data()), b.size());
    changes.insert(changes.end(), decoded->begin(), decoded->end());
    segment->changes = std::move(*decoded);
    segments.push_back(std::move(segment));
  }
  Document doc;
  auto applied = doc.integrate(changes, Integration::Progressive);
  if (!applied) return orvo::unexpected(Error{"damaged document: " + applied.error().message});
  doc.saved_->segments = std::move(segments);
  return doc;
}

orvo::Expected<VerifiedHistory, Error> HistoryCheck::run() const {
  const PendingHistory& pending = *pending_;
  if (!pending.damaged.empty()) return error(pending.damaged);
  VerifiedHistory out;
  out.of_ = pending_;
  std::vector<ChangePtr> changes;
  for (const std::string& b : pending.segments) {
    auto decoded = decode_segment(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(b.data()), b.size()));
    if (!decoded) return orvo::unexpected(std::move(decoded.error()));
    auto segment = std::make_shared<SavedSegment>();
    for (const ChangePtr& c : *decoded) segment->op_count += c->op_count;
    segment->block = b;
    changes.insert(changes.end(), decoded->begin(), decoded->end());
    segment->changes = std::move(*decoded);
    out.segments_.push_back(std::move(segment));
  }
  Document replay;
  auto applied = replay.integrate(changes, Document::Integration::Progressive);
  if (!applied) return orvo::unexpected(Error{"damaged document: " + applied.error().message});
  if (replay.graph_.heads() != pending.heads) {
    return error("damaged document: its changes do not give the heads it was saved with");
  }
  const std::string image =
      encode_image(replay.store_, replay.graph_, pending.version == kFormat2 ? Values::Stored : Values::FromHistory);
  if (!std::equal(image.begin(), image.end(), pending.image.begin(), pending.image.end(),
                  [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; })) {
    return error("damaged document: its history does not give the state it was saved with");
  }
  out.graph_ = std::move(replay.graph_);
  out.store_ = std::move(replay.store_);
  return out;
}

orvo::Expected<void, Error> Document::attach(VerifiedHistory history) {
  auto replaced = attach_replacing(std::move(history));
  if (!replaced) return orvo::unexpected(std::move(replaced.error()));
  return {};
}

orvo::Expected<ReplacedState, Error> Document::attach_replacing(VerifiedHistory history) {
  if (!pending_ || history.of_ != pending_) {
    return error("the checked history is not the one this document was opened with");
  }
  commit();
  // The changes made since opening were made on a state equal to the one
  // the history gives, so they apply to it as they applied to the image.
  const std::vector<ChangePtr> added = graph_.changes();
  ReplacedState replaced;
  replaced.graph_ = std::exchange(graph_, std::move(history.graph_));
  replaced.store_ = std::exchange(store_, std::move(history.store_));
  store_.renew_owner();
  self_ = store_.intern_actor(actor_);
  for (const ChangePtr& c : added) {
    for (const ActorId& a : c->actors) store_.intern_actor(a);
    apply_change(*c);
    graph_.add(c);
  }
  replaced.pending_ = std::exchange(pending_, nullptr);
  history.of_.reset();
  std::lock_guard<std::mutex> lock(saved_->mutex);
  saved_->segments = std::move(history.segments_);
  return replaced;
}

orvo::Expected<void, Error> Document::check_history() {
  auto history = HistoryCheck(pending_).run();
  if (!history) return orvo::unexpected(std::move(history.error()));
  return attach(std::move(*history));
}

// --- integrating changes ------------------------------------------------------

// The most ops of one change that a replay keeps decoded between checking
// and applying it.
constexpr std::uint64_t kKeptOps = 4096;

struct Document::CheckedBatch {
  std::vector<ActorId> new_actors;  // actors the store does not know yet, in order of first use
  std::unordered_map<ChangeHash, std::uint64_t, ChangeHashHash> max_op;
  std::unordered_map<ActorId, ChangeGraph::ActorProgress, ActorIdHash> progress;
  std::unordered_map<OpId, ObjType, OpIdHash> objects;  // made by the batch's ops
  std::unordered_set<ElemKey, ElemKeyHash> elems;       // inserted by the batch's ops
  // With `keep_ops`: the last change's ops, their ids in document ids
  // (`Op::obj`, `Op::elem`, `Op::pred`), the author's id first.
  std::uint32_t author = 0;
  std::vector<Op> ops;
  std::size_t op_count = 0;

  void clear() {
    new_actors.clear();
    max_op.clear();
    progress.clear();
    objects.clear();
    elems.clear();
    op_count = 0;  // `ops` keeps its storage for the next change
  }
};

orvo::Expected<void, Error> Document::check_change(const ChangePtr& change, CheckedBatch& batch,
                                                   bool keep_ops) const {
  const Change& c = *change;
  if (graph_.contains(c.hash) || batch.max_op.count(c.hash)) return error("a change appears twice");
  std::uint64_t dep_max = 0;
  for (const ChangeHash& d : c.deps) {
    if (auto i = graph_.index_of(d)) {
      dep_max = std::max(dep_max, graph_.changes()[*i]->max_op());
    } else if (auto it = batch.max_op.find(d); it != batch.max_op.end()) {
      dep_max = std::max(dep_max, it->second);
    } else {
      return error("a change depends on a change that is missing");
    }
  }
  if (c.start_op <= dep_max) return error("a change's counter does not follow its dependencies");
  auto bp = batch.progress.find(c.author());
  const auto progress = bp != batch.progress.end() ? bp->second : graph_.progress(c.author());
  if (c.seq != progress.seq + 1) return error("a change is out of its author's sequence");
  if (c.start_op <= progress.max_op) return error("a change reuses its author's counters");
  batch.progress[c.author()] = {c.seq, c.max_op()};
  batch.max_op.emplace(c.hash, c.max_op());

  // An actor the store does not know yet takes the index it will have once
  // the batch's new actors are interned in order.
  auto actor_index = [&](const ActorId& a) -> std::uint32_t {
    if (auto i = store_.find_actor(a)) return *i;
    auto it = std::find(batch.new_actors.begin(), batch.new_actors.end(), a);
    if (it == batch.new_actors.end()) it = batch.new_actors.insert(batch.new_actors.end(), a);
    return static_cast<std::uint32_t>(store_.actor_count() + (it - batch.new_actors.begin()));
  };
  auto object_kind = [&](OpId obj) -> std::optional<ObjType> {
    if (auto k = store_.kind(obj)) return k;
    auto it = batch.objects.find(obj);
    if (it == batch.objects.end()) return std::nullopt;
    return it->second;
  };
  auto element_exists = [&](OpId list, OpId elem) {
    if (batch.elems.count(ElemKey{list, elem})) return true;
    // The elements of a removed list are no longer known: accept.
    if (store_.kind(list) && !store_.is_live(list)) return true;
    const Object* o = store_.find(list);
    return o && ObjectStore::find_element(std::get<ListObject>(o->body), ElemId{elem}) != nullptr;
  };

  std::vector<std::uint32_t> to_doc;
  to_doc.reserve(c.actors.size());
  for (const ActorId& a : c.actors) to_doc.push_back(actor_index(a));
  auto doc_id = [&](OpId id) { return id.counter == 0 ? OpId{} : OpId{id.counter, to_doc[id.actor]}; };
  batch.author = to_doc[0];
  batch.op_count = 0;
  Op scratch;
  if (keep_ops && batch.ops.size() < c.op_count) batch.ops.resize(c.op_count);
  for (OpReader ops(c); !ops.done();) {
    Op& op = keep_ops ? batch.ops[batch.op_count] : scratch;
    const OpId own{ops.next(op), to_doc[0]};
    const OpId obj = doc_id(op.obj);
    const auto kind = object_kind(obj);
    if (!kind) return error("an operation targets an object that does not exist");
    if (is_list_action(op.action) != (*kind == ObjType::List)) {
      return error("an operation does not fit the kind of its object");
    }
    // A map op's element is not decoded (what `op` held before stays).
    const OpId elem = is_list_action(op.action) ? doc_id(op.elem.op) : OpId{};
    if (op.action == OpAction::Insert) {
      if (elem.counter != 0 && !element_exists(obj, elem)) {
        return error("an insert follows an element that does not exist");
      }
      batch.elems.insert(ElemKey{obj, own});
    } else if (op.action == OpAction::DeleteElem && !element_exists(obj, elem)) {
      return error("a delete names an element that does not exist");
    }
    if (has_value(op.action)) {
      if (const ObjType* t = std::get_if<ObjType>(&op.value)) batch.objects.emplace(own, *t);
    }
    if (keep_ops) {
      op.obj = obj;
      op.elem = ElemId{elem};
      for (OpId& p : op.pred) p = doc_id(p);
      ++batch.op_count;
    }
  }
  return {};
}

void Document::apply_checked(std::span<const ChangePtr> changes, CheckedBatch& batch) {
  for (const ActorId& a : batch.new_actors) store_.intern_actor(a);
  for (const ChangePtr& c : changes) {
    if (batch.op_count == c->op_count && changes.size() == 1) {
      for (std::size_t i = 0; i < batch.op_count; ++i) {
        const Op& op = batch.ops[i];
        apply_op(op, OpId{c->start_op + i, batch.author}, op.obj, op.elem.op, op.pred);
      }
    } else {
      apply_change(*c);
    }
    graph_.add(c);
  }
}

orvo::Expected<void, Error> Document::integrate(const std::vector<ChangePtr>& changes,
                                                Integration mode) {
  CheckedBatch batch;
  if (mode == Integration::Atomic) {
    for (const ChangePtr& c : changes) {
      if (auto checked = check_change(c, batch, false); !checked) return checked;
    }
    apply_checked(changes, batch);
    return {};
  }
  for (const ChangePtr& c : changes) {
    batch.clear();
    // A large change (an import) is decoded again to apply it rather than
    // kept decoded whole; small ones, most of a long history, are kept.
    const bool keep_ops = c->op_count <= kKeptOps;
    if (auto checked = check_change(c, batch, keep_ops); !checked) return checked;
    apply_checked(std::span<const ChangePtr>(&c, 1), batch);
  }
  return {};
}

void Document::apply_op(const Op& op, OpId own, OpId obj, OpId elem, std::span<const OpId> pred) {
  switch (op.action) {
    case OpAction::PutKey: store_.put(obj, op.key, own, op.value, pred); break;
    case OpAction::DeleteKey: store_.delete_key(obj, op.key, pred); break;
    case OpAction::Insert: store_.insert(obj, ElemId{elem}, own, op.value); break;
    case OpAction::DeleteElem: store_.delete_elem(obj, ElemId{elem}, pred); break;
  }
}

void Document::apply_change(const Change& c) {
  std::vector<std::uint32_t> to_doc;
  to_doc.reserve(c.actors.size());
  for (const ActorId& a : c.actors) {
    auto i = store_.find_actor(a);
    assert(i && "every actor of an integrated change is interned first");
    to_doc.push_back(*i);
  }
  auto doc_id = [&](OpId id) { return id.counter == 0 ? OpId{} : OpId{id.counter, to_doc[id.actor]}; };
  std::vector<OpId> pred;
  Op op;
  for (OpReader ops(c); !ops.done();) {
    const OpId own{ops.next(op), to_doc[0]};
    pred.clear();
    for (const OpId& p : op.pred) pred.push_back(doc_id(p));
    apply_op(op, own, doc_id(op.obj), doc_id(op.elem.op), pred);
  }
}

}  // namespace crdt
