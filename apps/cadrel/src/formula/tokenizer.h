// The formula tokenizer: the text after a formula's "=" as a list of tokens.
//
// Tokens view the text they were read from (it must outlive them), so each
// one's place in it is known; they live only while a formula is parsed.
// Pure, safe on any thread. Failure is the error value #ERROR!, never an
// exception.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "model/cell_value.h"
#include "runtime/base/result.h"

namespace cadrel {

enum class TokenKind : std::uint8_t { Number, Text, Ident, Punct, Lt, Gt, Le, Ge, Eq, Ne };

struct Token {
  TokenKind kind = TokenKind::Punct;
  char punct = 0;          // Punct: one of % & ( ) * + , - / : ^
  double number = 0;       // Number
  std::string_view text;   // as written; a Text token's without its quotes
};

// Appends the tokens of `formula` to `out`; on failure `out` holds garbage.
// An empty or all-blank formula fails.
[[nodiscard]] bool tokenize_formula_into(std::string_view formula, std::vector<Token>& out);
orvo::Expected<std::vector<Token>, ErrorValue> tokenize_formula(std::string_view formula);

}  // namespace cadrel
