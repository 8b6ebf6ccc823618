/*
 * Answers the engine functions that the evaluator hands over by name. Page numbers, the record
 * index and the neighbouring records come from the evaluator's execution state; detail records,
 * prompt answers and project paths come from its options hash. Call is the single entry point: it
 * dispatches on the upper-case name and passes the raw argument texts to helpers, which evaluate
 * them back through the evaluator. The per-key page functions resolve the key text, log it with
 * the current page when a log is attached, and look up the recorded page list. Sum and
 * GroupChanged check the evaluation memo before evaluating, and a sum over a plain field goes
 * through the running-sum cache.
 */
#include "formula/EngineFunctions.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <unordered_set>

#include "Accessors.h"
#include "Runtime.h"
#include "data/RecordSequence.h"
#include "formula/FormulaOperators.h"
#include "formula/FormulaSplitter.h"
#include "formula/FormulaText.h"
#include "formula/PageKeyLog.h"
#include "formula/TEvaluadorFormulas.h"

namespace nv {

namespace {

// The integer part of a number or numeric text; def for anything else.
int64_t TruncNumber(const Value& v, int64_t def) {
  if (v.IsNumber()) return ValueInt(v);
  if (v.IsString() && EsNumerico(v)) return ValueInt(v);
  // Other strings, nil, logicals and hashes all fall back to def, so a missing state key reads as
  // the caller's default.
  return def;
}

}  // namespace

bool EngineFunctions::IsEngineFunction(std::string_view upperName) {
  // The set is built once, and its views point into string literals that live for the whole
  // program. The lookup is exact, so the caller must already have trimmed and upper-cased the
  // name: "sum" gives false.
  static const std::unordered_set<std::string_view> kNames = {
      "PAGE",       "PAGES",     "TOTALPAGES",   "LASTPAGE",      "PAGEBY",      "TOTALPAGESBY",
      "LASTPAGEBY", "ASKSTRING", "PROJECTPATH",  "SUM",           "PREVIOUS",    "NEXT",
      "RECNO",      "RECCOUNT",  "GROUPCHANGED", "ISFIRSTRECORD", "ISLASTRECORD"};
  return kNames.contains(upperName);
}

std::span<const std::string_view> EngineFunctions::PageTotalFunctions() {
  // The array is static, so the returned span stays valid after the call returns.
  static constexpr std::string_view kNames[] = {"PAGES",  "TOTALPAGES",   "LASTPAGE",
                                                "PAGEBY", "TOTALPAGESBY", "LASTPAGEBY"};
  return kNames;
}

bool EngineFunctions::CallsPageTotals(std::string_view text) {
  // A lexical scan: a name of the list, not part of a longer name, followed by blanks and "(".
  // A literal that happens to read like such a call only costs a run an extra pass.
  auto isNameChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; };
  for (size_t i = 0; i < text.size(); ++i) {
    // A name starts only at a name character that does not follow another name character or a '.'.
    // So in "x.PAGES(1)" the scan never starts at PAGES, and in "MYPAGES(" it reads the whole name
    // MYPAGES, which is not in the list.
    if (!isNameChar(text[i]) || (i > 0 && (isNameChar(text[i - 1]) || text[i - 1] == '.'))) continue;
    size_t end = i;
    while (end < text.size() && isNameChar(text[end])) ++end;
    size_t open = end;
    while (open < text.size() && (text[open] == ' ' || text[open] == '\t')) ++open;
    if (open < text.size() && text[open] == '(') {
      const std::string name = Upper(text.substr(i, end - i));
      for (std::string_view total : PageTotalFunctions()) {
        if (name == total) return true;
      }
    }
    // This skips past the name just read; the loop's ++i then lands on end.
    i = end - 1;
  }
  return false;
}

bool EngineFunctions::ReadsPageState(std::string_view upperName) {
  // These are the page-total names plus PAGE.
  return upperName == "PAGE" || upperName == "PAGES" || upperName == "TOTALPAGES" || upperName == "LASTPAGE" ||
         upperName == "PAGEBY" || upperName == "TOTALPAGESBY" || upperName == "LASTPAGEBY";
}

