#pragma once
// Which part of a run's data holds its detail records: the one home of that choice.
//
// "DetalleVar" comes first: the first block with a line that gives a record (DetailRecordView).
// Otherwise the alternative keys, in their fixed order, each an array of ready-made records
// (hashes whose keys are already full variable names). Two readers stop differently among the
// alternatives: the connector takes the first alternative that is an array, even one without a
// record; a table's record source passes over arrays without a record to the next key.

#include <memory>
#include <span>
#include <string_view>

#include "Value.h"

namespace nv {

class RecordSequence;

class DetailRecordChoice {
 public:
  /// Where the search among the alternative keys stops.
  enum class Alternatives {
    FirstArray,        // the first key whose value is an array
    FirstWithRecords,  // the first key whose value is an array holding a hash
  };

  /// The alternative detail keys, in the order they are consulted.
  static std::span<const std::string_view> AlternativeKeys();
  static bool IsAlternativeKey(std::string_view key);
  /// The array an alternative key holds under the rule, as stored (non-hash elements included:
  /// readers skip them); nil when no key qualifies.
  static Value AlternativeList(const Value& data, Alternatives rule);
  /// The detail records of the data: the "DetalleVar" records, converted as they are read, else
  /// the hash elements of the alternative the rule picks, else none. Never null.
  static std::shared_ptr<RecordSequence> Of(const Value& data, Alternatives rule);
};

}  // namespace nv
