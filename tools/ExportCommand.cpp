/*
 * Implements the export command, which draws a saved rendered document as PDF, SVG or PNG. The
 * document's size, height mode, page count, page getter, warnings, discards and timing are put
 * into a RenderedPages, and RenderOutput::Write does the drawing. A file is opened through
 * SavedRenderReader and its pages are decoded on demand, while standard input is decoded whole
 * first. Every read failure, and any document without a "paginas" array, exits with
 * RenderOutput::kExitOutputError.
 */
#include "ExportCommand.h"

#include <iostream>
#include <memory>

#include "Accessors.h"
#include "RenderOutput.h"
#include "SavedRenderReader.h"

namespace nv::cli {

namespace {

// The check for a "paginas" list is the only test of whether the input is a rendered document.
int NotARender(const std::string& path) {
  std::cerr << "norvane: " << path << ": not a rendered document (no \"paginas\" list)\n";
  return RenderOutput::kExitOutputError;
}

// Standard input cannot be read twice: it is decoded whole.
int ExportStandardInput(const Invocation& inv) {
  std::string error;
  auto saved = ReadJsonInput(inv.positional[0], error);
  if (!saved) {
    std::cerr << "norvane: " << error << "\n";
    return RenderOutput::kExitOutputError;
  }
  Value pages = HGet(*saved, "paginas");
  if (!pages.IsArray()) return NotARender(inv.positional[0]);
  RenderedPages doc;
  doc.ancho = ValueDouble(HGet(*saved, "ancho"));
  doc.alto = ValueDouble(HGet(*saved, "alto"));
  // A missing "modoAlto" member defaults to "fixed".
  doc.modoAlto = ValueString(HGet(*saved, "modoAlto", Value("fixed")));
  doc.count = static_cast<int64_t>(pages.Len());
  // Page numbers are 1-based: page n is array element n−1. The lambda refers to the local pages
  // array, so it must not be called after this function returns, which it is not, since Write runs
  // here.
  doc.pagina = [&pages](int64_t n) { return pages.AsArray()[static_cast<size_t>(n - 1)]; };
  doc.avisos = HGet(*saved, "avisos");
  doc.descartados = HGet(*saved, "descartados");
  doc.rendimiento = HGet(*saved, "rendimiento");
  return RenderOutput::Write(doc, inv);
}

}  // namespace

int ExportCommand::Run(const Invocation& inv) {
  // A file path uses the streaming reader. "-" cannot be reopened or read again, so it takes the
  // decode-whole path.
  if (inv.positional[0] == "-") return ExportStandardInput(inv);
  std::string error;
  std::unique_ptr<SavedRenderReader> saved = SavedRenderReader::Open(inv.positional[0], error);
  if (!saved) {
    std::cerr << "norvane: " << error << "\n";
    return RenderOutput::kExitOutputError;
  }
  if (!saved->HasPages()) return NotARender(inv.positional[0]);
  // Pages are decoded from the file one at a time, as the writer asks for them.
  RenderedPages doc;
  doc.ancho = ValueDouble(saved->Member("ancho"));
  doc.alto = ValueDouble(saved->Member("alto"));
  const Value mode = saved->Member("modoAlto");
  doc.modoAlto = mode.IsNil() ? "fixed" : ValueString(mode);
  doc.count = saved->PageCount();
  // The getter refers to the local unique_ptr, which keeps the reader open until Write has asked
  // for all the pages it needs.
  doc.pagina = [&saved](int64_t n) { return saved->Page(n); };
  doc.avisos = saved->Member("avisos");
  doc.descartados = saved->Member("descartados");
  doc.rendimiento = saved->Member("rendimiento");
  return RenderOutput::Write(doc, inv);
}

}  // namespace nv::cli
