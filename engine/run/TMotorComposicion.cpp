/*
 * Turns layout objects into render objects and holds an options hash and a created flag, which
 * Init, SetOpciones and End reset. Componer first checks that an object answers
 * GenerarRenderizable, and only then casts it. A composable object generates its result while the
 * context's warning receiver, if there is one, points at it. Any other object adds a
 * missing-method warning and yields nil. AgregarRenderizables merges each result into the run's
 * list.
 */
#include "run/TMotorComposicion.h"

namespace nv {

std::shared_ptr<TMotorComposicion> TMotorComposicion::New(const Value& opciones) {
  auto engine = std::make_shared<TMotorComposicion>();
  engine->Init(opciones);
  return engine;
}

bool TMotorComposicion::RespondsTo(std::string_view name) const {
  return NameIn(name, {"New", "Init", "Create", "End", "SetOpciones", "Componer", "hOpciones", "lCreated"}) ||
         Object::RespondsTo(name);
}

std::shared_ptr<TMotorComposicion> TMotorComposicion::Init(const Value& opciones) {
  hOpciones = opciones.IsHash() ? opciones : Value::NewHash();
  lCreated = false;
  return std::static_pointer_cast<TMotorComposicion>(shared_from_this());
}

std::shared_ptr<TMotorComposicion> TMotorComposicion::Create() {
  lCreated = true;
  return std::static_pointer_cast<TMotorComposicion>(shared_from_this());
}

Value TMotorComposicion::End() {
  hOpciones = Value::NewHash();
  lCreated = false;
  return Value();
}

std::shared_ptr<TMotorComposicion> TMotorComposicion::SetOpciones(const Value& opciones) {
  hOpciones = opciones.IsHash() ? opciones : Value::NewHash();
  return std::static_pointer_cast<TMotorComposicion>(shared_from_this());
}

ObjetoComponible* TMotorComposicion::Componible(const Value& objeto) {
  if (!nv::RespondsTo(objeto, "GenerarRenderizable")) return nullptr;
  return objeto.As<ObjetoComponible>();
}

Value TMotorComposicion::Componer(const Value& objeto, const Value& contexto) {
  return Componer(Componible(objeto), contexto);
}

Value TMotorComposicion::Componer(ObjetoComponible* componible, const Value& contexto) {
  if (componible != nullptr) {
    auto* avisos = contexto.As<ReceptorAvisos>();
    if (avisos == nullptr) return componible->GenerarRenderizable(contexto);
    // EntrarObjeto returns the object entered before this one; restoring it afterwards makes later
    // warnings belong to that earlier object again.
    const std::string antes = avisos->EntrarObjeto(componible->IdComponible());
    Value resultado = componible->GenerarRenderizable(contexto);
    avisos->EntrarObjeto(antes);
    return resultado;
  }
  AgregarAvisoContexto(contexto, Value(kAvisoSinMetodo));
  return Value();
}

void TMotorComposicion::AgregarRenderizables(const Value& list, const Value& resultado) {
  if (resultado.IsNil()) return;
  // An array of render hashes is spliced in item by item, so two hashes with "tipo" add two
  // entries; a single hash or a failing array is appended as one value.
  if (EsListaRenderizables(resultado)) {
    const Array& items = resultado.AsArray();
    list.AsArray().insert(list.AsArray().end(), items.begin(), items.end());
    return;
  }
  list.Append(resultado);
}

bool TMotorComposicion::EsListaRenderizables(const Value& value) {
  // An empty array does not count as a render list, so it is appended as one value instead of
  // adding nothing.
  if (!value.IsArray() || value.Len() == 0) return false;
  for (const Value& item : value.AsArray()) {
    if (!item.IsHash() || !item.Has("tipo")) return false;
  }
  return true;
}

void AgregarAvisoContexto(const Value& contexto, const Value& aviso) {
  if (!nv::RespondsTo(contexto, "AddAviso")) return;
  if (auto* receptor = contexto.As<ReceptorAvisos>()) receptor->AddAviso(aviso);
}

}  // namespace nv
