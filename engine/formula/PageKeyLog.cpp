#include "formula/PageKeyLog.h"

#include <algorithm>

#include "Runtime.h"

namespace nv {

void PageKeyLog::Record(const std::string& key, int64_t page) {
  const std::string trimmed(AllTrimView(key));
  if (trimmed.empty() || page < 1) return;
  Entry& entry = pages_[Upper(trimmed)];
  if (entry.key.empty()) entry.key = trimmed;
  std::vector<int64_t>& pages = entry.pages;
  // Pages arrive in order, so the common case is a repeat of the last or a new last page.
  if (!pages.empty() && pages.back() == page) return;
  if (pages.empty() || pages.back() < page) {
    pages.push_back(page);
    return;
  }
  auto at = std::lower_bound(pages.begin(), pages.end(), page);
  if (at == pages.end() || *at != page) pages.insert(at, page);
}

Value PageKeyLog::AsOption() const {
  Value option = Value::NewHash();
  for (const auto& [upper, entry] : pages_) {
    Value pages = Value::NewArray();
    for (int64_t page : entry.pages) pages.Append(Value::Int(page));
    option.Set(entry.key, pages);
  }
  return option;
}

}  // namespace nv
