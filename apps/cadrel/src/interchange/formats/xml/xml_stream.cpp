/*
 * Reads the XML of one part pushed in chunks and turns it into start, end and text calls on an
 * XmlHandler. feed first runs each chunk through XmlBounds and holds back any item cut by a
 * chunk's end until it is whole, so a reader sees only whole items. It then passes the bytes to
 * one of two readers: expat, whose callbacks go through Context, or Fast, which reads a narrow,
 * common form of XML and declines anything else. A handler stops either reader by setting
 * `failure`. read_xml_part tries Fast first and, only when it declines, reads the part again with
 * expat.
 */
#include "interchange/formats/xml/xml_stream.h"

#include <expat.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#include <vector>

#include "interchange/formats/zip/zip_input.h"
#include "runtime/base/utf8.h"

namespace cadrel {

// Handed to every expat callback as user data; `refused_doctype` points at the stream's own flag,
// so parse can tell a stop caused by a document type from a malformed document.
struct XmlStream::Context {
  XmlHandler* handler;
  XML_Parser parser;
  bool* refused_doctype;
  // Cleared at each start tag, so what one start call receives is overwritten by the next element.
  std::vector<XmlAttribute> attrs;  // reused for every element
};

namespace {

// Expat joins a namespace URI and a local name with this byte. A name cannot hold a space, so
// split_expanded cuts at the last one; the fast reader declines a URI holding one, so both readers
// split names alike.
constexpr char kSeparator = ' ';
constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";
constexpr std::string_view kXmlnsNamespace = "http://www.w3.org/2000/xmlns/";

using Context = XmlStream::Context;

// Expat gives "uri local", or "local" outside any namespace.
XmlName split_expanded(std::string_view name) {
  // "urn:x a" gives {"urn:x", "a"}; with no separator the whole string is the local name and the
  // URI is empty.
  auto sep = name.rfind(kSeparator);
  if (sep == std::string_view::npos) return XmlName{{}, name};
  return XmlName{name.substr(0, sep), name.substr(sep + 1)};
}

// A handler reports failure by leaving `failure` non-empty. Stopping the parser without resuming
// makes XML_Parse fail, and parse then returns that failure ahead of any expat error.
void stop_if_failed(Context* ctx) {
  if (!ctx->handler->failure.empty()) XML_StopParser(ctx->parser, XML_FALSE);
}

void on_start(void* data, const XML_Char* name, const XML_Char** attrs) {
  auto* ctx = static_cast<Context*>(data);
  ctx->attrs.clear();
  // Expat's array holds name, value pairs and ends in a null name, hence the step of two.
  for (const XML_Char** a = attrs; *a; a += 2) ctx->attrs.push_back(XmlAttribute{split_expanded(a[0]), a[1]});
  ctx->handler->start(split_expanded(name), ctx->attrs);
  stop_if_failed(ctx);
}

void on_end(void* data, const XML_Char* name) {
  auto* ctx = static_cast<Context*>(data);
  ctx->handler->end(split_expanded(name));
  stop_if_failed(ctx);
}

void on_text(void* data, const XML_Char* s, int len) {
  auto* ctx = static_cast<Context*>(data);
  ctx->handler->text(std::string_view(s, static_cast<std::size_t>(len)));
  stop_if_failed(ctx);
}

// Any document type is refused: the flag is set before stopping, because parse checks it after an
// expat failure.
void on_doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  auto* ctx = static_cast<Context*>(data);
  *ctx->refused_doctype = true;
  XML_StopParser(ctx->parser, XML_FALSE);
}

void on_entity(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
               const XML_Char*, const XML_Char*) {
  // Entity declarations are refused in the same way as document types.
  auto* ctx = static_cast<Context*>(data);
  *ctx->refused_doctype = true;
  XML_StopParser(ctx->parser, XML_FALSE);
}

// Byte classes of the fast reader's scans.
enum : std::uint8_t {
  kPlain = 0,     // stands for itself in text and attribute values
  kSpecial = 1,   // needs a look: '&', '<', '>', ']', quotes, CR, tab, LF, bytes past ASCII
  kInvalid = 2,   // a control character XML cannot hold
};
constexpr std::array<std::uint8_t, 256> make_byte_classes() {
  std::array<std::uint8_t, 256> t{};
  // Every control byte is marked invalid first; tab, LF and CR are then moved to special, so this
  // order matters.
  for (int c = 0; c < 0x20; ++c) t[c] = kInvalid;
  for (int c : {'\t', '\n', '\r', '&', '<', '>', ']', '"', '\''}) t[c] = kSpecial;
  // Bytes past ASCII are special so that decode_characters checks them as UTF-8 sequences.
  for (int c = 0x80; c < 0x100; ++c) t[c] = kSpecial;
  return t;
}
constexpr std::array<std::uint8_t, 256> kByteClass = make_byte_classes();

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
// The ASCII characters of XML names: 1 may start one, 2 only follow.
constexpr std::array<std::uint8_t, 256> make_name_classes() {
  std::array<std::uint8_t, 256> t{};
  for (int c = 'a'; c <= 'z'; ++c) t[c] = 1;
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = 1;
  t['_'] = t[':'] = 1;
  for (int c = '0'; c <= '9'; ++c) t[c] = 2;
  t['-'] = t['.'] = 2;
  return t;
}
constexpr std::array<std::uint8_t, 256> kNameClass = make_name_classes();
bool is_name_start(char c) { return kNameClass[static_cast<unsigned char>(c)] == 1; }
bool is_name_char(char c) { return kNameClass[static_cast<unsigned char>(c)] != 0; }
// A name without a colon, as each side of "prefix:local" must be.
bool is_ncname(std::string_view s) {
  // Only the first byte and the absence of a colon are checked; name_at has already checked the
  // rest.
  return !s.empty() && is_name_start(s[0]) && s.find(':') == std::string_view::npos;
}

// The length of the well-formed UTF-8 sequence at the start of `s` of a
// character XML can hold, or 0 (also for a sequence cut by the end of `s`).
std::size_t utf8_char_length(std::string_view s) {
  // `s` must not be empty. Leads 0x80–0xC1 and 0xF5 upward give 0. Three-byte forms below U+0800
  // (overlong), surrogates, U+FFFE and U+FFFF give 0; four-byte forms must lie in
  // U+10000..U+10FFFF.
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char c = b(0);
  const auto cont = [&](std::size_t i) { return i < s.size() && (b(i) & 0xC0) == 0x80; };
  if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (!cont(1) || !cont(2)) return 0;
    const char32_t cp = ((c & 0x0Fu) << 12) | ((b(1) & 0x3Fu) << 6) | (b(2) & 0x3Fu);
    if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE || cp == 0xFFFF) return 0;
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return 0;
    const char32_t cp = ((c & 0x07u) << 18) | ((b(1) & 0x3Fu) << 12) | ((b(2) & 0x3Fu) << 6) | (b(3) & 0x3Fu);
    return cp >= 0x10000 && cp <= 0x10FFFF ? 4 : 0;
  }
  return 0;
}

