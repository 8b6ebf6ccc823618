#pragma once
// The detail records of a delimited text file (CSV, TSV), read from the file one at a time: Open
// makes one pass over the file that checks it and notes where each record starts, and At(i)
// reads record i back from there, so a run over a million records holds eight bytes per record.
//
// The first record is the header (column names, blanks around them dropped), unless the options
// say there is none: the columns are then F1, F2, ... as many as the longest record has. A column
// the header leaves unnamed, or names a second time, is F<n> (n its 1-based position). Fields
// are converted from the file's charset to UTF-8 (a UTF-8 byte order mark is skipped) and keyed
// "BLOCK.FIELD" in column order; a record shorter than the header has its missing fields empty,
// and a longer one loses the fields past the header's, with a warning. Values are texts unless
// their column is typed (CsvColumnType); a value that does not read as its type is nil, with one
// warning per column naming the first line it happened on.
//
// Open fails, with one line naming the file, for a file that cannot be read, a quote that is never
// closed (the line it opened on), bytes that are not UTF-8 when the charset is UTF-8 (the line),
// a NUL byte, UTF-16 text, a UTF-8 byte order mark in a file given another charset, and a typed
// column the file does not have.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Hash.h"
#include "data/CsvColumnType.h"
#include "data/CsvReader.h"
#include "data/RecentRecords.h"
#include "data/RecordSequence.h"
#include "data/TextCharset.h"

namespace nv {

class CsvRecords : public RecordSequence {
 public:
  /// How the file is written and read.
  struct Options {
    char delimiter = ',';
    bool header = true;
    TextCharset charset;
    /// The block the records are keyed under: "BLOCK.FIELD".
    std::string block = "DETALLE";
    /// Typed columns, by name ("F3" without a header); the others are texts.
    std::vector<CsvColumnType::Named> columns;
  };

  ~CsvRecords() override;
  CsvRecords(const CsvRecords&) = delete;
  CsvRecords& operator=(const CsvRecords&) = delete;

  /// The records of the file at path; nullptr with one line naming the file and the fault in error.
  static std::shared_ptr<CsvRecords> Open(const std::string& path, const Options& options, std::string& error);
  /// The delimiter a file name suggests: a tab for ".tsv" and ".txt" (a spreadsheet's "text,
  /// tab delimited"), else a comma.
  static char DelimiterFor(const std::string& path);

  /// The column names, in file order.
  const std::vector<std::string>& Columns() const { return columns_; }
  const std::string& Block() const { return block_; }
  /// Keys the records under another block from now on.
  void SetBlock(const std::string& block);

  int64_t Count() const override { return static_cast<int64_t>(offsets_.size()); }
  /// Record index as a hash "BLOCK.FIELD" -> value; an empty hash outside 0..Count()-1, or when
  /// its bytes no longer read as they did (the file changed), counted in FailedReads.
  Value At(int64_t index) override;
  int64_t FailedReads() const override { return failedReads_; }
  std::vector<std::string> Warnings() const override { return warnings_; }

 private:
  // What the scan notes about one typed column.
  struct TypedColumn {
    size_t index = 0;
    CsvColumnType type;
    int64_t badValues = 0;
    int64_t firstBadLine = 0;
  };

  CsvRecords() = default;
  bool Scan(const Options& options, std::string& error);
  bool StartOfFile(const Options& options, std::string& error);
  bool TakeHeader(const CsvReader::Record& record, std::string& error);
  bool ResolveTypedColumns(const Options& options, std::string& error);
  bool CheckRecord(const CsvReader::Record& record, std::string& error);
  void NameColumns(size_t count);
  void AddWarnings();
  std::string LineError(int64_t line, const std::string& what) const;
  bool ReadSpan(uint64_t begin, uint64_t end, std::string& bytes) const;
  bool Decode(int64_t index, Value& record);

  std::string path_;
  int fd_ = -1;
  char delimiter_ = ',';
  TextCharset charset_;
  uint64_t end_ = 0;  // the offset past the last record
  std::vector<uint64_t> offsets_;
  std::vector<std::string> columns_;
  std::vector<CsvColumnType> types_;  // per column
  std::vector<TypedColumn> typed_;
  std::string block_;
  Hash shape_;
  int64_t extraFieldRecords_ = 0;
  int64_t firstExtraFieldLine_ = 0;
  std::vector<std::string> warnings_;
  RecentRecords recent_;
  int64_t failedReads_ = 0;
};

}  // namespace nv
