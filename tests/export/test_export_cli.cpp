// The norvane program drawing the examples as a user runs it: formats from options and names,
// page files, --pages, --report, --strict, the export command, byte-identical output across
// processes, and JSON written page by page from a spooled run.
#include <gtest/gtest.h>

#include "ExportTestSupport.h"

using namespace nv;
using namespace nv::exporttest;

namespace {

// exitCode stays -1 unless RunCommand sets it.
struct CliRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

std::string Quote(const std::string& s) {
  // Wraps the text in single quotes for the shell; each ' becomes '\'' (close, escaped quote,
  // reopen), so it's becomes 'it'\''s'.
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

CliRun Norvane(const std::vector<std::string>& args, const std::string& environment = "") {
  std::string errFile = CreateTempFile("norvane_export_err_", ".txt");
  // environment holds shell assignments placed before the program, such as SOURCE_DATE_EPOCH=0, so
  // they apply to this run alone.
  std::string command = environment + " " + Quote(NORVANE_BINARY);
  for (const auto& a : args) command.append(" ").append(Quote(a));
  // stderr goes to its own temporary file so it stays apart from stdout, which RunCommand returns.
  command.append(" 2> ").append(Quote(errFile));
  CliRun run;
  run.out = RunCommand(command, run.exitCode);
  run.err = ReadBinaryFile(errFile);
  DeleteFile(errFile);
  return run;
}

std::string Example(const std::string& name) { return std::string(NORVANE_EXAMPLES) + "/" + name; }

std::vector<std::string> RenderLabels(std::vector<std::string> more) {
  std::vector<std::string> args = {"render", Example("labels/template.json"), "--data", Example("labels/data.json")};
  // Extra options go after the template and data arguments.
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// A fresh folder for one test's files.
std::string TempDir() {
  // A temporary file is made to reserve a unique name, then deleted, and a folder is made under
  // that name.
  std::string path = CreateTempFile("norvane_export_dir_", "");
  DeleteFile(path);
  int status = 0;
  RunCommand("mkdir -p " + Quote(path), status);
  return path;
}

// Only a non-empty file counts; an empty one reads as absent.
bool Exists(const std::string& path) { return !ReadBinaryFile(path).empty(); }

}  // namespace

TEST(ExportCli, FormatFromExtensionPageFilesAndPageSelection) {
  const std::string dir = TempDir();
  CliRun pdf = Norvane(RenderLabels({"--output", dir + "/labels.pdf"}));
  ASSERT_EQ(pdf.exitCode, 0) << pdf.err;
  EXPECT_EQ(ReadBinaryFile(dir + "/labels.pdf").substr(0, 5), "%PDF-");
  int status = 0;
  // pdfinfo runs on a copy of the bytes, and its "Pages:" line must show 3.
  std::string info = RunOnFile(ReadBinaryFile(dir + "/labels.pdf"), ".pdf", "pdfinfo {}", status);
  EXPECT_TRUE(std::regex_search(info, std::regex("Pages: +3\n"))) << info;

  CliRun png = Norvane(RenderLabels({"--output", dir + "/sheet.png", "--dpi", "50"}));
  ASSERT_EQ(png.exitCode, 0) << png.err;
  // When several pages go to one output name, the files are numbered with four digits after the
  // name.
  for (const char* name : {"sheet-0001.png", "sheet-0002.png", "sheet-0003.png"}) EXPECT_TRUE(Exists(dir + "/" + name)) << name;
  exporttest::Image image = ReadPng(ReadBinaryFile(dir + "/sheet-0001.png"));
  // The page is 210 mm wide: 210 / 25.4 * 50 is about 413.4, so 413 pixels at 50 dpi.
  EXPECT_EQ(image.width, std::lround(210 / 25.4 * 50));

  // The printf-style name numbers the written files, not the page numbers: pages 2 and 3 go to p01
  // and p02, and there is no p03.
  CliRun svg = Norvane(RenderLabels({"--format", "svg", "--output", dir + "/p%02d.out", "--pages", "2-3"}));
  ASSERT_EQ(svg.exitCode, 0) << svg.err;
  EXPECT_TRUE(Exists(dir + "/p01.out"));
  EXPECT_TRUE(Exists(dir + "/p02.out"));
  EXPECT_FALSE(Exists(dir + "/p03.out"));

  // A single selected page is written to the name as given, without a number.
  CliRun one = Norvane(RenderLabels({"--output", dir + "/single.png", "--pages", "3", "--dpi", "30"}));
  ASSERT_EQ(one.exitCode, 0) << one.err;
  EXPECT_TRUE(Exists(dir + "/single.png"));

  // Without --output the render goes to stdout as JSON, here holding only page 2.
  CliRun json = Norvane(RenderLabels({"--pages", "2"}));
  ASSERT_EQ(json.exitCode, 0);
  bool ok = false;
  Value decoded = DecodeJson(json.out, ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(HGet(decoded, "paginas").Len(), 1u);
  RunCommand("rm -rf " + Quote(dir), status);
}

TEST(ExportCli, OutlinesDrawAsBoxesWithoutLosingContent) {
  const std::string dir = TempDir();
  // Exit 0 under --strict shows that outlines, a start position and copies lose no content.
  CliRun run = Norvane(RenderLabels({"--outline", "--start", "5", "--copies", "2", "--output", dir + "/o.pdf", "--strict",
                                     "--report", dir + "/report.json"}));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(Exists(dir + "/o.pdf"));
  const Value warnings = HGet(HGet(DecodeJsonObject(ReadBinaryFile(dir + "/report.json")), "exportacion"), "avisos");
  ASSERT_TRUE(warnings.IsArray());
  for (const Value& warning : warnings.AsArray()) {
    const std::string code = ValueString(HGet(warning, "codigo"));
    EXPECT_TRUE(code == "barcode-module-small") << code;  // the example's barcodes at 300 dpi, nothing else
  }
}

TEST(ExportCli, ReportStrictProgressAndExitCodes) {
  const std::string dir = TempDir();
  CliRun run = Norvane(RenderLabels({"--output", dir + "/l.png", "--dpi", "203", "--report", dir + "/report.json",
                                     "--progress", "--pages", "1"}));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // --progress and the export warnings both go to stderr.
  EXPECT_NE(run.err.find("1 of 1 pages exported"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("barcode-module-small"), std::string::npos) << run.err;
  Value report = DecodeJsonObject(ReadBinaryFile(dir + "/report.json"));
  // The report holds the run's warnings, discards and timing, plus the export's own section.
  for (std::string_view key : {"avisos", "descartados", "rendimiento", "exportacion"}) EXPECT_TRUE(HHas(report, key)) << key;
  Value warnings = HGet(HGet(report, "exportacion"), "avisos");
  ASSERT_TRUE(warnings.IsArray());
  ASSERT_GE(warnings.Len(), 1u);
  EXPECT_EQ(ValueString(HGet(warnings.AsArray()[0], "codigo")), "barcode-module-small");
  // Export warnings are grouped by code, and veces counts the times each code was raised.
  EXPECT_EQ(ValueInt(HGet(warnings.AsArray()[0], "veces")), 24);

  // A saved render with an unknown kind: content lost, exit 3 only with --strict.
  std::string saved = dir + "/saved.json";
  WriteFile(saved, R"({"ancho":50,"alto":30,"modoAlto":"fixed","paginas":[{"objetos":[
      {"tipo":"hologram","id":"h","x":1,"y":1,"ancho":5,"alto":5}]}]})");
  // Lost content alone leaves the exit code at 0; --strict turns it into exit 3.
  EXPECT_EQ(Norvane({"export", saved, "--output", dir + "/s.pdf"}).exitCode, 0);
  EXPECT_EQ(Norvane({"export", saved, "--output", dir + "/s.pdf", "--strict"}).exitCode, 3);
  // A folder that does not exist makes the output unwritable: exit 1, with a message naming the
  // path.
  CliRun unwritable = Norvane({"export", saved, "--format", "pdf", "--output", dir + "/missing/s.pdf"});
  EXPECT_EQ(unwritable.exitCode, 1);
  EXPECT_NE(unwritable.err.find(dir + "/missing/s.pdf"), std::string::npos) << unwritable.err;
  // Exit 2 marks usage errors: no drawn format, JSON for export, an unknown format, a reversed
  // range and a dpi that is not a number.
  EXPECT_EQ(Norvane({"export", saved}).exitCode, 2) << "export needs a drawn format";
  EXPECT_EQ(Norvane({"export", saved, "--format", "json"}).exitCode, 2);
  EXPECT_EQ(Norvane(RenderLabels({"--format", "tiff"})).exitCode, 2);
  EXPECT_EQ(Norvane(RenderLabels({"--pages", "3-1"})).exitCode, 2);
  EXPECT_EQ(Norvane(RenderLabels({"--dpi", "abc"})).exitCode, 2);
  // Three PNG pages cannot share stdout, so this fails as an output error with exit 1.
  EXPECT_EQ(Norvane(RenderLabels({"--format", "png", "--output", "-"})).exitCode, 1) << "three pages on stdout";
  // A missing input file is a read error and exits 1.
  EXPECT_EQ(Norvane({"export", dir + "/none.json", "--format", "pdf"}).exitCode, 1);
  int status = 0;
  RunCommand("rm -rf " + Quote(dir), status);
}

