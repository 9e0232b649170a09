#include "crdt/file_format.h"

#include "crdt/document.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "crdt/encoding/columns.h"
#include "crdt/encoding/compression.h"
#include "crdt/encoding/crc32c.h"
#include "crdt/encoding/heads.h"
#include "crdt/encoding/leb128.h"
#include "crdt/value_columns.h"

namespace crdt {

namespace {

using encoding::ByteReader;
using encoding::put_bytes;
using encoding::put_sleb;
using encoding::put_uleb;

constexpr char kMagic[4] = {'O', 'R', 'C', 'D'};
constexpr std::uint8_t kStored = 0;
constexpr std::uint8_t kZstd = 1;
constexpr int kZstdLevel = 3;  // about as small as 6 here, at three times the speed
constexpr std::uint64_t kMaxRatio = 1024;
constexpr std::uint64_t kRatioSlack = 1 << 20;
// Counters stay far below overflow so that start_op + op count never wraps.
constexpr std::uint64_t kMaxCounter = std::uint64_t{1} << 62;

// The order of the columns in the body; written to files, never reorder.
enum Column : std::size_t {
  kChAuthor,
  kChSeq,
  kChStart,
  kChOps,
  kChDepCount,
  kChDeps,
  kChActorCount,
  kChActors,
  kOpAction,
  kOpObj,       // 0, 1: a recent object; 2 + distance, then actor (when not root)
  kOpKey,       // 0: the next key of the table; 1 + index: a key used before
  kOpElem,      // distance, then actor (when not head), interleaved
  kOpTag,
  kOpNumber,    // Int (zigzag), Uint; F64 as 8 raw bytes
  kOpLength,
  kOpData,
  kOpPred,      // count, then per pred: distance, actor
  kChDepHash,   // history segments only: the hash of each dep outside the segment
  kColumnCount,
};
constexpr std::size_t kFormat1ColumnCount = kChDepHash;

Error fail(std::string what) { return Error{"damaged document: " + std::move(what)}; }

// The two objects most recently operated on within one change: most ops
// of a change touch an object that one of the previous two ops touched.
class RecentObjects {
 public:
  std::optional<std::uint64_t> find(OpId obj) const {
    if (obj == ids_[0]) return 0;
    if (obj == ids_[1]) return 1;
    return std::nullopt;
  }
  OpId at(std::uint64_t i) const { return ids_[i]; }
  void use(OpId obj) {
    if (obj == ids_[0]) return;
    ids_[1] = ids_[0];
    ids_[0] = obj;
  }

 private:
  OpId ids_[2] = {};  // both the root map at first
};

// The key table being written: each distinct key once, in order of first
// use. Open addressing over one text arena, as saving meets every key of
// the history once per use.
class KeyTable {
 public:
  std::size_t size() const { return starts_.size(); }
  std::string_view key(std::size_t i) const {
    const std::size_t end = i + 1 < starts_.size() ? starts_[i + 1] : arena_.size();
    return std::string_view(arena_).substr(starts_[i], end - starts_[i]);
  }

  std::uint64_t intern(std::string_view k) {
    if ((starts_.size() + 1) * 2 > slots_.size()) grow();
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = std::hash<std::string_view>()(k) & mask;; i = (i + 1) & mask) {
      const std::uint32_t slot = slots_[i];
      if (slot == 0) {
        slots_[i] = static_cast<std::uint32_t>(starts_.size() + 1);
        starts_.push_back(arena_.size());
        arena_ += k;
        return starts_.size() - 1;
      }
      if (key(slot - 1) == k) return slot - 1;
    }
  }

 private:
  void grow() {
    std::vector<std::uint32_t> slots(std::max<std::size_t>(64, slots_.size() * 2), 0);
    const std::size_t mask = slots.size() - 1;
    for (std::size_t k = 0; k < starts_.size(); ++k) {
      std::size_t i = std::hash<std::string_view>()(key(k)) & mask;
      while (slots[i] != 0) i = (i + 1) & mask;
      slots[i] = static_cast<std::uint32_t>(k + 1);
    }
    slots_ = std::move(slots);
  }

  std::string arena_;
  std::vector<std::size_t> starts_;
  std::vector<std::uint32_t> slots_;  // key index + 1; 0 is empty
};

template <class T, class H = std::hash<T>>
class Interner {
 public:
  std::uint64_t operator()(const T& v) {
    auto [it, fresh] = index_.emplace(v, items_.size());
    if (fresh) items_.push_back(v);
    return it->second;
  }
  const std::vector<T>& items() const { return items_; }

 private:
  std::unordered_map<T, std::uint64_t, H> index_;
  std::vector<T> items_;
};

// Writes the change and op columns of a history, gathering its actor and
// key tables.
class HistoryWriter {
 public:
  // A segment names deps outside itself by hash; a whole format-1 history
  // holds every dep.
  explicit HistoryWriter(bool segment) : segment_(segment), col_(segment ? kColumnCount : kFormat1ColumnCount) {}

  void write_change(const Change& c, std::size_t index) {
    position_.emplace(c.hash, index);
    put_uleb(col_[kChAuthor], actors_(c.author()));
    put_uleb(col_[kChSeq], c.seq);
    put_sleb(col_[kChStart], static_cast<std::int64_t>(c.start_op - previous_start_));
    previous_start_ = c.start_op;
    put_uleb(col_[kChOps], c.op_count);
    put_uleb(col_[kChDepCount], c.deps.size());
    for (const ChangeHash& d : c.deps) {
      auto it = position_.find(d);
      if (it == position_.end()) {
        assert(segment_ && "changes are saved in causal order");
        put_uleb(col_[kChDeps], 0);
        put_bytes(col_[kChDepHash], d.bytes.data(), 32);
        continue;
      }
      put_uleb(col_[kChDeps], index - it->second);
    }
    put_uleb(col_[kChActorCount], c.actors.size() - 1);
    for (std::size_t a = 1; a < c.actors.size(); ++a) put_uleb(col_[kChActors], actors_(c.actors[a]));

    recent_ = RecentObjects{};
    Op op;
    for (OpReader reader(c); !reader.done();) {
      const std::uint64_t own = reader.next(op);
      write_op(op, own);
    }
  }

