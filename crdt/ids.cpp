/*
 * Makes random actor ids and writes actors, change hashes and object ids as text. Bytes become
 * lowercase hex, two digits per byte, high half first: byte 0x3c gives "3c". An object is "_root",
 * or its counter and its actor's hex joined by "@".
 */
#include "crdt/ids.h"

#include <openssl/rand.h>

#include <random>

namespace crdt {

namespace {

template <std::size_t N>
std::string hex(const std::array<std::uint8_t, N>& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(N * 2);
  for (std::uint8_t b : bytes) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  return out;
}

}  // namespace

ActorId random_actor_id() {
  ActorId id;
  // RAND_bytes reports success only by returning 1; on any other result each byte is filled from
  // std::random_device instead, one call per byte, keeping its low 8 bits.
  if (RAND_bytes(id.bytes.data(), static_cast<int>(id.bytes.size())) != 1) {
    // OpenSSL's generator failing is exceptional; the system's entropy
    // source still gives a usable actor.
    std::random_device device;
    for (auto& b : id.bytes) b = static_cast<std::uint8_t>(device());
  }
  return id;
}

std::string to_hex(const ActorId& actor) { return hex(actor.bytes); }
std::string to_hex(const ChangeHash& hash) { return hex(hash.bytes); }

std::string to_text(const ObjId& obj) {
  if (obj.is_root()) return "_root";
  return std::to_string(obj.counter) + "@" + to_hex(obj.actor);
}

}  // namespace crdt
