/*
 * Holds the state that one report execution shares with its layout objects and formula evaluator:
 * data connector, options, a stack of local variable frames, page and record position, accumulator
 * totals, table continuations, warnings and discards. A context comes from New or Init; Create
 * then returns null unless both a connector and an evaluator are set, and otherwise loads the
 * run's options. Record and page calls move the position, and each evaluation method first pushes
 * that position to the evaluator through SincronizarEstadoEvaluador. The variable set a formula
 * sees is built lazily from the connector, data-variable changes, user variables, accumulator
 * totals and frames, and is cached until a state it depends on changes.
 */
#include "run/TContextoEjecucion.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Accessors.h"
#include "Hash.h"
#include "Runtime.h"
#include "run/FuenteVariables.h"
#include "run/RunWarning.h"
#include "formula/TEvaluadorFormulas.h"

namespace nv {

namespace {

// ---- Small helpers -------------------------------------------------------------------------------


// The integer part of a caller's number argument (nil and texts without a number give 0).
int64_t IntegerPart(const Value& v) { return ValorAEntero(v); }

// The integer part of an option that must be a number; another kind counts as absent.
int64_t NumberOption(const Value& options, std::string_view key, int64_t def) {
  // Any non-number, a numeric text included, gives def; a number is cut to its integer part by
  // ValorAEntero.
  Value v = HGet(options, key);
  if (!v.IsNumber()) return def;
  return ValorAEntero(v);
}

// The name without its leading blanks (space, tab, CR, LF) and trailing spaces.
std::string_view TrimmedName(std::string_view key) {
  // Leading blanks may be space, tab, CR or LF, but trailing ones only spaces: a name preceded by
  // a tab and followed by a space trims to the bare name, while a name followed by a tab keeps the
  // tab.
  size_t start = 0;
  while (start < key.size() &&
         (key[start] == ' ' || key[start] == '\t' || key[start] == '\r' || key[start] == '\n')) {
    ++start;
  }
  size_t end = key.size();
  while (end > start && key[end - 1] == ' ') --end;
  return key.substr(start, end - start);
}

// ASCII only: bytes outside a to z, accented letters included, compare unchanged.
char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// True when text, upper-cased, equals upper (already upper-cased); the sizes are equal.
bool EqualsUpperCased(std::string_view text, std::string_view upper) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (UpperAscii(text[i]) != upper[i]) return false;
  }
  return true;
}

// The trimmed, upper-cased form under which variable names are compared when frames overlay them.
void NormalizeNameInto(std::string_view key, std::string& out) {
  // Callers pass a reused buffer as out, so a whole set of names can be normalised without a new
  // string per key.
  out.assign(TrimmedName(key));
  for (char& c : out) c = UpperAscii(c);
}

Value NewCopy(const Value& source) {
  // Copying the table keeps the order and every stored hash, so no key is hashed again.
  if (const HashPtr* h = source.HashRef()) return Value(std::make_shared<Hash>(**h));
  // A non-hash source gives a new empty hash, so callers can always write into the result.
  return Value::NewHash();
}

// A list word matches when it equals the judged text or begins with it.
bool MatchesWord(const std::string& text, std::initializer_list<std::string_view> words) {
  for (std::string_view word : words) {
    // Each word is cut to the text's length, so the text only needs to be a prefix: "T" and "VERD"
    // match true and "N" matches false, while "10" matches nothing because "1" is shorter than it.
    if (word.substr(0, text.size()) == text) return true;
  }
  return false;
}

// Truth of an accumulator condition evaluated through a general plan.
bool ConditionOutcome(const Value& result) {
  // A logical answers directly; otherwise the trimmed, upper-cased text is tried against the true
  // words first, then against the false ones.
  if (result.IsLogical()) return result.AsBool();
  std::string text = Upper(AllTrim(ValorAString(result)));
  if (!text.empty()) {
    if (MatchesWord(text, {".T.", "TRUE", "VERDADERO", "SI", "YES", "1"})) return true;
    if (MatchesWord(text, {".F.", "FALSE", "FALSO", "NO", "0"})) return false;
  }
  // Anything the word lists do not decide, an empty text included, is judged by IsEmpty: a
  // non-empty result counts as true.
  return !IsEmpty(result);
}

// Runs the restoring step when the evaluation block is left, also by a runtime error.
template <typename F>
class FinalStep {
 public:
  explicit FinalStep(F f) : f_(std::move(f)) {}
  // The destructor runs f also when a RuntimeError unwinds the enclosing block.
  ~FinalStep() { f_(); }
  FinalStep(const FinalStep&) = delete;
  FinalStep& operator=(const FinalStep&) = delete;

 private:
  F f_;
};

}  // namespace

// ---- Construction ---------------------------------------------------------------------------------

bool TContextoEjecucion::RespondsTo(std::string_view name) const {
  // These are the names accepted for dynamic dispatch, covering the fields and methods of the
  // context; any other name is passed on to Object.
  return NameIn(name, {"oConectorDatos",
                       "oEvaluador",
                       "aAvisos",
                       "aDescartados",
                       "hOpciones",
                       "aVariablesLocales",
                       "hAcumuladores",
                       "hAccumulatorFormulaPlans",
                       "aAccumulatorRuntimePlans",
                       "hVariablesCache",
                       "hDataVarRuntimeCache",
                       "nDataVarChangeCursor",
                       "nDataVarActiveIndex",
                       "nDataVarChangesCount",
                       "lDataVarChangesOrdered",
                       "nPaginaActual",
                       "nTotalPaginas",
                       "nIndiceRegistro",
                       "nTotalRegistros",
                       "hRegistroAnterior",
                       "hRegistroSiguiente",
                       "lEvaluatorStateSynchronized",
                       "nUltimoRegistroConsumido",
                       "hContinuacionesTabla",
                       "cErrorCriticoComposicion",
                       "lCreated",
                       "lCancelado",
                       "oCacheImagenes",
                       "New",
                       "Init",
                       "Create",
                       "SetConectorDatos",
                       "SetEvaluador",
                       "SetOpciones",
                       "GetVariables",
                       "GetData",
                       "PushVariablesLocales",
                       "PopVariablesLocales",
                       "SetEstadoPagina",
                       "PushRegistroDetalle",
                       "PopRegistroDetalle",
                       "EntrarRegistroEtiqueta",
                       "ResetAcumuladores",
                       "GetAcumuladores",
                       "MarcarRegistroDetalleConsumido",
                       "GetRegistrosDetalleConsumidosRuntime",
                       "GetContinuacionTabla",
                       "SetContinuacionTabla",
                       "ClearContinuacionTabla",
                       "GetContinuacionesTabla",
                       "ResetAcumuladoresSeleccionados",
                       "AcumularDetalle",
                       "EvaluarTexto",
                       "EvaluarFormula",
                       "EvaluarFormulaConEstado",
                       "CompilarPlanFormula",
                       "EvaluarPlanFormula",
                       "EvaluarPlanFormulaConEstado",
                       "CumpleCondicion",
                       "CumpleCondicionConEstado",
                       "EvaluarCondicion",
                       "EvaluarCondicionConEstado",
                       "SetErrorCriticoComposicion",
                       "HasErrorCriticoComposicion",
                       "GetErrorCriticoComposicion",
                       "CapaActiva",
                       "DescartarObjeto",
                       "AddAviso",
                       "GetAvisos",
                       "GetDescartados",
                       "GetOpciones",
                       "GetModoEjecucion",
                       "EsModoDisenador",
                       "TieneProgreso",
                       "InformarRegistroExaminado",
                       "InformarPaginaGenerada",
                       "ResetEstadoEjecucion",
                       "SincronizarEstadoEvaluador",
                       "VariablesConector",
                       "VariablesDataVarRuntime",
                       "ResetDataVarRuntimeCache",
                       "DataConector",
                       "InvalidarVariables",
                       "PrepareAccumulatorRuntimePlans"}) ||
         Object::RespondsTo(name);
}

