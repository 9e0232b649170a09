// Identifiers of the CRDT document: actors, change hashes, operations,
// objects and list elements.
//
// All are small value types, safe to copy between threads. `ActorId`,
// `ChangeHash` and `ObjId` mean the same thing in every copy of a document;
// `OpId` and `ElemId` are internal and name their actor by an index into the
// actor table of whatever holds them (a change or a document's object store).
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace crdt {

// The author of changes: 16 random bytes, one per document copy.
struct ActorId {
  std::array<std::uint8_t, 16> bytes{};
  auto operator<=>(const ActorId&) const = default;
};

// A fresh random actor (OpenSSL's generator).
ActorId random_actor_id();
std::string to_hex(const ActorId& actor);

// SHA-256 of one change in its canonical encoding.
struct ChangeHash {
  std::array<std::uint8_t, 32> bytes{};
  auto operator<=>(const ChangeHash&) const = default;
};
std::string to_hex(const ChangeHash& hash);

// The hashes of the changes that no other change depends on, in ascending
// byte order. Empty heads mean an empty history; equal heads mean equal
// histories.
using Heads = std::vector<ChangeHash>;

// An object of the document: the id of the operation that created it, with
// the creating actor spelled out so the id means the same in every copy.
// The root map has counter 0.
struct ObjId {
  std::uint64_t counter = 0;
  ActorId actor{};
  bool is_root() const { return counter == 0; }
  auto operator<=>(const ObjId&) const = default;
};
inline constexpr ObjId kRoot{};

// Stable text form: "_root" for the root map, otherwise "{counter}@{actor hex}".
std::string to_text(const ObjId& obj);

// --- internal ids ---------------------------------------------------------

// One operation: its Lamport counter and the index of its actor in the
// enclosing actor table. Counter 0 never names an operation: it stands for
// the root map (as an object) or the list head (as an element).
struct OpId {
  std::uint64_t counter = 0;
  std::uint32_t actor = 0;
  bool operator==(const OpId&) const = default;
};

// A list element, named by the operation that inserted it; counter 0 is the
// head of the list (the place before the first element).
struct ElemId {
  OpId op;
  bool is_head() const { return op.counter == 0; }
  bool operator==(const ElemId&) const = default;
};

struct OpIdHash {
  std::size_t operator()(const OpId& id) const {
    return std::hash<std::uint64_t>()(id.counter * 0x9E3779B97F4A7C15ull ^ id.actor);
  }
};
struct ActorIdHash {
  std::size_t operator()(const ActorId& a) const {
    std::uint64_t v;
    std::memcpy(&v, a.bytes.data(), sizeof v);
    return std::hash<std::uint64_t>()(v);
  }
};
struct ChangeHashHash {
  std::size_t operator()(const ChangeHash& h) const {
    std::uint64_t v;
    std::memcpy(&v, h.bytes.data(), sizeof v);
    return static_cast<std::size_t>(v);
  }
};

}  // namespace crdt
