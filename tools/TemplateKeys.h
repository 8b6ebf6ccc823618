#pragma once
// The keys a template may hold, as the loaders read them: the document's own keys, the label
// layout's, and for each layout object type the member rows its class declares plus the few keys
// its Load reads outside its rows. Both `norvane check` and the template schema are built from
// these lists, so a new member row reaches both.

#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace nv::cli {

/// What kind of JSON value a key holds, as far as its loader expects one.
enum class KeyType { Any, String, Number, Boolean, Object, Array };

struct TemplateKey {
  std::string name;
  KeyType type = KeyType::Any;
  /// The key holds a formula of the expression language.
  bool formula = false;
  /// The loader finds the key in any letter case; otherwise only as written.
  bool anyCase = false;
  /// The keys of the hash the key holds (an Object), or of each hash of its list (an Array); null
  /// when they are not listed.
  const std::vector<TemplateKey>* nested = nullptr;
  /// A closed set: the values the loader understands ("" first when any other value falls back to
  /// a default). Empty for an open value.
  std::vector<std::string> allowed{};
  /// The values are matched as written; otherwise in any letter case, spaces around ignored.
  bool allowedExact = false;
  /// The range a loader clamps a number into; NaN for an open side.
  double minimum = std::numeric_limits<double>::quiet_NaN();
  double maximum = std::numeric_limits<double>::quiet_NaN();
  /// Kept by the designer and the importer of other formats; accepted, never written by hand.
  bool internal = false;
  /// A table cell's "hObject": a layout object of the type its "hContent.cType" names.
  bool cellObject = false;
  /// An Array of formulas.
  bool formulaList = false;
};

struct ObjectType {
  std::string_view name;  // the "cType" a template stores
  std::vector<TemplateKey> keys;
};

/// Every layout object type the object factory makes, with the keys its Load reads (aliases
/// included), in row order.
const std::vector<ObjectType>& ObjectTypes();
/// The type named exactly name; null for none.
const ObjectType* FindObjectType(std::string_view name);
/// The keys the document reads at the top of a template.
const std::vector<TemplateKey>& DocumentKeys();
/// The keys of "hLabelLayout".
const std::vector<TemplateKey>& LabelLayoutKeys();
/// The sections of a table's "hSections", each with the keys of its section hash.
const std::vector<TemplateKey>& TableSectionKeys();
/// A table's older "hHeader" (the header section), and its "hGroup" settings.
const std::vector<TemplateKey>& TableHeaderKeys();
const std::vector<TemplateKey>& TableGroupKeys();
/// The types a table cell's content may be ("hContent.cType"), exactly as written.
const std::vector<std::string>& TableContentTypes();
/// The keys of the older page/object format (document level, "pagina" and each of "objetos").
const std::vector<TemplateKey>& OlderDocumentKeys();
const std::vector<TemplateKey>& OlderPageKeys();
const std::vector<TemplateKey>& OlderObjectKeys();

/// The key of keys whose name is closest to name (letter case aside, by edit distance); null when
/// keys is empty.
const TemplateKey* NearestKey(const std::vector<TemplateKey>& keys, std::string_view name);
/// The key of keys that the loader would read under name (exactly, or in any letter case where the
/// loader allows it); null for none.
const TemplateKey* FindKey(const std::vector<TemplateKey>& keys, std::string_view name);

}  // namespace nv::cli
