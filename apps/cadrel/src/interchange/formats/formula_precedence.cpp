// Parentheses for signs and powers, found by a recursive-descent walk over
// the formula's tokens that keeps only where each operand begins and ends.
#include "interchange/formats/formula_precedence.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "formula/parser.h"
#include "formula/tokenizer.h"

namespace cadrel {
namespace {

enum class Reading : unsigned char {
  Ours,   // "-x^y" is -(x^y); "x^y^z" is x^(y^z)
  Files,  // "-x^y" is (-x)^y; "x^y^z" is (x^y)^z
};

// Byte offsets in the formula body: [begin, end).
struct Span {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// Walks the formula as `reading` parses it and notes the parentheses that
// make the other reading parse it the same. Fails (the formula is left
// alone) on a syntax error or past a nesting depth this program's parser
// refuses anyway.
class PrecedenceWalk {
 public:
  PrecedenceWalk(std::string_view body, const std::vector<Token>& tokens, Reading reading)
      : body_(body), tokens_(tokens), reading_(reading) {}

  bool run() {
    Span all;
    return expression(all) && pos_ == tokens_.size();
  }

  // Where each parenthesis goes: a byte offset of the body and "(" or ")".
  std::vector<std::pair<std::size_t, char>> marks;

 private:
  // Past this depth this program's parser refuses the formula anyway: a
  // level of parentheses counts twice here (the operand and the group), once
  // there.
  static constexpr int kMaxDepth = 2 * kMaxFormulaNesting;

  const Token* peek() const { return pos_ < tokens_.size() ? &tokens_[pos_] : nullptr; }
  bool peek_punct(char c) const {
    const Token* t = peek();
    return t && t->kind == TokenKind::Punct && t->punct == c;
  }
  bool peek_sign() const { return peek_punct('-') || peek_punct('+'); }

  std::size_t begin_of(const Token& t) const {
    return static_cast<std::size_t>(t.text.data() - body_.data()) - (t.kind == TokenKind::Text ? 1 : 0);
  }
  std::size_t end_of(const Token& t) const {
    return static_cast<std::size_t>(t.text.data() + t.text.size() - body_.data()) + (t.kind == TokenKind::Text ? 1 : 0);
  }

  void wrap(Span s) {
    marks.emplace_back(s.begin, '(');
    marks.emplace_back(s.end, ')');
  }

  // The binary levels, lowest first: comparisons, "&", "+ -", "* /". Both
  // readings agree on them.
  static bool is_level_operator(int level, const Token& t) {
    const bool punct = t.kind == TokenKind::Punct;
    switch (level) {
      case 0:
        return t.kind == TokenKind::Eq || t.kind == TokenKind::Ne || t.kind == TokenKind::Lt ||
               t.kind == TokenKind::Gt || t.kind == TokenKind::Le || t.kind == TokenKind::Ge;
      case 1: return punct && t.punct == '&';
      case 2: return punct && (t.punct == '+' || t.punct == '-');
      default: return punct && (t.punct == '*' || t.punct == '/');
    }
  }

  bool expression(Span& out) { return binary_level(0, out); }

  bool binary_level(int level, Span& out) {
    auto operand = [&](Span& s) {
      if (level < 3) return binary_level(level + 1, s);
      return reading_ == Reading::Ours ? unary_ours(false, false, s) : power_files(s);
    };
    if (!operand(out)) return false;
    while (const Token* t = peek()) {
      if (!is_level_operator(level, *t)) break;
      ++pos_;
      Span rhs;
      if (!operand(rhs)) return false;
      out.end = rhs.end;
    }
    return true;
  }

  // Ours: signs, then a primary with its percents, then "^" and the right
  // side read again from the signs. A power met under a sign that holds a
  // "-", or on the right of another power, is one the files would read
  // differently: it goes in parentheses.
  bool unary_ours(bool right_of_power, bool under_minus, Span& out) {
    if (++depth_ > kMaxDepth) return false;
    bool ok;
    if (peek_sign()) {
      const Token& sign = tokens_[pos_++];
      Span operand;
      ok = unary_ours(right_of_power, under_minus || sign.punct == '-', operand);
      out = {begin_of(sign), operand.end};
    } else {
      ok = primary_with_percents(out);
      if (ok && peek_punct('^')) {
        ++pos_;
        Span rhs;
        ok = unary_ours(true, false, rhs);
        out.end = rhs.end;
        if (right_of_power || under_minus) wrap(out);
      }
    }
    --depth_;
    return ok;
  }

