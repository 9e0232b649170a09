// ActionError: why the action framework did not perform an action.
//
// Every failure on the way from an action to the document is one of these
// cases, returned (never thrown) as the error side of an orvo::Expected:
//   Refused      the action's own checks rejected it; `message` is the whole
//                user-facing text (lower case, no final period).
//   Decode       a payload held as text did not decode into an action of the
//                kind `type_id`; `source` is the JSON reader's error text.
//   Encode       the action could not be written as its payload.
//   UnknownType  no decoder is registered for the kind `type_id`.
//   Document     the document library failed underneath the action.
// Plain value type: owns its texts, safe to move between threads.
#pragma once

#include <string>
#include <string_view>
#include <variant>

namespace orvo {

struct ActionError {
  struct Refused {
    std::string message;
    friend bool operator==(const Refused&, const Refused&) = default;
  };
  struct Decode {
    std::string type_id;
    std::string source;
    friend bool operator==(const Decode&, const Decode&) = default;
  };
  struct Encode {
    std::string message;
    friend bool operator==(const Encode&, const Encode&) = default;
  };
  struct UnknownType {
    std::string type_id;
    friend bool operator==(const UnknownType&, const UnknownType&) = default;
  };
  struct Document {
    std::string message;
    friend bool operator==(const Document&, const Document&) = default;
  };
  using Case = std::variant<Refused, Decode, Encode, UnknownType, Document>;

  Case kind;

  static ActionError refused(std::string_view message) { return {Refused{std::string(message)}}; }
  static ActionError decode(std::string_view type_id, std::string_view source) {
    return {Decode{std::string(type_id), std::string(source)}};
  }

  // The refusal message when this is a refusal, else nullptr.
  const std::string* refusal() const {
    const auto* r = std::get_if<Refused>(&kind);
    return r ? &r->message : nullptr;
  }

  // The text shown to a user: a refusal is its message alone, the other
  // cases say which step failed and why.
  std::string text() const;

  friend bool operator==(const ActionError&, const ActionError&) = default;
};

}  // namespace orvo
