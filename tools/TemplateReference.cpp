/*
 * Builds the Markdown template reference from three sources: the key lists of TemplateKeys, the
 * descriptions and units of KeyDescriptions, and defaults taken by saving a fresh document, fresh
 * objects and the table normalizer's results. Build joins five parts in a fixed order: the
 * document, the layout objects, tables, label sheets, and layers with variables. Most parts mix
 * fixed prose with KeyTable, which writes one Markdown row per listed key and looks up that key's
 * default in a saved hash. Nested key lists are reached through NestedOf, and two JSON examples
 * are copied into the output as they stand.
 */
#include "TemplateReference.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "Accessors.h"
#include "Json.h"
#include "KeyDescriptions.h"
#include "TemplateKeys.h"
#include "document/TDocument.h"
#include "document/TLabelLayout.h"
#include "document/TPlantilla.h"
#include "objects/ObjectFactory.h"
#include "objects/TObjectBase.h"
#include "objects/table/TableNormalizer.h"

namespace nv::cli {

namespace {

// A grouped delivery note: a table with a header, group header and footer with a subtotal, a
// zebra-striped detail and a footer with the total. `norvane check` finds it clean.
constexpr const char* kTableExample = R"json({
 "cTemplateName": "Delivery note",
 "nPaperWidth": 210,
 "nPaperHeight": 297,
 "hAcumVars": {
  "Subtotal": {"tipo": "numero", "formula": "LINEAS.IMPORTE"},
  "Total": {"tipo": "numero", "formula": "LINEAS.IMPORTE"}
 },
 "aObjects": [
  {"cType": "TText", "cId": "title", "nLeft": 10, "nTop": 10, "nWidth": 190, "nHeight": 8,
   "cText": "'Delivery note ' + DATOS.NUMERO", "nFontSize": 14, "lFontBold": true},
  {"cType": "TTable", "cId": "lines", "nLeft": 10, "nTop": 25, "nWidth": 190, "nHeight": 250,
   "hGroup": {"cBreakExpression": "LINEAS.SECCION"},
   "hSections": {
    "header": {"aLines": [{"nHeight": 7, "hBackground": {"cColor": "#336699"}, "aCells": [
     {"nWidth": 150, "hContent": {"cType": "TText", "hObject": {"cText": "'Item'", "cTextColor": "#ffffff", "lFontBold": true}}},
     {"nWidth": 40, "hContent": {"cType": "TText", "hObject": {"cText": "'Amount'", "cTextColor": "#ffffff", "cTextAlign": "right"}}}]}]},
    "groupHeader": {"aLines": [{"nHeight": 7, "cGroupExpression": "LINEAS.SECCION", "lRepeatAsHeader": true,
     "aResetAcumuladores": ["Subtotal"], "aCells": [
     {"nWidth": 190, "hContent": {"cType": "TText", "hObject": {"cText": "'Section: ' + LINEAS.SECCION", "lFontBold": true}}}]}]},
    "detail": {"aLines": [{"nHeight": 6, "hZebraPattern": {"lEnabled": true, "cColor2": "#f5f7fa"}, "aCells": [
     {"nWidth": 150, "hContent": {"cType": "TText", "hObject": {"cText": "LINEAS.DESCRIPCION"}}},
     {"nWidth": 40, "hContent": {"cType": "TText", "hObject": {"cText": "Transform(LINEAS.IMPORTE, '@E 999,999.99')", "cTextAlign": "right"}}}]}]},
    "groupFooter": {"aLines": [{"nHeight": 7, "cGroupExpression": "LINEAS.SECCION", "aCells": [
     {"nWidth": 150, "hContent": {"cType": "TText", "hObject": {"cText": "'Subtotal ' + LINEAS.SECCION"}}},
     {"nWidth": 40, "hContent": {"cType": "TText", "hObject": {"cText": "Transform(SUM.Subtotal, '@E 999,999.99')", "cTextAlign": "right"}}}]}]},
    "footer": {"aLines": [{"nHeight": 8, "aCells": [
     {"nWidth": 150, "hContent": {"cType": "TText", "hObject": {"cText": "'Total'", "lFontBold": true}}},
     {"nWidth": 40, "hContent": {"cType": "TText", "hObject": {"cText": "Transform(SUM.Total, '@E 999,999.99')", "cTextAlign": "right", "lFontBold": true}}}]}]}
   }}
 ]
})json";

