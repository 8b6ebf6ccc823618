/*
 * Builds the key tables the template check compares a template against: one table per object type
 * the factory makes, plus tables for the document, the label layout and the older format. Each
 * object table starts from the base object's saved field rows and then adds the type's own rows.
 * Every key records the kind of value it expects, whether it holds a formula, any closed set or
 * clamped range, and whether it is internal. The tables are built once, on first use, inside
 * function-local statics and are handed out by reference, so pointers into them (nested tables,
 * FindKey results) stay valid for the rest of the run. FindKey looks up a key exactly, or ignoring
 * case where the key allows it, and NearestKey suggests the closest key by edit distance.
 */
#include "TemplateKeys.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <span>

#include "Object.h"
#include "objects/Field.h"
#include "objects/TBarcode.h"
#include "objects/TChart.h"
#include "objects/TFormattedText.h"
#include "objects/TImage.h"
#include "objects/TLine.h"
#include "objects/TObjectBaseFields.h"
#include "objects/TRichText.h"
#include "objects/TText.h"
#include "objects/table/TTable.h"

namespace nv::cli {

namespace {

// A member stored as a Value keeps whatever the template held; its prefix letter says what the
// loader expects (texts "c", numbers "n", flags "l", hashes "h", arrays "a").
KeyType TypeOfPrefix(std::string_view key) {
  // The second letter must be upper case, so "cText" maps to String while "center" or a one-letter
  // key maps to Any.
  if (key.size() < 2 || !std::isupper(static_cast<unsigned char>(key[1]))) return KeyType::Any;
  switch (key[0]) {
    case 'c': return KeyType::String;
    case 'n': return KeyType::Number;
    case 'l': return KeyType::Boolean;
    case 'h': return KeyType::Object;
    case 'a': return KeyType::Array;
    default: return KeyType::Any;
  }
}

KeyType TypeOfRow(FieldKind kind, std::string_view key) {
  switch (kind) {
    case FieldKind::Text: return KeyType::String;
    case FieldKind::Integer: return KeyType::Number;
    case FieldKind::Flag: return KeyType::Boolean;
    case FieldKind::Value: return TypeOfPrefix(key);
  }
  // Reached only for a kind outside the four handled above.
  return KeyType::Any;
}

// Colour, condition and other formula members end in "Formula" or "Condition"; the text, content
// and source members that the object evaluates are named per type.
bool IsFormulaKey(std::string_view type, std::string_view key) {
  // Works for any type: "cVisibleCondition" counts as a formula in a TLine as much as in a TText.
  if (key.ends_with("Formula") || key.ends_with("Condition")) return true;
  if (type == "TText" || type == "TFormattedText") return key == "cText";
  if (type == "TBarcode" || type == "richText") return key == "cContent";
  return false;
}

// Keys a designer or an importer keeps in a template for itself: read back, never written by hand.
bool IsInternalKey(std::string_view key) {
  // A substring test, so any key that contains "Vb12" anywhere is internal.
  return key.find("Vb12") != std::string_view::npos || key == "lSelected" || key == "lLocked" ||
         key == "hImportMetadata" || key == "tModifiedAt" || key == "cFileName";
}

// The closed sets and clamped ranges of the object keys, as their loaders and the painters read
// them. A value outside a closed set falls back to the first value.
void ApplyValueRules(TemplateKey& key, std::string_view type) {
  // Names are string literals, so the string_view keys stay valid for the life of the static map.
  static const std::map<std::string_view, std::vector<std::string>> sets = {
      {"cTextAlign", {"left", "center", "right", "justify"}},
      {"cTextVerticalAlign", {"top", "center", "middle", "bottom"}},
      {"cTextFitMode", {"truncate", "wrap", "shrink", "condense"}},
      {"cFillStyle", {"solid", "none", "transparent"}},
      {"cLineStyle", {"solid", "dash", "dashed", "dot", "dotted", "dashdot"}},
      {"cFit", {"contain", "cover", "fill", "stretch"}},
      {"cOverflow", {"hidden", "visible"}},
      {"cChartKind", {"chart", "crosstab"}},
      {"cHeightMode", {"fixed", "content"}},
      {"cOrientation", {"horizontal", "vertical"}},
      {"cBarcodeType", {"EAN13", "EAN8", "CODE128", "GS1-128", "EAN128", "QR", "QRCODE", "DATAMATRIX"}},
  };
  if (auto set = sets.find(key.name); set != sets.end()) key.allowed = set->second;
  // The text reads its vertical alignment under the older name too; the rich text its own words.
  if (key.name == "cVerticalAlign") {
    // Only the rich text drops "middle"; every other type reuses the text's four vertical words.
    key.allowed = type == "richText" ? std::vector<std::string>{"top", "center", "bottom"}
                                     : sets.at("cTextVerticalAlign");
  }
  // Each opacity is a fraction, clamped to 0..1.
  if (key.name == "nOpacity" || key.name == "nTextOpacity" || key.name == "nFillOpacity") {
    key.minimum = 0;
    key.maximum = 1;
  }
  key.internal = IsInternalKey(key.name);
}

void AddKey(std::vector<TemplateKey>& keys, std::string_view type, std::string_view name, KeyType keyType,
            KeyMatch match = KeyMatch::Exact) {
  // The first spelling wins, and empty aliases are dropped. FindKey honours the anyCase flag of
  // stored keys, so a case variant of an AnyCase key is skipped too.
  if (name.empty() || FindKey(keys, name) != nullptr) return;
  // Fields in the order name, kind, formula, anyCase; ApplyValueRules then fills the rest in place
  // through back().
  keys.push_back({std::string(name), keyType, IsFormulaKey(type, name), match == KeyMatch::AnyCase});
  ApplyValueRules(keys.back(), type);
}

// The table's nested members: its sections, its older header section and its group settings.
void NestTableKeys(std::vector<TemplateKey>& keys) {
  for (TemplateKey& key : keys) {
    // Each nested pointer refers to a table returned by reference, which CheckNested can then
    // descend into.
    if (key.name == "hSections") key.nested = &TableSectionKeys();
    if (key.name == "hHeader") key.nested = &TableHeaderKeys();
    if (key.name == "hGroup") key.nested = &TableGroupKeys();
  }
}

// The rows Load reads (a row that is not saved is a cache, never read from a template).
template <class T>
void AddRows(std::vector<TemplateKey>& keys, std::string_view type, std::span<const Field<T>> rows,
             KeyMatch match = KeyMatch::Exact) {
  for (const Field<T>& row : rows) {
    // Only saved rows are added, so a cached member gets flagged as unknown.
    if (!row.saved) continue;
    AddKey(keys, type, row.key, TypeOfRow(row.kind, row.key), match);
    // The alias takes the main key's kind, so a Value row's alias is typed by the main key's
    // prefix letter.
    AddKey(keys, type, row.alias, TypeOfRow(row.kind, row.key), match);
  }
}

ObjectType MakeType(std::string_view name) {
  ObjectType type{name, {}};
  // Base rows go in first, so a type row with the same name as a base row is dropped by AddKey.
  AddRows<TObjectBase>(type.keys, name, kObjectBaseFields);
  return type;
}

std::vector<ObjectType> BuildObjectTypes() {
  std::vector<ObjectType> types;
  ObjectType text = MakeType("TText");
  // TText rows match in any letter case; the base rows stay exact.
  AddRows<TText>(text.keys, "TText", TText::Fields(), KeyMatch::AnyCase);
  // A formula under "cFormula" takes the place of "cText".
  AddKey(text.keys, "TText", "cFormula", KeyType::String);
  text.keys.back().formula = true;
  types.push_back(text);

  // The formatted text starts from a copy of the whole text table, including "cFormula" and the
  // any-case flags, and then adds its own rows.
  ObjectType formatted = text;
  formatted.name = "TFormattedText";
  AddRows<TFormattedText>(formatted.keys, "TFormattedText", TFormattedText::Fields());
  types.push_back(formatted);

  ObjectType rich = MakeType("richText");
  AddRows<TRichText>(rich.keys, "richText", TRichText::Fields());
  // The older content keys the rich text migrates into "cContent".
  for (std::string_view key : {"content", "contentSource", "cContentMode", "contentOrigin", "origin", "cContentFormula",
                               "contentFormula", "cHtml", "htmlContent"}) {
    // Typed as strings whatever their prefix; "contentFormula" and "cContentFormula" become
    // formula keys by their ending.
    AddKey(rich.keys, "richText", key, KeyType::String);
  }
  types.push_back(rich);

  // Rectangles and ellipses read only the base rows.
  types.push_back(MakeType("TRectangle"));
  types.push_back(MakeType("TEllipse"));
  ObjectType line = MakeType("TLine");
  AddRows<TLine>(line.keys, "TLine", TLine::Fields());
  types.push_back(line);
  ObjectType barcode = MakeType("TBarcode");
  AddRows<TVBBarcode>(barcode.keys, "TBarcode", TVBBarcode::Fields());
  types.push_back(barcode);
  ObjectType image = MakeType("TImage");
  AddRows<TVBImage>(image.keys, "TImage", TVBImage::Fields());
  types.push_back(image);
  ObjectType chart = MakeType("TChart");
  AddRows<TChart>(chart.keys, "TChart", TChart::Fields());
  types.push_back(chart);
  ObjectType table = MakeType("TTable");
  AddRows<TTable>(table.keys, "TTable", TTable::Fields());
  // Runs after the table rows are added, so it can find "hSections", "hHeader" and "hGroup" among
  // them.
  NestTableKeys(table.keys);
  types.push_back(table);
  return types;
}

std::vector<TemplateKey> Keys(std::initializer_list<TemplateKey> keys) { return keys; }

// Letter case aside: the distance between a typo and the key it meant.
size_t EditDistance(std::string_view a, std::string_view b) {
  // Keeps two rolling rows of the edit-distance table: O(|a|·|b|) time, O(|b|) memory. An empty a
  // returns b.size().
  std::vector<size_t> previous(b.size() + 1), current(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) previous[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    current[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) == std::tolower(static_cast<unsigned char>(b[j - 1]));
      // Takes the cheapest of deletion, insertion and substitution, where substitution is free
      // when the letters match ignoring case. So "ctext" against "cText" is 0, and "cTxet" against
      // "cText" is 2.
      current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (same ? 0 : 1)});
    }
    // After the swap, previous holds the row just finished, which is why the result is read from
    // previous.
    std::swap(previous, current);
  }
  return previous[b.size()];
}

}  // namespace

