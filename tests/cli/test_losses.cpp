// Nothing a run loses goes unsaid: each kind of loss is a warning with its stable code, the page,
// the object and (label runs) the record, and --strict exits 3 on it; input and output faults
// exit 1 naming what was lost. Every case runs the program as a user runs it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Accessors.h"
#include "Json.h"
#include "RenderOutput.h"
#include "Runtime.h"
#include "cli_support.h"
#include "run/RunWarning.h"

using namespace nv;
using namespace nv::clitest;

namespace {

// The warnings of a JSON render as texts.
std::vector<std::string> Warnings(const CliRun& run) {
  // Collects each entry of the JSON's "avisos" list as a string, in order, so a test can compare
  // the whole list at once.
  std::vector<std::string> texts;
  const Value list = HGet(run.json, "avisos");
  // A run that printed no JSON, or one without a warnings list, yields an empty vector rather than
  // reading a non-array.
  if (list.IsArray()) {
    for (const Value& item : list.AsArray()) texts.push_back(ValueString(item));
  }
  return texts;
}

// Runs a shell command line; its exit code and standard error.
struct ShellRun {
  // Stays -1 when the shell did not exit normally, for example when it was ended by a signal, so
  // such a run never matches an expected exit code of 1 or 0.
  int exitCode = -1;
  std::string err;
};

ShellRun Shell(const std::string& line) {
  // std::system returns only a status, so standard error is captured by appending a redirection to
  // a temporary file; any redirection of standard output in the given line still applies.
  const std::string errFile = CreateTempFile("norvane_cli_err_", ".txt");
  const int status = std::system((line + " 2> " + Quote(errFile)).c_str());
  ShellRun run;
  // Only a normal exit gives a code; a run ended by a signal is reported as -1.
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.err = ReadBinaryFile(errFile);
  DeleteFile(errFile);
  return run;
}

// Quoted so that a build path with spaces survives the shell.
std::string Program() { return Quote(NORVANE_BINARY); }

// A template of one page (A4 unless told) with the given objects (a JSON array text).
std::string Report(const std::string& objects, const std::string& extra = "") {
  // extra is spliced right after the paper height and before aObjects, so it must begin with a
  // comma, as in `, "cPaperHeightMode": "content"`.
  return TempWith(R"({"cTemplateName": "t", "nPaperWidth": 210, "nPaperHeight": 297)" + extra +
                  R"(, "aObjects": )" + objects + "}");
}

// The labels example with another grid.
std::string LabelsWithColumns(int columns) {
  // Starts from the labels example so that only the column count differs; with 4 columns of 70 mm
  // the grid ends at 280 mm, past the 210 mm paper.
  Value tmpl = DecodeJsonObject(ReadBinaryFile(Example("labels/template.json")));
  HGet(tmpl, "hLabelLayout").Set("nColumns", Value::Int(columns));
  return TempWith(EncodeJson(tmpl));
}

// A private TMPDIR for one test, removed with what is left in it.
class TempFolder {
 public:
  TempFolder() {
    // mkdtemp replaces the trailing XXXXXX in place, which is why the pattern is a writable string
    // passed by its data pointer.
    std::string pattern = (std::filesystem::temp_directory_path() / "norvane_losses_XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempFolder() {
    // The error_code overload keeps the destructor from throwing when the folder is already gone
    // or cannot be removed.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& Path() const { return path_; }
  // Counts only the folder's top-level entries; the kill tests expect 0, meaning every spool file
  // the run made was removed.
  int Files() const {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(path_)) ++count;
    return count;
  }

 private:
  std::string path_;
};

}  // namespace

// The template's type differs from a known type only in letter case, which the warning reports as
// the nearest type.
TEST(CliLosses, UnknownObjectTypeIsADiscardWithTheNearestTypeAndAWarning) {
  const std::string tmpl = Report(R"J([{"cType": "TBarCode", "cId": "codigo", "cName": "ean", "nLeft": 10, "nTop": 10,
                                       "nWidth": 40, "nHeight": 20}])J");
  // Rendered without --data; the object is discarded before any data would matter.
  CliRun run = Norvane({"render", tmpl});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::string expected =
      "unknown-type: Tipo de objeto desconocido, objeto descartado ('TBarCode'; el tipo conocido mas parecido es "
      "'TBarcode') en el objeto 'codigo'";
  EXPECT_EQ(Warnings(run), std::vector<std::string>{expected});
  EXPECT_NE(run.err.find("norvane: warning: " + expected), std::string::npos) << run.err;
  const Value discards = HGet(run.json, "descartados");
  ASSERT_EQ(discards.Len(), 1u) << EncodeJson(discards);
  // The discard record is compared as encoded JSON, so its keys, their order and the empty
  // "condicion" are all part of the check.
  EXPECT_EQ(EncodeJson(discards.Item(1)),
            R"({"id":"codigo","tipo":"TBarCode","nombre":"ean","motivo":"tipo desconocido","condicion":"","tipoCercano":"TBarcode"})");
  // The same loss that exits 0 without --strict exits 3 with it.
  EXPECT_EQ(Norvane({"render", tmpl, "--strict"}).exitCode, 3);
  DeleteFile(tmpl);
}

