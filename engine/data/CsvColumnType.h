#pragma once
// The type a column of a delimited text file is read as: text (as written), number, date (by a
// pattern such as DD/MM/YYYY) or logical. A value that does not read as its type is nil.

#include <optional>
#include <string>
#include <string_view>

#include "Value.h"

namespace nv {

class CsvColumnType {
 public:
  enum class Kind { Text, Number, Date, Logical };

  /// A column typed "NAME:type[:pattern]" on a command line.
  struct Named;

  CsvColumnType() = default;

  /// The type named by type (the engine's type names: "number", "numeric", "numerico", "n";
  /// "date", "fecha", "d"; "logical", "boolean", "logico", "l"; "text", "texto", "c", ...) with
  /// its pattern: for a date the order of its parts, DD, MM and YYYY each once with anything else
  /// written as it stands (default YYYY-MM-DD); for a number its decimal mark, "." (default) or
  /// ","; none for the others. nullopt, with the reason in error, for an unknown type or a pattern
  /// the type cannot take.
  static std::optional<CsvColumnType> Of(std::string_view type, std::string_view pattern, std::string& error);
  /// Reads "NAME:type[:pattern]" (the pattern may hold ":" itself). nullopt with the reason in
  /// error when the name is empty or the type is not one Of takes.
  static std::optional<Named> Parse(std::string_view descriptor, std::string& error);

  Kind kind() const { return kind_; }
  /// How a warning names the type: "numero", "fecha DD/MM/YYYY", "logico", "texto".
  std::string Description() const;

  /// The value text stands for. A text column gives the text itself. A typed column reads the
  /// text without its surrounding blanks: blank text gives nil and true (an empty cell is not a
  /// fault); text that does not read as the type gives nil and false.
  ///  - number: an optional sign, digits with one decimal mark, an optional exponent; an integer
  ///    stays an integer, other numbers keep as many display decimals as written (as a JSON data
  ///    file gives them);
  ///  - date: the pattern's parts, DD and MM of one or two digits, YYYY of four, a real date;
  ///  - logical: true/false, t/f, yes/no, y/n, si/no, s/n, 1/0, .T./.F., verdadero/falso, any case.
  bool Read(std::string_view text, Value& out) const;

 private:
  CsvColumnType(Kind kind, std::string pattern) : kind_(kind), pattern_(std::move(pattern)) {}
  bool ReadNumber(std::string_view text, Value& out) const;
  bool ReadDate(std::string_view text, Value& out) const;
  static bool ReadLogical(std::string_view text, Value& out);

  Kind kind_ = Kind::Text;
  std::string pattern_;  // the date pattern, or the number's decimal mark
};

struct CsvColumnType::Named {
  std::string name;
  CsvColumnType type;
};

}  // namespace nv
