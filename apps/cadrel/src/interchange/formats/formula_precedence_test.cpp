#include "interchange/formats/formula_precedence.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "formula/recalculate.h"
#include "formula/tokenizer.h"

namespace cadrel {
namespace {

struct Row {
  const char* formula;
  const char* for_file;   // what office suites must read to compute our value
  const char* from_file;  // what we must read to compute the file's value
};

// Only where the two readings compute different values do parentheses go
// in; a row whose expectation equals its formula passes unchanged.
const Row kRows[] = {
    // The three shapes that differ, and their neighbours.
    {"=-2^2", "=-(2^2)", "=(-2)^2"},
    {"=2^3^2", "=2^(3^2)", "=(2^3)^2"},
    {"=-B1^2", "=-(B1^2)", "=(-B1)^2"},
    {"=2^3^2^2", "=2^(3^(2^2))", "=((2^3)^2)^2"},
    {"=-2^3^2", "=-(2^(3^2))", "=((-2)^3)^2"},
    {"=2^-3^2", "=2^-(3^2)", "=(2^-3)^2"},
    {"=2^+3^2", "=2^+(3^2)", "=(2^+3)^2"},
    {"=-+2^2", "=-+(2^2)", "=(-+2)^2"},
    {"=+-2^2", "=+-(2^2)", "=(+-2)^2"},
    {"=-2%^2", "=-(2%^2)", "=(-2%)^2"},
    {"=1--2^2", "=1--(2^2)", "=1-(-2)^2"},
    {"=2*-B1^2", "=2*-(B1^2)", "=2*(-B1)^2"},
    {"=-SUM(1,2)^2", "=-(SUM(1,2)^2)", "=(-SUM(1,2))^2"},
    {"=-(1+1)^2", "=-((1+1)^2)", "=(-(1+1))^2"},
    {"=-A1:B2^2", "=-(A1:B2^2)", "=(-A1:B2)^2"},
    {"= - 2 ^ 2 ", "= - (2 ^ 2) ", "= (- 2) ^ 2 "},  // white space stays where it was
    {"-2^2", "-(2^2)", "(-2)^2"},                    // without "="
    // Shapes inside calls, parentheses and comparisons are found there.
    {"=SUM(-2^2,2^3^2)", "=SUM(-(2^2),2^(3^2))", "=SUM((-2)^2,(2^3)^2)"},
    {"=IF(-B1^2<0,\"-2^2\",(2^3^2))", "=IF(-(B1^2)<0,\"-2^2\",(2^(3^2)))", "=IF((-B1)^2<0,\"-2^2\",((2^3)^2))"},
    {"=ABS(ABS(-2^2))&\"x\"", "=ABS(ABS(-(2^2)))&\"x\"", "=ABS(ABS((-2)^2))&\"x\""},
    // Shapes both read alike: unchanged both ways.
    {"=2^-2", "=2^-2", "=2^-2"},
    {"=(-2)^2", "=(-2)^2", "=(-2)^2"},
    {"=-(2^2)", "=-(2^2)", "=-(2^2)"},
    {"=(2^3)^2", "=(2^3)^2", "=(2^3)^2"},
    {"=2^(3^2)", "=2^(3^2)", "=2^(3^2)"},
    {"=+2^2", "=+2^2", "=+2^2"},  // a "+" changes no value
    {"=2%^2", "=2%^2", "=2%^2"},
    {"=2^50%", "=2^50%", "=2^50%"},
    {"=-50%", "=-50%", "=-50%"},
    {"=-B1*2^2", "=-B1*2^2", "=-B1*2^2"},
    {"=2^2-2", "=2^2-2", "=2^2-2"},
    {"=\"-2^2\"&\"2^3^2\"", "=\"-2^2\"&\"2^3^2\"", "=\"-2^2\"&\"2^3^2\""},
    {"=-SUM(A1:B2)", "=-SUM(A1:B2)", "=-SUM(A1:B2)"},
    // What does not parse is left as it was: it shows its error either way.
    {"=-2^", "=-2^", "=-2^"},
    {"=-#REF!^2", "=-#REF!^2", "=-#REF!^2"},
    {"=SUM(1,,2)^-2^2", "=SUM(1,,2)^-2^2", "=SUM(1,,2)^-2^2"},
    {"=(-2^2", "=(-2^2", "=(-2^2"},
    {"=\"-2^2", "=\"-2^2", "=\"-2^2"},
    {"", "", ""},
    {"=", "=", "="},
};

TEST(FormulaPrecedence, ParenthesesGoOnlyWhereTheReadingsDiffer) {
  for (const Row& r : kRows) {
    EXPECT_EQ(formula_precedence_for_file(r.formula), r.for_file) << r.formula;
    EXPECT_EQ(formula_precedence_from_file(r.formula), r.from_file) << r.formula;
  }
}

// A formula nested deeper than the parser accepts is left alone, without
// running out of stack. (A file's run of signs is read in a loop, not
// nested, so it still gets its parentheses.)
TEST(FormulaPrecedence, DeepFormulasAreLeftAlone) {
  const std::string signs(100000, '-');
  const std::string deep = "=" + signs + "2^2";
  EXPECT_EQ(formula_precedence_for_file(deep), deep);
  EXPECT_EQ(formula_precedence_from_file(deep), "=(" + signs + "2)^2");
  const std::string parens = "=" + std::string(100000, '(') + "-2^2" + std::string(100000, ')');
  EXPECT_EQ(formula_precedence_for_file(parens), parens);
  EXPECT_EQ(formula_precedence_from_file(parens), parens);
}

// ---- Random formulas, computed in both readings ----

// The files' reading, computed: operands joined by "^" from the left, each
// with its own signs (applied first) and percents. Numbers, B1 (= 3) and ABS
// only. A division by zero is an error in every reading, so it gives no
// value; infinities and NaN go on as numbers, as ours do.
class FileReading {
 public:
  explicit FileReading(std::string_view formula) {
    if (!formula.empty() && formula.front() == '=') formula.remove_prefix(1);
    ok_ = tokenize_formula_into(formula, tokens_);
  }
  bool parses() { return computed() != std::nullopt; }
  std::optional<double> value() {
    auto v = computed();
    return v && !divided_by_zero_ ? v : std::nullopt;
  }

