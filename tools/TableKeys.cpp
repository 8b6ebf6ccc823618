// The keys of a table's nested structure, as the table normalizer reads them: the sections of
// "hSections", each section's lines, a line's cells, backgrounds, borders, padding, reserved
// space and zebra pattern, a cell's content, and the table's group settings. The unit test of the
// key lists normalizes an empty line of each section and finds every key it writes listed here.
#include <map>

#include "TemplateKeys.h"

namespace nv::cli {

namespace {

using K = KeyType;

// The five sections in the order TableSectionKeys lists them. LineKeys and SectionKeys build one
// entry per name here and look sections up by these exact names.
constexpr const char* kSectionNames[] = {"header", "detail", "footer", "groupHeader", "groupFooter"};

// A number key with bounds. Passing NaN for a bound leaves that side unbounded, because the range
// check compares each bound with itself and NaN never equals itself.
TemplateKey Ranged(std::string name, double low, double high) {
  TemplateKey key{std::move(name), K::Number};
  key.minimum = low;
  key.maximum = high;
  return key;
}

// Keeps a pointer to keys, so the list must outlive the key. Every caller here passes a list held
// in a function-local static.
TemplateKey Nested(std::string name, KeyType type, const std::vector<TemplateKey>& keys) {
  TemplateKey key{std::move(name), type};
  key.nested = &keys;
  return key;
}

// The third member marks the key as a formula, so the checker analyses its text and collects the
// names it reads.
TemplateKey Formula(std::string name) { return {std::move(name), K::String, true}; }

const std::vector<TemplateKey>& BackgroundKeys() {
  static const std::vector<TemplateKey> keys = [] {
    std::vector<TemplateKey> out = {{"cColor", K::String}, Formula("cColorFormula"), {"cFillStyle", K::String},
                                    {"cFillColor2", K::String}, {"cFillColor3", K::String},
                                    Ranged("nFillOpacity", 0, 1)};
    // Index 2 is cFillStyle. Only its values are restricted, and they are compared without regard
    // to letter case or surrounding spaces.
    out[2].allowed = {"solid", "none", "transparent"};
    return out;
  }();
  return keys;
}

const std::vector<TemplateKey>& LineBorderKeys() {
  // A line's border adds vertical separators, a color formula and rounding of 0..100 to the four
  // sides; the width has no upper bound.
  static const std::vector<TemplateKey> keys = {
      {"lTop", K::Boolean},  {"lBottom", K::Boolean},       {"lLeft", K::Boolean},
      {"lRight", K::Boolean}, {"lVerticalSeparators", K::Boolean}, {"cColor", K::String},
      Formula("cColorFormula"), Ranged("nWidth", 0, std::numeric_limits<double>::quiet_NaN()),
      Ranged("nRounded", 0, 100)};
  return keys;
}

const std::vector<TemplateKey>& CellBorderKeys() {
  // A cell's border has only the four sides, a color and a width; separators and rounding belong
  // to the line.
  static const std::vector<TemplateKey> keys = {
      {"lTop", K::Boolean}, {"lRight", K::Boolean}, {"lBottom", K::Boolean}, {"lLeft", K::Boolean},
      {"cColor", K::String}, Ranged("nWidth", 0, std::numeric_limits<double>::quiet_NaN())};
  return keys;
}

// Four side offsets, none negative and with no upper bound. Padding and reserved space share this
// one list.
const std::vector<TemplateKey>& BoxKeys() {
  static const std::vector<TemplateKey> keys = [] {
    std::vector<TemplateKey> out;
    for (const char* side : {"nTop", "nRight", "nBottom", "nLeft"}) {
      out.push_back(Ranged(side, 0, std::numeric_limits<double>::quiet_NaN()));
    }
    return out;
  }();
  return keys;
}

const std::vector<TemplateKey>& ZebraKeys() {
  static const std::vector<TemplateKey> keys = {
      {"lEnabled", K::Boolean}, Ranged("nPattern", 0, std::numeric_limits<double>::quiet_NaN()),
      {"cColor1", K::String}, {"cColor2", K::String}, Ranged("nColor1Opacity", 0, 1), Ranged("nColor2Opacity", 0, 1)};
  return keys;
}

// cType must match one of TableContentTypes exactly, and hObject is flagged so its keys are
// checked against the type that cType names.
const std::vector<TemplateKey>& ContentKeys() {
  static const std::vector<TemplateKey> keys = [] {
    TemplateKey type{"cType", K::String};
    type.allowed = TableContentTypes();
    type.allowedExact = true;
    TemplateKey object{"hObject", K::Object};
    object.cellObject = true;
    return std::vector<TemplateKey>{type, object};
  }();
  return keys;
}

const std::vector<TemplateKey>& CellKeys() {
  // A cell has a width with no upper bound plus three nested blocks; content and border use the
  // cell-specific lists above.
  static const std::vector<TemplateKey> keys = {
      Ranged("nWidth", 0, std::numeric_limits<double>::quiet_NaN()), Nested("hContent", K::Object, ContentKeys()),
      Nested("hBackground", K::Object, BackgroundKeys()), Nested("hBorder", K::Object, CellBorderKeys())};
  return keys;
}

// The keys of a line of one section: the common ones, then those only some sections read.
std::vector<TemplateKey> LineKeysOf(std::string_view section) {
  const bool detail = section == "detail";
  const bool groupHeader = section == "groupHeader";
  const bool groupFooter = section == "groupFooter";
  // nHeight starts at 1, so a line of height 0 is reported as out of range.
  std::vector<TemplateKey> keys = {
      {"cName", K::String}, Ranged("nHeight", 1, std::numeric_limits<double>::quiet_NaN()),
      Formula("cConditionFormula"), {"lKeepTogether", K::Boolean}, {"lIgnoreEmpty", K::Boolean},
      {"lPageBreakBefore", K::Boolean}, Formula("cSuppressCondition"),
      // Older templates kept the table's page break condition on a line; the table takes it over.
      Formula("cPageBreakCondition")};
  // For example, groupFooter gains lPageBreakAfter and the three group keys, but neither
  // lRepeatAsHeader nor the two detail-only keys; header gains none of these.
  if (detail || groupFooter || section == "footer") keys.push_back({"lPageBreakAfter", K::Boolean});
  if (groupHeader || groupFooter) {
    keys.push_back(Formula("cGroupExpression"));
    keys.push_back({"lKeepWithPrevious", K::Boolean});
    keys.push_back({"aResetAcumuladores", K::Array});
  }
  if (groupHeader) keys.push_back({"lRepeatAsHeader", K::Boolean});
  if (detail) {
    keys.push_back({"lForceAccumulators", K::Boolean});
    keys.push_back(Nested("hZebraPattern", K::Object, ZebraKeys()));
  }
  // The nested blocks come last in every section's list.
  keys.push_back(Nested("hBackground", K::Object, BackgroundKeys()));
  keys.push_back(Nested("hBorder", K::Object, LineBorderKeys()));
  keys.push_back(Nested("hPadding", K::Object, BoxKeys()));
  keys.push_back(Nested("hReservedSpace", K::Object, BoxKeys()));
  keys.push_back(Nested("aCells", K::Array, CellKeys()));
  return keys;
}

const std::vector<TemplateKey>& LineKeys(std::string_view section) {
  // Built once on first use. Every caller here passes one of kSectionNames, so the lookup below
  // finds its entry.
  static const std::map<std::string, std::vector<TemplateKey>, std::less<>> lines = [] {
    std::map<std::string, std::vector<TemplateKey>, std::less<>> out;
    for (const char* name : kSectionNames) out[name] = LineKeysOf(name);
    return out;
  }();
  return lines.find(section)->second;
}

std::vector<TemplateKey> SectionKeysOf(std::string_view section) {
  // aLines nests the section's own line list, which lives in LineKeys' static map, so the pointer
  // stays valid.
  std::vector<TemplateKey> keys = {Nested("aLines", K::Array, LineKeys(section)), {"lShowGrid", K::Boolean}};
  if (section == "groupHeader") keys.push_back({"lConcatNextDataLine", K::Boolean});
  if (section == "groupFooter") keys.push_back({"lAlsoOnEmptyGroup", K::Boolean});
  return keys;
}

const std::vector<TemplateKey>& SectionKeys(std::string_view section) {
  static const std::map<std::string, std::vector<TemplateKey>, std::less<>> sections = [] {
    std::map<std::string, std::vector<TemplateKey>, std::less<>> out;
    for (const char* name : kSectionNames) out[name] = SectionKeysOf(name);
    return out;
  }();
  return sections.find(section)->second;
}

}  // namespace

// The cell content check compares these exactly, letter case included.
const std::vector<std::string>& TableContentTypes() {
  static const std::vector<std::string> types = {"TText", "TBarcode", "TImage", "richText"};
  return types;
}

// One object key per section, each nesting that section's list from SectionKeys.
const std::vector<TemplateKey>& TableSectionKeys() {
  static const std::vector<TemplateKey> keys = [] {
    std::vector<TemplateKey> out;
    for (const char* name : kSectionNames) out.push_back(Nested(name, K::Object, SectionKeys(name)));
    return out;
  }();
  return keys;
}

// The same list TableSectionKeys nests under "header".
const std::vector<TemplateKey>& TableHeaderKeys() { return SectionKeys("header"); }

const std::vector<TemplateKey>& TableGroupKeys() {
  static const std::vector<TemplateKey> keys = [] {
    // formulaList makes the checker analyse each item of the array as a formula; cBreakExpression
    // is the single-formula form.
    TemplateKey list{"aBreakExpressions", K::Array};
    list.formulaList = true;
    return std::vector<TemplateKey>{Formula("cBreakExpression"), list, {"lSkipEmptyValues", K::Boolean}};
  }();
  return keys;
}

}  // namespace nv::cli