// A sheet of 3 x 8 price labels, one per detail record; each record prints the number of copies
// in its CANTIDAD field.
constexpr const char* kLabelExample = R"json({
 "cTemplateName": "Price labels",
 "cDocumentKind": "label",
 "nPaperWidth": 210,
 "nPaperHeight": 297,
 "hLabelLayout": {"nLabelWidth": 70, "nLabelHeight": 37, "nColumns": 3, "nRows": 8,
                  "nMarginTop": 0.5, "cFlow": "row", "cCopiesField": "CANTIDAD"},
 "aObjects": [
  {"cType": "TText", "cId": "name", "nLeft": 3, "nTop": 3, "nWidth": 64, "nHeight": 6,
   "cText": "DETALLE.NOMBRE", "lFontBold": true, "cBackgroundColor": "transparent"},
  {"cType": "TText", "cId": "price", "nLeft": 3, "nTop": 10, "nWidth": 30, "nHeight": 8,
   "cText": "Transform(DETALLE.PRECIO, '@E 9,999.99') + ' EUR'", "nFontSize": 14},
  {"cType": "TBarcode", "cId": "ean", "nLeft": 36, "nTop": 10, "nWidth": 31, "nHeight": 20,
   "cBarcodeType": "EAN13", "cContent": "DETALLE.EAN"}
 ]
})json";

std::string TypeName(const TemplateKey& key) {
  // The formula flags are checked before the JSON type, so a String key holding a formula is shown
  // as "formula", not "text".
  if (key.formula) return "formula";
  if (key.formulaList) return "formulas";
  switch (key.type) {
    case KeyType::String: return "text";
    case KeyType::Number: return "number";
    case KeyType::Boolean: return "true/false";
    case KeyType::Object: return "object";
    case KeyType::Array: return "array";
    case KeyType::Any: break;
  }
  // Reached for KeyType::Any, which the switch leaves without a return.
  return "any";
}

// %g gives the shortest usual form, so 0.5 prints as "0.5" and 210 as "210", with no trailing
// zeros.
std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// The allowed values and the clamped range of a key.
std::string Allowed(const TemplateKey& key) {
  std::string out;
  // Each allowed value is wrapped in backticks and joined with ", ", so {"row", "column"} gives
  // "`row`, `column`"; an empty first value gives "``".
  for (const std::string& value : key.allowed) out += (out.empty() ? "" : ", ") + ("`" + value + "`");
  // NaN is the only value unequal to itself, so `x == x` is true exactly when that side of the
  // range is set.
  const bool low = key.minimum == key.minimum;
  const bool high = key.maximum == key.maximum;
  // A range replaces the allowed list instead of adding to it: minimum 0 and maximum 100 give "0
  // to 100"; a minimum of 1 alone gives "at least 1".
  if (low && high) out = Number(key.minimum) + " to " + Number(key.maximum);
  if (low && !high) out = "at least " + Number(key.minimum);
  return out;
}

// The default as JSON; long hashes and lists as their empty form.
std::string DefaultText(const Value* value) {
  // With no saved value, or a nil one, the default cell stays blank.
  if (value == nullptr || value->IsNil()) return "";
  // A non-empty hash or list leaves the cell blank to keep rows short; an empty one is shown as
  // `{}` or `[]`.
  if (value->IsHash()) return value->Len() == 0 ? "`{}`" : "";
  if (value->IsArray()) return value->Len() == 0 ? "`[]`" : "";
  std::string json = EncodeJson(*value);
  // A '|' would end the Markdown table cell, so it becomes '/' in the encoded JSON.
  for (char& c : json) c = c == '|' ? '/' : c;
  return "`" + json + "`";
}

std::string Cell(std::string text) {
  // Applies the same '|' to '/' swap as DefaultText, here to description text.
  for (char& c : text) c = c == '|' ? '/' : c;
  return text;
}

