// A streaming XML reader on expat for the parts of XLSX and ODS packages.
//
// Element names arrive as "namespace-uri local-name" (or the bare local name
// outside any namespace). A document type declaration is refused outright:
// no spreadsheet part has one, and refusing it shuts out entity expansion
// ("billion laughs") and external entities alike. Text arrives in pieces.
// One parser per part, one thread at a time.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "runtime/base/result.h"

namespace cadrel {

// The local part of an expanded name ("urn:x table" gives "table").
std::string_view xml_local_name(std::string_view name);
// The value of the attribute whose expanded name is `name`, or nothing.
const char* xml_attribute(const char** attrs, std::string_view name);

class XmlHandler {
 public:
  virtual ~XmlHandler() = default;
  virtual void start(std::string_view name, const char** attrs) = 0;
  virtual void end(std::string_view name) = 0;
  virtual void text(std::string_view) {}
  // A handler that finds a fault (a limit crossed, a cell outside the grid)
  // keeps it here; the parse stops at the next callback boundary.
  std::string failure;
};

class XmlStream {
 public:
  XmlStream(XmlHandler& handler, std::string part_name);
  ~XmlStream();
  XmlStream(const XmlStream&) = delete;
  XmlStream& operator=(const XmlStream&) = delete;

  [[nodiscard]] orvo::Expected<void, std::string> feed(std::string_view chunk);
  [[nodiscard]] orvo::Expected<void, std::string> finish();

  struct Context;  // what expat's callbacks reach; defined in the .cpp

 private:
  orvo::Expected<void, std::string> parse(const char* data, int size, bool last);

  std::unique_ptr<Context> context_;
  XmlHandler& handler_;
  std::string part_;
  bool refused_doctype_ = false;
};

}  // namespace cadrel
