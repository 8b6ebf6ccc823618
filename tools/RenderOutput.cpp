/*
 * Turns a rendered document into output and an exit code. Write calls WriteDocument, which picks
 * the format and prints run warnings that tell of loss. It then either streams JSON page by page
 * or hands the selected pages one at a time to the exporter, and optionally writes a JSON report.
 * Once every page has been read, Write looks for pages lost from the spool and for unreadable
 * records, and either one turns the exit code into kExitOutputError. Under --strict, lost content
 * gives kExitContentLost instead of kExitOk.
 */
#include "RenderOutput.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>

#include "Accessors.h"
#include "Exporter.h"
#include "FileOutputTarget.h"
#include "Json.h"
#include "PageSelection.h"
#include "Runtime.h"
#include "output/PageSpool.h"
#include "run/RunWarning.h"

namespace nv::cli {

namespace {

// Lower-cases byte by byte; the unsigned char cast keeps tolower defined for bytes above 127.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Reads SOURCE_DATE_EPOCH as whole seconds for a reproducible creation time. An unset or empty
// variable, trailing text such as "12x", or a negative value gives nullopt, so no creation time is
// set in the options.
std::optional<int64_t> SourceDateEpoch() {
  const char* text = std::getenv("SOURCE_DATE_EPOCH");
  if (text == nullptr || *text == '\0') return std::nullopt;
  char* end = nullptr;
  long long seconds = std::strtoll(text, &end, 10);
  if (*end != '\0' || seconds < 0) return std::nullopt;
  return static_cast<int64_t>(seconds);
}

// Prints "N of M pages exported" at most four times a second, and always for the last page.
class ExportProgress {
 public:
  ExportProgress(bool active, int64_t total) : active_(active), total_(total) {}
  void Page(int64_t done) {
    if (!active_) return;
    int64_t now = MillisecondClock();
    // A page printed within 250 ms of the last print is skipped unless it is the last one: with
    // total 10, the call for page 10 always prints.
    if (done < total_ && now - last_ < 250) return;
    last_ = now;
    std::fprintf(stderr, "norvane: %lld of %lld pages exported\n", static_cast<long long>(done),
                 static_cast<long long>(total_));
  }

