#pragma once
// `norvane help [TOPIC]` and `norvane schema`: the usage, the template reference, the formula
// reference and the template schema, printed from what the program holds, so that a build-tree
// user reads the same text an installed copy carries.

#include <string_view>

#include "CommandLine.h"

namespace nv::cli {

class HelpCommand {
 public:
  /// The topics `help` knows besides the usage: "templates" and "formulas".
  static bool IsTopic(std::string_view topic);
  /// Prints the usage, or the reference of inv.positional[0]; returns the exit code.
  static int Run(const Invocation& inv);
  /// Prints the template schema; returns the exit code.
  static int PrintSchema();
  /// docs/formulas.md as the build read it.
  static std::string_view FormulasText();
};

}  // namespace nv::cli