// One table of keys: key, type, unit, default, allowed values and meaning.
std::string KeyTable(const std::vector<TemplateKey>& keys, std::string_view where, const Value& defaults) {
  // The header row and the alignment row; each key then adds exactly one row with six cells.
  std::string out = "| key | type | unit | default | allowed | meaning |\n|---|---|---|---|---|---|\n";
  for (const TemplateKey& key : keys) {
    // Internal keys are left out of the reference.
    if (key.internal) continue;
    // Defaults are looked up by the exact key name and only in a hash; a non-hash such as Value()
    // leaves every default cell blank.
    const Value* saved = defaults.IsHash() ? defaults.AsHash().Find(key.name) : nullptr;
    // Only Number keys get a unit; `where` ("" or "table") picks the description's context below.
    const std::string unit = key.type == KeyType::Number ? std::string(KeyDescriptions::UnitOf(key.name)) : "";
    out += "| `" + key.name + "` | " + TypeName(key) + " | " + unit + " | " + DefaultText(saved) + " | " +
           Allowed(key) + " | " + Cell(KeyDescriptions::Of(key.name, where)) + " |\n";
  }
  return out;
}

const std::vector<TemplateKey>& NestedOf(const std::vector<TemplateKey>& keys, std::string_view name) {
  // A static empty list, so a reference can still be returned when the key is absent or has no
  // nested list.
  static const std::vector<TemplateKey> none;
  // FindKey matches as the loader does, in any letter case where the key allows it.
  const TemplateKey* key = FindKey(keys, name);
  return key != nullptr && key->nested != nullptr ? *key->nested : none;
}

Value DocumentDefaults() {
  // An empty data hash is set before Create; the live document is saved before End is called.
  auto plantilla = TPlantilla::New();
  plantilla->SetData(Value::NewHash());
  plantilla->Create();
  Value saved;
  // With no document, `saved` stays nil and every document default cell is blank.
  if (auto doc = plantilla->Documento()) saved = doc->Save();
  plantilla->End();
  return saved;
}

Value ObjectDefaults(std::string_view type) {
  // An object of this type made with nil settings; an unknown type yields no TObjectBase, and its
  // defaults are then nil.
  Value object = ObjectFactory::New(type, Value());
  TObjectBase* base = object.As<TObjectBase>();
  if (base == nullptr) return Value();
  // Save runs before End, so the defaults are those the new object holds.
  Value saved = base->Save();
  base->End();
  return saved;
}

std::string DocumentPart() {
  std::string out =
      "## The document\n\n"
      "A template is one JSON object. Lengths are millimetres from the top left corner of the page; "
      "font sizes are points. Keys are read exactly as written (a text object also reads its own "
      "keys in any letter case). `norvane check TEMPLATE.json` reports keys no loader reads, with the "
      "nearest known key, and `norvane schema` prints the JSON Schema of this format for editors.\n\n";
  // The document's keys take their defaults from a freshly created empty document.
  out += KeyTable(DocumentKeys(), "", DocumentDefaults());
  return out;
}

std::string ObjectsPart() {
  std::string out =
      "## Layout objects\n\n"
      "Each entry of `aObjects` has a `cType`, spelt exactly as below (a run drops an object of any "
      "other type, and `check` reports it). Every type reads the common keys; the tables that follow "
      "list each type's own keys. Texts draw an opaque white background unless `cBackgroundColor` is "
      "`\"transparent\"`.\n\n### Common keys\n\n";
  // The keys of TRectangle serve as the common keys; every other type lists only the keys not
  // found among them.
  const ObjectType* rectangle = FindObjectType("TRectangle");
  out += KeyTable(rectangle->keys, "", ObjectDefaults("TRectangle"));
  for (const ObjectType& type : ObjectTypes()) {
    std::vector<TemplateKey> own;
    for (const TemplateKey& key : type.keys) {
      // FindKey, not name equality, decides what counts as common, so the loader's case rules
      // apply. TRectangle itself keeps no own keys and reads "The common keys only."
      if (FindKey(rectangle->keys, key.name) == nullptr) own.push_back(key);
    }
    out += "\n### " + std::string(type.name) + "\n\n";
    // Own keys take their defaults from an object of that type, not from the rectangle.
    out += own.empty() ? std::string("The common keys only.\n") : KeyTable(own, "", ObjectDefaults(type.name));
  }
  return out;
}

