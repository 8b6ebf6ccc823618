/*
 * Works out how many labels each detail record of a label run prints. When the label layout names
 * a field, that record field gives a per-record count; otherwise the run's nCopies option applies
 * to every record. Counts come from numbers or numeric texts, floored and kept within bounds, and
 * Total adds them up over a whole record sequence.
 */
#include "run/LabelCopies.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Accessors.h"
#include "Runtime.h"

namespace nv {

LabelCopies::LabelCopies(const Value& options, const Value& layout)
    : field_(AllTrim(ValueString(HGet(layout, kLayoutField)))) {
  const int64_t run = CountOf(HGet(options, kRunOption));
  // A missing or non-numeric option and a 0 both give one copy per record.
  run_ = run < 0 ? 1 : std::max<int64_t>(run, 1);
}

int64_t LabelCopies::CountOf(const Value& value) {
  if (!value.IsNumber() && !(value.IsString() && EsTextoNumerico(AllTrim(value.AsString())))) return -1;
  const double number = ValueDouble(value);
  if (!std::isfinite(number)) return -1;
  // Example: 2.7 or the text "2.7" gives 2, a negative number gives 0, and 1e9 gives kMaxCopies.
  return static_cast<int64_t>(std::clamp(std::floor(number), 0.0, static_cast<double>(kMaxCopies)));
}

// The field is found as written or after its group ("CANTIDAD" finds "DETALLE.CANTIDAD"), in any
// letter case, as formulas name fields.
int64_t LabelCopies::Of(const Value& record) const {
  if (field_.empty() || !record.IsHash()) return run_;
  for (const auto& entry : record.AsHash()) {
    const std::string_view key = entry.first;
    // Example: with the field CANTIDAD, the keys cantidad and DETALLE.CANTIDAD match, while
    // XCANTIDAD does not, because the character before the suffix must be a dot.
    const bool named = EqualsIgnoreCase(key, field_) ||
                       (key.size() > field_.size() && key[key.size() - field_.size() - 1] == '.' &&
                        EqualsIgnoreCase(key.substr(key.size() - field_.size()), field_));
    if (!named) continue;
    const int64_t count = CountOf(entry.second);
    // The first matching key decides; a non-numeric value there falls back to the run's count.
    return count < 0 ? run_ : count;
  }
  return run_;
}

int64_t LabelCopies::Total(RecordSequence& records) const {
  const int64_t n = records.Count();
  // Without a field, every record prints the run's count, and the product saturates at INT64_MAX
  // instead of overflowing.
  if (field_.empty()) return n > INT64_MAX / run_ ? INT64_MAX : n * run_;
  int64_t total = 0;
  for (int64_t i = 0; i < n; ++i) total += Of(records.At(i));
  return total;
}

}  // namespace nv
