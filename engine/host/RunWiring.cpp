/*
 * Builds one run's pieces in wiring order, each held in an Ended holder as soon as it exists, so
 * that a throw part-way still ends what was built. The engine comes last, being given all the
 * others.
 */
#include "host/RunWiring.h"

namespace nv {

RunWiring::RunWiring(const Value& plantillaHash, const std::shared_ptr<TConectorDatos>& conector,
                     const Value& opciones) {
  plantilla_.pieza = TPlantilla::New(Value(""));
  TPlantilla& plantilla = *plantilla_.pieza;
  plantilla.SetData(plantillaHash.IsHash() ? plantillaHash : Value::NewHash());
  plantilla.Create();
  // Set writes into the hash opciones shares. DocumentRun passes a fresh copy per pass, so these
  // defaults stay in that pass's options.
  if (!opciones.Has("hUserVars")) opciones.Set("hUserVars", plantilla.GetUserVars());
  if (!opciones.Has("hAcumVars")) opciones.Set("hAcumVars", plantilla.GetAcumVars());
  evaluador_.pieza = TEvaluadorFormulas::New();
  evaluador_.pieza->Create();
  contexto_.pieza = TContextoEjecucion::New(Value(conector), Value(evaluador_.pieza), opciones);
  contexto_.pieza->Create();
  composicion_.pieza = TMotorComposicion::New(Value::NewHash());
  composicion_.pieza->Create();
  paginacion_.pieza = TMotorPaginacion::New();
  paginacion_.pieza->Create();
  // Built last: it takes the template, connector, both engines and the context.
  motor_.pieza = TMotorEjecucion::New(Value(plantilla_.pieza), Value(conector), Value(composicion_.pieza),
                                      Value(paginacion_.pieza), Value(contexto_.pieza));
  motor_.pieza->Create();
}

}  // namespace nv
