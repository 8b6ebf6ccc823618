// The detail records of a CSV or TSV file, read back one at a time: their keys, their values as
// texts or as their column's type, the warnings for values that do not read as their type, and
// the one-line errors for files that cannot be read.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "Accessors.h"
#include "Json.h"
#include "Runtime.h"
#include "data/CsvColumnType.h"
#include "data/CsvRecords.h"

using namespace nv;
using namespace std::string_literals;

namespace {

// The file lives only as long as this object: the destructor deletes it, and tests rewrite or
// reopen it through Path.
class CsvFile {
 public:
  explicit CsvFile(std::string_view content, std::string_view extension = ".csv")
      : path_(CreateTempFile("norvane_csv_", extension)) {
    WriteFile(path_, content);
  }
  ~CsvFile() { DeleteFile(path_); }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

CsvColumnType Type(std::string_view type, std::string_view pattern = "") {
  std::string error;
  std::optional<CsvColumnType> parsed = CsvColumnType::Of(type, pattern, error);
  // A bad type only fails the expectation; the default type returned lets the rest of the test
  // run.
  EXPECT_TRUE(parsed.has_value()) << type << ": " << error;
  return parsed.value_or(CsvColumnType());
}

// The value text reads as, as JSON, or "bad" when it does not read as the type.
std::string ReadAs(const CsvColumnType& type, std::string_view text) {
  Value value;
  if (!type.Read(text, value)) return "bad";
  // DateToSerial writes a date as YYYYMMDD, so 5 March 2024 reads as "date 20240305".
  if (value.IsDate()) return "date " + DateToSerial(value.AsDate());
  // A double shows its display decimals, which JSON does not write.
  if (value.IsNumber() && !value.AsNumber().isInteger) {
    // "12.50" becomes 12.5 with 2 decimals, giving "12.5/2"; integers skip this and show as plain
    // JSON, such as "12".
    return EncodeJson(value) + "/" + std::to_string(value.AsNumber().decimals);
  }
  return EncodeJson(value);
}

CsvColumnType::Named Column(std::string_view descriptor) {
  std::string error;
  std::optional<CsvColumnType::Named> named = CsvColumnType::Parse(descriptor, error);
  EXPECT_TRUE(named.has_value()) << descriptor << ": " << error;
  return named.value_or(CsvColumnType::Named{});
}

std::shared_ptr<CsvRecords> OpenOk(const CsvFile& file, const CsvRecords::Options& options = {}) {
  std::string error;
  auto records = CsvRecords::Open(file.Path(), options, error);
  EXPECT_NE(records, nullptr) << error;
  // Success needs both a non-null result and an empty error.
  EXPECT_EQ(error, "");
  return records;
}

std::string OpenError(const CsvFile& file, const CsvRecords::Options& options = {}) {
  std::string error;
  EXPECT_EQ(CsvRecords::Open(file.Path(), options, error), nullptr);
  return error;
}

std::string AllRecords(CsvRecords& records) {
  std::string out;
  // Records are fetched by index from 0 up to Count(), one JSON line each.
  for (int64_t i = 0; i < records.Count(); ++i) out += EncodeJson(records.At(i)) + "\n";
  return out;
}

}  // namespace

TEST(CsvColumnType, NumbersReadAsAJsonDataFileGivesThem) {
  const CsvColumnType number = Type("number");
  EXPECT_EQ(ReadAs(number, "12"), "12");
  // Surrounding spaces, a plus sign and leading zeros are accepted, while an empty or blank value
  // reads as null and is not counted as bad.
  EXPECT_EQ(ReadAs(number, " -7 "), "-7");
  EXPECT_EQ(ReadAs(number, "+7"), "7");
  EXPECT_EQ(ReadAs(number, "007"), "7");
  EXPECT_EQ(ReadAs(number, "12.50"), "12.5/2");
  EXPECT_EQ(ReadAs(number, ".5"), "0.5/1");
  EXPECT_EQ(ReadAs(number, "5."), "5/0");
  // The mantissa has 1 decimal and the exponent −3 adds 3, giving 4; in the next case 2 decimals
  // less 1 for E1 give 1.
  EXPECT_EQ(ReadAs(number, "1.5e-3"), "0.0015/4");
  EXPECT_EQ(ReadAs(number, "1.25E1"), "12.5/1");
  EXPECT_EQ(ReadAs(number, ""), "null");
  EXPECT_EQ(ReadAs(number, "   "), "null");
  // "1e999" overflows and "NaN" is rejected, so only finite numbers are read.
  for (const char* bad : {"12,50", "1.2.3", "12a", "-", ".", "e5", "1e", "1e+", "1 2", "0x10", "1e999", "NaN"}) {
    EXPECT_EQ(ReadAs(number, bad), "bad") << bad;
  }
  // With "," as the pattern, the comma becomes the decimal mark and a point makes the value bad.
  const CsvColumnType comma = Type("numerico", ",");
  EXPECT_EQ(ReadAs(comma, "1234,50"), "1234.5/2");
  EXPECT_EQ(ReadAs(comma, "-3"), "-3");
  EXPECT_EQ(ReadAs(comma, "12.50"), "bad");
}

TEST(CsvColumnType, DatesFollowTheirPattern) {
  const CsvColumnType iso = Type("date");
  EXPECT_EQ(ReadAs(iso, "2024-03-05"), "date 20240305");
  // ISO dates are accepted without zero padding for the month and day.
  EXPECT_EQ(ReadAs(iso, "2024-3-5"), "date 20240305");
  EXPECT_EQ(ReadAs(iso, "05/03/2024"), "bad");
  const CsvColumnType spanish = Type("fecha", "DD/MM/YYYY");
  EXPECT_EQ(ReadAs(spanish, "05/03/2024"), "date 20240305");
  EXPECT_EQ(ReadAs(spanish, "5/3/2024"), "date 20240305");
  EXPECT_EQ(ReadAs(spanish, " 29/02/2024 "), "date 20240229");
  // These cover a day that does not exist in a non-leap year, a bad day or month, a two-digit
  // year, the wrong separator and trailing time.
  for (const char* bad : {"29/02/2023", "32/01/2024", "05/13/2024", "05/03/24", "05-03-2024", "05/03/2024 10:00", "x"}) {
    EXPECT_EQ(ReadAs(spanish, bad), "bad") << bad;
  }
  EXPECT_EQ(ReadAs(spanish, ""), "null");
  const CsvColumnType compact = Type("d", "YYYYMMDD");
  EXPECT_EQ(ReadAs(compact, "20241231"), "date 20241231");
  EXPECT_EQ(ReadAs(compact, "202412"), "bad");
}

TEST(CsvColumnType, LogicalsAndTexts) {
  const CsvColumnType logical = Type("logical");
  // Logical spellings are matched regardless of case and include dotted forms; only 1 and 0 count
  // among the digits, so "2" is bad.
  for (const char* yes : {"true", "TRUE", "t", "yes", "Y", "si", "s\xC3\xAD", "S", "1", ".T.", "verdadero"}) {
    EXPECT_EQ(ReadAs(logical, yes), "true") << yes;
  }
  for (const char* no : {"false", "F", "no", "N", "0", ".f.", "falso"}) {
    EXPECT_EQ(ReadAs(logical, no), "false") << no;
  }
  EXPECT_EQ(ReadAs(logical, "maybe"), "bad");
  EXPECT_EQ(ReadAs(logical, "2"), "bad");
  EXPECT_EQ(ReadAs(logical, ""), "null");
  // Text keeps its spaces, and an empty text stays "", not null.
  EXPECT_EQ(ReadAs(Type("text"), " as written "), "\" as written \"");
  EXPECT_EQ(ReadAs(Type("texto"), ""), "\"\"");
}

TEST(CsvColumnType, SpecsAndTheirErrors) {
  const CsvColumnType::Named date = Column("FECHA:date:DD/MM/YYYY");
  EXPECT_EQ(date.name, "FECHA");
  EXPECT_EQ(date.type.kind(), CsvColumnType::Kind::Date);
  EXPECT_EQ(date.type.Description(), "fecha DD/MM/YYYY");
  EXPECT_EQ(Column("IMPORTE:number").type.Description(), "numero");
  // The pattern is everything after the second colon, colons included.
  EXPECT_EQ(Column("HORA:date:YYYY-MM-DD:x").type.Description(), "fecha YYYY-MM-DD:x");
  // The type word "Boolean" is also read as logical.
  EXPECT_EQ(Column("ACTIVO:Boolean").type.kind(), CsvColumnType::Kind::Logical);

  struct Bad {
    const char* descriptor;
    const char* error;
  };
  const Bad cases[] = {
      {"IMPORTE", "\"IMPORTE\" is not NAME:type[:pattern]"},
      {":number", "\":number\" is not NAME:type[:pattern]"},
      {"A:money", "A: unknown column type \"money\" (text, number, date, logical)"},
      {"A:", "A: unknown column type \"\" (text, number, date, logical)"},
      {"A:date:DD/MM", "A: a date pattern holds DD, MM and YYYY once each, as in DD/MM/YYYY; got \"DD/MM\""},
      {"A:number:;", "A: a number's pattern is its decimal mark, \".\" or \",\"; got \";\""},
      {"A:logical:x", "A: a logical column takes no pattern; got \"x\""},
  };
  for (const Bad& c : cases) {
    std::string error;
    EXPECT_FALSE(CsvColumnType::Parse(c.descriptor, error).has_value()) << c.descriptor;
    EXPECT_EQ(error, c.error) << c.descriptor;
  }
}

TEST(CsvRecords, RecordsAreKeyedUnderTheBlockInColumnOrder) {
  // The header names are trimmed, a quoted CRLF stays in its field, the blank line is skipped, and
  // a short record gets "" for its last column.
  CsvFile file(" NOMBRE ,CIUDAD,CP\r\n\"Lumen, S.L.\",Barcelona,08002\r\n\r\nSol,\"Va\r\nlencia\"\r\n");
  auto records = OpenOk(file);
  ASSERT_NE(records, nullptr);
  EXPECT_EQ(records->Columns(), (std::vector<std::string>{"NOMBRE", "CIUDAD", "CP"}));
  ASSERT_EQ(records->Count(), 2);
  // CP stays the text "08002" because untyped columns are never converted.
  EXPECT_EQ(AllRecords(*records),
            "{\"DETALLE.NOMBRE\":\"Lumen, S.L.\",\"DETALLE.CIUDAD\":\"Barcelona\",\"DETALLE.CP\":\"08002\"}\n"
            "{\"DETALLE.NOMBRE\":\"Sol\",\"DETALLE.CIUDAD\":\"Va\\r\\nlencia\",\"DETALLE.CP\":\"\"}\n");
  EXPECT_TRUE(records->Warnings().empty());
  // SetBlock changes the key prefix, DETALLE by default, for records fetched after it.
  records->SetBlock("CLIENTES");
  EXPECT_EQ(EncodeJson(records->At(1)), "{\"CLIENTES.NOMBRE\":\"Sol\",\"CLIENTES.CIUDAD\":\"Va\\r\\nlencia\",\"CLIENTES.CP\":\"\"}");
  // Out of range: an empty hash, not a failed read.
  EXPECT_EQ(EncodeJson(records->At(2)), "{}");
  EXPECT_EQ(EncodeJson(records->At(-1)), "{}");
  // Out-of-range indexes do not count as failed reads.
  EXPECT_EQ(records->FailedReads(), 0);
}

TEST(CsvRecords, WithoutAHeaderColumnsAreNumberedToTheLongestRecord) {
  CsvFile file("a\tb\nc\td\te\n", ".tsv");
  CsvRecords::Options options;
  options.header = false;
  options.delimiter = CsvRecords::DelimiterFor(file.Path());
  options.block = "L";
  options.columns = {Column("F3:text")};
  auto records = OpenOk(file, options);
  ASSERT_NE(records, nullptr);
  // Without a header, the columns are named F1 to Fn up to the longest record, here 3, and the
  // shorter record gets "" for F3.
  EXPECT_EQ(records->Columns(), (std::vector<std::string>{"F1", "F2", "F3"}));
  EXPECT_EQ(AllRecords(*records), "{\"L.F1\":\"a\",\"L.F2\":\"b\",\"L.F3\":\"\"}\n{\"L.F1\":\"c\",\"L.F2\":\"d\",\"L.F3\":\"e\"}\n");
  // The extension check ignores case; a file without an extension falls back to a comma.
  EXPECT_EQ(CsvRecords::DelimiterFor("x.TXT"), '\t');
  EXPECT_EQ(CsvRecords::DelimiterFor("x.csv"), ',');
  EXPECT_EQ(CsvRecords::DelimiterFor("x"), ',');
}

TEST(CsvRecords, HeaderNamesLeftEmptyOrRepeatedAreNumbered) {
  CsvFile file("A,,A,B,\n1,2,3,4,5,6\n7\n8,9,10,11,12,13,14\n");
  auto records = OpenOk(file);
  ASSERT_NE(records, nullptr);
  // Of the five header names, the empty second and fifth become F2 and F5, and the repeated A in
  // third place becomes F3.
  EXPECT_EQ(records->Columns(), (std::vector<std::string>{"A", "F2", "F3", "B", "F5"}));
  EXPECT_EQ(EncodeJson(records->At(1)),
            "{\"DETALLE.A\":\"7\",\"DETALLE.F2\":\"\",\"DETALLE.F3\":\"\",\"DETALLE.B\":\"\",\"DETALLE.F5\":\"\"}");
  const std::string path = file.Path();
  // Only the repeat raises a warning; the records with 6 and 7 fields, longer than the 5 of the
  // header, give one warning between them, which names the first, and their extra fields are
  // dropped.
  EXPECT_EQ(records->Warnings(),
            (std::vector<std::string>{
                path + ": la cabecera repite la columna A: la columna 3 se llama F3",
                path + ": 2 registros tienen mas campos que la cabecera (5), el primero en la linea 2: los campos de mas se ignoran"}));
}

TEST(CsvRecords, TypedColumnsGiveTypesAndOneWarningPerColumn) {
  CsvFile file(
      "ID;IMPORTE;FECHA;ACTIVO;NOTA\n"
      "1;12,50;05/03/2024;si;x\n"
      "2;doce;31/02/2024;no;y\n"
      "3;;;;\n"
      "4;3;01/01/2025;quizas;z\n"
      "5;1.000;01/13/2025;1;w\n");
  CsvRecords::Options options;
  options.delimiter = ';';
  options.columns = {Column("IMPORTE:number:,"), Column("FECHA:date:DD/MM/YYYY"), Column("ACTIVO:logical"),
                     Column("ID:number")};
  auto records = OpenOk(file, options);
  ASSERT_NE(records, nullptr);
  Value first = records->At(0);
  EXPECT_EQ(EncodeJson(HGet(first, "DETALLE.ID")), "1");
  EXPECT_EQ(EncodeJson(HGet(first, "DETALLE.IMPORTE")), "12.5");
  EXPECT_EQ(HGet(first, "DETALLE.IMPORTE").AsNumber().decimals, 2);
  EXPECT_TRUE(HGet(first, "DETALLE.FECHA").IsDate());
  EXPECT_EQ(DateToSerial(HGet(first, "DETALLE.FECHA").AsDate()), "20240305");
  EXPECT_EQ(EncodeJson(HGet(first, "DETALLE.ACTIVO")), "true");
  EXPECT_EQ(EncodeJson(records->At(1)),
            "{\"DETALLE.ID\":2,\"DETALLE.IMPORTE\":null,\"DETALLE.FECHA\":null,\"DETALLE.ACTIVO\":false,\"DETALLE.NOTA\":\"y\"}");
  EXPECT_EQ(EncodeJson(records->At(2)),
            "{\"DETALLE.ID\":3,\"DETALLE.IMPORTE\":null,\"DETALLE.FECHA\":null,\"DETALLE.ACTIVO\":null,\"DETALLE.NOTA\":\"\"}");
  const std::string path = file.Path();
  EXPECT_EQ(records->Warnings(),
            (std::vector<std::string>{
                path + ": 2 valores de la columna IMPORTE no se leen como numero (el primero en la linea 3) y quedan nil",
                path + ": 2 valores de la columna FECHA no se leen como fecha DD/MM/YYYY (el primero en la linea 3) y quedan nil",
                path + ": 1 valor de la columna ACTIVO no se lee como logico (en la linea 5) y queda nil"}));
}

TEST(CsvRecords, CharsetsAreConvertedToUtf8) {
  CsvFile latin("NOMBRE,CIUDAD\nEspa\xF1" "a,C\xE1" "diz\n");
  CsvRecords::Options options;
  options.charset = TextCharset(TextCharset::Kind::Latin1);
  auto records = OpenOk(latin, options);
  ASSERT_NE(records, nullptr);
  EXPECT_EQ(EncodeJson(records->At(0)), "{\"DETALLE.NOMBRE\":\"Espa\xC3\xB1" "a\",\"DETALLE.CIUDAD\":\"C\xC3\xA1" "diz\"}");

  CsvFile windows("PRECIO\n\x80 5\n");
  options.charset = TextCharset(TextCharset::Kind::Windows1252);
  records = OpenOk(windows, options);
  ASSERT_NE(records, nullptr);
  EXPECT_EQ(EncodeJson(records->At(0)), "{\"DETALLE.PRECIO\":\"\xE2\x82\xAC 5\"}");

  // With no charset given, the UTF-8 byte order mark is stripped, so the first column is NOMBRE
  // and not the mark followed by NOMBRE.
  CsvFile bom("\xEF\xBB\xBFNOMBRE\n\xC3\xB1u\n");
  records = OpenOk(bom);
  ASSERT_NE(records, nullptr);
  EXPECT_EQ(records->Columns(), (std::vector<std::string>{"NOMBRE"}));
  EXPECT_EQ(EncodeJson(records->At(0)), "{\"DETALLE.NOMBRE\":\"\xC3\xB1u\"}");
}

TEST(CsvRecords, FilesThatCannotBeReadFailWithOneLineNamingThem) {
  CsvRecords::Options latin1;
  latin1.charset = TextCharset(TextCharset::Kind::Latin1);
  CsvRecords::Options typedMissing;
  typedMissing.columns = {Column("IMPORTE:number")};
  CsvRecords::Options noHeaderTyped;
  noHeaderTyped.header = false;
  noHeaderTyped.columns = {Column("F3:number")};
  CsvRecords::Options noHeaderNamed;
  noHeaderNamed.header = false;
  noHeaderNamed.columns = {Column("A:number")};
  struct Case {
    std::string content;
    CsvRecords::Options options;
    std::string error;  // after "PATH: "
  };
  const Case cases[] = {
      {"A,B\n1,\"open\n2,3\n", {}, "line 2: a quoted field is not closed: its quote opens here"},
      {"A\nok\nEspa\xF1" "a\n", {}, "line 3: not valid UTF-8; give its charset (utf-8, latin1, windows-1252)"},
      {"A\xF1\n", {}, "line 1: not valid UTF-8; give its charset (utf-8, latin1, windows-1252)"},
      {"A\nx\0y\n"s, {}, "line 2: holds a NUL byte: not a text file"},
      {"\xFF\xFE" "A\0\n\0"s, {}, "holds UTF-16 text; save it as UTF-8"},
      {"\xEF\xBB\xBF" "A\n", latin1, "starts with a UTF-8 byte order mark, but its charset was given as latin1"},
      {"A,B\n1,2\n", typedMissing, "there is no column IMPORTE to type"},
      {"", typedMissing, "there is no column IMPORTE to type"},
      {"1,2\n", noHeaderTyped, "there is no column F3 to type (the file has 2)"},
      {"1,2\n", noHeaderNamed, "there is no column A to type (without a header the columns are F1, F2, ...)"},
  };
  for (const Case& c : cases) {
    CsvFile file(c.content);
    EXPECT_EQ(OpenError(file, c.options), file.Path() + ": " + c.error) << c.content;
  }
  std::string error;
  EXPECT_EQ(CsvRecords::Open("/nonexistent/data.csv", {}, error), nullptr);
  EXPECT_EQ(error, "/nonexistent/data.csv: no such file");
  EXPECT_EQ(CsvRecords::Open("/tmp", {}, error), nullptr);
  EXPECT_EQ(error, "/tmp: is a directory");
  EXPECT_EQ(CsvRecords::Open("/dev/null", {}, error), nullptr);
  // A directory, a missing path and a device each fail with their own one-line reason.
  EXPECT_EQ(error, "/dev/null: is not a regular file (the records are read from it twice)");
}

TEST(CsvRecords, AFileThatChangesUnderTheRunGivesEmptyRecordsCounted) {
  CsvFile file("A\none\ntwo\n\"three\"\n");
  auto records = OpenOk(file);
  ASSERT_NE(records, nullptr);
  ASSERT_EQ(records->Count(), 3);
  // The last record now opens a quote it never closes, and the file is shorter.
  WriteFile(file.Path(), "A\none\ntwo\n\"thr");
  // At reads from the file again, so the rewrite takes effect: record 0 still reads "one", while
  // record 2 gives an empty hash that counts once as a failed read.
  EXPECT_EQ(EncodeJson(records->At(0)), "{\"DETALLE.A\":\"one\"}");
  EXPECT_EQ(EncodeJson(records->At(2)), "{}");
  EXPECT_EQ(records->FailedReads(), 1);
}

TEST(CsvRecords, AnEmptyFileOrAHeaderAloneHasNoRecords) {
  CsvFile empty("");
  auto records = OpenOk(empty);
  ASSERT_NE(records, nullptr);
  // An empty file still opens, with no columns and no records.
  EXPECT_EQ(records->Count(), 0);
  EXPECT_TRUE(records->Columns().empty());
  CsvFile header("A,B\r\n");
  records = OpenOk(header);
  ASSERT_NE(records, nullptr);
  EXPECT_EQ(records->Count(), 0);
  EXPECT_EQ(records->Columns(), (std::vector<std::string>{"A", "B"}));
}
