#pragma once
// The paginating loop: runs the execution engine page after page over one execution context
// until every detail record is placed. A table fills one page per execution and leaves its
// unplaced records to the next; continuations and accumulators carry over in the context. The
// detail records are handed to every run in global mode, the first record of each run advanced
// by the records the previous run consumed. The loop stops when every record is placed, or, with
// a warning, on a run that made no progress or past the page limit.
//
// A pass either keeps its pages in a rendered document (spooled to temporary files as it grows,
// so memory stays flat) or only counts them: a counting pass tells a later one how many pages
// the document has and on which pages each pagination key was asked for (DocumentRun).

#include <cstdint>

#include "Object.h"
#include "Value.h"

namespace nv {

class TContextoEjecucion;
class TMotorEjecucion;

/// Bounds of one paginated run.
struct LimitesPaginador {
  /// Render objects held in memory before the document spools its pages.
  int64_t nObjetosEnMemoria = 20000;
  /// Pages after which the host stops with a warning (a guard against runaway templates).
  int64_t nMaxPaginas = 1000000;
};

/// How one pass over the document runs.
struct PasadaPaginador {
  /// Keep the pages in a rendered document; false only counts them.
  bool lConservarPaginas = true;
  /// The page count formulas see, when a previous pass found it; 0 when not known. Unknown, the
  /// count is the page being composed and LastPage() answers at the last detail record.
  int64_t nTotalPaginas = 0;
};

/// What a pass gives back.
struct ResultadoPaginador {
  /// The rendered document (TDocumentoRenderizable) of a pass that keeps its pages; nil when it
  /// counts them or when a progress callback cancelled the run.
  Value documento;
  /// Pages the pass laid out.
  int64_t nPaginas = 0;
  bool lCancelado = false;
};

class TPaginadorInforme : public Object {
 public:
  using Limites = LimitesPaginador;

  /// One pass of the paging loop over wired pieces: the engine with its template, connector and
  /// context. rendimiento receives the timings summed over the pass's runs.
  static ResultadoPaginador Paginar(TMotorEjecucion& motor, TContextoEjecucion& contexto, const Limites& limites,
                                    Value& rendimiento, const PasadaPaginador& pasada = PasadaPaginador());

  std::string_view ClassName() const override { return "TPaginadorInforme"; }

 private:
  static bool TieneTabla(const Value& objetos);
  /// One execution of the whole template: a label sheet, or a report without a table.
  static ResultadoPaginador UnaEjecucion(TMotorEjecucion& motor, TContextoEjecucion& contexto, Value& rendimiento,
                                         const PasadaPaginador& pasada);
  /// The records the tables of a report walk: the caller's "aRegistrosDetalleRuntime" when it
  /// gives some, else those left in the data file, else the detail records of the data, read in
  /// place.
  static Value RegistrosDelHost(TMotorEjecucion& motor, TContextoEjecucion& contexto);
  /// Sets the page number and the page count formulas see for the page about to be composed.
  static void EstadoPagina(TContextoEjecucion& contexto, int64_t pagina, const PasadaPaginador& pasada);
};

/// Adds a run's timing record into a sum: integers stay integers, anything else sums as a
/// number with 3 decimals.
void SumarRendimiento(Value& suma, const Value& figuras);

}  // namespace nv