bool is_xml_char(char32_t cp) {
  // The Char ranges of XML 1.0: the three white-space controls and everything else outside
  // surrogates, U+FFFE and U+FFFF.
  return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) || (cp >= 0xE000 && cp <= 0xFFFD) ||
         (cp >= 0x10000 && cp <= 0x10FFFF);
}

// Appends what the reference at the start of `s` ("&amp;", "&#10;") stands
// for and answers its length, or 0 for any other reference.
std::size_t decode_reference(std::string_view s, std::string& out) {
  // Only the first 12 bytes are searched. The longest form accepted, "&#x" with 8 digits and ";",
  // is exactly 12 bytes with ";" at index 11; anything longer gives 0, and the text is declined.
  const std::size_t semi = s.substr(0, 12).find(';');
  if (semi == std::string_view::npos) return 0;
  // The body lies between "&" and ";": "amp" for "&amp;".
  const std::string_view body = s.substr(1, semi - 1);
  static constexpr std::pair<std::string_view, char> kNamed[] = {
      {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
  for (const auto& [name, c] : kNamed) {
    if (body == name) {
      out.push_back(c);
      return semi + 1;
    }
  }
  if (body.size() < 2 || body[0] != '#') return 0;
  // Only a lower-case "x" marks hex; "&#X41;" fails on the "X" digit and is left to expat.
  const bool hex = body[1] == 'x';
  const std::string_view digits = body.substr(hex ? 2 : 1);
  // Eight digits at most keeps the value within 32 bits: 0xFFFFFFFF in hex, 99999999 in decimal.
  // is_xml_char then rejects what lies out of range, and "&#x41;" and "&#65;" give the same code
  // point, 65.
  if (digits.empty() || digits.size() > 8) return 0;
  char32_t cp = 0;
  for (char c : digits) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return 0;
    cp = cp * (hex ? 16 : 10) + static_cast<char32_t>(d);
  }
  // "&#0;" and other control code points fail here, so decoded text never holds a NUL.
  if (!is_xml_char(cp)) return 0;
  orvo::append_utf8(out, cp);
  return semi + 1;
}

// Appends text or an attribute value to `out` as expat gives it: line
// ends read as LF (in a value every white-space character as a space),
// references replaced. False for anything a well-formed document cannot
// hold there, which the fast reader leaves to expat.
bool decode_characters(std::string_view raw, bool attribute, std::string& out) {
  std::size_t i = 0;
  while (i < raw.size()) {
    const std::size_t start = i;
    while (i < raw.size() && kByteClass[static_cast<unsigned char>(raw[i])] == kPlain) ++i;
    out.append(raw.data() + start, i - start);
    if (i == raw.size()) break;
    const char c = raw[i];
    if (kByteClass[static_cast<unsigned char>(c)] == kInvalid) return false;
    switch (c) {
      case '&': {
        const std::size_t n = decode_reference(raw.substr(i), out);
        if (n == 0) return false;
        i += n;
        continue;
      }
      // Only an attribute value can reach this case; text was already cut at its first "<".
      case '<':
        return false;
      case '\r':
        out.push_back(attribute ? ' ' : '\n');
        // CR LF counts as one line end and a lone CR as another: "a\r\nb" gives "a\nb" as text and
        // "a b" as a value.
        i += i + 1 < raw.size() && raw[i + 1] == '\n' ? 2 : 1;
        continue;
      case '\t':
      case '\n':
        out.push_back(attribute ? ' ' : c);
        ++i;
        continue;
      case ']':
        // "]]>" may not stand in character data; inside a value it is allowed.
        if (!attribute && raw.substr(i, 3) == "]]>") return false;
        out.push_back(c);
        ++i;
        continue;
      case '>':
      case '"':
      case '\'':
        out.push_back(c);
        ++i;
        continue;
      // Only bytes past ASCII reach here, the sole special bytes not handled above.
      default: {
        const std::size_t n = utf8_char_length(raw.substr(i));
        if (n == 0) return false;
        out.append(raw.data() + i, n);
        i += n;
      }
    }
  }
  return true;
}

// Characters of a comment: text XML can hold, without "--".
bool valid_comment(std::string_view body) {
  // A body ending in "-" would make "--->" and so hold "--" as well: " a -" is refused.
  if (body.find("--") != std::string_view::npos || (!body.empty() && body.back() == '-')) return false;
  for (std::size_t i = 0; i < body.size();) {
    const auto c = static_cast<unsigned char>(body[i]);
    if (c < 0x80) {
      if (kByteClass[c] == kInvalid) return false;
      ++i;
      continue;
    }
    const std::size_t n = utf8_char_length(body.substr(i));
    if (n == 0) return false;
    i += n;
  }
  return true;
}

}  // namespace

