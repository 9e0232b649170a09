// libFuzzer target: loading arbitrary bytes must fail cleanly or give a
// document that saves and loads back to the same heads. Opening from the
// state image must fail cleanly or give a readable document whose history
// check either fails or attaches to the same heads that a load gives.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "crdt/document.h"

namespace {

void read_everything(const crdt::Document& doc) {
  std::vector<crdt::ObjId> work{crdt::kRoot};
  for (std::size_t steps = 0; !work.empty() && steps < 10000; ++steps) {
    const crdt::ObjId obj = work.back();
    work.pop_back();
    std::vector<crdt::Value> values;
    for (const std::string& key : doc.keys(obj)) {
      for (crdt::Value& v : doc.get_all(obj, key)) values.push_back(std::move(v));
    }
    for (std::size_t i = 0; i < doc.length(obj); ++i) {
      if (auto v = doc.get_at(obj, i)) values.push_back(std::move(*v));
    }
    for (const crdt::Value& v : values) {
      if (const crdt::ObjectRef* r = crdt::as_object(v)) work.push_back(r->id);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  auto doc = crdt::Document::load(bytes);
  auto opened = crdt::Document::open(bytes);
  if (opened) {
    read_everything(opened->document);
    // Writes to an opened document work before its history is checked.
    (void)opened->document.put(crdt::kRoot, "fuzz", true);
    if (opened->check) {
      auto checked = opened->check->run();
      if (bool(checked) != bool(doc)) std::abort();
      if (checked && !opened->document.attach(std::move(*checked))) std::abort();
    }
  }
  if (!doc) return 0;
  if (!opened) std::abort();  // what loads whole also opens
  const crdt::Heads heads = doc->heads();
  auto again = crdt::Document::load(doc->save());
  if (!again || again->heads() != heads) std::abort();
  read_everything(*doc);
  return 0;
}