const std::vector<ObjectType>& ObjectTypes() {
  // Built by the first caller; later calls return the same vector.
  static const std::vector<ObjectType> types = BuildObjectTypes();
  return types;
}

const ObjectType* FindObjectType(std::string_view name) {
  // Type names match exactly and with case: "ttext" finds nothing and yields nullptr.
  for (const ObjectType& type : ObjectTypes()) {
    if (type.name == name) return &type;
  }
  return nullptr;
}

const std::vector<TemplateKey>& DocumentKeys() {
  using K = KeyType;
  static const std::vector<TemplateKey> keys = [] {
    std::vector<TemplateKey> out = Keys({
      {"cType", K::String}, {"cFormatVersion", K::String}, {"cTemplateId", K::String},
      {"cTemplateName", K::String}, {"cDocumentKind", K::String}, {"cPaperFormat", K::String},
      {"cPaperOrientation", K::String}, {"tModifiedAt", K::String}, {"cFileName", K::String},
      {"nPaperWidth", K::Number}, {"nPaperHeight", K::Number}, {"cPaperHeightMode", K::String},
      {"nDesignHeight", K::Number}, {"nContinuousBottomMargin", K::Number}, {"lShowGrid", K::Boolean},
      {"hUserVars", K::Object}, {"UserVar", K::Object}, {"hAcumVars", K::Object}, {"AcumVar", K::Object},
      {"hImportMetadata", K::Object}, {"hLabelLayout", K::Object}, {"hLayers", K::Any},
      {"aObjects", K::Array},
    });
    for (TemplateKey& key : out) {
      // This marks "tModifiedAt", "cFileName" and "hImportMetadata" as internal.
      key.internal = IsInternalKey(key.name);
      if (key.name == "hLabelLayout") key.nested = &LabelLayoutKeys();
      if (key.name == "cDocumentKind") key.allowed = {"report", "label"};
      if (key.name == "cPaperHeightMode") key.allowed = {"fixed", "content"};
      if (key.name == "cPaperOrientation") key.allowed = {"portrait", "landscape"};
    }
    return out;
  }();
  return keys;
}

