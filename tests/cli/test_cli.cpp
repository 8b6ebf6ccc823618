// Runs the norvane program on the examples and on bad input, and checks exit codes, messages and
// the parsed JSON it writes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Accessors.h"
#include "Json.h"
#include "Runtime.h"
#include "CommandLine.h"
#include "cli_support.h"

using namespace nv;
using namespace nv::clitest;

// Whether this build, and so the norvane program the tests run, uses the address sanitizer: gcc
// says so with __SANITIZE_ADDRESS__, clang through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define NORVANE_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Stays undefined in other builds, so the out-of-memory run further down is compiled only there.
#define NORVANE_TEST_ASAN 1
#endif
#endif

namespace {

// Counts the objects of one rendered page whose "tipo" equals the given kind; a page without an
// "objetos" array counts 0.
size_t CountObjectsOfKind(const Value& page, const std::string& tipo) {
  size_t count = 0;
  const Value objects = HGet(page, "objetos");
  if (!objects.IsArray()) return 0;
  for (const Value& object : objects.AsArray()) {
    if (ValueString(HGet(object, "tipo")) == tipo) ++count;
  }
  return count;
}

}  // namespace

TEST(CliRender, LabelSheetExamplePlacesFiftyLabelsOnThreeSheets) {
  CliRun run = Norvane({"render", Example("labels/template.json"), "--data", Example("labels/data.json")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  ASSERT_TRUE(run.json.IsHash()) << run.out.substr(0, 400);
  Value pages = HGet(run.json, "paginas");
  ASSERT_EQ(pages.Len(), 3u);  // 24 labels a sheet: 24 + 24 + 2
  size_t barcodes = 0;
  for (const Value& page : pages.AsArray()) barcodes += CountObjectsOfKind(page, "barcode");
  EXPECT_EQ(barcodes, 50u);
  // Item counts from 1: Item(3) is the last sheet, holding the 2 labels left after 24 + 24.
  EXPECT_EQ(CountObjectsOfKind(pages.Item(3), "barcode"), 2u);
  // The first object of the first page; every object is expected to carry the listed keys, its
  // debug record among them.
  Value first = HGet(pages.Item(1), "objetos").Item(1);
  for (const char* key : {"id", "tipo", "x", "y", "ancho", "alto", "debugEtiqueta"}) {
    EXPECT_TRUE(HHas(first, key)) << key;
  }
  // Record 3 has no second address line: its city line closes up by one flow line (4.5 mm).
  double cityY[4] = {0, 0, 0, 0};
  // Keeps the y of the "ciudad" object for records 1 to 3 on page one; slot 0 stays unused, so
  // record numbers index the array directly.
  for (const Value& object : HGet(pages.Item(1), "objetos").AsArray()) {
    int64_t record = ValueInt(HGet(HGet(object, "debugEtiqueta"), "nRegistro"));
    if (ValueString(HGet(object, "id")) == "ciudad" && record >= 1 && record <= 3) cityY[record] = ValueDouble(HGet(object, "y"));
  }
  EXPECT_DOUBLE_EQ(cityY[2], 16.5);
  // 12.0 is 16.5 less the 4.5 mm flow line that record 3 saves.
  EXPECT_DOUBLE_EQ(cityY[3], 12.0);
  EXPECT_DOUBLE_EQ(ValueDouble(HGet(run.json, "ancho")), 210.0);
  EXPECT_TRUE(HGet(run.json, "rendimiento").IsHash());
  // A render with no warnings; on failure the warnings are printed as JSON.
  EXPECT_EQ(HGet(run.json, "avisos").Len(), 0u) << EncodeJson(HGet(run.json, "avisos"));
}

TEST(CliRender, InvoiceExamplePrintsEveryPageWithItsLinesSubtotalsAndTotal) {
  CliRun run = Norvane({"render", Example("invoice/template.json"), "--data", Example("invoice/data.json")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  ASSERT_TRUE(run.json.IsHash()) << run.out.substr(0, 400);
  Value pages = HGet(run.json, "paginas");
  // All 300 lines of the invoice data fill exactly 10 pages.
  ASSERT_EQ(pages.Len(), 10u);

  // The totals the invoice must show, summed here from the data file in cents.
  bool ok = false;
  // The expected totals come from the data file itself, not from the renderer.
  Value data = DecodeJson(ReadBinaryFile(Example("invoice/data.json")), ok);
  ASSERT_TRUE(ok);
  std::vector<std::string> sections;
  std::vector<int64_t> sectionCents;
  int64_t totalCents = 0;
  for (const Value& line : HGet(HGet(data, "DetalleVar"), "LINEAS").AsArray()) {
    const std::string section = ValueString(HGet(line, "SECCION"));
    // Amounts are rounded to whole cents before they are summed, so 12.34 adds 1234 and no
    // floating-point drift piles up over 300 lines.
    const auto cents = static_cast<int64_t>(std::llround(ValueDouble(HGet(line, "IMPORTE")) * 100));
    // A section opens whenever SECCION differs from the previous line's, so each entry is one
    // consecutive run of lines; a name that comes back later opens a new entry.
    if (sections.empty() || sections.back() != section) {
      sections.push_back(section);
      sectionCents.push_back(0);
    }
    sectionCents.back() += cents;
    totalCents += cents;
  }
  // For 13852977 cents the whole part is "138529", a dot goes in at 3 to give "138.529", and ",77"
  // follows; 5 cents give ",05".
  auto euros = [](int64_t cents) {  // the '@E 999,999.99' form: 138.529,77
    std::string whole = std::to_string(cents / 100);
    for (int at = static_cast<int>(whole.size()) - 3; at > 0; at -= 3) whole.insert(static_cast<size_t>(at), ".");
    return whole + "," + (cents % 100 < 10 ? "0" : "") + std::to_string(cents % 100);
  };

  std::vector<std::string> codes, subtotals, pageTexts;
  std::string lastTotal;
  for (size_t p = 1; p <= pages.Len(); ++p) {
    const Value page = pages.Item(p);
    EXPECT_EQ(CountObjectsOfKind(page, "barcode"), 1u) << p;
    bool header = false;
    std::string pendingSubtotal;
    for (const Value& object : HGet(page, "objetos").AsArray()) {
      const std::string text = ValueString(HGet(object, "texto"));
      const std::string id = ValueString(HGet(object, "id"));
      if (text == "Descripcion") header = true;
      // Detail cell 0 holds the line code; the size check keeps substr inside the id.
      if (id.find("_detail_") != std::string::npos && id.size() > 7 && id.substr(id.size() - 7) == "_0_text") {
        codes.push_back(text);
      }
      if (text.rfind("Pagina ", 0) == 0) pageTexts.push_back(text);
      // Group footer cell 1 holds each section's subtotal, in page order.
      if (id.find("_groupFooter_") != std::string::npos && id.size() > 7 && id.substr(id.size() - 7) == "_1_text") {
        subtotals.push_back(text);
      }
      // The table footer's cell 1 holds the grand total; lastTotal keeps the last one seen.
      if (id == "lineas_footer_0_1_text") lastTotal = text;
    }
    // Every page must show the header text "Descripcion", so the header repeats after each page
    // break.
    EXPECT_TRUE(header) << "page " << p << " repeats the table header";
  }
  ASSERT_EQ(codes.size(), 300u);
  for (size_t i = 0; i < codes.size(); ++i) {
    std::string number = std::to_string(i + 1);
    // Codes run A0001 to A0300 with the number padded to four digits: i = 41 gives "42", and so
    // "A0042".
    EXPECT_EQ(codes[i], "A" + std::string(4 - number.size(), '0') + number);
  }
  ASSERT_EQ(subtotals.size(), sections.size());
  // Subtotals must match section by section, in the same order as the data.
  for (size_t k = 0; k < sections.size(); ++k) EXPECT_EQ(subtotals[k], euros(sectionCents[k])) << sections[k];
  EXPECT_EQ(lastTotal, euros(totalCents));
  for (size_t p = 1; p <= pageTexts.size(); ++p) {
    // The page texts gathered in page order must read "Pagina 1 de 10" to "Pagina 10 de 10".
    EXPECT_EQ(pageTexts[p - 1], "Pagina " + std::to_string(p) + " de 10");
  }
  EXPECT_EQ(pageTexts.size(), 10u);
  EXPECT_EQ(HGet(run.json, "avisos").Len(), 0u) << EncodeJson(HGet(run.json, "avisos"));
}

// Three invoices in one run, a page break after each: every invoice numbers its own pages, shows
// its total on its last page only, and the batch total closes the last page.
TEST(CliRender, InvoiceBatchNumbersEachInvoicesPagesOnItsOwn) {
  CliRun run = Norvane({"render", Example("invoices-batch/template.json"), "--data", Example("invoices-batch/data.json")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  ASSERT_TRUE(run.json.IsHash()) << run.out.substr(0, 400);
  const Value pages = HGet(run.json, "paginas");
  ASSERT_EQ(pages.Len(), 5u);
  std::vector<std::string> numbering, totals, batch;
  for (const Value& page : pages.AsArray()) {
    std::string pageNumber, invoiceTotal, batchPage, batchTotal;
    for (const Value& object : HGet(page, "objetos").AsArray()) {
      const std::string text = ValueString(HGet(object, "texto"));
      const std::string id = ValueString(HGet(object, "id"));
      // Only page texts from the group header are taken, so each invoice's own numbering is read.
      if (id.rfind("lineas_groupHeader", 0) == 0 && text.rfind("Pagina ", 0) == 0) pageNumber = text;
      // Keeps the 11 characters that follow the 14-character prefix "Total factura ".
      if (text.rfind("Total factura ", 0) == 0) invoiceTotal = text.substr(14, 11);
      if (id == "lote") batchPage = text;
      if (id == "total_lote") batchTotal = text;
    }
    numbering.push_back(pageNumber);
    totals.push_back(invoiceTotal);
    // A page that shows the batch total gets it joined in front of its batch page text.
    batch.push_back(batchTotal.empty() ? batchPage : batchTotal + " | " + batchPage);
  }
  EXPECT_EQ(numbering, (std::vector<std::string>{"Pagina 1 de 1", "Pagina 1 de 3", "Pagina 2 de 3", "Pagina 3 de 3",
                                                 "Pagina 1 de 1"}));
  // An empty entry means the page shows no invoice total: the first two pages of the three-page
  // invoice.
  EXPECT_EQ(totals, (std::vector<std::string>{"F-2026-0101", "", "", "F-2026-0102", "F-2026-0103"}));
  EXPECT_EQ(batch[0], "Lote: pagina 1 de 5");
  EXPECT_EQ(batch[4], "Total del lote: 110.589,87 | Lote: pagina 5 de 5");
  EXPECT_EQ(ValueInt(HGet(HGet(run.json, "rendimiento"), "nPasadas")), 2);
  EXPECT_EQ(HGet(run.json, "avisos").Len(), 0u) << EncodeJson(HGet(run.json, "avisos"));
}

TEST(CliRender, ReportExampleRendersOnePageWithQrAndFormattedTexts) {
  // With --output the render goes to the temporary file and standard output stays empty; the file
  // is deleted before its contents are checked.
  std::string output = CreateTempFile("norvane_cli_out_", ".json");
  CliRun run = Norvane({"render", Example("report/template.json"), "--data", Example("report/data.json"), "--output",
                     output});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(run.out.empty());
  bool ok = false;
  Value json = DecodeJson(ReadBinaryFile(output), ok);
  DeleteFile(output);
  ASSERT_TRUE(ok);
  Value pages = HGet(json, "paginas");
  ASSERT_EQ(pages.Len(), 1u);
  Value page = pages.Item(1);
  EXPECT_EQ(CountObjectsOfKind(page, "barcode"), 1u);
  EXPECT_GE(CountObjectsOfKind(page, "rectangulo"), 1u);
  bool totalFound = false;
  for (const Value& object : HGet(page, "objetos").AsArray()) {
    // The report's total is formatted with a dot for thousands and a comma for decimals.
    if (ValueString(HGet(object, "texto")) == "Total: 1.234,50") totalFound = true;
    if (ValueString(HGet(object, "tipo")) == "barcode") {
      EXPECT_EQ(ValueString(HGet(object, "barcodeTipo")), "QR");
      // The QR barcode carries its matrix, with more than 20 entries.
      EXPECT_GT(HGet(object, "matriz").Len(), 20u);
    }
  }
  EXPECT_TRUE(totalFound) << EncodeJson(page);
}

TEST(CliRender, TemplateFromStandardInputAndProgressLines) {
  // The template comes from standard input and the data from a file; progress lines go to standard
  // error, so standard output still parses as JSON.
  CliRun run = Norvane({"render", "-", "--data", Example("labels/data.json"), "--progress"}, Example("labels/template.json"));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(HGet(run.json, "paginas").Len(), 3u);
  EXPECT_NE(run.err.find("records examined"), std::string::npos) << run.err;
}

TEST(CliEval, ValuesAndErrorValues) {
  CliRun sum = Norvane({"eval", "10/4"});
  ASSERT_EQ(sum.exitCode, 0) << sum.err;
  // 10/4 yields 2.5, so the division does not truncate to an integer.
  EXPECT_DOUBLE_EQ(ValueDouble(HGet(sum.json, "valor")), 2.5);
  EXPECT_EQ(HGet(sum.json, "lError").AsBool(), false);

  // An unknown variable is an error value, not a program failure: exit 0 with lError true and the
  // message in cError.
  CliRun missing = Norvane({"eval", "DATOS.NO_EXISTE"});
  ASSERT_EQ(missing.exitCode, 0);
  EXPECT_EQ(HGet(missing.json, "lError").AsBool(), true);
  EXPECT_EQ(ValueString(HGet(missing.json, "cError")), "[Variable no encontrada: DATOS.NO_EXISTE]");

  std::string data = TempWith(R"({"DataVar": {"DATOS": {"CLIENTE": "Dulces Orbanel"}}})");
  CliRun variable = Norvane({"eval", "Upper(DATOS.CLIENTE)", "--data", data});
  DeleteFile(data);
  EXPECT_EQ(ValueString(HGet(variable.json, "valor")), "DULCES ORBANEL");
}

TEST(CliEval, FileFunctionsReadOnlyAllowedFoldersWithinTheLimit) {
  // A path outside the allowed folders gives an error value in cError; the program still exits 0.
  CliRun refused = Norvane({"eval", "LoadFile('/etc/hostname')"});
  ASSERT_EQ(refused.exitCode, 0) << refused.err;
  EXPECT_EQ(ValueString(HGet(refused.json, "cError")),
            "[Funcion LoadFile: archivo fuera de las carpetas permitidas: /etc/hostname]");

  // --allow-dir /etc lets the same read through, and the value matches the file byte for byte.
  CliRun allowed = Norvane({"eval", "LoadFile('/etc/hostname')", "--allow-dir", "/etc"});
  EXPECT_EQ(ValueString(HGet(allowed.json, "valor")), ReadBinaryFile("/etc/hostname"));
  EXPECT_EQ(HGet(allowed.json, "lError").AsBool(), false);

  // The data file's folder is allowed; --max-file-size bounds the read.
  std::string data = TempWith(R"({"DataVar": {"DATOS": {"X": "1"}}})");
  // The data file's folder is allowed without a flag, but the 4-byte limit is smaller than this
  // data file, so the read is refused.
  CliRun limited = Norvane({"eval", "LoadFile('" + data + "')", "--data", data, "--max-file-size", "4"});
  EXPECT_EQ(ValueString(HGet(limited.json, "cError")), "[Funcion LoadFile: archivo mayor de 4 bytes: " + data + "]");
  // Without --max-file-size the whole file is read, so Len equals its size on disk.
  CliRun whole = Norvane({"eval", "Len(LoadFile('" + data + "'))", "--data", data});
  EXPECT_EQ(ValueInt(HGet(whole.json, "valor")), static_cast<int64_t>(ReadBinaryFile(data).size()));
  DeleteFile(data);

  // A negative size, a size with trailing letters, --allow-dir without a folder and --allow-dir
  // given to barcode are all usage errors.
  for (const auto& args : std::vector<std::vector<std::string>>{{"eval", "1", "--max-file-size", "-1"},
                                                                 {"eval", "1", "--max-file-size", "2x"},
                                                                 {"eval", "1", "--allow-dir"},
                                                                 {"barcode", "QR", "x", "--allow-dir", "/"}}) {
    EXPECT_EQ(Norvane(args).exitCode, 2) << args[2];
  }
}

TEST(CliEval, TextsPastTheBudgetAreAnErrorAndRunningOutOfMemoryExitsOne) {
  // Two nested StrTran would build 16 TB: the text budget stops them with the formula's error.
  const std::string s = "Str(1, 2000)";
  const std::string b = "StrTran(" + s + ", ' ', " + s + ")";
  // Each space of a 2000-character text becomes 2000 characters, about 4 MB; the outer StrTran
  // does the same to those 4 MB, about 16 TB.
  const std::string formula = "StrTran(" + b + ", ' ', " + b + ")";
  CliRun bounded = Norvane({"eval", formula});
  ASSERT_EQ(bounded.exitCode, 0) << bounded.err;
  EXPECT_EQ(ValueString(HGet(bounded.json, "cError")),
            "[Funcion StrTran: Limite de texto de formulas superado: 268435456 bytes]");

  // With the budget lifted the allocation fails: one line and exit 1, never an abort. The
  // address sanitizer's allocator ends the process on a failed new instead of throwing, so the
  // run itself is checked in the normal build and the line in both.
#if !defined(NORVANE_TEST_ASAN)
  const std::string options = TempWith(R"({"nFormulaTextBudget": 1e19})");
  CliRun exhausted = Norvane({"eval", formula, "--options", options});
  DeleteFile(options);
  EXPECT_EQ(exhausted.exitCode, 1);
  EXPECT_EQ(exhausted.err, "norvane: out of memory while evaluating the formula\n");
#endif
  std::string error;
  // Parses a render command in-process to check the out-of-memory message, which names the
  // template being rendered.
  auto render = cli::ParseArguments({"render", "t.json"}, error);
  ASSERT_TRUE(render.has_value()) << error;
  EXPECT_EQ(cli::OutOfMemoryMessage(*render), "norvane: out of memory while rendering t.json");
}

TEST(CliBarcode, ValidAndInvalidContent) {
  CliRun ean = Norvane({"barcode", "EAN13", "590123412345"});
  EXPECT_EQ(ean.exitCode, 0);
  // The 12 given digits gain a check digit, 7 here, and an EAN-13 symbol spans 95 modules.
  EXPECT_EQ(ValueString(HGet(ean.json, "texto")), "5901234123457");
  EXPECT_EQ(ValueString(HGet(ean.json, "bits")).size(), 95u);

  CliRun bad = Norvane({"barcode", "EAN13", "12AB"});
  // Letters are not valid EAN-13 content: exit 1 and an "error" member in the JSON output.
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_TRUE(HHas(bad.json, "error"));
}

TEST(CliBadInput, FilesAreCheckedWithOneClearLine) {
  CliRun missing = Norvane({"render", "/nonexistent/template.json"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.err.find("/nonexistent/template.json: no such file"), std::string::npos) << missing.err;
  // A missing file writes nothing to standard output.
  EXPECT_TRUE(missing.out.empty());

  std::string invalid = TempWith("{\"aObjects\": [1, 2,,]}");
  CliRun broken = Norvane({"render", invalid});
  EXPECT_EQ(broken.exitCode, 1);
  EXPECT_NE(broken.err.find(invalid + ": not valid JSON"), std::string::npos) << broken.err;
  // Column 20 is the second of the two commas in a row.
  EXPECT_NE(broken.err.find("(line 1, column 20: "), std::string::npos) << broken.err;
  DeleteFile(invalid);

  std::string array = TempWith("[1, 2]");
  CliRun notObject = Norvane({"render", Example("labels/template.json"), "--data", array});
  EXPECT_EQ(notObject.exitCode, 1);
  // The data file is valid JSON but not an object, which --data requires.
  EXPECT_NE(notObject.err.find(array + ": not a JSON object"), std::string::npos) << notObject.err;
  DeleteFile(array);

  // A folder given as the options file is rejected with one line that names it.
  CliRun directory = Norvane({"eval", "1", "--options", "/tmp"});
  EXPECT_EQ(directory.exitCode, 1);
  EXPECT_NE(directory.err.find("/tmp: is a directory"), std::string::npos);
}

TEST(CliBadInput, WrongArgumentsExitTwoWithUsage) {
  // No command, an unknown command, render without a template, two templates, --output given to
  // eval, --data without a path, barcode without content, and both template and data from standard
  // input.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {}, {"draw"}, {"render"}, {"render", "a.json", "b.json"}, {"eval", "1", "--output", "x"},
           {"render", "t.json", "--data"}, {"barcode", "QR"}, {"render", "-", "--data", "-"}}) {
    CliRun run = Norvane(args);
    EXPECT_EQ(run.exitCode, 2) << (args.empty() ? "" : args[0]);
    EXPECT_NE(run.err.find("usage: norvane"), std::string::npos);
  }
  // --help and --version exit 0 and write to standard output.
  CliRun help = Norvane({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("norvane render"), std::string::npos);
  CliRun version = Norvane({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out.rfind("norvane ", 0), 0u);
}

// Golden output: the examples and a few evaluations print exactly the bytes they printed when the
// files under golden/ were written. A change that alters output must update the files on purpose.
namespace {

// Reads a file from the folder named by the NORVANE_GOLDEN macro.
std::string Golden(const std::string& name) { return ReadBinaryFile(std::string(NORVANE_GOLDEN) + "/" + name); }

// The timing record ends a render and differs from run to run; everything before it is compared.
std::string WithoutTiming(const std::string& render) { return render.substr(0, render.find(",\"rendimiento\":")); }

}  // namespace

TEST(CliGolden, ExampleRendersAreByteIdentical) {
  for (const std::string example : {"labels", "report"}) {
    CliRun run = Norvane({"render", Example(example + "/template.json"), "--data", Example(example + "/data.json")});
    ASSERT_EQ(run.exitCode, 0) << example << ": " << run.err;
    std::string expected = Golden(example + ".render.json");
    // Without this guard, a golden file lacking the timing key would keep its whole text while the
    // run's text was cut, and the mismatch would not point at the cause.
    ASSERT_NE(expected.find(",\"rendimiento\":"), std::string::npos) << example;
    EXPECT_EQ(WithoutTiming(run.out), WithoutTiming(expected)) << example;
  }
}

TEST(CliGolden, EvaluationsAndBarcodesAreByteIdentical) {
  struct Case {
    std::vector<std::string> args;
    std::string golden;
  };
  // Each case names the golden file its output must equal; an evaluation of an unknown function
  // still exits 0.
  const Case cases[] = {
      {{"eval", "Transform(1234.5, '@E 999,999.99')"}, "eval.txt"},
      {{"eval", "NoSuchFunction(2)"}, "eval-error.txt"},
      {{"barcode", "EAN13", "590123412345"}, "barcode-ean13.txt"},
      {{"barcode", "QR", "https://example.com/norvane"}, "barcode-qr.txt"},
  };
  for (const Case& c : cases) {
    CliRun run = Norvane(c.args);
    EXPECT_EQ(run.exitCode, 0) << c.golden;
    // Evaluations and barcodes carry no timing, so their whole output is compared.
    EXPECT_EQ(run.out, Golden(c.golden)) << c.golden;
  }
}
