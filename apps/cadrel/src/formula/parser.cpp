// Recursive-descent formula parser.
#include "formula/parser.h"

#include <optional>

#include "formula/function_api.h"
#include "model/cell_address.h"

namespace cadrel {
namespace {

// An identifier as a cell address: [$]letters[$]digits, the letters a column
// that fits in 32 bits and the row number 1 to 4294967295. The same reading
// as parse_cell_address for text that holds no white space (identifiers never
// do), without its trimming.
std::optional<CellAddress> read_address(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && s[i] == '$') ++i;
  std::uint64_t col = 0;
  std::size_t letters = i;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c < 'A' || c > 'Z') break;
    // Letters count in base 26 with digits 1 to 26, so "AB" gives 1*26+2 = 28, which becomes
    // column 27 once made zero-based. The 64-bit total cannot overflow before the check below
    // catches it.
    col = col * 26 + static_cast<std::uint64_t>(c - 'A' + 1);
    if (col > 0xFFFFFFFFULL) return std::nullopt;
  }
  // With no letters there is no address, so "$" and "12" are refused here.
  if (i == letters) return std::nullopt;
  if (i < s.size() && s[i] == '$') ++i;
  std::uint64_t row = 0;
  std::size_t digits = i;
  for (; i < s.size(); ++i) {
    char c = s[i];
    // Any character after the digits start that is not a digit fails the whole identifier, so
    // "A1B" and "A$$1" give nothing.
    if (c < '0' || c > '9') return std::nullopt;
    row = row * 10 + static_cast<std::uint64_t>(c - '0');
    if (row > 0xFFFFFFFFULL) return std::nullopt;
  }
  // A missing row ("A") or row 0 ("A0") is not an address.
  if (i == digits || row == 0) return std::nullopt;
  return CellAddress{static_cast<std::uint32_t>(col - 1), static_cast<std::uint32_t>(row - 1)};
}

// Walks tokens_ with the cursor pos_ and appends each node after its children, so every child id
// is lower than its parent's. The pending arguments and the name cache are borrowed from the
// caller's ParseScratch.
class Parser {
 public:
  Parser(const std::vector<Token>& tokens, Expr& tree, ParseScratch& scratch)
      : tokens_(tokens), tree_(tree), pending_(scratch.pending_args), recent_(scratch.recent_functions) {}

  // The root, or the first failure met.
  std::optional<ErrorValue> parse_all() {
    // Tokens left after a full expression, as in "1 2" or "A1)", are a syntax error.
    ExprId root = 0;
    if (auto e = parse_expression(root)) return e;
    if (pos_ != tokens_.size()) return ErrorValue::Error;
    tree_.root = root;
    return std::nullopt;
  }

 private:
  using Result = std::optional<ErrorValue>;

  const Token* peek() const { return pos_ < tokens_.size() ? &tokens_[pos_] : nullptr; }
  bool peek_punct(char c) const {
    const Token* t = peek();
    return t && t->kind == TokenKind::Punct && t->punct == c;
  }
  ExprId add(ExprNode node) {
    tree_.nodes.push_back(node);
    return static_cast<ExprId>(tree_.nodes.size() - 1);
  }
  ExprId add_binary(BinaryOp op, ExprId lhs, ExprId rhs) { return add(BinaryNode{op, lhs, rhs}); }
  std::uint32_t add_text(std::string_view text) {
    tree_.texts.emplace_back(text);
    return static_cast<std::uint32_t>(tree_.texts.size() - 1);
  }

  Result parse_expression(ExprId& out) {
    if (auto e = parse_concat(out)) return e;
    // Any token other than a comparison ends this level and is left for the caller. The loop makes
    // comparisons left-associative: "1=1=1" becomes ((1=1)=1).
    while (const Token* t = peek()) {
      BinaryOp op;
      switch (t->kind) {
        case TokenKind::Eq: op = BinaryOp::Eq; break;
        case TokenKind::Ne: op = BinaryOp::Ne; break;
        case TokenKind::Lt: op = BinaryOp::Lt; break;
        case TokenKind::Gt: op = BinaryOp::Gt; break;
        case TokenKind::Le: op = BinaryOp::Le; break;
        case TokenKind::Ge: op = BinaryOp::Ge; break;
        default: return std::nullopt;
      }
      ++pos_;
      ExprId rhs = 0;
      if (auto e = parse_concat(rhs)) return e;
      out = add_binary(op, out, rhs);
    }
    return std::nullopt;
  }

