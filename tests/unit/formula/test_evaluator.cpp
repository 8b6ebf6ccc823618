/*
 * Tests the formula evaluator at three levels. First, the text splitter, which cuts formulas at
 * top-level operators. Second, the interpretive evaluation of literals, variables, comparisons,
 * sums, arithmetic and conditions, with the rules for the last error. Third, the engine functions
 * that read the execution state given to SetEstadoEjecucion and the options given to SetOpciones.
 * A last group compiles formulas into plans, hashes keyed by "tipo", and checks their node shapes,
 * the two ways they differ from interpretation, the simple accumulator form, and a random
 * comparison against the interpretive evaluator. Tests that call Create get library functions such
 * as Upper and Mid$; the others get "[Funcion no implementada: ...]" for them.
 */
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Accessors.h"
#include "Runtime.h"
#include "formula/FormulaSplitter.h"
#include "formula/TEvaluadorFormulas.h"

using namespace nv;

namespace {

using Splits = std::vector<std::string>;

// Helpers wrap the evaluator's entry points, so each check reads as one formula and its expected
// text.
class Evaluator : public ::testing::Test {
 protected:
  // Without a function library unless a test attaches one, and without executable plans: the
  // interpretive evaluation of the language itself is under test here.
  Evaluator() { ev->SetUsarPlanes(false); }
  // A new evaluator for each test, so the caches of plans and resolved variables never carry over
  // from one test to the next.
  std::shared_ptr<TEvaluadorFormulas> ev = TEvaluadorFormulas::New();
  // Variables are keyed by their full dotted name, such as DATOS.A; lookups also match other
  // letter cases and surrounding blanks, as the variable tests show.
  Value vars = Value::NewHash();

  // Evaluar clears the last error before it evaluates, so each Eval starts with no error recorded.
  Value Eval(const std::string& formula) { return ev->Evaluar(Value(formula), vars); }
  // Goes through ValorATexto, so logical results read "true"/"false" and CRLF keeps its two
  // control characters.
  std::string Text(const std::string& formula) { return ev->ValorATexto(Eval(formula)).AsString(); }
  // The text of the most recent error value, or empty when none is held.
  std::string LastError() { return ev->GetLastError().AsString(); }
  // CumpleCondicion always answers with a logical: a condition that fails to evaluate counts as
  // false, not as an error value.
  bool Holds(const std::string& formula) { return ev->CumpleCondicion(Value(formula), vars).AsBool(); }
  // The kind the analysis picks for a text, such as "and", "suma" or "literal", without evaluating
  // it.
  std::string Tipo(const std::string& text) { return ev->PlanFormula(Value(text))["tipo"].AsString(); }

  // Evaluates with the last error cleared and checks the text form of the result.
  void ExpectEval(const std::string& formula, const std::string& expected, bool expectError = false) {
    // Both halves are checked: a formula can print bracketed, error-looking text and still set no
    // error, as the quoted "[ERROR literal del usuario]" does.
    EXPECT_EQ(Text(formula), expected) << "formula: " << formula;
    EXPECT_EQ(!LastError().empty(), expectError) << "formula: " << formula << " last error: " << LastError();
  }
};

}  // namespace

// SepararPorOperadorLogico splits at each top-level occurrence of the operator, in any letter case
// and with or without blanks around it. Occurrences inside quotes or parentheses are left alone.
TEST(EvaluatorSplitting, LogicalOperatorsIgnoreCaseAndNeedNoBlanks) {
  using E = FormulaSplitter;
  EXPECT_EQ(E::SepararPorOperadorLogico("a.OR.b", ".OR."), (Splits{"a", "b"}));
  EXPECT_EQ(E::SepararPorOperadorLogico("a .or. 'x.OR.y' .Or. (c .OR. d)", ".OR."),
            (Splits{"a", "'x.OR.y'", "(c .OR. d)"}));
  // An operator at the very start gives an empty first part, which is kept, not dropped.
  EXPECT_EQ(E::SepararPorOperadorLogico(".OR. a", ".OR."), (Splits{"", "a"}));
  EXPECT_EQ(E::SepararPorOperadorLogico("a", ".AND."), (Splits{"a"}));
  // An apostrophe inside double quotes does not end the string, so the .AND. after it stays inside
  // the literal.
  EXPECT_EQ(E::SepararPorOperadorLogico("x .and. \"it's .AND.\" .AND.y", ".AND."),
            (Splits{"x", "\"it's .AND.\"", "y"}));
}

// SepararComparacion splits once, at the first top-level comparison, and tries two-character
// operators first at each position, so "a >= b" is not read as ">" followed by "= b".
TEST(EvaluatorSplitting, ComparisonSplitsOnceAtFirstOperatorTwoCharactersFirst) {
  std::string l, op, r;
  ASSERT_TRUE(FormulaSplitter::SepararComparacion("a >= b", l, op, r));
  EXPECT_EQ(l + "|" + op + "|" + r, "a|>=|b");
  ASSERT_TRUE(FormulaSplitter::SepararComparacion("a<>b", l, op, r));
  EXPECT_EQ(op, "<>");
  ASSERT_TRUE(FormulaSplitter::SepararComparacion("'a>b' == f(c<d)", l, op, r));
  EXPECT_EQ(l + "|" + op + "|" + r, "'a>b'|==|f(c<d)");
  // Only the first operator splits: the right side keeps "b <= c" whole.
  ASSERT_TRUE(FormulaSplitter::SepararComparacion("a > b <= c", l, op, r));
  EXPECT_EQ(l + "|" + op + "|" + r, "a|>|b <= c");
  // A single "=" is not a comparison operator, and an operator inside parentheses is not at top
  // level, so both calls return false.
  EXPECT_FALSE(FormulaSplitter::SepararComparacion("a = b", l, op, r));
  EXPECT_FALSE(FormulaSplitter::SepararComparacion("(a > b)", l, op, r));
}

// Commas and semicolons both separate arguments. An all-blank text gives no arguments, while a
// lone comma gives two empty ones.
TEST(EvaluatorSplitting, ArgumentsSumsAndArithmetic) {
  using E = FormulaSplitter;
  EXPECT_EQ(E::SepararArgumentos("1, 'a,b'; f(1,2)"), (Splits{"1", "'a,b'", "f(1,2)"}));
  EXPECT_TRUE(E::SepararArgumentos("   ").empty());
  EXPECT_EQ(E::SepararArgumentos(","), (Splits{"", ""}));
  EXPECT_EQ(E::SepararPorSuma("a + 'b+c' + (d+e)"), (Splits{"a", "'b+c'", "(d+e)"}));

  using Pairs = std::vector<std::pair<std::string, std::string>>;
  // A leading minus is the sign of a number, so "-5" gives no pairs at all.
  EXPECT_TRUE(E::SepararPorResta("-5").empty());
  // Each pair is (operand, operator before it); the first operand's operator is empty.
  EXPECT_EQ(E::SepararPorResta("a - b"), (Pairs{{"a", ""}, {"b", "-"}}));
  // The minus after "*" is still taken as a subtraction here, which leaves "2 *" as the first
  // operand; evaluating this text below gives an invalid-expression error that names 3.
  EXPECT_EQ(E::SepararPorResta("2 * -3"), (Pairs{{"2 *", ""}, {"3", "-"}}));
  // After a subtraction operator, the next minus stays with its operand as "-b".
  EXPECT_EQ(E::SepararPorResta("a - -b"), (Pairs{{"a", ""}, {"-b", "-"}}));
  // Left-to-right order is kept, and each operator is attached to the operand after it: a / b * c
  // gives a, then /b, then *c.
  EXPECT_EQ(E::SepararPorOperadoresAritmeticos("a / b * c", "*/", false), (Pairs{{"a", ""}, {"b", "/"}, {"c", "*"}}));
  // An empty operand is dropped with its pair; the others keep the operator before them.
  EXPECT_EQ(E::SepararPorOperadoresAritmeticos("* 3 / 4", "*/", false), (Pairs{{"3", "*"}, {"4", "/"}}));
  // A quoted operator is no split point, and a text with no split point gives an empty list, not a
  // single pair.
  EXPECT_TRUE(E::SepararPorOperadoresAritmeticos("'a*b'", "*/", false).empty());
}

