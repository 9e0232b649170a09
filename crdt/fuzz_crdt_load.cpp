// libFuzzer target: loading arbitrary bytes must fail cleanly or give a
// document that saves and loads back to the same heads.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "crdt/document.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto doc = crdt::Document::load(std::span<const std::uint8_t>(data, size));
  if (!doc) return 0;
  const crdt::Heads heads = doc->heads();
  auto again = crdt::Document::load(doc->save());
  if (!again || again->heads() != heads) std::abort();
  // Reads of whatever loaded must hold up too.
  for (const std::string& key : doc->keys(crdt::kRoot)) (void)doc->get_all(crdt::kRoot, key);
  return 0;
}
