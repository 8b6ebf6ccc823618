/*
 * Lays out a report by running the execution engine once, or repeatedly over one context, and
 * gathers the pages into a result. Paginar uses a single run when there is no template, when it is
 * a label sheet, or when it has no table. Otherwise it loops. Before each run it writes the detail
 * records, the base record and the page state into the context. After each run it adds or counts
 * that run's pages and then ends the run's own document. Timings from every run are summed into
 * rendimiento through SumarRendimiento.
 */
#include "host/TPaginadorInforme.h"

#include <algorithm>

#include "Accessors.h"
#include "Runtime.h"
#include "data/RecordSequence.h"
#include "data/TConectorDatos.h"
#include "document/TPlantilla.h"
#include "objects/table/TTable.h"
#include "output/TDocumentoRenderizable.h"
#include "run/TContextoEjecucion.h"
#include "run/TMotorEjecucion.h"

namespace nv {

namespace {

// Pages of a pass's run: added to the document when the pass keeps them, else only counted.
int64_t TomarPaginas(TDocumentoRenderizable& hoja, TDocumentoRenderizable* documento) {
  // Pages are numbered from 1 through TotalPaginas, and each page's "objetos" entry becomes one
  // page of the kept document.
  const int64_t paginas = ValueInt(hoja.TotalPaginas());
  if (documento != nullptr) {
    for (int64_t k = 1; k <= paginas; ++k) documento->AddPagina(HGet(hoja.GetPagina(Value::Int(k)), "objetos"));
  }
  return paginas;
}

}  // namespace

// A value that is not an array gives false; one TTable anywhere in the array is enough.
bool TPaginadorInforme::TieneTabla(const Value& objetos) {
  if (!objetos.IsArray()) return false;
  for (const Value& objeto : objetos.AsArray()) {
    if (objeto.As<TTable>() != nullptr) return true;
  }
  return false;
}

Value TPaginadorInforme::RegistrosDelHost(TMotorEjecucion& motor, TContextoEjecucion& contexto) {
  const Value dados = HGet(contexto.GetOpciones(), "aRegistrosDetalleRuntime");
  // A caller list with no records counts as absent and falls through to the connector, then to the
  // data.
  if (RecordSequence::CountOf(dados) > 0) return dados;
  if (auto* conector = motor.oConectorDatos.As<TConectorDatos>()) {
    if (std::shared_ptr<RecordSequence> archivo = conector->GetRegistrosExternos()) return Value(archivo);
  }
  return Value(TTable::RecordSequenceOfData(contexto.GetData()));
}

void TPaginadorInforme::EstadoPagina(TContextoEjecucion& contexto, int64_t pagina, const PasadaPaginador& pasada) {
  // Unknown, the count is the page itself: TotalPages() is never below Page().
  contexto.SetEstadoPagina(Value::Int(pagina), Value::Int(pasada.nTotalPaginas > 0 ? pasada.nTotalPaginas : pagina));
}

ResultadoPaginador TPaginadorInforme::UnaEjecucion(TMotorEjecucion& motor, TContextoEjecucion& contexto,
                                                   Value& rendimiento, const PasadaPaginador& pasada) {
  ResultadoPaginador resultado;
  // The current page number is kept; the count is pushed only when an earlier pass found it.
  if (pasada.nTotalPaginas > 0) contexto.SetEstadoPagina(Value::Int(contexto.nPaginaActual), Value::Int(pasada.nTotalPaginas));
  Value documento = motor.Ejecutar();
  SumarRendimiento(rendimiento, motor.GetPerformanceDiagnostics());
  auto* hoja = documento.As<TDocumentoRenderizable>();
  // A run that returns no renderable document counts as cancelled, with zero pages.
  if (hoja == nullptr) {
    resultado.lCancelado = true;
    return resultado;
  }
  resultado.nPaginas = ValueInt(hoja->TotalPaginas());
  if (pasada.lConservarPaginas) {
    resultado.documento = documento;
  } else {
    // A counting pass ends the run's document at once, so the result holds only the count.
    hoja->End();
  }
  return resultado;
}

ResultadoPaginador TPaginadorInforme::Paginar(TMotorEjecucion& motor, TContextoEjecucion& contexto,
                                              const Limites& limites, Value& rendimiento, const PasadaPaginador& pasada) {
  // The pass starts from an empty hash, so the figures cover only this pass's runs.
  rendimiento = Value::NewHash();
  auto* plantilla = motor.oPlantilla.As<TPlantilla>();
  const Value objetos = plantilla != nullptr ? plantilla->GetObjetos() : Value::NewArray();
  // A label sheet places its records itself, and a template without a table has nothing to
  // continue: one run is the whole document.
  if (plantilla == nullptr || plantilla->IsLabelDocument().IsTrue() || !TieneTabla(objetos)) {
    return UnaEjecucion(motor, contexto, rendimiento, pasada);
  }

  const Value opciones = contexto.GetOpciones();
  const Value registros = RegistrosDelHost(motor, contexto);
  const int64_t total = RecordSequence::CountOf(registros);
  // Every run sees the whole record list and its count; between runs only nRegistroBase changes.
  opciones.Set("lRegistrosDetalleGlobalRuntime", Value(true));
  opciones.Set("aRegistrosDetalleRuntime", registros);
  opciones.Set("nTotalRegistrosRuntime", Value::Int(total));
  // Without the count, LastPage() answers at the last detail record.
  opciones.Set("lTotalPaginasConocido", Value(pasada.nTotalPaginas > 0));
  const bool progreso = contexto.TieneProgreso().IsTrue();

  ResultadoPaginador resultado;
  std::shared_ptr<TDocumentoRenderizable> documento;
  if (pasada.lConservarPaginas) {
    documento = TDocumentoRenderizable::New();
    documento->Create();
    // The run option, when given, sets the spool limit of the whole document as it does for one run.
    const Value limiteOpcion = HGet(opciones, "nAutoSpoolObjectLimit");
    // A numeric run option wins; otherwise the limit comes from limites.nObjetosEnMemoria.
    documento->SetAutoPageSpooling(limiteOpcion.IsNumber() ? limiteOpcion : Value::Int(limites.nObjetosEnMemoria));
  }
  // Ends the kept document and returns a cancelled result with no document and zero pages.
  auto cancelar = [&] {
    if (documento) documento->End();
    resultado.documento = Value();
    resultado.lCancelado = true;
    return resultado;
  };
  // A caller may start the records further on, and the page numbers too.
  int64_t base = std::max<int64_t>(0, ValueInt(HGet(opciones, "nRegistroBase", Value::Int(0))));
  const int64_t primeraPagina = std::max<int64_t>(1, ValueInt(HGet(opciones, "nPaginaActualRuntime", Value::Int(1))));
  int64_t pagina = primeraPagina;
  for (bool primera = true;; primera = false) {
    opciones.Set("nRegistroBase", Value::Int(base));
    // Accumulators run on from page to page: only the first run may start them from zero, and
    // whether it does is the caller's choice.
    if (!primera) opciones.Set("lOmitirResetInicialAcumuladores", Value(true));
    EstadoPagina(contexto, pagina, pasada);
    // Taken before the run so that a table moving its continuation counts as progress even when it
    // consumed no record.
    const Value continuaciones = contexto.GetContinuacionesTabla();
    Value corrida = motor.Ejecutar();
    SumarRendimiento(rendimiento, motor.GetPerformanceDiagnostics());
    auto hoja = corrida.AsShared<TDocumentoRenderizable>();
    if (!hoja) return cancelar();
    // The size and paper height mode of the whole document come from the first run's sheet.
    if (primera && documento) {
      documento->SetTamano(Value(hoja->nAncho), Value(hoja->nAlto));
      documento->SetPaperHeightMode(Value(hoja->cPaperHeightMode));
    }
    // Starting at page 1, a run of 2 pages makes the next page 3.
    pagina += TomarPaginas(*hoja, documento.get());
    hoja->End();
    // Reports the pages made so far in this pass; a false answer cancels it.
    if (progreso && contexto.InformarPaginaGenerada(Value::Int(pagina - primeraPagina)).IsFalse()) return cancelar();

    const int64_t consumidos = ValueInt(contexto.GetRegistrosDetalleConsumidosRuntime());
    const bool avanzo = consumidos > 0 || LiteralText(continuaciones) != LiteralText(contexto.GetContinuacionesTabla());
    base += consumidos;
    // With 100 records, base 60 and 40 consumed, base reaches 100 and the loop stops without a
    // warning.
    if (base >= total) break;
    if (!avanzo) {
      // pagina already points past the run, so pagina - 1 is the last page it produced.
      contexto.AddAviso(Value("Ninguna tabla ha colocado registros en la pagina " + std::to_string(pagina - 1) +
                              ": quedan " + std::to_string(total - base) + " registros sin colocar"));
      break;
    }
    // The limit counts the pages of this pass, not page numbers from the starting page.
    if (pagina - primeraPagina >= limites.nMaxPaginas) {
      contexto.AddAviso(Value("Limite de " + std::to_string(limites.nMaxPaginas) + " paginas alcanzado: quedan " +
                              std::to_string(total - base) + " registros sin colocar"));
      break;
    }
  }
  resultado.nPaginas = pagina - primeraPagina;
  if (documento) resultado.documento = Value(documento);
  return resultado;
}

void SumarRendimiento(Value& suma, const Value& figuras) {
  if (!figuras.IsHash()) return;
  for (const auto& [clave, valor] : figuras.AsHash()) {
    const Value antes = HGet(suma, clave, Value::Int(0));
    // A missing key starts at Int 0. Integer plus integer stays an integer; 2 plus 1.5 gives 3.5
    // rounded to 3 decimals.
    if (antes.IsNumber() && valor.IsNumber() && antes.AsNumber().isInteger && valor.AsNumber().isInteger) {
      suma.Set(clave, Value::Int(antes.AsNumber().i + valor.AsNumber().i));
    } else {
      suma.Set(clave, Value::Dbl(ValueNumber(antes).AsDouble() + ValueNumber(valor).AsDouble(), 3));
    }
  }
}

}  // namespace nv
