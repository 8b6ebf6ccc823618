/*
 * Parses and validates the render options that read detail records from a CSV file. Takes tells
 * the argument parser which options belong here. Store is called for each option and value in
 * order. Check runs once after all arguments to catch options given without --records.
 */
#include "RecordsOptions.h"

namespace nv::cli {

namespace {

// The delimiter a --csv-delimiter value names: one character, or "tab" / "\t" for a tab.
char DelimiterNamed(const std::string& value) {
  if (value == "tab" || value == "TAB" || value == "\\t" || value == "\t") return '\t';
  if (value == "space") return ' ';
  // Any other value must be exactly one character other than a quote, carriage return or line
  // feed; 0 signals the failure to Store. For example, "," gives ',' and "ab" gives 0.
  if (value.size() != 1 || value == "\"" || value == "\r" || value == "\n") return 0;
  return value[0];
}

}  // namespace

bool RecordsOptions::Takes(const std::string& command, const std::string& option) {
  return command == "render" && (option == "--records" || option == "--csv-delimiter" || option == "--csv-header" ||
                                 option == "--csv-charset" || option == "--records-name" || option == "--column");
}

bool RecordsOptions::Store(const std::string& option, const std::string& value, std::string& error) {
  // Repeated options are recorded too; Check names only the first one given.
  if (option != "--records") given.push_back(option);
  if (option == "--records") {
    path = value;
  } else if (option == "--csv-delimiter") {
    delimiter = DelimiterNamed(value);
    if (delimiter == 0) {
      error = "--csv-delimiter: '" + value + "' is not one character (or tab) other than a quote or a line break";
      return false;
    }
  } else if (option == "--csv-header") {
    if (value != "yes" && value != "no") {
      error = "--csv-header: '" + value + "' is not yes or no";
      return false;
    }
    header = value == "yes";
  } else if (option == "--csv-charset") {
    const std::optional<TextCharset> named = TextCharset::Named(value);
    if (!named) {
      error = "--csv-charset: '" + value + "' is not " + TextCharset::KnownNames();
      return false;
    }
    charset = *named;
  } else if (option == "--records-name") {
    if (value.find('.') != std::string::npos) {
      error = "--records-name: '" + value + "' is a block name, without a point";
      return false;
    }
    name = value;
  } else {
    std::optional<CsvColumnType::Named> column = CsvColumnType::Parse(value, error);
    if (!column) {
      error = "--column " + error;
      return false;
    }
    // --column values accumulate, while every other option overwrites, so the last value given
    // wins.
    columns.push_back(std::move(*column));
  }
  return true;
}

bool RecordsOptions::Check(std::string& error) const {
  if (path.empty() && !given.empty()) {
    error = "option " + given.front() + " needs --records";
    return false;
  }
  if (path == "-") {
    error = "--records cannot be standard input: the records are read from the file twice";
    return false;
  }
  return true;
}

}  // namespace nv::cli
