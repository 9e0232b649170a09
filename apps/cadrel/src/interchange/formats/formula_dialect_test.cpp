#include "interchange/formats/formula_dialect.h"

#include <gtest/gtest.h>

#include <limits>

#include "interchange/formats/value_number.h"
#include "interchange/formats/xml/xml_text.h"
#include "model/decimal_number.h"

namespace cadrel {
namespace {

TEST(ConvertImportedFormula, TakesEveryFileSpelling) {
  const std::pair<const char*, const char*> cases[] = {
      {"of:=SUM([.A1:.A3])", "=SUM(A1:A3)"},
      {"of:=IF([.A1]>1;\"a;b\";2)", "=IF(A1>1,\"a;b\",2)"},
      {"msoxl:=A1*2", "=A1*2"},
      {"A1*2", "=A1*2"},
      {"  =B2  ", "=B2"},
      // Brackets and ";" inside quoted text are the user's text.
      {"of:=CONCATENATE(\"[x];\";[.A1])", "=CONCATENATE(\"[x];\",A1)"},
      {"_xlfn.CONCAT(A1,_xlfn.IFS(A2>1,\"_xlfn.X\"))", "=CONCAT(A1,IFS(A2>1,\"_xlfn.X\"))"},
      {"of:=COM.MICROSOFT.TEXTJOIN(\",\";1;[.A1:.A2])", "=TEXTJOIN(\",\",1,A1:A2)"},
      // A function this program does not know keeps the file's spelling.
      {"_xlfn._xlws.SORT(A1:A3)", "=_xlfn._xlws.SORT(A1:A3)"},
      {"oooc:=1;2", "=1,2"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(convert_imported_formula(in, "Data"), out) << in;
}

// Formulas here name no other sheet: a reference to one becomes "#REF!", so
// the cell shows an error instead of computing with this sheet's cells, and
// the text shows where the reference was. The formula's own sheet by name
// is a plain reference.
TEST(ConvertImportedFormula, ReferencesToAnotherSheetBecomeRefErrors) {
  const std::pair<const char*, const char*> cases[] = {
      {"of:=[$Second.A1]*2", "=#REF!*2"},
      {"of:=[Second.$C$2]+[.B1]", "=#REF!+B1"},
      {"of:=[$Data.B4]", "=B4"},
      {"of:=SUM([$Data.A1:.A3];[$Second.A1:.A3])", "=SUM(A1:A3,#REF!)"},
      {"of:=SUM([.A1:$Second.A3])", "=SUM(#REF!)"},  // a range that ends on another sheet
      {"of:=[$'My Data'.A1]+[$'It''s'.A1]", "=#REF!+#REF!"},
      {"of:=['Data'.A1]+['Da.ta'.B1]", "=A1+#REF!"},  // a "." inside a quoted name
      {"of:=['file:///tmp/b.ods'#$Data.A1]", "=#REF!"},  // another document
      {"of:=[.#REF!]+[$#REF!.A1]", "=#REF!+#REF!"},
      {"of:=\"[$Second.A1]\"&[.A1]", "=\"[$Second.A1]\"&A1"},
      {"Second!A1*2", "=#REF!*2"},
      {"Data!B4+Data!$C$5", "=B4+$C$5"},
      {"SUM(Second!A1:B2)", "=SUM(#REF!)"},
      {"SUM(Data!A1:B2)", "=SUM(A1:B2)"},
      {"'My Data'!A1+'Data'!B1+'It''s'!C1", "=#REF!+B1+#REF!"},
      {"SUM(Data:Second!A1)+SUM('Data:Data'!A1)", "=SUM(#REF!)+SUM(#REF!)"},  // several sheets
      {"Donn\u00e9es!A1", "=#REF!"},
      {"Second!#REF!+1", "=#REF!+1"},
      {"IFERROR(1/0,#DIV/0!)&\"Second!A1\"", "=IFERROR(1/0,#DIV/0!)&\"Second!A1\""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(convert_imported_formula(in, "Data"), out) << in;
}

TEST(OdsFormulaText, BracketsReferencesAndSeparatesArguments) {
  const std::pair<const char*, const char*> cases[] = {
      {"=SUM(A1:B2)*$C$3", "of:=SUM([.A1:.B2])*[.$C$3]"},
      {"=IF(A1>1,\"x,y\",2)", "of:=IF([.A1]>1;\"x,y\";2)"},
      {"=A1:A1", "of:=[.A1]"},
      {"=1+2", "of:=1+2"},
      {"=\"é\"&B2", "of:=\"é\"&[.B2]"},
      {"=CONCAT(A1,\"b\")&IFNA(1,2)", "of:=COM.MICROSOFT.CONCAT([.A1];\"b\")&IFNA(1;2)"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(ods_formula_text(in), out) << in;
}

// Anchor marks are written as LibreOffice writes them, each with the column
// or row it was written on, and read back where they were.
TEST(OdsFormulaText, KeepsAnchorMarks) {
  struct Row {
    const char* ours;
    const char* ods;
    const char* read_back;
  } rows[] = {
      {"=SUM(A1:C1)*$A$1", "of:=SUM([.A1:.C1])*[.$A$1]", "=SUM(A1:C1)*$A$1"},
      {"=A$1+$B2", "of:=[.A$1]+[.$B2]", "=A$1+$B2"},
      {"=SUM($A$1:B$2)", "of:=SUM([.$A$1:.B$2])", "=SUM($A$1:B$2)"},
      // Corners in order, each mark with its column or row.
      {"=SUM($b2:a$1)", "of:=SUM([.A$1:.$B2])", "=SUM(A$1:$B2)"},
      {"=$A$1:$A$1", "of:=[.$A$1]", "=$A$1"},
      {"=A1:$A$1", "of:=[.A1:.$A$1]", "=A1:$A$1"},  // one cell, anchored apart
  };
  for (const Row& r : rows) {
    EXPECT_EQ(ods_formula_text(r.ours), r.ods) << r.ours;
    EXPECT_EQ(convert_imported_formula(r.ods, "Data"), r.read_back) << r.ours;
  }
  // As LibreOffice writes them, with the sheet's name.
  EXPECT_EQ(convert_imported_formula("of:=SUM([$Data.$A$1:.B$2])+[$Data.$C3]", "Data"), "=SUM($A$1:B$2)+$C3");
}

// Signs and powers cross the boundary with what they computed: our exports
// parenthesise for office suites, imports for us. Only the shapes the two
// readings compute differently change (the cases are formula_precedence's).
TEST(FormulaDialect, SignsAndPowersKeepTheirMeaningBothWays) {
  const std::pair<const char*, const char*> exports[] = {
      {"=-2^2", "of:=-(2^2)"},
      {"=2^3^2", "of:=2^(3^2)"},
      {"=-B1^2", "of:=-([.B1]^2)"},
      {"=SUM(-$B$1^2,1)", "of:=SUM(-([.$B$1]^2);1)"},
      {"=2^-1", "of:=2^-1"},
  };
  for (const auto& [in, out] : exports) {
    EXPECT_EQ(ods_formula_text(in), out) << in;
    EXPECT_EQ(xlsx_formula_text(in), convert_imported_formula(out, "Data")) << in;
  }
  EXPECT_EQ(xlsx_formula_text("=CONCAT(-2^2)"), "=_xlfn.CONCAT(-(2^2))");
  const std::pair<const char*, const char*> imports[] = {
      {"of:=-2^2", "=(-2)^2"},
      {"of:=2^3^2", "=(2^3)^2"},
      {"of:=-[.B1]^2", "=(-B1)^2"},
      {"of:=SUM(-[.$B$1]^2;1)", "=SUM((-$B$1)^2,1)"},
      {"-B1^2", "=(-B1)^2"},
      {"_xlfn.CONCAT(2^3^2)", "=CONCAT((2^3)^2)"},
      {"of:=-(2^2)", "=-(2^2)"},
      {"of:=2^-1", "=2^-1"},
  };
  for (const auto& [in, out] : imports) EXPECT_EQ(convert_imported_formula(in, "Data"), out) << in;
}

TEST(AddFunctionPrefixes, NamesOnlyTheFunctionsThatNeedThem) {
  EXPECT_EQ(add_function_prefixes("=CONCAT(A1,\"IFS(\")+xor(1,0)+IFNA(1,2)+SUM(1)", FormulaDialect::Xlsx),
            "=_xlfn.CONCAT(A1,\"IFS(\")+_xlfn.xor(1,0)+_xlfn.IFNA(1,2)+SUM(1)");
  EXPECT_EQ(add_function_prefixes("=SWITCH(1,1,2)+IFNA(1,2)", FormulaDialect::Ods),
            "=COM.MICROSOFT.SWITCH(1,1,2)+IFNA(1,2)");
  EXPECT_EQ(convert_imported_formula(add_function_prefixes("=TEXTJOIN(\",\",1,A1)", FormulaDialect::Xlsx), "S"),
            "=TEXTJOIN(\",\",1,A1)");
}

// A function this program does not know keeps the file's spelling: written
// back to its own format as read, and to the other with the prefix
// LibreOffice pairs with it there (its own XLSX and ODS of one workbook).
TEST(FunctionNames, UnknownNamesKeepTheirSpellingAndMapAcrossFormats) {
  struct Case {
    const char* file;
    const char* ours;
    const char* xlsx;
    const char* ods;
  };
  const Case cases[] = {
      {"_xlfn.CEILING.MATH(4.2,1)", "=_xlfn.CEILING.MATH(4.2,1)", "=_xlfn.CEILING.MATH(4.2,1)",
       "of:=COM.MICROSOFT.CEILING.MATH(4.2;1)"},
      {"of:=COM.MICROSOFT.CEILING.MATH(4.2;1)", "=COM.MICROSOFT.CEILING.MATH(4.2,1)", "=_xlfn.CEILING.MATH(4.2,1)",
       "of:=COM.MICROSOFT.CEILING.MATH(4.2;1)"},
      {"_xlfn.stdev.s(1,2)", "=_xlfn.stdev.s(1,2)", "=_xlfn.stdev.s(1,2)", "of:=COM.MICROSOFT.stdev.s(1;2)"},
      {"of:=ORG.LIBREOFFICE.WEEKNUM_OOO(45292;1)", "=ORG.LIBREOFFICE.WEEKNUM_OOO(45292,1)",
       "=_xlfn.ORG.LIBREOFFICE.WEEKNUM_OOO(45292,1)", "of:=ORG.LIBREOFFICE.WEEKNUM_OOO(45292;1)"},
      {"_xlfn.ORG.LIBREOFFICE.WEEKNUM_OOO(45292,1)", "=_xlfn.ORG.LIBREOFFICE.WEEKNUM_OOO(45292,1)",
       "=_xlfn.ORG.LIBREOFFICE.WEEKNUM_OOO(45292,1)", "of:=ORG.LIBREOFFICE.WEEKNUM_OOO(45292;1)"},
      // OpenDocument names some of them without a prefix, a few otherwise.
      {"of:=DAYS(5;1)+FORMULA([.A1])", "=DAYS(5,1)+FORMULA(A1)", "=_xlfn.DAYS(5,1)+_xlfn.FORMULATEXT(A1)",
       "of:=DAYS(5;1)+FORMULA([.A1])"},
      {"_xlfn.DAYS(5,1)+_xlfn.SKEW.P(A1)", "=_xlfn.DAYS(5,1)+_xlfn.SKEW.P(A1)",
       "=_xlfn.DAYS(5,1)+_xlfn.SKEW.P(A1)", "of:=DAYS(5;1)+SKEWP([.A1])"},
      // A worksheet function has no ODS spelling: it keeps its own.
      {"_xlfn._xlws.SORT(A1:A3)", "=_xlfn._xlws.SORT(A1:A3)", "=_xlfn._xlws.SORT(A1:A3)",
       "of:=_xlfn._xlws.SORT([.A1:.A3])"},
      // A function this program computes loses its prefix, and gets the one each format needs.
      {"_xlfn.CONCAT(\"a\",_xlfn.XOR(1,0))", "=CONCAT(\"a\",XOR(1,0))", "=_xlfn.CONCAT(\"a\",_xlfn.XOR(1,0))",
       "of:=COM.MICROSOFT.CONCAT(\"a\";XOR(1;0))"},
      {"NOSUCH(1)", "=NOSUCH(1)", "=NOSUCH(1)", "of:=NOSUCH(1)"},
  };
  for (const Case& c : cases) {
    const std::string ours = convert_imported_formula(c.file, "S");
    EXPECT_EQ(ours, c.ours) << c.file;
    EXPECT_EQ(xlsx_formula_text(ours), c.xlsx) << c.file;
    EXPECT_EQ(ods_formula_text(ours), c.ods) << c.file;
  }
}

TEST(ValueNumber, OnlyFiniteNumbersAreWrittenAsNumbers) {
  EXPECT_EQ(finite_value_number("7"), 7.0);
  EXPECT_EQ(finite_value_number("-1e3"), -1000.0);
  for (const char* text : {"inf", "-Infinity", "NaN", "1e999", "", " 1", "1,5", "TRUE", "$5"}) {
    EXPECT_FALSE(finite_value_number(text).has_value()) << text;
  }
}

TEST(ValueNumber, ShortestTextsReadBackAsTheSameNumber) {
  EXPECT_EQ(shortest_number_text(12345678901234567.0), "12345678901234568");
  EXPECT_EQ(shortest_number_text(0.1 + 0.2), "0.30000000000000004");
  EXPECT_EQ(shortest_number_text(1e300), "1e+300");
  for (double n : {0.0, -0.5, 1.0 / 3, 2.0 / 3 * 1e-300, 123456.789e10, std::numeric_limits<double>::max(),
                   std::numeric_limits<double>::denorm_min(), -std::numeric_limits<double>::min()}) {
    EXPECT_EQ(parse_decimal_number(shortest_number_text(n)), n) << shortest_number_text(n);
  }
}

TEST(XmlText, EscapesAndReplacesWhatXmlCannotHold) {
  EXPECT_EQ(xml_escape_text("x < y & z > &lt;"), "x &lt; y &amp; z &gt; &amp;lt;");
  EXPECT_EQ(xml_escape_text("it's \"q\""), "it's \"q\"");
  EXPECT_EQ(xml_escape_attr("R&D <2024> \"q\""), "R&amp;D &lt;2024&gt; &quot;q&quot;");
  EXPECT_EQ(xml_escape_attr("a\tb\nc"), "a&#9;b&#10;c");
  EXPECT_EQ(xml_escape_text(std::string("a\x01" "b\0c", 5)), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c");
  EXPECT_EQ(xml_escape_text("\xEF\xBF\xBE"), "\xEF\xBF\xBD");  // U+FFFE
  EXPECT_EQ(xml_escape_text("bad\xC3("), "bad\xEF\xBF\xBD(");
}

// SpreadsheetML defines "_xHHHH_" for what XML cannot hold, so its texts keep
// every character; ODS and names take U+FFFD by the same rule.
TEST(XmlText, SpreadsheetTextsEscapeWhatXmlCannotHold) {
  const std::pair<std::string, std::string> cases[] = {
      {std::string("x\0y", 3), "x_x0000_y"},  // a NUL never cuts the text
      {"bell\x07", "bell_x0007_"},
      {"\xEF\xBF\xBE\xEF\xBF\xBF", "_xFFFE__xFFFF_"},
      {"cr\r\nlf\ttab", "cr_x000D_\nlf\ttab"},
      {"_x0041_ and _x00G1_ and _x41_", "_x005F_x0041_ and _x00G1_ and _x41_"},
      {"<a & b>", "&lt;a &amp; b&gt;"},
      {"bad\xC3(", "bad\xEF\xBF\xBD("},
      {"\xC2\x85 NEL stays", "\xC2\x85 NEL stays"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(xlsx_escape_text(in), out) << in;
  EXPECT_EQ(xml_safe_text("Notes\xEF\xBF\xBF\x01"), "Notes\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(xml_safe_text("R&D <x>"), "R&D <x>");
}

TEST(XmlText, WritesParagraphWhiteSpaceAsElements) {
  const std::pair<const char*, const char*> cases[] = {
      {"a b", "a b"},
      {"a   b", "a <text:s text:c=\"2\"/>b"},
      {"  lead", "<text:s text:c=\"2\"/>lead"},
      {"trail ", "trail<text:s/>"},
      {"t\tx", "t<text:tab/>x"},
      {"l1\nl2\r\nl3\rl4", "l1</text:p><text:p>l2</text:p><text:p>l3</text:p><text:p>l4"},
      {"a\n b", "a</text:p><text:p><text:s/>b"},
      {"<&>", "&lt;&amp;&gt;"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) {
    std::string got;
    append_ods_paragraphs(got, in);
    EXPECT_EQ(got, "<text:p>" + std::string(out) + "</text:p>") << in;
  }
}

}  // namespace
}  // namespace cadrel
