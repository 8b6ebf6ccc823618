#pragma once
// The placeholders of a rich text's content formula. A {{ formula }} placeholder is expanded only
// when the template itself holds it: it stands complete inside one text literal of the content
// formula. Before the content formula runs, each such placeholder is replaced in its literal by a
// token made of a secret number (drawn once per process, never printed) and the placeholder's
// index; after it ran, only those tokens are expanded. A "{{" that reaches the content from data,
// from a file or from a function's result carries no token and prints literally.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Value.h"

namespace nv {

class RichTextPlaceholders {
 public:
  /// Finds the placeholders of the content formula's text literals and rewrites the formula with
  /// tokens in their place; a formula without placeholders stays as it is.
  explicit RichTextPlaceholders(std::string_view contentFormula);

  /// The content formula with tokens in place of its placeholders.
  const std::string& Formula() const { return formula_; }

  /// True when the content, apart from surrounding blanks, is one token: the content then comes
  /// entirely from one placeholder's value, and that value decides the format.
  bool IsSinglePlaceholder(std::string_view content) const;
  /// The content with every token replaced by its placeholder's value through evaluator (a formula
  /// text in, a value out), inserted as data for the format (see InterpolatedPlaceholderValue).
  std::string Expand(std::string_view content, std::string_view format,
                     const std::function<Value(std::string_view)>& evaluator) const;

 private:
  std::string ProtectLiteral(std::string_view inside, char quote);
  /// The index of the token starting at pos, or -1; end receives the position after it.
  int64_t TokenAt(std::string_view content, size_t pos, size_t& end) const;

  std::string formula_;
  /// The placeholders' formulas, trimmed, in the order of their tokens.
  std::vector<std::string> formulas_;
};

}  // namespace nv