// The fast reader. It takes the bytes of the part as they come, reads each
// complete token and keeps a token cut by the end of a chunk for the next.
class XmlStream::Fast {
 public:
  // Going means more may come; Declined leaves the whole part to expat; Failed means the handler
  // set `failure`.
  enum class Step { Going, Declined, Failed };

  explicit Fast(XmlHandler& handler) : handler_(handler) {}

  // Reads the complete tokens of `buf` (all of it when `last`); `consumed`
  // answers how many bytes were read.
  Step run(std::string_view buf, bool last, std::size_t& consumed) {
    std::size_t p = 0;
    // While the prolog is still undecided nothing is consumed, so the whole buffer is carried. If
    // it is still undecided at the end, the part is declined.
    if (at_start_) {
      const Step step = prolog(buf, p, last);
      if (step != Step::Going || at_start_) {
        consumed = 0;
        return step != Step::Going ? step : last ? Step::Declined : Step::Going;
      }
    }
    Step step = Step::Going;
    while (step == Step::Going && p < buf.size()) {
      const std::size_t before = p;
      step = token(buf, p, last);
      // A cut token returns Going without moving `p`; the bytes from `p` on become the carry.
      if (step == Step::Going && p == before) break;  // a token cut by the chunk's end
    }
    consumed = p;
    if (step != Step::Going) return step;
    // A cut token over 1 MiB is declined, so the carry, scanned again each time, stays bounded.
    if (p < buf.size() && buf.size() - p > kLongestToken) return Step::Declined;
    // At the end, bytes left unread or no closed root element mean a fault, reported by expat.
    if (last && (p < buf.size() || !root_done_)) return Step::Declined;  // expat names the fault
    return Step::Going;
  }

