#pragma once
// Argument parsing and input checks of the norvane program, kept apart from main so that they can
// be tested without running a process.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "RecordsOptions.h"
#include "Value.h"

namespace nv::cli {

/// A parsed command line: the subcommand, its positional arguments and its options.
struct Invocation {
  std::string command;                  // "render", "export", "eval", "barcode", "check", "schema", "help", "version"
  std::vector<std::string> positional;  // TEMPLATE, FORMULA, TYPE CONTENT or the help topic
  std::string dataPath;
  std::string optionsPath;
  std::string outputPath;
  bool progress = false;
  bool json = false;  // check: the problems as JSON instead of lines
  // Output of render and export: the drawn formats and what they take.
  std::string format;                 // "json", "pdf", "svg", "png"; "" = from --output
  std::string pages;                  // --pages list, "" = all
  double dpi = 0;                     // --dpi, 0 = the format's default
  std::vector<std::string> fontDirs;  // --fonts, repeatable
  std::string reportPath;
  bool strict = false;
  // Label runs: the first label position (1-based, 0 = not given), outlines for designing, and
  // the copies of each record (0 = not given).
  int64_t start = 0;
  bool outline = false;
  int64_t copies = 0;
  // Files a template may read (render and eval): folders besides the template's, the data file's
  // and the current one, and the byte limit of the formula file functions (-1 = the default).
  std::vector<std::string> allowDirs;  // --allow-dir, repeatable
  int64_t maxFileSize = -1;           // --max-file-size
  // render: the detail records from a CSV or TSV file.
  RecordsOptions records;
};

/// Parses argv; on a wrong or missing argument returns nullopt and puts the reason in error.
std::optional<Invocation> ParseArguments(const std::vector<std::string>& args, std::string& error);

/// Sets the run options of file access from the command line: the template's folder, the data
/// file's folder, the current folder and every --allow-dir join "aAllowedDirs", and
/// --max-file-size sets "nMaxFileSize". Options the options file set stay.
void SetFileAccessOptions(const Invocation& inv, Value& options);

/// The one line printed when a command runs out of memory: "norvane: out of memory while
/// rendering FILE" (exporting FILE, evaluating the formula, checking FILE, encoding the barcode).
std::string OutOfMemoryMessage(const Invocation& inv);

/// The usage text printed by --help and after an argument error.
std::string UsageText();

/// Reads a JSON input file ("-" is standard input) that must hold a JSON object. On failure returns
/// nullopt and puts one line naming the file and the reason in error: missing, unreadable, not valid
/// JSON (with the line and column) or not a JSON object.
std::optional<Value> ReadJsonInput(const std::string& path, std::string& error);

}  // namespace nv::cli