  // The body: tables, counts, heads (format 1 only), then the columns.
  std::string body(std::size_t change_count, const Heads& heads) const {
    std::string body;
    put_uleb(body, actors_.items().size());
    for (const ActorId& a : actors_.items()) put_bytes(body, a.bytes.data(), 16);
    put_uleb(body, keys_.size());
    for (std::size_t i = 0; i < keys_.size(); ++i) {
      put_uleb(body, keys_.key(i).size());
      body += keys_.key(i);
    }
    put_uleb(body, change_count);
    if (!segment_) encoding::put_heads(body, heads);
    col_.append_to(body);
    return body;
  }

 private:
  void write_op(const Op& op, std::uint64_t own) {
    auto put_ref = [&](std::string& out, OpId id) {
      put_uleb(out, id.counter == 0 ? 0 : own - id.counter);
      if (id.counter != 0) put_uleb(out, id.actor);
    };
    col_[kOpAction].push_back(static_cast<char>(op.action));
    if (auto r = recent_.find(op.obj)) {
      put_uleb(col_[kOpObj], *r);
    } else {
      put_uleb(col_[kOpObj], 2 + (op.obj.counter == 0 ? 0 : own - op.obj.counter));
      if (op.obj.counter != 0) put_uleb(col_[kOpObj], op.obj.actor);
    }
    recent_.use(op.obj);
    if (is_list_action(op.action)) {
      put_ref(col_[kOpElem], op.elem.op);
    } else {
      const std::uint64_t k = keys_.intern(op.key);
      put_uleb(col_[kOpKey], k == keys_used_ ? 0 : k + 1);
      if (k == keys_used_) ++keys_used_;
    }
    if (has_value(op.action)) write_value(op.value);
    put_uleb(col_[kOpPred], op.pred.size());
    for (const OpId& p : op.pred) put_ref(col_[kOpPred], p);
  }

  void write_value(const OpValue& value) {
    put_value({col_[kOpTag], col_[kOpNumber], col_[kOpLength], col_[kOpData]}, value);
  }

  Interner<ActorId, ActorIdHash> actors_;
  KeyTable keys_;
  std::uint64_t keys_used_ = 0;
  bool segment_;
  std::unordered_map<ChangeHash, std::uint64_t, ChangeHashHash> position_;
  encoding::ColumnWriter col_;
  std::uint64_t previous_start_ = 0;
  RecentObjects recent_;
};

}  // namespace

std::string block(std::string_view body) {
  const std::string packed = encoding::compress(body, kZstdLevel);
  // Stored raw when compressing does not help, or would pass the ratio that
  // loading accepts (so that every saved document loads).
  const bool store_raw = packed.size() >= body.size() ||
                         body.size() > packed.size() * kMaxRatio + kRatioSlack;
  std::string out;
  out.push_back(static_cast<char>(store_raw ? kStored : kZstd));
  put_uleb(out, body.size());
  const std::string_view stored = store_raw ? body : std::string_view(packed);
  put_uleb(out, stored.size());
  out += stored;
  return out;
}

std::string encode_history(const std::vector<ChangePtr>& changes, const Heads& heads) {
  HistoryWriter writer(false);
  for (std::size_t i = 0; i < changes.size(); ++i) writer.write_change(*changes[i], i);
  const std::string body = writer.body(changes.size(), heads);
  // A format-1 block has no stored-size field: its body is the rest of the file.
  std::string b = block(body);
  ByteReader in(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(b.data()), b.size()));
  const std::uint8_t compression = in.byte();
  in.uleb();
  const std::size_t stored = in.uleb();
  std::string out(kMagic, sizeof kMagic);
  out.push_back(static_cast<char>(kFormat1));
  out.push_back(static_cast<char>(compression));
  put_uleb(out, body.size());
  out.append(b, b.size() - stored, stored);
  return out;
}

std::string encode_segment(std::span<const ChangePtr> changes) {
  HistoryWriter writer(true);
  for (std::size_t i = 0; i < changes.size(); ++i) writer.write_change(*changes[i], i);
  return writer.body(changes.size(), {});
}

namespace {

std::span<const std::uint8_t> as_bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

void put_u32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

std::uint32_t read_u32(ByteReader& in) {
  auto b = in.bytes(4);
  if (!in.ok()) return 0;
  return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
         static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

// magic, version, header size
constexpr std::size_t kCheckedLead = sizeof kMagic + 1 + 4;
constexpr std::size_t kCheckBytes = 4;
// Far more than the entries of the few segments a history is saved in.
constexpr std::uint64_t kMaxHeaderBody = std::uint64_t{1} << 20;

}  // namespace

std::vector<std::uint8_t> encode_file(std::uint8_t form, std::string_view image_block,
                                      std::span<const std::string_view> segment_blocks) {
  std::string body;
  body.push_back(static_cast<char>(form));
  put_uleb(body, 1 + segment_blocks.size());
  std::size_t size = image_block.size();
  auto declare = [&](std::string_view section) {
    put_uleb(body, section.size());
    put_u32(body, encoding::crc32c(as_bytes(section)));
  };
  declare(image_block);
  for (std::string_view b : segment_blocks) {
    declare(b);
    size += b.size();
  }
  std::string head(kMagic, sizeof kMagic);
  head.push_back(static_cast<char>(kFormatChecked));
  put_u32(head, static_cast<std::uint32_t>(body.size()));
  head += body;
  put_u32(head, encoding::crc32c(as_bytes(head)));
  std::vector<std::uint8_t> out;
  out.reserve(head.size() + size);
  out.insert(out.end(), head.begin(), head.end());
  out.insert(out.end(), image_block.begin(), image_block.end());
  for (std::string_view b : segment_blocks) out.insert(out.end(), b.begin(), b.end());
  return out;
}

std::vector<std::uint8_t> encode_unchecked_file(std::uint8_t version, std::string_view image_block,
                                                std::span<const std::string_view> segment_blocks) {
  std::size_t size = sizeof kMagic + 12 + image_block.size();
  for (std::string_view b : segment_blocks) size += b.size();
  std::string head(kMagic, sizeof kMagic);
  head.push_back(static_cast<char>(version));
  head += image_block;
  put_uleb(head, segment_blocks.size());
  std::vector<std::uint8_t> out;
  out.reserve(size);
  out.insert(out.end(), head.begin(), head.end());
  for (std::string_view b : segment_blocks) out.insert(out.end(), b.begin(), b.end());
  return out;
}

std::uint8_t version_for(std::uint64_t image_size, std::span<const std::string_view> segment_blocks) {
  const std::uint64_t most =
      std::max(kHistoryReadAlways, std::min(kImageRefersUpTo, image_size * kHistoryPerImage));
  std::uint64_t total = 0;
  for (std::string_view b : segment_blocks) {
    ByteReader in(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(b.data()), b.size()));
    in.byte();
    total += in.uleb();
    if (!in.ok() || total > most) return kFormat2;
  }
  return kFormatVersion;
}

