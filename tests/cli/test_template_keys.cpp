// The key lists `norvane check` and the template schema are built from agree with the loaders:
// every listed type is made by the object factory, and what an object saves is read back.
#include <gtest/gtest.h>

#include <functional>

#include "Accessors.h"
#include "KeyDescriptions.h"
#include "TemplateKeys.h"
#include "TemplateSchema.h"
#include "objects/ObjectFactory.h"
#include "objects/TObjectBase.h"
#include "objects/table/TTable.h"
#include "objects/table/TableNormalizer.h"

using namespace nv;
using namespace nv::cli;

TEST(TemplateKeys, EveryTypeIsMadeByTheFactoryAndReadsBackWhatItSaves) {
  // Ten types; a change to the list has to update this count.
  ASSERT_EQ(ObjectTypes().size(), 10u);
  for (const ObjectType& type : ObjectTypes()) {
    // A nil result means the factory does not make the listed name.
    Value object = ObjectFactory::New(type.name, Value());
    ASSERT_FALSE(object.IsNil()) << type.name;
    // Every key of the saved hash must be in the type's list; the list may hold keys that Save
    // does not write.
    Value saved = object.As<TObjectBase>()->Save();
    for (const auto& entry : saved.AsHash()) {
      EXPECT_NE(FindKey(type.keys, entry.first), nullptr) << type.name << " saves " << entry.first << " but no list has it";
    }
    // End is called on each made object once its saved hash has been checked.
    object.As<TObjectBase>()->End();
  }
}

TEST(TemplateKeys, LetterCaseFollowsTheLoader) {
  const ObjectType* text = FindObjectType("TText");
  const ObjectType* rectangle = FindObjectType("TRectangle");
  ASSERT_NE(text, nullptr);
  ASSERT_NE(rectangle, nullptr);
  EXPECT_NE(FindKey(text->keys, "ctextalign"), nullptr);  // the text reads its own keys in any case
  EXPECT_EQ(FindKey(text->keys, "nleft"), nullptr);       // the base keys only as written
  EXPECT_EQ(FindKey(rectangle->keys, "cText"), nullptr);
  EXPECT_EQ(FindObjectType("ttext"), nullptr);            // type names are exact
  // NearestKey gives the closest listed name for a misspelt one.
  EXPECT_EQ(NearestKey(text->keys, "cFontNmae")->name, "cFontName");
  EXPECT_TRUE(FindKey(text->keys, "cText")->formula);
  EXPECT_TRUE(FindKey(rectangle->keys, "cBackgroundColorFormula")->formula);
  EXPECT_FALSE(FindKey(rectangle->keys, "nLeft")->formula);
}

TEST(TemplateSchema, EachTypeIsClosedOverItsKeys) {
  const Value schema = TemplateSchema::Build();
  const Value defs = HGet(schema, "$defs");
  for (const ObjectType& type : ObjectTypes()) {
    const Value definition = HGet(defs, "object." + std::string(type.name));
    EXPECT_TRUE(HGet(definition, "additionalProperties").IsFalse()) << type.name;
    // Internal keys are listed but not in the schema's properties, so properties plus internal
    // keys equal the list: 20 keys with 2 internal give 18 properties.
    size_t internal = 0;
    for (const TemplateKey& key : type.keys) internal += key.internal ? 1 : 0;
    EXPECT_EQ(HGet(definition, "properties").Len() + internal, type.keys.size()) << type.name;
  }
  // nFontSize is one sample of a key the schema types as a JSON number.
  const Value fontSize = HGet(HGet(HGet(defs, "object.TText"), "properties"), "nFontSize");
  EXPECT_EQ(ValueString(HGet(fontSize, "type")), "number");
}