 private:
  // A token longer than this is left to expat (a cell's text is far shorter).
  static constexpr std::size_t kLongestToken = 1 << 20;
  // A start tag with more attributes than this is declined.
  static constexpr std::size_t kMostAttributes = 64;

  // `depth` is the number of open elements counted with the one declaring the binding;
  // close_element drops the binding when that element closes.
  struct Binding {
    std::string prefix, uri;
    std::size_t depth;
  };

  // Reads one token at `p`, leaving `p` where it was when the token is cut
  // by the end of `buf` and more may come.
  Step token(std::string_view buf, std::size_t& p, bool last) {
    if (buf[p] != '<') {
      // No element is open, so only white space may stand here, before the root or after it.
      if (open_ends_.empty()) {
        // Between the top-level items only white space stands.
        while (p < buf.size() && is_space(buf[p])) ++p;
        return p < buf.size() && buf[p] != '<' ? Step::Declined : Step::Going;
      }
      const std::size_t lt = buf.find('<', p);
      // Text waits for its "<", so a text cut by the chunk is read again whole once more comes,
      // and is declined at the end.
      if (lt == std::string_view::npos) return last ? Step::Declined : Step::Going;
      const std::string_view raw = buf.substr(p, lt - p);
      std::string_view text = raw;
      // Text of plain bytes only goes to the handler as a view into `buf`; anything else is
      // decoded into text_ first.
      if (std::any_of(raw.begin(), raw.end(), [](char c) { return kByteClass[static_cast<unsigned char>(c)] != kPlain; })) {
        text_.clear();
        if (!decode_characters(raw, false, text_)) return Step::Declined;
        text = text_;
      }
      p = lt;
      if (text.empty()) return Step::Going;
      handler_.text(text);
      return handler_.failure.empty() ? Step::Going : Step::Failed;
    }
    // A single "<" at the end of the buffer waits for the next byte; at the last chunk it is left
    // unread, and run declines.
    if (buf.size() - p < 2) return Step::Going;
    const char next = buf[p + 1];
    if (next == '/') return end_tag(buf, p);
    if (next == '!') {
      if (buf.size() - p < 4) return Step::Going;
      // Only "<!--" is read here; CDATA and document types go to expat, which refuses a document
      // type.
      if (buf.substr(p, 4) != "<!--") return Step::Declined;  // CDATA or a declaration
      const std::size_t close = buf.find("-->", p + 4);
      if (close == std::string_view::npos) return Step::Going;
      if (!valid_comment(buf.substr(p + 4, close - p - 4))) return Step::Declined;
      p = close + 3;
      return Step::Going;
    }
    // A second root element, and a processing instruction ("?" starts no name), are declined.
    if (root_done_ || !is_name_start(next)) return Step::Declined;
    return start_tag(buf, p);
  }

