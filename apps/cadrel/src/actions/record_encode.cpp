// Writing records: the compact JSON form and the diagnostic text, both driven
// by the records' field tables.
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "actions/json_text.h"
#include "actions/record_enums.h"
#include "actions/record_json.h"

namespace cadrel {

namespace {

// std::to_chars writes into a stack buffer of 20 characters, which holds the widest value:
// UINT64_MAX, 18446744073709551615, has 20 digits. result.ptr marks the end of the digits.
void append_unsigned(std::string& out, std::uint64_t value) {
  char digits[20];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

// ---- JSON ----

void write_json(std::string& out, std::uint64_t value) { append_unsigned(out, value); }
void write_json(std::string& out, std::uint32_t value) { append_unsigned(out, value); }
void write_json(std::string& out, bool value) { out += value ? "true" : "false"; }
void write_json(std::string& out, const std::string& value) { json::append_string(out, value); }

// Enumeration members are indexed by ordinal into their EnumNames table and quoted, so
// Currency::EUR becomes "EUR".
template <NamedEnum E>
void write_json(std::string& out, E value) {
  out += '"';
  out += enum_name(value);
  out += '"';
}

// Declared ahead so the optional and vector overloads, whose bodies come before the definition,
// can reach records, as for SetCells' list of CellWrite.
template <Record R>
void write_json(std::string& out, const R& record);

// A present value is written bare, with no wrapper, so an optional and a plain field look alike
// when set.
template <class T>
void write_json(std::string& out, const std::optional<T>& value) {
  if (value) {
    write_json(out, *value);
  } else {
    out += "null";
  }
}

template <class T>
void write_json(std::string& out, const std::vector<T>& values) {
  out += '[';
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i != 0) out += ',';
    write_json(out, values[i]);
  }
  out += ']';
}

template <Record R>
void write_json(std::string& out, const R& record) {
  out += '{';
  bool first = true;
  for_each_field<R>([&](const auto& f) {
    if (!first) out += ',';
    first = false;
    out += '"';
    out += f.name;
    out += "\":";
    write_json(out, record.*f.member);
  });
  out += '}';
}

template <class Variant>
std::string write_variant_json(const Variant& value) {
  std::string out;
  out.reserve(128);
  std::visit(
      [&]<class Alt>(const Alt& alt) {
        // An alternative without fields is its quoted name alone, e.g. "OpenCommandPalette". Any
        // other is a one-member object keyed by its name, e.g. {"GoToCell":{"reference":"B7"}}.
        if constexpr (kIsUnit<Alt>) {
          out += '"';
          out += Alt::kName;
          out += '"';
        } else {
          out += "{\"";
          out += Alt::kName;
          out += "\":";
          write_json(out, alt);
          out += '}';
        }
      },
      value);
  return out;
}

// ---- Diagnostic text ----

void write_debug(std::string& out, std::uint64_t value) { append_unsigned(out, value); }
void write_debug(std::string& out, std::uint32_t value) { append_unsigned(out, value); }
void write_debug(std::string& out, bool value) { out += value ? "true" : "false"; }

void write_debug(std::string& out, const std::string& value) {
  out += '"';
  for (const char c : value) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        // The cast keeps bytes of 0x80 and above, which are negative where char is signed, out of
        // the control-character branch.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
          constexpr char kHex[] = "0123456789abcdef";
          out += "\\u{";
          if (c >= 0x10) out += kHex[(c >> 4) & 15];
          out += kHex[c & 15];
          out += '}';
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

template <NamedEnum E>
void write_debug(std::string& out, E value) {
  out += enum_name(value);
}

template <Record R>
void write_debug(std::string& out, const R& record);

template <class T>
void write_debug(std::string& out, const std::optional<T>& value) {
  if (!value) {
    out += "None";
    return;
  }
  out += "Some(";
  write_debug(out, *value);
  out += ')';
}

template <class T>
void write_debug(std::string& out, const std::vector<T>& values) {
  out += '[';
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i != 0) out += ", ";
    write_debug(out, values[i]);
  }
  out += ']';
}

// Writes the table name, then "{ field: value, ... }". A record without fields stops after its
// name.
template <Record R>
void write_debug(std::string& out, const R& record) {
  out += RecordTraits<R>::name;
  if constexpr (kIsUnit<R>) return;
  out += " { ";
  bool first = true;
  for_each_field<R>([&](const auto& f) {
    if (!first) out += ", ";
    first = false;
    out += f.name;
    out += ": ";
    write_debug(out, record.*f.member);
  });
  out += " }";
}

template <class Variant>
std::string write_variant_debug(const Variant& value) {
  std::string out;
  // The variant is named by its alternative's RecordTraits name, not wrapped as in JSON.
  std::visit([&](const auto& alt) { write_debug(out, alt); }, value);
  return out;
}

}  // namespace

// Answers kName of whichever alternative is held, without encoding anything.
std::string_view action_variant_name(const CadrelAction& action) {
  return std::visit([]<class Alt>(const Alt&) { return Alt::kName; }, action);
}

std::string_view operation_variant_name(const CadrelOperation& operation) {
  return std::visit([]<class Alt>(const Alt&) { return Alt::kName; }, operation);
}

std::string serialize_action_json(const CadrelAction& action) { return write_variant_json(action); }
std::string serialize_operation_json(const CadrelOperation& operation) { return write_variant_json(operation); }
std::string action_debug_text(const CadrelAction& action) { return write_variant_debug(action); }
std::string operation_debug_text(const CadrelOperation& operation) { return write_variant_debug(operation); }

}  // namespace cadrel