namespace {

// Reads the body; every failure names what was wrong.
class BodyDecoder {
 public:
  BodyDecoder(std::span<const std::uint8_t> body, bool segment) : in_(body), segment_(segment) {}

  orvo::Expected<DecodedHistory, Error> run() {
    const std::size_t actor_count = in_.count(16);
    if (!in_.ok()) return orvo::unexpected(fail("actor table is cut short"));
    actors_.reserve(actor_count);
    for (std::size_t i = 0; i < actor_count; ++i) {
      ActorId a;
      std::memcpy(a.bytes.data(), in_.bytes(16).data(), 16);
      actors_.push_back(a);
    }
    {
      std::vector<ActorId> sorted = actors_;
      std::sort(sorted.begin(), sorted.end());
      if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) {
        return orvo::unexpected(fail("actor table repeats an actor"));
      }
    }
    const std::size_t key_count = in_.count(1);
    if (!in_.ok()) return orvo::unexpected(fail("key table is cut short"));
    keys_.reserve(key_count);
    for (std::size_t i = 0; i < key_count; ++i) {
      const std::size_t n = in_.count(1);
      keys_.emplace_back(in_.text(n));
      if (!in_.ok()) return orvo::unexpected(fail("key table is cut short"));
    }
    const std::size_t change_count = in_.count(1);
    DecodedHistory out;
    if (!segment_) out.heads = encoding::read_heads(in_);
    if (!in_.ok()) return orvo::unexpected(fail("change count or heads are cut short"));
    auto columns = encoding::read_columns(in_, segment_ ? kColumnCount : kFormat1ColumnCount);
    if (!columns) return orvo::unexpected(fail("a column runs past the end"));
    if (!in_.at_end()) return orvo::unexpected(fail("bytes after the last column"));
    col_ = std::move(*columns);
    // Each change takes at least a byte in each of its columns.
    if (change_count > col_[kChAuthor].remaining()) return orvo::unexpected(fail("more changes than rows"));

    out.changes.reserve(change_count);
    std::uint64_t previous_start = 0;
    for (std::size_t ci = 0; ci < change_count; ++ci) {
      ChangePtr change;
      if (auto bad = read_change(change, ci, out.changes, previous_start)) return *bad;
      previous_start = change->start_op;
      out.changes.push_back(std::move(change));
    }
    if (keys_used_ != keys_.size()) return orvo::unexpected(fail("the key table holds unused keys"));
    for (std::size_t c = 0; c < col_.size(); ++c) {
      if (!col_[c].at_end()) return orvo::unexpected(fail("a column holds more rows than the changes use"));
    }
    return out;
  }

 private:
  using Failure = std::optional<orvo::Unexpected<Error>>;
  static Failure bad(std::string what) { return orvo::unexpected(fail(std::move(what))); }

  Failure read_change(ChangePtr& out, std::size_t index, const std::vector<ChangePtr>& earlier,
                      std::uint64_t previous_start) {
    struct {
      std::uint64_t seq, start_op;
      std::vector<ChangeHash> deps;
      std::vector<ActorId> actors;
    } c;
    ByteReader& ch = col_[kChAuthor];
    const std::uint64_t author = ch.uleb();
    c.seq = col_[kChSeq].uleb();
    const std::int64_t delta = col_[kChStart].sleb();
    c.start_op = previous_start + static_cast<std::uint64_t>(delta);
    const std::size_t op_count = col_[kChOps].count(0);
    const std::size_t dep_count = col_[kChDepCount].count(0);
    if (!ch.ok() || !col_[kChSeq].ok() || !col_[kChStart].ok() || !col_[kChOps].ok() ||
        !col_[kChDepCount].ok()) {
      return bad("change rows are cut short");
    }
    if (author >= actors_.size()) return bad("change author is not in the actor table");
    if (c.seq == 0) return bad("change sequence number 0");
    if (c.start_op == 0 || c.start_op > kMaxCounter) return bad("change counter out of range");
    if (op_count == 0) return bad("change without operations");
    // Every op takes at least one byte of the action column.
    if (op_count > col_[kOpAction].remaining()) return bad("more operations than rows");
    if (op_count > kMaxCounter) return bad("change counter out of range");
    if (dep_count > col_[kChDeps].remaining()) return bad("more dependencies than rows");

    c.deps.reserve(dep_count);
    for (std::size_t d = 0; d < dep_count; ++d) {
      const std::uint64_t back = col_[kChDeps].uleb();
      if (back == 0 && segment_) {
        ChangeHash h;
        auto bytes = col_[kChDepHash].bytes(32);
        if (!col_[kChDeps].ok() || !col_[kChDepHash].ok()) return bad("a dependency is cut short");
        std::memcpy(h.bytes.data(), bytes.data(), 32);
        c.deps.push_back(h);
        continue;
      }
      if (!col_[kChDeps].ok() || back == 0 || back > index) {
        return bad("a dependency is not an earlier change");
      }
      c.deps.push_back(earlier[index - back]->hash);
    }
    std::sort(c.deps.begin(), c.deps.end());
    if (std::adjacent_find(c.deps.begin(), c.deps.end()) != c.deps.end()) {
      return bad("a change repeats a dependency");
    }

    const std::size_t extra = col_[kChActorCount].count(0);
    if (!col_[kChActorCount].ok() || extra > col_[kChActors].remaining()) {
      return bad("change actor rows are cut short");
    }
    c.actors.reserve(extra + 1);
    c.actors.push_back(actors_[author]);
    for (std::size_t a = 0; a < extra; ++a) {
      const std::uint64_t ai = col_[kChActors].uleb();
      if (!col_[kChActors].ok() || ai >= actors_.size()) {
        return bad("change names an actor outside the table");
      }
      if (std::find(c.actors.begin(), c.actors.end(), actors_[ai]) != c.actors.end()) {
        return bad("change repeats an actor");
      }
      c.actors.push_back(actors_[ai]);
    }

    // Each op is encoded as soon as it is read, so memory follows the bytes.
    recent_ = RecentObjects{};
    std::string encoded;
    for (std::size_t oi = 0; oi < op_count; ++oi) {
      const std::uint64_t own = c.start_op + oi;
      if (auto f = read_op(op_, own, c.actors.size())) return f;
      encode_op(encoded, own, op_.action, op_.obj, op_.key, op_.elem, op_.value, op_.pred);
    }
    out = make_change(c.seq, c.start_op, std::move(c.deps), std::move(c.actors),
                      std::move(encoded), op_count);
    return std::nullopt;
  }