 private:
  std::optional<double> computed() {
    if (!ok_) return std::nullopt;
    pos_ = 0;
    auto v = additive();
    return v && pos_ == tokens_.size() ? v : std::nullopt;
  }
  bool punct(char c) const {
    return pos_ < tokens_.size() && tokens_[pos_].kind == TokenKind::Punct && tokens_[pos_].punct == c;
  }
  std::optional<double> additive() {
    auto v = multiplicative();
    while (v && (punct('+') || punct('-'))) {
      const char op = tokens_[pos_++].punct;
      auto rhs = multiplicative();
      if (!rhs) return std::nullopt;
      v = op == '+' ? *v + *rhs : *v - *rhs;
    }
    return v;
  }
  std::optional<double> multiplicative() {
    auto v = power();
    while (v && (punct('*') || punct('/'))) {
      const char op = tokens_[pos_++].punct;
      auto rhs = power();
      if (!rhs) return std::nullopt;
      divided_by_zero_ = divided_by_zero_ || (op == '/' && *rhs == 0);
      v = op == '*' ? *v * *rhs : *v / *rhs;
    }
    return v;
  }
  std::optional<double> power() {
    auto v = operand();
    while (v && punct('^')) {
      ++pos_;
      auto rhs = operand();
      if (!rhs) return std::nullopt;
      v = std::pow(*v, *rhs);
    }
    return v;
  }
  // Signs and percents commute in value; signs apply first all the same.
  std::optional<double> operand() {
    bool negative = false;
    while (punct('-') || punct('+')) negative ^= tokens_[pos_++].punct == '-';
    auto v = primary();
    while (v && punct('%')) {
      ++pos_;
      v = *v / 100;
    }
    return v && negative ? std::optional<double>(-*v) : v;
  }
  std::optional<double> primary() {
    if (pos_ >= tokens_.size()) return std::nullopt;
    const Token& t = tokens_[pos_++];
    if (t.kind == TokenKind::Number) return t.number;
    if (t.kind == TokenKind::Ident && t.text == "B1") return 3.0;
    const bool abs = t.kind == TokenKind::Ident && t.text == "ABS" && punct('(');
    if (abs) ++pos_;
    if (abs || (t.kind == TokenKind::Punct && t.punct == '(')) {
      auto v = additive();
      if (!v || !punct(')')) return std::nullopt;
      ++pos_;
      return abs ? std::fabs(*v) : *v;
    }
    return std::nullopt;
  }

  std::vector<Token> tokens_;
  bool ok_ = false;
  bool divided_by_zero_ = false;  // #DIV/0! in every reading
  std::size_t pos_ = 0;
};

// Random formulas over small numbers, B1, ABS, parentheses, signs, percents
// and powers. With `ambiguous` false no power has a signed left side and no
// power's right side is followed by another "^", so both readings agree on
// every one.
class FormulaMaker {
 public:
  FormulaMaker(std::uint32_t seed, bool ambiguous) : rng_(seed), ambiguous_(ambiguous) {}
  std::string formula() { return "=" + sum(0); }

