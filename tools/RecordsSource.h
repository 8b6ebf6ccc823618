#pragma once
// Opens the records `norvane render --records FILE` names and hands them to the run, keyed under
// the block the template reads: --records-name when given; else the one block whose fields the
// template's formulas read among the file's columns (data variable blocks, "VAR" and "SUM"
// aside); else "DETALLE".

#include <string>
#include <vector>

#include "RecordsOptions.h"
#include "Value.h"

namespace nv {
class DocumentRun;
}

namespace nv::cli {

class RecordsSource {
 public:
  /// Opens the records of options and gives them to run with data for its variables. False, with
  /// one line naming the file and the fault in error, when the file cannot be read.
  static bool Attach(const RecordsOptions& options, const Value& tmpl, const Value& data, DocumentRun& run,
                     std::string& error);
  /// The block the template's formulas read the columns under, as described above.
  static std::string BlockFor(const Value& tmpl, const Value& data, const std::vector<std::string>& columns);
};

}  // namespace nv::cli