std::shared_ptr<TContextoEjecucion> TContextoEjecucion::Self() {
  // shared_from_this needs the context to be owned by a shared_ptr, as New ensures; the chainable
  // setters return this pointer.
  return std::static_pointer_cast<TContextoEjecucion>(shared_from_this());
}

std::shared_ptr<TContextoEjecucion> TContextoEjecucion::New(const Value& oConectorDatos, const Value& oEvaluador,
                                                             const Value& hOpciones) {
  auto context = std::make_shared<TContextoEjecucion>();
  // The context that New returns still has lCreated false until Create succeeds.
  context->Init(oConectorDatos, oEvaluador, hOpciones);
  return context;
}

// Every evaluation tests this cached pointer before use, so it must be refreshed whenever
// oEvaluador changes.
void TContextoEjecucion::RefreshEvaluator() { evaluator_ = oEvaluador.As<TEvaluadorFormulas>(); }

void TContextoEjecucion::RefreshConector() {
  // Each pointer is set only when the connector answers the matching method name, so
  // VariablesConector and DataConector can fall back to an empty hash without asking it.
  variablesConector_ = nv::RespondsTo(oConectorDatos, "GetVariables") ? oConectorDatos.As<FuenteVariables>() : nullptr;
  datosConector_ = nv::RespondsTo(oConectorDatos, "GetData") ? oConectorDatos.As<FuenteVariables>() : nullptr;
}

std::shared_ptr<TContextoEjecucion> TContextoEjecucion::Init(const Value& conector, const Value& evaluador,
                                                              const Value& opciones) {
  Reset(conector, evaluador, opciones);
  return Self();
}

void TContextoEjecucion::Reset(const Value& conector, const Value& evaluador, const Value& opciones) {
  // The members are assigned before the Refresh calls, because those calls read them.
  oConectorDatos = conector;
  oEvaluador = evaluador;
  RefreshConector();
  RefreshEvaluator();
  // Options that are not a hash become an empty hash, so every later HGet on hOpciones reads from
  // a hash.
  hOpciones = opciones.IsHash() ? opciones : Value::NewHash();
  aAvisos = Value::NewArray();
  aDescartados = Value::NewArray();
  lObjetosNoCargadosAnotados = false;
  cObjetoEnComposicion.clear();
  avisosPerdida_.clear();
  aVariablesLocales = Value::NewArray();
  aAccumulatorRuntimePlans.clear();
  hAcumuladores = Value::NewHash();
  hAccumulatorFormulaPlans = Value::NewHash();
  hContinuacionesTabla = Value::NewHash();
  cErrorCriticoComposicion.clear();
  lCancelado = false;
  oCacheImagenes = Value();
  hVariablesCache = Value();
  lEvaluatorStateSynchronized = false;
  // Both resets run after hOpciones is set; ResetEstadoEjecucion also clears the synchronized
  // flag, so the next evaluation resends the page and record state.
  ResetDataVarRuntimeCache();
  ResetEstadoEjecucion();
  // A reset context must go through Create again before a run.
  lCreated = false;
}

std::shared_ptr<TContextoEjecucion> TContextoEjecucion::Create() {
  // Both a connector and an evaluator are required; otherwise the context is left as it was and
  // null is returned.
  if (oConectorDatos.IsNil() || oEvaluador.IsNil()) return nullptr;
  // The evaluator receives the options before any plan is compiled or any state is sent.
  if (evaluator_ != nullptr) evaluator_->SetOpciones(hOpciones);
  aAvisos = Value::NewArray();
  aDescartados = Value::NewArray();
  lObjetosNoCargadosAnotados = false;
  cObjetoEnComposicion.clear();
  avisosPerdida_.clear();
  aVariablesLocales = Value::NewArray();
  Value iniciales = HGet(hOpciones, "hAcumuladoresIniciales");
  // The host's own hash is kept, so the host sees the running values.
  hAcumuladores = iniciales.IsHash() ? iniciales : Value::NewHash();
  Value continuaciones = HGet(hOpciones, "hContinuacionesTabla");
  // Continuations are cloned, unlike the accumulators, so SetContinuacionTabla never writes into
  // the caller's hash.
  hContinuacionesTabla = continuaciones.IsHash() ? continuaciones.Clone() : Value::NewHash();
  cErrorCriticoComposicion.clear();
  lCancelado = false;
  oCacheImagenes = Value();
  nIndiceRegistro = -1;
  nTotalRegistros = 0;
  hRegistroAnterior = Value::NewHash();
  hRegistroSiguiente = Value::NewHash();
  nUltimoRegistroConsumido = -1;
  // The variable set is dropped before the page state is sent, since the record state was just
  // reset.
  InvalidarVariables();
  // SetEstadoPagina also synchronizes the evaluator, which therefore starts with the runtime page
  // numbers from the options (1 of 1 by default) and no current record.
  SetEstadoPagina(Value::Int(NumberOption(hOpciones, "nPaginaActualRuntime", 1)),
                  Value::Int(NumberOption(hOpciones, "nTotalPaginasRuntime", 1)));
  // Accumulator plans depend on the evaluator and on hAcumVars in the options, so they are
  // prepared here, after both are in place.
  PrepareAccumulatorRuntimePlans();
  nConditionEvaluations_ = 0;
  lCreated = true;
  return Self();
}

Value TContextoEjecucion::End() {
  // Resetting with a nil connector, evaluator and options leaves empty hashes and arrays.
  Reset(Value(), Value(), Value());
  // Dropping the kept state hash makes the next synchronization build a fresh one.
  syncState_ = Value();
  return Value();
}

std::shared_ptr<TContextoEjecucion> TContextoEjecucion::SetConectorDatos(const Value& conector) {
  oConectorDatos = conector;
  // RefreshConector picks up the new connector's methods, and the cached variable set is dropped
  // because it came from the old connector.
  RefreshConector();
  InvalidarVariables();
  return Self();
}

std::shared_ptr<TContextoEjecucion> TContextoEjecucion::SetEvaluador(const Value& evaluador) {
  oEvaluador = evaluador;
  RefreshEvaluator();
  // Compiled plans belong to the old evaluator, so both plan caches are dropped. Runtime plans are
  // rebuilt only by Create or PrepareAccumulatorRuntimePlans, and AcumularDetalle adds nothing
  // until then.
  hAccumulatorFormulaPlans = Value::NewHash();
  aAccumulatorRuntimePlans.clear();
  // The new evaluator has not yet received the page and record state.
  lEvaluatorStateSynchronized = false;
  if (evaluator_ != nullptr) evaluator_->SetOpciones(hOpciones);
  InvalidarVariables();
  return Self();
}

std::shared_ptr<TContextoEjecucion> TContextoEjecucion::SetOpciones(const Value& opciones) {
  hOpciones = opciones.IsHash() ? opciones : Value::NewHash();
  // Runtime plans read hAcumVars from the options, so they are cleared; compiled plans, keyed by
  // formula text, stay valid for the same evaluator.
  aAccumulatorRuntimePlans.clear();
  lEvaluatorStateSynchronized = false;
  if (evaluator_ != nullptr) evaluator_->SetOpciones(hOpciones);
  InvalidarVariables();
  return Self();
}

// ---- Variables --------------------------------------------------------------------------------------

Value TContextoEjecucion::VariablesConector() {
  if (variablesConector_ != nullptr) {
    // The connector's hash itself is returned; BuildBaseVariables copies it before merging
    // anything into it.
    Value vars = variablesConector_->GetVariables();
    // A connector answering with a non-hash gives an empty set.
    if (vars.IsHash()) return vars;
  }
  return Value::NewHash();
}