TEST(EvaluatorSplitting, LiteralsParenthesesCallsAndNames) {
  using E = FormulaSplitter;
  // A complete literal is one quoted string from the first character to the last, with a doubled
  // quote inside standing for one quote.
  EXPECT_TRUE(E::EsLiteralTextoCompleto("'it''s'"));
  EXPECT_TRUE(E::EsLiteralTextoCompleto("\"x\""));
  // Two joined literals, a lone quote and an unclosed quote are all refused.
  EXPECT_FALSE(E::EsLiteralTextoCompleto("'a' + 'b'"));
  EXPECT_FALSE(E::EsLiteralTextoCompleto("'"));
  EXPECT_FALSE(E::EsLiteralTextoCompleto("'abc"));

  // Enclosing parentheses come off repeatedly and the result is trimmed, so "( (x) ) " ends as
  // "x".
  EXPECT_EQ(E::QuitarParentesisExternos("((a))"), "a");
  EXPECT_EQ(E::QuitarParentesisExternos("( (x) ) "), "x");
  // Parentheses that close before the end enclose only a group, not the whole text, so nothing
  // comes off.
  EXPECT_EQ(E::QuitarParentesisExternos("(a) + (b)"), "(a) + (b)");
  // A parenthesis inside quotes does not count toward the matching.
  EXPECT_EQ(E::QuitarParentesisExternos("(')')"), "')'");
  EXPECT_EQ(E::QuitarParentesisExternos("()"), "");

  // A call is a name followed by one parenthesised group that runs to the end of the text. A
  // leading group, words separated by blanks, or text after the group all fail.
  EXPECT_TRUE(E::EsLlamadaFuncion("Upper(x)"));
  EXPECT_TRUE(E::EsLlamadaFuncion("Date$()"));
  EXPECT_FALSE(E::EsLlamadaFuncion("(x)"));
  EXPECT_FALSE(E::EsLlamadaFuncion("a b(x)"));
  EXPECT_FALSE(E::EsLlamadaFuncion("f(x) + 1"));
  // IsIdentifier accepts a leading digit, dots, "$" and "_", but rejects "@".
  EXPECT_TRUE(E::IsIdentifier("1abc.$_"));
  EXPECT_FALSE(E::IsIdentifier("@x"));

  // The name is trimmed and upper-cased, then aliases map to one canonical name. Upper$ simply
  // drops the "$", while Date$ has its own alias DTOC, distinct from DATE.
  EXPECT_EQ(E::NormalizarNombreFuncion(" Mid$ "), "SUBSTR");
  EXPECT_EQ(E::NormalizarNombreFuncion("atrim"), "ALLTRIM");
  EXPECT_EQ(E::NormalizarNombreFuncion("FStr"), "TRANSFORM");
  EXPECT_EQ(E::NormalizarNombreFuncion("Date$"), "DTOC");
  EXPECT_EQ(E::NormalizarNombreFuncion("Date"), "DATE");
  EXPECT_EQ(E::NormalizarNombreFuncion("Upper$"), "UPPER");
}

