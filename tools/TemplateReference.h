#pragma once
// The template reference (docs/templates.md), written from the key lists the loaders read, their
// descriptions, and the defaults the objects, the document and the table normalizer save: a new
// member row reaches it, and a test compares it with the committed copy.

#include <string>

namespace nv::cli {

class TemplateReference {
 public:
  /// The whole reference as Markdown.
  static std::string Build();
};

}  // namespace nv::cli
