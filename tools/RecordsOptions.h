#pragma once
// The options of `norvane render` that read the detail records from a CSV or TSV file instead of
// the data file: --records FILE, --csv-delimiter, --csv-header, --csv-charset, --records-name and
// --column (repeatable). Parsed and checked here, so the argument parser only hands them over.

#include <string>
#include <vector>

#include "data/CsvColumnType.h"
#include "data/TextCharset.h"

namespace nv::cli {

struct RecordsOptions {
  std::string path;          // --records; "" when the records come from the data
  char delimiter = 0;        // --csv-delimiter; 0 = from the file name
  bool header = true;        // --csv-header yes|no
  TextCharset charset;       // --csv-charset
  std::string name;          // --records-name; "" = the block the template reads
  std::vector<CsvColumnType::Named> columns;  // --column
  /// The options given besides --records, to tell that they need it.
  std::vector<std::string> given;

  /// True for an option of this group that the command takes (render only).
  static bool Takes(const std::string& command, const std::string& option);
  /// Stores the value of option; false with the reason in error for a bad value.
  bool Store(const std::string& option, const std::string& value, std::string& error);
  /// Checks the group once every argument is read: false, with the reason in error, when an
  /// option is given without --records or --records is standard input.
  bool Check(std::string& error) const;
};

}  // namespace nv::cli
