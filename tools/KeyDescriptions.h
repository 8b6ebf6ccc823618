#pragma once
// What each template key means, for people: the descriptions and units the template schema and
// the template reference show next to the key lists. A key of the lists without a description
// fails the key list test, so a new member row comes with its sentence.

#include <string>
#include <string_view>

namespace nv::cli {

class KeyDescriptions {
 public:
  /// The description of a key; "" when none is written. where is "table" for the keys inside a
  /// table's sections, lines and cells (where some names mean something else), "" for the
  /// document, the label layout and the layout objects.
  static std::string Of(std::string_view key, std::string_view where = "");
  /// The unit of a number key ("mm", "pt", "degrees", "fraction 0..1", ...); "" for none.
  static std::string_view UnitOf(std::string_view key);
};

}  // namespace nv::cli
