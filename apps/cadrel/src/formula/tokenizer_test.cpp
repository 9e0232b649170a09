/*
 * Checks the tokenizer two ways: through a compact text picture of each token list, and through
 * the offsets that every token's view has inside its formula. The picture turns a failure into the
 * error's name. That lets a table row expect "#ERROR!" like any other outcome and compare whole
 * lists as one string.
 */
#include "formula/tokenizer.h"

#include <gtest/gtest.h>

#include <string>

namespace cadrel {
namespace {

// A compact picture of a token list: N(number) T(text) I(ident) or the operator.
std::string picture(std::string_view formula) {
  auto tokens = tokenize_formula(formula);
  if (!tokens) return std::string(error_value_name(tokens.error()));
  std::string out;
  for (const Token& t : *tokens) {
    if (!out.empty()) out += ' ';
    switch (t.kind) {
      case TokenKind::Number: {
        // std::to_string writes six decimals, as in "0.500000". Cutting the trailing zeros and
        // then a bare point gives "0.5", "5" and "100000".
        std::string n = std::to_string(t.number);
        n.erase(n.find_last_not_of('0') + 1);
        if (n.back() == '.') n.pop_back();
        out += "N" + n;
        break;
      }
      case TokenKind::Text: out += "T(" + std::string(t.text) + ")"; break;
      case TokenKind::Ident: out += "I(" + std::string(t.text) + ")"; break;
      // A Punct token shows as its character alone, so "1+2" pictures as "N1 + N2".
      case TokenKind::Punct: out += t.punct; break;
      case TokenKind::Lt: out += "<"; break;
      case TokenKind::Gt: out += ">"; break;
      case TokenKind::Le: out += "<="; break;
      case TokenKind::Ge: out += ">="; break;
      case TokenKind::Eq: out += "="; break;
      case TokenKind::Ne: out += "<>"; break;
    }
  }
  return out;
}

TEST(Tokenizer, TableOfFormulas) {
  struct Row {
    const char* formula;
    const char* tokens;
  } rows[] = {
      {"1+2", "N1 + N2"},
      {" 1 + 2 ", "N1 + N2"},
      {"\u00a01\u3000+\t2", "N1 + N2"},            // Unicode white space separates
      {".5", "N0.5"},
      {"5.", "N5"},
      {"1.2.3", "#ERROR!"},
      {".", "#ERROR!"},
      {"1e5", "N100000"},
      {"1E-2", "N0.01"},
      {"2e", "N2 I(e)"},                            // exponent without digits is backtracked
      {"1e+", "N1 I(e) +"},
      {"2ex", "N2 I(ex)"},
      {"\"a\"&\"b\"", "T(a) & T(b)"},
      {"\"a\"\"b\"", "T(a) T(b)"},                  // no doubled-quote escape
      {"\"open", "#ERROR!"},
      {"A1<>B1", "I(A1) <> I(B1)"},
      {"A1<=B1", "I(A1) <= I(B1)"},
      {"A1=>B1", "I(A1) = > I(B1)"},
      {"a1", "I(a1)"},
      {"$B$2:x.y_1", "I($B$2) : I(x.y_1)"},
      {"$", "I($)"},
      {"SUM(A1;B1)", "#ERROR!"},
      {"#REF!+1", "#ERROR!"},
      {"Sheet1!A1", "#ERROR!"},
      {"{1}", "#ERROR!"},
      {"\u00e9", "#ERROR!"},                         // a non-ASCII letter
      {"\"\u00e9\"", "T(\u00e9)"},
      {"", "#ERROR!"},
      {"   ", "#ERROR!"},
  };
  for (const Row& row : rows) EXPECT_EQ(picture(row.formula), row.tokens) << row.formula;
}

// Every token views its own characters of the formula (a text without its
// quotes), so callers can find where each one stands.
TEST(Tokenizer, TokensViewWhereTheyStand) {
  // The formula mixes spaces, an exponent, a quoted text with a space, and two-character
  // operators. Each offset therefore checks a different branch. For example, "a b" sits at 13, one
  // past its opening quote at 12.
  const std::string_view formula = "SUM( 1.5e3 ,\"a b\")<>-x%^2>=$A$1:b2";
  auto tokens = tokenize_formula(formula);
  ASSERT_TRUE(tokens);
  std::string spans;
  for (const Token& t : *tokens) {
    // The view must lie wholly inside the formula's own buffer, not in a copy.
    ASSERT_GE(t.text.data(), formula.data());
    ASSERT_LE(t.text.data() + t.text.size(), formula.data() + formula.size());
    spans += std::to_string(t.text.data() - formula.data()) + ":" + std::string(t.text) + " ";
  }
  EXPECT_EQ(spans, "0:SUM 3:( 5:1.5e3 11:, 13:a b 17:) 18:<> 20:- 21:x 22:% 23:^ 24:2 25:>= 27:$A$1 31:: 32:b2 ");
}

}  // namespace
}  // namespace cadrel
