#include "interchange/formats/xml/xml_stream.h"

#include <expat.h>

#include <algorithm>
#include <cassert>
#include <cstring>

namespace cadrel {

struct XmlStream::Context {
  XmlHandler* handler;
  XML_Parser parser;
  bool* refused_doctype;
};

namespace {

constexpr char kSeparator = ' ';

using Context = XmlStream::Context;

void stop_if_failed(Context* ctx) {
  if (!ctx->handler->failure.empty()) XML_StopParser(ctx->parser, XML_FALSE);
}

void on_start(void* data, const XML_Char* name, const XML_Char** attrs) {
  auto* ctx = static_cast<Context*>(data);
  ctx->handler->start(name, attrs);
  stop_if_failed(ctx);
}

void on_end(void* data, const XML_Char* name) {
  auto* ctx = static_cast<Context*>(data);
  ctx->handler->end(name);
  stop_if_failed(ctx);
}

void on_text(void* data, const XML_Char* s, int len) {
  auto* ctx = static_cast<Context*>(data);
  ctx->handler->text(std::string_view(s, static_cast<std::size_t>(len)));
  stop_if_failed(ctx);
}

void on_doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  auto* ctx = static_cast<Context*>(data);
  *ctx->refused_doctype = true;
  XML_StopParser(ctx->parser, XML_FALSE);
}

void on_entity(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
               const XML_Char*, const XML_Char*) {
  auto* ctx = static_cast<Context*>(data);
  *ctx->refused_doctype = true;
  XML_StopParser(ctx->parser, XML_FALSE);
}

}  // namespace

std::string_view xml_local_name(std::string_view name) {
  auto sep = name.rfind(kSeparator);
  return sep == std::string_view::npos ? name : name.substr(sep + 1);
}

const char* xml_attribute(const char** attrs, std::string_view name) {
  for (const char** a = attrs; a && *a; a += 2) {
    if (name == a[0]) return a[1];
  }
  return nullptr;
}

XmlStream::XmlStream(XmlHandler& handler, std::string part_name)
    : context_(std::make_unique<Context>(Context{&handler, XML_ParserCreateNS("UTF-8", kSeparator), nullptr})),
      handler_(handler),
      part_(std::move(part_name)) {
  context_->refused_doctype = &refused_doctype_;
  XML_Parser parser = context_->parser;
  assert(parser && "expat could not allocate a parser");
  XML_SetUserData(parser, context_.get());
  XML_SetElementHandler(parser, on_start, on_end);
  XML_SetCharacterDataHandler(parser, on_text);
  XML_SetStartDoctypeDeclHandler(parser, on_doctype);
  XML_SetEntityDeclHandler(parser, on_entity);
  XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
}

XmlStream::~XmlStream() { XML_ParserFree(context_->parser); }

orvo::Expected<void, std::string> XmlStream::parse(const char* data, int size, bool last) {
  XML_Parser parser = context_->parser;
  if (XML_Parse(parser, data, size, last ? XML_TRUE : XML_FALSE) == XML_STATUS_OK) return {};
  if (!handler_.failure.empty()) return orvo::unexpected(handler_.failure);
  if (refused_doctype_) return orvo::unexpected(part_ + " declares a document type, which is not accepted");
  return orvo::unexpected("malformed XML in " + part_ + " at line " +
                          std::to_string(XML_GetCurrentLineNumber(parser)) + ": " +
                          XML_ErrorString(XML_GetErrorCode(parser)));
}

orvo::Expected<void, std::string> XmlStream::feed(std::string_view chunk) {
  while (!chunk.empty()) {
    const int n = static_cast<int>(std::min<std::size_t>(chunk.size(), 1 << 20));
    if (auto ok = parse(chunk.data(), n, false); !ok) return ok;
    chunk.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

orvo::Expected<void, std::string> XmlStream::finish() { return parse("", 0, true); }

}  // namespace cadrel