TEST(CliLosses, StrictCountsLossesButNeverWhatAConditionHides) {
  // Hidden on purpose: a false condition and lVisible false. Nothing lost, --strict passes.
  const std::string hidden = Report(R"J([{"cType": "TText", "cId": "a", "nLeft": 10, "nTop": 10, "nWidth": 40,
                                         "nHeight": 5, "cText": "'x'", "cCondition": ".F."},
                                        {"cType": "TText", "cId": "b", "nLeft": 10, "nTop": 20, "nWidth": 40,
                                         "nHeight": 5, "cText": "'y'", "lVisible": false}])J");
  // Both objects are hidden on purpose, so --strict must still exit 0.
  CliRun quiet = Norvane({"render", hidden, "--strict"});
  EXPECT_EQ(quiet.exitCode, 0) << quiet.err;
  // Hidden objects are still listed as discards, so --strict is shown to ignore the discard list
  // and count only warnings.
  EXPECT_GE(HGet(quiet.json, "descartados").Len(), 1u);
  // A failed formula is lost content.
  const std::string failing = Report(R"J([{"cType": "TText", "cId": "a", "nLeft": 10, "nTop": 10, "nWidth": 40,
                                          "nHeight": 5, "cText": "DATOS.NO_EXISTE"}])J");
  // A formula that fails is content lost, yet without --strict the run still exits 0.
  EXPECT_EQ(Norvane({"render", failing}).exitCode, 0);
  CliRun strict = Norvane({"render", failing, "--strict"});
  EXPECT_EQ(strict.exitCode, 3);
  EXPECT_NE(strict.err.find("Error de formula: DATOS.NO_EXISTE"), std::string::npos) << strict.err;
  DeleteFile(hidden);
  DeleteFile(failing);
}

TEST(CliLosses, ObjectsOutsideThePaperAreWarnedOncePerPage) {
  // Both objects cross the A4 edges: "pie" ends at 290 + 20 = 310 mm, past 297, and "caja" ends at
  // 200 + 40 = 240 mm, past 210.
  const std::string tmpl = Report(R"J([{"cType": "TText", "cId": "pie", "nLeft": 10, "nTop": 290, "nWidth": 40,
                                       "nHeight": 20, "cText": "'abajo'"},
                                      {"cType": "TRectangle", "cId": "caja", "nLeft": 200, "nTop": 10, "nWidth": 40,
                                       "nHeight": 20}])J");
  CliRun run = Norvane({"render", tmpl});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // Both objects yield one warning for the page, which counts 2 objects and gives the box of the
  // first, "pie".
  EXPECT_EQ(Warnings(run), std::vector<std::string>{
                               "object-off-page: Objeto fuera del papel (2 objetos; el primero en x 10, y 290, 40 x "
                               "20 mm; el papel mide 210 x 297 mm) en el objeto 'pie' de la pagina 1"});
  EXPECT_EQ(Norvane({"render", tmpl, "--strict"}).exitCode, 3);
  // On continuous paper nothing is below the paper.
  const std::string continuous = Report(R"J([{"cType": "TText", "cId": "pie", "nLeft": 10, "nTop": 290,
                                             "nWidth": 40, "nHeight": 20, "cText": "'abajo'"}])J",
                                        R"(, "cPaperHeightMode": "content")");
  // With the paper height following the content, the page grows to hold "pie", so nothing is off
  // the paper and --strict passes.
  CliRun flowing = Norvane({"render", continuous, "--strict"});
  EXPECT_EQ(flowing.exitCode, 0) << flowing.err;
  EXPECT_TRUE(Warnings(flowing).empty());
  DeleteFile(tmpl);
  DeleteFile(continuous);
}