  // An id stored as a distance back from `own` plus an actor; 0 is the root
  // or the head.
  bool read_ref(ByteReader& r, std::uint64_t own, std::size_t actor_count, OpId& id) {
    const std::uint64_t back = r.uleb();
    if (!r.ok() || back >= own) return false;
    if (back == 0) {
      id = OpId{};
      return true;
    }
    const std::uint64_t actor = r.uleb();
    if (!r.ok() || actor >= actor_count) return false;
    id = OpId{own - back, static_cast<std::uint32_t>(actor)};
    return true;
  }

  Failure read_op(Op& op, std::uint64_t own, std::size_t actor_count) {
    const std::uint8_t action = col_[kOpAction].byte();
    if (!col_[kOpAction].ok() || action >= kOpActionCount) return bad("unknown operation action");
    op.action = static_cast<OpAction>(action);
    ByteReader& objs = col_[kOpObj];
    const std::uint64_t which = objs.uleb();
    if (!objs.ok()) return bad("bad object reference");
    if (which < 2) {
      op.obj = recent_.at(which);
    } else {
      const std::uint64_t back = which - 2;
      if (back >= own) return bad("bad object reference");
      op.obj = OpId{};
      if (back != 0) {
        const std::uint64_t actor = objs.uleb();
        if (!objs.ok() || actor >= actor_count) return bad("bad object reference");
        op.obj = OpId{own - back, static_cast<std::uint32_t>(actor)};
      }
    }
    recent_.use(op.obj);
    if (is_list_action(op.action)) {
      if (!read_ref(col_[kOpElem], own, actor_count, op.elem.op)) {
        return bad("bad element reference");
      }
      if (op.action == OpAction::DeleteElem && op.elem.is_head()) {
        return bad("delete of the list head");
      }
    } else {
      const std::uint64_t k = col_[kOpKey].uleb();
      if (!col_[kOpKey].ok()) return bad("key rows are cut short");
      if (k == 0) {
        if (keys_used_ == keys_.size()) return bad("more keys used than the table holds");
        op.key = keys_[keys_used_++];
      } else {
        if (k - 1 >= keys_used_) return bad("key index outside the keys used so far");
        op.key = keys_[k - 1];
      }
    }
    if (has_value(op.action)) {
      if (auto f = read_value(op.value)) return f;
    }
    ByteReader& pr = col_[kOpPred];
    const std::size_t pred_count = pr.count(2);  // a distance and an actor each
    if (!pr.ok()) return bad("predecessor rows are cut short");
    op.pred.resize(pred_count);
    for (OpId& p : op.pred) {
      if (!read_ref(pr, own, actor_count, p) || p.counter == 0) return bad("bad predecessor");
    }
    return std::nullopt;
  }

  Failure read_value(OpValue& value) {
    if (const char* what = crdt::read_value({col_[kOpTag], col_[kOpNumber], col_[kOpLength], col_[kOpData]}, value)) {
      return bad(what);
    }
    return std::nullopt;
  }

  ByteReader in_;
  bool segment_;
  std::vector<ActorId> actors_;
  std::vector<std::string> keys_;
  std::vector<ByteReader> col_;
  Op op_;  // the op being read, reused
  RecentObjects recent_;
  std::uint64_t keys_used_ = 0;
};

}  // namespace

namespace {

// A block's body, decompressed within the ratio that saving keeps to.
orvo::Expected<std::vector<std::uint8_t>, Error> unpack(std::uint8_t compression, std::uint64_t size,
                                                        std::span<const std::uint8_t> stored) {
  if (compression == kStored) {
    if (size != stored.size()) return orvo::unexpected(fail("body size does not match"));
    return std::vector<std::uint8_t>(stored.begin(), stored.end());
  }
  if (compression != kZstd) return orvo::unexpected(fail("unknown compression"));
  if (size > stored.size() * kMaxRatio + kRatioSlack) {
    return orvo::unexpected(fail("declared body size is out of proportion to the file"));
  }
  auto body = encoding::decompress(stored, static_cast<std::size_t>(size));
  if (!body) return orvo::unexpected(fail(body.error().message));
  return body;
}

}  // namespace