TEST(EvaluatorSplitting, EnclosingParenthesesComeOffInLinearTime) {
  using E = FormulaSplitter;
  // Outer pairs come off only while one pair encloses the whole text; "((a) + (b))" loses just its
  // outermost pair.
  EXPECT_EQ(E::QuitarParentesisExternos("((a) + (b))"), "(a) + (b)");
  EXPECT_EQ(E::QuitarParentesisExternos("(( ')(' ))"), "')('");
  // Unbalanced texts come back unchanged, not partly stripped.
  EXPECT_EQ(E::QuitarParentesisExternos("(a))"), "(a))");
  EXPECT_EQ(E::QuitarParentesisExternos("((a)"), "((a)");
  // Only blanks inside the parentheses: stripping leaves an empty text.
  EXPECT_EQ(E::QuitarParentesisExternos("(( ) )"), "");
  // 400 KB of parentheses once took minutes: each pair was tested with a scan of its own.
  const std::string deep = std::string(200'000, '(') + "7" + std::string(200'000, ')');
  // 200,000 openers, one digit and 200,000 closers: each pair encloses the rest, so every pair
  // comes off and "7" remains.
  EXPECT_EQ(E::QuitarParentesisExternos(deep), "7");
  auto evaluator = TEvaluadorFormulas::New();
  evaluator->Create();
  // The evaluator strips the same enclosure and evaluates the literal 7.
  EXPECT_EQ(ValueString(evaluator->Evaluar(Value(deep))), "7");
  // Nesting that is no mere enclosing stops at the depth limit.
  std::string nested;
  // Each "(1+" opens a sum inside parentheses, so the enclosing rule removes none of the 20,000
  // levels.
  for (int i = 0; i < 20'000; ++i) nested += "(1+";
  nested += "1" + std::string(20'000, ')');
  // The result is an error value, not a crash, and the last error holds it too.
  const std::string result = ValueString(evaluator->Evaluar(Value(nested)));
  EXPECT_NE(result.find("[Expresion no valida: "), std::string::npos);
  EXPECT_FALSE(ValueString(evaluator->GetLastError()).empty());
  evaluator->End();
}

TEST_F(Evaluator, AnalysisOrderGivesThePrecedence) {
  // PlanFormula returns the analysis of a text without evaluating it. The order in which operators
  // are tried gives the precedence: the logical operators split before NOT, and NOT before the
  // comparison it covers.
  Value a = ev->PlanFormula(Value("NOT a .AND. b"));
  EXPECT_EQ(a["tipo"].AsString(), "and");
  // Parts are indexed from 1. Part 1 of the "and" is "NOT a", so NOT binds tighter than .AND.
  EXPECT_EQ(a["partes"].Item(1).AsString(), "NOT a");
  EXPECT_EQ(Tipo("NOT a == b"), "not");
  // NOT covers the whole comparison: "NOT a == b" negates "a == b".
  EXPECT_EQ(ev->PlanFormula(Value("NOT a == b"))["expresion"].AsString(), "a == b");
  Value s = ev->PlanFormula(Value("a - b + c"));
  EXPECT_EQ(s["tipo"].AsString(), "suma");
  // "+" splits first, leaving "a - b" as the first part, to be split again when it is evaluated.
  EXPECT_EQ(s["partes"].Item(1).AsString(), "a - b");
  Value m = ev->PlanFormula(Value("a / b * c"));
  EXPECT_EQ(m["tipo"].AsString(), "aritmetica");
  // Three parts: the first operand's operator is nil, and the later ones carry the operator before
  // them.
  EXPECT_EQ(m["partes"].Len(), 3u);
  EXPECT_TRUE(m["partes"].Item(1).Item(2).IsNil());
  EXPECT_EQ(m["partes"].Item(3).Item(2).AsString(), "*");
  // The word "and" without dots is no operator, so the text stays one argument.
  EXPECT_EQ(Tipo("a and b"), "argumento");
  EXPECT_EQ(Tipo("'x'"), "literal");
  // A text with a comma is analysed as a literal; evaluated, "1,5" gives 1 (see the literal
  // tests).
  EXPECT_EQ(Tipo("12,5"), "literal");
  // A ".NOT." prefix and the extra blanks after it are stripped from the negated expression.
  EXPECT_EQ(ev->PlanFormula(Value(".NOT.  x"))["expresion"].AsString(), "x");
  EXPECT_EQ(Tipo("!x"), "not");
  // "not(x)" has the form of a call, so it becomes a call to a function keyed NOT, not the NOT
  // operator.
  Value f = ev->PlanFormula(Value("not(x)"));
  EXPECT_EQ(f["tipo"].AsString(), "funcion");
  EXPECT_EQ(f["clave"].AsString(), "NOT");
  // Aliases are already normalised in the analysis: Mid$ is stored as SUBSTR, with its three
  // arguments.
  Value call = ev->PlanFormula(Value("Mid$('abcdef', 2, 3)"));
  EXPECT_EQ(call["funcion"].AsString(), "SUBSTR");
  EXPECT_EQ(call["argumentos"].Len(), 3u);
  EXPECT_EQ(ev->PlanFormula(Value("Date()"))["argumentos"].Len(), 0u);

  // Analyses are cached by text: a text seen before adds no new cache entry.
  size_t cached = ev->hFormulaPlanCache.size();
  ev->PlanFormula(Value("a - b + c"));
  EXPECT_EQ(ev->hFormulaPlanCache.size(), cached);
}

TEST_F(Evaluator, LiteralsNumbersWordsAndConstants) {
  ExpectEval("'it''s'", "it's");
  ExpectEval("'a\\tb'", "a\tb");
  ExpectEval("'a\\\\b\\'c'", "a\\b'c");
  ExpectEval("(('x'))", "x");
  // A quoted text that looks like an error stays plain text, and no error is recorded.
  ExpectEval("\"[ERROR literal del usuario]\"", "[ERROR literal del usuario]");
  // The written decimals are kept: ValueString gives 12.50, not 12.5.
  EXPECT_EQ(ValueString(Eval("12.50")), "12.50");
  // The comma is no decimal point: "1,5" evaluates to 1.
  ExpectEval("1,5", "1");
  ExpectEval("-5", "-5");
  EXPECT_TRUE(Eval("-5").IsNumber());
  // .T., y and n are logical words, shown as true/false by the text form.
  ExpectEval(".T.", "true");
  ExpectEval("y", "true");
  ExpectEval("n", "false");
  // VB.Color names map to hex colours in any letter case.
  ExpectEval("VB.Color.Red", "#ff0000");
  ExpectEval("vb.color.whitesmoke", "#f5f5f5");
  // An unknown colour name gives an error value and sets the last error.
  ExpectEval("VB.Color.Purple", "[Constante VB.Color no soportada: VB.Color.Purple]", true);
  ExpectEval("CRLF", "\r\n");
  // NULL is nil, not the text "NULL".
  EXPECT_TRUE(Eval("NULL").IsNil());
  // The second argument is the quote character: its doubled form collapses to one, and a trailing
  // lone backslash is kept.
  EXPECT_EQ(VBXUNESCAPEFORMULALITERAL(Value("a''b\\"), Value("'")).AsString(), "a'b\\");
  // An unknown escape such as \q just drops the backslash; \n and \r become control characters.
  EXPECT_EQ(VBXUNESCAPEFORMULALITERAL(Value("\\n\\r\\q"), Value("\"")).AsString(), "\n\rq");
}

TEST_F(Evaluator, BooleanWordsMatchByPrefix) {
  // ValorBooleanoCondicion maps a word to a logical when it is a prefix of a true or false word
  // (TRUE, YES, SI and their dotted or digit forms). Anything longer or unrelated gives nil.
  auto word = [&](const char* t) { return ev->ValorBooleanoCondicion(Value(t)); };
  for (const char* t : {"TRUE", "tr", ".", ".t.", "Y", "yes", "S", "si", "S\xC3\x8D", "1"}) {
    EXPECT_TRUE(word(t).IsLogical() && word(t).AsBool()) << t;
  }
  // Empty and all-blank texts are false, not nil.
  for (const char* t : {"FALSE", "fa", "F", ".F.", "N", "no", "0", "", "  "}) {
    EXPECT_TRUE(word(t).IsLogical() && !word(t).AsBool()) << t;
  }
  for (const char* t : {"10", "YESS", "abc", "s\xC3\xAD", "TRUEX"}) EXPECT_TRUE(word(t).IsNil()) << t;
}

TEST_F(Evaluator, VariablesAreCaseInsensitiveAndUserVariablesResolveOnce) {
  // "@name" finds VAR.name or SUM.name. VAR.-prefixed values written in upper case are formulas
  // and are evaluated when read.
  vars.Set("DATOS.CLIENTE", "Dulces Orbanel");
  vars.Set("OMEMQUERY.cifc", "");
  vars.Set("DATOS.A", 2);
  vars.Set("VAR.X", "DATOS.A + 1");
  vars.Set("VAR.Total", "10");
  vars.Set("SUM.Neto", 7);
  ExpectEval("DATOS.CLIENTE", "Dulces Orbanel");
  ExpectEval(" datos.cliente ", "Dulces Orbanel");
  // An empty value is still a value, not a missing variable.
  ExpectEval("OMEMQUERY.cifc", "");
  ExpectEval("DATOS.NO_EXISTE", "[Variable no encontrada: DATOS.NO_EXISTE]", true);
  ExpectEval("VAR.X", "3");
  ExpectEval("var.x", "DATOS.A + 1");  // only the upper-case prefix names a formula
  ExpectEval("@Total", "10");
  ExpectEval("@Neto", "7");
  // An "@" with no matching variable is an invalid expression, not a missing variable.
  ExpectEval("@Nada", "[Expresion no valida: @Nada]", true);

  // The resolved value is kept until the state changes.
  vars.Set("DATOS.A", 10);
  // DATOS.A is now 10, but VAR.X still gives the cached 3.
  ExpectEval("VAR.X", "3");
  // Clearing the cache forces a new resolution: 10 + 1 = 11.
  ev->ClearResolvedVariableCache();
  ExpectEval("VAR.X", "11");
  vars.Set("DATOS.A", 20);
  // Setting a new execution state clears the cache as well: 20 + 1 = 21.
  ev->SetEstadoEjecucion(Value::NewHash());
  ExpectEval("VAR.X", "21");
  // No variable is left marked as being resolved once evaluation ends.
  EXPECT_TRUE(ev->hVariablesResolviendo.AsHash().empty());
}

// Without detection, a VAR that names itself gives its own formula text, and the cycle A→B→A gives
// the text "VAR.B" for A. With detectarCircularidad, both give a circular-reference mark.
// ExpectEval confirms that neither sets the last error.
TEST_F(Evaluator, SelfReferenceGivesFormulaTextOrCircularMarkWithoutError) {
  vars.Set("VAR.X", "VAR.X");
  vars.Set("VAR.A", "VAR.B");
  vars.Set("VAR.B", "VAR.A");
  ExpectEval("VAR.X", "VAR.X");
  ExpectEval("VAR.A", "VAR.B");
  Value options = Value::NewHash();
  options.Set("detectarCircularidad", true);
  ev->SetOpciones(options);
  // The mark names the variable that was asked for first.
  ExpectEval("VAR.X", "[Referencia circular: VAR.X]");
  ExpectEval("VAR.A", "[Referencia circular: VAR.A]");
  EXPECT_TRUE(ev->hVariablesResolviendo.AsHash().empty());
}

TEST_F(Evaluator, ComparisonsWithNumericTextsPrefixRuleAndKinds) {
  // Numeric texts compare as numbers, so '001' equals '1'.
  EXPECT_TRUE(Eval("'001' == '1'").AsBool());
  // When one text is a prefix of the other, both >= and <= hold, while == and > do not; the
  // shorter text is < the longer one.
  EXPECT_TRUE(Eval("'ABC' >= 'AB'").AsBool());
  EXPECT_TRUE(Eval("'ABC' <= 'AB'").AsBool());
  EXPECT_FALSE(Eval("'ABC' > 'AB'").AsBool());
  EXPECT_FALSE(Eval("'ABC' == 'AB'").AsBool());
  EXPECT_TRUE(Eval("'AB' < 'ABC'").AsBool());
  // A number and a non-numeric text are never equal; != and <> both say so.
  EXPECT_FALSE(Eval("5 == 'x'").AsBool());
  EXPECT_TRUE(Eval("5 != 'x'").AsBool());
  EXPECT_TRUE(Eval("5 <> 'x'").AsBool());
  EXPECT_TRUE(Eval("10 > 9").AsBool());
  EXPECT_TRUE(Eval("'10' > '9'").AsBool());  // numeric texts compare as numbers
  // .F. orders below .T.
  EXPECT_TRUE(Eval(".F. < .T.").AsBool());
  // Values without an order never compare, and nothing raises.
  EXPECT_FALSE(Eval("NULL >= NULL").AsBool());
  // Nil equals nil, although it has no order.
  EXPECT_TRUE(Eval("NULL == NULL").AsBool());
  Value h = Value::NewHash();
  // Two hashes, or an unknown operator such as =~, compare false without setting an error.
  EXPECT_FALSE(ev->CompararValores(h, Value("<="), h).AsBool());
  EXPECT_FALSE(ev->CompararValores(Value(1), Value("=~"), Value(1)).AsBool());
  EXPECT_TRUE(LastError().empty());
}

// Two numbers add. If either side is text the sum concatenates, with logicals written as
// true/false and nil as nothing.
TEST_F(Evaluator, SumsAddNumbersOrConcatenateText) {
  vars.Set("DATOS.VACIO", "");
  vars.Set("DATOS.EMPRESA", "Norvane");
  ExpectEval("1 + 2", "3");
  // Numeric texts concatenate: '1' + '2' gives 12, unlike comparison, where they count as numbers.
  ExpectEval("'1' + '2'", "12");
  ExpectEval("'Total: ' + 5", "Total: 5");
  ExpectEval("1 + .T.", "1true");
  ExpectEval("'a' + NULL + 'b'", "ab");
  ExpectEval("DATOS.VACIO+CRLF+DATOS.EMPRESA", "\r\nNorvane");
  // The sum prints 0.3 exactly.
  ExpectEval("0.1 + 0.2", "0.3");
  // A whole result is marked integer: 1.5 + 1.5 gives 3, with no decimals.
  EXPECT_EQ(Eval("1.5 + 1.5").AsNumber().isInteger, true);
  // A missing variable inside a concatenation is joined in as its error text and is also recorded
  // as the last error.
  ExpectEval("'x' + DATOS.NO_EXISTE", "x[Variable no encontrada: DATOS.NO_EXISTE]", true);
}

TEST_F(Evaluator, ArithmeticReadsNumbersBackThroughTheirText) {
  // Division keeps two decimals (10/4 gives 2.50), and whole results become integers (10/2 gives
  // 5).
  EXPECT_EQ(ValueString(Eval("10/4")), "2.50");
  ExpectEval("10/2", "5");
  EXPECT_TRUE(Eval("10/2").AsNumber().isInteger);
  // Division by zero gives 0, with no error.
  ExpectEval("10/0", "0");
  ExpectEval("2*3-1", "5");
  // Numbers pass through their text between steps: 10/3 gives 3.33, and 3.33 * 3 gives 9.99, not
  // 10.
  ExpectEval("10/3*3", "9.99");
  ExpectEval("2.5 * 2", "5");
  // Subtraction runs left to right: (10 - 2) - 3 = 5.
  ExpectEval("10 - 2 - 3", "5");
  // Numeric texts multiply as numbers: 7 * 6 = 42.
  ExpectEval("'7' * '6'", "42");
  ExpectEval("2 * -3", "[Expresion no valida: 3]", true);
  ExpectEval("'a' * 2", "[Expresion no valida: 2]", true);
  // Without a function library there is no date difference to fall back on.
  ExpectEval("10 - 'x'", "[Expresion no valida: 'x']", true);
  // A single "=" is no operator, so the whole text is invalid.
  ExpectEval("a = b", "[Expresion no valida: a = b]", true);
}

TEST_F(Evaluator, IifEvaluatesOnlyTheChosenBranch) {
  // IIF needs exactly three arguments, and only the chosen branch is evaluated, so a missing
  // variable in the other branch records no error.
  vars.Set("DATOS.N", 7);
  ExpectEval("IIF(1 > 0, 'a')", "[Formula IIf no valida: IIF(1 > 0, 'a')]", true);
  ExpectEval("IIF(.T., 1, DATOS.NO_EXISTE)", "1");
  ExpectEval("IIF(.F., DATOS.NO_EXISTE, 2)", "2");
  ExpectEval("IIF(DATOS.N > 5, 'big', 'small')", "big");
  // "if" and COND are aliases of IIF, and semicolons separate their arguments too.
  ExpectEval("if(DATOS.N > 50, 'big', 'small')", "small");
  ExpectEval("COND(DATOS.N == 7; 'seven'; 'other')", "seven");
  ExpectEval("IIF(DATOS.N > 5, IIF(DATOS.N > 6, 'x', 'y'), 'z')", "x");
  // An empty condition holds, so the true branch is chosen.
  ExpectEval("IIF(, 'empty holds', 'no')", "empty holds");
  // A missing variable as the condition makes the whole IIF invalid, even inside parentheses.
  ExpectEval("IIF((DATOS.NO_EXISTE), 1, 2)", "[Formula IIf no valida: IIF((DATOS.NO_EXISTE), 1, 2)]", true);
}

TEST_F(Evaluator, ConditionsAndTheirReasons) {
  vars.Set("DATOS.A", 1);
  vars.Set("DATOS.S", "abc");
  vars.Set("DATOS.EMPTY", "");
  vars.Set("DATOS.N", "N");
  vars.Set("DATOS.ZERO", "0");
  // EvaluarCondicion returns lVisible and cMotivo: an empty condition is visible with no reason,
  // and a false one gives "condicion falsa".
  auto cond = [&](const char* f) { return ev->EvaluarCondicion(Value(f), vars); };
  EXPECT_TRUE(cond("")["lVisible"].AsBool());
  EXPECT_EQ(cond("")["cMotivo"].AsString(), "");
  EXPECT_FALSE(cond("NO")["lVisible"].AsBool());
  EXPECT_EQ(cond("NO")["cMotivo"].AsString(), "condicion falsa");
  for (const char* f : {"DATOS.S", "1", "Y", "S", "DATOS.A == 1", "not (DATOS.A == 2)", "NOT DATOS.A == 2"}) {
    EXPECT_TRUE(Holds(f)) << f;
  }
  // As variable values, an empty text, "N" and "0" are false. A conjunction needs every part to
  // hold, a disjunction any one part.
  for (const char* f : {"DATOS.EMPTY", "DATOS.N", "DATOS.ZERO", "0", "DATOS.A == 1 .AND. DATOS.A > 1",
                        "DATOS.A > 1 .OR. DATOS.A < 1", "!DATOS.A == 1"}) {
    EXPECT_FALSE(Holds(f)) << f;
  }
  Value invalid = cond("DATOS.NO_EXISTE");
  EXPECT_FALSE(invalid["lVisible"].AsBool());
  // A condition that cannot be evaluated is hidden with its own reason, separate from a false one.
  EXPECT_EQ(invalid["cMotivo"].AsString(), "condicion no valida");
  // A bracketed text does not hold, although other non-empty texts do.
  EXPECT_FALSE(ev->CumpleCondicion(Value("'[x]'"), vars).AsBool());
  // An empty part of a conjunction holds in the interpretive evaluation.
  EXPECT_TRUE(Holds("DATOS.A == 1 .AND."));
}

TEST_F(Evaluator, LastErrorIsSetByEveryErrorAndClearedOnlyByEvaluar) {
  // An error value sets the last error, and EsResultadoError reports that one is held.
  EXPECT_EQ(Text("DATOS.NO_EXISTE"), "[Variable no encontrada: DATOS.NO_EXISTE]");
  EXPECT_TRUE(ev->EsResultadoError().AsBool());
  ev->EvaluarFormula(Value("'ok'"), vars);
  EXPECT_TRUE(ev->EsResultadoError().AsBool());  // EvaluarFormula keeps it
  Eval("'ok'");
  EXPECT_FALSE(ev->EsResultadoError().AsBool());

  // Set even where the failing piece is absorbed: a condition part tested false.
  EXPECT_FALSE(Eval("DATOS.NO_EXISTE .AND. .T.").AsBool());
  EXPECT_EQ(LastError(), "[Variable no encontrada: DATOS.NO_EXISTE]");
  ev->ResetLastError();
  EXPECT_EQ(LastError(), "");

  // The last one produced wins.
  EXPECT_EQ(Text("not(x)"), "[Funcion no implementada: NOT]");
  EXPECT_EQ(LastError(), "[Funcion no implementada: NOT]");
  ExpectEval("Foo(1)", "[Funcion no implementada: FOO]", true);
  // Evaluar clears the error left by Foo(1), so Page() reports none.
  ExpectEval("Page()", "1");
  // ErrorValue returns its argument unchanged and records it as the last error.
  EXPECT_EQ(ev->ErrorValue(Value("[boom]")).AsString(), "[boom]");
  EXPECT_EQ(LastError(), "[boom]");
}

TEST_F(Evaluator, NothingRaisesOnHostileInput) {
  // A thousand nested calls to an unknown function give an error text and a last error, never an
  // exception.
  std::string deep;
  for (int i = 0; i < 1000; ++i) deep += "f(";
  deep += "1";
  for (int i = 0; i < 1000; ++i) deep += ")";
  EXPECT_TRUE(Eval(deep).IsString());
  EXPECT_FALSE(LastError().empty());
  // Each malformed fragment is evaluated without throwing.
  for (const char* f : {"(", ")", "'", "\"", "((", "'a", "+", "-", "*", "/", ".AND.", ".OR.", "!", "NOT ", ">", "a >",
                        "f(", "f())", "IIF(", "@", "1/", "--1", "1 - - - 1"}) {
    EXPECT_NO_THROW(Eval(f)) << f;
  }
  // A number given as the formula comes back as that number.
  EXPECT_EQ(ev->Evaluar(Value(12), vars).AsNumber().i, 12);
  // A variables argument that is not a hash does not stop a literal from evaluating.
  EXPECT_EQ(ev->Evaluar(Value("1"), Value(5)).AsNumber().i, 1);
}

TEST_F(Evaluator, LibraryCallsAndErrorTexts) {
  // Create attaches the function library for this test.
  ev->Create();
  vars.Set("OMEMQUERY.cifc", "");
  vars.Set("DATOS.X", "[funcion x]");
  ExpectEval("Mid$('abcdef', 2, 3)", "bcd");
  ExpectEval("Upper('abc') + '!'", "ABC!");
  // A non-numeric count gives the function's own invalid-call text.
  ExpectEval("Right('abc', 'x')", "[Funcion Right no valida]", true);
  ExpectEval("Foo(1)", "[Funcion no implementada: FOO]", true);
  // Upper of a bracketed variable value gives "[FUNCION X]", and that result is recorded as the
  // last error.
  ExpectEval("Upper(DATOS.X)", "[FUNCION X]", true);
  EXPECT_TRUE(Holds("empty(OMEMQUERY.cifc)"));
  EXPECT_FALSE(Holds("not empty(OMEMQUERY.cifc)"));
  // Two dd/mm/yyyy texts subtract to a day count: 15 − 10 = 5.
  ExpectEval("'15/01/2023' - '10/01/2023'", "5");
  // A date minus a plain number is no date difference, so the expression stays invalid.
  ExpectEval("'15/01/2023' - 3", "[Expresion no valida: 3]", true);
}

// Every split point must stand outside quotes and at depth 0, and joining the parts back with
// the separator must give the text again.
TEST(EvaluatorSplitting, RandomTextsNeverSplitInsideQuotesOrParentheses) {
  // A fixed seed, so every run checks the same 3000 texts.
  std::mt19937 rng(12345);
  // The alphabet is dense in separators, quotes, parentheses and comparison characters, so split
  // points often fall near protected text.
  const std::string alphabet = "ab1+,;()'\"-*/><=!";
  // Marks each character that no split may use: anything inside quotes, the quotes themselves,
  // each parenthesis, and everything at a depth above zero.
  auto protectedMask = [](const std::string& t) {
    std::vector<bool> inside(t.size(), false);
    char q = 0;
    int depth = 0;
    for (size_t i = 0; i < t.size(); ++i) {
      char c = t[i];
      if (q) {
        inside[i] = true;
        // The same quote character closes the string. A doubled quote closes and then reopens it,
        // so both characters are still marked.
        if (c == q) q = 0;
        continue;
      }
      if (c == '\'' || c == '"') {
        q = c;
        inside[i] = true;
        continue;
      }
      if (c == '(') ++depth;
      // A stray closer does not take the depth below zero.
      if (c == ')' && depth > 0) --depth;
      inside[i] = depth > 0 || c == '(' || c == ')';
    }
    return inside;
  };
  for (int n = 0; n < 3000; ++n) {
    std::string t;
    int len = 1 + static_cast<int>(rng() % 24);
    for (int i = 0; i < len; ++i) t += alphabet[rng() % alphabet.size()];
    std::vector<bool> inside = protectedMask(t);

    // Splits at top-level "+" and ",".
    Splits parts = FormulaSplitter::SepararTopLevel(t, "+,");
    std::string joined;
    size_t pos = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
      joined += parts[i];
      // pos follows the original text, so the character right after each part, except the last,
      // must be an unmarked separator.
      pos += parts[i].size();
      if (i + 1 < parts.size()) {
        ASSERT_LT(pos, t.size()) << t;
        EXPECT_FALSE(inside[pos]) << t;
        EXPECT_TRUE(t[pos] == '+' || t[pos] == ',') << t;
        joined += t[pos];
        ++pos;
      }
    }
    EXPECT_EQ(joined, t);
    size_t separators = 0;
    // Every unmarked separator must split, so there is one more part than there are separators.
    for (size_t i = 0; i < t.size(); ++i) separators += (!inside[i] && (t[i] == '+' || t[i] == ',')) ? 1 : 0;
    EXPECT_EQ(parts.size(), separators + 1) << t;

    std::string l, op, r;
    // When a comparison is found, the three pieces must join back into the text, the operator must
    // start outside protection, and no earlier operator may sit in the left piece.
    if (FormulaSplitter::SepararComparacion(t, l, op, r)) {
      EXPECT_EQ(l + op + r, t);
      EXPECT_FALSE(inside[l.size()]) << t;
      for (size_t i = 0; i < l.size(); ++i) {
        // The earlier operators checked are ">" and "<" and the two-character "==" and "!="; a
        // single "=" is not one.
        bool isOp = !inside[i] && (t[i] == '>' || t[i] == '<' || (t[i] == '=' && i + 1 < t.size() && t[i + 1] == '=') ||
                                   (t[i] == '!' && i + 1 < t.size() && t[i + 1] == '='));
        EXPECT_FALSE(isOp) << "earlier operator in " << t;
      }
    }
    // Every operand is non-empty and is a piece of the text.
    auto pairs = FormulaSplitter::SepararPorOperadoresAritmeticos(t, "*/", false);
    for (const auto& [operand, opText] : pairs) {
      EXPECT_NE(operand, "");
      EXPECT_TRUE(t.find(operand) != std::string::npos) << t;
    }
  }
}

// ---- Engine functions ------------------------------------------------------------------------

namespace {

// Builds a hash from key/value pairs in the order given, which matters where a test checks key
// order.
Value State(std::initializer_list<std::pair<const char*, Value>> entries) {
  Value h = Value::NewHash();
  for (const auto& [k, v] : entries) h.Set(k, v);
  return h;
}

// Builds an array of integers in the order given.
Value Ints(std::initializer_list<int> values) {
  Value a = Value::NewArray();
  for (int v : values) a.Append(v);
  return a;
}

}  // namespace

TEST_F(Evaluator, EachStateStartsFromTheDefaultsAndHeldStatesStayAsTheyWere) {
  auto keysOf = [](const Value& h) {
    std::string keys;
    for (const auto& entry : h.AsHash()) keys += entry.first + ",";
    return keys;
  };
  // The default keys, in the order every new state must show.
  const std::string defaults = keysOf(ev->EstadoEjecucionPorDefecto());
  Value previous = Value::NewHash();
  // SetEstadoEjecucion starts each state from the defaults and lays the given keys over them, so
  // any key not given resets to its default.
  ev->SetEstadoEjecucion(State({{"nPaginaActual", 2}, {"lLastPageDisponible", false}, {"hRegistroAnterior", previous}}));
  Value held = ev->hEstadoEjecucion;  // a caller keeping the state it read
  ev->SetEstadoEjecucion(State({{"nIndiceRegistro", 7}}));
  // Keys the new state does not give are back at their defaults, in the default order.
  EXPECT_EQ(keysOf(ev->hEstadoEjecucion), defaults);
  EXPECT_EQ(ValueInt(HGet(ev->hEstadoEjecucion, "nPaginaActual")), 1);
  EXPECT_TRUE(ValueBool(HGet(ev->hEstadoEjecucion, "lLastPageDisponible")));
  EXPECT_EQ(ValueInt(HGet(ev->hEstadoEjecucion, "nIndiceRegistro")), 7);
  // The previous-record hash is back at its default, not the one from the last state.
  EXPECT_FALSE(HGet(ev->hEstadoEjecucion, "hRegistroAnterior").SameRef(previous));
  // The state read before is not changed by the next one.
  EXPECT_EQ(ValueInt(HGet(held, "nPaginaActual")), 2);
  EXPECT_FALSE(ValueBool(HGet(held, "lLastPageDisponible")));
  // The held state still refers to the same previous-record hash, so the new state was built as a
  // new hash, not by changing the old one.
  EXPECT_TRUE(HGet(held, "hRegistroAnterior").SameRef(previous));
  // A key of its own in an override comes after the defaults and is gone with the next state.
  ev->SetEstadoEjecucion(State({{"zPropia", 1}, {"nPaginaActual", 4}}));
  EXPECT_EQ(keysOf(ev->hEstadoEjecucion), defaults + "zPropia,");
  ExpectEval("Page()", "4");
  ev->SetEstadoEjecucion(State({{"nPaginaActual", 5}}));
  // A key of the override's own is dropped again once a state no longer gives it.
  EXPECT_EQ(keysOf(ev->hEstadoEjecucion), defaults);
  ExpectEval("Page()", "5");
}

TEST_F(Evaluator, StateKeysGiveTheSameStateInWhateverOrderTheyCome) {
  auto lines = [](const Value& h) {
    std::string out;
    for (const auto& [key, value] : h.AsHash()) {
      std::ostringstream line;
      // Each line is key=value in the value's stream form, which names its type, as in
      // "(integer)".
      line << key.view() << "=" << value << ";";
      out += line.str();
    }
    return out;
  };
  Value previous = State({{"A", 1}});
  // The order a context sends, then the same entries reversed, then with keys of its own between.
  ev->SetEstadoEjecucion(State({{"nPaginaActual", 2}, {"nTotalPaginas", 3}, {"lTotalPaginasConocido", false},
                                {"nIndiceRegistro", 4}, {"nTotalRegistros", 5}, {"hRegistroAnterior", previous}}));
  const std::string inOrder = lines(ev->hEstadoEjecucion);
  ev->SetEstadoEjecucion(State({{"hRegistroAnterior", previous}, {"nTotalRegistros", 5}, {"nIndiceRegistro", 4},
                                {"lTotalPaginasConocido", false}, {"nTotalPaginas", 3}, {"nPaginaActual", 2}}));
  // The same entries in reverse order give the same keys and values in the same order, because
  // given keys take the default order.
  EXPECT_EQ(lines(ev->hEstadoEjecucion), inOrder);
  ev->SetEstadoEjecucion(State({{"nPaginaActual", 2}, {"zPropia", 1}, {"nTotalPaginas", 3},
                                {"lTotalPaginasConocido", false}, {"nIndiceRegistro", 4}, {"aOtra", 2},
                                {"nTotalRegistros", 5}, {"hRegistroAnterior", previous}}));
  // Keys outside the defaults follow them in the order they were given, not sorted.
  EXPECT_EQ(lines(ev->hEstadoEjecucion), inOrder + "zPropia=1 (integer);aOtra=2 (integer);");
  // The previous-record hash is held by reference, not copied.
  EXPECT_TRUE(HGet(ev->hEstadoEjecucion, "hRegistroAnterior").SameRef(previous));
}

TEST_F(Evaluator, PageFunctionsAndTheLastPageRules) {
  // TotalPages and its alias Pages both read nTotalPaginas.
  ev->SetEstadoEjecucion(State({{"nPaginaActual", 3}, {"nTotalPaginas", 5}}));
  ExpectEval("Page()", "3");
  ExpectEval("TotalPages()", "5");
  ExpectEval("Pages()", "5");
  ExpectEval("LastPage()", "false");
  ev->SetEstadoEjecucion(State({{"nPaginaActual", 5}, {"nTotalPaginas", 5}}));
  // LastPage holds when the current page equals the total.
  ExpectEval("LastPage()", "true");
  ev->SetEstadoEjecucion(State({{"nPaginaActual", 5}, {"nTotalPaginas", 5}, {"lLastPageDisponible", false}}));
  // Turning off lLastPageDisponible makes LastPage false even on the last page.
  ExpectEval("LastPage()", "false");
  ev->SetEstadoEjecucion(State({{"lTotalPaginasConocido", false}, {"nIndiceRegistro", 3}, {"nTotalRegistros", 5}}));
  ExpectEval("LastPage()", "false");
  ev->SetEstadoEjecucion(State({{"lTotalPaginasConocido", false}, {"nIndiceRegistro", 4}, {"nTotalRegistros", 5}}));
  // While the page total is unknown, LastPage looks at the records instead: index 4 of 5 (counted
  // from 0) is the last one.
  ExpectEval("LastPage()", "true");
  // Nonsense state falls back to page 1 of 1; the defaults always exist.
  ev->SetEstadoEjecucion(State({{"nPaginaActual", -4}, {"nTotalPaginas", "x"}}));
  ExpectEval("Page()", "1");
  ExpectEval("TotalPages()", "1");
  // A state that is not a hash gives the defaults, which have nine keys.
  ev->SetEstadoEjecucion(Value("not a hash"));
  EXPECT_EQ(ev->hEstadoEjecucion.Len(), 9u);
  // An unknown engine function name gives the not-implemented error, with the name upper-cased.
  EXPECT_EQ(ev->ResolverFuncionInternaMotor(Value("foo"), Value::NewArray(), vars).AsString(),
            "[Funcion no implementada: FOO]");
}

TEST_F(Evaluator, PageByCountsThePagesOfAKey) {
  Value byKey = Value::NewHash();
  byKey.Set("A", Ints({2, 3, 3, 5}));
  byKey.Set("H", State({{"aPaginas", Ints({7, 0, -1, 6})}}));
  // Page 3 with the list 2,3,3,5 gives PageBy 2 and TotalPagesBy 3. A key with no entry is page 1
  // of 1, and a hash entry reads its pages from aPaginas.
  ev->SetEstadoEjecucion(State({{"nPaginaActual", 3}, {"hPaginacionPorClave", byKey}}));
  ExpectEval("PageBy('A')", "2");
  ExpectEval("TotalPagesBy('A')", "3");
  ExpectEval("LastPageBy('A')", "false");
  ExpectEval("PageBy(' a ')", "2");  // keys are matched trimmed and in any case
  ExpectEval("PageBy('B')", "1");
  ExpectEval("TotalPagesBy('B')", "1");
  ExpectEval("TotalPagesBy('H')", "2");
  ExpectEval("PageBy()", "1");
  // A bare user-variable name serves as the key; the failed lookup stays the last error.
  vars.Set("VAR.K", "'A'");
  ExpectEval("TotalPagesBy(K)", "3", true);
  ev->SetEstadoEjecucion(State({{"nPaginaActual", 4}, {"hPaginacionPorClave", byKey}}));
  // Page 4 does not appear in A's list, and PageBy gives 1.
  ExpectEval("PageBy('A')", "1");
  ev->SetEstadoEjecucion(State({{"nPaginaActual", 5}, {"hPaginacionPorClave", byKey}}));
  // At page 5, the last number in A's list, LastPageBy holds.
  ExpectEval("LastPageBy('A')", "true");
}

TEST_F(Evaluator, RecordPositionFunctions) {
  // The default state has no current record: RecNo and RecCount are 0, and IsFirstRecord is false.
  ExpectEval("RecNo()", "0");
  ExpectEval("RecCount()", "0");
  ExpectEval("IsFirstRecord()", "false");
  ev->SetEstadoEjecucion(State({{"nIndiceRegistro", 0}, {"nTotalRegistros", 3}}));
  // RecNo is the zero-based nIndiceRegistro plus one.
  ExpectEval("RecNo()", "1");
  ExpectEval("RecCount()", "3");
  ExpectEval("IsFirstRecord()", "true");
  ExpectEval("IsLastRecord()", "false");
  ev->SetEstadoEjecucion(State({{"nIndiceRegistro", 2}, {"nTotalRegistros", 3}}));
  // IsLastRecord holds at index total − 1, here 2 of 3.
  ExpectEval("IsLastRecord()", "true");
}

TEST_F(Evaluator, SumOverTheDetailRecordsUpToTheCurrentOne) {
  vars.Set("DETALLE.IMPORTE", 99);
  // Without runtime records, Sum gives the current value of its argument.
  ExpectEval("Sum(DETALLE.IMPORTE)", "99");  // without records: the current value
  // Sum with no argument is 0.
  ExpectEval("Sum()", "0");
  Value records = Value::NewArray();
  for (int v : {10, 20, 30}) records.Append(State({{"DETALLE.IMPORTE", v}}));
  // An entry that is not a hash adds nothing.
  records.Append(Value("not a record"));
  Value options = Value::NewHash();
  options.Set("aRegistrosDetalleRuntime", records);
  ev->SetOpciones(options);
  ev->SetEstadoEjecucion(State({{"nIndiceRegistro", 1}}));
  // At index 1 the records up to the current one are summed: 10 + 20 = 30.
  ExpectEval("Sum(DETALLE.IMPORTE)", "30");
  ev->SetEstadoEjecucion(Value::NewHash());
  // A state with no index sums every record: 60.
  ExpectEval("Sum(DETALLE.IMPORTE)", "60");
  // The argument is evaluated in each record: 2.50 + 5 + 7.50 = 15.
  ExpectEval("Sum(DETALLE.IMPORTE / 4)", "15");
  // A field that no record has sums to 0 and records the lookup error.
  ExpectEval("Sum(DATOS.TEXTO)", "0", true);
  ev->SetEstadoEjecucion(State({{"nIndiceRegistro", 50}}));
  // An index past the end still counts all three records: 60.
  ExpectEval("Sum(DETALLE.IMPORTE)", "60");
  options.Set("aRegistrosDetalleRuntime", Value::NewArray());
  // The options hash is changed after SetOpciones, and the change is seen: with an empty array,
  // Sum falls back to the current value, 99.
  ExpectEval("Sum(DETALLE.IMPORTE)", "99");
}

TEST_F(Evaluator, PreviousNextAndGroupChanged) {
  vars.Set("DETALLE.IMPORTE", 100);
  vars.Set("DATOS.GRUPO", "ABC");
  ev->SetEstadoEjecucion(State({{"nIndiceRegistro", 0}}));
  // At the first record there is no previous record, so Previous gives nil.
  EXPECT_TRUE(Eval("Previous(DETALLE.IMPORTE)").IsNil());
  // At the first record GroupChanged holds; with no argument it does not.
  EXPECT_TRUE(Eval("GroupChanged(DETALLE.IMPORTE)").AsBool());
  EXPECT_FALSE(Eval("GroupChanged()").AsBool());

  // The neighbour's fields replace the current ones whatever the case of their names.
  ev->SetEstadoEjecucion(State({{"nIndiceRegistro", 1},
                                {"hRegistroAnterior", State({{"detalle.importe", 10}, {"DATOS.GRUPO", "AB"}})},
                                {"hRegistroSiguiente", State({{"DETALLE.IMPORTE", 7}})}}));
  ExpectEval("Previous(DETALLE.IMPORTE)", "10");
  ExpectEval("Next(DETALLE.IMPORTE)", "7");
  // Only the Previous call reads the previous record: 10 + 100 = 110.
  ExpectEval("Previous(DETALLE.IMPORTE) + DETALLE.IMPORTE", "110");
  EXPECT_TRUE(Eval("GroupChanged(DETALLE.IMPORTE)").AsBool());  // 10 then 100
  EXPECT_TRUE(Eval("GroupChanged(DATOS.GRUPO)").AsBool());      // "AB" then "ABC" is a change
  vars.Set("DETALLE.IMPORTE", 10);
  // The current value equals the previous one (10), so nothing changed.
  EXPECT_FALSE(Eval("GroupChanged(DETALLE.IMPORTE)").AsBool());
  ev->SetEstadoEjecucion(State({{"nIndiceRegistro", 2}}));
  // This state gives no neighbour hashes: Next is nil, and the default previous record has no
  // field, so GroupChanged holds.
  EXPECT_TRUE(Eval("Next(DETALLE.IMPORTE)").IsNil());
  EXPECT_TRUE(Eval("GroupChanged(DETALLE.IMPORTE)").AsBool());
}

TEST_F(Evaluator, AskStringAndProjectPathReadTheOptions) {
  // Without options the default 'X' comes back; cut to 3 characters it is still "X".
  ExpectEval("AskString('Cliente', .F., 'X', 3)", "X");
  Value options = Value::NewHash();
  options.Set("hAskStringValues", State({{"cliente", "Norte"}}));
  options.Set("cProjectFilePath", "/p/r.lst");
  ev->SetOpciones(options);
  // The answer is found under "cliente" whatever the case of the asked name, then cut to 3
  // characters: "Nor".
  ExpectEval("AskString('Cliente', .F., 'X', 3)", "Nor");
  ExpectEval("AskString('Cliente', .F., 'X')", "Norte");
  // An unknown name gives the default, uncut by the non-numeric length.
  ExpectEval("AskString('Otro', .F., 'Defecto', 'x')", "Defecto");
  // ProjectPath gives the directory of cProjectFilePath with its trailing slash; an argument that
  // holds as a boolean word gives the full path.
  ExpectEval("ProjectPath()", "/p/");
  ExpectEval("ProjectPath(.T.)", "/p/r.lst");
  ExpectEval("ProjectPath('si')", "/p/r.lst");
  // 'abc' is no boolean word, so the directory is given.
  ExpectEval("ProjectPath('abc')", "/p/");
  Value other = Value::NewHash();
  // Without cProjectFilePath, the path is built from cProjectPath and cProjectFileName, with the
  // doubled slash reduced to one.
  other.Set("cProjectPath", "/q//");
  other.Set("cProjectFileName", "r.lst");
  ev->SetOpciones(other);
  ExpectEval("ProjectPath()", "/q/");
  ExpectEval("ProjectPath(.T.)", "/q/r.lst");
  // Nil options give no path at all: empty text.
  ev->SetOpciones(Value());
  ExpectEval("ProjectPath(.T.)", "");
}

// ---- Executable plans ---------------------------------------------------------------------------

namespace {

// Plans are left on here, the evaluator's default, as the later call to SetUsarPlanes(false)
// shows.
class Plans : public ::testing::Test {
 protected:
  std::shared_ptr<TEvaluadorFormulas> ev = TEvaluadorFormulas::New();
  Value vars = Value::NewHash();
  // Compiles one formula; nil means no plan is made for it.
  Value Plan(const std::string& f) { return ev->CompileFormulaPlan(Value(f)); }
  std::string Tipo(const Value& node) { return ValorAString(HGet(node, "tipo")); }
};

}  // namespace

TEST_F(Plans, CompileConstantsVariablesAndRefuseTheRest) {
  // A literal compiles to a "value" node with exactly two keys, tipo and valor; a name compiles to
  // a "variable" node.
  Value a = Plan("'a'");
  EXPECT_EQ(Tipo(a), "value");
  EXPECT_EQ(a["valor"].AsString(), "a");
  EXPECT_EQ(a.Len(), 2u);
  Value x = Plan("DATOS.X");
  EXPECT_EQ(Tipo(x), "variable");
  EXPECT_EQ(x["nombre"].AsString(), "DATOS.X");
  EXPECT_TRUE(Plan("((DATOS.X))").SameRef(x));  // outer parentheses removed, cached per text
  EXPECT_EQ(Plan("12.50")["valor"].AsNumber().decimals, 2);
  EXPECT_EQ(Plan("y")["valor"].AsBool(), true);
  EXPECT_EQ(Plan("VB.Color.Red")["valor"].AsString(), "#ff0000");
  EXPECT_TRUE(Plan("NULL")["valor"].IsNil());
  // Division, "@" names, blank-separated words, subtraction, calls with arithmetic arguments, a
  // two-argument IIF and the empty text all give nil.
  for (const char* f : {"10/2", "@Total", "(1 > 0) .AND. DATOS.A", "a b", "2 - 1", "Upper(1 * 2)", "IIF(1, 2)", ""}) {
    EXPECT_TRUE(Plan(f).IsNil()) << f;
  }
  // Refusals are cached too: the entry for 10/2 is false.
  EXPECT_FALSE(ev->hExecutablePlanCache["10/2"].AsBool());
  EXPECT_TRUE(Plan("10/2").IsNil());
  // A plan that is not a hash evaluates to nil.
  EXPECT_TRUE(ev->EvaluateFormulaPlan(Value("not a plan"), vars).IsNil());
}

TEST_F(Plans, NodesOfCallsConditionsAndSums) {
  // Library calls compile to "function" nodes with compiled children.
  Value up = Plan("Upper(DATOS.X)");
  EXPECT_EQ(Tipo(up), "function");
  EXPECT_EQ(up["name"].AsString(), "UPPER");
  ASSERT_EQ(up["children"].Len(), 1u);
  EXPECT_EQ(Tipo(up["children"].Item(1)), "variable");
  Value page = Plan("Page()");
  // Engine functions compile to "engine_function" nodes whose arguments stay as raw text, as Sum's
  // does below.
  EXPECT_EQ(Tipo(page), "engine_function");
  EXPECT_EQ(page["name"].AsString(), "PAGE");
  EXPECT_EQ(page["arguments"].Len(), 0u);
  EXPECT_EQ(Plan("Sum(DATOS.A * 2)")["arguments"].Item(1).AsString(), "DATOS.A * 2");
  // An empty argument compiles to a value node holding the empty text.
  Value foo = Plan("Foo(,1)");
  EXPECT_EQ(Tipo(foo), "function");
  ASSERT_EQ(foo["children"].Len(), 2u);
  EXPECT_EQ(Tipo(foo["children"].Item(1)), "value");
  EXPECT_EQ(foo["children"].Item(1)["valor"].AsString(), "");
  // ".OR." is the top node, so .AND. binds tighter; both "!" and NOT become "not" nodes, and NOT
  // sits over the whole comparison.
  Value cond = Plan("DATOS.A > 1 .AND. !DATOS.B .OR. NOT DATOS.C == 'x'");
  EXPECT_EQ(Tipo(cond), "or");
  EXPECT_EQ(Tipo(cond["children"].Item(1)), "and");
  EXPECT_EQ(Tipo(cond["children"].Item(1)["children"].Item(2)), "not");
  EXPECT_EQ(Tipo(cond["children"].Item(2)["child"]), "comparison");
  Value iif = Plan("IIF(DATOS.A, 'x' + DATOS.B, 0)");
  EXPECT_EQ(Tipo(iif), "if");
  EXPECT_EQ(Tipo(iif["true"]), "sum");
  // In a plan, the empty second part of .AND. is the value false.
  EXPECT_EQ(Plan("DATOS.A .AND.")["children"].Item(2)["valor"].AsBool(), false);
}

TEST_F(Plans, TheTwoDocumentedDifferencesFromTheInterpretiveEvaluation) {
  // With plans, a missing variable as an IIF condition picks the true branch, and the lookup error
  // is still recorded.
  EXPECT_EQ(ValorAString(ev->Evaluar(Value("IIF(DATOS.NO_EXISTE, 1, 2)"), vars)), "1");
  EXPECT_EQ(ev->GetLastError().AsString(), "[Variable no encontrada: DATOS.NO_EXISTE]");
  // With the condition in parentheses, the invalid-IIf error comes back even with plans on.
  EXPECT_EQ(ev->Evaluar(Value("IIF((DATOS.NO_EXISTE), 1, 2)"), vars).AsString(),
            "[Formula IIf no valida: IIF((DATOS.NO_EXISTE), 1, 2)]");
  // The same missing variable makes the plan's .OR. true.
  EXPECT_TRUE(ev->Evaluar(Value("DATOS.NO_EXISTE .OR. .F."), vars).AsBool());
  EXPECT_EQ(ev->GetLastError().AsString(), "[Variable no encontrada: DATOS.NO_EXISTE]");
  vars.Set("DATOS.A", 1);
  // The empty operand is false in a plan, so the conjunction fails and "!" holds.
  EXPECT_FALSE(ev->Evaluar(Value("DATOS.A == 1 .AND."), vars).AsBool());
  EXPECT_TRUE(ev->Evaluar(Value("!"), vars).AsBool());  // the empty operand is false

  ev->SetUsarPlanes(false);
  // Without plans, each case turns the other way: the empty operand holds, the IIF is invalid and
  // the .OR. is false.
  EXPECT_FALSE(ev->Evaluar(Value("!"), vars).AsBool());  // the empty condition holds
  EXPECT_EQ(ev->Evaluar(Value("IIF(DATOS.NO_EXISTE, 1, 2)"), vars).AsString(),
            "[Formula IIf no valida: IIF(DATOS.NO_EXISTE, 1, 2)]");
  EXPECT_FALSE(ev->Evaluar(Value("DATOS.NO_EXISTE .OR. .F."), vars).AsBool());
  EXPECT_TRUE(ev->Evaluar(Value("DATOS.A == 1 .AND."), vars).AsBool());
}

TEST_F(Plans, EvaluationOfPlansMatchesTheLanguage) {
  vars.Set("DATOS.A", 5);
  vars.Set("datos.b", "abc");
  vars.Set("VAR.U", "DATOS.A * 2");
  Value options = Value::NewHash();
  ev->SetOpciones(options);
  auto eval = [&](const char* f) { return ev->EvaluateFormulaPlan(Plan(f), vars); };
  EXPECT_EQ(eval("DATOS.A").AsNumber().i, 5);
  // A variable stored as datos.b is still found under DATOS.B.
  EXPECT_EQ(eval("DATOS.B").AsString(), "abc");  // case-insensitive fallback
  EXPECT_EQ(eval("VAR.U").AsNumber().i, 10);     // user variable resolved (interpretive inside)
  EXPECT_EQ(eval("'n=' + DATOS.A + .T.").AsString(), "n=5true");
  // 5 + 1.5 gives 6.5 as a double.
  EXPECT_EQ(eval("DATOS.A + 1.5").AsNumber().d, 6.5);
  EXPECT_TRUE(eval("DATOS.A >= '5'").AsBool());
  EXPECT_EQ(eval("IIF(DATOS.A > 3, 'big', DATOS.NO_EXISTE)").AsString(), "big");
  // Only the chosen branch ran, so no lookup error is left.
  EXPECT_TRUE(ev->GetLastError().AsString().empty());
  EXPECT_EQ(eval("Foo(1)").AsString(), "[Funcion no implementada: FOO]");
  EXPECT_EQ(eval("DATOS.NADA").AsString(), "[Variable no encontrada: DATOS.NADA]");
  EXPECT_EQ(eval("VB.Color.Nada").AsString(), "[Constante VB.Color no soportada: VB.Color.Nada]");
  // A plan built by hand is evaluated too.
  Value hand = Value::NewHash();
  hand.Set("tipo", "not");
  Value child = Value::NewHash();
  child.Set("tipo", "value");
  child.Set("valor", "NO");
  hand.Set("child", child);
  // "NO" is a false word, so the hand-built negation is true.
  EXPECT_TRUE(ev->EvaluateFormulaPlan(hand, vars).AsBool());
  Value odd = Value::NewHash();
  odd.Set("tipo", "what");
  // An unknown node kind evaluates to nil.
  EXPECT_TRUE(ev->EvaluateFormulaPlan(odd, vars).IsNil());
  // A context evaluates the branches of an "if" plan on their own.
  Value iif = Plan("IIF(DATOS.A > 3, DATOS.B, 0)");
  // The key is set on the returned plan, and a later Plan of the same text carries it, so callers
  // share the cached plan and do not get a copy.
  iif.Set("_conditionKey", "k");
  // The condition and the branch nodes each evaluate on their own.
  EXPECT_TRUE(ev->EvaluateFormulaPlan(iif["condition"], vars).AsBool());
  EXPECT_EQ(ev->EvaluateFormulaPlan(iif["true"], vars).AsString(), "abc");
  EXPECT_TRUE(Plan("IIF(DATOS.A > 3, DATOS.B, 0)").Has("_conditionKey"));
}

TEST_F(Plans, SimpleAccumulatorPlans) {
  // An IIF whose condition is a conjunction of comparisons between DATOS variables and constants
  // becomes a three-item array: the comparisons, then the true and false branch pairs.
  Value simple = ev->CompileSimpleAccumulatorPlan(Plan("IIF(DATOS.T == 'A' .AND. DATOS.N > 1, DATOS.I, 0)"));
  ASSERT_TRUE(simple.IsArray());
  ASSERT_EQ(simple.Len(), 3u);
  Value conditions = simple.Item(1);
  ASSERT_EQ(conditions.Len(), 2u);
  // Each comparison is (left, operator, right); item 2 of each side holds the variable name or the
  // constant.
  EXPECT_EQ(conditions.Item(1).Item(1).Item(2).AsString(), "DATOS.T");
  EXPECT_EQ(conditions.Item(1).Item(2).AsString(), "==");
  EXPECT_EQ(conditions.Item(1).Item(3).Item(2).AsString(), "A");
  // The true pair starts with 2 and names DATOS.I; the false pair starts with 1 and holds 0.
  EXPECT_EQ(simple.Item(2).Item(1).AsNumber().i, 2);
  EXPECT_EQ(simple.Item(2).Item(2).AsString(), "DATOS.I");
  EXPECT_EQ(simple.Item(3).Item(1).AsNumber().i, 1);
  EXPECT_EQ(simple.Item(3).Item(2).AsNumber().i, 0);
  // Holds because the false branch is the constant 0.
  EXPECT_TRUE(ev->SimpleAccumulatorFalseIsZero(simple).AsBool());

  // Refused: user variables, bare names, a condition with no comparison, .OR., SUM. values in a
  // branch, and a formula that is no IIF.
  for (const char* f : {"IIF(VAR.X > 0, 1, 0)", "IIF(Total > 0, 1, 0)", "IIF(DATOS.A, 1, 0)",
                        "IIF(DATOS.A > 0 .OR. DATOS.B > 0, 1, 0)", "IIF(DATOS.A > 0, SUM.X, 0)", "DATOS.A"}) {
    EXPECT_TRUE(ev->CompileSimpleAccumulatorPlan(Plan(f)).IsNil()) << f;
  }
  Value other = ev->CompileSimpleAccumulatorPlan(Plan("IIF(DATOS.T == 'A', DATOS.I, DATOS.J)"));
  ASSERT_TRUE(other.IsArray());
  // A variable as the false branch is not zero.
  EXPECT_FALSE(ev->SimpleAccumulatorFalseIsZero(other).AsBool());

  vars.Set("DATOS.T", "A");
  vars.Set("datos.n", "2");
  vars.Set("DATOS.I", 7);
  // datos.n is found in any letter case, and "2" > 1 compares as numbers.
  EXPECT_TRUE(ev->EvaluateSimpleAccumulatorCondition(simple, vars).AsBool());
  // The given logical picks the branch: 7 for true, the constant 0 for false.
  EXPECT_EQ(ev->EvaluateSimpleAccumulatorValue(simple, Value(true), vars).AsNumber().i, 7);
  EXPECT_EQ(ev->EvaluateSimpleAccumulatorValue(simple, Value(false), vars).AsNumber().i, 0);
  vars.Set("DATOS.T", "B");
  EXPECT_FALSE(ev->EvaluateSimpleAccumulatorCondition(simple, vars).AsBool());
  // A missing variable is nil here and no error.
  EXPECT_TRUE(ev->EvaluateSimpleAccumulatorValue(other, Value(false), vars).IsNil());
  EXPECT_TRUE(ev->GetLastError().AsString().empty());
  // Malformed plans fail quietly: an empty array is false, a non-array value is nil, and a nil
  // plan is not zero-false.
  EXPECT_FALSE(ev->EvaluateSimpleAccumulatorCondition(Value::NewArray(), vars).AsBool());
  EXPECT_TRUE(ev->EvaluateSimpleAccumulatorValue(Value(3), Value(true), vars).IsNil());
  EXPECT_FALSE(ev->SimpleAccumulatorFalseIsZero(Value()).AsBool());
}

// Formulas outside the documented differences give the same value and the same error state with
// and without plans.
TEST(PlansDifferential, GeneratedFormulasAgreeWithTheInterpretiveEvaluation) {
  auto planned = TEvaluadorFormulas::New();
  auto interpreted = TEvaluadorFormulas::New();
  planned->Create();
  interpreted->Create();
  // Both evaluators have the library; only the second is kept on the interpretive path.
  interpreted->SetUsarPlanes(false);
  Value vars = Value::NewHash();
  vars.Set("DATOS.A", 5);
  vars.Set("DATOS.B", "abc");
  vars.Set("DATOS.C", Value(2.5));
  vars.Set("DATOS.D", "");
  vars.Set("DATOS.E", "001");
  vars.Set("datos.f", "N");
  vars.Set("VAR.U", "DATOS.A + 1");
  vars.Set("SUM.T", 12);

  // A fixed seed, so the same 400 formulas are checked on every run.
  std::mt19937 rng(2024);
  auto pick = [&](std::initializer_list<const char*> items) {
    return std::string(items.begin()[rng() % items.size()]);
  };
  // Atoms cover each variable kind, literals of each type, nil, a colour and CRLF; the depth
  // argument is not used.
  std::function<std::string(int)> atom = [&](int) {
    return pick({"DATOS.A", "DATOS.B", "DATOS.C", "DATOS.D", "DATOS.E", "DATOS.F", "VAR.U", "SUM.T", "'abc'", "'AB'",
                 "'5'", "3", "0", "2.50", ".T.", ".F.", "NULL", "VB.Color.Red", "'it''s'", "CRLF"});
  };
  // Declared before cond because the two generators call each other.
  std::function<std::string(int)> expr;
  std::function<std::string(int)> cond = [&](int d) -> std::string {
    if (d <= 0) return atom(d);
    switch (rng() % 6) {
      case 0: return atom(d) + pick({" == ", " != ", " > ", " <= ", " <> ", " >= ", " < "}) + atom(d);
      case 1: return cond(d - 1) + pick({" .AND. ", " .and. ", " .OR. "}) + cond(d - 1);
      case 2: return "NOT " + atom(d) + " == " + atom(d);
      case 3: return "!" + atom(d);
      case 4: return "(" + cond(d - 1) + ")";
      default: return expr(d - 1);
    }
  };
  expr = [&](int d) -> std::string {
    if (d <= 0) return atom(d);
    switch (rng() % 7) {
      case 0: return expr(d - 1) + " + " + expr(d - 1);
      case 1: return "IIF(" + cond(d - 1) + ", " + expr(d - 1) + ", " + expr(d - 1) + ")";
      case 2: return pick({"Upper(", "Len(", "AllTrim(", "Empty("}) + expr(d - 1) + ")";
      // Arithmetic always takes an atom on the left and a constant or DATOS.A on the right.
      case 3: return atom(d) + pick({" * ", " / ", " - "}) + pick({"2", "DATOS.A", "4"});
      case 4: return cond(d - 1);
      case 5: return pick({"RecNo()", "Page()", "Sum(DATOS.A)", "Previous(DATOS.A)"});
      default: return atom(d);
    }
  };
  int compared = 0;
  for (int i = 0; i < 400; ++i) {
    // Depth 3 bounds the nesting of each generated formula.
    std::string f = expr(3);
    Value a = planned->Evaluar(Value(f), vars);
    std::string errA = planned->GetLastError().AsString();
    Value b = interpreted->Evaluar(Value(f), vars);
    std::string errB = interpreted->GetLastError().AsString();
    // An error inside a condition is where the two evaluations differ by design.
    if (!errA.empty() || !errB.empty()) {
      // The two must at least agree on whether an error happened.
      EXPECT_EQ(errA.empty(), errB.empty()) << f;
      continue;
    }
    ++compared;
    // Results compare by literal text, so type and decimals count, not just the value.
    EXPECT_EQ(LiteralText(a), LiteralText(b)) << f;
  }
  // At least 300 of the 400 formulas must compare without errors, so the check cannot pass with
  // nothing compared.
  EXPECT_GT(compared, 300);
}

// Evaluations without a variables hash read the shared empty hash; none of them may leave
// anything in it for the next caller.
TEST(EvaluatorWithoutVariables, LeavesTheSharedEmptyHashEmpty) {
  auto ev = TEvaluadorFormulas::New();
  ev->Create();
  EXPECT_EQ(ev->Evaluar(Value("'a' + 'b'")).AsString(), "ab");
  EXPECT_EQ(ev->Evaluar(Value("DATOS.X")).AsString(), "[Variable no encontrada: DATOS.X]");
  EXPECT_TRUE(ev->CumpleCondicion(Value("1 == 1")).AsBool());
  EXPECT_TRUE(ev->EvaluateFormulaPlan(ev->CompileFormulaPlan(Value("Upper('x') == 'X'"))).AsBool());
  // ResolveVariableValue evaluates the formula text "1 + 2" given for VAR.T and returns a number.
  EXPECT_TRUE(ev->ResolveVariableValue(Value("VAR.T"), Value("1 + 2")).IsNumber());
  // With the default state RecNo is 0, even with no variables hash passed.
  EXPECT_EQ(ev->ResolverFuncionInternaMotor(Value("RecNo"), Value::NewArray()).AsNumber().i, 0);
  // After every entry point above, the shared empty hash still has no entries.
  EXPECT_TRUE(EmptyHash().AsHash().empty());
  ev->End();
}
