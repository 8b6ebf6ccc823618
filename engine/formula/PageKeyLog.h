#pragma once
// The pages on which each pagination key was asked for by PageBy, TotalPagesBy or LastPageBy.
// A first pass over a document records them; the next pass receives them as the run option
// "hPaginacionPorClaveRuntime", so that each key (an invoice number, say) numbers its own pages.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Value.h"

namespace nv {

class PageKeyLog {
 public:
  /// Notes that key (already resolved to its text) was asked for on page. Keys are compared
  /// trimmed and case-insensitively, as the lookup of the pages does; an empty key is not noted.
  void Record(const std::string& key, int64_t page);
  /// {key: [pages, ascending, without repeats]}: the shape of "hPaginacionPorClaveRuntime".
  Value AsOption() const;
  bool Empty() const { return pages_.empty(); }
  bool operator==(const PageKeyLog& other) const { return pages_ == other.pages_; }

 private:
  struct Entry {
    std::string key;  // as first seen, trimmed
    std::vector<int64_t> pages;
    bool operator==(const Entry& other) const { return pages == other.pages; }
  };
  std::map<std::string, Entry> pages_;  // by the upper-cased key
};

}  // namespace nv
