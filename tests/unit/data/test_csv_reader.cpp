// Delimited text split into records the way RFC 4180 reads it, with the leniency spreadsheets
// need, whatever the size of the chunks the bytes arrive in; and the charsets the text is
// converted from.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "data/CsvReader.h"
#include "data/TextCharset.h"

using namespace nv;

namespace {

using Rows = std::vector<std::vector<std::string>>;

// For each record this holds its fields, the byte offset and line where it starts, and, after
// reading, the line of an unclosed quote, or 0 when there is none.
struct ReadResult {
  Rows rows;
  std::vector<uint64_t> offsets;
  std::vector<int64_t> lines;
  int64_t unclosedQuoteLine = 0;
};

// Reads text in chunks of at most chunk bytes (the reader's buffer is that size).
ReadResult Read(const std::string& text, char delimiter = ',', size_t chunk = 64 * 1024) {
  size_t given = 0;
  CsvReader reader(
      [&](char* buffer, size_t capacity) {
        // Each call hands over at most capacity bytes of what is left, and returns 0 once the
        // whole text has been given.
        const size_t n = std::min(capacity, text.size() - given);
        std::memcpy(buffer, text.data() + given, n);
        given += n;
        return n;
      },
      delimiter, 0, 1, chunk);
  ReadResult result;
  CsvReader::Record record;
  // Next stops at the end of input and also at a quote that is never closed, leaving the records
  // read before it.
  while (reader.Next(record)) {
    result.rows.push_back(record.fields);
    result.offsets.push_back(record.offset);
    result.lines.push_back(record.line);
  }
  // This is queried only after the loop, once the reader has stopped.
  result.unclosedQuoteLine = reader.UnclosedQuoteLine();
  return result;
}

}  // namespace

