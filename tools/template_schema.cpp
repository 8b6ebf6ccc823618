// Writes the JSON Schema of the template format to the file named by its first argument, and the
// template reference to the second when given; run by the build, which installs both.
#include <fstream>
#include <iostream>
#include <string>

#include "Json.h"
#include "TemplateReference.h"
#include "TemplateSchema.h"

namespace {

bool WriteFile(const char* path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (out.flush()) return true;
  std::cerr << "norvane_template_schema: " << path << ": cannot be written\n";
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::cerr << "usage: norvane_template_schema OUTPUT.json [REFERENCE.md]\n";
    return 2;
  }
  if (!WriteFile(argv[1], nv::EncodeJson(nv::cli::TemplateSchema::Build(), true) + "\n")) return 1;
  if (argc == 3 && !WriteFile(argv[2], nv::cli::TemplateReference::Build())) return 1;
  return 0;
}
