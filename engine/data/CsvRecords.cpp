/*
 * Opens a delimited text file for reading one record at a time. Open checks the path and options
 * and keeps a descriptor open for the object's life. Scan then makes one pass with a CsvReader: it
 * checks the first bytes, takes the header, checks each record, and stores each record's start
 * offset. After the pass, columns are named when there is no header, the column types are set, and
 * the warnings are built. SetBlock then builds the key shape. At(i) reads back the bytes from
 * offsets_[i] up to the next offset or end_, and parses them with a fresh CsvReader.
 */
#include "data/CsvRecords.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <set>
#include <string_view>

namespace nv {

namespace {

// Reads the bytes of fd from offset on, for a CsvReader.
CsvReader::Source FileSource(int fd, uint64_t offset) {
  // The lambda is mutable, so its copy of offset moves forward with each read. A read error ends
  // the text just as the end of the file does.
  return [fd, offset](char* buffer, size_t capacity) mutable -> size_t {
    for (;;) {
      const ssize_t got = ::pread(fd, buffer, capacity, static_cast<off_t>(offset));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return 0;
      offset += static_cast<uint64_t>(got);
      return static_cast<size_t>(got);
    }
  };
}

// The text without blanks and tabs on either side.
std::string TrimmedName(std::string_view text) {
  // A name with only blanks and tabs becomes empty. "  Name\t" becomes "Name".
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return "";
  return std::string(text.substr(first, text.find_last_not_of(" \t") - first + 1));
}

// The 1-based position n of a name "F<n>", 0 for any other name.
size_t PositionalColumn(std::string_view name) {
  // The name must be F and at most nine digits, with no leading zero, so n cannot overflow. "F12"
  // gives 12, while "F", "F0", "F01" and "Fx" give 0.
  if (name.size() < 2 || name.size() > 10 || name[0] != 'F' || name[1] == '0') return 0;
  size_t n = 0;
  for (char c : name.substr(1)) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + static_cast<size_t>(c - '0');
  }
  return n;
}

std::string PositionalName(size_t position) { return "F" + std::to_string(position); }

}  // namespace

CsvRecords::~CsvRecords() {
  if (fd_ >= 0) ::close(fd_);
}

char CsvRecords::DelimiterFor(const std::string& path) {
  std::string lower = path;
  // Lowercased, so "DATA.TSV" also gets a tab.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower.ends_with(".tsv") || lower.ends_with(".txt") ? '\t' : ',';
}

std::shared_ptr<CsvRecords> CsvRecords::Open(const std::string& path, const Options& options, std::string& error) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    error = path + ": " + (errno == ENOENT ? std::string("no such file") : std::strerror(errno));
    return nullptr;
  }
  if (S_ISDIR(info.st_mode)) {
    error = path + ": is a directory";
    return nullptr;
  }
  // A pipe or device could not be read again from the stored offsets.
  if (!S_ISREG(info.st_mode)) {
    // The records are read back from where the scan found them, so the file is read twice.
    error = path + ": is not a regular file (the records are read from it twice)";
    return nullptr;
  }
  if (options.delimiter == '"' || options.delimiter == '\r' || options.delimiter == '\n' || options.delimiter == '\0') {
    error = path + ": the delimiter cannot be a quote, a line break or NUL";
    return nullptr;
  }
  // The constructor is private, which std::make_shared cannot reach.
  std::shared_ptr<CsvRecords> records(new CsvRecords());
  records->path_ = path;
  records->fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (records->fd_ < 0) {
    error = path + ": cannot be read (" + std::strerror(errno) + ")";
    return nullptr;
  }
  records->delimiter_ = options.delimiter;
  records->charset_ = options.charset;
  // On failure the only shared_ptr is dropped, and the destructor closes fd_.
  if (!records->Scan(options, error)) return nullptr;
  // This runs after Scan, because the key shape is built from columns_.
  records->SetBlock(options.block);
  return records;
}

std::string CsvRecords::LineError(int64_t line, const std::string& what) const {
  return path_ + ": line " + std::to_string(line) + ": " + what;
}

bool CsvRecords::StartOfFile(const Options& options, std::string& error) {
  char start[3] = {};
  // A file shorter than three bytes gives a shorter head, and a failed read gives an empty one.
  const ssize_t got = ::pread(fd_, start, sizeof start, 0);
  const std::string_view head(start, got > 0 ? static_cast<size_t>(got) : 0);
  if (head.starts_with("\xFF\xFE") || head.starts_with("\xFE\xFF")) {
    error = path_ + ": holds UTF-16 text; save it as UTF-8";
    return false;
  }
  if (head.starts_with("\xEF\xBB\xBF")) {
    if (options.charset.kind() != TextCharset::Kind::Utf8) {
      error = path_ + ": starts with a UTF-8 byte order mark, but its charset was given as " +
              std::string(options.charset.Name());
      return false;
    }
    // The scan starts past the mark, and end_ is also the reader's base, so every stored offset is
    // a file position.
    end_ = 3;
  }
  return true;
}

