// Test helper: what a reader of xml_stream.h gives for a document, as one
// text of events, so that the fast reader and expat can be compared. Texts
// that arrive in pieces are joined, since where a reader cuts them is its
// own business.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

#include "interchange/formats/xml/xml_stream.h"

namespace cadrel::test {

class XmlEventRecorder : public XmlHandler {
 public:
  std::string events;
  void start(XmlName name, XmlAttributes attrs) override {
    flush_text();
    events += "<";
    append_name(name);
    for (const XmlAttribute& a : attrs) {
      events += " ";
      append_name(a.name);
      events += "=[";
      events += a.value;
      events += "]";
    }
    events += ">\n";
  }
  void end(XmlName name) override {
    flush_text();
    events += "</";
    append_name(name);
    events += ">\n";
  }
  void text(std::string_view s) override { text_ += s; }
  void flush_text() {
    if (text_.empty()) return;
    events += "text[" + text_ + "]\n";
    text_.clear();
  }

 private:
  void append_name(XmlName name) {
    events += "{";
    events += name.uri;
    events += "}";
    events += name.local;
  }
  std::string text_;
};

struct XmlRead {
  bool declined = false;  // the fast reader left the document to expat
  bool ok = false;
  std::string events;     // as XmlEventRecorder writes them
  std::string error;
};

// Reads `doc` with one reader, fed in chunks of `chunk` bytes.
inline XmlRead read_xml_events(std::string_view doc, XmlStream::Reader reader, std::size_t chunk) {
  XmlEventRecorder recorder;
  XmlStream stream(recorder, "part.xml", reader);
  XmlRead out;
  orvo::Expected<void, std::string> result;
  for (std::size_t at = 0; result && at < doc.size(); at += chunk) result = stream.feed(doc.substr(at, chunk));
  if (result) result = stream.finish();
  recorder.flush_text();
  out.declined = stream.declined();
  out.ok = result.has_value();
  if (!result) out.error = result.error();
  out.events = recorder.events;
  return out;
}

}  // namespace cadrel::test
