// A CSV or TSV file read record by record from arbitrary bytes: the reading never fails on its
// own; it refuses exactly the files a plain reading of the whole text finds unreadable (an
// unclosed quote, a NUL byte, bytes that are not UTF-8 in a UTF-8 file, UTF-16, a byte order mark
// in a file of another charset), and for every other file gives the columns and the records that
// plain reading gives. The first byte picks the delimiter, the header and the charset; the rest
// is the file.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSession.h"
#include "Json.h"
#include "Runtime.h"
#include "data/CsvRecords.h"

using namespace nv;

namespace {

using Row = std::vector<std::string>;

// The whole text split by the rules the reader documents, by index over the text in memory.
// False when a quote is never closed.
bool ReferenceRows(std::string_view s, char delimiter, std::vector<Row>& rows) {
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    if (s[i] == '\r' || s[i] == '\n') {
      ++i;
      continue;
    }
    Row fields;
    for (;;) {
      std::string field;
      if (i < n && s[i] == '"') {
        ++i;
        bool closed = false;
        while (i < n) {
          if (s[i] != '"') {
            field += s[i++];
          } else if (i + 1 < n && s[i + 1] == '"') {
            field += '"';
            i += 2;
          } else {
            ++i;
            closed = true;
            break;
          }
        }
        if (!closed) return false;
      }
      while (i < n && s[i] != delimiter && s[i] != '\r' && s[i] != '\n') field += s[i++];
      fields.push_back(field);
      if (i < n && s[i] == delimiter) {
        ++i;
        continue;
      }
      break;
    }
    if (i < n) i += s[i] == '\r' && i + 1 < n && s[i + 1] == '\n' ? 2 : 1;
    rows.push_back(fields);
  }
  return true;
}

std::string Converted(const TextCharset& charset, const std::string& bytes) {
  std::string out;
  charset.AppendUtf8(bytes, out);
  return out;
}

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  return first == std::string::npos ? "" : text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  CsvRecords::Options options;
  options.delimiter = ",;\t|"[data[0] & 3];
  options.header = (data[0] & 4) == 0;
  options.charset = TextCharset(static_cast<TextCharset::Kind>((data[0] >> 3) % 3));
  options.block = "B";
  const std::string_view file(reinterpret_cast<const char*>(data + 1), size - 1);
  static const std::string path = CreateTempFile("norvane_fuzz_csv_" + std::to_string(getpid()) + "_", ".csv");
  WriteFile(path, file);
  std::string error;
  auto records = CsvRecords::Open(path, options, error);

  // What the plain reading makes of the same bytes.
  std::string_view text = file;
  bool refused = text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF");
  if (text.starts_with("\xEF\xBB\xBF")) {
    refused |= options.charset.kind() != TextCharset::Kind::Utf8;
    text.remove_prefix(3);
  }
  std::vector<Row> rows;
  refused |= !ReferenceRows(text, options.delimiter, rows);
  refused |= text.find('\0') != std::string_view::npos;
  refused |= options.charset.kind() == TextCharset::Kind::Utf8 && !TextCharset::IsValidUtf8(text);
  fuzz::Require((records == nullptr) == refused, "refuses exactly the files the plain reading cannot take");
  fuzz::Require((records == nullptr) != error.empty(), "a refusal, and only a refusal, has its reason");
  if (!records) return 0;

  std::vector<std::string> columns;
  size_t first = 0;
  if (options.header && !rows.empty()) {
    std::set<std::string> seen;
    for (size_t c = 0; c < rows[0].size(); ++c) {
      std::string name = Trimmed(Converted(options.charset, rows[0][c]));
      if (name.empty() || !seen.insert(name).second) name = "F" + std::to_string(c + 1);
      columns.push_back(name);
    }
    first = 1;
  } else if (!options.header) {
    size_t widest = 0;
    for (const Row& row : rows) widest = std::max(widest, row.size());
    for (size_t c = 0; c < widest; ++c) columns.push_back("F" + std::to_string(c + 1));
  }
  fuzz::Require(records->Columns() == columns, "the columns of the plain reading");
  fuzz::Require(records->Count() == static_cast<int64_t>(rows.size() - first), "as many records");
  for (size_t r = first; r < rows.size(); ++r) {
    Value expected = Value::NewHash();
    for (size_t c = 0; c < columns.size(); ++c) {
      expected.Set("B." + columns[c], Value(c < rows[r].size() ? Converted(options.charset, rows[r][c]) : std::string()));
    }
    fuzz::Require(EncodeJson(records->At(static_cast<int64_t>(r - first))) == EncodeJson(expected),
                  "each record as the plain reading gives it");
  }
  fuzz::Require(records->FailedReads() == 0, "no record of an unchanged file is unreadable");
  return 0;
}
