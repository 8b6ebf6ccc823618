#pragma once
// How many labels a label run prints for each detail record: the run option "nCopies" (the
// program's --copies, default 1) for every record, or the number in the record field the label
// layout's "cCopiesField" names. Every label output reads the count here, so the rule has one home.

#include <cstdint>
#include <string>
#include <string_view>

#include "Value.h"
#include "data/RecordSequence.h"

namespace nv {

class LabelCopies {
 public:
  /// The run option that sets the copies of every record.
  static constexpr std::string_view kRunOption = "nCopies";
  /// The label layout key that names the field of the per-record count.
  static constexpr std::string_view kLayoutField = "cCopiesField";
  /// More copies than this are printed as this many: far above any real run, and low enough that
  /// the label count of a run stays an exact integer.
  static constexpr int64_t kMaxCopies = 100000;

  /// options is the run's options hash, layout the label layout (any form).
  LabelCopies(const Value& options, const Value& layout);

  /// The copies of one record: its field's number (0 skips the record), else the run's count.
  int64_t Of(const Value& record) const;
  /// The labels of a whole run.
  int64_t Total(RecordSequence& records) const;

 private:
  /// The copies a value asks for, within 0 .. kMaxCopies; -1 when it is not a number.
  static int64_t CountOf(const Value& value);

  int64_t run_ = 1;
  std::string field_;  // "" when every record prints the run's count
};

}  // namespace nv