namespace {

struct CheckedSection {
  std::uint64_t size = 0;
  std::uint32_t check = 0;
};

struct CheckedHeader {
  std::uint8_t form = 0;
  std::uint64_t size = 0;  // of the whole header, check included
  std::vector<CheckedSection> sections;
  bool repaired = false;  // one flipped bit was put right
};

// A section this large or smaller that fails its check is looked at for the
// one flipped bit that would explain it: below 2^31 bits CRC-32C tells a
// single flip from every change of two bits (in a long section a change of
// three can, very rarely, pass for one), and the walk stays well under a
// second.
constexpr std::uint64_t kRepairUpTo = std::uint64_t{16} << 20;

// `section` with the one bit flipped that makes it pass `check`, when one
// bit explains the failure; nothing otherwise.
std::optional<std::vector<std::uint8_t>> repaired_section(std::span<const std::uint8_t> section, std::uint32_t check) {
  if (section.size() > kRepairUpTo) return std::nullopt;
  const std::optional<std::uint64_t> bit = encoding::crc32c_flipped_bit(section, check);
  if (!bit) return std::nullopt;
  std::vector<std::uint8_t> out(section.begin(), section.end());
  out[static_cast<std::size_t>(*bit / 8)] ^= static_cast<std::uint8_t>(1u << (*bit % 8));
  return out;
}

// The whole size of a version-4 header from its first `kCheckedLead` bytes.
std::uint64_t checked_header_size(std::span<const std::uint8_t> lead) {
  ByteReader in(lead.subspan(sizeof kMagic + 1));
  return kCheckedLead + std::uint64_t{read_u32(in)} + kCheckBytes;
}

// A version-4 header, `bytes` holding at least all of it; its check first.
orvo::Expected<CheckedHeader, Error> read_checked_header(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kCheckedLead) return orvo::unexpected(fail("header is cut short"));
  CheckedHeader header;
  header.size = checked_header_size(bytes);
  if (header.size > kCheckedLead + kMaxHeaderBody + kCheckBytes) {
    return orvo::unexpected(fail("its header declares a size out of proportion"));
  }
  if (header.size > bytes.size()) return orvo::unexpected(fail("header is cut short"));
  std::span<const std::uint8_t> covered = bytes.first(static_cast<std::size_t>(header.size) - kCheckBytes);
  ByteReader check(bytes.subspan(covered.size(), kCheckBytes));
  const std::uint32_t stored = read_u32(check);
  std::optional<std::vector<std::uint8_t>> repaired;
  if (const std::uint32_t syndrome = stored ^ encoding::crc32c(covered); syndrome != 0) {
    // One flipped bit is put right, and the file counts as damaged: a flip
    // in the check itself leaves one bit of difference, one in the body is
    // found by the check. A flip in the lead would have misplaced the
    // check, so no bit there is taken.
    if (std::popcount(syndrome) != 1) {
      repaired = repaired_section(covered, stored);
      const bool in_lead = repaired && !std::equal(covered.begin(), covered.begin() + kCheckedLead, repaired->begin());
      if (!repaired || in_lead) return orvo::unexpected(fail("its header fails its check"));
      covered = *repaired;
    }
    header.repaired = true;
  }
  ByteReader in(covered.subspan(kCheckedLead));
  header.form = in.byte();
  if (header.form != kFormat2 && header.form != kFormatVersion) {
    return orvo::unexpected(fail("unknown image form " + std::to_string(header.form)));
  }
  // Each entry takes at least five bytes.
  const std::size_t count = in.count(5);
  if (!in.ok() || count == 0) return orvo::unexpected(fail("header declares no sections"));
  header.sections.resize(count);
  for (CheckedSection& section : header.sections) {
    section.size = in.uleb();
    section.check = read_u32(in);
  }
  if (!in.ok() || !in.at_end()) return orvo::unexpected(fail("header body does not match its size"));
  return header;
}

// Whether the sections declared after a header of `header_size` bytes fill
// exactly `file_size` bytes.
bool sections_fill(const CheckedHeader& header, std::uint64_t file_size) {
  if (header.size > file_size) return false;
  std::uint64_t rest = file_size - header.size;
  for (const CheckedSection& section : header.sections) {
    if (section.size > rest) return false;
    rest -= section.size;
  }
  return rest == 0;
}

// One block filling `section` exactly.
orvo::Expected<StoredBlock, Error> read_section_block(std::span<const std::uint8_t> section) {
  ByteReader in(section);
  auto b = read_block(in);
  if (b && !in.at_end()) return orvo::unexpected(fail("a section holds more than its block"));
  return b;
}

orvo::Expected<FileParts, Error> split_checked(std::span<const std::uint8_t> bytes) {
  auto header = read_checked_header(bytes);
  if (!header) return orvo::unexpected(std::move(header.error()));
  if (!sections_fill(*header, bytes.size())) {
    return orvo::unexpected(fail("its sections do not fill the file as its header declares"));
  }
  FileParts parts;
  parts.version = header->form;
  parts.checked = true;
  parts.header_repaired = header->repaired;
  std::size_t at = static_cast<std::size_t>(header->size);
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < header->sections.size(); ++i) {
    std::span<const std::uint8_t> section = bytes.subspan(at, static_cast<std::size_t>(header->sections[i].size));
    at += section.size();
    const bool passes = encoding::crc32c(section) == header->sections[i].check;
    if (i == 0) {
      parts.image_damaged = !passes;
      if (!passes) continue;
      auto image = read_section_block(section);
      if (!image) return orvo::unexpected(std::move(image.error()));
      auto body = unpack(image->compression, image->size, image->stored);
      if (!body) return orvo::unexpected(std::move(body.error()));
      parts.image = std::move(*body);
      continue;
    }
    if (!passes) {
      ++parts.damaged_segments;
      // A segment with one flipped bit put right still lends its writes to
      // an image that takes its values from the history; it is never
      // replayed or kept.
      std::optional<std::vector<std::uint8_t>> repaired = repaired_section(section, header->sections[i].check);
      if (!repaired || !read_section_block(*repaired)) continue;
      parts.repaired.push_back(std::move(*repaired));
      section = parts.repaired.back();
    }
    auto segment = read_section_block(section);
    if (!segment) return orvo::unexpected(std::move(segment.error()));
    if (passes) parts.segments.push_back(section);
    parts.readable_segments.push_back(section);
    total += std::min<std::uint64_t>(segment->size, kImageRefersUpTo + 1);
    if (parts.version == kFormatVersion && total > kImageRefersUpTo) {
      return orvo::unexpected(fail("a history too large for an image without its values"));
    }
  }
  return parts;
}

}  // namespace