 private:
  std::size_t pick(std::size_t n) { return static_cast<std::size_t>(rng_() % n); }
  std::string sum(int depth) {
    std::string s = product(depth);
    for (std::size_t n = pick(3); n > 0; --n) s += (pick(2) ? "+" : "-") + product(depth);
    return s;
  }
  std::string product(int depth) {
    std::string s = power(depth);
    if (pick(3) == 0) s += (pick(2) ? "*" : "/") + power(depth);
    return s;
  }
  std::string power(int depth) {
    if (ambiguous_) {
      std::string s = operand(depth, true);
      for (std::size_t n = pick(4); n > 0 && n < 3; --n) s += "^" + operand(depth, true);
      return s;
    }
    if (pick(2)) return operand(depth, true);
    return operand(depth, false) + "^" + operand(depth, true);
  }
  std::string operand(int depth, bool signs) {
    std::string s;
    if (signs) {
      for (std::size_t n = pick(4); n > 0 && n < 3; --n) s += pick(3) ? "-" : "+";
    }
    switch (depth < 3 ? pick(6) : pick(3)) {
      case 0: s += "2"; break;
      case 1: s += pick(2) ? "B1" : "0.5"; break;
      case 2: s += std::to_string(pick(4)); break;
      case 3: case 4: s += "(" + sum(depth + 1) + ")"; break;
      default: s += "ABS(" + sum(depth + 1) + ")"; break;
    }
    if (pick(5) == 0) s += "%";
    return s;
  }

  std::mt19937 rng_;
  bool ambiguous_;
};

// Our values of `formulas`, computed together on one sheet with B1 = 3.
std::vector<std::optional<double>> our_values(const std::vector<std::string>& formulas) {
  CellInputMap inputs;
  inputs.insert_or_assign(CellAddress{1, 0}, "3");
  for (std::uint32_t i = 0; i < formulas.size(); ++i) inputs.insert_or_assign(CellAddress{0, i + 1}, formulas[i]);
  const CellValueMap values = recalculate_cells(inputs);
  std::vector<std::optional<double>> out;
  for (std::uint32_t i = 0; i < formulas.size(); ++i) {
    const CellValue v = values.value_at(CellAddress{0, i + 1});
    const double* n = std::get_if<double>(&v);
    out.push_back(n && std::isfinite(*n) ? std::optional<double>(*n) : std::nullopt);
  }
  return out;
}

std::optional<double> file_value(const std::string& formula) {
  auto v = FileReading(formula).value();
  return v && std::isfinite(*v) ? v : std::nullopt;
}

// Equal numbers, or both no finite number (an error in one reading is a NaN
// or an infinity in the other).
bool same(std::optional<double> a, std::optional<double> b) {
  if (!a || !b) return !a && !b;
  return std::fabs(*a - *b) <= 1e-9 * std::max(1.0, std::fabs(*a));
}

// Every random formula computes the same after crossing in either direction,
// both for the reading it is meant for and, since only parentheses are added,
// for the reading it came from.
TEST(FormulaPrecedence, RandomFormulasComputeTheSameAcrossTheBoundary) {
  FormulaMaker maker(3508, true);
  std::vector<std::string> formulas, for_file, from_file;
  for (int i = 0; i < 2000; ++i) {
    formulas.push_back(maker.formula());
    for_file.push_back(formula_precedence_for_file(formulas.back()));
    from_file.push_back(formula_precedence_from_file(formulas.back()));
  }
  const auto ours = our_values(formulas);
  const auto ours_for_file = our_values(for_file);
  const auto ours_from_file = our_values(from_file);
  int differing = 0;
  for (std::size_t i = 0; i < formulas.size(); ++i) {
    const std::string& f = formulas[i];
    ASSERT_TRUE(FileReading(f).parses()) << f;
    EXPECT_TRUE(same(ours[i], file_value(for_file[i]))) << f << " for files " << for_file[i];
    EXPECT_TRUE(same(ours[i], ours_for_file[i])) << f << " for files " << for_file[i];
    EXPECT_TRUE(same(file_value(f), ours_from_file[i])) << f << " from files " << from_file[i];
    EXPECT_TRUE(same(file_value(f), file_value(from_file[i]))) << f << " from files " << from_file[i];
    if (!same(ours[i], file_value(f))) ++differing;
  }
  // The formulas do exercise shapes the readings disagree on.
  EXPECT_GT(differing, 100);
}

TEST(FormulaPrecedence, RandomFormulasWithoutTheShapesPassByteForByte) {
  FormulaMaker maker(3509, false);
  for (int i = 0; i < 2000; ++i) {
    const std::string f = maker.formula();
    EXPECT_EQ(formula_precedence_for_file(f), f);
    EXPECT_EQ(formula_precedence_from_file(f), f);
    EXPECT_TRUE(same(our_values({f})[0], file_value(f))) << f;
  }
}

}  // namespace
}  // namespace cadrel