  Result parse_concat(ExprId& out) {
    if (auto e = parse_additive(out)) return e;
    while (peek_punct('&')) {
      ++pos_;
      ExprId rhs = 0;
      if (auto e = parse_additive(rhs)) return e;
      out = add_binary(BinaryOp::Concat, out, rhs);
    }
    return std::nullopt;
  }

  Result parse_additive(ExprId& out) {
    if (auto e = parse_multiplicative(out)) return e;
    while (peek_punct('+') || peek_punct('-')) {
      BinaryOp op = tokens_[pos_].punct == '+' ? BinaryOp::Add : BinaryOp::Sub;
      ++pos_;
      ExprId rhs = 0;
      if (auto e = parse_multiplicative(rhs)) return e;
      out = add_binary(op, out, rhs);
    }
    return std::nullopt;
  }

  Result parse_multiplicative(ExprId& out) {
    if (auto e = parse_unary(out)) return e;
    while (peek_punct('*') || peek_punct('/')) {
      BinaryOp op = tokens_[pos_].punct == '*' ? BinaryOp::Mul : BinaryOp::Div;
      ++pos_;
      ExprId rhs = 0;
      if (auto e = parse_unary(rhs)) return e;
      out = add_binary(op, out, rhs);
    }
    return std::nullopt;
  }

  Result parse_unary(ExprId& out) {
    // Every kind of nesting passes through here: parentheses via parse_primary, signs, the right
    // side of "^", and call arguments. This single counter therefore bounds the recursion depth.
    if (++depth_ > kMaxFormulaNesting) return ErrorValue::Error;
    Result r = parse_unary_body(out);
    // The result is held first so the depth is restored on error returns too.
    --depth_;
    return r;
  }

  Result parse_unary_body(ExprId& out) {
    if (peek_punct('-') || peek_punct('+')) {
      char op = tokens_[pos_].punct;
      ++pos_;
      ExprId operand = 0;
      // The operand is a whole unary, power included, so "-2^2" is -(2^2) and "--1" is -(-(1)).
      if (auto e = parse_unary(operand)) return e;
      out = add(UnaryNode{op, operand});
      return std::nullopt;
    }
    if (auto e = parse_primary(out)) return e;
    // Each "%" adds a node for 100 and divides by it. This happens before "^" is checked, so
    // "2%^2" is ((2/100)^2).
    while (peek_punct('%')) {
      ++pos_;
      ExprId hundred = add(NumberNode{100});
      out = add_binary(BinaryOp::Div, out, hundred);
    }
    if (peek_punct('^')) {
      ++pos_;
      ExprId rhs = 0;
      // Only one "^" is taken here. Right associativity comes from the right side being a full
      // unary that takes any later "^": "2^3^2" is 2^(3^2).
      if (auto e = parse_unary(rhs)) return e;
      out = add_binary(BinaryOp::Pow, out, rhs);
    }
    return std::nullopt;
  }

  Result parse_primary(ExprId& out) {
    const Token* t = peek();
    // Running out of tokens where an operand is due, as in "1+", is a syntax error.
    if (!t) return ErrorValue::Error;
    // The cursor is advanced before dispatching, so the identifier and parenthesis cases see the
    // token after this one.
    ++pos_;
    switch (t->kind) {
      case TokenKind::Number:
        out = add(NumberNode{t->number});
        return std::nullopt;
      case TokenKind::Text:
        out = add(TextNode{add_text(t->text)});
        return std::nullopt;
      case TokenKind::Ident:
        return parse_identifier(t->text, out);
      case TokenKind::Punct:
        if (t->punct == '(') {
          // Grouping adds no node of its own; the inner expression's id is the result.
          if (auto e = parse_expression(out)) return e;
          if (!peek_punct(')')) return ErrorValue::Error;
          ++pos_;
          return std::nullopt;
        }
        return ErrorValue::Error;
      default:
        return ErrorValue::Error;
    }
  }

  static std::string upper_ascii(std::string_view text) {
    std::string s(text);
    for (char& c : s) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
  }

