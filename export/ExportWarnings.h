#pragma once
// The problems an export meets in its input, each with a stable code, the page and the object it
// concerns and a message in the engine's words. A warning repeated with the same code, object and
// detail is counted rather than stored again, with the pages (as ranges) and the first records it
// was met on, so a warning on every label of a long run costs one record; warnings that differ
// in any of the three stay apart.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "Occurrences.h"

namespace nv::out {

struct ExportWarning {
  /// The first page it was met on (0 for the document).
  int64_t page = 0;
  std::string id;
  std::string code;
  /// The description, the detail, the object and every place it was met.
  std::string message;
  bool contentLost = false;
  /// How many times it was met.
  int64_t count = 1;
  /// The pages it was met on, as ranges ("1-3, 5"); "" for the document.
  std::string pages;
  /// The first records (label runs) it was met on.
  std::vector<int64_t> records;
};

class ExportWarnings {
 public:
  /// Records code for object id on page (1-based; 0 for the document) and record (from 1; 0 when
  /// the object is not a label's); detail, when given, is appended to the message.
  void Add(int64_t page, std::string_view id, std::string_view code, std::string_view detail = {},
           int64_t record = 0);
  /// While muted, Add records nothing (a PNG page is drawn once per band; its warnings count once).
  void SetMuted(bool muted) { muted_ = muted; }
  /// Every warning, in the order first met, its message and places up to date.
  const std::vector<ExportWarning>& All() const;
  /// True when a recorded warning means that part of the content was not drawn.
  bool ContentLost() const;
  /// True for the codes that mean lost content ("text-clipped", "glyph-missing", "image-missing",
  /// "barcode-error", "barcode-clipped", "unknown-kind", and "bad-box" and "bad-object", whose
  /// object is skipped).
  static bool IsContentLost(std::string_view code);
  /// The message of a code, in Spanish, without its place.
  static std::string_view Describe(std::string_view code);

 private:
  struct Entry {
    std::string description;  // the message without its places
    Occurrences where;
  };
  mutable std::vector<ExportWarning> warnings_;
  std::vector<Entry> entries_;
  std::map<std::string, size_t> index_;
  mutable bool stale_ = false;
  bool muted_ = false;
};

}  // namespace nv::out
