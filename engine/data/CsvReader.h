#pragma once
// Splits delimited text (CSV, TSV) into records of fields, one record per call, the way RFC 4180
// reads it: a field in double quotes may hold the delimiter, line breaks and doubled quotes (each
// pair one quote). A record ends at LF, CR LF or a lone CR outside quotes; lines with nothing on
// them are skipped. Taken leniently, as spreadsheets write it: a quote inside an unquoted field is
// an ordinary character, and what follows a closing quote up to the delimiter is added to the
// field as written. The bytes are read in chunks from a source, so a file of any size is read in
// a fixed buffer; fields keep their bytes, the charset is the caller's business.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace nv {

class CsvReader {
 public:
  /// Fills buffer with up to capacity bytes and returns how many; 0 at the end of the text.
  using Source = std::function<size_t(char* buffer, size_t capacity)>;

  /// One record as read.
  struct Record {
    std::vector<std::string> fields;
    /// Byte offset of the record's first byte from the start of the source, plus the base given.
    uint64_t offset = 0;
    /// 1-based line its first byte is on, counted from the line given.
    int64_t line = 0;
  };

  /// Reads source with the delimiter; offsets count from base and lines from firstLine.
  CsvReader(Source source, char delimiter, uint64_t base = 0, int64_t firstLine = 1,
            size_t bufferSize = 64 * 1024);

  /// Reads the next record into record. False at the end of the text, or when the text ends
  /// inside a quoted field: then Failed() is true and UnclosedQuoteLine() the line the quote
  /// opened on.
  bool Next(Record& record);
  bool Failed() const { return unclosedQuoteLine_ > 0; }
  int64_t UnclosedQuoteLine() const { return unclosedQuoteLine_; }
  /// The offset just past the last byte taken (the end of the last record and its line break).
  uint64_t Offset() const { return offset_; }

 private:
  /// The next byte, or -1 at the end; Take moves past it.
  int Peek();
  void Take();
  /// Takes a line break starting at the current CR or LF and counts the line.
  void TakeLineBreak();
  /// Reads a quoted field's content after its opening quote; false at an unclosed quote.
  bool ReadQuoted(std::string& field);

  Source source_;
  char delimiter_;
  std::vector<char> buffer_;
  size_t position_ = 0;
  size_t filled_ = 0;
  bool ended_ = false;
  uint64_t offset_;
  int64_t line_;
  int64_t unclosedQuoteLine_ = 0;
};

}  // namespace nv
