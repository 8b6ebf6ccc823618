/*
 * Builds a SavedRenderReader by streaming the file once through a SAX handler that records
 * positions rather than values. Open skips a UTF-8 byte order mark and runs RapidJSON's iterative
 * parser with numbers kept as text. SavedRenderScan fills the reader's top-level scalars, the byte
 * spans of the other top-level members and one span per "paginas" entry. Member and Page later
 * reopen the file by path and decode only the span asked for, so the offsets refer to the file's
 * bytes as they were at Open.
 */
#include "SavedRenderReader.h"

#include <rapidjson/error/en.h>
#include <rapidjson/filereadstream.h>
#include <rapidjson/reader.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Accessors.h"
#include "Json.h"

namespace nv::cli {

// The SAX handler of the scan: values at depth 1 that are scalars are kept, objects and arrays
// are remembered by their place in the file, and each entry of "paginas" likewise.
class SavedRenderScan : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, SavedRenderScan> {
 public:
  SavedRenderScan(SavedRenderReader& reader, rapidjson::FileReadStream& stream, uint64_t origin)
      : reader_(reader), stream_(stream), origin_(origin) {}

  // Only the root's kind is noted; a top-level array parses without error and Open rejects it
  // afterwards.
  bool StartObject() {
    if (depth_ == 0) rootIsObject_ = true;
    return Open();
  }
  bool EndObject(rapidjson::SizeType) { return Close(); }
  bool StartArray() {
    // The "paginas" array is entered without Open, so its own span is never stored in lists_, and
    // depth 2 then means a page entry. A repeated "paginas" key clears the pages and keeps only
    // the last list.
    if (depth_ == 1 && key_ == "paginas") {
      reader_.hasPages_ = true;
      reader_.pages_.clear();
      inPages_ = true;
      ++depth_;
      return true;
    }
    return Open();
  }
  bool EndArray(rapidjson::SizeType) {
    if (inPages_ && depth_ == 2) {
      inPages_ = false;
      --depth_;
      return true;
    }
    return Close();
  }
  bool Key(const char* text, rapidjson::SizeType length, bool) {
    // Keys below depth 1 are ignored, so key_ always names the current top-level member.
    if (depth_ == 1) key_.assign(text, length);
    return true;
  }
  // Inside a page or a list nothing is built: only the depth matters there.
  bool String(const char* text, rapidjson::SizeType length, bool) {
    // Below depth 1 the text is not copied; Scalar still has to run so a scalar page entry takes
    // its place in the list.
    return depth_ != 1 ? Scalar(Value()) : Scalar(Value(std::string(text, length)));
  }
  bool RawNumber(const char* text, rapidjson::SizeType length, bool) {
    bool ok = false;
    // With numbers kept as strings, a top-level number's text goes through DecodeJson, so "1.5"
    // becomes a numeric Value.
    return depth_ != 1 ? Scalar(Value()) : Scalar(DecodeJson(std::string_view(text, length), ok));
  }
  bool Bool(bool b) { return Scalar(Value(b)); }
  bool Null() { return Scalar(Value()); }
  bool IsObjectRoot() const { return rootIsObject_; }

 private:
  // Tell counts from where the stream started, after any byte order mark, so adding origin_ gives
  // an absolute file offset.
  uint64_t Here() const { return origin_ + stream_.Tell(); }

  // The iterative parser calls the handler before it takes the bracket: the stream stands on it.
  bool Open() {
    // Starts are kept only for top-level members and for page entries; deeper brackets only change
    // the depth.
    if (depth_ == 1 || (inPages_ && depth_ == 2)) start_ = Here();
    ++depth_;
    return true;
  }
  bool Close() {
    --depth_;
    // The end is one past the closing bracket, giving a half-open span: a page "{}" whose brace
    // sits at byte 100 spans [100, 102).
    if (inPages_ && depth_ == 2) reader_.pages_.push_back({start_, Here() + 1});
    // A top-level object or array other than "paginas" is stored under its key, and a repeated key
    // keeps the last span. The root's own close reaches depth 0 and stores nothing.
    if (!inPages_ && depth_ == 1) reader_.lists_[key_] = {start_, Here() + 1};
    return true;
  }
  bool Scalar(const Value& value) {
    if (depth_ == 1) reader_.scalars_.Set(key_, value);
    // A page entry that is a scalar, such as null, gets an empty span so that page numbers stay
    // aligned; Page then gives nil for it.
    if (inPages_ && depth_ == 2) reader_.pages_.push_back({});
    return true;
  }

