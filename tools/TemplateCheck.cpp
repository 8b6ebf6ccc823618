/*
 * Checks a template without running it and gives a list of problems. Each problem carries a code,
 * the object and member it concerns, a path, a position and a message. Run builds one
 * TemplateCheck, whose constructor loads the template as a document to learn the paper size, the
 * label layout and the number of label slots. It then checks in turn the document keys, the label
 * layout and start position, the document's formulas and each object. Formulas that read names are
 * collected on the way, and when data is given each name is evaluated last in a context built as a
 * run's. AsLines and AsJson format the list for output.
 */
#include "TemplateCheck.h"

#include <cstdio>
#include <memory>

#include "Accessors.h"
#include "FormulaCheck.h"
#include "Json.h"
#include "Runtime.h"
#include "barcode/TBarcodeUtil.h"
#include "data/TConectorDatos.h"
#include "document/TDocument.h"
#include "document/TLabelLayout.h"
#include "document/TPlantilla.h"
#include "formula/TEvaluadorFormulas.h"
#include "objects/ObjectFactory.h"
#include "run/TContextoEjecucion.h"

namespace nv::cli {

namespace {

// Geometry closer than this to the paper's edge counts as inside: templates store rounded numbers.
constexpr double kEdgeTolerance = 0.005;

// Formats millimetres with %g, so 210.0 prints as "210" and 0.5 as "0.5".
std::string Mm(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// Wraps the object type names as keys, so NearestKey can suggest a type; the list is built once.
const std::vector<TemplateKey>& TypeNames() {
  static const std::vector<TemplateKey> names = [] {
    std::vector<TemplateKey> out;
    for (const ObjectType& type : ObjectTypes()) out.push_back({std::string(type.name)});
    return out;
  }();
  return names;
}

// A template counts as older only when it has no aObjects array and has objetos or pagina. One
// with both aObjects and objetos is checked as current.
bool IsOlderFormat(const Value& tmpl) {
  return !HGet(tmpl, "aObjects").IsArray() && (HHas(tmpl, "objetos") || HHas(tmpl, "pagina"));
}

std::string_view KindName(KeyType type) {
  switch (type) {
    case KeyType::String: return "a text";
    case KeyType::Number: return "a number";
    case KeyType::Boolean: return "true or false";
    case KeyType::Object: return "a JSON object";
    case KeyType::Array: return "a JSON array";
    case KeyType::Any: break;
  }
  return "any value";
}

// Any accepts every value, so a key of that kind never gets a wrong-type problem.
bool HasKind(KeyType type, const Value& value) {
  switch (type) {
    case KeyType::String: return value.IsString();
    case KeyType::Number: return value.IsNumber();
    case KeyType::Boolean: return value.IsLogical();
    case KeyType::Object: return value.IsHash();
    case KeyType::Array: return value.IsArray();
    case KeyType::Any: break;
  }
  return true;
}

// Quotes each value and joins them with a comma and a space: the list a, b gives "a", "b".
std::string QuotedList(const std::vector<std::string>& values) {
  std::string out;
  for (const std::string& value : values) out += (out.empty() ? "" : ", ") + Quoted(value);
  return out;
}

std::vector<TemplateKey> AsKeys(const std::vector<std::string>& names) {
  std::vector<TemplateKey> out;
  for (const std::string& name : names) out.push_back({name});
  return out;
}

// Run options a template author may put in the template by mistake (a start position, a number
// of copies, under any likely name), with the flag that gives them.
const char* RunOptionFlag(std::string_view key) {
  // The parts are searched for in the lowercased key, so nStartLabel, posicionInicial and nCopias
  // all match. Start is tested first, so a key holding both words gives --start.
  const std::string lower = Lower(std::string(key));
  const bool start = lower.find("start") != std::string::npos || lower.find("inicial") != std::string::npos ||
                     lower.find("firstlabel") != std::string::npos;
  if (start) return "--start N";
  if (lower.find("copies") != std::string::npos || lower.find("copias") != std::string::npos) {
    return "--copies N (hLabelLayout.cCopiesField names a field with each record's count)";
  }
  return nullptr;
}

bool IsAllowed(const TemplateKey& key, const std::string& text) {
  // The barcode object reads its type with punctuation and letter case aside.
  if (key.name == "cBarcodeType") return !TBarcodeUtil::CanonicalType(text).empty();
  const std::string loose = Lower(AllTrim(text));
  for (const std::string& allowed : key.allowed) {
    // Exact keys compare the raw text. Other keys compare lowercased, trimmed text, so " Solid "
    // matches "solid".
    if (key.allowedExact ? allowed == text : Lower(allowed) == loose) return true;
  }
  return false;
}

}  // namespace

TemplateCheck::TemplateCheck(const Value& tmpl) : template_(tmpl), document_(tmpl) {
  // The paper and the label layout as the document holds them after loading: defaults filled in,
  // kinds and modes normalised. A template in the older format is checked as the document it
  // converts to.
  auto plantilla = TPlantilla::New();
  // Loading through TPlantilla fills in defaults, so the checks below see the paper and layout a
  // run would use rather than the raw template.
  plantilla->SetData(tmpl);
  plantilla->Create();
  if (auto doc = plantilla->Documento()) {
    // Only an older-format template is replaced by the document's save; a current one is checked
    // as written.
    if (IsOlderFormat(tmpl)) document_ = doc->Save();
    labels_ = doc->cDocumentKind == "label";
    labelLayout_ = doc->hLabelLayout;
    labelSlots_ = TLabelLayout(labelLayout_).CeldasPorHoja();
    paperWidth_ = ValueDouble(doc->nPaperWidth);
    // A paper whose height follows its content gets height 0, which the label and geometry checks
    // read as having no bottom edge.
    paperHeight_ = doc->cPaperHeightMode == "content" ? 0.0 : ValueDouble(doc->nPaperHeight);
  }
  // End is called whether or not a document was created.
  plantilla->End();
}

std::vector<CheckProblem> TemplateCheck::Run(const Value& tmpl, const Value& data, int64_t startLabel) {
  TemplateCheck check(tmpl);
  // The order matters. CheckDocumentKeys sets objectsKey_ for an older template, and Add uses it
  // in every later object path. CheckObject and the formula checks fill formulas_, which
  // CheckVariables reads last.
  check.CheckDocumentKeys();
  check.CheckLabelLayout();
  check.CheckLabelStart(startLabel);
  check.CheckDocumentFormulas();
  const Value objects = HGet(check.document_, "aObjects");
  if (objects.IsArray()) {
    int64_t index = 0;
    // Objects are numbered from 1; Add turns index 1 into position [0] in the path.
    for (const Value& object : objects.AsArray()) check.CheckObject(++index, object);
  }
  // Without data the variable check is skipped, so unknown names go unreported.
  if (!data.IsNil()) check.CheckVariables(data);
  return std::move(check.problems_);
}

void TemplateCheck::Add(const CheckProblem& where, std::string code, std::string member, std::string message,
                        int64_t position) {
  CheckProblem problem = where;
  problem.code = std::move(code);
  problem.member = std::move(member);
  problem.message = std::move(message);
  problem.position = position;
  // A problem of the template itself (index 0) uses the member as its path. An object's problem
  // gets the list key and a 0-based position: index 3, member nLeft, older format gives
  // objetos[2].nLeft.
  problem.path = problem.member;
  if (problem.index > 0) {
    problem.path = objectsKey_ + "[" + std::to_string(problem.index - 1) + "]" +
                   (problem.member.empty() ? "" : "." + problem.member);
  }
  problems_.push_back(std::move(problem));
}

void TemplateCheck::UnknownKeys(const CheckProblem& where, const Value& hash, const std::vector<TemplateKey>& known,
                                std::string_view prefix) {
  if (!hash.IsHash()) return;
  for (const auto& entry : hash.AsHash()) {
    const std::string_view key = entry.first;
    if (FindKey(known, key) != nullptr) continue;
    std::string message = "unknown key " + Quoted(key);
    if (const TemplateKey* nearest = NearestKey(known, key)) message += "; nearest known key " + Quoted(nearest->name);
    Add(where, "unknown-key", std::string(prefix) + std::string(key), std::move(message));
  }
}

void TemplateCheck::CheckDocumentKeys() {
  const CheckProblem document;
  // Older-format keys get only unknown-key checks: no kinds, ranges, allowed values or formulas.
  if (IsOlderFormat(template_)) {
    objectsKey_ = "objetos";
    UnknownKeys(document, template_, OlderDocumentKeys(), "");
    // Members of the page block are reported with the "pagina." prefix.
    UnknownKeys(document, HGet(template_, "pagina"), OlderPageKeys(), "pagina.");
    const Value objects = HGet(template_, "objetos");
    if (!objects.IsArray()) return;
    int64_t index = 0;
    for (const Value& object : objects.AsArray()) {
      CheckProblem where;
      where.index = ++index;
      where.object = ValueString(HGet(object, "id"));
      // Older objects name themselves by "id", and that name appears in their messages.
      UnknownKeys(where, object, OlderObjectKeys(), "");
    }
    return;
  }
  // A current template goes through CheckHash, which checks the kind, allowed values, range and
  // formulas of each known key and recurses into nested lists.
  CheckHash(document, template_, DocumentKeys(), "");
}

// The first label sits at the print offset plus the margins; the paper must hold it whole.
void TemplateCheck::CheckLabelLayout() {
  if (!labels_) return;
  auto number = [this](std::string_view key) { return ValueDouble(HGet(labelLayout_, key)); };
  // For example, offset 2 plus margin 5 plus label width 100 gives right 107, which a 105 mm wide
  // paper cannot hold.
  const double right = number("nPrintOffsetX") + number("nMarginLeft") + number("nLabelWidth");
  const double bottom = number("nPrintOffsetY") + number("nMarginTop") + number("nLabelHeight");
  const bool tooWide = right > paperWidth_ + kEdgeTolerance;
  // A paper height of 0 (height by content) never makes the label too tall.
  const bool tooTall = paperHeight_ > 0 && bottom > paperHeight_ + kEdgeTolerance;
  // The grid is checked only when the first label fits, so one layout never gives both problems.
  if (!tooWide && !tooTall) {
    CheckLabelGrid();
    return;
  }
  std::string message = "the paper (" + Mm(paperWidth_) + " x " + Mm(paperHeight_) +
                        " mm) cannot hold one label: the first label ends at " + Mm(right) + " x " + Mm(bottom) +
                        " mm";
  Add(CheckProblem{}, "label-layout", "hLabelLayout", std::move(message));
}

// Every cell of the grid must lie on the sheet: a label in a cell past its edge is lost.
void TemplateCheck::CheckLabelGrid() {
  const TLabelLayout grid(labelLayout_);
  const int64_t cells = grid.CeldasPorHoja();
  const int64_t inside = grid.CeldasEnHoja(paperWidth_, paperHeight_);
  // For example, a grid of 24 cells with 21 on the sheet reports 3 of the 24 labels of each sheet
  // as lost.
  if (inside >= cells) return;
  const auto [right, bottom] = grid.BordeRejilla();
  Add(CheckProblem{}, "label-grid", "hLabelLayout",
      "the label grid ends at " + Mm(right) + " x " + Mm(bottom) + " mm, outside the paper (" + Mm(paperWidth_) +
          " x " + Mm(paperHeight_) + " mm): " + std::to_string(cells - inside) + " of the " + std::to_string(cells) +
          " labels of each sheet are lost");
}

void TemplateCheck::CheckObject(int64_t index, const Value& object) {
  CheckProblem where;
  where.index = index;
  if (!object.IsHash()) {
    // Position problems are still reported for an entry that is no object, using the index alone.
    Add(where, "invalid-object", "", "not a JSON object; a run skips it");
    return;
  }
  where.object = ValueString(HGet(object, "cId"));
  where.type = ValueString(HGet(object, "cType"));
  const ObjectType* type = FindObjectType(where.type);
  // A type must be both listed for the checker and makeable by the object factory; failing either
  // one reports it as unknown.
  if (type == nullptr || ObjectFactory::New(where.type, Value()).IsNil()) {
    std::string message = where.type.empty() ? std::string("no object type (cType); a run drops the object")
                                             : "unknown object type " + Quoted(where.type) + "; a run drops the object";
    // No nearest type is suggested for an empty cType.
    if (const TemplateKey* nearest = where.type.empty() ? nullptr : NearestKey(TypeNames(), where.type)) {
      message += "; nearest known type " + Quoted(nearest->name);
    }
    Add(where, "unknown-type", "cType", std::move(message));
    // An object of unknown type has neither its keys nor its geometry checked.
    return;
  }
  CheckHash(where, object, type->keys, "");
  CheckGeometry(where, object);
}

void TemplateCheck::CheckHash(const CheckProblem& where, const Value& hash, const std::vector<TemplateKey>& known,
                              const std::string& prefix) {
  if (!hash.IsHash()) return;
  for (const auto& entry : hash.AsHash()) {
    const std::string member = prefix + std::string(entry.first);
    if (const TemplateKey* key = FindKey(known, entry.first)) {
      CheckValue(where, *key, entry.second, hash, member);
      continue;
    }
    std::string message = "unknown key " + Quoted(entry.first);
    // A key that looks like a run option gets the flag hint instead of a nearest-key suggestion.
    if (const char* flag = RunOptionFlag(entry.first)) {
      message += "; it is a run option: give it as " + std::string(flag) + " to render";
    } else if (const TemplateKey* nearest = NearestKey(known, entry.first)) {
      message += "; nearest known key " + Quoted(nearest->name);
    }
    Add(where, "unknown-key", member, std::move(message));
  }
}

void TemplateCheck::CheckValue(const CheckProblem& where, const TemplateKey& key, const Value& value, const Value& owner,
                               const std::string& member) {
  // Nil values are not checked. A value of the wrong kind stops every later check, so the steps
  // below can rely on its kind, as AsArray does for formula lists and accumulator names.
  if (value.IsNil() || !CheckKind(where, key, value, member)) return;
  if (key.formula) CheckFormula(where, member, value);
  if (key.formulaList) {
    int64_t position = 0;
    for (const Value& item : value.AsArray()) CheckFormula(where, member + "[" + std::to_string(position++) + "]", item);
  }
  if (key.name == "aResetAcumuladores") CheckAccumulatorNames(where, value, member);
  // owner is the hash holding this key, the cell content here, and its cType picks the keys of the
  // object.
  if (key.cellObject) CheckCellObject(where, value, owner, member);
  CheckAllowed(where, key, value, member);
  CheckRange(where, key, value, member);
  CheckNested(where, key, value, member);
}

bool TemplateCheck::CheckKind(const CheckProblem& where, const TemplateKey& key, const Value& value,
                              const std::string& member) {
  if (HasKind(key.type, value)) return true;
  std::string shown = EncodeJson(value);
  // Long values are cut to 37 characters plus "...", 40 in all.
  if (shown.size() > 40) shown = shown.substr(0, 37) + "...";
  Add(where, "wrong-type", member, Quoted(key.name) + " takes " + std::string(KindName(key.type)) + ", not " + shown);
  return false;
}

void TemplateCheck::CheckAllowed(const CheckProblem& where, const TemplateKey& key, const Value& value,
                                 const std::string& member) {
  if (key.allowed.empty() || !value.IsString() || IsAllowed(key, value.AsString())) return;
  // Cell content types get the unknown-type code and a nearest-type hint, unlike other restricted
  // values.
  if (key.allowedExact && key.name == "cType") {
    // A cell content of another type is dropped: the cell stays empty.
    std::string message = "unknown cell content type " + Quoted(value.AsString()) + "; a run leaves the cell empty";
    const std::vector<TemplateKey> types = AsKeys(key.allowed);
    if (const TemplateKey* nearest = NearestKey(types, value.AsString())) {
      message += "; nearest known type " + Quoted(nearest->name);
    }
    Add(where, "unknown-type", member, std::move(message));
    return;
  }
  if (key.name == "cBarcodeType") {
    Add(where, "bad-value", member,
        "unknown barcode type " + Quoted(value.AsString()) + "; the engine makes " + QuotedList(key.allowed));
    return;
  }
  Add(where, "bad-value", member, Quoted(value.AsString()) + " is not one of " + QuotedList(key.allowed));
}

void TemplateCheck::CheckRange(const CheckProblem& where, const TemplateKey& key, const Value& value,
                               const std::string& member) {
  if (!value.IsNumber()) return;
  const double number = ValueDouble(value);
  // A NaN bound is no bound. For example, nRounded 150 against 0..100 gives "150 is outside
  // 0..100; a run uses 100".
  const bool low = key.minimum == key.minimum && number < key.minimum;
  const bool high = key.maximum == key.maximum && number > key.maximum;
  if (!low && !high) return;
  // Without an upper bound the range reads "at least" the minimum.
  std::string range = key.maximum == key.maximum ? Mm(key.minimum) + ".." + Mm(key.maximum) : "at least " + Mm(key.minimum);
  Add(where, "out-of-range", member,
      Mm(number) + " is outside " + range + "; a run uses " + Mm(low ? key.minimum : key.maximum));
}

void TemplateCheck::CheckNested(const CheckProblem& where, const TemplateKey& key, const Value& value,
                                const std::string& member) {
  if (key.nested == nullptr) return;
  // A nested object is checked as one hash. An array is checked item by item, each item's path
  // carrying its position, and a non-object item is reported.
  if (value.IsHash()) {
    CheckHash(where, value, *key.nested, member + ".");
    return;
  }
  if (!value.IsArray()) return;
  int64_t position = 0;
  for (const Value& item : value.AsArray()) {
    const std::string at = member + "[" + std::to_string(position++) + "]";
    if (item.IsHash()) {
      CheckHash(where, item, *key.nested, at + ".");
    } else {
      Add(where, "wrong-type", at, "not a JSON object; a run skips it");
    }
  }
}

// The object of a cell is loaded by the type its content names, so it reads that type's keys.
void TemplateCheck::CheckCellObject(const CheckProblem& where, const Value& object, const Value& content,
                                    const std::string& member) {
  // An unknown content type checks nothing here; CheckAllowed reports the type itself.
  const ObjectType* type = FindObjectType(ValueString(HGet(content, "cType")));
  if (type != nullptr) CheckHash(where, object, type->keys, member + ".");
}

void TemplateCheck::CheckAccumulatorNames(const CheckProblem& where, const Value& names, const std::string& member) {
  const Value accumulators = HGet(document_, "hAcumVars");
  int64_t position = 0;
  for (const Value& name : names.AsArray()) {
    const std::string at = member + "[" + std::to_string(position++) + "]";
    bool defined = false;
    if (accumulators.IsHash()) {
      // Names match without regard to letter case. When hAcumVars is missing or not a hash, every
      // name is reported.
      for (const auto& entry : accumulators.AsHash()) defined = defined || EqualsIgnoreCase(entry.first, ValueString(name));
    }
    if (!defined) {
      Add(where, "unknown-accumulator", at,
          "accumulator " + Quoted(ValueString(name)) + " is not defined by the template (hAcumVars)");
    }
  }
}

void TemplateCheck::CheckFormula(const CheckProblem& where, const std::string& member, const Value& formula) {
  // Non-text or blank formulas are skipped.
  if (!formula.IsString() || IsBlankText(formula.AsString())) return;
  FormulaNames use{where, formula.AsString(), {}};
  use.where.member = member;
  // Analyse returns the syntax faults with their positions and fills names with what the formula
  // reads.
  for (const FormulaFault& fault : FormulaCheck::Analyse(use.formula, use.names)) {
    Add(where, "formula", member, fault.message, static_cast<int64_t>(fault.position));
  }
  // Only formulas that read names are kept for the variable check, each with the place it came
  // from.
  if (!use.names.empty()) formulas_.push_back(std::move(use));
}

// The document's own formulas: user variables, accumulators and layer conditions.
void TemplateCheck::CheckDocumentFormulas() {
  const CheckProblem document;
  for (std::string_view block : {"hUserVars", "hAcumVars"}) {
    const Value definitions = HGet(document_, block);
    if (!definitions.IsHash()) continue;
    for (const auto& entry : definitions.AsHash()) {
      // Each definition's formula is reported under a path such as hUserVars.total.formula.
      CheckFormula(document, std::string(block) + "." + std::string(entry.first) + ".formula", HGet(entry.second, "formula"));
    }
  }
  const Value layers = HGet(document_, "hLayers");
  auto layer = [&](const std::string& name, const Value& value) {
    CheckFormula(document, "hLayers." + name + ".cCondition", HGet(value, "cCondition"));
  };
  // Layers may be an array, with paths by position, or a hash, with paths by name.
  if (layers.IsArray()) {
    int64_t position = 0;
    for (const Value& value : layers.AsArray()) {
      CheckFormula(document, "hLayers[" + std::to_string(position++) + "].cCondition", HGet(value, "cCondition"));
    }
  } else if (layers.IsHash()) {
    for (const auto& entry : layers.AsHash()) layer(std::string(entry.first), entry.second);
  }
}

// A run starts at most at the last position of the sheet.
void TemplateCheck::CheckLabelStart(int64_t startLabel) {
  // 0 means no start position was asked for. Otherwise positions run from 1 to the slot count, so
  // with 10 slots a start of 11 is reported.
  if (startLabel == 0 || !labels_ || (startLabel >= 1 && startLabel <= labelSlots_)) return;
  Add(CheckProblem{}, "label-start", "hLabelLayout",
      "start position " + std::to_string(startLabel) + " is outside the sheet's " + std::to_string(labelSlots_) +
          " label positions (1.." + std::to_string(labelSlots_) + ")");
}

// Rotation aside, an object must lie within the paper, or within the label on a label sheet.
void TemplateCheck::CheckGeometry(const CheckProblem& where, const Value& object) {
  double width = paperWidth_;
  double height = paperHeight_;
  std::string area = "the paper";
  // On a label sheet an object is placed within its label, so the label's size replaces the
  // paper's.
  if (labels_) {
    width = ValueDouble(HGet(labelLayout_, "nLabelWidth"));
    height = ValueDouble(HGet(labelLayout_, "nLabelHeight"));
    area = "the label";
  }
  const double left = ValueDouble(HGet(object, "nLeft"));
  const double top = ValueDouble(HGet(object, "nTop"));
  const double right = left + ValueDouble(HGet(object, "nWidth"));
  const double bottom = top + ValueDouble(HGet(object, "nHeight"));
  // A height of 0 leaves the bottom edge unchecked.
  const bool outside = left < -kEdgeTolerance || top < -kEdgeTolerance || right > width + kEdgeTolerance ||
                       (height > 0 && bottom > height + kEdgeTolerance);
  if (!outside) return;
  std::string size = height > 0 ? Mm(width) + " x " + Mm(height) + " mm" : Mm(width) + " mm wide";
  Add(where, "outside-paper", "",
      "does not fit " + area + " (" + size + "): it spans " + Mm(left) + ".." + Mm(right) + " x " + Mm(top) + ".." +
          Mm(bottom) + " mm");
}

// Each name is evaluated alone through a context built as a run builds it, so that a name counts
// as defined exactly when a run would find it: data variables, the first detail record's fields,
// the template's user and accumulator variables, and the evaluator's constants.
void TemplateCheck::CheckVariables(const Value& data) {
  // When no formula reads a name, the template and data are never loaded.
  if (formulas_.empty()) return;
  auto plantilla = TPlantilla::New();
  plantilla->SetData(template_);
  plantilla->Create();
  auto conector = TConectorDatos::New(Value(""));
  conector->Create();
  // The data go through the connector's runtime normalisation, as a run's data would.
  conector->hDatos = conector->NormalizarDatosRuntime(data);
  Value options = Value::NewHash();
  options.Set("hUserVars", plantilla->GetUserVars());
  options.Set("hAcumVars", plantilla->GetAcumVars());
  auto evaluador = TEvaluadorFormulas::New();
  evaluador->Create();
  auto contexto = TContextoEjecucion::New(Value(conector), Value(evaluador), options);
  contexto->Create();
  for (const FormulaNames& use : formulas_) {
    std::vector<std::string> reported;
    for (const std::string& name : use.names) {
      // A name repeated within one formula is reported once. reported is kept per formula, so the
      // same name in two formulas is reported twice.
      if (std::find(reported.begin(), reported.end(), name) != reported.end()) continue;
      const std::string error = ValueString(HGet(contexto->EvaluarFormulaConEstado(Value(name)), "cError"));
      // Missing is judged from the evaluator's error text: a variable not found, or an invalid
      // expression for a name starting with @. Any other error is not reported here.
      const bool missing = StartsWith(error, "[Variable no encontrada") ||
                           (name.front() == '@' && StartsWith(error, "[Expresion no valida"));
      if (!missing) continue;
      reported.push_back(name);
      // The position is 1-based at the name's first occurrence in the formula text, or 0 when the
      // name is not found there as written.
      const size_t at = use.formula.find(name);
      Add(use.where, "unknown-variable", use.where.member,
          "variable " + name + " is defined neither by the data nor by the template",
          at == std::string::npos ? 0 : static_cast<int64_t>(at + 1));
    }
  }
  // Every object created for the check is ended.
  contexto->End();
  evaluador->End();
  plantilla->End();
  conector->End();
}

std::string TemplateCheck::AsLines(std::string_view file, const std::vector<CheckProblem>& problems) {
  std::string out;
  for (const CheckProblem& p : problems) {
    out.append(file).append(": ");
    // A line reads, for example, file: object 2 "logo" (TImage), nWidth at 5: message; a
    // template-level problem says template instead of the object.
    if (p.index > 0) {
      out.append("object ").append(std::to_string(p.index));
      if (!p.object.empty()) out.append(" ").append(Quoted(p.object));
      if (!p.type.empty()) out.append(" (").append(p.type).append(")");
    } else {
      out.append("template");
    }
    if (!p.member.empty()) out.append(", ").append(p.member);
    if (p.position > 0) out.append(" at ").append(std::to_string(p.position));
    out.append(": ").append(p.message).append("\n");
  }
  return out;
}

Value TemplateCheck::AsJson(std::string_view file, const std::vector<CheckProblem>& problems) {
  Value list = Value::NewArray();
  for (const CheckProblem& p : problems) {
    Value item = Value::NewHash();
    // Every field is written for each problem, so index and position appear as 0 when unset.
    item.Set("code", p.code);
    item.Set("index", Value::Int(p.index));
    item.Set("object", p.object);
    item.Set("type", p.type);
    item.Set("member", p.member);
    item.Set("path", p.path);
    item.Set("position", Value::Int(p.position));
    item.Set("message", p.message);
    list.Append(std::move(item));
  }
  Value out = Value::NewHash();
  out.Set("file", std::string(file));
  out.Set("problems", list);
  return out;
}

}  // namespace nv::cli