bool CsvRecords::Scan(const Options& options, std::string& error) {
  if (!StartOfFile(options, error)) return false;
  CsvReader reader(FileSource(fd_, end_), delimiter_, end_);
  CsvReader::Record record;
  bool headerPending = options.header;
  size_t widest = 0;
  // Without a header, typed names are positions such as F3 and can be resolved now. With a header
  // they must wait for the header's names.
  if (!options.header && !ResolveTypedColumns(options, error)) return false;
  while (reader.Next(record)) {
    if (headerPending) {
      if (!TakeHeader(record, error) || !ResolveTypedColumns(options, error)) return false;
      headerPending = false;
      continue;
    }
    if (!CheckRecord(record, error)) return false;
    widest = std::max(widest, record.fields.size());
    offsets_.push_back(record.offset);
  }
  // The header was expected but the file had no records, so any typed column fails against the
  // empty column list.
  if (headerPending && !ResolveTypedColumns(options, error)) return false;
  if (reader.Failed()) {
    error = LineError(reader.UnclosedQuoteLine(), "a quoted field is not closed: its quote opens here");
    return false;
  }
  // Next has already consumed trailing empty lines, so end_ is past them, and the last record's
  // span includes them.
  end_ = reader.Offset();
  offsets_.shrink_to_fit();
  // Without a header, the column count is the widest record. With widest 3, a column typed as F5
  // has index 4, which is not below 3, so Open fails.
  if (!options.header) {
    NameColumns(widest);
    for (const TypedColumn& typed : typed_) {
      if (typed.index >= widest) {
        error = path_ + ": there is no column " + PositionalName(typed.index + 1) + " to type (the file has " +
                std::to_string(widest) + ")";
        return false;
      }
    }
  }
  AddWarnings();
  return true;
}

bool CsvRecords::TakeHeader(const CsvReader::Record& record, std::string& error) {
  std::set<std::string> seen;
  for (size_t i = 0; i < record.fields.size(); ++i) {
    std::string name;
    // The NUL check comes first, so a NUL byte is reported as such, not as a charset failure.
    if (record.fields[i].find('\0') != std::string::npos || !charset_.AppendUtf8(record.fields[i], name)) {
      error = LineError(record.line, record.fields[i].find('\0') != std::string::npos
                                         ? "holds a NUL byte: not a text file"
                                         : "not valid UTF-8; give its charset (" + TextCharset::KnownNames() + ")");
      return false;
    }
    name = TrimmedName(name);
    // Empty names are never counted as repeats. The header a,b,a gives the columns a, b and F3.
    if (!name.empty() && !seen.insert(name).second) {
      warnings_.push_back(path_ + ": la cabecera repite la columna " + name + ": la columna " + std::to_string(i + 1) +
                          " se llama " + PositionalName(i + 1));
      name.clear();
    }
    columns_.push_back(name.empty() ? PositionalName(i + 1) : name);
  }
  // All columns start untyped. AddWarnings sets the typed ones after the scan.
  types_.assign(columns_.size(), CsvColumnType());
  return true;
}

bool CsvRecords::ResolveTypedColumns(const Options& options, std::string& error) {
  for (const CsvColumnType::Named& named : options.columns) {
    size_t index = 0;
    if (options.header) {
      // Names are compared exactly, against the trimmed header names.
      const auto found = std::find(columns_.begin(), columns_.end(), named.name);
      if (found == columns_.end()) {
        error = path_ + ": there is no column " + named.name + " to type";
        return false;
      }
      index = static_cast<size_t>(found - columns_.begin());
    } else {
      const size_t position = PositionalColumn(named.name);
      if (position == 0) {
        error = path_ + ": there is no column " + named.name + " to type (without a header the columns are F1, F2, ...)";
        return false;
      }
      index = position - 1;
    }
    // A column typed twice takes the last type given.
    auto same = std::find_if(typed_.begin(), typed_.end(), [index](const TypedColumn& t) { return t.index == index; });
    if (same == typed_.end()) {
      TypedColumn column;
      column.index = index;
      same = typed_.insert(typed_.end(), column);
    }
    same->type = named.type;
  }
  return true;
}

bool CsvRecords::CheckRecord(const CsvReader::Record& record, std::string& error) {
  for (const std::string& field : record.fields) {
    if (field.find('\0') != std::string::npos) {
      error = LineError(record.line, "holds a NUL byte: not a text file");
      return false;
    }
    // Only a UTF-8 charset is validated here. Other charsets are converted when the values are
    // read.
    if (charset_.kind() == TextCharset::Kind::Utf8 && !TextCharset::IsValidUtf8(field)) {
      error = LineError(record.line, "not valid UTF-8; give its charset (" + TextCharset::KnownNames() + ")");
      return false;
    }
  }
  // columns_ is filled during the scan only when there is a header, so extra fields are counted
  // only then. The post-increment notes the line of the first such record only.
  if (!columns_.empty() && record.fields.size() > columns_.size() && extraFieldRecords_++ == 0) {
    firstExtraFieldLine_ = record.line;
  }
  // Typed values are read during the scan only to count failures. A record too short to have the
  // column is skipped.
  for (TypedColumn& typed : typed_) {
    if (typed.index >= record.fields.size()) continue;
    std::string text;
    charset_.AppendUtf8(record.fields[typed.index], text);
    Value value;
    if (!typed.type.Read(text, value) && typed.badValues++ == 0) typed.firstBadLine = record.line;
  }
  return true;
}

