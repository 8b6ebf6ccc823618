/*
 * Turns the norvane command line into an Invocation and holds the helpers that act on it.
 * ParseArguments first handles help, schema and --version. Otherwise the first argument must be a
 * command with a known count of positional arguments. Each later argument is tested against flag
 * and option groups in a fixed order, and each group checks which commands accept it. After the
 * loop, whole-line rules are checked: the positional count, at most one use of standard input, a
 * format for export, the records options, and that --report and --output name different files.
 * SetFileAccessOptions and ReadJsonInput are used by the commands after parsing.
 */
#include "CommandLine.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "Accessors.h"
#include "HelpCommand.h"
#include "Json.h"
#include "JsonFile.h"
#include "PageSelection.h"
#include "Runtime.h"
#include "run/LabelCopies.h"

namespace nv::cli {

// The help text for every command and option. It must follow the option groups that ParseArguments
// accepts.
std::string UsageText() {
  return "usage: norvane render TEMPLATE.json [--data DATA.json] [--options OPTIONS.json]\n"
         "                      [--format json|pdf|svg|png] [--output FILE] [--pages 1,3-5] [--dpi N]\n"
         "                      [--fonts DIR]... [--report FILE] [--strict] [--progress]\n"
         "                      [--start N] [--copies N] [--outline]\n"
         "                      [--allow-dir DIR]... [--max-file-size BYTES]\n"
         "                      [--records FILE.csv|.tsv|.txt [--csv-delimiter C] [--csv-header yes|no]\n"
         "                       [--csv-charset utf-8|latin1|windows-1252] [--records-name NAME]\n"
         "                       [--column NAME:number|date|logical|text[:pattern]]...]\n"
         "       norvane export RENDERED.json --format pdf|svg|png [--output FILE] [--pages 1,3-5]\n"
         "                      [--dpi N] [--fonts DIR]... [--report FILE] [--strict] [--progress]\n"
         "       norvane eval FORMULA [--data DATA.json] [--options OPTIONS.json] [--allow-dir DIR]...\n"
         "                      [--max-file-size BYTES]\n"
         "       norvane barcode TYPE CONTENT\n"
         "       norvane check TEMPLATE.json [--data DATA.json] [--start N] [--json]\n"
         "       norvane schema\n"
         "       norvane help [templates|formulas]\n"
         "       norvane --help | --version\n"
         "\n"
         "render   executes a template against runtime data and writes the rendered document as JSON\n"
         "         (or draws it as PDF, SVG or PNG: --format, else the --output extension)\n"
         "export   draws a saved rendered document as PDF, SVG or PNG\n"
         "eval     evaluates one formula and prints {\"valor\", \"lError\", \"cError\"}\n"
         "barcode  prints the barcode result of CONTENT encoded as TYPE (EAN13, EAN8, CODE128,\n"
         "         GS1-128, QR, DATAMATRIX); exit code 1 when it is an error result\n"
         "check    reports what a run would drop or get wrong in a template, without running it:\n"
         "         unknown object types and keys, formulas that cannot be analysed, variables\n"
         "         neither the data (with --data) nor the template defines, label layouts that\n"
         "         cannot hold one label, objects outside the paper; --json prints them as JSON;\n"
         "         exit code 1 when it finds any; --start N also checks a label start position\n"
         "schema   prints the JSON Schema of the template format\n"
         "help     prints this text, the template reference (templates) or the formula\n"
         "         reference (formulas)\n"
         "\n"
         "A file argument may be - for standard input (one at most); --output - is standard output.\n"
         "SVG and PNG write a file per page: %d or %04d in the name takes the page number, else -0001\n"
         "goes before the extension. --dpi is the PNG resolution (default 300) or the printer grid\n"
         "barcodes snap to in PDF and SVG. --report writes warnings, discards, timing and export\n"
         "warnings as JSON; --strict exits 3 when content was lost. SOURCE_DATE_EPOCH sets the PDF date.\n"
         "Label runs: --start N begins at label position N of the first sheet; --copies N prints each\n"
         "record N times (a label layout's cCopiesField may give the count per record); --outline draws\n"
         "every object's box and label cell as thin lines.\n"
         "Formulas and images read files only under the template's folder, the data file's folder, the\n"
         "current folder and each --allow-dir; file functions read at most --max-file-size bytes\n"
         "(default 16 MiB).\n"
         "--records reads the detail records from a CSV (comma) or TSV/TXT (tab) file with a header line,\n"
         "one at a time; --data then gives the variables only. --column types a column (a date pattern\n"
         "such as DD/MM/YYYY, a number's decimal mark . or ,); values that do not read are nil, with a warning.\n";
}

namespace {

// Far above the positions of any sheet; the sheet itself decides which are valid.
constexpr int64_t kMaxStartPosition = 1000000;

// Also serves as the list of commands that run: any other first word (other than help, schema and
// --version, handled earlier) is an unknown command.
size_t PositionalCount(const std::string& command) {
  if (command == "render" || command == "eval" || command == "check" || command == "export") return 1;
  if (command == "barcode") return 2;
  return 0;
}

// Output options of the commands that write a rendered document.
bool IsOutputOption(const std::string& command, const std::string& option) {
  // --output is also listed in TakesOption for render. Because this group is tested first in the
  // parse loop, render's --output is stored here.
  if (command != "render" && command != "export") return false;
  return option == "--format" || option == "--output" || option == "--pages" || option == "--dpi" ||
         option == "--fonts" || option == "--report";
}

// Stores the value of an output option; false with the reason in error for a bad value.
bool StoreOutputOption(Invocation& inv, const std::string& option, const std::string& value, std::string& error) {
  if (option == "--format") {
    // json is accepted only for render. export draws only, so its error message leaves json out.
    bool known = value == "pdf" || value == "svg" || value == "png" || (value == "json" && inv.command == "render");
    if (!known) {
      error = "--format: '" + value + "' is not " + (inv.command == "render" ? "json, pdf, svg or png" : "pdf, svg or png");
      return false;
    }
    inv.format = value;
  } else if (option == "--output") {
    inv.outputPath = value;
  } else if (option == "--pages") {
    // The list is only checked here, then kept as text.
    if (!PageSelection::Parse(value, error)) return false;
    inv.pages = value;
  } else if (option == "--dpi") {
    char* end = nullptr;
    double dpi = std::strtod(value.c_str(), &end);
    // The negated range test also rejects NaN. A value with trailing characters such as "300dpi"
    // is rejected. An empty value parses as 0, which is out of range.
    if (*end != '\0' || !(dpi >= 10 && dpi <= 4800)) {
      error = "--dpi: '" + value + "' is not a resolution from 10 to 4800";
      return false;
    }
    inv.dpi = dpi;
  } else if (option == "--fonts") {
    inv.fontDirs.push_back(value);
  } else {
    inv.reportPath = value;
  }
  return true;
}

// A whole number from low to high for a label option; false with the reason in error.
bool ParseCount(const std::string& option, const std::string& value, int64_t low, int64_t high, int64_t& out,
                std::string& error) {
  // errno is cleared so that an overflow reported by strtoll can be told apart from an earlier
  // error. Together with the empty and trailing-text checks, only a plain integer in [low, high]
  // passes.
  char* end = nullptr;
  errno = 0;
  const long long number = std::strtoll(value.c_str(), &end, 10);
  if (value.empty() || *end != '\0' || errno != 0 || number < low || number > high) {
    error = option + ": '" + value + "' is not a whole number from " + std::to_string(low) + " to " +
            std::to_string(high);
    return false;
  }
  out = number;
  return true;
}

// The label options: --start for render and check, --copies for render.
bool IsLabelOption(const std::string& command, const std::string& option) {
  // --start is accepted by render and check, and --copies only by render. Any other command falls
  // through to the later groups and ends as an unknown option.
  if (option == "--start") return command == "render" || command == "check";
  return option == "--copies" && command == "render";
}

// The file access options of the commands that run formulas; false with the reason in error for a
// bad value.
bool IsFileAccessOption(const std::string& command, const std::string& option) {
  return (command == "render" || command == "eval") && (option == "--allow-dir" || option == "--max-file-size");
}

bool StoreFileAccessOption(Invocation& inv, const std::string& option, const std::string& value, std::string& error) {
  if (option == "--allow-dir") {
    inv.allowDirs.push_back(value);
    return true;
  }
  // The caller has already rejected an empty value, which would otherwise parse as 0. A negative
  // value, one with trailing text, or one that overflows is refused, while 0 is accepted.
  char* end = nullptr;
  errno = 0;
  const long long bytes = std::strtoll(value.c_str(), &end, 10);
  if (*end != '\0' || bytes < 0 || errno == ERANGE) {
    error = "--max-file-size: '" + value + "' is not a number of bytes";
    return false;
  }
  inv.maxFileSize = bytes;
  return true;
}

// Options that take a value, and which commands accept them.
bool TakesOption(const std::string& command, const std::string& option) {
  if (command == "render") return option == "--data" || option == "--options" || option == "--output";
  if (command == "eval") return option == "--data" || option == "--options";
  if (command == "check") return option == "--data";
  return false;
}

// True when two output names reach one file: the same text, or the same existing file.
// Standard output ("" or "-") as --output is never the report's file.
bool SameOutputFile(const std::string& report, const std::string& output) {
  // "" or "-" as output is standard output and never collides with the report.
  if (output.empty() || output == "-") return false;
  if (report == output) return true;
  // Besides equal text, two names collide when both exist and share a device and inode (for
  // example a relative and an absolute path). A report file that does not exist yet is caught only
  // by equal text.
  struct stat a {}, b {};
  return stat(report.c_str(), &a) == 0 && stat(output.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

std::optional<Invocation> ParseArguments(const std::vector<std::string>& args, std::string& error) {
  if (args.empty()) {
    error = "missing command";
    return std::nullopt;
  }
  Invocation inv;
  const std::string& first = args[0];
  // help takes at most one topic, and only in the "help" spelling: "--help templates" is an error,
  // while "help templates" is accepted when IsTopic knows the topic.
  if (first == "--help" || first == "-h" || first == "help") {
    inv.command = "help";
    if (args.size() > 2 || (args.size() == 2 && (first != "help" || !HelpCommand::IsTopic(args[1])))) {
      error = "help takes one of: templates, formulas";
      return std::nullopt;
    }
    if (args.size() == 2) inv.positional.push_back(args[1]);
    return inv;
  }
  if (first == "schema") {
    if (args.size() > 1) {
      error = "schema takes no argument";
      return std::nullopt;
    }
    inv.command = "schema";
    return inv;
  }
  if (first == "--version") {
    inv.command = "version";
    return inv;
  }
  if (PositionalCount(first) == 0) {
    error = "unknown command '" + first + "'";
    return std::nullopt;
  }
  inv.command = first;
  // The groups are tested in order: the bare flags, then the label, file access, output and
  // records options, then the value options of TakesOption. Only after all of these does a "--"
  // word become an unknown option. A flag given to a command that does not take it falls through
  // to that error.
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--progress" && (inv.command == "render" || inv.command == "export")) {
      inv.progress = true;
    } else if (arg == "--json" && inv.command == "check") {
      inv.json = true;
    } else if (arg == "--strict" && (inv.command == "render" || inv.command == "export")) {
      inv.strict = true;
    } else if (arg == "--outline" && inv.command == "render") {
      inv.outline = true;
    } else if (IsLabelOption(inv.command, arg)) {
      if (i + 1 >= args.size()) {
        error = "option " + arg + " needs a value";
        return std::nullopt;
      }
      const bool start = arg == "--start";
      const int64_t most = start ? kMaxStartPosition : LabelCopies::kMaxCopies;
      // The value must be a whole number of at least 1. The highest allowed is kMaxStartPosition
      // for --start and LabelCopies::kMaxCopies for --copies.
      if (!ParseCount(arg, args[++i], 1, most, start ? inv.start : inv.copies, error)) return std::nullopt;
    } else if (IsFileAccessOption(inv.command, arg)) {
      // These groups reject an empty value before it is parsed. TakesOption's options, below,
      // store the value first and then reject it when empty.
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        error = "option " + arg + " needs a value";
        return std::nullopt;
      }
      if (!StoreFileAccessOption(inv, arg, args[++i], error)) return std::nullopt;
    } else if (IsOutputOption(inv.command, arg)) {
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        error = "option " + arg + " needs a value";
        return std::nullopt;
      }
      if (!StoreOutputOption(inv, arg, args[++i], error)) return std::nullopt;
    } else if (RecordsOptions::Takes(inv.command, arg)) {
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        error = "option " + arg + " needs a value";
        return std::nullopt;
      }
      if (!inv.records.Store(arg, args[++i], error)) return std::nullopt;
    } else if (TakesOption(inv.command, arg)) {
      if (i + 1 >= args.size()) {
        error = "option " + arg + " needs a value";
        return std::nullopt;
      }
      // The target is chosen by name, with outputPath as the fallback. The value is read with ++i,
      // so it is never taken as an option itself.
      std::string& target = arg == "--data" ? inv.dataPath : arg == "--options" ? inv.optionsPath : inv.outputPath;
      target = args[++i];
      if (target.empty()) {
        error = "option " + arg + " needs a value";
        return std::nullopt;
      }
    } else if (arg.size() > 1 && arg[0] == '-' && arg[1] == '-') {
      error = "unknown option '" + arg + "' for " + inv.command;
      return std::nullopt;
    } else {
      inv.positional.push_back(arg);
    }
  }
  // For example, "render a.json b.json" fails with "render takes 1 argument, got 2".
  if (inv.positional.size() != PositionalCount(inv.command)) {
    error = inv.command + " takes " + std::to_string(PositionalCount(inv.command)) + " argument" +
            (PositionalCount(inv.command) == 1 ? "" : "s") + ", got " + std::to_string(inv.positional.size());
    return std::nullopt;
  }
  int stdinUses = 0;
  // The template or saved render read from "-" counts as one use of standard input. barcode and
  // eval positionals are not files, so they never count.
  if ((inv.command == "render" || inv.command == "check" || inv.command == "export") && inv.positional[0] == "-") {
    ++stdinUses;
  }
  if (inv.dataPath == "-") ++stdinUses;
  if (inv.optionsPath == "-") ++stdinUses;
  // For export, --output out.svg sets the format to "svg": extension + 1 skips the dot. An
  // explicit --format is never overwritten.
  if (inv.command == "export" && inv.format.empty() && !inv.outputPath.empty()) {
    // export draws only: the format comes from the output name when it is not given.
    for (const char* extension : {".pdf", ".svg", ".png"}) {
      if (inv.outputPath.ends_with(extension)) inv.format = extension + 1;
    }
  }
  if (inv.command == "export" && inv.format.empty()) {
    error = "export needs --format pdf, svg or png (or an --output name ending in one)";
    return std::nullopt;
  }
  // The records options are checked as a whole only after every argument has been read.
  if (!inv.records.Check(error)) return std::nullopt;
  if (stdinUses > 1) {
    error = "standard input (-) can be used for one file only";
    return std::nullopt;
  }
  if (!inv.reportPath.empty() && SameOutputFile(inv.reportPath, inv.outputPath)) {
    error = "--report and --output name the same file '" + inv.reportPath + "'; the report would overwrite the document";
    return std::nullopt;
  }
  return inv;
}