Value EngineFunctions::Call(std::string_view key, const std::vector<std::string>& args, const Value& vars) {
  const Value& state = ev_.hEstadoEjecucion;
  // The defaults mean "no current record" (index -1) and "no records" (total 0).
  int64_t idx = TruncNumber(HGet(state, "nIndiceRegistro"), -1);
  int64_t total = TruncNumber(HGet(state, "nTotalRegistros"), 0);
  std::string_view arg1 = args.empty() ? std::string_view() : std::string_view(args[0]);
  // page and pages are lambdas, so the state is read only by the branches that need it. Both clamp
  // to at least 1, so a state of 0 or a negative value reads as page 1.
  auto page = [&] { return std::max<int64_t>(1, TruncNumber(HGet(state, "nPaginaActual"), 1)); };
  auto pages = [&] { return std::max<int64_t>(1, TruncNumber(HGet(state, "nTotalPaginas"), 1)); };
  auto isTrue = [&](std::string_view k) {
    Value v = HGet(state, k);
    return v.IsTrue();
  };
  // For example, with total 5 the record at idx 4 is the last. With idx -1 or total 0 no record is
  // the last.
  bool lastRecord = idx >= 0 && total > 0 && idx == total - 1;

  // The counter is raised before dispatch, and only for names that depend on the page being
  // composed.
  if (ReadsPageState(key)) ++ev_.pageStateReads_;
  if (key == "PAGE") return Value::Int(page());
  if (key == "PAGES" || key == "TOTALPAGES") return Value::Int(pages());
  // This stays false until the state marks it available. While the page count is still unknown, it
  // falls back to whether this is the last record; otherwise page 3 of 3 gives true.
  if (key == "LASTPAGE") {
    if (!isTrue("lLastPageDisponible")) return Value(false);
    if (!isTrue("lTotalPaginasConocido")) return Value(lastRecord);
    return Value(page() >= pages());
  }
  if (key == "PAGEBY") return Value::Int(PageBy(PaginasDeClave(arg1, vars)));
  if (key == "TOTALPAGESBY") return Value::Int(TotalPagesBy(PaginasDeClave(arg1, vars)));
  if (key == "LASTPAGEBY") {
    // The key is evaluated once for both numbers.
    const std::vector<int64_t> pages = PaginasDeClave(arg1, vars);
    return Value(PageBy(pages) >= TotalPagesBy(pages));
  }
  if (key == "ASKSTRING") return AskString(args, vars);
  if (key == "PROJECTPATH") return ProjectPath(args, vars);
  if (key == "SUM") return Sum(arg1, vars);
  // The number is one-based: idx 0 gives 1, and no current record gives 0.
  if (key == "RECNO") return Value::Int(idx >= 0 ? idx + 1 : 0);
  if (key == "RECCOUNT") return Value::Int(std::max<int64_t>(0, total));
  if (key == "ISFIRSTRECORD") return Value(idx == 0);
  if (key == "ISLASTRECORD") return Value(lastRecord);
  if (key == "PREVIOUS") return EvaluarExpresionRegistroRelativo(arg1, vars, "hRegistroAnterior");
  if (key == "NEXT") return EvaluarExpresionRegistroRelativo(arg1, vars, "hRegistroSiguiente");
  if (key == "GROUPCHANGED") return Value(GroupChanged(arg1, vars, idx));
  return ev_.ErrorText("[Funcion no implementada: " + std::string(key) + "]");
}

// The key text is evaluated as a formula. When the result is the missing-variable text for a name
// X and vars holds "VAR.X", the key becomes that user variable's value instead. Logicals become
// "true"/"false" and nil becomes "", so the key is always text.
std::string EngineFunctions::ResolverClavePaginacion(std::string_view key, const Value& vars) {
  std::string_view text = TrimView(key);
  if (text.empty()) return "";
  Value v = ev_.EvalText(text, vars);
  if (v.IsString()) {
    static constexpr std::string_view kPrefix = "[Variable no encontrada: ";
    const std::string& s = v.AsString();
    if (StartsWith(s, kPrefix) && EndsWith(s, "]")) {
      std::string userName = "VAR." + s.substr(kPrefix.size(), s.size() - kPrefix.size() - 1);
      if (HashHasKeyFormula(vars, userName)) v = ev_.interpreter_.ValorVariableText(userName, vars);
    }
  }
  if (v.IsLogical()) return v.AsBool() ? "true" : "false";
  if (v.IsNil()) return "";
  return ValorAString(v);
}

