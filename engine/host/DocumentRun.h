#pragma once
// One run of a document, the way every caller runs one: a template, its runtime data and the
// options of the run in, the complete rendered document out, however many pages its tables take.
//
//   DocumentRun run(plantilla, opciones);
//   run.SetDatos(datos);                       // or SetArchivoDatos(path), SetRegistros(...)
//   DocumentRun::Resultado r = run.Ejecutar();
//   ... read r.documento page by page ...
//   r.documento->End();                        // the caller ends the document (its spool files)
//
// The data connector is built once per run; every pass wires its own template, evaluator,
// context and engines and ends them in reverse order, also when an exception passes.
//
// Page totals are computed, not guessed. When a formula of the template (or of the variables of
// the run) calls TotalPages, Pages, LastPage, PageBy, TotalPagesBy or LastPageBy, a first pass
// lays the document out without keeping its pages and notes the page count and, for every page,
// the pagination keys asked for on it; the next pass runs with "nTotalPaginasRuntime",
// "lTotalPaginasConocido" and "hPaginacionPorClaveRuntime" set from them. A pass whose count or
// keys differ from those it was given (a text showing the total changed the layout) is run again,
// at most kMaxPasadasReales times, the last kept with a warning. Any other template runs once. A
// label sheet knows its sheet count before it places a label, so it always runs once. A caller
// that gives the count itself ("lTotalPaginasConocido" true with "nTotalPaginasRuntime") is taken
// at its word.

#include <cstdint>
#include <memory>
#include <string>

#include "Value.h"
#include "host/TPaginadorInforme.h"

namespace nv {

class DataFileRecords;
class RecordSequence;
class TConectorDatos;
class TDocumentoRenderizable;
class TPlantilla;

class DocumentRun {
 public:
  /// What a run gives back.
  struct Resultado {
    /// The rendered document; null when a progress callback cancelled the run or it failed.
    std::shared_ptr<TDocumentoRenderizable> documento;
    Value avisos = Value::NewArray();
    Value descartados = Value::NewArray();
    /// The execution engine's timing record summed over the runs of every pass, with "nPasadas",
    /// the number of passes over the document.
    Value rendimiento = Value::NewHash();
    /// Why the run failed ("" when it did not, or was cancelled): an input that cannot be read,
    /// or the memory running out.
    std::string cError;
  };
  using Limites = LimitesPaginador;
  /// Passes that keep their pages, after the first that only counts them.
  static constexpr int kMaxPasadasReales = 3;

  /// A run of the template hash under the options hash (the caller's hash is not changed; its
  /// "hUserVars" and "hAcumVars" default to the template's).
  explicit DocumentRun(const Value& plantilla, const Value& opciones = Value(), const Limites& limites = Limites());
  ~DocumentRun();
  DocumentRun(const DocumentRun&) = delete;
  DocumentRun& operator=(const DocumentRun&) = delete;

  /// The runtime data as a hash, read in place.
  DocumentRun& SetDatos(const Value& datos);
  /// The runtime data in a JSON file. A document whose objects do not read the detail records
  /// all at once reads them from the file one at a time, so its memory does not grow with them;
  /// anything else reads the file whole, as does a report whose file holds no detail records (a
  /// table then looks for them elsewhere in the data). The file is read when the run starts; one
  /// that cannot be read fails the run with the reason in cError.
  DocumentRun& SetArchivoDatos(const std::string& ruta);
  /// The runtime data in a hash and the detail records from a sequence (a data source that reads
  /// them one at a time). The data keep their variables; their own detail records are not used.
  DocumentRun& SetRegistros(const Value& datos, std::shared_ptr<RecordSequence> registros);

  /// The runtime data in a connector the caller filled (data registered by calls, say). The
  /// caller keeps it and ends it; the run only reads it.
  DocumentRun& SetConector(std::shared_ptr<TConectorDatos> conector);

  /// Runs the document to completion.
  Resultado Ejecutar();

  /// True when some formula of the template or of the options' variable definitions calls one
  /// of the functions that read the page count or the pages of a key.
  static bool UsaTotalesDePagina(const Value& plantilla, const Value& opciones);

 private:
  struct Pasada;
  /// Loads the data into the connector; false with cError set when an input cannot be read.
  bool CargarDatos(TPlantilla& plantilla, Resultado& resultado);
  /// One pass over the document; the document of a pass that keeps its pages goes to resultado.
  int64_t CorrerPasada(const Pasada& pasada, Resultado& resultado);
  /// The options of one pass: a copy of the caller's, so each pass starts from what was given.
  Value OpcionesDePasada(const Pasada& pasada) const;
  Resultado EjecutarPasadas(Resultado resultado);

  Value plantilla_;
  Value opciones_;
  Value inicialesDados_;  // a copy of the caller's "hAcumuladoresIniciales" taken when the run starts
  Limites limites_;
  std::shared_ptr<TConectorDatos> conector_;  // the run's own, or the caller's
  bool conectorPropio_ = true;
  Value datos_;
  std::string rutaDatos_;
  std::shared_ptr<RecordSequence> registros_;
};

}  // namespace nv