  // A byte order mark and an XML declaration of version 1.0 in UTF-8, read
  // once enough bytes have come; until then at_start_ stays.
  Step prolog(std::string_view buf, std::size_t& p, bool last) {
    constexpr std::string_view kBom = "\xEF\xBB\xBF";
    constexpr std::string_view kDeclaration = "<?xml";
    // Waits for 9 bytes (a byte order mark, "<?xml" and one more) before deciding, unless this is
    // the last chunk.
    if (!last && buf.size() < kBom.size() + kDeclaration.size() + 1) return Step::Going;
    const std::size_t start = buf.substr(0, kBom.size()) == kBom ? kBom.size() : 0;
    const std::string_view rest = buf.substr(start);
    // "<?xml" must be followed by white space, so "<?xml-stylesheet" counts as no declaration and
    // is later declined at its "?".
    if (rest.substr(0, kDeclaration.size()) != kDeclaration || rest.size() <= kDeclaration.size() ||
        !is_space(rest[kDeclaration.size()])) {
      // The byte order mark is skipped either way.
      p = start;  // no declaration
      at_start_ = false;
      return Step::Going;
    }
    const std::size_t close = rest.find("?>");
    // With no "?>" yet it keeps waiting; at the last chunk at_start_ stays set and run declines.
    if (close == std::string_view::npos) return rest.size() > kLongestToken ? Step::Declined : Step::Going;
    if (!plain_declaration(rest.substr(kDeclaration.size(), close - kDeclaration.size()))) return Step::Declined;
    p = start + close + 2;
    at_start_ = false;
    return Step::Going;
  }

  // ` version="1.0" encoding="UTF-8" standalone="yes"`, the latter two optional.
  static bool plain_declaration(std::string_view s) {
    std::size_t i = 0;
    // Values must come in the order version, encoding, standalone, and version is required: "
    // encoding='UTF-8'" alone fails at its first name.
    int seen = 0;  // which of version, encoding, standalone came
    for (;;) {
      const std::size_t space_start = i;
      while (i < s.size() && is_space(s[i])) ++i;
      if (i == s.size()) return seen >= 1;
      // Each value must follow white space. A space around "=" leaves it in the name, which then
      // matches none and is declined.
      if (i == space_start) return false;
      const std::size_t eq = s.find('=', i);
      if (eq == std::string_view::npos) return false;
      const std::string_view name = s.substr(i, eq - i);
      i = eq + 1;
      if (i >= s.size() || (s[i] != '"' && s[i] != '\'')) return false;
      const std::size_t close = s.find(s[i], i + 1);
      if (close == std::string_view::npos) return false;
      const std::string_view value = s.substr(i + 1, close - i - 1);
      i = close + 1;
      if (name == "version" && seen == 0 && value == "1.0") {
        seen = 1;
      } else if (name == "encoding" && seen == 1 && value.size() == 5 && (value[0] | 0x20) == 'u' &&
                 (value[1] | 0x20) == 't' && (value[2] | 0x20) == 'f' && value.substr(3) == "-8") {
        seen = 2;
      } else if (name == "standalone" && seen >= 1 && seen < 3 && (value == "yes" || value == "no")) {
        seen = 3;
      } else {
        return false;
      }
    }
  }

  // Reads an XML name at `i`; empty when none.
  static std::string_view name_at(std::string_view buf, std::size_t& i) {
    const std::size_t start = i;
    // Empty when the first byte starts no name.
    if (i < buf.size() && is_name_start(buf[i])) {
      ++i;
      while (i < buf.size() && is_name_char(buf[i])) ++i;
    }
    return buf.substr(start, i - start);
  }