  // Files: operands joined by "^" from the left, each with its own signs
  // and percents. Ours would let a first operand's "-" take in the power,
  // and every later "^" take in the rest of the chain: both go in
  // parentheses.
  bool power_files(Span& out) {
    bool minus = false;
    if (!operand_files(out, minus)) return false;
    const Span first = out;
    for (int joined = 0; peek_punct('^'); ++joined) {
      ++pos_;
      Span rhs;
      bool rhs_minus = false;
      if (!operand_files(rhs, rhs_minus)) return false;
      if (joined == 0 && minus) wrap(first);
      if (joined > 0) wrap(out);
      out.end = rhs.end;
    }
    return true;
  }

  bool operand_files(Span& out, bool& minus) {
    if (++depth_ > kMaxDepth) return false;
    std::optional<std::size_t> begin;
    while (peek_sign()) {
      const Token& sign = tokens_[pos_++];
      if (!begin) begin = begin_of(sign);
      minus = minus || sign.punct == '-';
    }
    const bool ok = primary_with_percents(out);
    if (begin) out.begin = *begin;
    --depth_;
    return ok;
  }

  bool primary_with_percents(Span& out) {
    if (!primary(out)) return false;
    while (peek_punct('%')) out.end = end_of(tokens_[pos_++]);
    return true;
  }

  // A number, a text, a reference or range, a call, or an expression in
  // parentheses (walked for powers of its own).
  bool primary(Span& out) {
    const Token* t = peek();
    if (!t) return false;
    ++pos_;
    out = {begin_of(*t), end_of(*t)};
    switch (t->kind) {
      case TokenKind::Number:
      case TokenKind::Text:
        return true;
      case TokenKind::Ident:
        if (peek_punct('(')) return call_arguments(out);
        if (peek_punct(':')) {
          ++pos_;
          const Token* second = peek();
          if (!second || second->kind != TokenKind::Ident) return false;
          ++pos_;
          out.end = end_of(*second);
        }
        return true;
      case TokenKind::Punct: {
        if (t->punct != '(') return false;
        Span inner;
        if (!nested([&] { return expression(inner); }) || !peek_punct(')')) return false;
        out.end = end_of(tokens_[pos_++]);
        return true;
      }
      default:
        return false;
    }
  }

  bool call_arguments(Span& out) {
    ++pos_;  // "("
    if (!peek_punct(')')) {
      while (true) {
        Span argument;
        if (!nested([&] { return expression(argument); })) return false;
        if (!peek_punct(',')) break;
        ++pos_;
      }
    }
    if (!peek_punct(')')) return false;
    out.end = end_of(tokens_[pos_++]);
    return true;
  }

  template <class F>
  bool nested(F&& walk) {
    if (++depth_ > kMaxDepth) return false;
    const bool ok = walk();
    --depth_;
    return ok;
  }

  std::string_view body_;
  const std::vector<Token>& tokens_;
  Reading reading_;
  std::size_t pos_ = 0;
  int depth_ = 0;
};

std::string with_precedence_of(std::string_view formula, Reading reading) {
  std::string_view body = formula;
  if (!body.empty() && body.front() == '=') body.remove_prefix(1);
  // Only a power can be read two ways.
  if (body.find('^') == std::string_view::npos) return std::string(formula);
  std::vector<Token> tokens;
  if (!tokenize_formula_into(body, tokens)) return std::string(formula);
  PrecedenceWalk walk(body, tokens, reading);
  if (!walk.run() || walk.marks.empty()) return std::string(formula);

  // At one offset a group that closes comes before one that opens.
  std::stable_sort(walk.marks.begin(), walk.marks.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first < b.first : (a.second == ')' && b.second == '(');
  });
  std::string out(formula.substr(0, formula.size() - body.size()));
  out.reserve(formula.size() + walk.marks.size());
  std::size_t copied = 0;
  for (const auto& [at, paren] : walk.marks) {
    out.append(body.substr(copied, at - copied));
    out.push_back(paren);
    copied = at;
  }
  out.append(body.substr(copied));
  return out;
}

}  // namespace

std::string formula_precedence_for_file(std::string_view formula) { return with_precedence_of(formula, Reading::Ours); }

std::string formula_precedence_from_file(std::string_view formula) {
  return with_precedence_of(formula, Reading::Files);
}

}  // namespace cadrel