  SavedRenderReader& reader_;
  rapidjson::FileReadStream& stream_;
  uint64_t origin_;
  size_t depth_ = 0;
  bool inPages_ = false;
  bool rootIsObject_ = false;
  std::string key_;
  uint64_t start_ = 0;
};

std::unique_ptr<SavedRenderReader> SavedRenderReader::Open(const std::string& path, std::string& error) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    error = path + ": " + (errno == ENOENT ? std::string("no such file") : std::strerror(errno));
    return nullptr;
  }
  if (S_ISDIR(info.st_mode)) {
    error = path + ": is a directory";
    return nullptr;
  }
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    error = path + ": cannot be read (" + std::strerror(errno) + ")";
    return nullptr;
  }
  // A leading UTF-8 byte order mark is not part of the document.
  uint64_t origin = 0;
  char bom[3] = {};
  // A file shorter than three bytes, or one without the mark, keeps origin 0 and is rewound to its
  // start.
  if (std::fread(bom, 1, 3, file) == 3 && std::memcmp(bom, "\xEF\xBB\xBF", 3) == 0) origin = 3;
  std::fseek(file, static_cast<long>(origin), SEEK_SET);

  auto reader = std::unique_ptr<SavedRenderReader>(new SavedRenderReader());
  reader->path_ = path;
  // The stream reads through this 64 KiB buffer, so the whole file is never held in memory.
  char buffer[65536];
  rapidjson::FileReadStream stream(file, buffer, sizeof buffer);
  SavedRenderScan scan(*reader, stream, origin);
  rapidjson::Reader parser;
  // Iterative parsing keeps deep nesting off the call stack, and numbers reach the handler through
  // RawNumber as text.
  constexpr unsigned kFlags = rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseIterativeFlag;
  const rapidjson::ParseResult result = parser.Parse<kFlags>(stream, scan);
  // The read error is tested before the parse result, so a failing read is reported as unreadable
  // and not as bad JSON.
  const bool readFailed = std::ferror(file) != 0;
  std::fclose(file);
  if (readFailed) {
    error = path + ": cannot be read";
    return nullptr;
  }
  if (result.IsError()) {
    error = path + ": not valid JSON (offset " + std::to_string(result.Offset()) + ": " +
            rapidjson::GetParseError_En(result.Code()) + ")";
    return nullptr;
  }
  if (!scan.IsObjectRoot()) {
    error = path + ": not a JSON object";
    return nullptr;
  }
  return reader;
}

Value SavedRenderReader::Decode(const Span& span) const {
  // An empty span, as kept for a scalar page entry, gives nil without opening the file.
  if (span.end <= span.begin) return Value();
  std::FILE* file = std::fopen(path_.c_str(), "rb");
  if (file == nullptr) return Value();
  // Each call opens the file afresh and reads exactly end minus begin bytes; a failed seek, a
  // short read or invalid JSON gives nil.
  std::string text(static_cast<size_t>(span.end - span.begin), '\0');
  const bool read = std::fseek(file, static_cast<long>(span.begin), SEEK_SET) == 0 &&
                    std::fread(text.data(), 1, text.size(), file) == text.size();
  std::fclose(file);
  if (!read) return Value();
  bool ok = false;
  Value value = DecodeJson(text, ok);
  return ok ? value : Value();
}

Value SavedRenderReader::Member(std::string_view key) const {
  // A key stored as a list or object is decoded from the file; otherwise the scalar kept from the
  // scan is returned, or nil.
  if (auto found = lists_.find(key); found != lists_.end()) return Decode(found->second);
  return HGet(scalars_, key);
}

Value SavedRenderReader::Page(int64_t n) const {
  // Pages are 1-based: n = 1 reads pages_[0], and 0 or anything past the count gives nil.
  if (n < 1 || n > PageCount()) return Value();
  return Decode(pages_[static_cast<size_t>(n - 1)]);
}

}  // namespace nv::cli
