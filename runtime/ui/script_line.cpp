/*
 * Parses a line with a RapidJSON SAX handler that tracks nesting depth itself. Each top-level key
 * opens a member, and every value beneath it is re-serialized by one Writer into a shared buffer.
 * The buffer is copied into the member each time a top-level value completes. The handler's first
 * error message is preferred over RapidJSON's generic text.
 */
#include "runtime/ui/script_line.h"

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace orvo {

namespace {

constexpr int kMaxDepth = 128;

// RapidJSON decodes an escape of a lone low surrogate (DC00 to DFFF) into
// the three bytes of a surrogate code point, which is not UTF-8; the raw input
// is validated, so only an escape can put one in a decoded text.
bool has_encoded_surrogate(const char* text, std::size_t length) {
  // In UTF-8 a code point from D800 to DFFF starts with ED followed by a byte of A0 or above. For
  // example DC00 is ED B0 80 and is caught, while D7FF is ED 9F BF and passes.
  for (std::size_t i = 0; i + 1 < length; ++i) {
    if (static_cast<unsigned char>(text[i]) == 0xED && static_cast<unsigned char>(text[i + 1]) >= 0xA0) return true;
  }
  return false;
}

class LineHandler : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, LineHandler> {
 public:
  using Size = rapidjson::SizeType;

  std::vector<ScriptMember> members;
  std::string failure;

  // Depth 0 is outside everything and depth 1 is inside the top object. The top object's braces
  // are never written, so a member's JSON holds only its value.
  bool StartObject() {
    if (depth_ == 0) return ++depth_, true;
    return enter() && writer_.StartObject();
  }
  bool EndObject(Size count) {
    if (--depth_ == 0) return true;
    return writer_.EndObject(count) && value_done();
  }
  bool StartArray() {
    if (depth_ == 0) return fail("a script line must be a JSON object");
    return enter() && writer_.StartArray();
  }
  bool EndArray(Size count) {
    --depth_;
    return writer_.EndArray(count) && value_done();
  }
  // Nested keys go straight to the writer. A top-level key is checked against the earlier keys,
  // opens a member, and restarts the writer on a cleared buffer, because a Writer takes only one
  // root value.
  bool Key(const char* text, Size length, bool copy) {
    if (has_encoded_surrogate(text, length)) return fail(kLoneSurrogate);
    if (depth_ > 1) return writer_.Key(text, length, copy);
    std::string key(text, length);
    for (const ScriptMember& m : members)
      if (m.key == key) return fail("member \"" + key + "\" is repeated");
    members.push_back(ScriptMember{std::move(key), {}, {}});
    buffer_.Clear();
    writer_.Reset(buffer_);
    return true;
  }
  bool String(const char* text, Size length, bool copy) {
    if (depth_ == 0) return fail("a script line must be a JSON object");
    if (has_encoded_surrogate(text, length)) return fail(kLoneSurrogate);
    if (depth_ == 1) members.back().text = std::string(text, length);
    return writer_.String(text, length, copy) && value_done();
  }
  // With numbers parsed as strings, the reader passes the literal text here, and RawValue copies
  // it unchanged.
  bool RawNumber(const char* text, Size length, bool) {
    if (depth_ == 0) return fail("a script line must be a JSON object");
    return writer_.RawValue(text, length, rapidjson::kNumberType) && value_done();
  }
  bool Null() { return scalar([&] { return writer_.Null(); }); }
  bool Bool(bool b) { return scalar([&] { return writer_.Bool(b); }); }

 private:
  static constexpr const char* kLoneSurrogate = "a string escapes half of a surrogate pair";

  template <class F>
  bool scalar(F write) {
    if (depth_ == 0) return fail("a script line must be a JSON object");
    return write() && value_done();
  }
  bool enter() {
    if (++depth_ > kMaxDepth) return fail("a script line nests more than 128 levels");
    return true;
  }
  // For {"a":[1]}, the 1 is written at depth 2 and is copied only when the array closes back at
  // depth 1.
  bool value_done() {
    if (depth_ == 1) members.back().json.assign(buffer_.GetString(), buffer_.GetSize());
    return true;
  }
  // Only the first message is kept. Returning false stops the reader.
  bool fail(std::string message) {
    if (failure.empty()) failure = std::move(message);
    return false;
  }

  int depth_ = 0;
  rapidjson::StringBuffer buffer_;
  rapidjson::Writer<rapidjson::StringBuffer> writer_{buffer_};
};

}  // namespace

Expected<std::vector<ScriptMember>, std::string> parse_script_line(std::string_view line) {
  LineHandler handler;
  rapidjson::Reader reader;
  rapidjson::MemoryStream bytes(line.data(), line.size());
  rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> stream(bytes);
  constexpr unsigned kFlags =
      rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag | rapidjson::kParseNumbersAsStringsFlag;
  rapidjson::ParseResult result = reader.Parse<kFlags>(stream, handler);
  if (!result) {
    // A handler refusal also fails the parse, so its message wins. Otherwise RapidJSON's text is
    // used, with the byte offset added.
    if (!handler.failure.empty()) return unexpected(std::move(handler.failure));
    return unexpected(std::string(rapidjson::GetParseError_En(result.Code())) + " at offset " +
                      std::to_string(result.Offset()));
  }
  return std::move(handler.members);
}

void append_json_string(std::string& out, std::string_view text) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
  out.append(buffer.GetString(), buffer.GetSize());
}

}  // namespace orvo