TEST(CliLosses, ContentHeightTableContinuesOnTheNextFixedPage) {
  Value tmpl = DecodeJsonObject(ReadBinaryFile(Example("invoice/template.json")));
  for (const Value& object : HGet(tmpl, "aObjects").AsArray()) {
    if (ValueString(HGet(object, "cType")) != "TTable") continue;
    // Each table's height follows its rows, starting from a 20 mm box.
    object.Set("cHeightMode", Value("content"));
    object.Set("nHeight", Value::Int(20));
  }
  const std::string fixedPage = TempWith(EncodeJson(tmpl));
  // Set after fixedPage was written, so the two template files differ only in the paper height
  // mode.
  tmpl.Set("cPaperHeightMode", Value("content"));
  const std::string continuousPage = TempWith(EncodeJson(tmpl));

  CliRun paged = Norvane({"render", fixedPage, "--data", Example("invoice/data.json"), "--strict"});
  ASSERT_EQ(paged.exitCode, 0) << paged.err;
  const Value pages = HGet(paged.json, "paginas");
  EXPECT_GT(pages.Len(), 5u);
  // Tracks the lowest bottom edge (y + alto) of any object on any page; staying within 297 mm
  // shows the table broke onto new pages instead of running off the sheet.
  double lowest = 0;
  for (const Value& page : pages.AsArray()) {
    for (const Value& object : HGet(page, "objetos").AsArray()) {
      lowest = std::max(lowest, ValueDouble(HGet(object, "y")) + ValueDouble(HGet(object, "alto")));
    }
  }
  EXPECT_LE(lowest, 297.0);
  EXPECT_TRUE(Warnings(paged).empty()) << EncodeJson(HGet(paged.json, "avisos"));

  // On continuous paper the table keeps growing on its one page.
  CliRun grown = Norvane({"render", continuousPage, "--data", Example("invoice/data.json"), "--strict"});
  ASSERT_EQ(grown.exitCode, 0) << grown.err;
  EXPECT_EQ(HGet(grown.json, "paginas").Len(), 1u);
  // On continuous paper the single page itself must have grown, here past 1000 mm.
  EXPECT_GT(ValueDouble(HGet(grown.json, "alto")), 1000.0);
  DeleteFile(fixedPage);
  DeleteFile(continuousPage);
}

