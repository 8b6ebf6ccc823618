/*
 * Implements the evaluator's façade: its lifecycle, the run limits it passes to the function
 * library, the merging of the execution state, and the top-level evaluation that every public
 * entry point reaches. New builds the object and Init fills it, Create supplies a library if none
 * was given, and End empties it all. An evaluation starts in EvalText: only at depth 0 does
 * BeginEvaluation reset the step count and memo, and EndEvaluation turns a spent budget or a
 * non-finite number into an error. Nested calls go straight to EvalStep, sharing that budget. Each
 * failure passes through ErrorText, so cLastError always holds the text of the last error value
 * returned.
 */
#include "formula/TEvaluadorFormulas.h"

#include "FileAccess.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_set>
#include <vector>

#include "Accessors.h"
#include "FileAccess.h"
#include "Runtime.h"
#include "formula/FormulaOperators.h"
#include "formula/FormulaSplitter.h"
#include "formula/FormulaText.h"
#include "formula/FormulaValues.h"
#include "formula/TFuncFormulas.h"

namespace nv {

namespace {

// Hands the function library the limits of a run the options describe: the file access
// (FileAccess::FromOptions) and the budget of large texts, "nFormulaTextBudget" bytes (256 MiB
// when absent), counted afresh.
void ApplyRunLimits(const Value& library, const Value& options) {
  // A nil library, or an object that is not a TFuncFormulas, gets no limits at all.
  auto* lib = dynamic_cast<TFuncFormulas*>(library.ObjectRaw());
  if (lib == nullptr) return;
  lib->SetFileAccess(FileAccess::FromOptions(options));
  const Value budget = HGet(options, "nFormulaTextBudget");
  // A NaN fails the ">= 0" test and takes the default budget. The cap of 1.8e19 keeps the cast
  // inside uint64_t, so a budget of 1e20 becomes 1.8e19.
  lib->SetTextBudget(budget.IsNumber() && ValorADouble(budget) >= 0
                         ? static_cast<uint64_t>(std::min(ValorADouble(budget), 1.8e19))
                         : TFuncFormulas::kDefaultTextBudget);
}

}  // namespace


// ---- Module functions ------------------------------------------------------------------------

Value VBColorConstants() {
  // Keys are upper-case because FindConstant upper-cases the text before it looks one up; DARKGRAY
  // and DARKGREY are both spellings of one colour.
  return MakeHash({{"VB.COLOR.ALICEBLUE", "#f0f8ff"},
                   {"VB.COLOR.BEIGE", "#f5f5dc"},
                   {"VB.COLOR.BLACK", "#000000"},
                   {"VB.COLOR.BLUE", "#0000ff"},
                   {"VB.COLOR.CHOCOLATE", "#d2691e"},
                   {"VB.COLOR.DARKGRAY", "#a9a9a9"},
                   {"VB.COLOR.DARKGREY", "#a9a9a9"},
                   {"VB.COLOR.GAINSBORO", "#dcdcdc"},
                   {"VB.COLOR.GRAY", "#808080"},
                   {"VB.COLOR.GREEN", "#008000"},
                   {"VB.COLOR.KHAKI", "#f0e68c"},
                   {"VB.COLOR.LIGHTYELLOW", "#ffffe0"},
                   {"VB.COLOR.RED", "#ff0000"},
                   {"VB.COLOR.WHITE", "#ffffff"},
                   {"VB.COLOR.WHITESMOKE", "#f5f5f5"},
                   {"VB.COLOR.YELLOW", "#ffff00"}});
}

std::string UnescapeFormulaLiteral(std::string_view inside, char quote) {
  // First pass: a doubled quote is undoubled by appending one copy and skipping the second, so
  // "it''s" with quote ' becomes "it's".
  std::string undoubled;
  undoubled.reserve(inside.size());
  for (size_t i = 0; i < inside.size(); ++i) {
    undoubled += inside[i];
    if (inside[i] == quote && i + 1 < inside.size() && inside[i + 1] == quote) ++i;
  }
  // Without a backslash there is nothing more to do, and the second copy is skipped.
  if (undoubled.find('\\') == std::string::npos) return undoubled;
  std::string out;
  out.reserve(undoubled.size());
  for (size_t i = 0; i < undoubled.size(); ++i) {
    char c = undoubled[i];
    // A backslash that is the last character has no partner, so it is kept as it stands.
    if (c != '\\' || i + 1 == undoubled.size()) {
      out += c;
      continue;
    }
    // Only n, r and t get a meaning; any other character after a backslash stands for itself, so
    // "\\\\" gives one backslash and "\\'" gives '.
    char next = undoubled[++i];
    switch (next) {
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      default: out += next; break;
    }
  }
  return out;
}

Value VBXUNESCAPEFORMULALITERAL(const Value& text, const Value& quote) {
  std::string q = ValorAString(quote);
  // An empty quote argument falls back to the single quote; of a longer text, only the first
  // character counts.
  return Value(UnescapeFormulaLiteral(ValorAString(text), q.empty() ? '\'' : q[0]));
}

// ---- Object protocol and lifecycle -------------------------------------------------------------

bool TEvaluadorFormulas::RespondsTo(std::string_view name) const {
  // These are the names the Object protocol reports as understood; anything else is left to the
  // base class.
  return NameIn(name, {"New",
                       "Init",
                       "Create",
                       "End",
                       "SetOpciones",
                       "SetFuncFormulas",
                       "SetEstadoEjecucion",
                       "ClearResolvedVariableCache",
                       "Evaluar",
                       "EvaluarTexto",
                       "ResolverTexto",
                       "EvaluarFormula",
                       "EsResultadoError",
                       "GetLastError",
                       "ResetLastError",
                       "CompileFormulaPlan",
                       "EvaluateFormulaPlan",
                       "CompileSimpleAccumulatorPlan",
                       "SimpleAccumulatorFalseIsZero",
                       "EvaluateSimpleAccumulatorCondition",
                       "EvaluateSimpleAccumulatorValue",
                       "CumpleCondicion",
                       "EvaluarCondicion",
                       "PlanFormula",
                       "ResolverArgumentoFuncion",
                       "ValorVariable",
                       "ResolveVariableValue",
                       "CompararValores",
                       "ValorBooleanoCondicion",
                       "EsFuncionInternaMotor",
                       "ResolverFuncionInternaMotor",
                       "EstadoEjecucionPorDefecto",
                       "ValorATexto",
                       "EsConstante",
                       "ValorConstante",
                       "VariableNoEncontrada",
                       "ErrorValue",
                       "HashMergeVariables",
                       "hOpciones",
                       "hConstantes",
                       "hVariablesResolviendo",
                       "hEstadoEjecucion",
                       "hFormulaPlanCache",
                       "hExecutablePlanCache",
                       "hResolvedVariableCache",
                       "oFuncFormulas",
                       "cLastError",
                       "lCreated"}) ||
         Object::RespondsTo(name);
}

std::shared_ptr<TEvaluadorFormulas> TEvaluadorFormulas::New(const Value& opciones, const Value& funcs) {
  auto self = std::make_shared<TEvaluadorFormulas>();
  // Init returns shared_from_this(), which needs the object to be owned by a shared_ptr already,
  // so make_shared must come first.
  self->Init(opciones, funcs);
  return self;
}

std::shared_ptr<TEvaluadorFormulas> TEvaluadorFormulas::Init(const Value& opciones, const Value& funcs) {
  hOpciones = opciones.IsHash() ? opciones : Value::NewHash();
  // A fresh table on every Init, so constants added earlier do not survive a re-Init; the four
  // words below sit beside the colours under upper-case keys.
  hConstantes = VBColorConstants();
  Hash& constants = hConstantes.AsHash();
  constants.Put("CRLF", Value("\r\n"));
  constants.Put("NULL", Value());
  constants.Put("TRUE", Value(true));
  constants.Put("FALSE", Value(false));
  hVariablesResolviendo = Value::NewHash();
  hEstadoEjecucion = EstadoEjecucionPorDefecto();
  // Clears analyses, plans, resolved values and the engine functions' caches, so nothing cached
  // under earlier options is reused.
  ClearCaches();
  cLastError.clear();
  oFuncFormulas = funcs;
  lCreated = false;
  // When funcs is nil this does nothing; Create applies the limits again once it has made a
  // library.
  ApplyRunLimits(oFuncFormulas, hOpciones);
  return std::static_pointer_cast<TEvaluadorFormulas>(shared_from_this());
}

std::shared_ptr<TEvaluadorFormulas> TEvaluadorFormulas::Create() {
  // A library is made only when none is held. A non-nil value that is not a TFuncFormulas is kept,
  // and Biblioteca then yields null.
  if (oFuncFormulas.IsNil()) oFuncFormulas = Value(TFuncFormulas::New()->Create());
  ApplyRunLimits(oFuncFormulas, hOpciones);
  lCreated = true;
  return std::static_pointer_cast<TEvaluadorFormulas>(shared_from_this());
}

Value TEvaluadorFormulas::End() {
  hOpciones = Value::NewHash();
  hConstantes = Value::NewHash();
  hVariablesResolviendo = Value::NewHash();
  hEstadoEjecucion = Value::NewHash();
  ClearCaches();
  // The library is ended before the reference is dropped; the tables become empty hashes rather
  // than nil.
  if (Object* lib = oFuncFormulas.ObjectRaw()) lib->End();
  oFuncFormulas = Value();
  lCreated = false;
  return Value();
}

void TEvaluadorFormulas::ClearCaches() {
  engineFunctions_.ClearCaches();
  hFormulaPlanCache.clear();
  hExecutablePlanCache = Value::NewHash();
  hResolvedVariableCache = Value::NewHash();
  planCompiler_.Clear();
}

std::shared_ptr<TEvaluadorFormulas> TEvaluadorFormulas::SetOpciones(const Value& opciones) {
  // Only the caches whose values can depend on options are cleared; analyses and plans depend on
  // the text alone and are kept.
  hOpciones = opciones.IsHash() ? opciones : Value::NewHash();
  hResolvedVariableCache = Value::NewHash();
  engineFunctions_.ClearCaches();
  // Reapplied so that a new "nFormulaTextBudget" or a new file access reaches the library held
  // now.
  ApplyRunLimits(oFuncFormulas, hOpciones);
  return std::static_pointer_cast<TEvaluadorFormulas>(shared_from_this());
}

std::shared_ptr<TEvaluadorFormulas> TEvaluadorFormulas::SetFuncFormulas(const Value& funcs) {
  // The previous library is not ended here. Biblioteca notices the new object by comparing raw
  // pointers.
  oFuncFormulas = funcs;
  ApplyRunLimits(oFuncFormulas, hOpciones);
  return std::static_pointer_cast<TEvaluadorFormulas>(shared_from_this());
}

namespace {

// The keys of the default execution state, in its order.
constexpr std::array<std::string_view, 9> kEstadoKeys = {
    "nPaginaActual",   "nTotalPaginas",     "lTotalPaginasConocido", "lLastPageDisponible", "nIndiceRegistro",
    "nTotalRegistros", "hRegistroAnterior", "hRegistroSiguiente",    "hPaginacionPorClave"};

// Index follows kEstadoKeys: both page numbers 1, both page flags true, record index -1, record
// total 0, and the three hashes (indices 6 to 8) empty.
Value DefaultEstadoValue(size_t index) {
  switch (index) {
    case 0:
    case 1: return Value::Int(1);
    case 2:
    case 3: return Value(true);
    case 4: return Value::Int(-1);
    case 5: return Value::Int(0);
    default: return Value::NewHash();
  }
}

// The default state overlaid by the given keys: the default keys first, in their order, each
// with the overlay's value when it has one, then the overlay's other keys in its order. Each key
// is written once, by position, and no default hash is built for a key the overlay replaces. The
// table of `current` is refilled when nobody else holds it, which is the case for the states a
// context sends on every record.
Value MergeEstado(const Value& current, const Hash& overlay) {
  // Built once per process and shared by every merge.
  static const Hash shape = Hash::Shape(kEstadoKeys, kEstadoKeys.size());
  // When `current` is shared with another holder it is copied, so a state a caller still holds is
  // never refilled beneath it.
  HashPtr merged = Hash::RefillableOrCopyOfShape(current, shape);
  ShapeFiller put(*merged);
  // Counts overlay entries that matched a default key; when it equals the overlay's size, no extra
  // keys exist and the second loop is skipped.
  size_t replaced = 0;
  // A context sends the default keys in their order, so the overlay's next entry is usually the
  // key wanted and no key is hashed; keys are unique, so that entry is the one a lookup finds.
  size_t next = 0;
  for (size_t i = 0; i < kEstadoKeys.size(); ++i) {
    const Value* given = nullptr;
    // Fast path: with a context sending keys in the default order, each overlay entry is taken by
    // position.
    if (next < overlay.size() && overlay.nth(next)->first == kEstadoKeys[i]) {
      given = &overlay.nth(next)->second;
      ++next;
    } else {
      given = overlay.Find(kEstadoKeys[i]);
    }
    if (given != nullptr) ++replaced;
    // A key missing from the overlay gets its default, not the value `current` held; `current`
    // lends only its storage.
    put(kEstadoKeys[i], given != nullptr ? *given : DefaultEstadoValue(i));
  }
  if (replaced < overlay.size()) {
    // Rewrites every overlay entry, the default keys with the same values, so that extra keys land
    // after the nine. For example {nPaginaActual: 3, cFoo: "x"} gives replaced 1 of 2, and cFoo
    // follows the nine default keys.
    for (const auto& entry : overlay) merged->Put(entry.first, entry.second);
  }
  return Value(std::move(merged));
}

}  // namespace

std::shared_ptr<TEvaluadorFormulas> TEvaluadorFormulas::SetEstadoEjecucion(const Value& estado) {
  const HashPtr* overlay = estado.HashRef();
  // A non-hash estado resets to the defaults instead of being merged.
  hEstadoEjecucion = overlay != nullptr ? MergeEstado(hEstadoEjecucion, **overlay) : EstadoEjecucionPorDefecto();
  ClearResolvedVariableCache();
  return std::static_pointer_cast<TEvaluadorFormulas>(shared_from_this());
}

std::shared_ptr<TEvaluadorFormulas> TEvaluadorFormulas::ClearResolvedVariableCache() {
  // The state changed: what was remembered under the old state no longer holds.
  engineFunctions_.ClearMemo();
  // The memo is always cleared, but an already empty variable cache is not replaced, which saves
  // an allocation on each record.
  if (const HashPtr* h = hResolvedVariableCache.HashRef(); h && (*h)->empty()) {
    return std::static_pointer_cast<TEvaluadorFormulas>(shared_from_this());
  }
  hResolvedVariableCache = Value::NewHash();
  return std::static_pointer_cast<TEvaluadorFormulas>(shared_from_this());
}

// The defaults come from merging an empty overlay onto no current state.
Value TEvaluadorFormulas::EstadoEjecucionPorDefecto() { return MergeEstado(Value(), Hash()); }

// ---- Public evaluation ---------------------------------------------------------------------------

Value TEvaluadorFormulas::Evaluar(const Value& formula, const Value& hVariables) {
  // Only this entry point clears the last error; EvaluarFormula and the text forms keep it.
  cLastError.clear();
  return EvaluarFormula(formula, hVariables);
}

Value TEvaluadorFormulas::EvaluarTexto(const Value& formula, const Value& hVariables) {
  return ResolverTexto(formula, hVariables);
}

Value TEvaluadorFormulas::ResolverTexto(const Value& formula, const Value& hVariables) {
  return ValorATexto(EvaluarFormula(formula, hVariables));
}

Value TEvaluadorFormulas::EvaluarFormula(const Value& formula, const Value& hVariables) {
  // A non-hash variables argument is treated as the shared empty hash.
  const Value& vars = hVariables.IsHash() ? hVariables : EmptyHash();
  // A string is passed as is, without the conversion copy.
  if (formula.IsString()) return EvalText(formula.AsString(), vars);
  return EvalText(ValorAString(formula), vars);
}

// Reports whatever the last evaluation, or any earlier one since the last reset, left behind.
Value TEvaluadorFormulas::EsResultadoError(const Value&, const Value&) { return Value(!cLastError.empty()); }

Value TEvaluadorFormulas::GetLastError() { return Value(cLastError); }

std::string TEvaluadorFormulas::TomarAvisoFunciones() {
  TFuncFormulas* library = Biblioteca();
  return library != nullptr ? library->TomarAviso() : std::string();
}

Value TEvaluadorFormulas::ResetLastError() {
  cLastError.clear();
  return Value();
}

Value TEvaluadorFormulas::EvalText(std::string_view raw, const Value& vars) {
  // A positive depth means this call comes from inside a running evaluation, so it shares that
  // evaluation's budget and memo.
  if (nProfundidad_ > 0) return EvalStep(raw, vars);
  BeginEvaluation();
  return EndEvaluation(EvalStep(raw, vars));
}

void TEvaluadorFormulas::BeginEvaluation() {
  nPasos_ = 0;
  // The pending notice is cleared, so TomarAvisoFunciones reports only what this evaluation left.
  if (TFuncFormulas* library = Biblioteca()) library->cAvisoPendiente.clear();
  const Value limit = HGet(hOpciones, "nLimitePasosFormula");
  // A missing, non-numeric, zero or negative option gives kLimitePasosPorDefecto.
  nLimitePasos_ = limit.IsNumber() && ValueInt(limit) > 0 ? ValueInt(limit) : kLimitePasosPorDefecto;
  engineFunctions_.ClearMemo();
}

Value TEvaluadorFormulas::EndEvaluation(Value result) {
  engineFunctions_.ClearMemo();
  // Checked before the result, because once the budget is spent the result is whichever step's
  // error came back first. With a limit of 10, the eleventh step gives this error.
  if (nPasos_ > nLimitePasos_) return ErrorText(LimitePasosTexto());
  // A result that overflowed (1e308 * 10) would print as nothing or as 0: it fails as a formula
  // does, so its caller hears of it. Division by zero is not this: it gives 0 by the language's rule.
  if (result.IsNumber() && !result.AsNumber().isInteger && !std::isfinite(result.AsNumber().d)) {
    // Only non-integer numbers are tested; the error text also becomes cLastError through
    // ErrorText.
    return ErrorText(std::string(kResultadoNoFinito));
  }
  return result;
}

std::string TEvaluadorFormulas::LimitePasosTexto() const {
  return "[Limite de pasos de evaluacion superado: " + std::to_string(nLimitePasos_) + "]";
}

Value TEvaluadorFormulas::EvalStep(std::string_view raw, const Value& vars) {
  // Once the budget is spent every step fails at once, so the evaluation unwinds quickly.
  if (++nPasos_ > nLimitePasos_) return ErrorText(LimitePasosTexto());
  // Most texts reach here already trimmed and without outer parentheses; only the others are
  // copied.
  std::string stripped;
  std::string_view text = raw;
  // Stripping is paid only when the text might need it: empty, a leading blank, a trailing space,
  // or an opening parenthesis. " (a+b) " becomes "a+b".
  if (raw.empty() || IsLeadBlank(raw.front()) || raw.back() == ' ' || raw.front() == '(') {
    stripped = FormulaSplitter::QuitarParentesisExternos(raw);
    text = stripped;
  }
  // An empty or all-parentheses-and-blanks text gives "" before any depth is counted.
  if (text.empty()) return Value("");
  // The guard raises the depth for this step and lowers it on every return below.
  DepthGuard guard(nProfundidad_);
  if (nProfundidad_ > kMaxDepth) return ErrorText("[Expresion no valida: " + std::string(text) + "]");
  // A formula nested past the depth limit is refused whole, in one pass over its text, instead of
  // being analysed level after level down to the limit.
  if (nProfundidad_ == 1 && FormulaSplitter::NestingExceeds(text, kMaxDepth)) {
    // Only the outermost step, at depth 1, scans the text, so the scan runs once per top-level
    // formula rather than at each level.
    return ErrorText("[Expresion no valida: mas de " + std::to_string(kMaxDepth) + " parentesis anidados]");
  }
  // A text is compiled on its first miss and looked up again; an entry whose plan is null has no
  // plan and falls through to the interpreter.
  if (lUsarPlanes_) {
    const FormulaPlanCompiler::PlanEntry* entry = planCompiler_.FindPlanByText(text);
    if (entry == nullptr) {
      planCompiler_.Compile(text);
      entry = planCompiler_.FindPlanByText(text);
    }
    if (entry != nullptr && entry->second) return planEvaluator_.EvalNode(*entry->second, vars);
  }
  // Analyses are cached by exact text, so a repeated formula is split only once.
  const FormulaAnalysis& a = Analizar(text);
  return interpreter_.EvalAnalysis(text, a, vars);
}

// ---- Analysis ------------------------------------------------------------------------------------

const FormulaAnalysis& TEvaluadorFormulas::Analizar(std::string_view text) { return hFormulaPlanCache.Get(text); }

// Returns the hash form of the cached analysis for callers outside the engine.
Value TEvaluadorFormulas::PlanFormula(const Value& textValue) { return Analizar(ValorAString(textValue)).AsHash(); }

// ---- Operands and variables ----------------------------------------------------------------------

const Value* TEvaluadorFormulas::FindConstant(std::string_view text) const {
  const HashPtr* h = hConstantes.HashRef();
  // With no constants, the upper-cased key is never built.
  if (!h || (*h)->empty()) return nullptr;
  std::string key = UpperTrim(text);
  return (*h)->Find(key);
}

Value TEvaluadorFormulas::EsConstante(const Value& text) { return Value(FindConstant(ValorAString(text)) != nullptr); }

Value TEvaluadorFormulas::ValorConstante(const Value& text) {
  const Value* v = FindConstant(ValorAString(text));
  return v ? *v : Value();
}

Value TEvaluadorFormulas::ValorBooleanoCondicion(const Value& text) {
  int w = FormulaSplitter::BooleanWord(ValorAString(text));
  // BooleanWord's -1 (no boolean word) becomes nil.
  return w < 0 ? Value() : Value(w == 1);
}

Value TEvaluadorFormulas::ResolverArgumentoFuncion(const Value& text, const Value& hVariables) {
  return interpreter_.ResolveOperand(ValorAString(text), hVariables.IsHash() ? hVariables : EmptyHash());
}

Value TEvaluadorFormulas::ValorVariable(const Value& name, const Value& hVariables) {
  return interpreter_.ValorVariableText(ValorAString(name), hVariables.IsHash() ? hVariables : EmptyHash());
}

Value TEvaluadorFormulas::ResolveVariableValue(const Value& name, const Value& value, const Value& hVariables) {
  return interpreter_.ResolveVariableText(ValorAString(name), value, hVariables.IsHash() ? hVariables : EmptyHash());
}

Value TEvaluadorFormulas::HashMergeVariables(const Value& base, const Value& overlay) {
  // Base entries whose trimmed, upper-cased name appears in the overlay are dropped, then the
  // overlay is added. Base {"Total":1,"x":2} with overlay {" TOTAL":5} gives {"x":2," TOTAL":5}.
  Value out = Value::NewHash();
  Hash& target = out.AsHash();
  std::unordered_set<std::string> overlayNames;
  if (const HashPtr* o = overlay.HashRef()) {
    for (const auto& entry : **o) overlayNames.insert(UpperTrim(entry.first));
  }
  if (const HashPtr* b = base.HashRef()) {
    target.reserve((*b)->size() + overlayNames.size());
    for (const auto& entry : **b) {
      // The emptiness test skips UpperTrim for every base key when there is no overlay.
      if (overlayNames.empty() || !overlayNames.contains(UpperTrim(entry.first))) target.Put(entry.first, entry.second);
    }
  }
  if (const HashPtr* o = overlay.HashRef()) {
    for (const auto& entry : **o) target.Put(entry.first, entry.second);
  }
  return out;
}

// ---- Errors and text forms -------------------------------------------------------------------------

Value TEvaluadorFormulas::ErrorValue(const Value& message) { return ErrorText(ValorAString(message)); }

Value TEvaluadorFormulas::ErrorText(std::string message) {
  // Every error goes through here, so cLastError always equals the text returned.
  cLastError = message;
  return Value(std::move(message));
}

Value TEvaluadorFormulas::VariableNoEncontrada(const Value& nameValue) {
  std::string name = ValorAString(nameValue);
  // The supported colours are constants, so a VB.COLOR name reaching here is reported as an
  // unsupported constant, not a missing variable.
  if (StartsWith(UpperTrim(name), "VB.COLOR.")) return ErrorText("[Constante VB.Color no soportada: " + name + "]");
  return ErrorText("[Variable no encontrada: " + name + "]");
}

Value TEvaluadorFormulas::ValorATexto(const Value& v) {
  // Nil gives "", logicals give "true" or "false", strings stay as they are, and anything else
  // goes through ValorAString.
  if (v.IsNil()) return Value("");
  if (v.IsLogical()) return Value(v.AsBool() ? "true" : "false");
  if (v.IsString()) return v;
  return Value(ValorAString(v));
}

Value TEvaluadorFormulas::CompararValores(const Value& a, const Value& op, const Value& b) {
  // The operator text is mapped to a comparison kind before the two values are compared.
  return Value(FormulaOperators::Compare(a, FormulaOperators::ComparisonOf(ValorAString(op)), b));
}

// ---- Conditions -----------------------------------------------------------------------------------

Value TEvaluadorFormulas::EvaluarCondicion(const Value& formula, const Value& hVariables) {
  bool invalid = false;
  std::string text = ValorAString(formula);
  bool holds = interpreter_.CondicionText(text, hVariables.IsHash() ? hVariables : EmptyHash(), invalid);
  Value r = Value::NewHash();
  r.Set("lVisible", Value(holds));
  // An invalid condition is reported as invalid whatever holds came back as; a valid one gives ""
  // when it holds.
  r.Set("cMotivo", Value(invalid ? "condicion no valida" : (holds ? "" : "condicion falsa")));
  return r;
}

Value TEvaluadorFormulas::CumpleCondicion(const Value& formula, const Value& hVariables) {
  bool invalid = false;
  // The invalid flag is discarded, so an invalid condition reads like whatever boolean the
  // interpreter returned.
  return Value(
      interpreter_.CondicionText(ValorAString(formula), hVariables.IsHash() ? hVariables : EmptyHash(), invalid));
}

// ---- Engine functions ------------------------------------------------------------------------------

Value TEvaluadorFormulas::EsFuncionInternaMotor(const Value& nameValue) {
  // Names are matched trimmed and upper-cased.
  return Value(EngineFunctions::IsEngineFunction(
      UpperTrim(nameValue.IsString() ? nameValue.AsString() : ValorAString(nameValue))));
}

Value TEvaluadorFormulas::ResolverFuncionInternaMotor(const Value& name, const Value& arguments,
                                                      const Value& hVariables) {
  std::vector<std::string> args;
  // Arguments are passed as texts, unevaluated; a non-array arguments value gives no arguments.
  if (const ArrayPtr* a = arguments.ArrayRef()) {
    for (const Value& v : **a) args.push_back(ValorAString(v));
  }
  return engineFunctions_.Call(UpperTrim(ValorAString(name)), args, hVariables.IsHash() ? hVariables : EmptyHash());
}

// ---- Executable plans and simple accumulator plans ----------------------------------------------------

Value TEvaluadorFormulas::CompileFormulaPlan(const Value& formula) {
  // The text is trimmed and stripped of enclosing parentheses before compiling, so wrapped and
  // unwrapped forms compile to one plan.
  std::string text =
      FormulaSplitter::QuitarParentesisExternos(formula.IsString() ? formula.AsString() : ValorAString(formula));
  // An empty formula evaluates to "" before any plan is consulted; a plan for it would give false.
  return planCompiler_.Compile(text);
}

Value TEvaluadorFormulas::EvaluateFormulaPlan(const Value& plan, const Value& hVariables) {
  // A value that is not a hash is no plan and gives nil without counting a step.
  if (!plan.IsHash()) return Value();
  const Value& vars = hVariables.IsHash() ? hVariables : EmptyHash();
  if (nProfundidad_ > 0) return planEvaluator_.EvaluateFormulaPlanInternal(plan, vars);
  // A plan evaluated from outside is a top-level evaluation, with its own budget and memo.
  BeginEvaluation();
  // Raising the depth makes any EvalText reached from inside the plan a nested step, so it keeps
  // this budget and memo.
  DepthGuard guard(nProfundidad_);
  return EndEvaluation(planEvaluator_.EvaluateFormulaPlanInternal(plan, vars));
}

Value TEvaluadorFormulas::CompileSimpleAccumulatorPlan(const Value& plan) {
  return SimpleAccumulatorPlans::Compile(plan);
}

Value TEvaluadorFormulas::SimpleAccumulatorFalseIsZero(const Value& simplePlan) {
  return Value(SimpleAccumulatorPlans::FalseIsZero(simplePlan));
}

Value TEvaluadorFormulas::EvaluateSimpleAccumulatorCondition(const Value& simplePlan, const Value& hVariables) {
  return Value(accumulatorPlans_.Condition(simplePlan, hVariables.IsHash() ? hVariables : EmptyHash()));
}

Value TEvaluadorFormulas::EvaluateSimpleAccumulatorValue(const Value& simplePlan, const Value& lCondition,
                                                         const Value& hVariables) {
  // Only a true logical counts as holding; nil or any other value selects the false operand.
  const bool holds = lCondition.IsTrue();
  return accumulatorPlans_.Choose(simplePlan, holds, hVariables.IsHash() ? hVariables : EmptyHash());
}

// ---- The function library ---------------------------------------------------------------------------

TFuncFormulas* TEvaluadorFormulas::Biblioteca() {
  Object* raw = oFuncFormulas.ObjectRaw();
  // The dynamic_cast is redone only when the held object changes; the result is null for nil or
  // for a non-TFuncFormulas object.
  if (raw != libRaw_) {
    libRaw_ = raw;
    lib_ = dynamic_cast<TFuncFormulas*>(raw);
  }
  return lib_;
}

namespace {

// A library error text ("[Funcion ... ]") becomes the evaluator's last error as well.
bool IsLibraryError(const Value& result) {
  if (!result.IsString()) return false;
  const std::string& s = result.AsString();
  // "[funcion ]" is the shortest text that passes (10 characters). The prefix is matched without
  // regard to case, and the text must end in "]".
  return s.size() >= 10 && s.back() == ']' && StartsWithIgnoreCase(s, 0, "[funcion ");
}

// The library's answer for either form of arguments. A name without a slot is no library
// function: the library answers it by name, and the arguments do not matter to that answer.
template <typename Values>
Value RunLibrary(TFuncFormulas& lib, const std::string& name, Values values, int slot) {
  // A slot of 0 or more calls by slot with the values; otherwise the call is by name with no
  // arguments.
  return slot >= 0 ? lib.EjecutarSlot(slot, values) : lib.Ejecutar(std::string_view(name), std::span<const Value>());
}

}  // namespace

template <typename Values>
Value TEvaluadorFormulas::CallLibrary(const std::string& name, Values values, int slot) {
  TFuncFormulas* lib = Biblioteca();
  // Without a library every call fails with this error, which is also recorded as the last error.
  if (!lib) return ErrorText("[Funcion no implementada: " + name + "]");
  try {
    Value result = RunLibrary(*lib, name, values, slot);
    // Library error texts are returned unchanged but are recorded as the evaluator's last error
    // too.
    if (IsLibraryError(result)) return ErrorText(result.AsString());
    return result;
  } catch (const RuntimeError&) {
    // A RuntimeError raised inside the library becomes an error value, so it does not reach the
    // caller.
    return ErrorText("[Funcion " + name + " no valida]");
  }
}

// The explicit instantiations let the other parts link against a template whose body lives only in
// this file.
template Value TEvaluadorFormulas::CallLibrary(const std::string&, std::span<const Value>, int);
template Value TEvaluadorFormulas::CallLibrary(const std::string&, std::span<const Value* const>, int);
}  // namespace nv
