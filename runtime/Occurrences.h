#pragma once
// Where one repeated warning happened: the pages as ranges, the first records, and how often.
// A warning met on every label of a long run is kept once with this list instead of once a label.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace nv {

class Occurrences {
 public:
  /// How many records are named before "...".
  static constexpr size_t kRecordsShown = 5;

  /// Notes one more occurrence on page (from 1; 0 for none) for record (from 1; 0 for none).
  void Add(int64_t page, int64_t record);
  int64_t Count() const { return count_; }
  /// The first page noted, 0 when none.
  int64_t FirstPage() const { return ranges_.empty() ? 0 : ranges_.front().first; }
  /// The pages as ranges in the order met: "1-3, 5"; "" when none.
  std::string Pages() const;
  /// The first records noted (at most kRecordsShown), in the order met.
  const std::vector<int64_t>& FirstRecords() const { return records_; }
  /// The place as warnings end: " de la pagina 2", " de las paginas 1-3, 5", then ", registro 7" or
  /// ", registros 1, 2, 3, 4, 5, ...", then " (N veces)" when more than once. The page words
  /// become " en la pagina ..." when inObject is false.
  std::string Describe(bool inObject) const;

 private:
  std::vector<std::pair<int64_t, int64_t>> ranges_;
  std::vector<int64_t> records_;
  bool moreRecords_ = false;
  int64_t count_ = 0;
};

}  // namespace nv