TEST(CliLosses, LabelGridLargerThanTheSheetIsCheckedAndWarnedWithTheLabelsLost) {
  const std::string tmpl = LabelsWithColumns(4);
  CliRun check = Norvane({"check", tmpl});
  EXPECT_EQ(check.exitCode, 1);
  // Each sheet holds 4 x 8 = 32 positions; the fourth column's 8 cells lie past 210 mm and are
  // lost.
  EXPECT_NE(check.out.find("hLabelLayout: the label grid ends at 280 x 296.5 mm, outside the paper (210 x 297 mm): 8 "
                           "of the 32 labels of each sheet are lost"),
            std::string::npos)
      << check.out;

  // 50 labels on sheets of 4 x 8: the fourth column of each sheet is off the paper (8 + 4 labels).
  CliRun run = Norvane({"render", tmpl, "--data", Example("labels/data.json")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // Sheet 1 loses its 8 fourth-column labels; sheet 2 holds the other 18, filling rows of 4, so
  // positions 4, 8, 12 and 16 are lost, 12 in all. Record 4, at position 4 of page 1, is the first
  // lost.
  EXPECT_EQ(Warnings(run), std::vector<std::string>{
                               "label-off-sheet: Etiquetas fuera de la hoja (12 de 50 etiquetas; la rejilla termina en "
                               "280 x 296.5 mm y la hoja mide 210 x 297 mm) en la pagina 1, registro 4"});
  EXPECT_EQ(Norvane({"render", tmpl, "--data", Example("labels/data.json"), "--strict"}).exitCode, 3);
  // The example's own grid fits: check is clean and so is the run.
  EXPECT_EQ(Norvane({"check", Example("labels/template.json")}).exitCode, 0);
  DeleteFile(tmpl);
}

TEST(CliLosses, NonFiniteResultsFailAndMasksSayWhatTheyCouldNotRead) {
  // 1e308 is near the largest finite double, so multiplying it by 10 overflows.
  const std::string data = TempWith(R"({"DataVar": {"DATOS": {"X": 1e308, "PRECIO": "12,50"}}})");
  CliRun overflow = Norvane({"eval", "DATOS.X * 10", "--data", data});
  ASSERT_EQ(overflow.exitCode, 0) << overflow.err;
  // eval itself exits 0; the overflow is reported inside the result with lError true.
  EXPECT_EQ(overflow.out, "{\"valor\":\"[Resultado numerico no finito]\",\"lError\":true,\"cError\":\"[Resultado "
                          "numerico no finito]\"}\n");
  // Division by zero gives 0 by the language's rule: no error.
  EXPECT_EQ(Norvane({"eval", "1 / 0"}).out, "{\"valor\":0,\"lError\":false,\"cError\":\"\"}\n");

  // "precio" feeds the comma-decimal text "12,50" to a numeric mask, while "bien" feeds "12.50",
  // so exactly one mask warning is expected.
  const std::string tmpl = Report(R"J([{"cType": "TText", "cId": "precio", "nLeft": 10, "nTop": 10, "nWidth": 40,
                                       "nHeight": 5, "cText": "Transform(DATOS.PRECIO, '@E 9,999.99')"},
                                      {"cType": "TText", "cId": "bien", "nLeft": 10, "nTop": 20, "nWidth": 40,
                                       "nHeight": 5, "cText": "Transform('12.50', '@E 9,999.99')"}])J");
  CliRun masked = Norvane({"render", tmpl, "--data", data});
  ASSERT_EQ(masked.exitCode, 0) << masked.err;
  EXPECT_EQ(Warnings(masked),
            std::vector<std::string>{"mask-not-number: Texto que no es un numero bajo una mascara numerica ('12,50' "
                                     "bajo la mascara '@E 9,999.99' se lee como 12.00 en la formula "
                                     "Transform(DATOS.PRECIO, '@E 9,999.99')) en el objeto 'precio' de la pagina 1"});
  EXPECT_EQ(Norvane({"render", tmpl, "--data", data, "--strict"}).exitCode, 3);
  DeleteFile(tmpl);
  DeleteFile(data);
}

