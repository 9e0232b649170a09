/*
 * Turns an object store, together with the change graph's authors and heads, into one byte image,
 * and reads such an image back into a new store. The encoder writes the author table (16 actor
 * bytes, seq and max_op each), the change count and the heads. It then walks objects breadth first
 * from the root, writing each object's size and each slot's values into separate columns, with ids
 * stored as a counter delta from the previous id plus the author's place. `ImageReader` checks the
 * header and then walks the same breadth-first order, since each object it reads queues the
 * objects among its values exactly as the encoder queued them. Given a `HistoryWrites`, map keys
 * and values come from the operation that wrote each value rather than from the image, and are
 * checked against that history.
 */
#include "crdt/state_image.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <limits>

#include "crdt/encoding/columns.h"
#include "crdt/encoding/heads.h"
#include "crdt/encoding/leb128.h"
#include "crdt/value_columns.h"

namespace crdt {

namespace {

using encoding::ByteReader;
using encoding::put_bytes;
using encoding::put_sleb;
using encoding::put_uleb;

// The order of the image's columns; written to files, never reorder.
enum ImageColumn : std::size_t {
  // Per object: the key count of a map, or the element count of a list, deleted elements included.
  kSize,
  kKeyLength,
  kKeyData,
  // Per list element: counter delta, then author place.
  kElem,
  // Per map key or list element: its value count.
  kSlot,
  // Per value: counter delta, then author place; the delta runs on from the previous value
  // anywhere in the image.
  kId,
  // The tag, number, length and data columns hold the values themselves, written only when values
  // are stored.
  kTag,
  kNumber,
  kLength,
  kData,
  kImageColumnCount,
};

// The largest seq or max_op an author may claim: 2^62.
constexpr std::uint64_t kMaxCounter = std::uint64_t{1} << 62;
// The place given to a store actor that is not among the graph's authors.
constexpr std::uint32_t kNoAuthor = std::numeric_limits<std::uint32_t>::max();

Error fail(std::string what) { return Error{"damaged document: " + std::move(what)}; }

}  // namespace

std::string encode_image(const ObjectStore& store, const ChangeGraph& graph, Values stored) {
  const bool with_values = stored == Values::Stored;
  const auto authors = graph.authors();
  // Store actor index -> place among the authors.
  std::vector<std::uint32_t> place(store.actor_count(), kNoAuthor);
  // Authors are found by binary search, so they come sorted by actor, the order the reader
  // requires. Store actors missing from them keep kNoAuthor, which no written value may carry.
  for (std::uint32_t i = 0; i < place.size(); ++i) {
    auto it = std::lower_bound(authors.begin(), authors.end(), store.actor(i),
                               [](const auto& a, const ActorId& b) { return a.first < b; });
    if (it != authors.end() && it->first == store.actor(i)) place[i] = static_cast<std::uint32_t>(it - authors.begin());
  }

  std::string body;
  put_uleb(body, authors.size());
  for (const auto& [actor, progress] : authors) {
    put_bytes(body, actor.bytes.data(), 16);
    put_uleb(body, progress.seq);
    put_uleb(body, progress.max_op);
  }
  // The reader checks this count against the total of the authors' seq.
  put_uleb(body, graph.size());
  encoding::put_heads(body, graph.heads());

  encoding::ColumnWriter col(kImageColumnCount);
  const ValueColumnsOut values{col[kTag], col[kNumber], col[kLength], col[kData]};
  // Deltas run across slots and objects, not per slot, and are signed because a later value may
  // have a smaller counter: ids 10 then 7 are written as 10 and then -3.
  std::uint64_t previous_id = 0;
  std::uint64_t previous_elem = 0;
  // Objects breadth first. Their ids are looked up in batches (all those
  // queued so far at once, in index order) and each is fetched a few places
  // ahead of its turn: a sheet's cells lie scattered in memory.
  std::vector<OpId> queue{OpId{}};
  std::vector<const Object*> objects;
  auto put_slot = [&](const Slot& slot) {
    put_uleb(col[kSlot], slot.size());
    slot.for_each([&](const Entry& e) {
      assert(place[e.id.actor] != kNoAuthor && "every value was written by an author of the history");
      put_sleb(col[kId], static_cast<std::int64_t>(e.id.counter - previous_id));
      previous_id = e.id.counter;
      put_uleb(col[kId], place[e.id.actor]);
      if (with_values) put_value(values, e.value);
      if (std::holds_alternative<ObjType>(e.value)) queue.push_back(e.id);
    });
  };
  constexpr std::size_t kAhead = 8;
  for (std::size_t q = 0; q < queue.size(); ++q) {
    // When the walk reaches objects not yet fetched, every id queued since then is fetched in one
    // batch: the root alone at first, then, for example, all three objects its values named.
    if (q == objects.size()) {
      objects.resize(queue.size());
      store.find_all(std::span<const OpId>(queue).subspan(q), std::span<const Object*>(objects).subspan(q));
    }
    // A hint only: it fetches the object eight turns ahead and does not change the output.
    if (q + kAhead < objects.size()) __builtin_prefetch(objects[q + kAhead]);
    const Object* o = objects[q];
    assert(o && "a value's object is live while the value is");
    if (const auto* map = std::get_if<MapObject>(&o->body)) {
      put_uleb(col[kSize], map->entries.size());
      map->entries.for_each([&](const std::string& key, const Slot& slot) {
        // Without stored values, keys are left out; the reader takes each key from the history
        // write of the slot's first value.
        if (with_values) {
          put_uleb(col[kKeyLength], key.size());
          col[kKeyData] += key;
        }
        put_slot(slot);
      });
    } else {
      const auto& list = std::get<ListObject>(o->body);
      // Deleted elements are written too, since they still fix where later inserts go.
      put_uleb(col[kSize], list.elements.size());
      for (const ListElement& e : list.elements) {
        put_sleb(col[kElem], static_cast<std::int64_t>(e.id.op.counter - previous_elem));
        previous_elem = e.id.op.counter;
        put_uleb(col[kElem], place[e.id.op.actor]);
        put_slot(e.values);
      }
    }
  }
  col.append_to(body);
  return body;
}

namespace {

// Reads an image into its own fresh store in the order a restore requires: authors interned, then
// objects restored, then `finish_restore`.
class ImageReader {
 public:
  ImageReader(std::span<const std::uint8_t> body, const HistoryWrites* history) : in_(body), history_(history) {}