 private:
  bool active_;
  int64_t total_;
  int64_t last_ = 0;
};

}  // namespace

void RenderOutput::SetDefaultSpoolLimit(const Value& options) {
  // Only a hash is changed, and an explicit value is kept, including 0, which CheckSpoolFolder
  // reads as spooling off.
  if (options.IsHash() && !options.Has("nAutoSpoolObjectLimit")) {
    options.Set("nAutoSpoolObjectLimit", Value::Int(kDefaultSpoolObjectLimit));
  }
}

std::string RenderOutput::FormatFor(const Invocation& inv) {
  if (!inv.format.empty()) return Lower(inv.format);
  const std::string path = Lower(inv.outputPath);
  // The match ignores letter case and needs a name before the suffix: "out.PDF" gives pdf, while a
  // path of just ".pdf" is no longer than the suffix and falls through to json.
  for (const char* extension : {"pdf", "svg", "png", "json"}) {
    std::string suffix = std::string(".") + extension;
    if (path.size() > suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0) {
      return extension;
    }
  }
  return "json";
}

bool RenderOutput::WriteJson(const RenderedPages& doc, const Invocation& inv) {
  std::ofstream file;
  // An empty path or "-" writes to standard output; otherwise the file is truncated and written in
  // binary.
  const bool toStdout = inv.outputPath.empty() || inv.outputPath == "-";
  if (!toStdout) file.open(inv.outputPath, std::ios::binary | std::ios::trunc);
  std::ostream& out = toStdout ? std::cout : file;
  std::string pagesError;
  // An unparsable --pages value falls back to a default-constructed selection here.
  PageSelection selection = PageSelection::Parse(inv.pages, pagesError).value_or(PageSelection());
  // The same text EncodeJson gives the whole document, written a page at a time.
  out << "{" << EncodeJson(Value("ancho")) << ":" << EncodeJson(Value(doc.ancho)) << ","
      << EncodeJson(Value("alto")) << ":" << EncodeJson(Value(doc.alto)) << "," << EncodeJson(Value("modoAlto"))
      << ":" << EncodeJson(Value(doc.modoAlto)) << "," << EncodeJson(Value("paginas")) << ":[";
  bool first = true;
  // Only the selected pages are fetched and encoded, so one page's Value exists at a time. The
  // comma goes before every entry but the first.
  for (int64_t page : selection.PagesOf(doc.count)) {
    if (!first) out << ",";
    first = false;
    out << EncodeJson(doc.pagina(page));
  }
  out << "]," << EncodeJson(Value("avisos")) << ":" << EncodeJson(doc.avisos) << ","
      << EncodeJson(Value("descartados")) << ":" << EncodeJson(doc.descartados) << ","
      << EncodeJson(Value("rendimiento")) << ":" << EncodeJson(doc.rendimiento) << "}\n";
  out.flush();
  // The stream state covers a failed open as well as any write error, since a file stream that
  // could not open stays failed.
  return static_cast<bool>(out);
}

out::ExportResult RenderOutput::Draw(const RenderedPages& doc, const Invocation& inv, out::Format format) {
  std::string pagesError;
  PageSelection selection = PageSelection::Parse(inv.pages, pagesError).value_or(PageSelection());
  // The page list is worked out once, so the output target and the progress counter both know the
  // count before drawing starts.
  std::vector<int64_t> pages = selection.PagesOf(doc.count);
  out::ExportOptions options;
  options.format = format;
  options.dpi = inv.dpi;
  options.creationTime = SourceDateEpoch();
  options.fontDirs = inv.fontDirs;
  // An empty output path is passed as "-", the same name WriteJson treats as standard output.
  FileOutputTarget target(inv.outputPath.empty() ? "-" : inv.outputPath, static_cast<int64_t>(pages.size()));
  out::Exporter exporter(options, target);
  // The exporter is driven in a fixed order: Begin with the paper, one AddPage per selected page,
  // then Finish, which gives the result.
  exporter.Begin(doc.ancho, doc.alto, doc.modoAlto);
  ExportProgress progress(inv.progress, static_cast<int64_t>(pages.size()));
  int64_t done = 0;
  for (int64_t page : pages) {
    exporter.AddPage(doc.pagina(page));
    // done is incremented before the call, so the final call passes done equal to the total and
    // always prints.
    progress.Page(++done);
  }
  return exporter.Finish();
}

// Builds the report's list of exporter warnings, one hash per warning, with its record numbers as
// an array of integers.
Value RenderOutput::WarningsValue(const out::ExportResult& result) {
  Value list = Value::NewArray();
  for (const out::ExportWarning& warning : result.warnings) {
    Value item = Value::NewHash();
    item.Set("pagina", Value::Int(warning.page));
    item.Set("id", Value(warning.id));
    item.Set("codigo", Value(warning.code));
    item.Set("mensaje", Value(warning.message));
    item.Set("contenidoPerdido", Value(warning.contentLost));
    item.Set("veces", Value::Int(warning.count));
    item.Set("paginas", Value(warning.pages));
    Value records = Value::NewArray();
    for (int64_t record : warning.records) records.Append(Value::Int(record));
    item.Set("registros", records);
    list.Append(std::move(item));
  }
  return list;
}

bool RenderOutput::WriteReport(const RenderedPages& doc, const Invocation& inv, const out::ExportResult* result) {
  Value report = Value::NewHash();
  // Nil parts (a saved render has no run data) become an empty array or hash, so each report key
  // always has its expected kind.
  report.Set("avisos", doc.avisos.IsNil() ? Value::NewArray() : doc.avisos);
  report.Set("descartados", doc.descartados.IsNil() ? Value::NewArray() : doc.descartados);
  report.Set("rendimiento", doc.rendimiento.IsNil() ? Value::NewHash() : doc.rendimiento);
  Value exportacion = Value::NewHash();
  // JSON output passes no result, which leaves "exportacion" an empty hash.
  if (result != nullptr) {
    exportacion.Set("ok", Value(result->ok));
    exportacion.Set("error", Value(result->error));
    exportacion.Set("paginas", Value::Int(result->pages));
    exportacion.Set("avisos", WarningsValue(*result));
  }
  report.Set("exportacion", exportacion);
  std::ofstream file(inv.reportPath, std::ios::binary | std::ios::trunc);
  file << EncodeJson(report, true) << "\n";
  file.close();
  // The state is read after close, so a failed open or a failed final flush both report false.
  return !file.fail();
}

bool RenderOutput::TellRunLosses(const RenderedPages& doc) {
  bool lost = false;
  // Nil warnings (a saved render) mean nothing to tell.
  if (!doc.avisos.IsArray()) return lost;
  for (const Value& aviso : doc.avisos.AsArray()) {
    const std::string text = ValueString(aviso);
    if (!RunWarning::TellsOfLoss(text)) continue;
    lost = true;
    std::cerr << "norvane: warning: " << text << "\n";
  }
  return lost;
}

std::string RenderOutput::CheckSpoolFolder(const Value& options) {
  const Value limit = HGet(options, "nAutoSpoolObjectLimit");
  // Only a numeric limit of zero or less turns spooling off. A missing or non-numeric limit still
  // checks the temporary folder.
  if (limit.IsNumber() && ValueInt(limit) <= 0) return "";
  return PageSpool::CheckTempDirectory();
}

int RenderOutput::Write(const RenderedPages& doc, const Invocation& inv) {
  // The document is written first, because paginasIlegibles is asked only once every page has been
  // read.
  const int exitCode = WriteDocument(doc, inv);
  bool failed = false;
  // An unset paginasIlegibles means no page was lost.
  const Value lost = doc.paginasIlegibles ? doc.paginasIlegibles() : Value();
  if (lost.IsArray() && lost.Len() > 0) {
    std::vector<int64_t> pages;
    for (const Value& page : lost.AsArray()) pages.push_back(ValueInt(page));
    std::cerr << "norvane: pages " << NumberRanges(pages) << " could not be read back from the spool in '"
              << TempDirectory() << "': their content is lost\n";
    failed = true;
  }
  // A run that read records from its data file and could not read some back printed them empty.
  if (inv.command == "render" && doc.avisos.IsArray()) {
    for (const Value& aviso : doc.avisos.AsArray()) {
      // Each warning with this code prints its own line and marks the run failed.
      if (RunWarning::CodeOf(ValueString(aviso)) != RunWarning::kRecordUnreadable) continue;
      std::cerr << "norvane: " << inv.dataPath << ": records could not be read back (the file changed while being read)"
                << ": they printed empty\n";
      failed = true;
    }
  }
  // A loss found here replaces whatever WriteDocument returned, kExitContentLost included, with
  // kExitOutputError.
  return failed ? kExitOutputError : exitCode;
}

int RenderOutput::WriteDocument(const RenderedPages& doc, const Invocation& inv) {
  const std::string format = FormatFor(inv);
  // Loss warnings are printed before any output is written, whatever the format.
  const bool runLost = TellRunLosses(doc);
  if (format == "json") {
    bool ok = WriteJson(doc, inv);
    // The report is checked before the output, so when both fail only the report's path is named.
    if (!inv.reportPath.empty() && !WriteReport(doc, inv, nullptr)) {
      std::cerr << "norvane: " << inv.reportPath << ": cannot be written\n";
      return kExitOutputError;
    }
    if (!ok) {
      std::cerr << "norvane: " << (inv.outputPath.empty() ? "-" : inv.outputPath) << ": cannot be written\n";
      return kExitOutputError;
    }
    // Run losses change the exit code only under --strict; otherwise they are only printed.
    return inv.strict && runLost ? kExitContentLost : kExitOk;
  }
  // Any format name other than svg or png, an unknown one included, is drawn as PDF.
  const out::Format drawn = format == "svg" ? out::Format::Svg : format == "png" ? out::Format::Png : out::Format::Pdf;
  // An SVG or PNG file holds one page, so standard output takes only one. For example, --pages 2
  // on a five-page document selects one page and passes this check.
  if (drawn != out::Format::Pdf && (inv.outputPath.empty() || inv.outputPath == "-")) {
    std::string pagesError;
    auto selection = PageSelection::Parse(inv.pages, pagesError);
    if (selection && selection->PagesOf(doc.count).size() > 1) {
      std::cerr << "norvane: standard output takes one " << format << " page; name an --output file\n";
      return kExitOutputError;
    }
  }
  out::ExportResult result = Draw(doc, inv, drawn);
  // Exporter warnings are printed even when the export failed, and before the report is written.
  for (const out::ExportWarning& warning : result.warnings) {
    std::cerr << "norvane: warning: " << warning.code << ": " << warning.message << "\n";
  }
  if (!inv.reportPath.empty() && !WriteReport(doc, inv, &result)) {
    std::cerr << "norvane: " << inv.reportPath << ": cannot be written\n";
    return kExitOutputError;
  }
  if (!result.ok) {
    std::cerr << "norvane: " << result.error << "\n";
    return kExitOutputError;
  }
  bool exportLost = false;
  // A content-lost flag on any exporter warning counts like a run loss under --strict.
  for (const out::ExportWarning& warning : result.warnings) exportLost = exportLost || warning.contentLost;
  if (inv.strict && (runLost || exportLost)) return kExitContentLost;
  return kExitOk;
}

}  // namespace nv::cli