orvo::Expected<FileParts, Error> split_file(std::span<const std::uint8_t> bytes) {
  ByteReader in(bytes);
  auto magic = in.bytes(4);
  if (!in.ok() || std::memcmp(magic.data(), kMagic, 4) != 0) {
    return orvo::unexpected(Error{"not a saved document (wrong magic bytes)"});
  }
  FileParts parts;
  parts.version = in.byte();
  if (!in.ok()) return orvo::unexpected(fail("header is cut short"));
  if (parts.version == kFormat1) return parts;
  if (parts.version == kFormatChecked) return split_checked(bytes);
  if (parts.version != kFormat2 && parts.version != kFormatVersion) {
    return orvo::unexpected(Error{"unsupported document version " + std::to_string(parts.version)});
  }
  auto image = read_block(in);
  if (!image) return orvo::unexpected(std::move(image.error()));
  auto body = unpack(image->compression, image->size, image->stored);
  if (!body) return orvo::unexpected(std::move(body.error()));
  parts.image = std::move(*body);
  // Each block takes at least three bytes.
  const std::size_t count = in.count(3);
  if (!in.ok()) return orvo::unexpected(fail("segment count is cut short"));
  parts.segments.reserve(count);
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < count; ++i) {
    auto segment = read_block(in);
    if (!segment) return orvo::unexpected(std::move(segment.error()));
    parts.segments.push_back(segment->whole);
    // A save never makes an image take its values from more history than
    // this, which bounds what opening reads and holds.
    total += std::min<std::uint64_t>(segment->size, kImageRefersUpTo + 1);
    if (parts.version == kFormatVersion && total > kImageRefersUpTo) {
      return orvo::unexpected(fail("a history too large for an image without its values"));
    }
  }
  if (!in.at_end()) return orvo::unexpected(fail("bytes after the last segment"));
  return parts;
}

namespace {

// A little of a file at a time, through `read_at`: the framing of an
// unchecked file is walked with this much memory whatever its size.
class Window {
 public:
  Window(std::uint64_t size, const ReadAt& read_at) : size_(size), read_at_(read_at) {}

  // The bytes from `offset` on, at least `want` of them when the file holds
  // them (fewer only at its end).
  orvo::Expected<std::span<const std::uint8_t>, Error> at(std::uint64_t offset, std::size_t want) {
    if (offset > size_) return orvo::unexpected(fail("a declared size passes the end of the file"));
    const std::uint64_t end = std::min<std::uint64_t>(size_, offset + want);
    if (offset < start_ || end > start_ + buffer_.size()) {
      const std::uint64_t n = std::min<std::uint64_t>(size_ - offset, std::max<std::size_t>(want, kChunk));
      buffer_.resize(static_cast<std::size_t>(n));
      if (auto read = read_at_(offset, buffer_); !read) return orvo::unexpected(Error{read.error()});
      start_ = offset;
    }
    return std::span<const std::uint8_t>(buffer_).subspan(static_cast<std::size_t>(offset - start_));
  }

 private:
  static constexpr std::size_t kChunk = 64 * 1024;
  std::uint64_t size_;
  const ReadAt& read_at_;
  std::uint64_t start_ = 0;
  std::vector<std::uint8_t> buffer_;
};

// Where the block at `offset` ends, its framing read and its stored size
// checked against the file's size; the stored bytes are never read.
orvo::Expected<std::uint64_t, Error> block_end(Window& window, std::uint64_t offset, std::uint64_t size) {
  auto head = window.at(offset, 21);  // compression, then two numbers of at most ten bytes
  if (!head) return orvo::unexpected(std::move(head.error()));
  ByteReader in(*head);
  in.byte();
  in.uleb();
  const std::uint64_t stored = in.uleb();
  if (!in.ok()) return orvo::unexpected(fail("a block is cut short"));
  const std::uint64_t body = offset + (head->size() - in.remaining());
  if (stored > size - body) return orvo::unexpected(fail("a block declares more than the file holds"));
  return body + stored;
}

// Checks the framing of `bytes`-to-be of `size` through `window`: that
// every size its header and blocks declare fits the file, and that they
// fill it.
orvo::Expected<void, Error> check_framing(Window& window, std::uint64_t size) {
  auto lead = window.at(0, kCheckedLead);
  if (!lead) return orvo::unexpected(std::move(lead.error()));
  if (lead->size() < sizeof kMagic || std::memcmp(lead->data(), kMagic, 4) != 0) {
    return orvo::unexpected(Error{"not a saved document (wrong magic bytes)"});
  }
  if (lead->size() < sizeof kMagic + 1) return orvo::unexpected(fail("header is cut short"));
  const std::uint8_t version = (*lead)[4];
  if (version == kFormatChecked) {
    if (lead->size() < kCheckedLead) return orvo::unexpected(fail("header is cut short"));
    const std::uint64_t header_size = checked_header_size(*lead);
    if (header_size > kCheckedLead + kMaxHeaderBody + kCheckBytes) {
      return orvo::unexpected(fail("its header declares a size out of proportion"));
    }
    if (header_size > size) return orvo::unexpected(fail("its header declares more than the file holds"));
    auto bytes = window.at(0, static_cast<std::size_t>(header_size));
    if (!bytes) return orvo::unexpected(std::move(bytes.error()));
    auto header = read_checked_header(*bytes);
    if (!header) return orvo::unexpected(std::move(header.error()));
    if (!sections_fill(*header, size)) {
      return orvo::unexpected(fail("its sections do not fill the file as its header declares"));
    }
    return {};
  }
  if (version == kFormat1) {
    auto head = window.at(5, 11);  // compression, body size
    if (!head) return orvo::unexpected(std::move(head.error()));
    ByteReader in(*head);
    const std::uint8_t compression = in.byte();
    const std::uint64_t body = in.uleb();
    if (!in.ok()) return orvo::unexpected(fail("header is cut short"));
    const std::uint64_t stored = size - 5 - (head->size() - in.remaining());
    // A body is compressed only when that makes it smaller.
    if (compression == kStored ? body != stored : stored >= body || body > stored * kMaxRatio + kRatioSlack) {
      return orvo::unexpected(fail("its body size does not match the file"));
    }
    return {};
  }
  if (version != kFormat2 && version != kFormatVersion) {
    return orvo::unexpected(Error{"unsupported document version " + std::to_string(version)});
  }
  auto at = block_end(window, 5, size);
  if (!at) return orvo::unexpected(std::move(at.error()));
  auto head = window.at(*at, 10);
  if (!head) return orvo::unexpected(std::move(head.error()));
  ByteReader in(*head);
  const std::uint64_t count = in.uleb();
  if (!in.ok()) return orvo::unexpected(fail("segment count is cut short"));
  std::uint64_t offset = *at + (head->size() - in.remaining());
  // Each block takes at least three bytes.
  if (count > (size - offset) / 3) return orvo::unexpected(fail("segment count passes the end of the file"));
  for (std::uint64_t i = 0; i < count; ++i) {
    auto end = block_end(window, offset, size);
    if (!end) return orvo::unexpected(std::move(end.error()));
    offset = *end;
  }
  if (offset != size) return orvo::unexpected(fail("bytes after the last segment"));
  return {};
}

}  // namespace