void CsvRecords::NameColumns(size_t count) {
  columns_.clear();
  for (size_t i = 0; i < count; ++i) columns_.push_back(PositionalName(i + 1));
  // types_ is reset to match the new column count. The typed columns are applied after this.
  types_.assign(count, CsvColumnType());
}

void CsvRecords::AddWarnings() {
  for (const TypedColumn& typed : typed_) {
    // The index check skips a typed column beyond the columns a header gave.
    if (typed.index < types_.size()) types_[typed.index] = typed.type;
  }
  std::vector<TypedColumn> inOrder = typed_;
  // The warnings follow column order, not the order the options listed the columns in.
  std::sort(inOrder.begin(), inOrder.end(), [](const TypedColumn& a, const TypedColumn& b) { return a.index < b.index; });
  for (const TypedColumn& typed : inOrder) {
    if (typed.badValues == 0) continue;
    const bool one = typed.badValues == 1;
    warnings_.push_back(path_ + ": " + std::to_string(typed.badValues) + (one ? " valor" : " valores") + " de la columna " +
                        columns_[typed.index] + (one ? " no se lee como " : " no se leen como ") +
                        typed.type.Description() + (one ? " (en la linea " : " (el primero en la linea ") +
                        std::to_string(typed.firstBadLine) + (one ? ") y queda nil" : ") y quedan nil"));
  }
  if (extraFieldRecords_ > 0) {
    warnings_.push_back(path_ + ": " + std::to_string(extraFieldRecords_) +
                        (extraFieldRecords_ == 1 ? " registro tiene" : " registros tienen") + " mas campos que la cabecera (" +
                        std::to_string(columns_.size()) + "), el primero en la linea " +
                        std::to_string(firstExtraFieldLine_) + ": los campos de mas se ignoran");
  }
}

void CsvRecords::SetBlock(const std::string& block) {
  block_ = block;
  std::vector<std::string> keys;
  keys.reserve(columns_.size());
  // Each key is block_ + "." + column, in column order. Decode copies this shape for every record,
  // so the values go in by column index.
  for (const std::string& column : columns_) keys.push_back(block_ + "." + column);
  shape_ = Hash::Shape(keys, keys.size());
  // Records already kept were keyed under the old block, so they are dropped.
  recent_ = RecentRecords();
}

bool CsvRecords::ReadSpan(uint64_t begin, uint64_t end, std::string& bytes) const {
  bytes.resize(end > begin ? end - begin : 0);
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = ::pread(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(begin + done));
    if (got < 0 && errno == EINTR) continue;
    // A short read means the file shrank since the scan, and the span is reported as unreadable.
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  return true;
}

Value CsvRecords::At(int64_t index) {
  // An index out of range returns an empty hash without counting in failedReads_.
  if (index < 0 || index >= Count()) return Value::NewHash();
  if (const Value* kept = recent_.Find(index)) return *kept;
  Value record;
  if (!Decode(index, record)) {
    ++failedReads_;
    return Value::NewHash();
  }
  recent_.Keep(index, record);
  return record;
}

bool CsvRecords::Decode(int64_t index, Value& record) {
  const size_t at = static_cast<size_t>(index);
  const uint64_t begin = offsets_[at];
  // The span runs to the next record's start, so it includes this record's line break and any
  // empty lines after it. The last record runs to end_.
  const uint64_t end = at + 1 < offsets_.size() ? offsets_[at + 1] : end_;
  std::string bytes;
  if (!ReadSpan(begin, end, bytes)) return false;
  bool given = false;
  // The source hands over the whole span in one call, because the buffer is as large as the span.
  // base is begin, so the offsets match the scan's.
  CsvReader reader(
      [&bytes, &given](char* buffer, size_t capacity) -> size_t {
        if (given) return 0;
        given = true;
        const size_t n = std::min(capacity, bytes.size());
        std::memcpy(buffer, bytes.data(), n);
        return n;
      },
      delimiter_, begin, 1, std::max<size_t>(bytes.size(), 1));
  CsvReader::Record read;
  // Next fails when the bytes no longer hold a record, or hold an unclosed quote, as after the
  // file has changed.
  if (!reader.Next(read)) return false;
  HashPtr hash = Hash::CopyOfShape(shape_);
  for (size_t i = 0; i < columns_.size(); ++i) {
    std::string text;
    // A field missing from a short record stays empty, and fields past columns_.size() are never
    // read.
    if (i < read.fields.size() && !charset_.AppendUtf8(read.fields[i], text)) return false;
    Value value;
    // The result of Read is not checked here. The scan has already counted and warned about values
    // that do not read.
    types_[i].Read(text, value);
    hash->ValueAt(i) = value;
  }
  record = Value(std::move(hash));
  return true;
}

}  // namespace nv