TEST(ExportCli, SavedRenderIsReadPageByPageAsStandardInputReadsItWhole) {
  const std::string dir = TempDir();
  const std::string saved = dir + "/invoice.json";
  CliRun render = Norvane({"render", Example("invoice/template.json"), "--data", Example("invoice/data.json"),
                           "--output", saved});
  ASSERT_EQ(render.exitCode, 0) << render.err;
  // Each selection is exported both from the file and from standard input, and the pages and
  // reports written must be byte-identical.
  for (const std::string pages : {"3", "1,9-10"}) {
    CliRun fromFile = Norvane({"export", saved, "--format", "svg", "--pages", pages, "--output", dir + "/f%d.svg",
                               "--report", dir + "/f.json"});
    int status = -1;
    // Run through the shell directly because the saved render has to be fed in through a <
    // redirect.
    RunCommand(Quote(NORVANE_BINARY) + " export - --format svg --pages " + pages + " --output " + Quote(dir + "/i%d.svg") +
                   " --report " + Quote(dir + "/i.json") + " < " + Quote(saved) + " 2>/dev/null",
               status);
    ASSERT_EQ(fromFile.exitCode, 0) << fromFile.err;
    EXPECT_EQ(status, 0);
    // Pages 1, 3, 9 and 10 cover both selections.
    for (int page : {1, 3, 9, 10}) {
      EXPECT_EQ(ReadBinaryFile(dir + "/f" + std::to_string(page) + ".svg"),
                ReadBinaryFile(dir + "/i" + std::to_string(page) + ".svg"))
          << page;
    }
    EXPECT_EQ(ReadBinaryFile(dir + "/f.json"), ReadBinaryFile(dir + "/i.json"));
  }

  // A byte order mark, blanks, entries that are no page and lists before and after the pages.
  const std::string odd = dir + "/odd.json";
  // The document starts with a UTF-8 byte order mark; its pages are the number 7, an object and
  // the list [1,2], with a warning list before them and a timing hash after.
  WriteFile(odd, "\xEF\xBB\xBF { \"avisos\" : [\"a\", {\"b\": [1]}], \"paginas\" : [ 7 , {\"objetos\":[\n"
                 R"({"tipo":"rectangulo","id":"r","x":1,"y":1,"ancho":5,"alto":5,"colorFondo":"#ff0000"}]} , [1,2] ],)"
                 R"( "ancho" : 20 , "alto" : 10, "modoAlto": "fixed", "rendimiento": {"x": {"y": 2}} } )");
  CliRun oddRun = Norvane({"export", odd, "--format", "png", "--dpi", "50", "--output", dir + "/o.png", "--report",
                           dir + "/o.json"});
  ASSERT_EQ(oddRun.exitCode, 0) << oddRun.err;
  // Entries that are not pages are warned about but still counted, so the report gives 3 pages and
  // the drawn page is the second file.
  EXPECT_NE(oddRun.err.find("page-not-object"), std::string::npos) << oddRun.err;
  Value report = DecodeJsonObject(ReadBinaryFile(dir + "/o.json"));
  // The saved warnings and timing pass into the report unchanged.
  EXPECT_EQ(EncodeJson(HGet(report, "avisos")), R"(["a",{"b":[1]}])");
  EXPECT_EQ(EncodeJson(HGet(report, "rendimiento")), R"({"x":{"y":2}})");
  EXPECT_EQ(ValueInt(HGet(HGet(report, "exportacion"), "paginas")), 3);
  EXPECT_TRUE(Exists(dir + "/o-0002.png"));

  // Invalid JSON names the file and the offset; a document without pages is refused.
  WriteFile(odd, R"({"paginas": [{"objetos": []}, )");
  // The text stops inside the page array, so it does not parse and the run exits 1.
  CliRun broken = Norvane({"export", odd, "--format", "pdf", "--output", dir + "/b.pdf"});
  EXPECT_EQ(broken.exitCode, 1);
  EXPECT_NE(broken.err.find(odd + ": not valid JSON (offset "), std::string::npos) << broken.err;
  // paginas is a hash here, not an array.
  WriteFile(odd, R"({"paginas": {"objetos": []}})");
  EXPECT_NE(Norvane({"export", odd, "--format", "pdf", "--output", dir + "/b.pdf"}).err.find("not a rendered document"),
            std::string::npos);
  // The top level is an array, not an object.
  WriteFile(odd, R"([1])");
  EXPECT_NE(Norvane({"export", odd, "--format", "pdf", "--output", dir + "/b.pdf"}).err.find("not a JSON object"),
            std::string::npos);
  int status = 0;
  RunCommand("rm -rf " + Quote(dir), status);
}

