// A streaming XML reader for the parts of XLSX and ODS packages.
//
// Two readers give the same events. Expat reads anything and gives every
// error text. A small reader of our own reads the plain XML that office
// suites write (UTF-8, elements, attributes, references, comments) at a
// fraction of expat's cost; it declines anything else (a document type, a
// processing instruction, CDATA, a name outside ASCII, any fault) and the
// part is then read again from the start by expat, so every error and every
// unusual document still goes through expat. read_xml_part does that.
//
// Both read within the bounds of xml_bounds.h: the bytes of each chunk are
// checked before either reader sees them, and an item of markup cut by a
// chunk's end is held back until it is whole.
//
// Element and attribute names arrive resolved: namespace URI (empty outside
// any namespace) and local name. A document type declaration is refused
// outright: no spreadsheet part has one, and refusing it shuts out entity
// expansion ("billion laughs") and external entities alike. Text arrives in
// pieces. Names, values and texts are valid only during the callback. One
// parser per part, one thread at a time.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "interchange/formats/import_limits.h"
#include "interchange/formats/xml/xml_bounds.h"
#include "runtime/base/result.h"

namespace cadrel {

class ZipInput;

struct XmlName {
  std::string_view uri;  // empty outside any namespace
  std::string_view local;
  friend bool operator==(const XmlName& a, const XmlName& b) { return a.local == b.local && a.uri == b.uri; }
};

struct XmlAttribute {
  XmlName name;
  const char* value;  // ends with a NUL
};
using XmlAttributes = std::span<const XmlAttribute>;

// The value of the attribute `name`, or nothing.
const char* xml_attribute(XmlAttributes attrs, XmlName name);

class XmlHandler {
 public:
  virtual ~XmlHandler() = default;
  virtual void start(XmlName name, XmlAttributes attrs) = 0;
  virtual void end(XmlName name) = 0;
  virtual void text(std::string_view) {}
  // A handler that finds a fault (a limit crossed, a cell outside the grid)
  // keeps it here; the parse stops at the next callback boundary.
  std::string failure;
};

class XmlStream {
 public:
  enum class Reader { Expat, Fast };
  XmlStream(XmlHandler& handler, std::string part_name, Reader reader = Reader::Expat);
  ~XmlStream();
  XmlStream(const XmlStream&) = delete;
  XmlStream& operator=(const XmlStream&) = delete;

  [[nodiscard]] orvo::Expected<void, std::string> feed(std::string_view chunk);
  [[nodiscard]] orvo::Expected<void, std::string> finish();
  // True once the fast reader has met what it leaves to expat: feed and
  // finish then fail, the handler holds part of a read, and the part must be
  // read again by expat into a fresh handler.
  bool declined() const;

  struct Context;  // what expat's callbacks reach; defined in the .cpp
  class Fast;      // the fast reader; defined in the .cpp

 private:
  orvo::Expected<void, std::string> parse(const char* data, int size, bool last);
  orvo::Expected<void, std::string> run_fast(std::string_view chunk, bool last);
  // Hands checked bytes to the reader.
  orvo::Expected<void, std::string> pass(std::string_view bytes);

  std::unique_ptr<Context> context_;
  std::unique_ptr<Fast> fast_;
  XmlHandler& handler_;
  std::string part_;  // as messages name it
  XmlBounds bounds_;
  std::string held_;  // an item of markup cut by the end of the last chunk
  bool refused_doctype_ = false;
  bool declined_ = false;
};

// Reads the part `part` of `zip` into the handler `fresh` gives, by the fast
// reader; when it declines, the budget is set back to what it was, `fresh`
// is called again for a new handler and expat reads the part.
[[nodiscard]] orvo::Expected<void, std::string> read_xml_part(const ZipInput& zip, const std::string& part,
                                                              ImportBudget& budget,
                                                              const std::function<XmlHandler&()>& fresh);

}  // namespace cadrel
