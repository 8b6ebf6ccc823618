/*
 * Opens a CSV records file with options from the command line and gives it to a document run under
 * a block name. When no name is given, BlockFor infers one. It walks every text in the template,
 * analyses the formulas among them and collects the prefix of each "block.field" name whose field
 * is one of the file's columns.
 */
#include "RecordsSource.h"

#include <algorithm>
#include <set>

#include "Accessors.h"
#include "FormulaCheck.h"
#include "data/CsvRecords.h"
#include "host/DocumentRun.h"

namespace nv::cli {

namespace {

// Longer texts (an embedded image, say) are no formula.
constexpr size_t kLongestFormula = 10000;

// Calls visit on every text a value holds, at any depth.
template <typename Visit>
void EachText(const Value& value, const Visit& visit) {
  if (const std::string* text = value.StringRef()) {
    visit(*text);
  } else if (value.IsArray()) {
    for (const Value& item : value.AsArray()) EachText(item, visit);
  } else if (value.IsHash()) {
    for (const auto& [key, item] : value.AsHash()) EachText(item, visit);
  }
}

}  // namespace

std::string RecordsSource::BlockFor(const Value& tmpl, const Value& data, const std::vector<std::string>& columns) {
  std::set<std::string> variableBlocks = {"VAR", "SUM"};
  const Value dataVar = HGet(data, "DataVar");
  if (dataVar.IsHash()) {
    for (const auto& [block, fields] : dataVar.AsHash()) variableBlocks.insert(std::string(block));
  }
  const std::set<std::string> fields(columns.begin(), columns.end());
  std::set<std::string> blocks;
  EachText(tmpl, [&](const std::string& text) {
    // A text with no dot cannot name a block.field, so it is not analysed at all; this also keeps
    // large non-formula texts away from the analyser.
    if (text.size() > kLongestFormula || text.find('.') == std::string::npos) return;
    std::vector<std::string> names;
    FormulaCheck::Analyse(text, names);
    for (const std::string& name : names) {
      const size_t point = name.find('.');
      // A name with no dot, or one starting with a dot such as ".x", has no block and is skipped.
      if (point == std::string::npos || point == 0) continue;
      const std::string block = name.substr(0, point);
      // The prefix counts only when it is not a variable block and the part after the first dot is
      // an exact column name, letter case included.
      if (!variableBlocks.contains(block) && fields.contains(name.substr(point + 1))) blocks.insert(block);
    }
  });
  // No candidate, or two or more (say DETALLE.nombre and LINEAS.nombre both matching a column
  // "nombre"), falls back to the default block.
  return blocks.size() == 1 ? *blocks.begin() : "DETALLE";
}

bool RecordsSource::Attach(const RecordsOptions& options, const Value& tmpl, const Value& data, DocumentRun& run,
                           std::string& error) {
  CsvRecords::Options csv;
  // A zero delimiter means none was given, so one is chosen from the file's path.
  csv.delimiter = options.delimiter != 0 ? options.delimiter : CsvRecords::DelimiterFor(options.path);
  csv.header = options.header;
  csv.charset = options.charset;
  csv.columns = options.columns;
  std::shared_ptr<CsvRecords> records = CsvRecords::Open(options.path, csv, error);
  if (!records) return false;
  // The block can only be inferred after Open succeeds, because the columns come from the opened
  // file (a header row or the given names).
  records->SetBlock(options.name.empty() ? BlockFor(tmpl, data, records->Columns()) : options.name);
  run.SetRegistros(data, records);
  return true;
}

}  // namespace nv::cli
