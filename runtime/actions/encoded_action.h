// EncodedAction: an action or operation as the runtime carries it, a kind
// text naming who decodes it and the payload bytes in that kind's own format.
//
// Plain value type; owns its bytes; safe to move between threads. Nothing
// here looks inside the payload.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvo {

struct EncodedAction {
  std::string kind;                    // "app.action", "app.operation", ...
  std::vector<std::uint8_t> payload;   // the kind's own encoding, often JSON text

  static EncodedAction from_text(std::string_view kind, std::string_view payload) {
    return {std::string(kind), std::vector<std::uint8_t>(payload.begin(), payload.end())};
  }
  // The payload seen as text (it may hold any bytes, NUL included).
  std::string_view payload_text() const {
    return {reinterpret_cast<const char*>(payload.data()), payload.size()};
  }
  friend bool operator==(const EncodedAction&, const EncodedAction&) = default;
};

}  // namespace orvo