const std::vector<TemplateKey>& LabelLayoutKeys() {
  using K = KeyType;
  static const std::vector<TemplateKey> keys = [] {
    std::vector<TemplateKey> out = Keys({
      {"nLabelWidth", K::Number}, {"nLabelHeight", K::Number}, {"nColumns", K::Number}, {"nRows", K::Number},
      {"nMarginLeft", K::Number}, {"nMarginTop", K::Number}, {"nGapHorizontal", K::Number},
      {"nGapVertical", K::Number}, {"cFlow", K::String}, {"cLabelFormat", K::String},
      {"nPrintOffsetX", K::Number}, {"nPrintOffsetY", K::Number},
    });
    // Added after the list without any rule, so it takes any string.
    out.push_back({"cCopiesField", K::String});
    for (TemplateKey& key : out) {
      if (key.name == "cFlow") key.allowed = {"row", "column"};
      // The layout keeps at least one label of at least 1 x 1 mm, and no negative space.
      const bool count = key.name == "nColumns" || key.name == "nRows";
      const bool size = key.name == "nLabelWidth" || key.name == "nLabelHeight";
      // A count or size below 1 is out of range, so the layout keeps at least one label of 1 x 1.
      if (count || size) key.minimum = 1;
      // Print offsets get no minimum, so they may be negative.
      if (key.name.starts_with("nMargin") || key.name.starts_with("nGap")) key.minimum = 0;
    }
    return out;
  }();
  return keys;
}