TEST(ExportCli, TwoProcessesWriteIdenticalBytesForEveryFormat) {
  const std::string dir = TempDir();
  for (const char* format : {"pdf", "svg", "png"}) {
    std::vector<std::string> paths;
    for (int i = 0; i < 2; ++i) {
      std::string path = dir + "/run" + std::to_string(i) + "." + format;
      // SOURCE_DATE_EPOCH=0 fixes the time, so both runs write the same bytes and the PDF creation
      // date is 1970-01-01.
      CliRun run = Norvane({"render", Example("report/template.json"), "--data", Example("report/data.json"),
                            "--output", path, "--dpi", "100"},
                           "SOURCE_DATE_EPOCH=0");
      ASSERT_EQ(run.exitCode, 0) << run.err;
      paths.push_back(path);
    }
    std::string first = ReadBinaryFile(paths[0]);
    ASSERT_FALSE(first.empty()) << format;
    EXPECT_EQ(first, ReadBinaryFile(paths[1])) << format;
    if (std::string(format) == "pdf") {
      EXPECT_NE(first.find("/CreationDate (19700101000000"), std::string::npos);
    }
  }
  int status = 0;
  RunCommand("rm -rf " + Quote(dir), status);
}

TEST(ExportCli, SpooledRunWritesTheSameJsonAndExportDrawsItAgain) {
  const std::string dir = TempDir();
  std::string options = dir + "/options.json";
  // With the limit at one object, the render spools its pages.
  WriteFile(options, R"({"nAutoSpoolObjectLimit": 1})");
  CliRun spooled = Norvane(RenderLabels({"--options", options}));
  CliRun inMemory = Norvane(RenderLabels({}));
  ASSERT_EQ(spooled.exitCode, 0) << spooled.err;
  auto pagesOf = [](const std::string& text) {
    return text.substr(0, text.find(",\"rendimiento\":"));
  };
  // The spooled and in-memory JSON must match up to the timing record.
  EXPECT_EQ(pagesOf(spooled.out), pagesOf(inMemory.out));

  std::string saved = dir + "/labels.render.json";
  WriteFile(saved, spooled.out);
  CliRun drawn = Norvane({"export", saved, "--output", dir + "/again.pdf"});
  ASSERT_EQ(drawn.exitCode, 0) << drawn.err;
  int status = 0;
  std::string text = RunOnFile(ReadBinaryFile(dir + "/again.pdf"), ".pdf", "pdftotext {} -", status);
  // Texts from the example's records show the pages were drawn from the spooled JSON.
  EXPECT_NE(text.find("Ferreteria Lumen 1"), std::string::npos);
  EXPECT_NE(text.find("Dulces Orbanel 50"), std::string::npos);
  RunCommand("rm -rf " + Quote(dir), status);
}