Value TContextoEjecucion::DataConector() {
  if (datosConector_ != nullptr) {
    Value data = datosConector_->GetData();
    if (data.IsHash()) return data;
  }
  return Value::NewHash();
}

Value TContextoEjecucion::GetData() { return DataConector(); }

Value TContextoEjecucion::HashMerge(const Value& a, const Value& b) {
  // Entries of b are put by exact key over a copy of a, so a key differing only in case or blanks
  // is added as a second entry, unlike in HashMergeVariables.
  Value result = NewCopy(a);
  if (const HashPtr* h = b.HashRef()) {
    Hash& target = result.AsHash();
    for (const auto& entry : **h) target.Put(entry.first, entry.second);
  }
  return result;
}

Value TContextoEjecucion::HashMergeVariables(const Value& base, const Value& overlay) {
  const HashPtr* over = overlay.HashRef();
  // With no overlay entries, the result is a plain copy of the base.
  if (over == nullptr || (*over)->empty()) return NewCopy(base);
  std::vector<std::string> normalized;
  normalized.reserve((*over)->size());
  std::unordered_set<std::string_view> names;
  names.reserve((*over)->size() * 2);
  for (const auto& entry : **over) {
    normalized.emplace_back();
    NormalizeNameInto(entry.first, normalized.back());
  }
  // The views in names point into normalized, which is complete before any view is taken and does
  // not grow afterwards, so the views stay valid.
  for (const std::string& name : normalized) names.insert(name);

  // Example: base {"Nombre": 1, "X": 2} with overlay {" NOMBRE": 3} gives {"X": 2, " NOMBRE": 3}.
  // The base entry whose normalised name matches is dropped, and the overlay key is kept as
  // written, at the end.
  Value result = Value::NewHash();
  Hash& target = result.AsHash();
  if (const HashPtr* b = base.HashRef()) {
    target.reserve((*b)->size() + (*over)->size());
    std::string buffer;
    for (const auto& entry : **b) {
      NormalizeNameInto(entry.first, buffer);
      if (names.count(buffer) == 0) target.Put(entry.first, entry.second);
    }
  }
  for (const auto& entry : **over) target.Put(entry.first, entry.second);
  return result;
}

namespace {

// True when two variable names are the same under the trimmed, upper-cased comparison of frames.
bool SameVariableName(std::string_view a, std::string_view b) {
  // This uses the same trimming and ASCII upper-casing as NormalizeNameInto, but compares without
  // building strings.
  a = TrimmedName(a);
  b = TrimmedName(b);
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  }
  return true;
}

// The usual case of a record frame: the set ends with the frame's own keys, exactly and in the
// frame's order (the connector's variables start with the first record), and no earlier key of
// the set matches one of them. Removing the matched keys and appending the frame then gives the
// same keys in the same order, so the values are replaced in place. False when the case does not
// hold; the set is then unchanged.
bool ReplaceFrameTail(Hash& target, const Hash& frame) {
  const size_t k = frame.size();
  const size_t n = target.size();
  // A frame with more keys than the set cannot be the set's tail.
  if (k > n) return false;
  const size_t start = n - k;
  // The tail must match byte for byte and in order; a key that differs only in case or blanks
  // makes the caller fall back to the general merge.
  for (size_t j = 0; j < k; ++j) {
    if (target.nth(start + j)->first != frame.nth(j)->first) return false;
  }
  // An earlier key matching a frame key under the loose comparison would have to be removed, which
  // an in-place replacement cannot do.
  for (size_t i = 0; i < start; ++i) {
    const std::string_view key = target.nth(i)->first;
    for (size_t j = 0; j < k; ++j) {
      if (SameVariableName(key, frame.nth(j)->first)) return false;
    }
  }
  // Example: for a set with keys X, A, B and a frame with keys A, B, the last two keys match and X
  // matches neither, so only the values of A and B are overwritten.
  for (size_t j = 0; j < k; ++j) target.nth(start + j).value() = frame.nth(j)->second;
  return true;
}

// HashMergeVariables applied in place to a set this context owns: the entries whose names an
// overlay key matches are removed, then the overlay entries are appended, which gives the same
// keys in the same order without copying the whole set for every frame.
void MergeVariablesInto(Value& set, const Value& overlay) {
  const HashPtr* over = overlay.HashRef();
  // A missing or empty overlay leaves the set unchanged.
  if (over == nullptr || (*over)->empty()) return;
  constexpr size_t kTailLimit = 16;
  // The tail check compares every earlier key with each frame key, so it is tried only for frames
  // of up to 16 keys.
  if ((*over)->size() <= kTailLimit && ReplaceFrameTail(set.AsHash(), **over)) return;
  std::vector<std::string> normalized;
  normalized.reserve((*over)->size());
  for (const auto& entry : **over) {
    normalized.emplace_back();
    NormalizeNameInto(entry.first, normalized.back());
  }
  // A record or a frame has a few fields, compared in place against each key of the set without
  // building its normalised form; many fields get a set of normalised names.
  constexpr size_t kListLimit = 16;
  std::unordered_set<std::string_view> names;
  if (normalized.size() > kListLimit) names.insert(normalized.begin(), normalized.end());
  std::string buffer;
  auto isOverlaid = [&](std::string_view key) {
    if (normalized.size() > kListLimit) {
      NormalizeNameInto(key, buffer);
      return names.count(buffer) != 0;
    }
    const std::string_view trimmed = TrimmedName(key);
    for (const std::string& name : normalized) {
      if (name.size() == trimmed.size() && EqualsUpperCased(trimmed, name)) return true;
    }
    return false;
  };

  Hash& target = set.AsHash();
  std::vector<std::string> matched;
  for (const auto& entry : target) {
    // Matching keys are collected first and erased afterwards, since erasing while walking the
    // hash would shift the entries being walked.
    if (isOverlaid(entry.first)) matched.push_back(entry.first);
  }
  // Removing from an ordered hash shifts the later entries; past a few matches one copy is cheaper.
  if (matched.size() > 8) {
    // This fallback gives the same keys in the same order as the erase-and-append path below.
    set = TContextoEjecucion::HashMergeVariables(set, overlay);
    return;
  }
  // Erasing keeps the order of the remaining entries, and the overlay entries then follow them in
  // the overlay's order.
  for (const std::string& key : matched) target.Erase(key);
  target.reserve(target.size() + (*over)->size());  // one regrowth for the whole frame
  for (const auto& entry : **over) target.Put(entry.first, entry.second);
}

}  // namespace

Value TContextoEjecucion::ResetDataVarRuntimeCache() {
  // A count of -1 and a nil order flag make the next VariablesDataVarRuntime call recount the
  // change list and check its order again.
  hDataVarRuntimeCache = Value::NewHash();
  nDataVarChangeCursor = 0;
  nDataVarActiveIndex = -1;
  nDataVarChangesCount = -1;
  lDataVarChangesOrdered = Value();
  return Value();
}

namespace {

int64_t ChangeIndex(const Value& change) {
  Value index = HGet(change, "nIndiceDetalle");
  // A change without a numeric nIndiceDetalle counts as index 0, so it applies from the first
  // record on.
  return index.IsNumber() ? ValorAEntero(index) : 0;
}

void ApplyChange(const Value& change, Hash& target) {
  Value variables = HGet(change, "hVariables");
  if (const HashPtr* h = variables.HashRef()) {
    // Later changes put their variables over earlier ones by exact key.
    for (const auto& entry : **h) target.Put(entry.first, entry.second);
  }
}

}  // namespace

