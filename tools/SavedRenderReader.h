#pragma once
// Reads a saved render (the JSON `norvane render` writes) page by page. Opening it scans the file
// once with RapidJSON's SAX reader, building no values: it keeps the paper keys and where each
// page and each other top-level list lies in the file. A page is decoded only when it is asked
// for, so drawing one page of a render of gigabytes costs what that page costs.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Value.h"

namespace nv::cli {

class SavedRenderReader {
 public:
  /// Scans the file; null with one line naming the file and the reason in error when it is
  /// missing, unreadable, not valid JSON (with the parser's offset) or not a JSON object.
  static std::unique_ptr<SavedRenderReader> Open(const std::string& path, std::string& error);

  /// The top-level value of key as a value (nil when absent): small values are kept from the
  /// scan, lists and objects are decoded from the file when asked for.
  Value Member(std::string_view key) const;
  /// True when the document holds a "paginas" list.
  bool HasPages() const { return hasPages_; }
  int64_t PageCount() const { return static_cast<int64_t>(pages_.size()); }
  /// Page n (1-based) decoded from the file; nil when that entry is no object or cannot be read.
  Value Page(int64_t n) const;

  /// Where a value lies in the file: [begin, end) bytes.
  struct Span {
    uint64_t begin = 0;
    uint64_t end = 0;
  };

 private:
  friend class SavedRenderScan;
  Value Decode(const Span& span) const;

  std::string path_;
  bool hasPages_ = false;
  std::vector<Span> pages_;  // an empty span for an entry that is no object
  std::map<std::string, Span, std::less<>> lists_;
  Value scalars_ = Value::NewHash();
};

}  // namespace nv::cli
