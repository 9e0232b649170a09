// Formula text between this program's syntax and the two file formats.
//
// Office suites know some newer functions only under a prefix ("_xlfn." in
// XLSX, "COM.MICROSOFT." in ODS) and show an error for the bare name, so the
// writers add it and the import removes it from the names of the functions
// this program computes. Any other name keeps the file's spelling: written
// back to its own format as it was read, and to the other with the prefix
// LibreOffice pairs with it there ("_xlfn.CEILING.MATH" and
// "COM.MICROSOFT.CEILING.MATH"), so that office suites compute it again. ODS formulas also write
// references in brackets ("[.A1:.B2]") and separate arguments with ";";
// both formats may put a sheet's name before a reference.
// Quoted text inside a formula is never rewritten. Pure functions, safe on
// any thread; none fails.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace cadrel {

enum class FormulaDialect : unsigned char { Xlsx, Ods };

// `formula` (with or without its "=") with the dialect's prefix before every
// call of a function that needs one.
std::string add_function_prefixes(std::string_view formula, FormulaDialect dialect);

// The formula of an XLSX cell for a cell's formula text: parenthesised
// where office suites read signs and powers otherwise
// (formula_precedence.h), with prefixed function names.
std::string xlsx_formula_text(std::string_view formula);

// The value of an ODS table:formula attribute (before attribute escaping)
// for a cell's formula text: "of:=" and the expression, parenthesised as
// for XLSX, with bracketed references keeping their "$" marks ("[.$A$1]"),
// ";" between arguments and prefixed function names.
std::string ods_formula_text(std::string_view formula);

// A formula as a file stores it (with or without a namespace prefix such as
// "of:", with or without "=") as this program's input text, beginning "=",
// for a cell of the sheet named `sheet` in the file. Formulas here name no
// other sheet, so a reference to another sheet ("Other!A1", "[$Other.A1]")
// becomes "#REF!", and one that names `sheet` itself a plain reference.
// Each reference so lost is added to `*other_sheet_references` when given.
// Parentheses keep what its signs and powers computed in the file
// (formula_precedence.h).
std::string convert_imported_formula(std::string_view formula, std::string_view sheet,
                                     std::uint64_t* other_sheet_references = nullptr);

}  // namespace cadrel
