/*
 * Runs a template through composition, text reflow and pagination, or hands a label document to
 * TEjecucionEtiquetas, and times each stage into hPerformanceDiagnostics. The collaborators are
 * reached by casts made only after a responds-to test. A template that lacks a message gives an
 * empty hash or array in its place. Tables add their own figures to the record after they compose.
 * Each return of Ejecutar first drops the image cache kept on the context.
 */
#include "run/TMotorEjecucion.h"

#include <array>
#include <utility>

#include "Accessors.h"
#include "Runtime.h"
#include "run/FuenteDiagnosticos.h"
#include "run/FuentePlantilla.h"
#include "run/FuenteRegistros.h"
#include "run/MotorFaltante.h"
#include "run/PaperArea.h"
#include "run/RunWarning.h"
#include "run/TEjecucionEtiquetas.h"
#include "run/TFlujoTexto.h"
#include "run/TMotorComposicion.h"
#include "run/TMotorPaginacion.h"
#include "run/TContextoEjecucion.h"
#include "output/TDocumentoRenderizable.h"

namespace nv {

namespace {

// Table figures summed into the run's record: the table's key, then the engine's key.
constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kTableFigures{{
    {"nSetupMs", "nTableSetupMs"},
    {"nRecordLoopMs", "nTableRecordLoopMs"},
    {"nFinishMs", "nTableFinishMs"},
    {"nPartitionMs", "nTablePartitionMs"},
    {"nRenderLinesMs", "nTableRenderLinesMs"},
    {"nCellContentMs", "nTableCellContentMs"},
    {"nAccumulateMs", "nTableAccumulateMs"},
    {"nRecordsExamined", "nTableRecordsExamined"},
}};

// Milliseconds between two clock readings as a double: readings 1200 and 1450 give 250.
Value Elapsed(int64_t since, int64_t now) { return Value::Dbl(static_cast<double>(now - since), 1); }

// The height of the page in millimetres when it is fixed; 0 on continuous paper ("modoAlto" "content").
double AltoPaginaFija(const Value& pagina) {
  // Case and padding are ignored, so " Content " counts as continuous; a page without "modoAlto"
  // is treated as fixed.
  const bool continua = Lower(AllTrim(ValueString(HGet(pagina, "modoAlto", "fixed")))) == "content";
  return continua ? 0.0 : ValueDouble(HGet(pagina, "alto"));
}

}  // namespace

std::shared_ptr<TMotorEjecucion> TMotorEjecucion::New(const Value& plantilla, const Value& conector,
                                                      const Value& composicion, const Value& paginacion,
                                                      const Value& contexto) {
  auto engine = std::make_shared<TMotorEjecucion>();
  engine->Init(plantilla, conector, composicion, paginacion, contexto);
  return engine;
}

bool TMotorEjecucion::RespondsTo(std::string_view name) const {
  return NameIn(name, {"New", "Init", "Create", "End", "SetPlantilla", "SetConectorDatos", "SetComposicion",
                       "SetPaginacion", "SetContextoEjecucion", "Ejecutar", "GetPerformanceDiagnostics",
                       "oPlantilla", "oConectorDatos", "oComposicion", "oPaginacion", "oContextoEjecucion",
                       "hPerformanceDiagnostics"}) ||
         Object::RespondsTo(name);
}

std::shared_ptr<TMotorEjecucion> TMotorEjecucion::Init(const Value& plantilla, const Value& conector,
                                                       const Value& composicion, const Value& paginacion,
                                                       const Value& contexto) {
  oPlantilla = plantilla;
  oConectorDatos = conector;
  oComposicion = composicion;
  oPaginacion = paginacion;
  oContextoEjecucion = contexto;
  // A fresh record on every Init, so figures from an earlier wiring never carry over.
  ResetPerformanceDiagnostics();
  return std::static_pointer_cast<TMotorEjecucion>(shared_from_this());
}

std::shared_ptr<TMotorEjecucion> TMotorEjecucion::Create() {
  return std::static_pointer_cast<TMotorEjecucion>(shared_from_this());
}

Value TMotorEjecucion::End() {
  oPlantilla = Value();
  oConectorDatos = Value();
  oComposicion = Value();
  oPaginacion = Value();
  oContextoEjecucion = Value();
  hPerformanceDiagnostics = Value::NewHash();
  return Value();
}

std::shared_ptr<TMotorEjecucion> TMotorEjecucion::SetPlantilla(const Value& plantilla) {
  oPlantilla = plantilla;
  return std::static_pointer_cast<TMotorEjecucion>(shared_from_this());
}

std::shared_ptr<TMotorEjecucion> TMotorEjecucion::SetConectorDatos(const Value& conector) {
  oConectorDatos = conector;
  return std::static_pointer_cast<TMotorEjecucion>(shared_from_this());
}

std::shared_ptr<TMotorEjecucion> TMotorEjecucion::SetComposicion(const Value& composicion) {
  oComposicion = composicion;
  return std::static_pointer_cast<TMotorEjecucion>(shared_from_this());
}

std::shared_ptr<TMotorEjecucion> TMotorEjecucion::SetPaginacion(const Value& paginacion) {
  oPaginacion = paginacion;
  return std::static_pointer_cast<TMotorEjecucion>(shared_from_this());
}

std::shared_ptr<TMotorEjecucion> TMotorEjecucion::SetContextoEjecucion(const Value& contexto) {
  oContextoEjecucion = contexto;
  return std::static_pointer_cast<TMotorEjecucion>(shared_from_this());
}

// Times start as 0.0 and the record count as integer 0, which lets SumarDiagnosticosTabla keep the
// count an integer while it adds times as doubles.
void TMotorEjecucion::ResetPerformanceDiagnostics() {
  Value record = Value::NewHash();
  for (std::string_view key : {"nSetupMs", "nCompositionMs", "nReflowMs", "nPaginationMs", "nTableSetupMs",
                               "nTableRecordLoopMs", "nTableFinishMs", "nTablePartitionMs", "nTableRenderLinesMs",
                               "nTableCellContentMs", "nTableAccumulateMs"}) {
    record.Set(key, Value::Dbl(0.0, 1));
  }
  record.Set("nTableRecordsExamined", Value::Int(0));
  hPerformanceDiagnostics = record;
}

Value TMotorEjecucion::GetPerformanceDiagnostics() const { return hPerformanceDiagnostics.Clone(); }

FuentePlantilla* TMotorEjecucion::Plantilla(std::string_view message) const {
  // The responds-to test comes before the cast, so a template without the message yields null and
  // callers fall back to their empty defaults.
  if (!nv::RespondsTo(oPlantilla, message)) return nullptr;
  return oPlantilla.As<FuentePlantilla>();
}

bool TMotorEjecucion::EsDocumentoEtiquetas() const {
  FuentePlantilla* plantilla = Plantilla("IsLabelDocument");
  if (plantilla == nullptr) return false;
  // Only a true answer selects the label road; nil or any other value gives the normal run.
  Value answer = plantilla->IsLabelDocument();
  return answer.IsTrue();
}

Value TMotorEjecucion::PaginaPlantilla() const {
  FuentePlantilla* plantilla = Plantilla("GetPagina");
  return plantilla != nullptr ? plantilla->GetPagina() : Value::NewHash();
}

Value TMotorEjecucion::ObjetosPlantilla() const {
  FuentePlantilla* plantilla = Plantilla("GetObjetos");
  return plantilla != nullptr ? plantilla->GetObjetos() : Value::NewArray();
}

Value TMotorEjecucion::LabelLayoutPlantilla() const {
  FuentePlantilla* plantilla = Plantilla("GetLabelLayout");
  return plantilla != nullptr ? plantilla->GetLabelLayout() : Value::NewHash();
}

Value TMotorEjecucion::Ejecutar() {
  int64_t mark = MillisecondClock();
  ResetPerformanceDiagnostics();
  AnotarObjetosNoCargados();
  // The label road returns here, before the cancel reset, the fixed-height option and the
  // auto-spool step, none of which it uses.
  if (EsDocumentoEtiquetas()) {
    Value documento = EjecutarEtiquetas();
    SoltarCacheImagenes();
    return documento;
  }

  auto* contexto = oContextoEjecucion.As<TContextoEjecucion>();
  // Clears a cancel left by an earlier run on the same context, which would otherwise stop this
  // run's first object.
  if (contexto != nullptr) contexto->lCancelado = false;
  Value pagina = PaginaPlantilla();
  Value objetos = ObjetosPlantilla();
  // A content-height table stops at the bottom of a fixed page (TableRecordLoop reads this).
  if (contexto != nullptr) {
    // Set before composing, so each table reads it during this run: a fixed page 297 mm tall
    // stores 297, and continuous paper stores 0.
    contexto->GetOpciones().Set(TContextoEjecucion::kAltoPaginaFijaRuntime, Value(AltoPaginaFija(pagina)));
  }
  int64_t now = MillisecondClock();
  hPerformanceDiagnostics.Set("nSetupMs", Elapsed(mark, now));
  // Each stage is measured from the end of the one before, so the five figures add up to the run's
  // time.
  mark = now;

  Value list = ComponerObjetos(objetos);
  // The flag is read after all objects are composed; a table that cancelled also stopped the
  // objects after it.
  if (contexto != nullptr && contexto->lCancelado) {
    // A table whose progress callback cancelled the run gave no page; neither does the run.
    SoltarCacheImagenes();
    return Value();
  }
  now = MillisecondClock();
  hPerformanceDiagnostics.Set("nCompositionMs", Elapsed(mark, now));
  mark = now;

  list = TFlujoTexto::Recolocar(list);
  now = MillisecondClock();
  hPerformanceDiagnostics.Set("nReflowMs", Elapsed(mark, now));
  mark = now;
  // Checked after reflow, so the positions tested against the paper are the ones pagination
  // receives.
  if (contexto != nullptr) AvisarObjetosFueraDelPapel(*contexto, pagina, list);

  Value documento = Paginacion().Paginar(pagina, list);
  hPerformanceDiagnostics.Set("nPaginationMs", Elapsed(mark, MillisecondClock()));
  // Applied after pagination because the document exists only once Paginar returns.
  AplicarSpoolAutomatico(documento);
  SoltarCacheImagenes();
  return documento;
}

void TMotorEjecucion::AnotarObjetosNoCargados() const {
  auto* contexto = oContextoEjecucion.As<TContextoEjecucion>();
  FuentePlantilla* plantilla = Plantilla("GetObjetosNoCargados");
  // Both the context and a template answering GetObjetosNoCargados are needed; otherwise nothing
  // is noted.
  if (contexto != nullptr && plantilla != nullptr) contexto->AnotarObjetosNoCargados(plantilla->GetObjetosNoCargados());
}

void TMotorEjecucion::AvisarObjetosFueraDelPapel(TContextoEjecucion& contexto, const Value& pagina,
                                                  const Value& objetos) {
  if (!objetos.IsArray()) return;
  const PaperArea papel(ValueDouble(HGet(pagina, "ancho")), AltoPaginaFija(pagina));
  int64_t fuera = 0;
  const Value* primero = nullptr;
  for (const Value& objeto : objetos.AsArray()) {
    // Only hash entries are measured; entries that are not hashes are skipped, not counted.
    if (!objeto.IsHash() || papel.Holds(objeto)) continue;
    // The first object outside the paper is kept for the warning, and the count keeps rising:
    // three objects off the paper give one warning that names the first and carries 3.
    if (fuera++ == 0) primero = &objeto;
  }
  if (primero == nullptr) return;
  contexto.AvisarPerdida(RunWarning::kObjectOffPage, ValueString(HGet(*primero, "id")),
                         papel.Describe(*primero, fuera));
}

void TMotorEjecucion::AplicarSpoolAutomatico(const Value& documento) const {
  auto* document = documento.As<TDocumentoRenderizable>();
  auto* contexto = oContextoEjecucion.As<TContextoEjecucion>();
  if (document == nullptr || contexto == nullptr) return;
  // The raw option value is passed as given; the document decides what a missing or non-numeric
  // limit means.
  document->SetAutoPageSpooling(HGet(contexto->GetOpciones(), "nAutoSpoolObjectLimit"));
  // The pages were added before the limit was known: spool them now when they already reach it.
  if (document->nAutoSpoolObjectLimit > 0 && document->nTotalObjects >= document->nAutoSpoolObjectLimit) {
    document->EnablePageSpooling();
  }
}

void TMotorEjecucion::SoltarCacheImagenes() {
  if (auto* contexto = oContextoEjecucion.As<TContextoEjecucion>()) contexto->oCacheImagenes = Value();
}

Value TMotorEjecucion::EjecutarEtiquetas() {
  Value pagina = PaginaPlantilla();
  Value layout = LabelLayoutPlantilla();
  Value objetos = ObjetosPlantilla();
  // Never empty: RegistrosEtiquetas supplies one empty record when the connector has none.
  std::shared_ptr<RecordSequence> registros = RegistrosEtiquetas();
  // The composition engine may be null here; TEjecucionEtiquetas receives it as is.
  TEjecucionEtiquetas etiquetas(oComposicion.As<TMotorComposicion>(), Paginacion(), oContextoEjecucion);
  return etiquetas.Ejecutar(pagina, layout, objetos, *registros);
}

Value TMotorEjecucion::ComponerObjetos(const Value& objetos) {
  Value list = Value::NewArray();
  if (!objetos.IsArray()) return list;
  auto* composicion = oComposicion.As<TMotorComposicion>();
  // The count is read once, and the loop also stops at the list's current length, so a list that
  // shrinks ends the loop early and one that grows adds no extra objects.
  const size_t count = objetos.Len();
  for (size_t i = 0; i < count; ++i) {
    // A layout object may change the template's list while composing; read each element afresh
    // and stop at the current end rather than read past it.
    if (i >= objetos.Len()) break;
    Value objeto = objetos.AsArray()[i];
    // Checked per object, so a template with no objects runs without a composition engine.
    if (composicion == nullptr) FaltaMotorComposicion();
    // Read before each object, so once a table cancels, no later object is composed.
    if (auto* contexto = oContextoEjecucion.As<TContextoEjecucion>(); contexto != nullptr && contexto->lCancelado) break;
    TMotorComposicion::AgregarRenderizables(list, composicion->Componer(objeto, oContextoEjecucion));
    // Figures are summed after composing, so they include the work of this run.
    SumarDiagnosticosTabla(objeto);
  }
  return list;
}

TMotorPaginacion& TMotorEjecucion::Paginacion() const {
  auto* paginacion = oPaginacion.As<TMotorPaginacion>();
  if (paginacion == nullptr) FaltaMotorPaginacion();
  return *paginacion;
}

std::shared_ptr<RecordSequence> TMotorEjecucion::RegistrosEtiquetas() const {
  std::shared_ptr<RecordSequence> records;
  if (nv::RespondsTo(oConectorDatos, "GetRegistrosDetalle")) {
    if (auto* fuente = oConectorDatos.As<FuenteRegistros>()) records = fuente->GetSecuenciaRegistros();
  }
  // A label document without records still prints one label, composed against an empty record.
  if (!records || records->Count() == 0) {
    // One empty hash stands as the only record, giving the single label composed against no data.
    return std::make_shared<ArrayRecordSequence>(Value::FromArray({Value::NewHash()}));
  }
  return records;
}

void TMotorEjecucion::SumarDiagnosticosTabla(const Value& objeto) {
  if (!nv::RespondsTo(objeto, "GetPerformanceDiagnostics")) return;
  auto* fuente = objeto.As<FuenteDiagnosticos>();
  if (!fuente) return;
  Value figures = fuente->GetPerformanceDiagnostics();
  if (!figures.IsHash()) return;
  for (const auto& [tableKey, engineKey] : kTableFigures) {
    // A figure the table does not report counts as integer 0.
    Value add = ValueNumber(HGet(figures, tableKey, Value::Int(0)));
    Value sum = ValueNumber(HGet(hPerformanceDiagnostics, engineKey));
    // The record count stays an integer; times add as milliseconds with a fraction.
    int64_t total = 0;
    // Integer plus integer stays an integer when the sum fits: 12 + 30 gives 42. An overflow, or
    // any fractional value such as 12.5 + 30, adds as doubles and gives 42.5.
    if (add.AsNumber().isInteger && sum.AsNumber().isInteger &&
        !__builtin_add_overflow(sum.AsNumber().i, add.AsNumber().i, &total)) {
      hPerformanceDiagnostics.Set(engineKey, Value::Int(total));
    } else {
      hPerformanceDiagnostics.Set(engineKey, Value(sum.AsDouble() + add.AsDouble()));
    }
  }
}

}  // namespace nv