  orvo::Expected<DecodedImage, Error> run() {
    DecodedImage out;
    const std::size_t author_count = in_.count(18);  // 16 bytes and two numbers each
    if (!in_.ok()) return orvo::unexpected(fail("author table is cut short"));
    std::uint64_t seq_total = 0;
    out.authors.reserve(author_count);
    for (std::size_t i = 0; i < author_count; ++i) {
      ActorId a;
      std::memcpy(a.bytes.data(), in_.bytes(16).data(), 16);
      // Braced initialisers are evaluated left to right, so seq is read before max_op.
      ChangeGraph::ActorProgress p{in_.uleb(), in_.uleb()};
      if (!in_.ok()) return orvo::unexpected(fail("author table is cut short"));
      // Strictly ascending authors rule out duplicates. Because `store_` starts with no actors,
      // author i is interned as store actor i, so author places serve directly as store actor
      // indexes.
      if (!out.authors.empty() && !(out.authors.back().first < a)) {
        return orvo::unexpected(fail("author table is out of order"));
      }
      if (p.seq == 0 || p.seq > kMaxCounter || p.max_op == 0 || p.max_op > kMaxCounter) {
        return orvo::unexpected(fail("author progress out of range"));
      }
      seq_total += p.seq;
      out.authors.emplace_back(a, p);
      store_.intern_actor(a);
      // `max_op_` bounds every counter the image may name for this author.
      max_op_.push_back(p.max_op);
      // `writes_` stays aligned with the authors; `written` treats a null entry as an author with
      // no writes.
      if (history_) writes_.push_back(history_->actor(a));
    }
    out.change_count = in_.count(0);
    out.heads = encoding::read_heads(in_);
    if (!in_.ok()) return orvo::unexpected(fail("change count or heads are cut short"));
    // Each author's changes are numbered 1, 2, ... without gaps.
    if (seq_total != out.change_count) return orvo::unexpected(fail("change count does not match the authors"));
    // A history has heads exactly when it has changes.
    if (out.heads.empty() != (out.change_count == 0)) return orvo::unexpected(fail("heads do not match the history"));
    // Any neighbouring pair that is not strictly ascending fails, which also rejects a repeated
    // head.
    if (std::adjacent_find(out.heads.begin(), out.heads.end(), std::greater_equal<>()) != out.heads.end()) {
      return orvo::unexpected(fail("heads are out of order"));
    }
    auto columns = encoding::read_columns(in_, kImageColumnCount);
    if (!columns) return orvo::unexpected(fail("an image column runs past the end"));
    if (!in_.at_end()) return orvo::unexpected(fail("bytes after the last image column"));
    col_ = std::move(*columns);

    // The root comes first, with id counter 0; `restored_root` is the map the fresh store already
    // holds.
    std::vector<Queued> queue{Queued{&store_.restored_root(), OpId{}}};
    for (std::size_t q = 0; q < queue.size(); ++q) {
      if (const char* what = read_object(queue[q], queue)) return orvo::unexpected(fail(what));
    }
    // Leftover bytes in any column mean the counts and the rows disagree.
    for (const ByteReader& c : col_) {
      if (!c.at_end()) return orvo::unexpected(fail("an image column holds more rows than its objects use"));
    }
    if (!store_.finish_restore()) return orvo::unexpected(fail("two objects of the image share an id"));
    out.store = std::move(store_);
    return out;
  }