std::vector<int64_t> EngineFunctions::PaginasPorClave(const std::string& keyText) {
  std::vector<int64_t> out;
  Value byKey = HGet(ev_.hEstadoEjecucion, "hPaginacionPorClave");
  if (!byKey.IsHash() || !HashHasKeyFormula(byKey, keyText)) return out;
  Value entry = HashGetFormula(byKey, keyText);
  // The entry may be the page array itself or a hash that holds it under "aPaginas".
  if (entry.IsHash() && entry.Has("aPaginas")) entry = entry["aPaginas"];
  const ArrayPtr* list = entry.ArrayRef();
  if (!list) return out;
  // Entries that are not numbers and pages below 1 are dropped, then the rest is sorted and
  // deduplicated: [3, 1, 3, 0] gives [1, 3].
  for (const Value& p : **list) {
    if (!p.IsNumber()) continue;
    int64_t n = ValueInt(p);
    if (n > 0) out.push_back(n);
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::vector<int64_t> EngineFunctions::PaginasDeClave(std::string_view key, const Value& vars) {
  const std::string keyText = ResolverClavePaginacion(key, vars);
  // The resolved key is recorded with the current page, clamped to at least 1, before its pages
  // are looked up.
  if (ev_.pageKeyLog_ != nullptr) {
    ev_.pageKeyLog_->Record(keyText, std::max<int64_t>(1, TruncNumber(HGet(ev_.hEstadoEjecucion, "nPaginaActual"), 1)));
  }
  return PaginasPorClave(keyText);
}

int64_t EngineFunctions::TotalPagesBy(const std::vector<int64_t>& pages) {
  // The result is at least 1, so a key with no recorded pages still reads as one page.
  return std::max<int64_t>(1, static_cast<int64_t>(pages.size()));
}

// This returns the one-based position of the current page among the key's pages: with pages [4, 5,
// 7], current page 5 gives 2. A page not in the list, or an empty list, gives 1.
int64_t EngineFunctions::PageBy(const std::vector<int64_t>& pages) {
  if (pages.empty()) return 1;
  int64_t current = std::max<int64_t>(1, TruncNumber(HGet(ev_.hEstadoEjecucion, "nPaginaActual"), 1));
  auto it = std::find(pages.begin(), pages.end(), current);
  return it == pages.end() ? 1 : static_cast<int64_t>(it - pages.begin()) + 1;
}

Value EngineFunctions::Sum(std::string_view expression, const Value& vars) {
  std::string_view text = TrimView(expression);
  if (text.empty()) return Value::Int(0);
  // A copy of the list: evaluating may replace the options array.
  const Value records = HGet(ev_.hOpciones, "aRegistrosDetalleRuntime");
  const int64_t count = RecordSequence::CountOf(records);
  // Without detail records the sum is the single evaluation of the text: its number when numeric,
  // else 0.
  if (count <= 0) {
    Value v = ev_.EvalText(text, vars);
    return EsNumerico(v) ? FormulaOperators::IntegerWhenIntegral(FormulaOperators::NumberThroughText(v))
                         : Value::Int(0);
  }
  int64_t idx = TruncNumber(HGet(ev_.hEstadoEjecucion, "nIndiceRegistro"), -1);
  const auto all = static_cast<size_t>(count);
  // The sum runs up to and including the current record: idx 2 over 10 records sums the first 3.
  // Without a current record it sums all of them.
  const size_t limit = idx >= 0 ? std::min(static_cast<size_t>(idx) + 1, all) : all;
  if (const Value* known = memo_.Find(EvaluationMemo::Kind::Sum, text, vars)) return *known;
  Value total;
  // A plain field name goes through the running-sum cache. Records that lack the field give no
  // value to add.
  if (NamesRecordField(text, vars)) {
    total = sums_.Total(records, limit, text, [&](const Value& record) -> std::optional<Value> {
      if (!HashHasKeyFormula(record, text)) return std::nullopt;
      return ev_.EvalText(text, EvaluationMemo::ScopeOver(vars, record));
    });
  }
  // A text that is not a plain field, or a nil result from the cache, falls back to walking the
  // records.
  if (total.IsNil()) total = SumByWalking(text, vars, records, limit);
  memo_.Store(EvaluationMemo::Kind::Sum, text, vars, total);
  return total;
}

Value EngineFunctions::SumByWalking(std::string_view text, const Value& vars, const Value& records, size_t limit) {
  // Record scopes are worth keeping only when the argument walks the records again: then every
  // nested walk reuses them, and each argument is evaluated once per record scope.
  const bool nested = Upper(text).find("SUM") != std::string::npos;
  Value total = Value::Int(0);
  for (size_t i = 0; i < limit; ++i) {
    const Value record = RecordSequence::HashAt(records, static_cast<int64_t>(i));
    // Entries that are not hashes are skipped.
    if (!record.IsHash()) continue;
    Value v = nested ? EvalOnce(text, memo_.RecordScope(vars, record))
                     : ev_.EvalText(text, EvaluationMemo::ScopeOver(vars, record));
    // Values that are not numeric are skipped, and an addition that raises a RuntimeError leaves
    // the total as it was.
    if (!EsNumerico(v)) continue;
    try {
      total = OpAdd(total, FormulaOperators::NumberThroughText(v));
    } catch (const RuntimeError&) {
    }
  }
  return FormulaOperators::IntegerWhenIntegral(total);
}

bool EngineFunctions::NamesRecordField(std::string_view text, const Value& vars) const {
  // This rejects anything that is not a single identifier, and numeric text.
  if (!FormulaSplitter::IsIdentifier(text) || EsTextoNumerico(text)) return false;
  if (FormulaSplitter::BooleanWord(text) >= 0 || ev_.FindConstant(text) != nullptr) return false;
  // A text-valued user variable or accumulator is a formula evaluated in the scope.
  const std::string upper = Upper(text);
  if (StartsWith(upper, "VAR.") || StartsWith(upper, "SUM.")) return false;
  // Only a name that vars lacks qualifies, so its value can come only from the record.
  return !HashHasKeyFormula(vars, text);
}

Value EngineFunctions::EvalOnce(std::string_view text, const Value& scope) {
  // The memo entry is keyed by the Argument kind, the text and the scope, which keeps it apart
  // from Sum entries for the same text.
  if (const Value* known = memo_.Find(EvaluationMemo::Kind::Argument, text, scope)) return *known;
  Value value = ev_.EvalText(text, scope);
  memo_.Store(EvaluationMemo::Kind::Argument, text, scope, value);
  return value;
}

// Argument 0 is the prompt, 2 the default answer and 3 the length limit; argument 1 is never read.
Value EngineFunctions::AskString(const std::vector<std::string>& args, const Value& vars) {
  auto arg = [&](size_t i, std::string_view def) { return i < args.size() ? std::string_view(args[i]) : def; };
  std::string prompt = ValorAString(ev_.EvalText(arg(0, ""), vars));
  std::string answer = ValorAString(ev_.EvalText(arg(2, ""), vars));
  Value limitValue = ev_.EvalText(arg(3, "0"), vars);
  int64_t limit = EsNumerico(limitValue) ? std::max<int64_t>(0, ValueInt(limitValue)) : 0;
  Value answers = HGet(ev_.hOpciones, "hAskStringValues");
  // An answer stored in the options under the prompt text replaces the default.
  if (answers.IsHash() && HashHasKeyFormula(answers, prompt)) answer = ValorAString(HashGetFormula(answers, prompt));
  // A limit of 0, a negative limit or a non-numeric limit means no cut. A limit of 3 turns
  // "abcdef" into "abc", counted in bytes.
  if (limit > 0 && static_cast<size_t>(limit) < answer.size()) answer.resize(static_cast<size_t>(limit));
  return Value(answer);
}

Value EngineFunctions::ProjectPath(const std::vector<std::string>& args, const Value& vars) {
  auto option = [&](std::string_view k) { return AllTrim(ValorAString(HGet(ev_.hOpciones, k))); };
  std::string full = option("cProjectFilePath");
  std::string dir = option("cProjectPath");
  std::string name = option("cProjectFileName");
  bool withFile = false;
  if (!args.empty() && !TrimView(args[0]).empty()) {
    Value v = ev_.EvalText(args[0], vars);
    // The argument counts as true either as a logical or as a text whose boolean word reads as
    // true.
    withFile = v.IsLogical() ? v.AsBool() : FormulaSplitter::BooleanWord(ValorAString(v)) == 1;
  }
  if (dir.empty() && !full.empty()) dir = DirPart(full);
  while (!dir.empty() && (dir.back() == '/' || dir.back() == '\\')) dir.pop_back();
  if (!dir.empty()) dir += PathSeparator();
  if (!withFile) return Value(dir);
  // With the file requested, the full path option wins; otherwise the result is dir joined with
  // the file name.
  if (!full.empty()) return Value(full);
  return Value(dir + name);
}

Value EngineFunctions::EvaluarExpresionRegistroRelativo(std::string_view expression, const Value& vars,
                                                        std::string_view recordKey) {
  if (TrimView(expression).empty()) return Value();
  Value record = HGet(ev_.hEstadoEjecucion, recordKey);
  // A missing or empty neighbour record, such as the previous one at the first record, gives nil
  // without evaluating.
  if (!record.IsHash() || record.Len() == 0) return Value();
  return ev_.EvalText(expression, ev_.HashMergeVariables(vars, record));
}

bool EngineFunctions::GroupChanged(std::string_view expression, const Value& vars, int64_t idx) {
  if (TrimView(expression).empty()) return false;
  // The first record (idx 0 or below), like a missing previous record, counts as a change.
  if (idx <= 0) return true;
  Value previous = HGet(ev_.hEstadoEjecucion, "hRegistroAnterior");
  if (!previous.IsHash() || previous.Len() == 0) return true;
  // Each scope's value is remembered: nested group changes would otherwise double the work at
  // every level.
  Value current = EvalOnce(expression, vars);
  Value before =
      EvalOnce(expression, memo_.PreviousRecordScope(vars, [&] { return ev_.HashMergeVariables(vars, previous); }));
  try {
    return !ExactEqual(current, before);
  } catch (const RuntimeError&) {
    // Values that cannot be compared count as a change.
    return true;
  }
}

}  // namespace nv
