#pragma once
// What the composition engine asks of an execution context: somewhere to leave a warning.
// TContextoEjecucion implements it.

#include <string>

#include "Value.h"

namespace nv {

class ReceptorAvisos {
 public:
  virtual ~ReceptorAvisos() = default;
  /// Appends a warning text; returns nil.
  virtual Value AddAviso(const Value& aviso) = 0;
  /// Notes the id of the object being composed, so that a warning raised inside it (a formula's,
  /// say) names it; returns the id noted before. Does nothing by default.
  virtual std::string EntrarObjeto(std::string id) { return id; }
};

}  // namespace nv