 private:
  // An op id written as a counter delta and an author; false when it is out
  // of range.
  bool read_id(ByteReader& r, std::uint64_t& previous, OpId& id) {
    // Unsigned wrap-around applies the signed delta: a previous of 10 and a delta of -3 give 7. A
    // counter of 0, or one above the author's max_op, is refused, and `previous` moves only on
    // success.
    const std::uint64_t counter = previous + static_cast<std::uint64_t>(r.sleb());
    const std::uint64_t author = r.uleb();
    if (!r.ok() || author >= max_op_.size() || counter == 0 || counter > max_op_[author]) return false;
    previous = counter;
    id = OpId{counter, static_cast<std::uint32_t>(author)};
    return true;
  }

  // An object waiting to be read, with its own id (its contents' parent).
  struct Queued {
    Object* object;
    OpId id;
  };

  // What the history says operation `id` wrote; null when it wrote nothing.
  const HistoryWrites::Write* written(OpId id) const {
    // Called only when a history is given, which is when `writes_` has been filled.
    const HistoryWrites::ActorWrites* writes = writes_[id.actor];
    return writes ? history_->find(*writes, id.counter) : nullptr;
  }

  // The key of the map slot about to be read, from its first value's
  // operation; the columns are left where they are.
  const char* peek_key(std::string_view& key) {
    // Copies of the slot and id readers leave the real columns in place for `read_slot`, which
    // reads the same count and first id again.
    ByteReader slots = col_[kSlot];
    ByteReader ids = col_[kId];
    std::uint64_t previous = previous_id_;
    OpId id;
    // A map key must hold at least one value, and the write of its first value names the key; a
    // write into a list cannot be a map value.
    if (slots.count(0) == 0 || !slots.ok() || !read_id(ids, previous, id)) return "bad value count";
    const HistoryWrites::Write* w = written(id);
    if (!w || w->list) return "a value is not one its history wrote";
    key = history_->key(*w);
    return nullptr;
  }

