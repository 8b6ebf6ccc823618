/*
 * Runs the check command. It reads the template (a path, or "-" for standard input) and an
 * optional data object, then prints TemplateCheck's problems either as JSON or as lines. The exit
 * code is 1 when an input cannot be read, standard output cannot be written, or any problem is
 * found, and 0 otherwise.
 */
#include "CheckCommand.h"

#include <iostream>

#include "Json.h"
#include "TemplateCheck.h"

namespace nv::cli {

int RunCheck(const Invocation& inv) {
  std::string error;
  auto tmpl = ReadJsonInput(inv.positional[0], error);
  if (!tmpl) {
    std::cerr << "norvane: " << error << "\n";
    return 1;
  }
  // Without --data this stays nil, which TemplateCheck::Run receives as the data.
  Value data;
  if (!inv.dataPath.empty()) {
    auto read = ReadJsonInput(inv.dataPath, error);
    if (!read) {
      std::cerr << "norvane: " << error << "\n";
      return 1;
    }
    data = *read;
  }
  const std::string name = inv.positional[0] == "-" ? "standard input" : inv.positional[0];
  const std::vector<CheckProblem> problems = TemplateCheck::Run(*tmpl, data, inv.start);
  if (inv.json) {
    std::cout << EncodeJson(TemplateCheck::AsJson(name, problems)) << "\n";
  } else {
    std::cout << TemplateCheck::AsLines(name, problems);
  }
  // Flushing before the exit code is chosen turns a write failure, such as a closed pipe or a full
  // disk, into exit 1 with a message.
  if (!std::cout.flush()) {
    std::cerr << "norvane: standard output: cannot be written\n";
    return 1;
  }
  return problems.empty() ? 0 : 1;
}

}  // namespace nv::cli