TEST(CliLosses, ClippedBarcodeAndGroupingThatKeepsWhatDiffers) {
  // A folder named after this process keeps concurrent test processes from sharing output files.
  const std::string dir = std::filesystem::temp_directory_path() / ("norvane_bc_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  // A Code 128 wider than its box once its modules snap to a 203 dpi printer.
  const std::string tmpl = Report(R"J([{"cType": "TBarcode", "cId": "c128", "nLeft": 5, "nTop": 5, "nWidth": 30,
                                       "nHeight": 15, "cContent": "'ABCDEFGHIJKLMNOPQRSTUV0123456789'",
                                       "cBarcodeType": "CODE128"}])J");
  // At 203 dpi the bar modules snap to whole printer dots, which widens the code to 42.92 mm in a
  // 30 mm box.
  CliRun clipped = Norvane({"render", tmpl, "--output", dir + "/c.pdf", "--dpi", "203"});
  ASSERT_EQ(clipped.exitCode, 0) << clipped.err;
  EXPECT_NE(clipped.err.find("norvane: warning: barcode-clipped: Codigo de barras recortado: no cabe en su caja, no se "
                             "puede leer (42.92 mm de barras en 30 mm) en el objeto 'c128' de la pagina 1"),
            std::string::npos)
      << clipped.err;
  EXPECT_EQ(Norvane({"render", tmpl, "--output", dir + "/c.pdf", "--dpi", "203", "--strict"}).exitCode, 3);

  // Two different errors of one object stay two warnings; one error on two pages is one warning
  // naming both pages.
  const std::string saved = dir + "/saved.json";
  // Page 1 holds object "e" twice with different errors and page 2 holds it once more with
  // "longitud": grouping must keep the two errors apart and merge the two "longitud" ones.
  WriteFile(saved, R"({"ancho":50,"alto":30,"modoAlto":"fixed","paginas":[
      {"objetos":[{"tipo":"barcode","id":"e","x":1,"y":1,"ancho":20,"alto":10,"error":"digito de control"},
                  {"tipo":"barcode","id":"e","x":1,"y":12,"ancho":20,"alto":10,"error":"longitud"}]},
      {"objetos":[{"tipo":"barcode","id":"e","x":1,"y":1,"ancho":20,"alto":10,"error":"longitud"}]}]})");
  CliRun grouped = Norvane({"export", saved, "--output", dir + "/g.pdf", "--report", dir + "/r.json"});
  ASSERT_EQ(grouped.exitCode, 0) << grouped.err;
  EXPECT_NE(grouped.err.find("barcode-error: Codigo de barras con error (digito de control) en el objeto 'e' de la "
                             "pagina 1\n"),
            std::string::npos)
      << grouped.err;
  EXPECT_NE(grouped.err.find("barcode-error: Codigo de barras con error (longitud) en el objeto 'e' de las paginas "
                             "1-2 (2 veces)\n"),
            std::string::npos)
      << grouped.err;
  // The --report file carries the grouped warnings under "exportacion"; Item is 1-based, so
  // Item(2) is the "longitud" entry.
  const Value warnings = HGet(HGet(DecodeJsonObject(ReadBinaryFile(dir + "/r.json")), "exportacion"), "avisos");
  ASSERT_EQ(warnings.Len(), 2u);
  EXPECT_EQ(ValueString(HGet(warnings.Item(2), "paginas")), "1-2");
  EXPECT_EQ(ValueInt(HGet(warnings.Item(2), "veces")), 2);

  // Labels name their records.
  CliRun labels = Norvane({"render", Example("labels/template.json"), "--data", Example("labels/data.json"),
                           "--output", dir + "/l.pdf", "--dpi", "203"});
  // When many records share one warning, the list of records stops after five, followed by the
  // total count.
  EXPECT_NE(labels.err.find("en el objeto 'ean' de las paginas 1-3, registros 1, 2, 3, 4, 5, ... (50 veces)"),
            std::string::npos)
      << labels.err;
  std::filesystem::remove_all(dir);
  DeleteFile(tmpl);
}

TEST(CliLosses, OutputThatCannotBeWrittenFailsEveryCommand) {
  // Every write to /dev/full fails; the test fails rather than skips when the device is absent.
  if (access("/dev/full", W_OK) != 0) GTEST_FAIL() << "/dev/full is needed to make writes fail";
  const std::string full = " > /dev/full";
  // --help and --version are included so that purely informational output is held to the same
  // rule.
  const std::vector<std::string> commands = {"eval 1+1", "barcode EAN13 590123412345", "--help", "--version",
                                            "check --json " + Quote(Example("labels/template.json")),
                                            "render " + Quote(Example("report/template.json"))};
  for (const std::string& args : commands) {
    // Standard output goes to /dev/full; Shell adds the redirection of standard error.
    ShellRun run = Shell(Program() + " " + args + full);
    EXPECT_EQ(run.exitCode, 1) << args;
    EXPECT_NE(run.err.find("cannot be written"), std::string::npos) << args << ": " << run.err;
  }
  // The report would overwrite the document it describes.
  const std::string out = CreateTempFile("norvane_same_", ".pdf");
  // Naming one file for both the document and its report is a usage error, exit 2, caught before
  // anything is written.
  CliRun same = Norvane({"render", Example("report/template.json"), "--output", out, "--report", out});
  EXPECT_EQ(same.exitCode, 2);
  EXPECT_NE(same.err.find("--report and --output name the same file"), std::string::npos) << same.err;
  DeleteFile(out);
}

