// Fuzz target: the fast XML reader against expat. The first byte chooses
// the size of the chunks the rest is fed in. Whatever the fast reader reads
// without declining, expat must read too, with the same events; anything
// else is a fault and aborts.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "interchange/formats/xml/test_xml_events.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view doc(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::size_t chunk = data[0] < 128 ? data[0] % 16 + 1 : (std::size_t{data[0]} - 127) * 97;
  using cadrel::XmlStream;
  const cadrel::test::XmlRead fast = cadrel::test::read_xml_events(doc, XmlStream::Reader::Fast, chunk);
  if (fast.declined) return 0;
  const cadrel::test::XmlRead expat = cadrel::test::read_xml_events(doc, XmlStream::Reader::Expat, doc.size() + 1);
  if (fast.ok != expat.ok || (fast.ok && fast.events != expat.events)) std::abort();
  return 0;
}
