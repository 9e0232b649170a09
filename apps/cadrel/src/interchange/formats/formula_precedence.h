// Formula text between two readings of signs and powers.
//
// This program applies a sign after the power it stands before ("-2^2" is
// -(2^2) = -4) and chains powers from the right ("2^3^2" is 2^(3^2) = 512).
// OpenDocument and Office Open XML formulas apply the sign first ((-2)^2 = 4)
// and chain powers from the left ((2^3)^2 = 64). A formula crossing between
// them gets parentheses exactly where the two readings compute different
// values; nothing else in it changes, so a formula without such a shape
// comes back byte for byte. A sign made only of "+" and a percent sign never
// change a value and get none. A formula that does not parse as this
// program's syntax comes back unchanged: it shows its error either way.
// Both take the formula in this program's syntax, with or without its "=".
// Pure functions, safe on any thread; none fails.
#pragma once

#include <string>
#include <string_view>

namespace cadrel {

// Our formula as written for a file, so that office suites compute what we
// do: "=-2^2" becomes "=-(2^2)", "=2^3^2" "=2^(3^2)".
std::string formula_precedence_for_file(std::string_view formula);

// A file's formula (already in our syntax) as we must read it to compute
// what it computed in its file: "=-2^2" becomes "=(-2)^2", "=2^3^2"
// "=(2^3)^2".
std::string formula_precedence_from_file(std::string_view formula);

}  // namespace cadrel