  const char* read_slot(Slot& slot, std::size_t min_values, OpId parent, std::string_view key,
                        std::vector<Queued>& queue, bool list) {
    const std::size_t n = col_[kSlot].count(0);
    // Each value takes at least a byte of the tag column, or two of the id
    // column when the values come from the history.
    const std::size_t most = history_ ? col_[kId].remaining() / 2 : col_[kTag].remaining();
    // Fewer values than `min_values` (1 for a map key) or more than the remaining bytes could hold
    // means the image is damaged.
    if (!col_[kSlot].ok() || n < min_values || n > most) return "bad value count";
    for (std::size_t i = 0; i < n; ++i) {
      OpId id;
      if (!read_id(col_[kId], previous_id_, id)) return "bad value id";
      // Values must come strictly winner first by `greater`, the order the store keeps, which also
      // rules out a repeated id within one slot.
      if (i > 0 && !store_.greater(slot[i - 1].id, id)) return "values out of order";
      OpValue value;
      if (history_) {
        const HistoryWrites::Write* w = written(id);
        // The history must show this id writing into a list exactly when the slot belongs to a
        // list element, and, for a map, writing under this very key.
        if (!w || w->list != list || (!list && history_->key(*w) != key)) {
          return "a value is not one its history wrote";
        }
        value = history_->value(*w);
      } else if (const char* what = read_value({col_[kTag], col_[kNumber], col_[kLength], col_[kData]}, value)) {
        return what;
      }
      // An object value is restored at once, under this slot's holder and key, and queued so that
      // its contents are read in their breadth-first turn.
      if (const ObjType* type = std::get_if<ObjType>(&value))
        queue.push_back(Queued{&store_.restore_object(id, *type, parent, key), id});
      // Inserting at i appends, since i is the slot's current size.
      slot.insert(i, Entry{id, std::move(value)});
    }
    return nullptr;
  }

  const char* read_object(Queued queued, std::vector<Queued>& queue) {
    Object& o = *queued.object;
    ByteReader& sizes = col_[kSize];
    const std::size_t n = sizes.count(0);
    if (!sizes.ok()) return "object sizes are cut short";
    if (auto* map = std::get_if<MapObject>(&o.body)) {
      // Each key takes at least a byte of the key length column, or of the
      // slot column when the keys come from the history.
      if (n > (history_ ? col_[kSlot] : col_[kKeyLength]).remaining()) return "more keys than rows";
      for (std::size_t k = 0; k < n; ++k) {
        std::string_view key;
        if (history_) {
          if (const char* what = peek_key(key)) return what;
        } else {
          const std::size_t len = col_[kKeyLength].count(0);
          key = col_[kKeyData].text(len);
          if (!col_[kKeyLength].ok() || !col_[kKeyData].ok()) return "keys are cut short";
        }
        // Keys must strictly ascend, as `append_sorted` requires.
        if (const std::string* last = map->entries.last_key(); last && !(*last < key)) return "keys out of order";
        Slot& slot = map->entries.append_sorted(std::string(key), store_.owner());
        if (const char* what = read_slot(slot, 1, queued.id, key, queue, false)) return what;
      }
      return nullptr;
    }
    auto& list = std::get<ListObject>(o.body);
    // Each element takes at least two bytes of the element column.
    if (n > col_[kElem].remaining() / 2) return "more elements than rows";
    list.elements.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      OpId id;
      if (!read_id(col_[kElem], previous_elem_, id)) return "bad element id";
      // Elements keep image order, which is list order, and a deleted element may hold no values.
      ListElement& e = list.elements.emplace_back(ListElement{ElemId{id}, {}});
      if (const char* what = read_slot(e.values, 0, queued.id, {}, queue, true)) return what;
      // `visible` counts only elements with values, as `insert` and `delete_elem` keep it.
      if (!e.values.empty()) ++list.visible;
    }
    return nullptr;
  }

  ByteReader in_;
  const HistoryWrites* history_;
  std::vector<const HistoryWrites::ActorWrites*> writes_;  // per author, with `history_`
  ObjectStore store_;
  std::vector<std::uint64_t> max_op_;  // per author
  std::vector<ByteReader> col_;
  std::uint64_t previous_id_ = 0;
  std::uint64_t previous_elem_ = 0;
};

}  // namespace

// Each call uses a fresh reader, whose store moves into the result on success.
orvo::Expected<DecodedImage, Error> decode_image(std::span<const std::uint8_t> body, const HistoryWrites* history) {
  return ImageReader(body, history).run();
}

// Skips the author table without checking it and builds no store, to reach the heads. If the table
// is cut short, the loop ends early and the failure is reported with the heads.
orvo::Expected<Heads, Error> image_heads(std::span<const std::uint8_t> body) {
  ByteReader in(body);
  const std::size_t authors = in.count(18);
  for (std::size_t i = 0; i < authors && in.ok(); ++i) {
    in.bytes(16);
    in.uleb();
    in.uleb();
  }
  in.uleb();
  Heads heads = encoding::read_heads(in);
  if (!in.ok()) return orvo::unexpected(fail("image heads are cut short"));
  return heads;
}

}  // namespace crdt