const std::vector<TemplateKey>& OlderDocumentKeys() {
  static const std::vector<TemplateKey> keys =
      Keys({{"nombre", KeyType::String}, {"pagina", KeyType::Object}, {"objetos", KeyType::Array}});
  return keys;
}

const std::vector<TemplateKey>& OlderPageKeys() {
  static const std::vector<TemplateKey> keys = Keys({{"ancho", KeyType::Number}, {"alto", KeyType::Number}});
  return keys;
}

const std::vector<TemplateKey>& OlderObjectKeys() {
  using K = KeyType;
  // The third field marks "valor" and "condicion" as formulas.
  static const std::vector<TemplateKey> keys = Keys({
      {"id", K::String}, {"nombre", K::String}, {"tipo", K::String}, {"x", K::Number}, {"y", K::Number},
      {"ancho", K::Number}, {"alto", K::Number}, {"valor", K::String, true}, {"condicion", K::String, true},
  });
  return keys;
}

const TemplateKey* FindKey(const std::vector<TemplateKey>& keys, std::string_view name) {
  for (const TemplateKey& key : keys) {
    // Returns the first match in table order; a case-insensitive match counts only for keys marked
    // anyCase.
    if (key.name == name || (key.anyCase && EqualsIgnoreCase(key.name, name))) return &key;
  }
  return nullptr;
}

const TemplateKey* NearestKey(const std::vector<TemplateKey>& keys, std::string_view name) {
  const TemplateKey* nearest = nullptr;
  size_t best = 0;
  for (const TemplateKey& key : keys) {
    size_t distance = EditDistance(name, key.name);
    // The strict comparison keeps the earliest key on ties. There is no distance limit, so any
    // non-empty table yields a suggestion, and an empty table yields nullptr.
    if (nearest == nullptr || distance < best) {
      nearest = &key;
      best = distance;
    }
  }
  return nearest;
}

}  // namespace nv::cli