  Result parse_identifier(std::string_view name, ExprId& out) {
    // A following "(" makes any name a call, so "TRUE()" is a call to TRUE and not a boolean.
    if (peek_punct('(')) return parse_call(name, out);
    // The length test avoids building an upper-cased copy for most names; only lengths 4 and 5 can
    // spell TRUE or FALSE.
    if (name.size() == 4 || name.size() == 5) {
      std::string upper = upper_ascii(name);
      if (upper == "TRUE" || upper == "FALSE") {
        out = add(BoolNode{upper == "TRUE"});
        return std::nullopt;
      }
    }
    // Both corners must be identifier tokens. "A1:5" fails because 5 is a number, and "A:A" fails
    // in read_address. Either case gives #REF!.
    if (peek_punct(':')) {
      ++pos_;
      const Token* second = peek();
      if (!second || second->kind != TokenKind::Ident) return ErrorValue::Ref;
      ++pos_;
      auto a = read_address(name);
      auto b = read_address(second->text);
      if (!a || !b) return ErrorValue::Ref;
      out = add(RangeNode{*a, *b});
      return std::nullopt;
    }
    auto cell = read_address(name);
    // A name that is not a call, a boolean or an address is #NAME?.
    if (!cell) return ErrorValue::Name;
    out = add(RefNode{*cell});
    return std::nullopt;
  }

  Result parse_call(std::string_view name, ExprId& out) {
    ++pos_;  // "("
    // pending_ is shared by nested calls. Each call remembers where its own arguments begin, and
    // inner calls push and pop above that point, so at the end its arguments are exactly
    // [pending_base, end).
    const std::size_t pending_base = pending_.size();
    if (peek_punct(')')) {
      ++pos_;
    } else {
      while (true) {
        ExprId arg = 0;
        // An empty argument, as in "SUM(1,,2)" or "SUM(1,)", fails here because parse_primary
        // rejects "," and ")".
        if (auto e = parse_expression(arg)) return e;
        pending_.push_back(arg);
        if (peek_punct(',')) {
          ++pos_;
          continue;
        }
        if (peek_punct(')')) {
          ++pos_;
          break;
        }
        return ErrorValue::Error;
      }
    }
    CallNode call;
    std::string upper = upper_ascii(name);
    call.function = resolve(upper);
    // The name's index is the size of texts before the push, which is the slot the push fills.
    call.name = static_cast<std::uint32_t>(tree_.texts.size());
    tree_.texts.push_back(std::move(upper));
    call.first_arg = static_cast<std::uint32_t>(tree_.args.size());
    call.arg_count = static_cast<std::uint32_t>(pending_.size() - pending_base);
    // The arguments are copied as one contiguous block of tree_.args. Inner calls copied theirs
    // earlier, so each call's block stays contiguous.
    tree_.args.insert(tree_.args.end(), pending_.begin() + static_cast<std::ptrdiff_t>(pending_base), pending_.end());
    pending_.resize(pending_base);
    out = add(call);
    return std::nullopt;
  }

  const FunctionDef* resolve(const std::string& upper) {
    // Looks through up to 16 cached names. Names that find_function does not know are cached with
    // a null definition as well.
    for (const auto& [name, def] : recent_) {
      if (name == upper) return def;
    }
    const FunctionDef* def = find_function(upper);
    // Once 16 names are cached, later new names are looked up every time and are not stored.
    if (recent_.size() < 16) recent_.emplace_back(upper, def);
    return def;
  }

  const std::vector<Token>& tokens_;
  Expr& tree_;
  std::vector<ExprId>& pending_;
  std::vector<std::pair<std::string, const FunctionDef*>>& recent_;
  std::size_t pos_ = 0;
  int depth_ = 0;
};

}  // namespace

std::optional<ErrorValue> parse_formula_into(std::string_view formula, Expr& out, ParseScratch& scratch) {
  out.nodes.clear();
  out.args.clear();
  out.texts.clear();
  out.root = 0;
  scratch.tokens.clear();
  scratch.pending_args.clear();
  // A tokenizer failure returns #ERROR! before any identifier is judged, so "foo+#" is #ERROR!
  // rather than #NAME?. recent_functions is not cleared, so the name cache carries over between
  // formulas.
  if (!tokenize_formula_into(formula, scratch.tokens)) return ErrorValue::Error;
  Parser parser(scratch.tokens, out, scratch);
  return parser.parse_all();
}

orvo::Expected<Expr, ErrorValue> parse_formula(std::string_view formula) {
  Expr tree;
  // A fresh scratch each call, so nothing is cached from one call to the next.
  ParseScratch scratch;
  if (auto e = parse_formula_into(formula, tree, scratch)) return orvo::unexpected(*e);
  return tree;
}

}  // namespace cadrel