  Step start_tag(std::string_view buf, std::size_t& p) {
    std::size_t i = p + 1;
    const std::string_view qname = name_at(buf, i);
    raw_attrs_.clear();
    values_.clear();
    for (;;) {
      const std::size_t space_start = i;
      while (i < buf.size() && is_space(buf[i])) ++i;
      // A tag cut by the buffer's end consumes nothing; raw_attrs_ and values_ are rebuilt when it
      // is read again whole.
      if (i >= buf.size()) return Step::Going;
      if (buf[i] == '>' || buf[i] == '/') break;
      // Attributes must be parted by white space: "<a x='1'y='2'>" is declined.
      if (i == space_start || raw_attrs_.size() >= kMostAttributes) return Step::Declined;
      const std::string_view name = name_at(buf, i);
      if (name.empty()) return i >= buf.size() ? Step::Going : Step::Declined;
      while (i < buf.size() && is_space(buf[i])) ++i;
      if (i >= buf.size()) return Step::Going;
      if (buf[i] != '=') return Step::Declined;
      ++i;
      while (i < buf.size() && is_space(buf[i])) ++i;
      if (i >= buf.size()) return Step::Going;
      const char quote = buf[i];
      if (quote != '"' && quote != '\'') return Step::Declined;
      const std::size_t close = buf.find(quote, i + 1);
      if (close == std::string_view::npos) return Step::Going;
      for (const RawAttribute& a : raw_attrs_) {
        // The same prefixed name written twice; two prefixes bound to one URI are caught below.
        if (a.qname == name) return Step::Declined;  // expat names the repeat
      }
      // Values are kept as offsets, since values_ may move as it grows.
      const std::size_t value_start = values_.size();
      if (!decode_characters(buf.substr(i + 1, close - i - 1), true, values_)) return Step::Declined;
      // decode_characters never gives a NUL, so this one marks where the value ends and the
      // value's address can serve as a C string.
      values_.push_back('\0');
      raw_attrs_.push_back(RawAttribute{name, value_start});
      i = close + 1;
    }
    bool empty = false;
    // "/" must be followed by ">"; a "/" at the buffer's end waits for more.
    if (buf[i] == '/') {
      if (i + 1 >= buf.size()) return Step::Going;
      if (buf[i + 1] != '>') return Step::Declined;
      empty = true;
      ++i;
    }
    p = i + 1;
    open_.append(qname);
    open_ends_.push_back(open_.size());

    // Namespace declarations first: they apply to the element's own name.
    const std::size_t depth = open_ends_.size();
    for (const RawAttribute& a : raw_attrs_) {
      std::string_view prefix;
      if (a.qname == "xmlns") prefix = "";
      else if (a.qname.substr(0, 6) == "xmlns:") prefix = a.qname.substr(6);
      else continue;
      const std::string_view uri(values_.data() + a.value);
      // Expat refuses what follows, and a URI holding its separator.
      if ((a.qname.size() > 5 && (!is_ncname(prefix) || uri.empty())) ||
          prefix == "xml" || prefix == "xmlns" || uri == kXmlNamespace || uri == kXmlnsNamespace ||
          uri.find(kSeparator) != std::string_view::npos) {
        return Step::Declined;
      }
      bindings_.push_back(Binding{std::string(prefix), std::string(uri), depth});
    }
    XmlName name;
    if (!resolve(qname, true, name)) return Step::Declined;
    attrs_.clear();
    for (const RawAttribute& a : raw_attrs_) {
      // Namespace declarations are not passed on as attributes.
      if (a.qname == "xmlns" || a.qname.substr(0, 6) == "xmlns:") continue;
      XmlName n;
      if (!resolve(a.qname, false, n)) return Step::Declined;
      for (const XmlAttribute& other : attrs_) {
        // Two names with different prefixes bound to one URI expand alike and are declined.
        if (other.name == n) return Step::Declined;
      }
      attrs_.push_back(XmlAttribute{n, values_.data() + a.value});
    }
    handler_.start(name, attrs_);
    if (!handler_.failure.empty()) return Step::Failed;
    // An empty element is a start followed at once by its end.
    if (empty) return close_element(name);
    return Step::Going;
  }

  Step end_tag(std::string_view buf, std::size_t& p) {
    std::size_t i = p + 2;
    const std::string_view qname = name_at(buf, i);
    while (i < buf.size() && is_space(buf[i])) ++i;
    if (i >= buf.size()) return Step::Going;
    if (buf[i] != '>' || open_ends_.empty()) return Step::Declined;
    // The last open name begins where the one before it ends: with open_ "ab" and ends {1, 2}, it
    // is "b", from offset 1.
    const std::size_t begin = open_ends_.size() > 1 ? open_ends_[open_ends_.size() - 2] : 0;
    // A mismatched or empty end name is declined, so expat reports it.
    if (std::string_view(open_).substr(begin) != qname) return Step::Declined;
    p = i + 1;
    XmlName name;
    if (!resolve(qname, true, name)) return Step::Declined;
    return close_element(name);
  }

  Step close_element(XmlName name) {
    // The end is reported before the element's bindings go, since its name was resolved with them.
    handler_.end(name);
    const std::size_t depth = open_ends_.size();
    while (!bindings_.empty() && bindings_.back().depth == depth) bindings_.pop_back();
    open_ends_.pop_back();
    open_.resize(open_ends_.empty() ? 0 : open_ends_.back());
    // Once the root closes, only white space and comments are read; another element is declined.
    if (open_ends_.empty()) root_done_ = true;
    return handler_.failure.empty() ? Step::Going : Step::Failed;
  }