Value TContextoEjecucion::VariablesDataVarRuntime() {
  // Each change is a hash giving the record index it takes effect from and the variables it sets.
  // The result holds every variable set by changes up to the target record.
  Value changes = HGet(hOpciones, "aDataVarChangesRuntime");
  if (!changes.IsArray()) return Value::NewHash();
  const Array& list = changes.AsArray();
  const int64_t count = static_cast<int64_t>(list.size());

  int64_t target;
  // The target record is the one being composed, else the last consumed record, else the options'
  // nRegistroBase (at least 0).
  if (nIndiceRegistro >= 0) {
    target = nIndiceRegistro;
  } else if (nUltimoRegistroConsumido >= 0) {
    target = nUltimoRegistroConsumido;
  } else {
    target = std::max<int64_t>(0, NumberOption(hOpciones, "nRegistroBase", 0));
  }

  // A change list of a different length is taken as a new list, and the whole cache is rebuilt.
  if (count != nDataVarChangesCount) {
    ResetDataVarRuntimeCache();
    nDataVarChangesCount = count;
  }
  if (!lDataVarChangesOrdered.IsLogical()) {
    // The list counts as ordered when the hash entries have non-decreasing indexes; entries that
    // are not hashes are skipped.
    bool ordered = true;
    bool havePrevious = false;
    int64_t previous = 0;
    for (const Value& change : list) {
      if (!change.IsHash()) continue;
      int64_t index = ChangeIndex(change);
      if (havePrevious && index < previous) {
        ordered = false;
        break;
      }
      previous = index;
      havePrevious = true;
    }
    // The order result is kept until the list's length changes.
    lDataVarChangesOrdered = Value(ordered);
  }

  if (lDataVarChangesOrdered.AsBool()) {
    // Records usually advance, so only the changes not yet applied are looked at; moving back
    // starts over from the first change.
    if (target < nDataVarActiveIndex) {
      hDataVarRuntimeCache = Value::NewHash();
      nDataVarChangeCursor = 0;
    }
    Hash& cache = hDataVarRuntimeCache.AsHash();
    // Example: with changes at indexes 0, 5 and 10 and a target of 6, the first two changes are
    // applied and the cursor is left on the third. A later target of 12 then applies only the
    // third, while a target of 3 rebuilds the cache from the first change.
    while (nDataVarChangeCursor < count) {
      const Value& change = list[static_cast<size_t>(nDataVarChangeCursor)];
      if (change.IsHash()) {
        // The first change past the target stops the walk, and the cursor stays on it for a later,
        // higher target.
        if (ChangeIndex(change) > target) break;
        ApplyChange(change, cache);
      }
      ++nDataVarChangeCursor;
    }
  } else {
    // An unordered list is rebuilt on every call from the changes at or before the target, in list
    // order. So for one variable, the later list entry wins even when its index is lower.
    hDataVarRuntimeCache = Value::NewHash();
    Hash& cache = hDataVarRuntimeCache.AsHash();
    for (const Value& change : list) {
      if (change.IsHash() && ChangeIndex(change) <= target) ApplyChange(change, cache);
    }
  }
  // The target is kept so that a later call with a lower target knows to start over.
  nDataVarActiveIndex = target;
  // The cache hash itself is returned, and callers only read from it.
  return hDataVarRuntimeCache;
}

Value TContextoEjecucion::InvalidarVariables() {
  // Both the context's variable set and the evaluator's resolved-variable cache are dropped, since
  // either could hold values from the old state.
  hVariablesCache = Value();
  if (evaluator_ != nullptr) evaluator_->ClearResolvedVariableCache();
  return Value();
}

Value TContextoEjecucion::BuildBaseVariables() {
  // The set is a copy, so the merges below never change the connector's own hash.
  Value set = NewCopy(VariablesConector());
  // Without a change list there is nothing to overlay, and no empty hash is built for it.
  const HashPtr* options = hOpciones.HashRef();
  const Value* changes = options != nullptr ? (*options)->Find("aDataVarChangesRuntime") : nullptr;
  if (changes != nullptr && changes->IsArray()) {
    Value runtime = VariablesDataVarRuntime();
    // The change overlay replaces connector variables that have the same normalised name.
    if (runtime.Len() > 0) MergeVariablesInto(set, runtime);
  }
  Value userVars = HGet(hOpciones, "hUserVars");
  if (const HashPtr* defs = userVars.HashRef()) {
    Hash& target = set.AsHash();
    for (const auto& entry : **defs) {
      if (!entry.second.IsHash()) continue;
      // User variables enter here only as VAR.<name> holding their unevaluated formula text;
      // BuildVariables evaluates them under their own names.
      target.Put("VAR." + entry.first, Value(ValorAString(HGet(entry.second, "formula"))));
    }
  }
  return set;
}

Value TContextoEjecucion::BuildVariables() {
  Value set = BuildBaseVariables();
  Value userVars = HGet(hOpciones, "hUserVars");
  Value acumVars = HGet(hOpciones, "hAcumVars");
  if (const HashPtr* defs = acumVars.HashRef()) {
    Hash& target = set.AsHash();
    for (const auto& entry : **defs) {
      if (!entry.second.IsHash()) continue;
      std::string key = "SUM." + entry.first;
      // Each defined accumulator appears as SUM.<name>, with its running total read by exact key,
      // or 0 before the first addition.
      target.Put(key, HashGetExact(hAcumuladores, key, Value::Int(0)));
    }
  }
  // Frames are merged oldest first, so when several frames set the same name, the innermost frame
  // wins.
  for (const Value& frame : aVariablesLocales.AsArray()) MergeVariablesInto(set, frame);

  if (evaluator_ != nullptr) {
    if (const HashPtr* defs = userVars.HashRef()) {
      Hash& target = set.AsHash();
      for (const auto& entry : **defs) {
        // A user variable whose name the set already holds by exact key (a connector variable or a
        // frame field, say) is not overwritten. Each formula is evaluated against the set as built
        // so far, which includes the user variables put before it in definition order.
        if (!entry.second.IsHash() || target.Find(entry.first) != nullptr) continue;
        Value formula = Value(ValorAString(HGet(entry.second, "formula")));
        // A blank formula gives an empty text without calling the evaluator.
        Value value = AllTrim(formula.AsString()).empty() ? Value("") : evaluator_->EvaluarFormula(formula, set);
        target.Put(entry.first, value);
      }
    }
  }
  return set;
}

Value TContextoEjecucion::GetVariables() {
  // The set is built once and reused until InvalidarVariables drops it; the cached hash itself is
  // returned.
  if (!hVariablesCache.IsHash()) hVariablesCache = BuildVariables();
  return hVariablesCache;
}

Value TContextoEjecucion::PushVariablesLocales(const Value& hFrame) {
  // A non-hash frame is pushed as an empty hash, so every push still has a frame for its matching
  // pop.
  aVariablesLocales.Append(hFrame.IsHash() ? hFrame : Value::NewHash());
  InvalidarVariables();
  return Value();
}

Value TContextoEjecucion::PopVariablesLocales() {
  Array& frames = aVariablesLocales.AsArray();
  // Popping with no frames does nothing and keeps the cache.
  if (!frames.empty()) {
    frames.pop_back();
    InvalidarVariables();
  }
  return Value();
}

// ---- Page and record state ------------------------------------------------------------------------

Value TContextoEjecucion::ResetEstadoEjecucion() {
  // This sets page 1 of 1, no current record and nothing consumed; the variable cache and the
  // frames are left as they are.
  nPaginaActual = 1;
  nTotalPaginas = 1;
  nIndiceRegistro = -1;
  nTotalRegistros = 0;
  hRegistroAnterior = Value::NewHash();
  hRegistroSiguiente = Value::NewHash();
  lEvaluatorStateSynchronized = false;
  nUltimoRegistroConsumido = -1;
  return Value();
}

