/*
 * Builds a JSON Schema for templates from the same key lists and descriptions. ClosedObject turns
 * a key list into an object that accepts only those keys and calls KeySchema for each one.
 * KeySchema calls ClosedObject again for keys with a nested list, which is why ClosedObject is
 * declared before both. Layout objects and table cell contents use if/then branches on "cType"
 * that point to one "object.<type>" definition per type. Build places all of these under "$defs"
 * and lets a template match either the current document form or the older one.
 */
#include "TemplateSchema.h"

#include <string>

#include "KeyDescriptions.h"
#include "TemplateKeys.h"

namespace nv::cli {

namespace {

// A reference into this schema's own "$defs": "object.TText" gives "#/$defs/object.TText".
Value Ref(const std::string& name) {
  Value ref = Value::NewHash();
  ref.Set("$ref", "#/$defs/" + name);
  return ref;
}

Value Strings(const std::vector<std::string>& values) {
  Value list = Value::NewArray();
  for (const std::string& value : values) list.Append(value);
  return list;
}

Value ClosedObject(const std::vector<TemplateKey>& keys, std::string_view where);

// A table cell's content: "cType" picks the type whose keys its "hObject" may hold.
Value CellContent(const std::vector<TemplateKey>& keys) {
  // The closed content keys go first; the branches below add one check per content type.
  Value schema = ClosedObject(keys, "table");
  Value branches = Value::NewArray();
  // One branch per content type: when "cType" equals it, "hObject" must match that type's closed
  // schema. A "cType" outside the list matches no branch.
  for (const std::string& type : TableContentTypes()) {
    Value match = Value::NewHash();
    match.Set("const", type);
    Value cType = Value::NewHash();
    cType.Set("cType", match);
    Value condition = Value::NewHash();
    condition.Set("properties", cType);
    Value object = Value::NewHash();
    object.Set("hObject", Ref("object." + type));
    Value then = Value::NewHash();
    then.Set("properties", object);
    Value branch = Value::NewHash();
    branch.Set("if", condition);
    branch.Set("then", then);
    branches.Append(std::move(branch));
  }
  // Under allOf every branch applies, but only the branch whose "if" matches adds a constraint.
  schema.Set("allOf", branches);
  return schema;
}

Value KeySchema(const TemplateKey& key, std::string_view where) {
  Value schema = Value::NewHash();
  // Any adds no "type", so any JSON value passes.
  switch (key.type) {
    case KeyType::String: schema.Set("type", "string"); break;
    case KeyType::Number: schema.Set("type", "number"); break;
    case KeyType::Boolean: schema.Set("type", "boolean"); break;
    case KeyType::Object: schema.Set("type", "object"); break;
    case KeyType::Array: schema.Set("type", "array"); break;
    case KeyType::Any: break;
  }
  std::string description = KeyDescriptions::Of(key.name, where);
  // Searching "ormula" catches both "Formula" and "formula", so a description that already names
  // formulas gets no second note.
  if (key.formula && description.find("ormula") == std::string::npos) {
    description += (description.empty() ? "" : " ") + std::string("A formula of the expression language.");
  }
  const std::string_view unit = KeyDescriptions::UnitOf(key.name);
  if (key.type == KeyType::Number && !unit.empty()) description += " Unit: " + std::string(unit) + ".";
  if (!description.empty()) schema.Set("description", description);
  if (!key.allowed.empty()) schema.Set("enum", Strings(key.allowed));
  // NaN is unequal to itself, so only a set bound is written.
  if (key.minimum == key.minimum) schema.Set("minimum", key.minimum);
  if (key.maximum == key.maximum) schema.Set("maximum", key.maximum);
  if (key.formulaList) {
    Value item = Value::NewHash();
    item.Set("type", "string");
    item.Set("description", "A formula of the expression language.");
    schema.Set("items", item);
  }
  // A list of names of accumulators: each item must be a string.
  if (key.name == "aResetAcumuladores") {
    Value item = Value::NewHash();
    item.Set("type", "string");
    schema.Set("items", item);
  }
  if (key.nested != nullptr) {
    // At the top level ("" context), nested keys other than `hLabelLayout` are described in the
    // "table" context; deeper levels keep the context they were given.
    const std::string_view inner = where.empty() && key.name != "hLabelLayout" ? std::string_view("table") : where;
    const bool content = key.name == "hContent";
    const Value closed = content ? CellContent(*key.nested) : ClosedObject(*key.nested, inner);
    // For an Array, the closed schema describes each item. For an Object, its entries are merged
    // into this key's own schema, and the key's description is set again after the merge.
    if (key.type == KeyType::Array) {
      schema.Set("items", closed);
    } else {
      for (const auto& entry : closed.AsHash()) schema.Set(entry.first, entry.second);
      if (!description.empty()) schema.Set("description", description);
    }
  }
  return schema;
}

// An object whose keys are exactly those listed. Keys a designer or an importer keeps are
// accepted without being offered.
Value ClosedObject(const std::vector<TemplateKey>& keys, std::string_view where) {
  Value properties = Value::NewHash();
  std::string internal;
  for (const TemplateKey& key : keys) {
    if (key.internal) {
      // Internal names are joined into one alternation: keys a and b give the pattern "^(a|b)$".
      internal += (internal.empty() ? "" : "|") + key.name;
      continue;
    }
    properties.Set(key.name, KeySchema(key, where));
  }
  Value schema = Value::NewHash();
  schema.Set("type", "object");
  schema.Set("properties", properties);
  if (!internal.empty()) {
    Value patterns = Value::NewHash();
    Value kept = Value::NewHash();
    kept.Set("description", "Kept by designers and importers; not written by hand.");
    patterns.Set("^(" + internal + ")$", kept);
    schema.Set("patternProperties", patterns);
  }
  // Rejects any key that is neither listed in "properties" nor matched by the internal pattern.
  schema.Set("additionalProperties", false);
  return schema;
}

Value ArrayOf(const Value& items) {
  Value schema = Value::NewHash();
  schema.Set("type", "array");
  schema.Set("items", items);
  return schema;
}

// Any layout object: its "cType" picks the closed schema of its type.
Value AnyObject() {
  // "cType" is required and limited to the listed names; the allOf branches then apply the
  // matching type's closed schema.
  Value names = Value::NewArray();
  Value branches = Value::NewArray();
  for (const ObjectType& type : ObjectTypes()) {
    const std::string name(type.name);
    names.Append(name);
    Value match = Value::NewHash();
    match.Set("const", name);
    Value cType = Value::NewHash();
    cType.Set("cType", match);
    Value condition = Value::NewHash();
    condition.Set("properties", cType);
    Value branch = Value::NewHash();
    branch.Set("if", condition);
    branch.Set("then", Ref("object." + name));
    branches.Append(std::move(branch));
  }
  Value typeEnum = Value::NewHash();
  typeEnum.Set("enum", names);
  typeEnum.Set("description", "The layout object type, spelt exactly so; a run drops an object of any other type.");
  Value properties = Value::NewHash();
  properties.Set("cType", typeEnum);
  Value required = Value::NewArray();
  required.Append("cType");
  Value schema = Value::NewHash();
  schema.Set("type", "object");
  schema.Set("required", required);
  schema.Set("properties", properties);
  schema.Set("allOf", branches);
  return schema;
}

Value Document() {
  Value schema = ClosedObject(DocumentKeys(), "");
  Value objects = ArrayOf(Ref("object"));
  objects.Set("description", KeyDescriptions::Of("aObjects"));
  // Set after ClosedObject, so it replaces whatever row the key list gives `aObjects` with a list
  // of any-object references.
  schema["properties"].Set("aObjects", objects);
  return schema;
}

Value OlderDocument() {
  Value schema = ClosedObject(OlderDocumentKeys(), "");
  // `pagina` and `objetos` are replaced in the same way, with their own closed key lists.
  schema["properties"].Set("pagina", ClosedObject(OlderPageKeys(), ""));
  schema["properties"].Set("objetos", ArrayOf(ClosedObject(OlderObjectKeys(), "")));
  schema.Set("description", "The older page/object format, converted when it is loaded.");
  return schema;
}

}  // namespace

Value TemplateSchema::Build() {
  Value defs = Value::NewHash();
  defs.Set("document", Document());
  defs.Set("olderDocument", OlderDocument());
  defs.Set("object", AnyObject());
  for (const ObjectType& type : ObjectTypes()) defs.Set("object." + std::string(type.name), ClosedObject(type.keys, ""));

  // anyOf lets a template pass when it matches either the current or the older document form.
  Value anyOf = Value::NewArray();
  anyOf.Append(Ref("document"));
  anyOf.Append(Ref("olderDocument"));
  Value schema = Value::NewHash();
  schema.Set("$schema", "https://json-schema.org/draft/2020-12/schema");
  schema.Set("title", "Norvane template");
  schema.Set("description",
             "A report or label template: document keys, the label layout and the layout objects, each type "
             "with the keys its loader reads, tables down to the objects of their cells. Keys are matched as "
             "written; lengths are millimetres.");
  schema.Set("anyOf", anyOf);
  schema.Set("$defs", defs);
  return schema;
}

}  // namespace nv::cli
