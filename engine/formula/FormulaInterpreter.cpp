/*
 * Evaluates a formula that has already been analysed, dispatching on its kind to operand
 * resolution, logical connectives, comparison, addition, arithmetic chains or function calls.
 * Every sub-part goes back through the evaluator's EvalText, so recursion always passes through
 * ev_. Failures come back as bracketed error texts from ErrorText rather than as exceptions, and
 * CondicionText treats any text result containing '[' as an invalid condition. User variables and
 * accumulators, whose names begin with VAR. or SUM., hold formula text that is evaluated on
 * demand. The result is cached in the evaluator's resolved-variable hash, and the set of names
 * still being resolved guards against circular references.
 */
#include "formula/FormulaInterpreter.h"

#include "Accessors.h"
#include "Runtime.h"
#include "formula/FormulaOperators.h"
#include "formula/FormulaSplitter.h"
#include "formula/FormulaText.h"
#include "formula/TEvaluadorFormulas.h"
#include "formula/TFuncFormulas.h"

namespace nv {

namespace {

// The evaluated arguments of one call: on the stack for the usual few, on the heap beyond.
class ArgBuffer {
 public:
  // Up to six arguments use the fixed array; larger counts use the vector, and span covers exactly
  // size_ values.
  explicit ArgBuffer(size_t n) : size_(n) {
    if (n > kInline) heap_.resize(n);
  }
  // There is no bounds check: i must be below the size given at construction.
  Value& operator[](size_t i) { return size_ > kInline ? heap_[i] : inline_[i]; }
  std::span<const Value> span() const {
    return size_ > kInline ? std::span<const Value>(heap_) : std::span<const Value>(inline_, size_);
  }