std::shared_ptr<TContextoEjecucion> TContextoEjecucion::SetEstadoPagina(const Value& nPagina, const Value& nTotal) {
  // Page numbers are at least 1: a nil total means 1, and any other value is cut to its integer
  // part first, so 0 or a negative also becomes 1.
  nPaginaActual = std::max<int64_t>(1, IntegerPart(nPagina));
  nTotalPaginas = nTotal.IsNil() ? 1 : std::max<int64_t>(1, IntegerPart(nTotal));
  lEvaluatorStateSynchronized = false;
  InvalidarVariables();
  // The evaluator is updated at once rather than at the next evaluation.
  SincronizarEstadoEvaluador();
  return Self();
}

Value TContextoEjecucion::PushRegistroDetalle(const Value& hRegistro, const Value& nIndice, const Value& nTotal,
                                              const Value& hAnterior, const Value& hSiguiente) {
  // The record index and total are clamped to 0 or more, and a missing previous or next record
  // becomes an empty hash.
  nIndiceRegistro = std::max<int64_t>(0, IntegerPart(nIndice));
  nTotalRegistros = std::max<int64_t>(0, IntegerPart(nTotal));
  hRegistroAnterior = hAnterior.IsHash() ? hAnterior : Value::NewHash();
  hRegistroSiguiente = hSiguiente.IsHash() ? hSiguiente : Value::NewHash();
  lEvaluatorStateSynchronized = false;
  // The record's fields become the top variable frame, which PopRegistroDetalle removes.
  PushVariablesLocales(hRegistro);
  SincronizarEstadoEvaluador();
  return Value();
}

Value TContextoEjecucion::EntrarRegistroEtiqueta(int64_t nPagina, int64_t nTotalPaginasRun, const Value& hRegistro,
                                                  int64_t nIndice, int64_t nTotal, const Value& hAnterior,
                                                  const Value& hSiguiente) {
  // Page and record state are set together so that one synchronization covers both, where
  // SetEstadoPagina followed by PushRegistroDetalle would send the state twice.
  nPaginaActual = std::max<int64_t>(1, nPagina);
  nTotalPaginas = std::max<int64_t>(1, nTotalPaginasRun);
  nIndiceRegistro = std::max<int64_t>(0, nIndice);
  nTotalRegistros = std::max<int64_t>(0, nTotal);
  hRegistroAnterior = hAnterior.IsHash() ? hAnterior : Value::NewHash();
  hRegistroSiguiente = hSiguiente.IsHash() ? hSiguiente : Value::NewHash();
  lEvaluatorStateSynchronized = false;
  PushVariablesLocales(hRegistro);  // also drops the variable set, as SetEstadoPagina does
  SincronizarEstadoEvaluador();
  return Value();
}

Value TContextoEjecucion::PopRegistroDetalle() {
  // This removes the top frame, whichever frame was pushed last.
  PopVariablesLocales();
  nIndiceRegistro = -1;
  nTotalRegistros = 0;
  hRegistroAnterior = Value::NewHash();
  hRegistroSiguiente = Value::NewHash();
  // The evaluator is not told here; the next evaluation sends the cleared record state.
  lEvaluatorStateSynchronized = false;
  return Value();
}

Value TContextoEjecucion::SincronizarEstadoEvaluador(const Value& hEstado) {
  if (evaluator_ == nullptr) return Value();
  const bool override = hEstado.IsHash();
  // Without an override, the state is sent only once until something changes it.
  if (!override && lEvaluatorStateSynchronized) return Value();
  // Sent twice per label in label runs, so the state is filled by position into the last one sent
  // (when nobody kept it) or into a copied key shape.
  static constexpr std::string_view kKeys[] = {"nPaginaActual",   "nTotalPaginas",     "lTotalPaginasConocido",
                                               "nIndiceRegistro", "nTotalRegistros",   "hRegistroAnterior",
                                               "hRegistroSiguiente", "hPaginacionPorClave"};
  static const Hash shape = Hash::Shape(kKeys, std::size(kKeys));
  // syncState_ is kept so that the next call can refill the same hash in place when nothing else
  // still holds it.
  HashPtr fields = Hash::RefillableOrCopyOfShape(syncState_, shape);
  ShapeFiller put(*fields);
  put("nPaginaActual", Value::Int(nPaginaActual));
  put("nTotalPaginas", Value::Int(nTotalPaginas));
  Value conocido = HGet(hOpciones, "lTotalPaginasConocido");
  // lTotalPaginasConocido defaults to true unless the options give a logical.
  put("lTotalPaginasConocido", Value(conocido.IsLogical() ? conocido.AsBool() : true));
  put("nIndiceRegistro", Value::Int(nIndiceRegistro));
  put("nTotalRegistros", Value::Int(nTotalRegistros));
  put("hRegistroAnterior", hRegistroAnterior);
  put("hRegistroSiguiente", hRegistroSiguiente);
  Value porClave = HGet(hOpciones, "hPaginacionPorClaveRuntime");
  put("hPaginacionPorClave", porClave.IsHash() ? porClave : Value::NewHash());
  Value state(std::move(fields));
  syncState_ = state;
  // The override is merged onto a copy, so syncState_ keeps only the base fields.
  if (override) state = HashMerge(state, hEstado);
  evaluator_->SetEstadoEjecucion(state);
  // After an override the next plain synchronization must send the base state again.
  lEvaluatorStateSynchronized = !override;
  return Value();
}

Value TContextoEjecucion::MarcarRegistroDetalleConsumido(const Value& nIndice) {
  // The highest index is kept, so marking an earlier record never moves the mark back. The
  // variables are dropped because VariablesDataVarRuntime uses this mark when no record is
  // current.
  nUltimoRegistroConsumido = std::max(nUltimoRegistroConsumido, IntegerPart(nIndice));
  InvalidarVariables();
  return Value();
}

Value TContextoEjecucion::GetRegistrosDetalleConsumidosRuntime() {
  int64_t base = std::max<int64_t>(0, NumberOption(hOpciones, "nRegistroBase", 0));
  // The count starts at nRegistroBase: with base 10 and record 14 consumed last, the answer is 5.
  // When nothing from the base onwards has been consumed, the answer is 0.
  if (nUltimoRegistroConsumido >= base) return Value::Int(nUltimoRegistroConsumido - base + 1);
  return Value::Int(0);
}

// ---- Table continuations --------------------------------------------------------------------------

Value TContextoEjecucion::GetContinuacionTabla(const Value& cId) {
  // Entries are keyed by the id's text. The stored hash itself is returned, or a new empty hash
  // when nothing is stored.
  Value stored = HGet(hContinuacionesTabla, ValorAString(cId));
  return stored.IsHash() ? stored : Value::NewHash();
}

std::shared_ptr<TContextoEjecucion> TContextoEjecucion::SetContinuacionTabla(const Value& cId, const Value& nRegistro,
                                                                              const Value& nLinea) {
  Value entry = Value::NewHash();
  // Both positions are whole numbers of 0 or more, and any earlier entry for the id is replaced.
  entry.Set("nRegistro", Value::Int(std::max<int64_t>(0, IntegerPart(nRegistro))));
  entry.Set("nLinea", Value::Int(std::max<int64_t>(0, IntegerPart(nLinea))));
  hContinuacionesTabla.Set(ValorAString(cId), entry);
  return Self();
}

Value TContextoEjecucion::ClearContinuacionTabla(const Value& cId) {
  hContinuacionesTabla.Remove(ValorAString(cId));
  return Value();
}

// A clone is returned, so a caller cannot change the context's continuations.
Value TContextoEjecucion::GetContinuacionesTabla() { return hContinuacionesTabla.Clone(); }

// ---- Accumulators ---------------------------------------------------------------------------------

