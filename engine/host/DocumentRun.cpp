#include "host/DocumentRun.h"

#include <new>

#include "Accessors.h"
#include "JsonFile.h"
#include "data/DataFileRecords.h"
#include "data/RecordSequence.h"
#include "data/TConectorDatos.h"
#include "document/TPlantilla.h"
#include "formula/EngineFunctions.h"
#include "formula/PageKeyLog.h"
#include "formula/TEvaluadorFormulas.h"
#include "host/RunWiring.h"
#include "objects/TObjectBase.h"
#include "output/TDocumentoRenderizable.h"
#include "run/RunWarning.h"
#include "run/TContextoEjecucion.h"

namespace nv {

namespace {

// Calls visit on every text a value holds, at any depth.
template <typename Visit>
bool AnyText(const Value& value, const Visit& visit) {
  if (const std::string* text = value.StringRef()) return visit(*text);
  if (value.IsArray()) {
    for (const Value& item : value.AsArray()) {
      if (AnyText(item, visit)) return true;
    }
  } else if (value.IsHash()) {
    for (const auto& [key, item] : value.AsHash()) {
      if (AnyText(item, visit)) return true;
    }
  }
  return false;
}

bool ReadsAllDetailRecords(TPlantilla& plantilla) {
  const bool etiquetas = plantilla.IsLabelDocument().IsTrue();
  const Value objetos = plantilla.GetObjetos();
  if (!objetos.IsArray()) return false;
  for (const Value& objeto : objetos.AsArray()) {
    const auto* layout = objeto.As<TObjectBase>();
    if (layout != nullptr && layout->ReadsAllDetailRecords(etiquetas)) return true;
  }
  return false;
}

}  // namespace

// What one pass is given and what it notes.
struct DocumentRun::Pasada {
  PasadaPaginador paginador;
  /// The pages of each key found by the pass before; nil for none.
  Value paginasPorClave;
  /// Where the pass notes the keys asked for on each page.
  PageKeyLog* claves = nullptr;
  /// Progress callbacks are called; a pass that only counts pages keeps quiet.
  bool progreso = true;
};

DocumentRun::DocumentRun(const Value& plantilla, const Value& opciones, const Limites& limites)
    : plantilla_(plantilla.IsHash() ? plantilla : Value::NewHash()),
      opciones_(opciones.IsHash() ? opciones : Value::NewHash()),
      limites_(limites),
      conector_(TConectorDatos::New(Value(""))) {
  conector_->Create();
}

DocumentRun::~DocumentRun() {
  if (conectorPropio_) conector_->End();
}

DocumentRun& DocumentRun::SetConector(std::shared_ptr<TConectorDatos> conector) {
  if (!conector) return *this;
  if (conectorPropio_) conector_->End();
  conector_ = std::move(conector);
  conectorPropio_ = false;
  return *this;
}

DocumentRun& DocumentRun::SetDatos(const Value& datos) {
  datos_ = datos.IsHash() ? datos : Value::NewHash();
  rutaDatos_.clear();
  registros_.reset();
  return *this;
}

DocumentRun& DocumentRun::SetArchivoDatos(const std::string& ruta) {
  datos_ = Value();
  rutaDatos_ = ruta;
  registros_.reset();
  return *this;
}

DocumentRun& DocumentRun::SetRegistros(const Value& datos, std::shared_ptr<RecordSequence> registros) {
  datos_ = datos.IsHash() ? datos : Value::NewHash();
  rutaDatos_.clear();
  registros_ = std::move(registros);
  return *this;
}

bool DocumentRun::UsaTotalesDePagina(const Value& plantilla, const Value& opciones) {
  auto calls = [](const std::string& text) { return EngineFunctions::CallsPageTotals(text); };
  return AnyText(plantilla, calls) || AnyText(HGet(opciones, "hUserVars"), calls) ||
         AnyText(HGet(opciones, "hAcumVars"), calls);
}

bool DocumentRun::CargarDatos(TPlantilla& plantilla, Resultado& resultado) {
  if (!conectorPropio_) return true;
  if (registros_) {
    conector_->TomarRegistros(datos_, registros_);
    return true;
  }
  if (rutaDatos_.empty()) {
    conector_->hDatos = conector_->NormalizarDatosRuntime(datos_.IsHash() ? datos_ : Value::NewHash());
    return true;
  }
  if (!ReadsAllDetailRecords(plantilla)) {
    // A table that finds no records in the file looks for them elsewhere in the data, so a
    // report takes the file this way only when it holds some.
    const int64_t minimos = plantilla.IsLabelDocument().IsTrue() ? 0 : 1;
    if (conector_->TomarRegistrosDelArchivo(DataFileRecords::Open(rutaDatos_), rutaDatos_, minimos)) return true;
  }
  std::optional<Value> datos = ReadJsonObjectFile(rutaDatos_, resultado.cError);
  if (!datos) return false;
  conector_->hDatos = conector_->NormalizarDatosRuntime(*datos);
  return true;
}

Value DocumentRun::OpcionesDePasada(const Pasada& pasada) const {
  // The run adds its own keys (the record list, the base of each page) to a copy: the caller's
  // hash stays as it was given. Its values (callbacks, initial accumulators) are shared, not
  // copied, so that the caller sees the running accumulators, unless the pass is not the only one:
  // each pass then starts from the initial values as given.
  Value opciones(std::make_shared<Hash>(opciones_.AsHash()));
  if (!pasada.paginador.lConservarPaginas || pasada.paginador.nTotalPaginas > 0) {
    if (inicialesDados_.IsHash()) opciones.Set("hAcumuladoresIniciales", inicialesDados_.Clone());
  }
  if (pasada.paginador.nTotalPaginas > 0) {
    opciones.Set("nTotalPaginasRuntime", Value::Int(pasada.paginador.nTotalPaginas));
    opciones.Set("lTotalPaginasConocido", Value(true));
  }
  if (!pasada.paginasPorClave.IsNil()) opciones.Set("hPaginacionPorClaveRuntime", pasada.paginasPorClave);
  if (!pasada.progreso) opciones.Set("lProgressActive", Value(false));
  // Tables of a pass that only counts pages skip drawing their cells.
  if (!pasada.paginador.lConservarPaginas) opciones.Set("lRecuentoPaginasRuntime", Value(true));
  return opciones;
}

int64_t DocumentRun::CorrerPasada(const Pasada& pasada, Resultado& resultado) {
  const Value opciones = OpcionesDePasada(pasada);
  RunWiring wiring(plantilla_, conector_, opciones);
  wiring.Evaluador().SetPageKeyLog(pasada.claves);
  Value rendimiento;
  ResultadoPaginador paginado =
      TPaginadorInforme::Paginar(wiring.Motor(), wiring.Contexto(), limites_, rendimiento, pasada.paginador);
  wiring.Evaluador().SetPageKeyLog(nullptr);
  SumarRendimiento(resultado.rendimiento, rendimiento);
  // What the record source found wrong in its data (values that did not read as their column's
  // type) is told in every pass, so the pass that keeps its pages has it.
  if (const auto externos = conector_->GetRegistrosExternos()) {
    for (const std::string& aviso : externos->Warnings()) wiring.Contexto().AddAviso(Value(aviso));
  }
  if (const int64_t ilegibles = conector_->RegistrosIlegibles(); ilegibles > 0) {
    const std::string salen = wiring.Plantilla().IsLabelDocument().IsTrue() ? "sus etiquetas" : "sus lineas";
    const std::string detalle = std::to_string(ilegibles) + "; el fichero ha cambiado durante la lectura: " + salen;
    wiring.Contexto().AddAviso(Value(RunWarning::Text(RunWarning::kRecordUnreadable, detalle + " salen vacias",
                                                      {"", 0, conector_->PrimerRegistroIlegible()})));
  }
  // A pass on a copy of the caller's initial accumulators hands the values it ran to the caller's
  // hash, as a single pass working in it would have.
  const Value iniciales = HGet(opciones_, "hAcumuladoresIniciales");
  if (pasada.paginador.lConservarPaginas && iniciales.IsHash() &&
      !HGet(opciones, "hAcumuladoresIniciales").SameRef(iniciales)) {
    for (const auto& [clave, valor] : wiring.Contexto().hAcumuladores.AsHash()) iniciales.Set(clave, valor);
  }
  resultado.avisos = wiring.Contexto().GetAvisos();
  resultado.descartados = wiring.Contexto().GetDescartados();
  resultado.documento = paginado.documento.AsShared<TDocumentoRenderizable>();
  return paginado.lCancelado ? -1 : paginado.nPaginas;
}

DocumentRun::Resultado DocumentRun::EjecutarPasadas(Resultado resultado) {
  // The initial accumulator values as given, for every pass to start from.
  const Value iniciales = HGet(opciones_, "hAcumuladoresIniciales");
  inicialesDados_ = iniciales.IsHash() ? iniciales.Clone() : Value();
  bool etiquetas = false;
  {
    // The template as the data loading sees it: is it a label sheet, does it need every record.
    struct Sonda {
      std::shared_ptr<TPlantilla> plantilla = TPlantilla::New(Value(""));
      ~Sonda() { plantilla->End(); }
    } sonda;
    sonda.plantilla->SetData(plantilla_);
    sonda.plantilla->Create();
    etiquetas = sonda.plantilla->IsLabelDocument().IsTrue();
    if (!CargarDatos(*sonda.plantilla, resultado)) return resultado;
  }

  Pasada pasada;
  const bool totalDado = HGet(opciones_, "lTotalPaginasConocido").IsTrue() &&
                         HGet(opciones_, "nTotalPaginasRuntime").IsNumber();
  const bool claveDada = HGet(opciones_, "hPaginacionPorClaveRuntime").IsHash();
  if (totalDado) pasada.paginador.nTotalPaginas = std::max<int64_t>(1, ValueInt(HGet(opciones_, "nTotalPaginasRuntime")));
  if (etiquetas || totalDado || !UsaTotalesDePagina(plantilla_, opciones_)) {
    resultado.rendimiento.Set("nPasadas", Value::Int(1));
    CorrerPasada(pasada, resultado);
    return resultado;
  }

  // The first pass only counts the pages and notes the keys.
  PageKeyLog claves;
  pasada.paginador.lConservarPaginas = false;
  pasada.claves = claveDada ? nullptr : &claves;
  pasada.progreso = false;
  int64_t paginas = CorrerPasada(pasada, resultado);
  int pasadas = 1;
  for (int real = 1; paginas >= 0; ++real) {
    PageKeyLog vistas;
    pasada.paginador.lConservarPaginas = true;
    pasada.paginador.nTotalPaginas = std::max<int64_t>(1, paginas);
    if (!claveDada) pasada.paginasPorClave = claves.AsOption();
    pasada.claves = claveDada ? nullptr : &vistas;
    pasada.progreso = true;
    const int64_t halladas = CorrerPasada(pasada, resultado);
    ++pasadas;
    if (halladas < 0 || (halladas == paginas && vistas == claves)) break;
    if (real == kMaxPasadasReales) {
      resultado.avisos.Append(Value("El numero de paginas no se ha estabilizado tras " + std::to_string(pasadas) +
                                   " pasadas: el documento tiene " + std::to_string(halladas) +
                                   " paginas y sus textos cuentan " + std::to_string(paginas)));
      break;
    }
    // The layout moved: this document is set aside and the next pass takes what this one found.
    if (resultado.documento) resultado.documento->End();
    resultado.documento.reset();
    paginas = halladas;
    claves = std::move(vistas);
  }
  resultado.rendimiento.Set("nPasadas", Value::Int(pasadas));
  return resultado;
}

DocumentRun::Resultado DocumentRun::Ejecutar() {
  try {
    return EjecutarPasadas(Resultado());
  } catch (const std::bad_alloc&) {
    // Every piece of the run was ended on the way out, and every document with its spool files.
    Resultado fallo;
    fallo.cError = "out of memory while running the template";
    return fallo;
  }
}

}  // namespace nv
