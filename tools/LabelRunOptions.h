#pragma once
// The label flags of `norvane render` (--start, --copies) as run options, checked against the
// template's label sheet, and the --outline overlay of the rendered pages.

#include <string>

#include "CommandLine.h"
#include "RenderOutput.h"
#include "Value.h"

namespace nv::cli {

class LabelRunOptions {
 public:
  /// Sets "nEtiquetaInicial" from --start and the copies option from --copies in options. False,
  /// with the reason in error, when they do not fit the template: a start past the sheet's last
  /// position (the message names the sheet's positions), or either flag on a template that is no
  /// label sheet.
  static bool Apply(const Invocation& inv, const Value& templateHash, const Value& options, std::string& error);

  /// With --outline, wraps the pages so that each also draws a thin box over every render object
  /// and, on a label sheet, over every label cell.
  static void Outline(const Invocation& inv, const Value& templateHash, RenderedPages& pages);
};

}  // namespace nv::cli
