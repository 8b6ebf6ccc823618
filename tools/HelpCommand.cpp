/*
 * Prints the usage, the template and formula references and the JSON template schema to standard
 * output, each returning an exit code.
 */
#include "HelpCommand.h"

#include <iostream>

#include "Json.h"
#include "TemplateReference.h"
#include "TemplateSchema.h"

namespace nv::cli {

bool HelpCommand::IsTopic(std::string_view topic) { return topic == "templates" || topic == "formulas"; }

int HelpCommand::Run(const Invocation& inv) {
  if (inv.positional.empty()) {
    std::cout << UsageText();
  } else if (inv.positional[0] == "templates") {
    std::cout << TemplateReference::Build();
  } else {
    std::cout << FormulasText();
  }
  // Returns 1 when flushing standard output fails. Any first argument other than "templates"
  // prints the formulas text.
  return std::cout.flush() ? 0 : 1;
}

int HelpCommand::PrintSchema() {
  std::cout << EncodeJson(TemplateSchema::Build(), true) << "\n";
  return std::cout.flush() ? 0 : 1;
}

}  // namespace nv::cli
