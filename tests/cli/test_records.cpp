// `norvane render --records`: detail records from CSV and TSV files give the same document as the
// same records in the JSON data file, typed columns included; values that do not read as their
// type are warned about; files that cannot be read exit 1 with one line naming them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Accessors.h"
#include "Json.h"
#include "Runtime.h"
#include "cli_support.h"

using namespace nv;
using namespace nv::clitest;

namespace {

// The timing record ends a render and differs from run to run; everything before it is compared.
std::string WithoutTiming(const std::string& render) { return render.substr(0, render.find(",\"rendimiento\":")); }

// Writes the content to a fresh temporary file with the given extension and returns its path; each
// test deletes the files it makes.
std::string TempCsv(const std::string& content, const std::string& extension = ".csv") {
  std::string path = CreateTempFile("norvane_cli_records_", extension);
  WriteFile(path, content);
  return path;
}

// A label sheet of one label a page whose texts show the fields of a record as formulas give them.
std::string LabelTemplate(const std::vector<std::string>& formulas) {
  std::string objects;
  for (size_t i = 0; i < formulas.size(); ++i) {
    Value object = Value::NewHash();
    object.Set("cType", "TText");
    object.Set("cId", "t" + std::to_string(i + 1));
    object.Set("nLeft", 2);
    // Each text sits 6 units below the one before and is 5 high, so texts never overlap: the third
    // one starts at 14.
    object.Set("nTop", Value::Int(static_cast<int64_t>(2 + 6 * i)));
    object.Set("nWidth", 60);
    object.Set("nHeight", 5);
    object.Set("cText", formulas[i]);
    // Objects are joined by commas into the array text that is spliced into the template below.
    objects += (i > 0 ? "," : "") + EncodeJson(object);
  }
  // One label fills the whole 70 by 50 paper in one column and one row, so each record gives one
  // page.
  return "{\"cDocumentKind\": \"label\", \"nPaperWidth\": 70, \"nPaperHeight\": 50, \"hLabelLayout\": {\"nLabelWidth\": "
         "70, \"nLabelHeight\": 50, \"nColumns\": 1, \"nRows\": 1}, \"aObjects\": [" + objects + "]}";
}

// The texts of the render's pages, page by page, object by object.
std::vector<std::string> Texts(const Value& render) {
  std::vector<std::string> texts;
  const Value pages = HGet(render, "paginas");
  // A render without a page array, such as a failed one, gives no texts instead of failing here.
  if (!pages.IsArray()) return texts;
  for (const Value& page : pages.AsArray()) {
    for (const Value& object : HGet(page, "objetos").AsArray()) texts.push_back(ValueString(HGet(object, "texto")));
  }
  return texts;
}

}  // namespace

TEST(CliRecords, LabelsFromCsvAreByteIdenticalToLabelsFromTheDataFile) {
  CliRun json = Norvane({"render", Example("labels/template.json"), "--data", Example("labels/data.json")});
  CliRun csv = Norvane({"render", Example("labels/template.json"), "--records", Example("labels/records.csv")});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  ASSERT_EQ(csv.exitCode, 0) << csv.err;
  // An empty stderr shows that reading the CSV raised no warning.
  EXPECT_EQ(csv.err, "");
  EXPECT_EQ(WithoutTiming(csv.out), WithoutTiming(json.out));

  // The same records as TSV without a header, named by position and keyed by --records-name.
  std::string tsv;
  // Turns records.csv into headerless TSV: the line starting "NOMBRE," is the header and is
  // skipped, carriage returns are dropped and commas become tabs.
  for (const std::string& line : SplitText(ReadBinaryFile(Example("labels/records.csv")), '\n')) {
    if (line.rfind("NOMBRE,", 0) == 0 || line.empty()) continue;
    tsv += StrTran(StrTran(line, "\r", ""), ",", "\t") + "\n";
  }
  const std::string tsvPath = TempCsv(tsv, ".tsv");
  // DETALLE.DIRECCION2 is replaced before DETALLE.DIRECCION; in the other order DETALLE.DIRECCION2
  // would become ROW.F22.
  const std::string positional = TempCsv(StrTran(StrTran(StrTran(ReadBinaryFile(Example("labels/template.json")),
                                                                   "DETALLE.NOMBRE", "ROW.F1"),
                                                            "DETALLE.DIRECCION2", "ROW.F3"),
                                                     "DETALLE.DIRECCION", "ROW.F2"),
                                         ".json");
  // The other three fields get positions F4 to F6 and the file is rewritten in place, so the
  // template reads only ROW.F1 to ROW.F6.
  const std::string withCity = StrTran(StrTran(StrTran(ReadBinaryFile(positional), "DETALLE.CP", "ROW.F4"),
                                               "DETALLE.CIUDAD", "ROW.F5"),
                                       "DETALLE.EAN", "ROW.F6");
  WriteFile(positional, withCity);
  // With --csv-header no, columns are named by position, F1 for the first, and --records-name
  // makes ROW the block that holds them.
  CliRun headerless = Norvane({"render", positional, "--records", tsvPath, "--csv-header", "no", "--records-name", "ROW"});
  ASSERT_EQ(headerless.exitCode, 0) << headerless.err;
  // Only the texts are compared, because this template is not the one the JSON run used.
  EXPECT_EQ(Texts(headerless.json), Texts(json.json));
  // Without --records-name the one block the formulas read among the columns F1... is taken.
  CliRun guessed = Norvane({"render", positional, "--records", tsvPath, "--csv-header", "no"});
  EXPECT_EQ(Texts(guessed.json), Texts(json.json));
  DeleteFile(tsvPath);
  DeleteFile(positional);
}