orvo::Expected<std::vector<std::uint8_t>, Error> read_saved(std::uint64_t size, const ReadAt& read_at) {
  {
    Window window(size, read_at);
    if (auto framed = check_framing(window, size); !framed) return orvo::unexpected(std::move(framed.error()));
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  if (auto read = read_at(0, bytes); !read) return orvo::unexpected(Error{read.error()});
  return bytes;
}

orvo::Expected<StoredBlock, Error> read_block(encoding::ByteReader& in) {
  const std::size_t before = in.remaining();
  auto start = in.bytes(0).data();
  StoredBlock b;
  b.compression = in.byte();
  b.size = in.uleb();
  const std::size_t stored = in.count(1);
  b.stored = in.bytes(stored);
  if (!in.ok()) return orvo::unexpected(fail("a block is cut short"));
  b.whole = std::span<const std::uint8_t>(start, before - in.remaining());
  return b;
}

orvo::Expected<std::vector<ChangePtr>, Error> decode_segment(std::span<const std::uint8_t> whole_block) {
  encoding::ByteReader in(whole_block);
  auto b = read_block(in);
  if (!b) return orvo::unexpected(std::move(b.error()));
  if (!in.at_end()) return orvo::unexpected(fail("bytes after a segment"));
  auto body = unpack(b->compression, b->size, b->stored);
  if (!body) return orvo::unexpected(std::move(body.error()));
  auto history = BodyDecoder(*body, true).run();
  if (!history) return orvo::unexpected(std::move(history.error()));
  return std::move(history->changes);
}

struct HistoryWrites::ActorWrites {
  // One change's operations: counters start .. start + count - 1, their
  // writes from `first` on.
  struct Run {
    std::uint64_t start = 0;
    std::uint64_t count = 0;
    std::size_t first = 0;
  };
  std::vector<Run> runs;  // ascending by start
};

struct HistoryWrites::Data {
  std::vector<std::vector<std::uint8_t>> bodies;  // the keys and values point into them
  std::vector<std::string_view> keys;             // every segment's key table in turn
  std::unordered_map<ActorId, ActorWrites, ActorIdHash> actors;
  std::vector<Write> writes;  // one per operation
};

HistoryWrites::HistoryWrites() = default;
HistoryWrites::HistoryWrites(HistoryWrites&&) noexcept = default;
HistoryWrites& HistoryWrites::operator=(HistoryWrites&&) noexcept = default;
HistoryWrites::~HistoryWrites() = default;

std::string_view HistoryWrites::key(const Write& w) const { return data_->keys[w.key]; }

OpValue HistoryWrites::value(const Write& w) const {
  const auto bytes = [&] { return data_->bodies[w.segment].data() + w.data; };
  switch (w.tag) {
    case ValueTag::Null: return Null{};
    case ValueTag::False: return false;
    case ValueTag::True: return true;
    case ValueTag::Int: return static_cast<std::int64_t>(w.number);
    case ValueTag::Uint: return w.number;
    case ValueTag::F64: return std::bit_cast<double>(w.number);
    case ValueTag::Text: return std::string(reinterpret_cast<const char*>(bytes()), w.number);
    case ValueTag::Bytes: return Bytes(bytes(), bytes() + w.number);
    case ValueTag::NewMap: return ObjType::Map;
    case ValueTag::NewList: return ObjType::List;
  }
  return Null{};
}

namespace {

// One operation's value read into `w` as `read_value` reads it, with the
// same checks and texts, but without copying text or bytes out of the body.
const char* read_write_value(const ValueColumnsIn& in, const std::uint8_t* body, HistoryWrites::Write& w) {
  const std::uint8_t tag = in.tag.byte();
  if (!in.tag.ok() || tag >= kValueTagCount) return "unknown value type";
  w.tag = static_cast<ValueTag>(tag);
  switch (w.tag) {
    case ValueTag::Int: w.number = static_cast<std::uint64_t>(in.number.sleb()); break;
    case ValueTag::Uint: w.number = in.number.uleb(); break;
    case ValueTag::F64: {
      auto b = in.number.bytes(8);
      std::uint64_t bits = 0;
      for (std::size_t i = 0; i < b.size(); ++i) bits |= std::uint64_t{b[i]} << (8 * i);
      w.number = bits;
      break;
    }
    case ValueTag::Text:
    case ValueTag::Bytes: {
      const std::size_t n = in.length.count(0);
      if (!in.length.ok()) return "value lengths are cut short";
      auto data = in.data.bytes(n);
      if (!in.data.ok()) return "value data is cut short";
      w.data = static_cast<std::uint32_t>(data.data() - body);
      w.number = data.size();
      break;
    }
    default: break;
  }
  if (!in.number.ok()) return "value numbers are cut short";
  return nullptr;
}

// The writes of one segment body, appended to `data`; null on success,
// else what was wrong. Reads only what the writes need: the change rows'
// author, start and op count, and the action, key and value columns.
const char* read_writes(std::span<const std::uint8_t> body, HistoryWrites::Data& data) {
  ByteReader in(body);
  const std::size_t actor_count = in.count(16);
  std::vector<ActorId> actors(actor_count);
  for (ActorId& a : actors) std::memcpy(a.bytes.data(), in.bytes(16).data(), 16);
  if (!in.ok()) return "actor table is cut short";
  const std::size_t key_count = in.count(1);
  // The segment's keys, as places in `data.keys` from `first_key` on.
  const std::size_t first_key = data.keys.size();
  const auto segment = static_cast<std::uint32_t>(data.bodies.size() - 1);
  for (std::size_t i = 0; i < key_count && in.ok(); ++i) data.keys.push_back(in.text(in.count(1)));
  const std::size_t change_count = in.count(1);
  if (!in.ok()) return "key table is cut short";
  auto columns = encoding::read_columns(in, kColumnCount);
  if (!columns) return "a column runs past the end";
  std::vector<ByteReader>& col = *columns;
  // One action byte per operation.
  data.writes.reserve(data.writes.size() + col[kOpAction].remaining());
  std::uint64_t previous_start = 0;
  std::size_t keys_used = 0;
  for (std::size_t ci = 0; ci < change_count; ++ci) {
    const std::uint64_t author = col[kChAuthor].uleb();
    const std::uint64_t start = previous_start + static_cast<std::uint64_t>(col[kChStart].sleb());
    const std::size_t op_count = col[kChOps].count(0);
    if (!col[kChAuthor].ok() || !col[kChStart].ok() || !col[kChOps].ok()) return "change rows are cut short";
    if (author >= actors.size()) return "change author is not in the actor table";
    if (start == 0 || start > kMaxCounter || op_count == 0 || op_count > col[kOpAction].remaining()) {
      return "change counter out of range";
    }
    previous_start = start;
    data.actors[actors[author]].runs.push_back({start, op_count, data.writes.size()});
    for (std::size_t oi = 0; oi < op_count; ++oi) {
      const std::uint8_t action = col[kOpAction].byte();
      if (action >= kOpActionCount) return "unknown operation action";
      HistoryWrites::Write& w = data.writes.emplace_back();
      w.segment = segment;
      w.list = is_list_action(static_cast<OpAction>(action));
      if (!w.list) {
        const std::uint64_t k = col[kOpKey].uleb();
        if (!col[kOpKey].ok()) return "key rows are cut short";
        if (k == 0 ? keys_used == key_count : k - 1 >= keys_used) return "key index outside the keys used so far";
        w.key = static_cast<std::uint32_t>(first_key + (k == 0 ? keys_used++ : k - 1));
      }
      w.wrote = has_value(static_cast<OpAction>(action));
      if (w.wrote) {
        if (const char* what = read_write_value({col[kOpTag], col[kOpNumber], col[kOpLength], col[kOpData]},
                                              body.data(), w)) {
          return what;
        }
      }
    }
  }
  return nullptr;
}

}  // namespace

orvo::Expected<HistoryWrites, Error> HistoryWrites::read(
    std::span<const std::span<const std::uint8_t>> segment_blocks) {
  HistoryWrites out;
  out.data_ = std::make_unique<Data>();
  Data& data = *out.data_;
  data.bodies.reserve(segment_blocks.size());
  for (std::span<const std::uint8_t> whole : segment_blocks) {
    ByteReader in(whole);
    auto b = read_block(in);
    if (!b) return orvo::unexpected(std::move(b.error()));
    auto body = unpack(b->compression, b->size, b->stored);
    if (!body) return orvo::unexpected(std::move(body.error()));
    // Writes name their bytes by 32-bit offsets; a version-3 history is far
    // smaller (`split_file`).
    if (body->size() > kImageRefersUpTo) {
      return orvo::unexpected(fail("a history too large for an image without its values"));
    }
    // The keys point into the body's buffer, which moving keeps in place.
    data.bodies.push_back(std::move(*body));
    if (const char* what = read_writes(data.bodies.back(), data)) return orvo::unexpected(fail(what));
  }
  for (auto& [actor, writes] : data.actors) {
    std::stable_sort(writes.runs.begin(), writes.runs.end(),
                     [](const ActorWrites::Run& a, const ActorWrites::Run& b) { return a.start < b.start; });
  }
  return out;
}

const HistoryWrites::ActorWrites* HistoryWrites::actor(const ActorId& actor) const {
  if (!data_) return nullptr;
  auto it = data_->actors.find(actor);
  return it == data_->actors.end() ? nullptr : &it->second;
}

const HistoryWrites::Write* HistoryWrites::find(const ActorWrites& writes, std::uint64_t counter) const {
  auto it = std::upper_bound(writes.runs.begin(), writes.runs.end(), counter,
                             [](std::uint64_t c, const ActorWrites::Run& r) { return c < r.start; });
  if (it == writes.runs.begin()) return nullptr;
  --it;
  if (counter - it->start >= it->count) return nullptr;
  const std::size_t at = it->first + static_cast<std::size_t>(counter - it->start);
  const Write& w = data_->writes[at];
  return w.wrote ? &w : nullptr;
}

orvo::Expected<DecodedHistory, Error> decode_history(std::span<const std::uint8_t> bytes) {
  ByteReader in(bytes);
  auto magic = in.bytes(4);
  if (!in.ok() || std::memcmp(magic.data(), kMagic, 4) != 0) {
    return orvo::unexpected(Error{"not a saved document (wrong magic bytes)"});
  }
  const std::uint8_t version = in.byte();
  const std::uint8_t compression = in.byte();
  const std::uint64_t size = in.uleb();
  if (!in.ok()) return orvo::unexpected(fail("header is cut short"));
  if (version != kFormat1) {
    return orvo::unexpected(Error{"unsupported document version " + std::to_string(version)});
  }
  auto body = unpack(compression, size, in.bytes(in.remaining()));
  if (!body) return orvo::unexpected(std::move(body.error()));
  return BodyDecoder(*body, false).run();
}

}  // namespace crdt