// Any command not named below, which here is barcode, keeps the default wording. When there is no
// positional argument the file name is empty.
std::string OutOfMemoryMessage(const Invocation& inv) {
  const std::string file = inv.positional.empty() ? std::string() : inv.positional[0];
  std::string what = "encoding the barcode";
  if (inv.command == "render") what = "rendering " + file;
  if (inv.command == "export") what = "exporting " + file;
  if (inv.command == "check") what = "checking " + file;
  if (inv.command == "eval") what = "evaluating the formula";
  return "norvane: out of memory while " + what;
}

// Folders are appended to whatever "aAllowedDirs" array the options already hold, in this order:
// the template's folder (render and check), the data file's folder, the current folder, then each
// --allow-dir. Duplicates are not removed. Standard input adds no folder.
void SetFileAccessOptions(const Invocation& inv, Value& options) {
  Value folders = HGet(options, "aAllowedDirs");
  if (!folders.IsArray()) folders = Value::NewArray();
  auto allow = [&folders](const std::string& file) {
    if (file.empty() || file == "-") return;
    const std::string folder = DirPart(file);
    // A file name with no folder part, such as "t.json", adds "." in its place.
    folders.Append(Value(folder.empty() ? std::string(".") : folder));
  };
  if ((inv.command == "render" || inv.command == "check") && !inv.positional.empty()) allow(inv.positional[0]);
  allow(inv.dataPath);
  folders.Append(Value("."));
  for (const std::string& folder : inv.allowDirs) folders.Append(Value(folder));
  options.Set("aAllowedDirs", folders);
  // The default of -1 leaves any "nMaxFileSize" from the options file in place.
  if (inv.maxFileSize >= 0) options.Set("nMaxFileSize", Value::Int(inv.maxFileSize));
}

// Standard input is read to its end in one go, and its errors are reported under the name
// "standard input".
std::optional<Value> ReadJsonInput(const std::string& path, std::string& error) {
  if (path != "-") return ReadJsonObjectFile(path, error);
  const std::string text(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>{});
  return DecodeJsonObjectText(text, "standard input", error);
}

}  // namespace nv::cli