TEST(CliRecords, InvoiceFromCsvWithTypedColumnsIsByteIdenticalToTheDataFile) {
  CliRun json = Norvane({"render", Example("invoice/template.json"), "--data", Example("invoice/data.json")});
  // The header fields come from a data file and the detail lines from the CSV; the three --column
  // options type the amounts as numbers, so formulas get numbers as they do from the data file.
  CliRun csv = Norvane({"render", Example("invoice/template.json"), "--data", Example("invoice/header.data.json"), "--records",
                        Example("invoice/lines.csv"), "--column", "CANTIDAD:number", "--column", "PRECIO:number",
                        "--column", "IMPORTE:number"});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  ASSERT_EQ(csv.exitCode, 0) << csv.err;
  // Ten pages show the data-file run is the full document that the CSV run must match.
  EXPECT_EQ(HGet(json.json, "paginas").Len(), 10u);
  // Compared as a whole; the documents are megabytes, so a difference is not printed.
  EXPECT_TRUE(WithoutTiming(csv.out) == WithoutTiming(json.out));
}

TEST(CliRecords, TypedValuesAndTheWarningsForThoseThatDoNotRead) {
  const std::string tmpl = TempCsv(LabelTemplate({"Str(R.IMPORTE * 2, 8, 2)", "DToS(R.FECHA)",
                                                  "IIF(R.ACTIVO, 'activo', 'inactivo')"}),
                                   ".json");
  const std::string records = TempCsv(
      "IMPORTE;FECHA;ACTIVO\r\n"
      "12,50;05/03/2024;si\r\n"
      "doce;31/02/2024;no\r\n"
      "1,5;29/02/2024;quizas\r\n");
  // "IMPORTE:number:," reads a comma as the decimal mark, FECHA is read day first, and ACTIVO is
  // read as a logical.
  CliRun run = Norvane({"render", tmpl, "--records", records, "--csv-delimiter", ";", "--records-name", "R", "--column",
                        "IMPORTE:number:,", "--column", "FECHA:date:DD/MM/YYYY", "--column", "ACTIVO:logical"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::vector<std::string> texts = Texts(run.json);
  // The second record's number and date are nil: the formulas reading them give their error values.
  ASSERT_EQ(texts.size(), 9u);
  // Traced by record: 12,50 is 12.5, doubled through Str(…, 8, 2) it gives "   25.00"; "doce" and
  // 31 February do not read and stay nil; 1,5 doubled gives "    3.00"; 29/02/2024 is a real leap
  // day; "si" gives activo, while "no" and the unreadable "quizas" both give inactivo.
  EXPECT_EQ(texts, (std::vector<std::string>{"   25.00", "20240305", "activo", "[Funcion Str no valida]",
                                             "[Funcion DToS no valida]", "inactivo", "    3.00", "20240229", "inactivo"}));
  Value expected = Value::NewArray();
  expected.Append(Value(records + ": 1 valor de la columna IMPORTE no se lee como numero (en la linea 3) y queda nil"));
  expected.Append(Value(records + ": 1 valor de la columna FECHA no se lee como fecha DD/MM/YYYY (en la linea 3) y queda nil"));
  expected.Append(Value(records + ": 1 valor de la columna ACTIVO no se lee como logico (en la linea 4) y queda nil"));
  // The source's warnings follow the run's own (the formula errors above).
  const Value avisos = HGet(run.json, "avisos");
  ASSERT_GE(avisos.Len(), 3u);
  Value last = Value::NewArray();
  // Exactly the last three warnings are taken, so the formula errors earlier in the list are left
  // out.
  for (size_t i = avisos.Len() - 3; i < avisos.Len(); ++i) last.Append(avisos.AsArray()[i]);
  EXPECT_EQ(EncodeJson(last), EncodeJson(expected));
  DeleteFile(tmpl);
  DeleteFile(records);
}

TEST(CliRecords, UnreadableRecordsExitOneWithOneLineNamingTheFile) {
  const std::string unclosed = TempCsv("A,B\n1,\"two\n3,4\n");
  // The literal is split so the 'a' is not read as part of the hex escape; the single 0xF1 byte is
  // not valid UTF-8.
  const std::string latin1 = TempCsv("A\nEspa\xF1" "a\n");
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // The last case types a column the file does not have, because its only column is A.
  const Case cases[] = {
      {{"--records", "/nonexistent/records.csv"}, "norvane: /nonexistent/records.csv: no such file\n"},
      {{"--records", unclosed}, "norvane: " + unclosed + ": line 2: a quoted field is not closed: its quote opens here\n"},
      {{"--records", latin1},
       "norvane: " + latin1 + ": line 2: not valid UTF-8; give its charset (utf-8, latin1, windows-1252)\n"},
      {{"--records", latin1, "--column", "IMPORTE:number"}, "norvane: " + latin1 + ": there is no column IMPORTE to type\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"render", Example("labels/template.json")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    CliRun run = Norvane(args);
    // Read failures exit 1, write nothing to stdout and give exactly the one expected stderr line.
    EXPECT_EQ(run.exitCode, 1) << c.err;
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, "");
  }
  // The same bytes are read once their charset is given.
  CliRun converted = Norvane({"render", Example("labels/template.json"), "--records", latin1, "--csv-charset", "latin1"});
  EXPECT_EQ(converted.exitCode, 0) << converted.err;
  DeleteFile(unclosed);
  DeleteFile(latin1);
}

TEST(CliRecords, WrongRecordOptionsExitTwoWithTheReason) {
  const std::string records = Example("labels/records.csv");
  struct Case {
    std::vector<std::string> args;
    std::string reason;
  };
  // Option errors exit 2, not 1; "--records -" is refused because the records are read twice.
  const Case cases[] = {
      {{"--csv-header", "no"}, "option --csv-header needs --records"},
      {{"--records", records, "--csv-header", "maybe"}, "--csv-header: 'maybe' is not yes or no"},
      {{"--records", records, "--csv-delimiter", ";;"},
       "--csv-delimiter: ';;' is not one character (or tab) other than a quote or a line break"},
      {{"--records", records, "--csv-charset", "ebcdic"}, "--csv-charset: 'ebcdic' is not utf-8, latin1, windows-1252"},
      {{"--records", records, "--column", "IMPORTE:money"},
       "--column IMPORTE: unknown column type \"money\" (text, number, date, logical)"},
      {{"--records", records, "--records-name", "A.B"}, "--records-name: 'A.B' is a block name, without a point"},
      {{"--records", "-"}, "--records cannot be standard input: the records are read from the file twice"},
      {{"--records"}, "option --records needs a value"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"render", Example("labels/template.json")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    CliRun run = Norvane(args);
    EXPECT_EQ(run.exitCode, 2) << c.reason;
    // Only the first stderr line is compared, after the program-name prefix.
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), "norvane: " + c.reason);
  }
}