std::shared_ptr<TContextoEjecucion> TContextoEjecucion::ResetAcumuladores() {
  // A true lOmitirResetInicialAcumuladores skips a single reset: the flag is turned off in the
  // options, so later calls clear the totals.
  if (HGet(hOpciones, "lOmitirResetInicialAcumuladores").IsTrue()) {
    hOpciones.Set("lOmitirResetInicialAcumuladores", Value(false));
    return Self();
  }
  // A new hash replaces the old one, so a hash the host supplied through hAcumuladoresIniciales
  // stops receiving the totals.
  hAcumuladores = Value::NewHash();
  InvalidarVariables();
  return Self();
}

Value TContextoEjecucion::GetAcumuladores() { return hAcumuladores; }

std::shared_ptr<TContextoEjecucion> TContextoEjecucion::ResetAcumuladoresSeleccionados(const Value& aNombres) {
  if (!aNombres.IsArray()) return Self();
  for (const Value& name : aNombres.AsArray()) {
    if (!name.IsString() || name.AsString().empty()) continue;
    const std::string& text = name.AsString();
    // Names are taken with or without the SUM. prefix: "TOTAL" and "SUM.TOTAL" both set SUM.TOTAL
    // to 0, by exact key. Non-texts and empty texts are skipped.
    hAcumuladores.Set(StartsWith(text, "SUM.") ? text : "SUM." + text, Value::Int(0));
  }
  InvalidarVariables();
  return Self();
}

bool TContextoEjecucion::EsAcumulable(const Value& v) {
  // Any number counts, zero included. A text counts only when its trimmed form is non-empty and
  // Val reads it as non-zero, so "0" and "abc" are skipped.
  if (v.IsNumber()) return true;
  if (!v.IsString()) return false;
  std::string text = AllTrim(v.AsString());
  return !text.empty() && Val(text).AsDouble() != 0.0;
}

Value TContextoEjecucion::PrepareAccumulatorRuntimePlans() {
  // One runtime plan is made per accumulator definition that is a hash, in hAcumVars order.
  aAccumulatorRuntimePlans.clear();
  Value definitions = HGet(hOpciones, "hAcumVars");
  const HashPtr* defs = definitions.HashRef();
  if (defs == nullptr) return Value();
  for (const auto& entry : **defs) {
    if (!entry.second.IsHash()) continue;
    std::string key = "SUM." + entry.first;
    std::string formula = ValorAString(HGet(entry.second, "formula"));

    Value plan;
    // Compiled plans are cached by formula text, so accumulators sharing a formula share one
    // compilation.
    if (const Value* cached = hAccumulatorFormulaPlans.AsHash().Find(formula)) {
      plan = *cached;
    } else {
      Value compiled = evaluator_ != nullptr ? evaluator_->CompileFormulaPlan(Value(formula)) : Value();
      if (compiled.IsHash() && ValorAString(HGet(compiled, "tipo")) == "if") {
        // The condition's literal text becomes a key that lets accumulators with the same
        // condition share one evaluation per record.
        compiled.Set("_conditionKey", Value(LiteralText(HGet(compiled, "condition"))));
      }
      // A failed compile is cached as false so it is not retried, and such an accumulator falls
      // back to evaluating its formula text.
      plan = compiled.IsHash() ? compiled : Value(false);
      hAccumulatorFormulaPlans.Set(formula, plan);
    }

    const bool isIfPlan = plan.IsHash() && ValorAString(HGet(plan, "tipo")) == "if";
    std::string conditionKey = isIfPlan ? ValorAString(HGet(plan, "_conditionKey")) : "";
    const bool usePlan = plan.IsHash() && evaluator_ != nullptr;
    const bool isIf = usePlan && isIfPlan;
    // A simple plan is tried only for if plans, and an array result means the faster evaluator
    // path can be used.
    Value simple = isIfPlan && evaluator_ != nullptr ? evaluator_->CompileSimpleAccumulatorPlan(plan) : Value();
    const bool simpleUsable = simple.IsArray();
    // simple is an array only when an evaluator compiled it, so evaluator_ is set whenever this
    // call is reached.
    const bool falseIsZero = simple.IsArray() && evaluator_->SimpleAccumulatorFalseIsZero(simple).IsTrue();

    AccumulatorRuntimePlan& runtimePlan = aAccumulatorRuntimePlans.emplace_back();
    runtimePlan.key = std::move(key);
    runtimePlan.formula = Value(std::move(formula));
    runtimePlan.plan = plan;
    runtimePlan.conditionKey = std::move(conditionKey);
    runtimePlan.isIf = isIf;
    runtimePlan.usePlan = usePlan;
    runtimePlan.simplePlan = std::move(simple);
    runtimePlan.simpleUsable = simpleUsable;
    runtimePlan.falseIsZero = falseIsZero;
  }
  return Value();
}

Value TContextoEjecucion::BuildAccumulationVariables() {
  // Unlike BuildVariables, every stored total is put under its own key whether or not hAcumVars
  // defines it, and user variables stay as unevaluated VAR. texts.
  Value set = BuildBaseVariables();
  if (const HashPtr* values = hAcumuladores.HashRef()) {
    Hash& target = set.AsHash();
    target.reserve(target.size() + (*values)->size());  // one regrowth for all the totals
    for (const auto& entry : **values) target.Put(entry.first, entry.second);
  }
  // Frames come last, so a record field can override a total with the same normalised name.
  for (const Value& frame : aVariablesLocales.AsArray()) MergeVariablesInto(set, frame);
  return set;
}

std::shared_ptr<TContextoEjecucion> TContextoEjecucion::AcumularDetalle() {
  // Without an evaluator, nothing is added.
  if (evaluator_ == nullptr) return Self();
  SincronizarEstadoEvaluador();
  // A cached variable set is reused as it stands; otherwise the accumulation set is built for this
  // call only and is not cached.
  const Value variables = hVariablesCache.IsHash() ? hVariablesCache : BuildAccumulationVariables();
  // One evaluation per distinct condition and record, shared by the accumulators that test it.
  // A template has a handful of conditions, so they are kept in a list.
  std::vector<std::pair<std::string, bool>> conditions;
  auto findCondition = [&conditions](const std::string& conditionKey) {
    return std::find_if(conditions.begin(), conditions.end(),
                        [&conditionKey](const auto& entry) { return entry.first == conditionKey; });
  };
  for (const AccumulatorRuntimePlan& runtimePlan : aAccumulatorRuntimePlans) {
    const std::string& key = runtimePlan.key;
    const Value& formula = runtimePlan.formula;
    const Value& plan = runtimePlan.plan;
    const std::string& conditionKey = runtimePlan.conditionKey;
    const bool isIf = runtimePlan.isIf;
    const bool usePlan = runtimePlan.usePlan;
    const Value& simple = runtimePlan.simplePlan;
    const bool simpleUsable = runtimePlan.simpleUsable;
    const bool falseIsZero = runtimePlan.falseIsZero;

    Value value;
    // Each accumulator takes one of three paths: the simple plan, the compiled general plan, or
    // the formula text when compiling failed.
    if (simpleUsable) {
      bool condition;
      // A simple plan without a condition key is evaluated every time, and its result is not
      // shared.
      auto found = conditionKey.empty() ? conditions.end() : findCondition(conditionKey);
      if (found != conditions.end()) {
        condition = found->second;
      } else {
        condition = evaluator_->EvaluateSimpleAccumulatorCondition(simple, variables).IsTrue();
        ++nConditionEvaluations_;
        if (!conditionKey.empty()) conditions.emplace_back(conditionKey, condition);
      }
      // When a false condition is known to contribute zero, the value is not evaluated at all.
      if (!condition && falseIsZero) continue;
      value = evaluator_->EvaluateSimpleAccumulatorValue(simple, Value(condition), variables);
    } else if (usePlan) {
      if (isIf && !conditionKey.empty()) {
        bool condition;
        auto found = findCondition(conditionKey);
        if (found != conditions.end()) {
          condition = found->second;
        } else {
          // ConditionOutcome turns a non-logical result into true or false by the word lists and
          // by emptiness.
          condition = ConditionOutcome(evaluator_->EvaluateFormulaPlan(HGet(plan, "condition"), variables));
          ++nConditionEvaluations_;
          conditions.emplace_back(conditionKey, condition);
        }
        // Only the branch the condition picks is evaluated.
        value = evaluator_->EvaluateFormulaPlan(HGet(plan, condition ? "true" : "false"), variables);
      } else {
        value = evaluator_->EvaluateFormulaPlan(plan, variables);
      }
    } else {
      value = evaluator_->EvaluarFormula(formula, variables);
    }

    if (!EsAcumulable(value)) continue;
    // An integer number is added as it is; any other value, a non-integer number included, is
    // converted through its text by Val.
    Value addend = value.IsNumber() && value.AsNumber().isInteger ? value : Value(Val(ValorAString(value)));
    Hash& totals = hAcumuladores.AsHash();
    if (Value* slot = totals.Find(key)) {
      // The running total is updated where it stands.
      *slot = OpAdd(slot->IsNumber() ? *slot : ValorANumero(*slot), addend);
    } else {
      // A missing total starts from integer 0.
      totals.Put(key, OpAdd(Value::Int(0), addend));
    }
  }
  // The SUM. variables depend on the totals, so the cached set is dropped.
  InvalidarVariables();
  return Self();
}