  // Splits "prefix:local" and finds the prefix's URI; an unprefixed element
  // takes the default namespace, an unprefixed attribute none.
  bool resolve(std::string_view qname, bool element, XmlName& out) const {
    const std::size_t colon = qname.find(':');
    if (colon == std::string_view::npos) {
      out = XmlName{{}, qname};
      // An unprefixed attribute never takes the default namespace.
      if (!element) return true;
      for (auto b = bindings_.rbegin(); b != bindings_.rend(); ++b) {
        // The newest default binding wins, an empty URI included.
        if (b->prefix.empty()) {
          out.uri = b->uri;
          break;
        }
      }
      return true;
    }
    const std::string_view prefix = qname.substr(0, colon), local = qname.substr(colon + 1);
    // "a:b:c" leaves "b:c" as the local name, which fails here.
    if (!is_ncname(prefix) || !is_ncname(local)) return false;
    // The "xml" prefix is bound without a declaration.
    if (prefix == "xml") {
      out = XmlName{kXmlNamespace, local};
      return true;
    }
    for (auto b = bindings_.rbegin(); b != bindings_.rend(); ++b) {
      if (b->prefix == prefix) {
        out = XmlName{b->uri, local};
        return true;
      }
    }
    // A prefix bound to nothing is declined, so expat reports it.
    return false;  // an unbound prefix
  }

  struct RawAttribute {
    // A view into the buffer being read, used only within one start_tag call.
    std::string_view qname;
    std::size_t value;  // offset of its NUL-ended value in values_
  };

  XmlHandler& handler_;
  bool at_start_ = true, root_done_ = false;
  // One string for every open name instead of a string per element; open_ends_ marks where each
  // name ends.
  std::string open_;                    // the open elements' names, one after another
  std::vector<std::size_t> open_ends_;  // where each ends in open_
  std::vector<Binding> bindings_;
  std::vector<RawAttribute> raw_attrs_;
  std::vector<XmlAttribute> attrs_;
  std::string values_, text_;

 public:
  // Kept outside run so that run_fast can add each new chunk to it.
  std::string carry;  // a token cut by the end of the last chunk
};

// A linear search by expanded name; null when the name is absent.
const char* xml_attribute(XmlAttributes attrs, XmlName name) {
  for (const XmlAttribute& a : attrs) {
    if (a.name == name) return a.value;
  }
  return nullptr;
}

// `part_` is the name as quoted_text cuts it, and the bounds take the same text, so all messages
// quote the name alike. The fast path creates no expat parser.
XmlStream::XmlStream(XmlHandler& handler, std::string part_name, Reader reader)
    : handler_(handler), part_(quoted_text(part_name)), bounds_(part_) {
  if (reader == Reader::Fast) {
    fast_ = std::make_unique<Fast>(handler);
    return;
  }
  // Namespace processing joins URI and local name with kSeparator; `refused_doctype` is pointed at
  // this stream's flag just after.
  context_ = std::make_unique<Context>(Context{&handler, XML_ParserCreateNS("UTF-8", kSeparator), nullptr, {}});
  context_->refused_doctype = &refused_doctype_;
  XML_Parser parser = context_->parser;
  assert(parser && "expat could not allocate a parser");
  XML_SetUserData(parser, context_.get());
  XML_SetElementHandler(parser, on_start, on_end);
  XML_SetCharacterDataHandler(parser, on_text);
  XML_SetStartDoctypeDeclHandler(parser, on_doctype);
  XML_SetEntityDeclHandler(parser, on_entity);
  // Parameter entities are never read, so no external text is fetched.
  XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
}

XmlStream::~XmlStream() {
  // Only the expat path owns a parser.
  if (context_) XML_ParserFree(context_->parser);
}

bool XmlStream::declined() const { return declined_; }

orvo::Expected<void, std::string> XmlStream::parse(const char* data, int size, bool last) {
  XML_Parser parser = context_->parser;
  // A handler's failure comes first, then a refused document type, then expat's own error with its
  // line.
  if (XML_Parse(parser, data, size, last ? XML_TRUE : XML_FALSE) == XML_STATUS_OK) return {};
  if (!handler_.failure.empty()) return orvo::unexpected(handler_.failure);
  if (refused_doctype_) return orvo::unexpected(part_ + " declares a document type, which is not accepted");
  return orvo::unexpected("malformed XML in " + part_ + " at line " +
                          std::to_string(XML_GetCurrentLineNumber(parser)) + ": " +
                          XML_ErrorString(XML_GetErrorCode(parser)));
}

