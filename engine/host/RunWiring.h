#pragma once
// The pieces of one run of a template, wired in order and ended in reverse order however the run
// is left, an exception included: the template, the formula evaluator, the execution context
// and the composition, pagination and execution engines. The data connector is the caller's: a
// run reads it and leaves it as it was given.

#include <memory>

#include "data/TConectorDatos.h"
#include "document/TPlantilla.h"
#include "formula/TEvaluadorFormulas.h"
#include "run/TContextoEjecucion.h"
#include "run/TMotorComposicion.h"
#include "run/TMotorEjecucion.h"
#include "run/TMotorPaginacion.h"

#include "Value.h"

namespace nv {

class RunWiring {
 public:
  /// Builds the template from its hash and wires it to the connector under the options of the
  /// run, whose "hUserVars" and "hAcumVars" default to the template's (set in opciones).
  RunWiring(const Value& plantillaHash, const std::shared_ptr<TConectorDatos>& conector, const Value& opciones);
  RunWiring(const RunWiring&) = delete;
  RunWiring& operator=(const RunWiring&) = delete;

  TPlantilla& Plantilla() const { return *plantilla_.pieza; }
  TEvaluadorFormulas& Evaluador() const { return *evaluador_.pieza; }
  TContextoEjecucion& Contexto() const { return *contexto_.pieza; }
  TMotorEjecucion& Motor() const { return *motor_.pieza; }

 private:
  // A piece ended when its holder goes. Members are destroyed in the reverse order of their
  // declaration, also when the constructor throws half-way, so the pieces end in reverse order of
  // their wiring.
  template <typename T>
  struct Ended {
    std::shared_ptr<T> pieza;
    Ended() = default;
    Ended(const Ended&) = delete;
    Ended& operator=(const Ended&) = delete;
    ~Ended() {
      if (pieza) pieza->End();
    }
  };
  Ended<TPlantilla> plantilla_;
  Ended<TEvaluadorFormulas> evaluador_;
  Ended<TContextoEjecucion> contexto_;
  Ended<TMotorComposicion> composicion_;
  Ended<TMotorPaginacion> paginacion_;
  Ended<TMotorEjecucion> motor_;
};

}  // namespace nv