// ---- Evaluation -----------------------------------------------------------------------------------

Value TContextoEjecucion::EvaluarTexto(const Value& formula) {
  SincronizarEstadoEvaluador();
  // Without an evaluator, the formula itself is returned as its value.
  if (evaluator_ == nullptr) return formula;
  return evaluator_->EvaluarTexto(formula, GetVariables());
}

Value TContextoEjecucion::EvaluarFormula(const Value& formula) {
  SincronizarEstadoEvaluador();
  if (evaluator_ == nullptr) return formula;
  return evaluator_->Evaluar(formula, GetVariables());
}

uint64_t TContextoEjecucion::PageStateReads() const {
  return evaluator_ != nullptr ? evaluator_->PageStateReads() : 0;
}

Value TContextoEjecucion::EvaluarFormulaConEstado(const Value& formula) {
  return EvaluarPlanFormulaConEstado(Value(), formula);
}

Value TContextoEjecucion::CompilarPlanFormula(const Value& formula) {
  if (evaluator_ == nullptr) return Value();
  return evaluator_->CompileFormulaPlan(formula);
}

Value TContextoEjecucion::EvaluarPlanFormula(const Value& plan, const Value& formula) {
  SincronizarEstadoEvaluador();
  if (evaluator_ == nullptr) return formula;
  Value variables = GetVariables();
  // The evaluator's last error is cleared so that an error check after this call sees only this
  // evaluation's error.
  evaluator_->ResetLastError();
  // A non-hash plan, such as the false left by a failed compile, falls back to the formula text.
  if (plan.IsHash()) return evaluator_->EvaluateFormulaPlan(plan, variables);
  return evaluator_->Evaluar(formula, variables);
}

Value TContextoEjecucion::EvaluarPlanFormulaConEstado(const Value& plan, const Value& formula) {
  // The typed result becomes a hash with the keys valor, lError and cError, for callers that work
  // through Value.
  EstadoFormula status = EvaluarPlanFormulaConEstadoTipado(plan, formula);
  Value result = Value::NewHash();
  Hash& hash = result.AsHash();
  hash.reserve(3);
  hash.Put("valor", std::move(status.valor));
  hash.Put("lError", Value(status.lError));
  hash.Put("cError", Value(std::move(status.cError)));
  return result;
}

TContextoEjecucion::EstadoFormula TContextoEjecucion::EvaluarPlanFormulaConEstadoTipado(const Value& plan,
                                                                                       const Value& formula) {
  EstadoFormula status;
  // Without an evaluator, the formula is its own value and no error is reported.
  if (evaluator_ == nullptr) {
    status.valor = formula;
    return status;
  }
  evaluator_->ResetLastError();
  try {
    status.valor = EvaluarPlanFormula(plan, formula);
    // EsResultadoError judges whether the value stands for a failure of this formula, and only
    // then is the evaluator's last error read.
    status.lError = evaluator_->EsResultadoError(formula, status.valor).IsTrue();
    if (status.lError) status.cError = ValorAString(evaluator_->GetLastError());
  } catch (const RuntimeError& error) {
    // A runtime error inside a formula is reported as that formula's failure instead of ending
    // the run.
    status.lError = true;
    status.cError = "[" + error.Description() + "]";
    status.valor = Value(status.cError);
  }
  // Each failure leaves a warning starting with "Error de formula: ", which
  // RunWarning::TellsOfLoss counts as lost content.
  if (status.lError) AddAviso(Value("Error de formula: " + ValorAString(formula) + " -> " + status.cError));
  if (std::string aviso = evaluator_->TomarAvisoFunciones(); !aviso.empty()) {
    // A non-empty notice from TomarAvisoFunciones becomes a mask-not-number loss warning naming
    // the formula, which AvisarPerdida groups with its earlier occurrences.
    AvisarPerdida(RunWarning::kMaskNotNumber, "", aviso + " en la formula " + ValorAString(formula));
  }
  return status;
}

Value TContextoEjecucion::CumpleCondicion(const Value& formula) {
  SincronizarEstadoEvaluador();
  // Without an evaluator, every condition holds.
  if (evaluator_ == nullptr) return Value(true);
  return evaluator_->CumpleCondicion(formula, GetVariables());
}

Value TContextoEjecucion::CumpleCondicionConEstado(const Value& formula, const Value& hEstado) {
  // Only lVisible of the full result is kept, and an error makes it false.
  return Value(HGet(EvaluarCondicionConEstado(formula, hEstado), "lVisible").IsTrue());
}

Value TContextoEjecucion::EvaluarCondicion(const Value& formula) { return EvaluarCondicionConEstado(formula, Value()); }

Value TContextoEjecucion::EvaluarCondicionConEstado(const Value& formula, const Value& hEstado) {
  Value result = Value::NewHash();
  // The defaults are visible, no reason and no error; they are returned as they are when there is
  // no evaluator.
  result.Set("lVisible", Value(true));
  result.Set("cMotivo", Value(""));
  result.Set("lError", Value(false));
  result.Set("cError", Value(""));
  if (evaluator_ == nullptr) return result;

  // A hash hEstado overrides fields of the state for this judgement only; a nil one, as
  // EvaluarCondicion passes, just sends the base state.
  SincronizarEstadoEvaluador(hEstado);
  {
    // Whatever happens while judging, the evaluator gets the base state back.
    FinalStep restore([this] { SincronizarEstadoEvaluador(); });
    bool lError = false;
    std::string cError;
    try {
      Value variables = GetVariables();
      evaluator_->ResetLastError();
      Value answer = evaluator_->EvaluarCondicion(formula, variables);
      if (answer.IsHash()) {
        // Every key of the evaluator's answer overwrites the defaults, and lError and cError are
        // set again below.
        for (const auto& entry : answer.AsHash()) result.Set(entry.first, entry.second);
      } else {
        // A non-hash answer hides the object with the reason "condicion no valida".
        result.Set("lVisible", Value(false));
        result.Set("cMotivo", Value("condicion no valida"));
      }
      lError = evaluator_->EsResultadoError(formula, HGet(result, "lVisible")).IsTrue();
      if (lError) cError = ValorAString(evaluator_->GetLastError());
    } catch (const RuntimeError& error) {
      // A runtime error while judging makes the condition invalid instead of ending the run.
      lError = true;
      cError = "[" + error.Description() + "]";
    }
    if (lError) {
      // A failed condition hides the object, whatever lVisible the answer held.
      result.Set("lVisible", Value(false));
      result.Set("cMotivo", Value("condicion no valida"));
    }
    result.Set("lError", Value(lError));
    result.Set("cError", Value(cError));
  }
  return result;
}