orvo::Expected<void, std::string> XmlStream::run_fast(std::string_view chunk, bool last) {
  // Once declined, each later call fails with the same message.
  if (declined_) return orvo::unexpected(part_ + " is left to the full XML reader");
  std::string& carry = fast_->carry;
  std::string_view buf = chunk;
  // With no carry, `buf` views the chunk itself and only the unread rest is copied; with a carry,
  // the chunk is appended and `buf` views the carry.
  if (!carry.empty()) {
    carry.append(chunk);
    buf = carry;
  }
  std::size_t consumed = 0;
  const Fast::Step step = fast_->run(buf, last, consumed);
  if (step == Fast::Step::Failed) return orvo::unexpected(handler_.failure);
  if (step == Fast::Step::Declined) {
    declined_ = true;
    return orvo::unexpected(part_ + " is left to the full XML reader");
  }
  // Both cases leave in the carry exactly the bytes from `consumed` on.
  if (carry.empty()) carry.assign(buf.substr(consumed));
  else carry.erase(0, consumed);
  return {};
}

orvo::Expected<void, std::string> XmlStream::pass(std::string_view bytes) {
  // An empty piece is skipped for the fast reader; only finish sends it the last call.
  if (fast_) return bytes.empty() ? orvo::Expected<void, std::string>{} : run_fast(bytes, false);
  while (!bytes.empty()) {
    // XML_Parse takes an int length, so the bytes go to expat in pieces of at most 1 MiB.
    const int n = static_cast<int>(std::min<std::size_t>(bytes.size(), 1 << 20));
    if (auto ok = parse(bytes.data(), n, false); !ok) return ok;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

orvo::Expected<void, std::string> XmlStream::feed(std::string_view chunk) {
  // The bounds see each chunk first, so a chunk crossing a bound reaches no reader.
  auto split = bounds_.scan(chunk);
  if (!split) return orvo::unexpected(std::move(split).error());
  std::size_t from = 0;
  if (!held_.empty()) {
    // This chunk ends inside the held item as well, so it is all held; the markup limit in scan
    // bounds how far held_ grows.
    if (split->completes == XmlBounds::Split::kNotYet) {
      held_.append(chunk);
      return {};
    }
    held_.append(chunk.substr(0, split->completes));
    auto ok = pass(held_);
    held_.clear();
    if (!ok) return ok;
    from = split->completes;
  }
  // Example: "<a><b x='1" passes "<a>" and holds "<b x='1" (holds_from 3). Then "'/>text"
  // completes it at 3: "<b x='1'/>" goes as one piece, followed by "text", and nothing is held.
  auto ok = pass(chunk.substr(from, split->holds_from - from));
  held_.assign(chunk.substr(split->holds_from));
  return ok;
}

orvo::Expected<void, std::string> XmlStream::finish() {
  if (!held_.empty()) {
    // An item still held at the end goes to the reader as it is, so the reader reports it as
    // unfinished.
    auto ok = pass(held_);
    held_.clear();
    if (!ok) return ok;
  }
  if (fast_) return run_fast({}, true);
  return parse("", 0, true);
}

orvo::Expected<void, std::string> read_xml_part(const ZipInput& zip, const std::string& part, ImportBudget& budget,
                                                const std::function<XmlHandler&()>& fresh) {
  // Copied so that a second reading costs the budget only once.
  const ImportBudget before = budget;
  {
    XmlStream fast(fresh(), part, XmlStream::Reader::Fast);
    auto ok = zip.read(part, budget, [&](std::string_view chunk) { return fast.feed(chunk); });
    if (ok) ok = fast.finish();
    // Success, a handler's failure and a bound's refusal all return here; only a decline goes on.
    if (!fast.declined()) return ok;
  }
  // The fast stream is gone by now. Expat reads the part again from its first byte into a new
  // handler from `fresh`, so events the fast reader gave before declining reach only the first
  // handler.
  budget = before;
  XmlStream stream(fresh(), part);
  if (auto ok = zip.read(part, budget, [&](std::string_view chunk) { return stream.feed(chunk); }); !ok) return ok;
  return stream.finish();
}

}  // namespace cadrel