TEST(CsvReader, QuotedFieldsHoldDelimitersQuotesAndLineBreaks) {
  struct Case {
    std::string text;
    Rows rows;
  };
  const Case cases[] = {
      {"a,b,c\n", {{"a", "b", "c"}}},
      {"\"a,b\",c\n", {{"a,b", "c"}}},
      {"\"say \"\"hi\"\"\",x\n", {{"say \"hi\"", "x"}}},
      {"\"\"\"\"\n", {{"\""}}},
      {"\"two\nlines\",x\n", {{"two\nlines", "x"}}},
      {"\"crlf\r\nkept\",x\r\n", {{"crlf\r\nkept", "x"}}},
      {"\"\",\"\"\n", {{"", ""}}},
      // Empty fields and a trailing delimiter give empty fields.
      {",,\n", {{"", "", ""}}},
      {"a,b,\n", {{"a", "b", ""}}},
      // Lenient: a quote inside an unquoted field is a character; text after a closing quote joins the field.
      {"ab\"c,d\n", {{"ab\"c", "d"}}},
      {"\"ab\"cd,e\n", {{"abcd", "e"}}},
      {" \"a\" ,b\n", {{" \"a\" ", "b"}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Read(c.text).rows, c.rows) << c.text;
  }
}

TEST(CsvReader, RecordsEndAtAnyLineBreakAndBlankLinesAreSkipped) {
  const Rows two = {{"a", "1"}, {"b", "2"}};
  // These cover LF, CRLF, a lone CR, a last record without a line break, and blank lines before
  // and between records.
  for (const std::string text : {"a,1\nb,2\n", "a,1\r\nb,2\r\n", "a,1\rb,2\r", "a,1\nb,2", "\n\r\na,1\n\n\nb,2\n\n"}) {
    EXPECT_EQ(Read(text).rows, two) << text;
  }
  EXPECT_TRUE(Read("").rows.empty());
  EXPECT_TRUE(Read("\r\n\n").rows.empty());
  // With a tab delimiter, the space and the semicolon are ordinary characters.
  EXPECT_EQ(Read("a\tb c;d\n", '\t').rows, (Rows{{"a", "b c;d"}}));
  EXPECT_EQ(Read("a;\"b;c\"\n", ';').rows, (Rows{{"a", "b;c"}}));
}

TEST(CsvReader, OffsetsAndLinesPointAtEachRecordsStart) {
  const std::string text = "h1,h2\r\n\r\n\"x\ny\",1\nlast,2";
  const ReadResult result = Read(text);
  ASSERT_EQ(result.rows.size(), 3u);
  // "h1,h2\r\n" is 7 bytes and the blank CRLF adds 2, giving 9; the quoted record "\"x\ny\",1\n"
  // is 8 bytes, giving 17.
  EXPECT_EQ(result.offsets, (std::vector<uint64_t>{0, 9, 17}));
  EXPECT_EQ(result.lines, (std::vector<int64_t>{1, 3, 5}));
  EXPECT_EQ(text.substr(result.offsets[2]), "last,2");
}

TEST(CsvReader, ChunkBoundariesChangeNothing) {
  const std::string text = "\"a\"\"b\",\"c\r\nd\"\r\n\r\ne,\"\"\"\"\r\nf,g";
  const ReadResult whole = Read(text);
  // Chunks of 1 to 7 bytes split doubled quotes, quoted CRLFs and record ends at many points, and
  // every split must give the same records, offsets and lines.
  for (size_t chunk : {1, 2, 3, 5, 7}) {
    const ReadResult pieces = Read(text, ',', chunk);
    EXPECT_EQ(pieces.rows, whole.rows) << chunk;
    EXPECT_EQ(pieces.offsets, whole.offsets) << chunk;
    EXPECT_EQ(pieces.lines, whole.lines) << chunk;
  }
  EXPECT_EQ(whole.rows, (Rows{{"a\"b", "c\r\nd"}, {"e", "\""}, {"f", "g"}}));
}

TEST(CsvReader, AnUnclosedQuoteStopsTheReadingAtTheLineItOpened) {
  const ReadResult result = Read("a,b\nc,\"open\nstill\nopen\n");
  EXPECT_EQ(result.rows, (Rows{{"a", "b"}}));
  EXPECT_EQ(result.unclosedQuoteLine, 2);
  EXPECT_EQ(Read("\"").unclosedQuoteLine, 1);
  // After b the doubled quote is an escaped quote, so the field is still open.
  EXPECT_EQ(Read("a,\"b\"\"").unclosedQuoteLine, 1);
  // A third quote closes the field, so nothing is left open.
  EXPECT_EQ(Read("a,\"b\"\"\"").unclosedQuoteLine, 0);
}

TEST(TextCharset, NamesAndConversionsToUtf8) {
  EXPECT_EQ(TextCharset::Named("UTF-8")->kind(), TextCharset::Kind::Utf8);
  EXPECT_EQ(TextCharset::Named("utf8")->kind(), TextCharset::Kind::Utf8);
  EXPECT_EQ(TextCharset::Named("ISO-8859-1")->kind(), TextCharset::Kind::Latin1);
  EXPECT_EQ(TextCharset::Named("latin-1")->kind(), TextCharset::Kind::Latin1);
  EXPECT_EQ(TextCharset::Named("CP1252")->kind(), TextCharset::Kind::Windows1252);
  EXPECT_EQ(TextCharset::Named("windows_1252")->Name(), "windows-1252");
  // A UTF-16 name and an empty name both give no charset.
  EXPECT_FALSE(TextCharset::Named("utf-16").has_value());
  EXPECT_FALSE(TextCharset::Named("").has_value());

  std::string out;
  EXPECT_TRUE(TextCharset(TextCharset::Kind::Latin1).AppendUtf8("Espa\xF1" "a \x80", out));
  // Latin-1 maps each byte to the code point of the same value, so 0xF1 becomes C3 B1 and 0x80
  // becomes the two bytes C2 80.
  EXPECT_EQ(out, "Espa\xC3\xB1" "a \xC2\x80");
  out.clear();
  EXPECT_TRUE(TextCharset(TextCharset::Kind::Windows1252).AppendUtf8("\x80 5 \x93" "a\x94", out));
  // Windows-1252 gives 0x80, 0x93 and 0x94 characters of their own, each of which takes three
  // bytes in UTF-8.
  EXPECT_EQ(out, "\xE2\x82\xAC 5 \xE2\x80\x9C" "a\xE2\x80\x9D");
  out = "kept";
  // The default-built charset rejects the lone F1 byte, and a failed append leaves out exactly as
  // it was.
  EXPECT_FALSE(TextCharset().AppendUtf8("Espa\xF1" "a", out));
  EXPECT_EQ(out, "kept");
}

TEST(TextCharset, OnlyWellFormedUtf8IsValid) {
  // The valid cases include the highest code point, F4 8F BF BF, and ED 9F BF, which sits just
  // below the surrogate range.
  for (const std::string valid : {"", "plain", "\xC3\xB1", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xF4\x8F\xBF\xBF",
                                  "\xED\x9F\xBF"}) {
    EXPECT_TRUE(TextCharset::IsValidUtf8(valid)) << valid;
  }
  // The invalid cases cover truncated sequences, overlong forms, surrogates, values past the
  // highest code point, bytes that never occur in UTF-8, and a lone continuation byte.
  for (const std::string invalid : {"\xF1", "\xC3", "\xC0\x80", "\xC1\xBF", "\xE0\x80\x80", "\xED\xA0\x80",
                                    "\xF0\x80\x80\x80", "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xFF", "\xE2\x82",
                                    "\x80", "a\xC3(b"}) {
    EXPECT_FALSE(TextCharset::IsValidUtf8(invalid)) << invalid;
  }
}