std::string TablesPart() {
  // The table's key list is the root of every nested list used below.
  const std::vector<TemplateKey>& table = FindObjectType("TTable")->keys;
  const std::vector<TemplateKey>& sections = NestedOf(table, "hSections");
  std::string out =
      "## Tables\n\n"
      "A `TTable` prints repeating data inside its box: `hSections` holds up to five sections, each "
      "a list of lines (`aLines`), each line a list of cells (`aCells`), each cell an object of its "
      "own (`hContent`). The detail prints once per record of the data's first detail group; a new "
      "group starts when a group line's `cGroupExpression` (or the table's `hGroup.cBreakExpression`) "
      "changes: its group footer closes the old group, its group header opens the new one. The table "
      "continues on the next page as long as records remain, repeating its header.\n\n"
      "### Sections\n\n| section | printed |\n|---|---|\n";
  // One row per section key of `hSections`, described in the "table" context.
  for (const TemplateKey& section : sections) {
    out += "| `" + section.name + "` | " + KeyDescriptions::Of(section.name, "table") + " |\n";
  }
  // The group footer's keys stand for the keys of every section; with Value() as defaults the
  // default column stays blank.
  out += "\nA section's keys:\n\n" + KeyTable(NestedOf(sections, "groupFooter"), "table", Value()) +
         "\n`lConcatNextDataLine` is read in group headers only, `lAlsoOnEmptyGroup` in group footers only.\n";
  out += "\n### Lines\n\nThe keys of a line, with the defaults of a detail line. `lPageBreakAfter` is read in "
         "detail, footer and group footer lines; `cGroupExpression`, `lKeepWithPrevious` and "
         "`aResetAcumuladores` in group lines; `lRepeatAsHeader` in group headers; "
         "`lForceAccumulators` and `hZebraPattern` in detail lines.\n\n";
  // A copy, since group header line keys not found in detail lines are added to it; detail keys
  // keep their order first.
  std::vector<TemplateKey> lineKeys = NestedOf(NestedOf(sections, "detail"), "aLines");
  for (const TemplateKey& key : NestedOf(NestedOf(sections, "groupHeader"), "aLines")) {
    if (FindKey(lineKeys, key.name) == nullptr) lineKeys.push_back(key);
  }
  // An empty line normalized as a detail line supplies the default column for line keys.
  const Value line = TableNormalizer::NormalizeLine(Value::NewHash(), 1, "detail", true, Value::Int(100));
  out += KeyTable(lineKeys, "table", line);
  // The cell keys come from the merged line list's `aCells` row.
  const std::vector<TemplateKey>& cells = NestedOf(lineKeys, "aCells");
  out += "\n### Cells\n\nA cell's width is millimetres; cells wider together than the line are scaled down "
         "to fit it. `hContent.cType` is one of `TText`, `TBarcode`, `TImage` or `richText` (exactly so; a "
         "cell of another type stays empty), and `hContent.hObject` holds the keys of that type: its box "
         "is the cell, so its position and size keys are not needed.\n\n";
  // An empty cell passed through NormalizeCell supplies the cell defaults.
  out += KeyTable(cells, "table", TableNormalizer::NormalizeCell(Value::NewHash(), Value::Int(20)));
  out += "\n`hContent`:\n\n" + KeyTable(NestedOf(cells, "hContent"), "table", Value());
  // Each nested table is paired with the normalizer result that holds its defaults; lines and
  // cells share one `hBackground` table.
  out += "\n### Backgrounds, borders, padding and zebra stripes\n\n`hBackground` (lines and cells):\n\n" +
         KeyTable(NestedOf(lineKeys, "hBackground"), "table", TableNormalizer::DefaultBackground()) +
         "\n`hBorder` of a line:\n\n" +
         KeyTable(NestedOf(lineKeys, "hBorder"), "table", TableNormalizer::DefaultLineBorder()) +
         "\n`hBorder` of a cell:\n\n" +
         KeyTable(NestedOf(cells, "hBorder"), "table", TableNormalizer::NormalizeCellBorder(Value())) +
         "\n`hPadding` and `hReservedSpace`:\n\n" +
         KeyTable(NestedOf(lineKeys, "hPadding"), "table", TableNormalizer::DefaultBox()) +
         "\n`hZebraPattern` (detail lines):\n\n" +
         KeyTable(NestedOf(lineKeys, "hZebraPattern"), "table", TableNormalizer::NormalizeZebraPattern(Value()));
  // `hGroup` defaults come from normalizing nil group settings.
  out += "\n### Groups and accumulators\n\n`hGroup`:\n\n" +
         KeyTable(NestedOf(table, "hGroup"), "table", TableNormalizer::NormalizeGroupSettings(Value())) +
         "\nAccumulators are defined by the document's `hAcumVars` (name -> `{\"tipo\": \"numero\", "
         "\"formula\"}`); the formula is added up record by record and read as `SUM.NAME`. A group line's "
         "`aResetAcumuladores` lists the accumulators that start again from zero with each group: "
         "`Subtotal` below is a group subtotal, `Total` the grand total.\n";
  // The delivery-note example is inserted unchanged between JSON code fences.
  out += "\n### Worked example\n\nA grouped delivery note (data: `DATOS.NUMERO` and the detail group "
         "`LINEAS` with `SECCION`, `DESCRIPCION` and `IMPORTE`):\n\n```json\n" +
         std::string(kTableExample) + "\n```\n";
  return out;
}