 private:
  static constexpr size_t kInline = 6;
  size_t size_;
  Value inline_[kInline];
  std::vector<Value> heap_;
};

}  // namespace

Value FormulaInterpreter::EvalAnalysis(std::string_view text, const FormulaAnalysis& a, const Value& vars) {
  using T = FormulaAnalysis::Tipo;
  bool invalid = false;
  switch (a.tipo) {
    case T::Literal:
    // Literals and plain arguments both resolve as a single operand.
    case T::Argumento: return ResolveOperand(text, vars);
    case T::Not: return Value(!CondicionText(a.expresion, vars, invalid));
    case T::Or:
      // Or stops at the first true part and And at the first false one. The invalid flag is not
      // consulted here, so an invalid part counts as false.
      for (const std::string& part : a.partes) {
        if (CondicionText(part, vars, invalid)) return Value(true);
      }
      return Value(false);
    case T::And:
      for (const std::string& part : a.partes) {
        if (!CondicionText(part, vars, invalid)) return Value(false);
      }
      return Value(true);
    case T::Comparacion: {
      Value left = ev_.EvalText(a.left, vars);
      Value right = ev_.EvalText(a.right, vars);
      return Value(FormulaOperators::Compare(left, FormulaOperators::ComparisonOf(a.op), right));
    }
    case T::Suma: return Suma(a.partes, vars);
    case T::Aritmetica: return EvaluarOperacionAritmetica(a.pares, vars);
    case T::Funcion: return EvaluarFuncion(text, a, vars);
  }
  return Value();
}

Value FormulaInterpreter::ResolveOperand(std::string_view raw, const Value& vars) {
  // Outer parentheses are removed first, so ("a") is read as the literal a.
  std::string text = FormulaSplitter::QuitarParentesisExternos(raw);
  if (text.empty()) return Value("");
  char first = text.front();
  // A literal may use either quote character, but it must close with the same one.
  if (text.size() >= 2 && (first == '"' || first == '\'') && text.back() == first) {
    return Value(UnescapeFormulaLiteral(std::string_view(text).substr(1, text.size() - 2), first));
  }
  if (EsTextoNumerico(text)) {
    Number n = Val(text);
    // Without a decimal point only the integer part is kept, so "12" gives an integer while "12.0"
    // keeps its decimal form.
    if (text.find('.') == std::string::npos) n = IntPart(n);
    return Value(n);
  }
  if (int w = FormulaSplitter::BooleanWord(text); w >= 0) return Value(w == 1);
  // Constants are checked before variables, so a constant hides a variable of the same name.
  if (const Value* c = ev_.FindConstant(text)) return *c;
  if (HashHasKeyFormula(vars, text)) return ValorVariableText(text, vars);
  // "@x" is shorthand: it tries VAR.x first, then SUM.x.
  if (text.size() >= 2 && first == '@') {
    std::string rest = text.substr(1);
    std::string userName = "VAR." + rest;
    if (HashHasKeyFormula(vars, userName)) return ValorVariableText(userName, vars);
    std::string accName = "SUM." + rest;
    if (HashHasKeyFormula(vars, accName)) return ValorVariableText(accName, vars);
  }
  if (FormulaSplitter::EsLlamadaFuncion(text)) {
    // An operand that is a call is evaluated as a whole formula; guard against a text that
    // would analyse back to this operand.
    if (ev_.nProfundidad_ > TEvaluadorFormulas::kMaxDepth) return ev_.ErrorText("[Expresion no valida: " + text + "]");
    return ev_.EvalText(text, vars);
  }
  // A bare identifier found nowhere becomes the missing-variable result; any other text is an
  // invalid expression.
  if (FormulaSplitter::IsIdentifier(text)) return ev_.VariableNoEncontrada(Value(text));
  return ev_.ErrorText("[Expresion no valida: " + text + "]");
}

Value FormulaInterpreter::ValorVariableText(std::string_view name, const Value& vars) {
  return ResolveVariableText(name, HashGetFormula(vars, name, Value()), vars);
}

Value FormulaInterpreter::ResolveVariableText(std::string_view name, const Value& value, const Value& vars) {
  // Only string values under VAR. or SUM. names are formulas; every other value is returned as
  // stored.
  if (!value.IsString() || !(StartsWith(name, "VAR.") || StartsWith(name, "SUM."))) return value;
  Value resolved = ev_.hResolvedVariableCache;
  if (const Value* cached = resolved.AsHash().Find(name)) return *cached;
  std::string_view formula = TrimView(value.AsString());
  if (formula.empty()) return Value("");
  // The name is already being resolved further up the call chain. With detectarCircularidad set
  // this returns a circular-reference text, otherwise the raw formula text.
  if (HashHasKeyFormula(ev_.hVariablesResolviendo, name)) {
    Value detect = HGet(ev_.hOpciones, "detectarCircularidad");
    if (detect.IsTrue()) return Value("[Referencia circular: " + std::string(name) + "]");
    return value;
  }
  // The guard entry must go whatever happens inside the evaluation, so the name is removed by a
  // scope object rather than after the call.
  Value resolving = ev_.hVariablesResolviendo;
  std::string key(name);
  resolving.AsHash().Put(key, Value(true));
  struct Leave {
    const Value& h;
    const std::string& k;
    ~Leave() { h.AsHash().Erase(k); }
  } leave{resolving, key};
  std::string formulaText(formula);
  Value result = ev_.EvalText(formulaText, vars);
  // A cache emptied while evaluating (a state change from a callback) is not refilled with a
  // value computed under the old state.
  if (ev_.hResolvedVariableCache.SameRef(resolved)) resolved.AsHash().Put(key, result);
  return result;
}

bool FormulaInterpreter::CondicionText(std::string_view raw, const Value& vars, bool& invalid) {
  invalid = false;
  std::string_view text = TrimView(raw);
  // An empty condition holds, and logical words are answered without evaluation.
  if (text.empty()) return true;
  if (int w = FormulaSplitter::BooleanWord(text); w >= 0) return w == 1;
  Value r = ev_.EvalText(text, vars);
  // Any text result containing '[' makes the condition invalid and false, whatever produced it.
  if (r.IsString() && r.AsString().find('[') != std::string::npos) {
    invalid = true;
    return false;
  }
  return FormulaOperators::Truthy(r);
}

Value FormulaInterpreter::Suma(const std::vector<std::string>& partes, const Value& vars) {
  std::vector<Value> values;
  values.reserve(partes.size());
  for (const std::string& part : partes) values.push_back(ev_.EvalText(part, vars));
  // All parts are evaluated first, then the byte length of their joined text is charged to the
  // library's text budget. When the charge fails, the budget's error text is returned instead of
  // the sum.
  if (TFuncFormulas* lib = ev_.Biblioteca(); lib != nullptr && !lib->ChargeText(FormulaOperators::JoinedTextBytes(values))) {
    return ev_.ErrorText(lib->BudgetErrorText());
  }
  bool failed = false;
  Value total = FormulaOperators::Sum(values, failed);
  if (failed) return ev_.ErrorText("[Expresion no valida]");
  return total;
}

Value FormulaInterpreter::DateDifference(const Value& a, const Value& b) {
  // Without a library, or when the difference throws, the result is nil, and the caller turns that
  // into an error.
  if (!ev_.Biblioteca()) return Value();
  try {
    return TFuncFormulas::DateDifference(a, b);
  } catch (const RuntimeError&) {
    return Value();
  }
}

Value FormulaInterpreter::EvaluarOperacionAritmetica(const std::vector<std::pair<std::string, std::string>>& pares,
                                                     const Value& vars) {
  if (pares.empty()) return ev_.ErrorText("[Expresion no valida]");
  // The pairs are folded strictly left to right. The operator stored with the first pair is never
  // read.
  Value acc = ev_.EvalText(pares[0].first, vars);
  for (size_t k = 1; k < pares.size(); ++k) {
    const auto& [operandText, op] = pares[k];
    Value v = ev_.EvalText(operandText, vars);
    bool numeric = EsNumerico(acc) && EsNumerico(v);
    // Subtraction between non-numeric operands is tried as a date difference before failing.
    if (op == "-" && !numeric) {
      Value diff = DateDifference(acc, v);
      if (!EsNumerico(diff)) return ev_.ErrorText("[Expresion no valida: " + operandText + "]");
      acc = diff;
      continue;
    }
    if (!numeric) return ev_.ErrorText("[Expresion no valida: " + operandText + "]");
    Value x = FormulaOperators::NumberThroughText(acc);
    Value y = FormulaOperators::NumberThroughText(v);
    try {
      if (op == "-") {
        acc = OpSub(x, y);
      } else if (op == "*") {
        acc = OpMul(x, y);
      } else if (op == "/") {
        // Division by zero gives the integer 0 instead of an error.
        acc = y.AsDouble() == 0 ? Value::Int(0) : OpDiv(x, y);
      } else {
        return ev_.ErrorText("[Expresion no valida: " + operandText + "]");
      }
    } catch (const RuntimeError&) {
      return ev_.ErrorText("[Expresion no valida: " + operandText + "]");
    }
  }
  if (!EsNumerico(acc)) return ev_.ErrorText("[Expresion no valida]");
  if (acc.IsString()) acc = FormulaOperators::NumberThroughText(acc);
  return FormulaOperators::IntegerWhenIntegral(acc);
}

Value FormulaInterpreter::ResolverIIf(std::string_view text, const std::vector<std::string>& args, const Value& vars) {
  // IIf needs exactly three arguments, and only the branch that the condition selects is
  // evaluated.
  if (args.size() != 3) return ev_.ErrorText("[Formula IIf no valida: " + std::string(text) + "]");
  bool invalid = false;
  bool holds = CondicionText(args[0], vars, invalid);
  if (invalid) return ev_.ErrorText("[Formula IIf no valida: " + std::string(text) + "]");
  return ev_.EvalText(holds ? args[1] : args[2], vars);
}

Value FormulaInterpreter::EvaluarFuncion(std::string_view text, const FormulaAnalysis& a, const Value& vars) {
  // IIf and engine functions receive the raw argument texts. Library functions get evaluated
  // values, and a blank argument becomes "" without being evaluated.
  if (a.esIf) return ResolverIIf(text, a.argumentos, vars);
  if (a.esMotor) return ev_.engineFunctions_.Call(a.clave, a.argumentos, vars);
  ArgBuffer args(a.argumentos.size());
  for (size_t i = 0; i < a.argumentos.size(); ++i) {
    const std::string& arg = a.argumentos[i];
    args[i] = TrimView(arg).empty() ? Value("") : ev_.EvalText(arg, vars);
  }
  return ev_.CallLibrary(a.funcion, args.span(), a.slot);
}

}  // namespace nv
