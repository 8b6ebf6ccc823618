// The norvane command-line program: renders a template against runtime data, evaluates a formula,
// or encodes a barcode, and writes the result as JSON.
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "Accessors.h"
#include "CheckCommand.h"
#include "CommandLine.h"
#include "ExportCommand.h"
#include "HelpCommand.h"
#include "LabelRunOptions.h"
#include "RecordsSource.h"
#include "RenderOutput.h"
#include "Json.h"
#include "Runtime.h"
#include "barcode/TBarcodeUtil.h"
#include "data/TConectorDatos.h"
#include "host/DocumentRun.h"
#include "host/RunWiring.h"
#include "output/TDocumentoRenderizable.h"
#include "run/TContextoEjecucion.h"
#include "run/RunWarning.h"
#include "version/Version.h"

using namespace nv;

namespace {

constexpr int kExitInputError = 1;
constexpr int kExitUsage = 2;

int UsageError(const std::string& reason) {
  std::cerr << "norvane: " << reason << "\n\n" << cli::UsageText();
  return kExitUsage;
}

int InputError(const std::string& reason) {
  std::cerr << "norvane: " << reason << "\n";
  return kExitInputError;
}

// Standard output could not be written (a full disk, a closed pipe): nothing the command printed
// can be trusted whole.
int OutputError() { return InputError("standard output: cannot be written"); }

// Writes text to standard output and flushes it; false when it could not be written whole.
bool PrintText(const std::string& text) {
  std::cout << text;
  return static_cast<bool>(std::cout.flush());
}

// Writes text to the output path ("" or "-" is standard output); false when the file cannot be written.
bool WriteOutput(const std::string& path, const std::string& text) {
  if (path.empty() || path == "-") {
    std::cout << text << "\n";
    return static_cast<bool>(std::cout.flush());
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text << "\n";
  return static_cast<bool>(out.flush());
}

// Progress blocks that print one line on standard error, at most four times a second, and never
// cancel the run.
void InstallProgress(const Value& options) {
  struct Counters {
    int64_t records = 0;
    int64_t pages = 0;
    int64_t lastPrintMs = 0;
  };
  auto counters = std::make_shared<Counters>();
  auto report = [counters](bool force) {
    int64_t now = MillisecondClock();
    if (!force && now - counters->lastPrintMs < 250) return;
    counters->lastPrintMs = now;
    std::fprintf(stderr, "norvane: %lld records examined, %lld pages generated\n",
                 static_cast<long long>(counters->records), static_cast<long long>(counters->pages));
  };
  options.Set("lProgressActive", true);
  options.Set("bProgressRecord", Value::Block([counters, report](std::span<const Value> args) {
                counters->records = args.empty() ? counters->records + 1 : ValueInt(args[0]);
                report(false);
                return Value(true);
              }));
  options.Set("bProgressPage", Value::Block([counters, report](std::span<const Value> args) {
                counters->pages = args.empty() ? counters->pages + 1 : ValueInt(args[0]);
                report(false);
                return Value(true);
              }));
}

// Reads the optional data and options files; false (with the message printed) on a bad input.
// With dataInRun, a named data file is left for the run to read (it reads the records one at a
// time when the template allows) instead of being decoded here.
bool ReadRunInputs(const cli::Invocation& inv, Value& data, Value& options, int& exitCode, bool dataInRun = false) {
  std::string error;
  data = Value::NewHash();
  options = Value::NewHash();
  if (!inv.dataPath.empty() && !(dataInRun && inv.dataPath != "-")) {
    auto read = cli::ReadJsonInput(inv.dataPath, error);
    if (!read) {
      exitCode = InputError(error);
      return false;
    }
    data = *read;
  }
  if (!inv.optionsPath.empty()) {
    auto read = cli::ReadJsonInput(inv.optionsPath, error);
    if (!read) {
      exitCode = InputError(error);
      return false;
    }
    options = *read;
  }
  cli::SetFileAccessOptions(inv, options);
  return true;
}

int Render(const cli::Invocation& inv) {
  std::string error;
  auto templateHash = cli::ReadJsonInput(inv.positional[0], error);
  if (!templateHash) return InputError(error);
  Value data, options;
  int exitCode = 0;
  if (!ReadRunInputs(inv, data, options, exitCode, inv.records.path.empty())) return exitCode;
  if (!cli::LabelRunOptions::Apply(inv, *templateHash, options, error)) return UsageError(error);
  if (inv.progress) InstallProgress(options);
  cli::RenderOutput::SetDefaultSpoolLimit(options);
  if (std::string spool = cli::RenderOutput::CheckSpoolFolder(options); !spool.empty()) return InputError(spool);

  // The run places every detail record, page after page; given the data file, it reads it once.
  DocumentRun run(*templateHash, options);
  if (!inv.records.path.empty()) {
    if (!cli::RecordsSource::Attach(inv.records, *templateHash, data, run, error)) return InputError(error);
  } else if (!inv.dataPath.empty() && inv.dataPath != "-") {
    run.SetArchivoDatos(inv.dataPath);
  } else {
    run.SetDatos(data);
  }
  DocumentRun::Resultado result = run.Ejecutar();
  if (result.cError.rfind("out of memory", 0) == 0) {
    std::cerr << cli::OutOfMemoryMessage(inv) << "\n";
    return kExitInputError;
  }
  if (!result.cError.empty()) return InputError(result.cError);
  auto documento = result.documento;
  if (!documento) return InputError("the run was cancelled");

  // Pages are read one at a time, never all at once, so a spooled run stays on disk.
  cli::RenderedPages pages;
  pages.ancho = documento->nAncho;
  pages.alto = documento->nAlto;
  pages.modoAlto = documento->cPaperHeightMode;
  pages.count = ValueInt(documento->TotalPaginas());
  pages.pagina = [&documento](int64_t n) { return documento->GetPagina(Value::Int(n)); };
  pages.avisos = result.avisos;
  pages.descartados = result.descartados;
  pages.rendimiento = result.rendimiento;
  cli::LabelRunOptions::Outline(inv, *templateHash, pages);
  pages.paginasIlegibles = [&documento] { return documento->GetPaginasIlegibles(); };
  exitCode = cli::RenderOutput::Write(pages, inv);
  documento->End();
  return exitCode;
}

int Eval(const cli::Invocation& inv) {
  Value data, options;
  int exitCode = 0;
  if (!ReadRunInputs(inv, data, options, exitCode)) return exitCode;
  auto conector = TConectorDatos::New(Value(""));
  conector->Create();
  conector->hDatos = conector->NormalizarDatosRuntime(data);
  Value status, avisos;
  {
    RunWiring wiring(Value::NewHash(), conector, options);
    status = wiring.Contexto().EvaluarFormulaConEstado(Value(inv.positional[0]));
    avisos = wiring.Contexto().GetAvisos();
  }
  conector->End();
  Value output = Value::NewHash();
  output.Set("valor", HGet(status, "valor"));
  output.Set("lError", HGet(status, "lError", Value(false)));
  output.Set("cError", HGet(status, "cError", Value("")));
  // What the formula lost without failing (a mask that read part of a text) is said on standard error.
  for (const Value& aviso : avisos.AsArray()) {
    if (!RunWarning::CodeOf(ValueString(aviso)).empty()) std::cerr << "norvane: warning: " << ValueString(aviso) << "\n";
  }
  return WriteOutput("", EncodeJson(output)) ? 0 : OutputError();
}

int Barcode(const cli::Invocation& inv) {
  auto util = TBarcodeUtil::New();
  Value result = util->Crear(Value(inv.positional[1]), Value(inv.positional[0]));
  if (!WriteOutput("", EncodeJson(result))) return OutputError();
  // A failure is told by its "error" key.
  return HHas(result, "error") ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A closed pipe makes a write fail (and the command report it) instead of killing the program
  // half way through its output. Spool files have no name, so no signal can leave one behind.
  std::signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string error;
  auto inv = cli::ParseArguments(args, error);
  if (!inv) return UsageError(error);
  if (inv->command == "help") return cli::HelpCommand::Run(*inv) == 0 ? 0 : OutputError();
  if (inv->command == "schema") return cli::HelpCommand::PrintSchema() == 0 ? 0 : OutputError();
  if (inv->command == "version") return PrintText("norvane " + std::string(EngineVersion()) + "\n") ? 0 : OutputError();
  try {
    if (inv->command == "render") return Render(*inv);
    if (inv->command == "export") return cli::ExportCommand::Run(*inv);
    if (inv->command == "eval") return Eval(*inv);
    if (inv->command == "check") return cli::RunCheck(*inv);
    return Barcode(*inv);
  } catch (const RuntimeError& e) {
    std::cerr << "norvane: internal error: " << e.Description() << " (" << e.Operation() << ")\n";
    return 1;
  } catch (const std::bad_alloc&) {
    // Unwinding has released the run, its spooled pages and its temporary files.
    std::cerr << cli::OutOfMemoryMessage(*inv) << "\n";
    return 1;
  }
}
