/*
 * Records where one warning recurs and words it for the end of the message. Add counts every call,
 * merges pages into ranges and keeps at most kRecordsShown record numbers, flagging any beyond;
 * Pages and Describe only read that state.
 */
#include "Occurrences.h"

namespace nv {

void Occurrences::Add(int64_t page, int64_t record) {
  ++count_;
  if (page > 0) {
    // Pages mostly come in order: a page extends the last range or starts a new one; a page
    // met before is not noted again.
    bool known = false;
    // Pages 1, 2, 3, 2, 5 give ranges 1-3 and 5, since 2 is already covered; an earlier page not
    // next to the last range starts its own, so 5 then 4 gives "5, 4".
    for (const auto& [first, last] : ranges_) known = known || (page >= first && page <= last);
    if (!known) {
      if (!ranges_.empty() && page == ranges_.back().second + 1) {
        ranges_.back().second = page;
      } else {
        ranges_.emplace_back(page, page);
      }
    }
  }
  if (record > 0) {
    if (records_.size() < kRecordsShown) {
      records_.push_back(record);
    } else {
      moreRecords_ = true;
    }
  }
}

std::string Occurrences::Pages() const {
  std::string text;
  for (const auto& [first, last] : ranges_) {
    if (!text.empty()) text += ", ";
    text += std::to_string(first);
    if (last != first) text += "-" + std::to_string(last);
  }
  return text;
}

std::string Occurrences::Describe(bool inObject) const {
  std::string text;
  // A single page such as (2,2) takes the singular words; (1,3) or two ranges take the plural.
  const bool several = ranges_.size() > 1 || (!ranges_.empty() && ranges_.front().first != ranges_.front().second);
  if (!ranges_.empty()) {
    if (inObject) {
      text += several ? " de las paginas " : " de la pagina ";
    } else {
      text += several ? " en las paginas " : " en la pagina ";
    }
    text += Pages();
  }
  if (!records_.empty()) {
    // Records open the place only when no page was written and inObject is false; otherwise they
    // follow the pages after a comma.
    text += ranges_.empty() && !inObject ? (records_.size() > 1 ? " en los registros " : " en el registro ")
                                         : (records_.size() > 1 ? ", registros " : ", registro ");
    for (size_t k = 0; k < records_.size(); ++k) text += (k > 0 ? ", " : "") + std::to_string(records_[k]);
    if (moreRecords_) text += ", ...";
  }
  // count_ also counts calls with neither page nor record, so " (N veces)" can appear with no
  // place before it.
  if (count_ > 1) text += " (" + std::to_string(count_) + " veces)";
  return text;
}

}  // namespace nv