// ---- Warnings, discards, critical error, modes and progress ----------------------------------------

std::shared_ptr<TContextoEjecucion> TContextoEjecucion::SetErrorCriticoComposicion(const Value& cError) {
  std::string text = AllTrim(ValorAString(cError));
  // Only the first non-blank error is kept and recorded as a warning; later ones are ignored.
  if (cErrorCriticoComposicion.empty() && !text.empty()) {
    cErrorCriticoComposicion = text;
    AddAviso(Value(text));
  }
  return Self();
}

Value TContextoEjecucion::HasErrorCriticoComposicion() { return Value(!cErrorCriticoComposicion.empty()); }

Value TContextoEjecucion::GetErrorCriticoComposicion() { return Value(cErrorCriticoComposicion); }

// Every layer is reported as active.
Value TContextoEjecucion::CapaActiva(const Value&) { return Value(true); }

Value TContextoEjecucion::DescartarObjeto(const Value&, const Value& cMotivo) {
  Value record = Value::NewHash();
  // The record holds only the reason; id, tipo, nombre and condicion are empty texts.
  record.Set("id", Value(""));
  record.Set("tipo", Value(""));
  record.Set("nombre", Value(""));
  record.Set("motivo", cMotivo);
  record.Set("condicion", Value(""));
  aDescartados.Append(std::move(record));
  return Value();
}

Value TContextoEjecucion::AddAviso(const Value& cAviso) {
  // The value is appended as given, whether it is a text or not.
  aAvisos.Append(cAviso);
  return Value();
}

Value TContextoEjecucion::AvisarPerdida(std::string_view cCodigo, const std::string& cId, std::string_view cDetalle) {
  // An empty id falls back to the object being composed, as noted by EntrarObjeto. The record
  // number is 1-based, and 0 outside a record.
  const std::string id = cId.empty() ? cObjetoEnComposicion : cId;
  const int64_t page = nPaginaActual;
  const int64_t record = nIndiceRegistro >= 0 ? nIndiceRegistro + 1 : 0;
  // The same loss of the same object with the same detail is one warning naming every place.
  std::string key = std::string(cCodigo) + '\n' + id + '\n' + std::string(cDetalle);
  // The key joins code, id and detail with newlines, so a repeat adds its page and record to the
  // same entry. For example, object-off-page for T1 met on pages 2 and 3 leaves one warning whose
  // place covers both pages.
  auto [entry, fresh] = avisosPerdida_.try_emplace(std::move(key));
  AvisoPerdida& aviso = entry->second;
  aviso.where.Add(page, record);
  // The text is rebuilt from all the places met so far, so one warning names every page and record
  // of that loss.
  std::string text = RunWarning::Text(cCodigo, cDetalle, id, aviso.where);
  // A repeat replaces its earlier text in aAvisos; when that text is no longer found, the new text
  // is appended instead.
  if (!fresh && ReplaceAviso(aviso.text, text)) {
    aviso.text = std::move(text);
    return Value();
  }
  aviso.text = text;
  return AddAviso(Value(std::move(text)));
}

bool TContextoEjecucion::ReplaceAviso(const std::string& before, std::string after) {
  const ArrayPtr* items = aAvisos.ArrayRef();
  if (items == nullptr) return false;
  Array& all = **items;
  // The entry is usually the last one; the list may have been compacted since, so look back.
  for (size_t k = all.size(); k-- > 0;) {
    const std::string* text = all[k].StringRef();
    // Only an exact text match is replaced, and the newest matching entry is the one chosen.
    if (text != nullptr && *text == before) {
      all[k] = Value(std::move(after));
      return true;
    }
  }
  return false;
}

std::string TContextoEjecucion::EntrarObjeto(std::string id) {
  // Swapping hands back the previous id, so a caller restores it by calling EntrarObjeto again
  // with the returned value.
  cObjetoEnComposicion.swap(id);
  return id;
}

Value TContextoEjecucion::AnotarObjetosNoCargados(const Value& aNoCargados) {
  // The entries are recorded once per Create or reset; a non-array leaves the flag off, so a later
  // call can still record them.
  if (lObjetosNoCargadosAnotados || !aNoCargados.IsArray()) return Value();
  lObjetosNoCargadosAnotados = true;
  for (const Value& entrada : aNoCargados.AsArray()) {
    Value record = Value::NewHash();
    record.Set("id", HGet(entrada, "id", Value("")));
    record.Set("tipo", HGet(entrada, "tipo", Value("")));
    record.Set("nombre", HGet(entrada, "nombre", Value("")));
    // Each dropped entry becomes a discard record with the reason "tipo desconocido", plus an
    // unknown-type warning naming its type and the nearest known type.
    record.Set("motivo", Value("tipo desconocido"));
    record.Set("condicion", Value(""));
    record.Set("tipoCercano", HGet(entrada, "tipoCercano", Value("")));
    aDescartados.Append(record);
    const std::string detail = "'" + ValueString(HGet(entrada, "tipo")) + "'; el tipo conocido mas parecido es '" +
                               ValueString(HGet(entrada, "tipoCercano")) + "'";
    // Page and record are 0 because the warning belongs to the document as a whole, not to a
    // place.
    AddAviso(Value(RunWarning::Text(RunWarning::kUnknownType, detail, {ValueString(HGet(entrada, "id")), 0, 0})));
  }
  return Value();
}

Value TContextoEjecucion::GetAvisos() { return aAvisos; }

Value TContextoEjecucion::GetDescartados() { return aDescartados; }

Value TContextoEjecucion::GetOpciones() { return hOpciones; }

Value TContextoEjecucion::GetModoEjecucion() {
  Value mode = HGet(hOpciones, "modoEjecucion");
  // A missing or non-text mode reads as "real".
  return mode.IsString() ? mode : Value("real");
}

Value TContextoEjecucion::EsModoDisenador() {
  // Read in place: layout objects ask once per render.
  const HashPtr* options = hOpciones.HashRef();
  const Value* mode = options != nullptr ? (*options)->Find("modoEjecucion") : nullptr;
  // Only the exact text "disenador" selects designer mode.
  return Value(mode != nullptr && mode->IsString() && mode->AsString() == "disenador");
}

Value TContextoEjecucion::TieneProgreso() { return Value(HGet(hOpciones, "lProgressActive").IsTrue()); }

Value TContextoEjecucion::InformarProgreso(std::string_view option, const Value& number) {
  Value block = HGet(hOpciones, option);
  // Without a progress block in the options, the run simply goes on.
  if (!block.IsBlock()) return Value(true);
  Value args[1] = {number};
  // Only a false answer from the block stops the run; once set, lCancelado stays true until the
  // next Create or reset.
  const bool goOn = !block.Call(args).IsFalse();
  // A loop deep inside a layout object cannot return "cancelled" through its render objects; the
  // engine that started the run asks here whether it was cancelled.
  if (!goOn) lCancelado = true;
  return Value(goOn);
}

Value TContextoEjecucion::InformarRegistroExaminado(const Value& nRegistro) {
  // The block stored under bProgressRecord receives the record number.
  return InformarProgreso("bProgressRecord", nRegistro);
}

Value TContextoEjecucion::InformarPaginaGenerada(const Value& nPaginas) {
  // The block stored under bProgressPage receives the page count.
  return InformarProgreso("bProgressPage", nPaginas);
}

}  // namespace nv