std::string LabelsPart() {
  std::string out =
      "## Label sheets\n\n"
      "With `\"cDocumentKind\": \"label\"` the objects describe one label, placed from the label's top "
      "left corner, and a run prints one label per detail record into the cells of the sheet "
      "`hLabelLayout` describes, sheet after sheet. The first label sits at `nPrintOffsetX + "
      "nMarginLeft`, `nPrintOffsetY + nMarginTop`; the next one `nLabelWidth + nGapHorizontal` to the "
      "right (or `nLabelHeight + nGapVertical` below with `\"cFlow\": \"column\"`). A sheet holds "
      "`nColumns x nRows` labels.\n\n";
  // Label layout defaults come from TLabelLayout::Default().
  out += KeyTable(LabelLayoutKeys(), "", TLabelLayout::Default());
  out += "\nFor a run, `norvane render` takes:\n\n"
         "- `--start N`: the first label position on the first sheet (1-based, counted along `cFlow`), to "
         "use a sheet already partly printed; a position past the sheet's last is a usage error that "
         "names the sheet's positions. (The run option `\"nEtiquetaInicial\"` of `--options` does the same.)\n"
         "- `--copies N`: every record is printed N times, one label after another. A label layout's "
         "`cCopiesField` names the detail field that gives the count of each record instead (0 prints "
         "none); records without a number there print N copies (1 without `--copies`). The run option "
         "is `\"nCopies\"`.\n"
         "- `--outline`: draws every object's box and every label's cell as thin lines, for designing.\n";
  // The label-sheet example is inserted unchanged between JSON code fences.
  out += "\nExample: price labels, each record printed as many times as its `CANTIDAD` says:\n\n```json\n" +
         std::string(kLabelExample) + "\n```\n";
  return out;
}

std::string LayersAndVariablesPart() {
  // Fixed text only; no key list or default is read here.
  return "## Layers\n\n"
         "`hLayers` is a list (or a hash keyed by id) of layers `{\"nId\", \"cName\", \"cCondition\", "
         "\"lDesignerVisible\", \"cColor\"}`; an object joins one with `nLayerId` (layer 0 always exists). "
         "A run prints a layer's objects only for the records where its `cCondition` formula is true (blank: "
         "always); `lDesignerVisible` and `cColor` are for designers and do not change a run.\n\n"
         "```json\n\"hLayers\": [{\"nId\": 1, \"cName\": \"Copy\", \"cCondition\": \"DATOS.COPIA == 'S'\"}]\n```\n\n"
         "## Variables and formulas\n\n"
         "Every text, colour formula, condition and group expression is a formula of the expression "
         "language (`docs/formulas.md`, `norvane help formulas`): fixed text is a quoted literal "
         "(`\"'Total'\"`), data is read as `GROUP.NAME` (`\"DataVar\"` of the data file) and "
         "`GROUP.FIELD` for the current detail record (`\"DetalleVar\"`), user variables of `hUserVars` "
         "as `@NAME`, accumulators of `hAcumVars` as `SUM.NAME`. `norvane check TEMPLATE.json --data "
         "DATA.json` reports the names the data does not define.\n";
}

}  // namespace

// The parts are joined with blank lines in this order, which is the order of the reference's
// headings.
std::string TemplateReference::Build() {
  std::string out =
      "# Norvane templates\n\n"
      "<!-- Generated by `norvane help templates` from the key lists the loaders read; edit "
      "tools/TemplateReference.cpp and tools/KeyDescriptions.cpp, not this file. -->\n\n"
      "A template describes pages (or a sheet of labels) as positioned layout objects: texts, shapes, "
      "barcodes, images, charts and tables. `norvane render TEMPLATE.json --data DATA.json` runs it.\n\n";
  out += DocumentPart() + "\n" + ObjectsPart() + "\n" + TablesPart() + "\n" + LabelsPart() + "\n" +
         LayersAndVariablesPart();
  return out;
}

}  // namespace nv::cli