TEST(CliLosses, SpoolFolderThatCannotHoldAFileStopsTheRunAtOnce) {
  // A nonexistent TMPDIR makes the spool file impossible to create, and the run must stop with
  // exit 1, naming the folder.
  ShellRun run = Shell("TMPDIR=/nonexistent/norvane " + Program() + " render " + Quote(Example("labels/template.json")) +
                       " --data " + Quote(Example("labels/data.json")) + " > /dev/null");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("the temporary folder '/nonexistent/norvane' (TMPDIR) cannot hold a spool file"),
            std::string::npos)
      << run.err;
  // A run that never spools does not need the folder.
  const std::string options = TempWith(R"({"nAutoSpoolObjectLimit": 0})");
  // Same missing folder, but a spool limit of 0 keeps the run in memory, so it succeeds.
  ShellRun memory = Shell("TMPDIR=/nonexistent/norvane " + Program() + " render " +
                          Quote(Example("labels/template.json")) + " --options " + Quote(options) + " > /dev/null");
  EXPECT_EQ(memory.exitCode, 0) << memory.err;
  DeleteFile(options);
}

TEST(CliLosses, KilledOrCutOffRunsLeaveNoTemporaryFile) {
  // Many labels spooled a few objects at a time: the run is still going when it is stopped.
  std::string data = R"({"DetalleVar": {"DETALLE": [)";
  // 20000 records as JSON text, so the run is still going at the 400 ms mark; the spool limit of
  // 10 makes it write spool files while it runs.
  for (int i = 0; i < 20000; ++i) {
    data += (i ? "," : "") + std::string(R"({"NOMBRE": "N)") + std::to_string(i) + R"(", "EAN": "590123412345"})";
  }
  data += "]}}";
  const std::string dataFile = TempWith(data);
  const std::string options = TempWith(R"({"nAutoSpoolObjectLimit": 10})");
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    // A fresh folder for each signal, removed at the end of each pass of the loop.
    TempFolder folder;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The spool goes to the test's folder, where Files can count what is left.
      setenv("TMPDIR", folder.Path().c_str(), 1);
      // _exit in the child skips the test process's exit handlers; 126 and 127 mark a failed setup
      // or a failed exec.
      if (freopen("/dev/null", "w", stdout) == nullptr) _exit(126);
      execl(NORVANE_BINARY, NORVANE_BINARY, "render", Example("labels/template.json").c_str(), "--data",
            dataFile.c_str(), "--options", options.c_str(), "--output", "/dev/null", "--format", "pdf",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    // Relies on the run lasting longer than 400 ms; if it ends sooner, the WIFSIGNALED check below
    // reports it.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    kill(child, signal);
    int status = 0;
    waitpid(child, &status, 0);
    // The process must end by the signal itself, so any cleanup it does must still end by that
    // signal rather than by an exit code.
    EXPECT_TRUE(WIFSIGNALED(status)) << "signal " << signal << ": the run ended before it was stopped";
    EXPECT_EQ(folder.Files(), 0) << "signal " << signal;
  }
  // A reader that goes away: the run fails on its output and leaves nothing behind either.
  TempFolder folder;
  // PIPESTATUS is a bash feature, hence bash -c; it returns norvane's status rather than head's,
  // and head stops reading after 100 bytes.
  const std::string pipeline = "TMPDIR=" + Quote(folder.Path()) + " " + Program() + " render " +
                               Quote(Example("labels/template.json")) + " --data " + Quote(dataFile) + " --options " +
                               Quote(options) + " | head -c 100 > /dev/null; exit ${PIPESTATUS[0]}";
  ShellRun cut = Shell("bash -c " + Quote(pipeline));
  // Exit 1, not a death by SIGPIPE, shows the failed write to standard output, named "-", was
  // reported as an error.
  EXPECT_EQ(cut.exitCode, 1);
  EXPECT_NE(cut.err.find("-: cannot be written"), std::string::npos) << cut.err;
  EXPECT_EQ(folder.Files(), 0);
  DeleteFile(dataFile);
  DeleteFile(options);
}

TEST(CliLosses, PagesOrRecordsThatCannotBeReadBackFailTheRender) {
  // The writer as render calls it, given a run whose spool lost pages 2 to 4 and 7, or whose data
  // file changed under it: the document is written, and the run fails naming what was lost.
  const std::string out = CreateTempFile("norvane_lost_", ".json");
  // Only the fields Write reads are set; the data path appears in the message about records that
  // changed.
  cli::Invocation inv;
  inv.command = "render";
  inv.outputPath = out;
  inv.dataPath = "/data/labels.json";
  cli::RenderedPages doc;
  doc.count = 1;
  // Every page index yields an empty page, so only the loss reports decide the result.
  doc.pagina = [](int64_t) { return DecodeJsonObject(R"({"objetos": []})"); };
  doc.avisos = Value::NewArray();
  doc.descartados = Value::NewArray();
  doc.rendimiento = Value::NewHash();
  // With no losses the writer returns 0, the baseline for the cases below.
  EXPECT_EQ(cli::RenderOutput::Write(doc, inv), 0);

  doc.paginasIlegibles = [] {
    // Pages 2, 3, 4 and 7 are reported in compressed form as "2-4, 7".
    return Value::FromArray({Value::Int(2), Value::Int(3), Value::Int(4), Value::Int(7)});
  };
  testing::internal::CaptureStderr();
  EXPECT_EQ(cli::RenderOutput::Write(doc, inv), 1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("norvane: pages 2-4, 7 could not be read back from the spool in '"), std::string::npos) << err;
  // The document is still written even though the run's exit code is 1.
  EXPECT_FALSE(ReadBinaryFile(out).empty()) << "the document is still written";

  // Clearing the page callback tests the record path alone.
  doc.paginasIlegibles = nullptr;
  // A record-unreadable warning among the warnings makes Write fail on its own; the location's 40
  // appears as "en el registro 40".
  doc.avisos.Append(Value(RunWarning::Text(RunWarning::kRecordUnreadable, "12", {"", 0, 40})));
  testing::internal::CaptureStderr();
  EXPECT_EQ(cli::RenderOutput::Write(doc, inv), 1);
  err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("norvane: /data/labels.json: records could not be read back (the file changed while being "
                     "read)"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("record-unreadable: Registros del fichero de datos ilegibles (12) en el registro 40"),
            std::string::npos)
      << err;
  // A saved render drawn again is no run of its own: its old warnings are data.
  inv.command = "export";
  testing::internal::CaptureStderr();
  EXPECT_EQ(cli::RenderOutput::Write(doc, inv), 0);
  // The capture is ended and its text discarded so it does not spill into later output.
  testing::internal::GetCapturedStderr();
  DeleteFile(out);
}

TEST(CliLosses, RichTextHoldingOneVeryLongWordSaysItWasNotDrawn) {
  const std::string dir = std::filesystem::temp_directory_path() / ("norvane_rt_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  // Two lengths of a single word, both far wider than the 60 mm box, must each be reported as
  // clipped.
  for (size_t letters : {size_t{20000}, size_t{1000000}}) {
    const std::string tmpl = Report(R"J([{"cType": "richText", "cId": "rt", "nLeft": 5, "nTop": 5, "nWidth": 60,
                                          "nHeight": 30, "cContent": "'<p>hola )J" +
                                    std::string(letters, 'A') + R"J( fin</p>'"}])J");
    // With --strict the clipped text alone is enough to exit 3.
    CliRun run = Norvane({"render", tmpl, "--output", dir + "/rt.pdf", "--strict"});
    EXPECT_EQ(run.exitCode, 3) << letters;
    EXPECT_NE(run.err.find("norvane: warning: text-clipped: Texto recortado: no cabe en su caja"), std::string::npos)
        << letters << ": " << run.err;
    DeleteFile(tmpl);
  }
  std::filesystem::remove_all(dir);
}