namespace {

// A copy of Liberation Sans renamed, in place, to a family no system has: "Liberation Sans"
// becomes "Quillmarks Sans" (same length, so the name table's offsets still hold) in both the
// one-byte and the UTF-16 names.
std::string RenamedFontBytes() {
  int status = 0;
  // fc-match prints the path of the system's best match for the family.
  std::string file = RunCommand("fc-match -f '%{file}' 'Liberation Sans'", status);
  std::string bytes = ReadBinaryFile(file);
  auto replaceAll = [&bytes](const std::string& from, const std::string& to) {
    // The search resumes after each replacement, so replaced text is not searched again.
    for (size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + to.size())) {
      bytes.replace(at, from.size(), to);
    }
  };
  auto wide = [](const std::string& text) {
    std::string out;
    // Puts a zero byte before each character, the UTF-16 big-endian form of ASCII: "Li" becomes
    // "\0L\0i".
    for (char c : text) out += std::string(1, '\0') + c;
    return out;
  };
  // Both the spaced family name and the unspaced name are replaced.
  for (auto [from, to] : {std::pair<std::string, std::string>{"Liberation Sans", "Quillmarks Sans"},
                          {"LiberationSans", "QuillmarksSans"}}) {
    replaceAll(from, to);
    replaceAll(wide(from), wide(to));
  }
  return bytes;
}

}  // namespace