namespace {

const TemplateKey* Listed(const std::vector<TemplateKey>& keys, std::string_view name) {
  const TemplateKey* key = FindKey(keys, name);
  return key;
}

// Every key a normalized hash holds is listed; nested hashes and the first item of a list too.
void ExpectListed(const Value& normalized, const std::vector<TemplateKey>& keys, const std::string& where) {
  // Each key at this level is checked against the list for that level, and a failure names its
  // path.
  for (const auto& entry : normalized.AsHash()) {
    const TemplateKey* key = Listed(keys, entry.first);
    EXPECT_NE(key, nullptr) << where << "." << entry.first << " is written by the normalizer but not listed";
    // A key that is not listed, or one with no nested list, stops the descent for that entry.
    if (key == nullptr || key->nested == nullptr) continue;
    if (entry.second.IsHash()) ExpectListed(entry.second, *key->nested, where + "." + std::string(entry.first));
    // Item(1) is the list's first element, shown as [0] in the path; only that element is checked.
    if (entry.second.IsArray() && entry.second.Len() > 0 && entry.second.Item(1).IsHash()) {
      ExpectListed(entry.second.Item(1), *key->nested, where + "." + std::string(entry.first) + "[0]");
    }
  }
}

}  // namespace

TEST(TemplateKeys, TheTableListsHoldEveryKeyTheNormalizerWrites) {
  const ObjectType* table = FindObjectType("TTable");
  ASSERT_NE(table, nullptr);
  const TemplateKey* sections = FindKey(table->keys, "hSections");
  ASSERT_NE(sections, nullptr);
  ASSERT_NE(sections->nested, nullptr);
  // The line has one cell whose content is a TText with an empty object hash.
  Value content = Value::NewHash();
  content.Set("cType", "TText");
  content.Set("hObject", Value::NewHash());
  Value cell = Value::NewHash();
  cell.Set("hContent", content);
  Value line = Value::NewHash();
  line.Set("aCells", Value::FromArray({cell}));
  for (const char* name : {"header", "detail", "footer", "groupHeader", "groupFooter"}) {
    const TemplateKey* section = FindKey(*sections->nested, name);
    ASSERT_NE(section, nullptr) << name;
    const TemplateKey* lines = FindKey(*section->nested, "aLines");
    ASSERT_NE(lines, nullptr) << name;
    // The same line is normalized as each section kind and checked against that section's aLines
    // list.
    ExpectListed(TableNormalizer::NormalizeLine(line, 1, name, true, Value::Int(100)), *lines->nested, name);
  }
  // The sections as a table saves them, and its group settings.
  auto tableObject = TTable::New();
  // A new table's Save gives the sections and group settings it writes by default.
  const Value saved = tableObject->Save();
  ExpectListed(HGet(saved, "hSections"), *sections->nested, "hSections");
  ExpectListed(HGet(saved, "hGroup"), *FindKey(table->keys, "hGroup")->nested, "hGroup");
  tableObject->End();
}

TEST(TemplateKeys, EveryKeyAPersonWritesIsDescribed) {
  std::function<void(const std::vector<TemplateKey>&, std::string_view, const std::string&)> walk =
      [&](const std::vector<TemplateKey>& keys, std::string_view where, const std::string& path) {
        for (const TemplateKey& key : keys) {
          // Internal keys are skipped, so they need no description.
          if (key.internal) continue;
          EXPECT_FALSE(KeyDescriptions::Of(key.name, where).empty()) << path << key.name << " has no description";
          if (key.nested != nullptr) {
            // Nested keys under any top-level key except hLabelLayout are looked up in the "table"
            // context, which then carries down; so TTable.hSections keys use "table", while
            // hLabelLayout's own keys keep the empty context.
            const std::string_view inner = where.empty() && key.name != "hLabelLayout" ? "table" : where;
            walk(*key.nested, inner, path + key.name + ".");
          }
        }
      };
  // Document keys get an empty path prefix, and object keys are prefixed by their type, as in
  // "TText.".
  walk(DocumentKeys(), "", "");
  for (const ObjectType& type : ObjectTypes()) walk(type.keys, "", std::string(type.name) + ".");
}
