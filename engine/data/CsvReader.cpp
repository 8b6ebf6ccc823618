/*
 * Splits bytes pulled from the source into records, refilling one fixed buffer through Peek and
 * Take, which also keep the running byte offset and line count that Next stamps on each record.
 * Next skips empty lines, notes where the record starts, then gathers fields until an unquoted
 * line break or the end of the text. A quote at a field's start hands the field to ReadQuoted,
 * which consumes it up to its closing quote. When a quote is never closed, unclosedQuoteLine_ is
 * set and every later Next returns false.
 */
#include "data/CsvReader.h"

#include <utility>

namespace nv {

// A zero buffer size is raised to one, so a call to the source can still return bytes.
CsvReader::CsvReader(Source source, char delimiter, uint64_t base, int64_t firstLine, size_t bufferSize)
    : source_(std::move(source)), delimiter_(delimiter), buffer_(bufferSize > 0 ? bufferSize : 1), offset_(base),
      line_(firstLine) {}

int CsvReader::Peek() {
  // The source is called again only when the buffer is used up; ended_ keeps it from being called
  // again once it has returned 0.
  if (position_ == filled_) {
    if (ended_) return -1;
    filled_ = source_(buffer_.data(), buffer_.size());
    position_ = 0;
    if (filled_ == 0) {
      ended_ = true;
      return -1;
    }
  }
  // The cast keeps a byte above 127 from reading as -1, the end marker.
  return static_cast<unsigned char>(buffer_[position_]);
}

void CsvReader::Take() {
  ++position_;
  ++offset_;
}

void CsvReader::TakeLineBreak() {
  const bool cr = Peek() == '\r';
  Take();
  // CR LF is one line break, and a lone CR is also one.
  if (cr && Peek() == '\n') Take();
  ++line_;
}

bool CsvReader::ReadQuoted(std::string& field) {
  const int64_t opened = line_;
  for (int c = Peek(); c >= 0; c = Peek()) {
    if (c == '"') {
      Take();
      // A doubled quote is one quote in the field. Anything else closes the field, and that
      // character is left for Next, which appends it: x,"a""b"c reads as x and a"bc.
      if (Peek() != '"') return true;
      field += '"';
      Take();
    } else if (c == '\r' || c == '\n') {
      // A line break inside quotes is data, kept as written (CR LF stays CR LF).
      const bool cr = c == '\r';
      field += static_cast<char>(c);
      Take();
      if (cr && Peek() == '\n') {
        field += '\n';
        Take();
      }
      ++line_;
    } else {
      field += static_cast<char>(c);
      Take();
    }
  }
  // The failure is reported at the line where the quote opened, not at the end of the text.
  unclosedQuoteLine_ = opened;
  return false;
}

bool CsvReader::Next(Record& record) {
  record.fields.clear();
  if (Failed()) return false;
  while (Peek() == '\r' || Peek() == '\n') TakeLineBreak();
  if (Peek() < 0) return false;
  // The record is stamped after the empty lines are skipped, so its offset and line point at its
  // first byte.
  record.offset = offset_;
  record.line = line_;
  std::string field;
  bool atFieldStart = true;
  for (;;) {
    const int c = Peek();
    // Text that ends without a final line break still gives its last record.
    if (c < 0 || c == '\r' || c == '\n') {
      record.fields.push_back(std::move(field));
      if (c >= 0) TakeLineBreak();
      return true;
    }
    Take();
    if (c == delimiter_) {
      record.fields.push_back(std::move(field));
      field.clear();
      atFieldStart = true;
      continue;
    }
    // A quote counts only at a field's start, so a"b is kept as written.
    if (c == '"' && atFieldStart) {
      atFieldStart = false;
      if (!ReadQuoted(field)) {
        // On an unclosed quote, the fields read so far are dropped.
        record.fields.clear();
        return false;
      }
      continue;
    }
    atFieldStart = false;
    field += static_cast<char>(c);
  }
}

}  // namespace nv