TEST(ExportCli, FontFoldersOnTheCommandLineAreUsedAndAMissingOneWarns) {
  const std::string dir = TempDir();
  const std::string fonts = dir + "/fonts";
  int status = 0;
  RunCommand("mkdir -p " + Quote(fonts), status);
  const std::string font = RenamedFontBytes();
  // An empty result means no font file was found or read.
  ASSERT_NE(font.find("Quillmarks Sans"), std::string::npos) << "fc-match found no Liberation Sans file";
  WriteFile(fonts + "/Quillmarks.ttf", font);
  const std::string saved = dir + "/saved.json";
  WriteFile(saved, R"({"ancho":80,"alto":20,"modoAlto":"fixed","paginas":[{"objetos":[
      {"tipo":"texto","id":"q","x":2,"y":2,"ancho":70,"alto":8,"texto":"Letra propia","fuente":"Quillmarks Sans","tamano":12}]}]})");

  CliRun withFolder = Norvane({"export", saved, "--format", "pdf", "--output", dir + "/with.pdf", "--fonts", fonts});
  ASSERT_EQ(withFolder.exitCode, 0) << withFolder.err;
  // With the folder given, the family is found and nothing is substituted.
  EXPECT_EQ(withFolder.err.find("font-substituted"), std::string::npos) << withFolder.err;
  std::string embedded = RunOnFile(ReadBinaryFile(dir + "/with.pdf"), ".pdf", "pdffonts {}", status);
  // pdffonts lists the renamed font among the PDF's fonts.
  EXPECT_NE(embedded.find("QuillmarksSans"), std::string::npos) << embedded;

  // Without the folder the family is missing and stands in; a folder that is not there says so
  // and the document is still drawn.
  CliRun missing = Norvane({"export", saved, "--format", "pdf", "--output", dir + "/without.pdf", "--fonts", dir + "/nowhere"});
  ASSERT_EQ(missing.exitCode, 0) << missing.err;
  // The missing folder is warned about by name and the family is substituted, yet the exit code
  // stays 0.
  EXPECT_NE(missing.err.find("font-dir-missing"), std::string::npos) << missing.err;
  EXPECT_NE(missing.err.find(dir + "/nowhere"), std::string::npos) << missing.err;
  EXPECT_NE(missing.err.find("font-substituted"), std::string::npos) << missing.err;
  embedded = RunOnFile(ReadBinaryFile(dir + "/without.pdf"), ".pdf", "pdffonts {}", status);
  // The renamed font is not in the PDF, but its text is still drawn.
  EXPECT_EQ(embedded.find("QuillmarksSans"), std::string::npos) << embedded;
  std::string text = RunOnFile(ReadBinaryFile(dir + "/without.pdf"), ".pdf", "pdftotext {} -", status);
  EXPECT_NE(text.find("Letra propia"), std::string::npos);
  RunCommand("rm -rf " + Quote(dir), status);
}
