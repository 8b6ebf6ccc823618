/*
 * Tests the runtime context that joins a data connector, or any source answering GetVariables and
 * GetData, to a formula evaluator. The helpers build hashes, variable definitions and detail
 * records. Harness creates the connector, the evaluator and the context, and creates the context
 * itself only on the first Ctx(), so data can be sent before that. Most tests drive the context
 * the way a table engine does: set the page state, push a detail record, evaluate or accumulate,
 * then pop. They check variable merging and caching, accumulators, continuations, warnings,
 * progress callbacks and the RunWarning and Occurrences text.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "Accessors.h"
#include "Json.h"
#include "Occurrences.h"
#include "Runtime.h"
#include "data/TConectorDatosReg.h"
#include "run/FuenteVariables.h"
#include "run/RunWarning.h"
#include "run/TContextoEjecucion.h"
#include "formula/TEvaluadorFormulas.h"
#include "Value.h"
#include "layout_test_support.h"

using nv::testing_support::KeyValueLines;

using namespace nv;

namespace {

// Wraps values in an array Value; the tests use it for definition lists and for the rows of data
// sent to the connector.
Value List(std::initializer_list<Value> values) { return Value::FromArray(Array(values)); }

// Keys are set in the order given, and several tests depend on that order because they compare key
// sequences after a merge.
Value H(std::initializer_list<std::pair<const char*, Value>> entries) {
  Value h = Value::NewHash();
  for (const auto& [k, v] : entries) h.Set(k, v);
  return h;
}

// The tests show that the variable key is group and name joined by a dot, so Def("DATOS", "X")
// becomes "DATOS.X"; the type defaults to "texto".
Value Def(const char* group, const char* name, const char* type = "texto") {
  return H({{"grupo", Value(group)}, {"nombre", Value(name)}, {"tipo", Value(type)}});
}

// Text and Num turn any Value into a string or a double for comparison, so numeric results can be
// checked whatever their stored kind.
std::string Text(const Value& v) { return ValorAString(v); }
double Num(const Value& v) { return ValueDouble(v); }

// A connector, an evaluator and a context over them, ended in reverse order.
struct Harness {
  // The connector is built and created as soon as the field is initialised, before the constructor
  // body runs.
  std::shared_ptr<TConectorDatosReg> connector = TConectorDatosReg::New();
  std::shared_ptr<TEvaluadorFormulas> evaluator;
  std::shared_ptr<TContextoEjecucion> context;

  // The context is only built here, not created, so a test can send variables to the connector
  // before Ctx() creates the context over them.
  explicit Harness(const Value& options = Value::NewHash()) {
    connector->Create();
    evaluator = TEvaluadorFormulas::New();
    evaluator->Create();
    context = TContextoEjecucion::New(Value(connector), Value(evaluator), options);
  }
  // Ends the objects in the reverse order of their creation, so the context is ended before the
  // evaluator and connector it uses.
  ~Harness() {
    context->End();
    evaluator->End();
    connector->End();
  }
  // Each pair adds one definition and one value in the same position, so the connector receives a
  // single data row with one column per variable.
  void Vars(std::initializer_list<std::pair<Value, Value>> defsAndValues) {
    Value defs = Value::NewArray();
    Value row = Value::NewArray();
    for (const auto& [def, value] : defsAndValues) {
      defs.Append(def);
      row.Append(value);
    }
    connector->SendDataVar(defs, List({row}));
  }
  // Creates only on the first call; calling Create again would start over and clear warnings and
  // discards, as the warnings test shows.
  TContextoEjecucion& Ctx() {
    if (!context->lCreated) context->Create();
    return *context;
  }
};

// Records with DETALLE.TIPO and DETALLE.IMPORTE.
Value Records(std::initializer_list<std::pair<const char*, int>> rows) {
  // Each record is a hash holding one type and one amount, the two fields the conditional
  // accumulator tests read.
  Value records = Value::NewArray();
  for (const auto& [tipo, importe] : rows) {
    records.Append(H({{"DETALLE.TIPO", Value(tipo)}, {"DETALLE.IMPORTE", Value(importe)}}));
  }
  return records;
}

// Adds every record the way a table does: push, accumulate, pop.
void AccumulateAll(TContextoEjecucion& ctx, const Value& records, std::vector<std::string>* seen = nullptr,
                   const char* watched = nullptr) {
  // Indices passed to the context are zero-based, while Item is one-based, hence the +1; the total
  // is the record count.
  const int64_t total = static_cast<int64_t>(records.Len());
  for (int64_t i = 0; i < total; ++i) {
    ctx.PushRegistroDetalle(records.Item(static_cast<size_t>(i) + 1), Value(i), Value(total));
    // The watched formula is read before AcumularDetalle, so it shows the running value before the
    // current record is added.
    if (seen != nullptr) seen->push_back(Text(ctx.EvaluarFormula(Value(watched))));
    ctx.AcumularDetalle();
    ctx.PopRegistroDetalle();
  }
}

// A source of variables and data that is not a connector class.
class FuenteVariablesDoble : public Object, public FuenteVariables {
 public:
  // Hashes returned as they are by GetVariables and GetData, so a test can check that the context
  // hands back the very same hash.
  Value variables = Value::NewHash();
  Value datos = Value::NewHash();
  // When false, the double stops answering for the two messages and only Object's own answers are
  // left.
  bool responde = true;
  // Answers for GetVariables and GetData only while responde is true; any other name is passed to
  // Object.
  bool RespondsTo(std::string_view name) const override {
    return (responde && NameIn(name, {"GetVariables", "GetData"})) || Object::RespondsTo(name);
  }
  Value GetVariables() override { return variables; }
  Value GetData() override { return datos; }
};

}  // namespace

// Create needs both a connector and an evaluator, and End releases them again.
TEST(Context, CreateNeedsConnectorAndEvaluator) {
  auto evaluator = TEvaluadorFormulas::New();
  auto connector = TConectorDatosReg::New();
  // A nil connector makes Create return nullptr; the next line checks the same for a nil
  // evaluator.
  EXPECT_EQ(TContextoEjecucion::New(Value(), Value(evaluator), Value())->Create(), nullptr);
  EXPECT_EQ(TContextoEjecucion::New(Value(connector), Value(), Value())->Create(), nullptr);
  // A string in place of options is replaced by an empty hash, as GetOpciones shows before Create
  // runs.
  auto context = TContextoEjecucion::New(Value(connector), Value(evaluator), Value("not options"));
  EXPECT_FALSE(context->lCreated);
  EXPECT_TRUE(context->GetOpciones().IsHash());
  ASSERT_NE(context->Create(), nullptr);
  EXPECT_TRUE(context->lCreated);
  // The options hash is shared with the evaluator by reference.
  EXPECT_TRUE(evaluator->hOpciones.SameRef(context->GetOpciones()));
  // After End the context reports itself not created and holds neither the connector nor the
  // evaluator.
  context->End();
  EXPECT_FALSE(context->lCreated);
  EXPECT_TRUE(context->oConectorDatos.IsNil());
  EXPECT_TRUE(context->oEvaluador.IsNil());
}

// Option values of the wrong type are ignored: the string "3" leaves the page at 1, while the
// integer 7 for the total is taken.
TEST(Context, OptionsOfTheWrongKindCountAsAbsent) {
  Value initial = H({{"SUM.Total", Value(100)}});
  Value options = H({{"nPaginaActualRuntime", Value("3")},
                     {"nTotalPaginasRuntime", Value(7)},
                     {"hAcumuladoresIniciales", initial},
                     {"hContinuacionesTabla", H({{"T1", H({{"nRegistro", Value(4)}, {"nLinea", Value(1)}})}})},
                     {"modoEjecucion", Value(1)}});
  Harness run(options);
  TContextoEjecucion& ctx = run.Ctx();
  EXPECT_EQ(ctx.nPaginaActual, 1);
  EXPECT_EQ(ctx.nTotalPaginas, 7);
  // Initial accumulators are the host's own hash; continuations are a copy.
  EXPECT_TRUE(ctx.GetAcumuladores().SameRef(initial));
  EXPECT_FALSE(ctx.hContinuacionesTabla.SameRef(options["hContinuacionesTabla"]));
  EXPECT_EQ(ValueInt(ctx.GetContinuacionTabla(Value("T1"))["nRegistro"]), 4);
  EXPECT_EQ(Text(ctx.GetModoEjecucion()), "real");

  // A zero page becomes 1 and a nil total becomes 1.
  ctx.SetEstadoPagina(Value(0), Value());
  EXPECT_EQ(ctx.nPaginaActual, 1);
  EXPECT_EQ(ctx.nTotalPaginas, 1);
  // 2.9 gives page 2 and a negative total gives 1, so a page number keeps its whole part and a
  // total below 1 is raised to 1.
  ctx.SetEstadoPagina(Value(2.9), Value(-4));
  EXPECT_EQ(ctx.nPaginaActual, 2);
  EXPECT_EQ(ctx.nTotalPaginas, 1);
}

// With a string in place of the evaluator, Create still succeeds and each evaluation falls back to
// a harmless default.
TEST(Context, WithoutEvaluatorEverythingDegrades) {
  auto connector = TConectorDatosReg::New();
  connector->SendDataVar(List({Def("DATOS", "X")}), List({List({"x"})}));
  auto context = TContextoEjecucion::New(Value(connector), Value("no evaluator"), Value());
  ASSERT_NE(context->Create(), nullptr);
  // The formula text itself comes back unevaluated, both as a formula and as a text.
  EXPECT_EQ(Text(context->EvaluarFormula(Value("DATOS.X"))), "DATOS.X");
  EXPECT_EQ(Text(context->EvaluarTexto(Value("DATOS.X"))), "DATOS.X");
  // Even ".F." counts as met, so nothing is hidden when no evaluator is present.
  EXPECT_TRUE(context->CumpleCondicion(Value(".F.")).AsBool());
  Value state = context->EvaluarFormulaConEstado(Value("DATOS.NO"));
  EXPECT_EQ(Text(state["valor"]), "DATOS.NO");
  EXPECT_FALSE(state["lError"].AsBool());
  // The stateful condition is visible with an empty motive and, like the formula above, adds no
  // warning.
  Value condition = context->EvaluarCondicionConEstado(Value(".F."), H({{"lLastPageDisponible", Value(false)}}));
  EXPECT_TRUE(condition["lVisible"].AsBool());
  EXPECT_EQ(Text(condition["cMotivo"]), "");
  EXPECT_TRUE(context->CompilarPlanFormula(Value("'a'")).IsNil());
  EXPECT_EQ(context->GetAvisos().Len(), 0u);
  // The variables still come from the connector.
  EXPECT_EQ(Text(HGet(context->GetVariables(), "DATOS.X")), "x");

  // Without connector the variables and the data are empty.
  context->SetConectorDatos(Value());
  // The shared SetConectorDatos above dropped the connector, so both variables and data read as
  // empty hashes.
  EXPECT_EQ(context->GetVariables().Len(), 0u);
  EXPECT_EQ(context->GetData().Len(), 0u);
  context->End();
}

// The double implements FuenteVariables without being a connector class; the context uses it
// through the two messages it answers.
TEST(Context, VariablesAndDataComeFromAnySourceThatOffersThem) {
  auto source = std::make_shared<FuenteVariablesDoble>();
  source->variables = H({{"DATOS.X", Value("x")}});
  source->datos = H({{"clave", Value(1)}});
  auto evaluator = TEvaluadorFormulas::New();
  evaluator->Create();
  auto context = TContextoEjecucion::New(Value(source), Value(evaluator), Value());
  ASSERT_NE(context->Create(), nullptr);
  EXPECT_EQ(Text(context->EvaluarFormula(Value("DATOS.X"))), "x");
  // GetData hands back the source's own hash, not a copy.
  EXPECT_TRUE(context->GetData().SameRef(source->datos));

  // A source that does not respond to the messages is not asked.
  source->responde = false;
  // Setting the same source again makes the context read it anew, and now the source declines to
  // answer.
  context->SetConectorDatos(Value(source));
  EXPECT_EQ(context->GetVariables().Len(), 0u);
  EXPECT_EQ(context->GetData().Len(), 0u);
  context->End();
  evaluator->End();
}

// The merged variable set is built once and reused until a change invalidates it.
TEST(Context, VariableSetIsCachedUntilInvalidated) {
  Harness run;
  run.Vars({{Def("DATOS", "CLIENTE"), Value("Dulces Orbanel")}});
  TContextoEjecucion& ctx = run.Ctx();
  Value vars = ctx.GetVariables();
  EXPECT_EQ(Text(HGet(vars, "DATOS.CLIENTE")), "Dulces Orbanel");
  // A second call gives the same hash reference, which shows the set is cached.
  EXPECT_TRUE(ctx.GetVariables().SameRef(vars));
  // GetData is passed through to the connector, again as the same reference.
  EXPECT_TRUE(ctx.GetData().SameRef(run.connector->GetData()));

  // Pushing a frame invalidates the cache, so the next GetVariables builds a new hash.
  ctx.PushVariablesLocales(H({{"datos.cliente", Value("otro")}}));
  Value withFrame = ctx.GetVariables();
  EXPECT_FALSE(withFrame.SameRef(vars));
  // A lower-case frame replaces the connector variable; its spelling wins.
  EXPECT_FALSE(withFrame.Has("DATOS.CLIENTE"));
  EXPECT_EQ(Text(HGet(withFrame, "datos.cliente")), "otro");

  // Popping the frame brings the connector's value back under its original upper-case key.
  ctx.PopVariablesLocales();
  Value after = ctx.GetVariables();
  EXPECT_EQ(Text(HGet(after, "DATOS.CLIENTE")), "Dulces Orbanel");
  // Popping an empty stack changes nothing, not even the cache.
  ctx.PopVariablesLocales();
  EXPECT_TRUE(ctx.GetVariables().SameRef(after));
  // Marking a consumed record rebuilds the set even though the stack is unchanged.
  ctx.MarcarRegistroDetalleConsumido(Value(0));
  EXPECT_FALSE(ctx.GetVariables().SameRef(after));
}

// Each hAcumVars-style entry in hUserVars yields two variables: "VAR.<name>" with the formula text
// and "<name>" with its evaluated value.
TEST(Context, UserVariablesAppearAsFormulaTextAndEvaluatedValue) {
  Value options = H({{"hUserVars", H({{"Total", H({{"formula", Value("DATOS.IMPORTE * 2")}, {"tipo", Value("N")}})},
                                      {"Doble", H({{"formula", Value("Total * 2")}})},
                                      {"Vacia", H({{"formula", Value("  ")}})},
                                      {"NoHash", Value("DATOS.IMPORTE")}})}});
  Harness run(options);
  run.Vars({{Def("DATOS", "IMPORTE", "N"), Value(21)}});
  TContextoEjecucion& ctx = run.Ctx();
  Value vars = ctx.GetVariables();
  // With DATOS.IMPORTE at 21, Total is 21 * 2 = 42.
  EXPECT_EQ(Text(HGet(vars, "VAR.Total")), "DATOS.IMPORTE * 2");
  EXPECT_EQ(Num(HGet(vars, "Total")), 42);
  // A user variable can use the ones defined before it.
  EXPECT_EQ(Num(HGet(vars, "Doble")), 84);
  // A blank formula still yields an entry, whose value reads as empty text rather than the
  // "absent" default.
  EXPECT_EQ(Text(HGet(vars, "Vacia", Value("absent"))), "");
  // An entry that is not a hash is skipped entirely, in both its plain and its VAR. forms.
  EXPECT_FALSE(vars.Has("NoHash"));
  EXPECT_FALSE(vars.Has("VAR.NoHash"));
  // User variables can be read by formulas: 42 + 1 = 43.
  EXPECT_EQ(Num(ctx.EvaluarFormula(Value("Total + 1"))), 43);

  // A data variable or a frame of the same bare name keeps its value.
  Harness shadowed(options);
  shadowed.Vars({{Def("DATOS", "IMPORTE", "N"), Value(21)}});
  TContextoEjecucion& ctx2 = shadowed.Ctx();
  // The frame's value for the bare name replaces the computed 42, while the formula text under
  // VAR.Total stays.
  ctx2.PushVariablesLocales(H({{"Total", Value("del marco")}}));
  EXPECT_EQ(Text(HGet(ctx2.GetVariables(), "Total")), "del marco");
  EXPECT_EQ(Text(HGet(ctx2.GetVariables(), "VAR.Total")), "DATOS.IMPORTE * 2");
}

// Checks how failures surface: as a state hash from the ConEstado calls and as entries in the
// warning list.
TEST(Context, FormulasWithFailureStateAndWarnings) {
  Harness run;
  run.Vars({{Def("OMEMQUERY", "cifc"), Value("")}, {Def("DATOS", "CLIENTE"), Value("X")}});
  TContextoEjecucion& ctx = run.Ctx();
  // An empty data value evaluates to an empty string, not to an error, so empty() holds for it.
  EXPECT_EQ(Text(ctx.EvaluarFormula(Value("OMEMQUERY.cifc"))), "");
  EXPECT_TRUE(ctx.CumpleCondicion(Value("empty(OMEMQUERY.cifc)")).AsBool());
  EXPECT_FALSE(ctx.CumpleCondicion(Value("not empty(OMEMQUERY.cifc)")).AsBool());

  // An unknown variable sets lError and cError, and adds one warning built as "Error de formula:
  // <formula> -> <error>".
  Value failed = ctx.EvaluarFormulaConEstado(Value("DATOS.NO_EXISTE"));
  EXPECT_TRUE(failed["lError"].AsBool());
  EXPECT_EQ(Text(failed["cError"]), "[Variable no encontrada: DATOS.NO_EXISTE]");
  ASSERT_EQ(ctx.GetAvisos().Len(), 1u);
  EXPECT_EQ(Text(ctx.GetAvisos().Item(1)), "Error de formula: DATOS.NO_EXISTE -> [Variable no encontrada: DATOS.NO_EXISTE]");

  // A literal string that looks like an error marker is not a failure; the failure comes from the
  // evaluation itself, not from the result text.
  Value literal = ctx.EvaluarFormulaConEstado(Value("\"[ERROR literal del usuario]\""));
  EXPECT_FALSE(literal["lError"].AsBool());
  EXPECT_EQ(Text(literal["valor"]), "[ERROR literal del usuario]");
  EXPECT_EQ(Text(literal["cError"]), "");
  // An earlier failure does not leak into the next formula.
  Value good = ctx.EvaluarFormulaConEstado(Value("DATOS.CLIENTE"));
  EXPECT_FALSE(good["lError"].AsBool());
  // The successful evaluation adds no warning, so the count stays at 1.
  EXPECT_EQ(ctx.GetAvisos().Len(), 1u);

  // A compiled plan evaluates like its formula.
  Value plan = ctx.CompilarPlanFormula(Value("DATOS.CLIENTE"));
  ASSERT_TRUE(plan.IsHash());
  EXPECT_EQ(Text(ctx.EvaluarPlanFormula(plan, Value("DATOS.CLIENTE"))), "X");
  // A failing plan behaves like a failing formula and adds a second warning.
  Value planned = ctx.EvaluarPlanFormulaConEstado(ctx.CompilarPlanFormula(Value("DATOS.NADA")), Value("DATOS.NADA"));
  EXPECT_TRUE(planned["lError"].AsBool());
  EXPECT_EQ(ctx.GetAvisos().Len(), 2u);
}

// A condition whose evaluation fails is hidden even when its .OR. with .T. would make it true.
TEST(Context, ErroringConditionIsInvalidAndOverrideIsRestored) {
  Harness run;
  TContextoEjecucion& ctx = run.Ctx();
  Value result = ctx.EvaluarCondicionConEstado(Value("DATOS.NO_EXISTE .OR. .T."));
  EXPECT_FALSE(result["lVisible"].AsBool());
  EXPECT_EQ(Text(result["cMotivo"]), "condicion no valida");
  EXPECT_TRUE(result["lError"].AsBool());
  EXPECT_EQ(Text(result["cError"]), "[Variable no encontrada: DATOS.NO_EXISTE]");
  // CumpleCondicionConEstado gives the same answer as a plain false.
  EXPECT_FALSE(ctx.CumpleCondicionConEstado(Value("DATOS.NO_EXISTE .OR. .T.")).AsBool());
  // Conditions add no warning themselves.
  EXPECT_EQ(ctx.GetAvisos().Len(), 0u);

  // A false condition is hidden without being an error, while a true one is visible.
  Value falsa = ctx.EvaluarCondicion(Value("1 > 2"));
  EXPECT_FALSE(falsa["lVisible"].AsBool());
  EXPECT_FALSE(falsa["lError"].AsBool());
  EXPECT_TRUE(ctx.EvaluarCondicion(Value("2 > 1"))["lVisible"].AsBool());

  // On page 3 of 3, LastPage() holds in a plain evaluation.
  ctx.SetEstadoPagina(Value(3), Value(3));
  EXPECT_TRUE(ctx.CumpleCondicion(Value("LastPage()")).AsBool());
  // With lLastPageDisponible false, LastPage() is judged false for this call only, as a hidden
  // result and not as an error.
  Value judged = ctx.EvaluarCondicionConEstado(Value("LastPage()"), H({{"lLastPageDisponible", Value(false)}}));
  EXPECT_FALSE(judged["lVisible"].AsBool());
  EXPECT_FALSE(judged["lError"].AsBool());
  // The next plain evaluation sees the base state again.
  EXPECT_TRUE(ctx.CumpleCondicion(Value("LastPage()")).AsBool());
  // After the overridden call the evaluator's state is marked in step with the context again, and
  // Page() still reads 3.
  EXPECT_TRUE(ctx.lEvaluatorStateSynchronized);
  EXPECT_EQ(Num(ctx.EvaluarFormula(Value("Page()"))), 3);
}

// Record index and total describe only the latest push and are not restored on pop, while the
// record frames themselves do stack.
TEST(Context, RecordStateIsNotAStack) {
  Harness run;
  TContextoEjecucion& ctx = run.Ctx();
  Value a = H({{"DETALLE.NOMBRE", Value("A")}});
  Value b = H({{"DETALLE.NOMBRE", Value("B")}});
  // Record a is pushed with b as the next record, which is stored by reference.
  ctx.PushRegistroDetalle(a, Value(0), Value(2), Value(), b);
  EXPECT_EQ(ctx.nIndiceRegistro, 0);
  EXPECT_TRUE(ctx.hRegistroSiguiente.SameRef(b));
  // A next record that is not a hash is replaced by an empty hash.
  ctx.PushRegistroDetalle(b, Value(1), Value(2), a, Value("x"));
  EXPECT_EQ(ctx.nIndiceRegistro, 1);
  EXPECT_EQ(ctx.hRegistroSiguiente.Len(), 0u);
  EXPECT_EQ(Text(HGet(ctx.GetVariables(), "DETALLE.NOMBRE")), "B");
  // Popping resets index and total to -1 and 0 and marks the evaluator out of step, yet a's frame
  // is still on the variable stack, so DETALLE.NOMBRE reads "A".
  ctx.PopRegistroDetalle();
  EXPECT_EQ(ctx.nIndiceRegistro, -1);
  EXPECT_EQ(ctx.nTotalRegistros, 0);
  EXPECT_FALSE(ctx.lEvaluatorStateSynchronized);
  ASSERT_EQ(ctx.aVariablesLocales.Len(), 1u);
  EXPECT_TRUE(ctx.aVariablesLocales.Item(1).SameRef(a));
  EXPECT_EQ(Text(HGet(ctx.GetVariables(), "DETALLE.NOMBRE")), "A");

  // The evaluator receives the record state when a record is pushed.
  ctx.PushRegistroDetalle(a, Value(-5), Value(3));
  EXPECT_EQ(ctx.nIndiceRegistro, 0);
  EXPECT_EQ(ValueInt(run.evaluator->hEstadoEjecucion["nIndiceRegistro"]), 0);
  EXPECT_EQ(ValueInt(run.evaluator->hEstadoEjecucion["nTotalRegistros"]), 3);
  EXPECT_TRUE(ctx.lEvaluatorStateSynchronized);
}

// aDataVarChangesRuntime lists data variable overrides, each applying from its nIndiceDetalle on;
// entries that are not hashes are skipped.
TEST(Context, RuntimeDataVariableChangesFollowTheRecord) {
  Value changes = List({H({{"nIndiceDetalle", Value(0)}, {"hVariables", H({{"DATOS.X", Value(1)}})}}),
                        Value("skipped"),
                        H({{"nIndiceDetalle", Value(2)}, {"hVariables", H({{"DATOS.X", Value(2)}})}})});
  Harness run(H({{"aDataVarChangesRuntime", changes}}));
  run.Vars({{Def("DATOS", "X"), Value("original")}, {Def("DATOS", "Y"), Value("y")}});
  TContextoEjecucion& ctx = run.Ctx();
  // Pushes an empty record at the given index out of 5 and reads DATOS.X while that record is
  // current.
  auto at = [&ctx](int index) {
    ctx.PushRegistroDetalle(Value::NewHash(), Value(index), Value(5));
    std::string x = Text(HGet(ctx.GetVariables(), "DATOS.X"));
    ctx.PopRegistroDetalle();
    return x;
  };
  EXPECT_EQ(at(0), "1");
  // Index 1 still sees the change made at index 0.
  EXPECT_EQ(at(1), "1");
  // The cursor has moved past the first two list entries, the index-0 change and the skipped
  // string, and stopped at the index-2 change.
  EXPECT_EQ(ctx.nDataVarChangeCursor, 2);
  EXPECT_EQ(at(2), "2");
  EXPECT_EQ(at(3), "2");
  // Going back to index 1 gives "1" again, so moving backwards is handled too, and the list is
  // marked ordered.
  EXPECT_EQ(at(1), "1");
  EXPECT_TRUE(ctx.lDataVarChangesOrdered.AsBool());
  // A variable that no change names keeps its connector value.
  EXPECT_EQ(Text(HGet(ctx.GetVariables(), "DATOS.Y")), "y");

  // An unordered list is rebuilt for every record; the latest applicable change wins.
  Value unordered = List({H({{"nIndiceDetalle", Value(2)}, {"hVariables", H({{"DATOS.X", Value("b")}})}}),
                          H({{"nIndiceDetalle", Value(1)}, {"hVariables", H({{"DATOS.X", Value("a")}})}})});
  ctx.GetOpciones().Set("aDataVarChangesRuntime", unordered);
  // For index 0 no change applies yet, so the connector's "original" shows.
  EXPECT_EQ(at(0), "original");
  EXPECT_FALSE(ctx.lDataVarChangesOrdered.AsBool());
  EXPECT_EQ(at(1), "a");
  // At index 2 both entries apply, and the one listed later, from index 1 with "a", wins over the
  // one from index 2.
  ctx.PushRegistroDetalle(Value::NewHash(), Value(2), Value(5));
  Value vars = ctx.GetVariables();
  // The later change in list order wins.
  EXPECT_EQ(Text(HGet(vars, "DATOS.X")), "a");
  ctx.PopRegistroDetalle();

  // Without a current record the consumed record, then "nRegistroBase", selects the changes.
  ctx.GetOpciones().Set("aDataVarChangesRuntime", changes);
  // The options were changed directly, so InvalidarVariables is needed; with no current record
  // nRegistroBase 2 selects the index-2 change.
  ctx.GetOpciones().Set("nRegistroBase", Value(2));
  ctx.InvalidarVariables();
  EXPECT_EQ(Text(HGet(ctx.GetVariables(), "DATOS.X")), "2");
  // A consumed record takes precedence over nRegistroBase: record 1 gives the change made at index
  // 0.
  ctx.MarcarRegistroDetalleConsumido(Value(1));
  EXPECT_EQ(Text(HGet(ctx.GetVariables(), "DATOS.X")), "1");
}

// The consumed count is the highest consumed record minus nRegistroBase plus one, or 0 while
// nothing is consumed.
TEST(Context, ConsumedRecordsAndTableContinuations) {
  Harness run(H({{"nRegistroBase", Value(10)}}));
  TContextoEjecucion& ctx = run.Ctx();
  EXPECT_EQ(ValueInt(ctx.GetRegistrosDetalleConsumidosRuntime()), 0);
  ctx.MarcarRegistroDetalleConsumido(Value(12));
  ctx.MarcarRegistroDetalleConsumido(Value(11));
  // Marking 11 after 12 keeps 12, so the highest record wins; 12 - 10 + 1 = 3.
  EXPECT_EQ(ctx.nUltimoRegistroConsumido, 12);
  EXPECT_EQ(ValueInt(ctx.GetRegistrosDetalleConsumidosRuntime()), 3);
  // Record 5 lies below the highest, so the count stays 3.
  ctx.MarcarRegistroDetalleConsumido(Value(5));
  EXPECT_EQ(ValueInt(ctx.GetRegistrosDetalleConsumidosRuntime()), 3);

  ctx.SetContinuacionTabla(Value("T1"), Value(-3), Value(2.7));
  Value stored = ctx.GetContinuacionTabla(Value("T1"));
  EXPECT_EQ(ValueInt(stored["nRegistro"]), 0);
  EXPECT_EQ(ValueInt(stored["nLinea"]), 2);
  // GetContinuacionesTabla returns a copy; removing T1 from it leaves the stored entry with its
  // two fields.
  Value all = ctx.GetContinuacionesTabla();
  all.Remove("T1");
  EXPECT_EQ(ctx.GetContinuacionTabla(Value("T1")).Len(), 2u);
  // An entry that is not a hash reads as an empty hash.
  ctx.hContinuacionesTabla.Set("T2", Value("not a hash"));
  EXPECT_EQ(ctx.GetContinuacionTabla(Value("T2")).Len(), 0u);
  // Clearing removes T1; clearing a name never stored changes nothing.
  ctx.ClearContinuacionTabla(Value("T1"));
  ctx.ClearContinuacionTabla(Value("missing"));
  EXPECT_EQ(ctx.GetContinuacionTabla(Value("T1")).Len(), 0u);
}

// Each hAcumVars entry becomes an accumulator "SUM.<name>" that adds its formula's value for every
// record.
TEST(Context, AccumulatorsSumDetailRecords) {
  Value options = H({{"hAcumVars", H({{"Total", H({{"formula", Value("DETALLE.IMPORTE")}})},
                                      {"Visto", H({{"formula", Value("SUM.Total")}})}})}});
  Harness run(options);
  TContextoEjecucion& ctx = run.Ctx();
  ctx.ResetAcumuladores();
  std::vector<std::string> seen;
  AccumulateAll(ctx, Records({{"A", 10}, {"B", 20}, {"C", 30}}), &seen, "SUM.Total");
  // 10 + 20 + 30 = 60.
  EXPECT_EQ(Num(ctx.GetAcumuladores()["SUM.Total"]), 60);
  // A formula reading the running value sees the sum of the records before the current one.
  EXPECT_EQ(seen, (std::vector<std::string>{"0", "10", "30"}));
  // Visto adds SUM.Total as it stood before each record: 0 + 10 + 30 = 40.
  EXPECT_EQ(Num(ctx.GetAcumuladores()["SUM.Visto"]), 40);
  EXPECT_EQ(Num(HGet(ctx.GetVariables(), "SUM.Total")), 60);

  // Bare names gain the "SUM." prefix; the number 5 and the empty name are skipped.
  Value names = List({Value("Total"), Value("SUM.Otro"), Value(5), Value("")});
  ctx.ResetAcumuladoresSeleccionados(names);
  EXPECT_EQ(Num(ctx.GetAcumuladores()["SUM.Total"]), 0);
  // A named accumulator that was absent is created, which gives three entries: SUM.Total,
  // SUM.Visto and SUM.Otro.
  EXPECT_TRUE(ctx.GetAcumuladores().Has("SUM.Otro"));
  EXPECT_EQ(ctx.GetAcumuladores().Len(), 3u);
  // The reset also refreshes the variable set, which now reads the zeroed Total.
  EXPECT_EQ(Num(HGet(ctx.GetVariables(), "SUM.Total")), 0);
}

// Accumulators whose IIF conditions have the same text share one condition key, so the condition
// is evaluated once per record for both of them.
TEST(Context, ConditionalAccumulatorsShareOneConditionPerRecord) {
  Value options =
      H({{"hAcumVars", H({{"ImporteA", H({{"formula", Value("IIF(DETALLE.TIPO == 'A', DETALLE.IMPORTE, 0)")}})},
                          {"CuentaA", H({{"formula", Value("IIF(DETALLE.TIPO == 'A', 1, 0)")}})}})}});
  Harness run(options);
  TContextoEjecucion& ctx = run.Ctx();
  ASSERT_EQ(ctx.aAccumulatorRuntimePlans.size(), 2u);
  const AccumulatorRuntimePlan& first = ctx.aAccumulatorRuntimePlans[0];
  EXPECT_EQ(first.key, "SUM.ImporteA");
  EXPECT_FALSE(first.conditionKey.empty());
  EXPECT_EQ(first.conditionKey, ctx.aAccumulatorRuntimePlans[1].conditionKey);

  AccumulateAll(ctx, Records({{"A", 10}, {"B", 20}, {"A", 5}}));
  // Only the A records count: 10 + 5 = 15 amount and 2 records.
  EXPECT_EQ(Num(ctx.GetAcumuladores()["SUM.ImporteA"]), 15);
  EXPECT_EQ(Num(ctx.GetAcumuladores()["SUM.CuentaA"]), 2);
  // Three records give three condition evaluations, not six, because the key is shared.
  EXPECT_EQ(ctx.AccumulatorConditionEvaluations(), 3);
}

// Texts used as conditions are read as truth values, and text values are summed by their leading
// number.
TEST(Context, AccumulatorConditionTextsAndNumericValues) {
  Value options = H({{"hAcumVars",
                      H({{"Si", H({{"formula", Value("IIF(DETALLE.C, 1, 100)")}})},
                         {"Valor", H({{"formula", Value("DETALLE.V")}})},
                         {"Calculado", H({{"formula", Value("DETALLE.N * 2")}})}})}});
  Harness run(options);
  TContextoEjecucion& ctx = run.Ctx();
  Value records = Value::NewArray();
  records.Append(H({{"DETALLE.C", Value("SI")}, {"DETALLE.V", Value("12abc")}, {"DETALLE.N", Value(1)}}));
  records.Append(H({{"DETALLE.C", Value("VERDADERO")}, {"DETALLE.V", Value("0")}, {"DETALLE.N", Value(2)}}));
  records.Append(H({{"DETALLE.C", Value("FALSO")}, {"DETALLE.V", Value("abc")}, {"DETALLE.N", Value(3)}}));
  records.Append(H({{"DETALLE.C", Value("")}, {"DETALLE.V", Value(" 1.5")}, {"DETALLE.N", Value(4)}}));
  AccumulateAll(ctx, records);
  // "SI" and "VERDADERO" count as true (1 each), while "FALSO" and the empty text count as false
  // (100 each): 1 + 1 + 100 + 100 = 202.
  EXPECT_EQ(Num(ctx.GetAcumuladores()["SUM.Si"]), 202);
  // "12abc" adds 12 and " 1.5" adds 1.5, while "0" and "abc" add nothing: 13.5.
  EXPECT_DOUBLE_EQ(Num(ctx.GetAcumuladores()["SUM.Valor"]), 13.5);
  // (1 + 2 + 3 + 4) * 2 = 20.
  EXPECT_EQ(Num(ctx.GetAcumuladores()["SUM.Calculado"]), 20);

  // Values that are not numeric by this test add nothing and create no entry.
  Harness other(H({{"hAcumVars", H({{"Nada", H({{"formula", Value("DETALLE.V")}})}})}}));
  TContextoEjecucion& ctx2 = other.Ctx();
  Value none = Value::NewArray();
  none.Append(H({{"DETALLE.V", Value("0")}}));
  none.Append(H({{"DETALLE.V", Value("abc")}}));
  none.Append(H({{"DETALLE.V", Value("DETALLE.NO")}}));
  AccumulateAll(ctx2, none);
  // No record gave an accumulable value, so no entry exists, yet the variable reads 0.
  EXPECT_FALSE(ctx2.GetAcumuladores().Has("SUM.Nada"));
  EXPECT_EQ(Num(HGet(ctx2.GetVariables(), "SUM.Nada")), 0);

  // A text counts when it starts with a digit, and a number counts even when zero; the text "0", a
  // blank text and a boolean do not.
  EXPECT_TRUE(TContextoEjecucion::EsAcumulable(Value("12abc")));
  EXPECT_TRUE(TContextoEjecucion::EsAcumulable(Value(0)));
  EXPECT_FALSE(TContextoEjecucion::EsAcumulable(Value("0")));
  EXPECT_FALSE(TContextoEjecucion::EsAcumulable(Value("  ")));
  EXPECT_FALSE(TContextoEjecucion::EsAcumulable(Value(true)));
}

// lOmitirResetInicialAcumuladores lets the first reset keep the initial accumulators and is then
// cleared in the options, so later resets empty them.
TEST(Context, FirstResetCanBeSkippedOnce) {
  Value initial = H({{"SUM.Total", Value(100)}});
  Harness run(H({{"hAcumuladoresIniciales", initial}, {"lOmitirResetInicialAcumuladores", Value(true)}}));
  TContextoEjecucion& ctx = run.Ctx();
  ctx.ResetAcumuladores();
  EXPECT_EQ(Num(ctx.GetAcumuladores()["SUM.Total"]), 100);
  EXPECT_FALSE(ctx.GetOpciones()["lOmitirResetInicialAcumuladores"].AsBool());
  ctx.ResetAcumuladores();
  EXPECT_EQ(ctx.GetAcumuladores().Len(), 0u);
  // The host's hash keeps its values; the context moved on to a new one.
  EXPECT_EQ(Num(initial["SUM.Total"]), 100);
}

TEST(Context, WarningsDiscardsCriticalErrorAndModes) {
  // Mode names are compared by case, so "Disenador" is not designer mode while "disenador" is.
  Harness run(H({{"modoEjecucion", Value("Disenador")}}));
  TContextoEjecucion& ctx = run.Ctx();
  EXPECT_FALSE(ctx.EsModoDisenador().AsBool());
  ctx.GetOpciones().Set("modoEjecucion", Value("disenador"));
  EXPECT_TRUE(ctx.EsModoDisenador().AsBool());
  // A nil layer counts as active.
  EXPECT_TRUE(ctx.CapaActiva(Value()).AsBool());

  // An empty message is not recorded as a critical error.
  ctx.SetErrorCriticoComposicion(Value(""));
  EXPECT_FALSE(ctx.HasErrorCriticoComposicion().AsBool());
  // The first message is kept without its surrounding spaces and also added as a warning; the
  // later "y" does not replace it.
  ctx.SetErrorCriticoComposicion(Value("  x  "));
  ctx.SetErrorCriticoComposicion(Value("y"));
  EXPECT_EQ(Text(ctx.GetErrorCriticoComposicion()), "x");
  ASSERT_EQ(ctx.GetAvisos().Len(), 1u);
  EXPECT_EQ(Text(ctx.GetAvisos().Item(1)), "x");
  ctx.AddAviso(Value("otro"));
  EXPECT_EQ(ctx.GetAvisos().Len(), 2u);

  // An object that is not a hash gives the discard an empty id; the discard record's keys come in
  // a fixed order, with "condicion" fifth.
  ctx.DescartarObjeto(Value("ignored"), Value("capa no activa"));
  Value discard = ctx.GetDescartados().Item(1);
  EXPECT_EQ(Text(discard["motivo"]), "capa no activa");
  EXPECT_EQ(Text(discard["id"]), "");
  EXPECT_EQ(Text(HashKeys(discard).Item(5)), "condicion");

  // Create starts over.
  ctx.Create();
  EXPECT_EQ(ctx.GetAvisos().Len(), 0u);
  EXPECT_EQ(ctx.GetDescartados().Len(), 0u);
  EXPECT_FALSE(ctx.HasErrorCriticoComposicion().AsBool());
}

// Progress reports go to blocks in the options; a block's false return cancels, and any other
// result carries on.
TEST(Context, ProgressBlocksCanCancel) {
  std::vector<int64_t> reported;
  Value cancelAtThree = Value::Block([&reported](std::span<const Value> args) {
    int64_t n = args.empty() ? 0 : ValueInt(args[0]);
    reported.push_back(n);
    return n == 3 ? Value(false) : Value();
  });
  Value options = H({{"bProgressRecord", cancelAtThree}, {"bProgressPage", Value("not a block")}});
  Harness run(options);
  TContextoEjecucion& ctx = run.Ctx();

  // Without "lProgressActive" an engine never reports.
  EXPECT_FALSE(ctx.TieneProgreso().AsBool());
  // Only the boolean true turns progress on; the integer 1 does not.
  ctx.GetOpciones().Set("lProgressActive", Value(1));
  EXPECT_FALSE(ctx.TieneProgreso().AsBool());
  ctx.GetOpciones().Set("lProgressActive", Value(true));
  ASSERT_TRUE(ctx.TieneProgreso().AsBool());

  int processed = 0;
  // The loop stops when a report returns false, so records 1 and 2 are processed and record 3 is
  // reported but cancels.
  for (int record = 1; record <= 5; ++record) {
    if (!ctx.InformarRegistroExaminado(Value(record)).AsBool()) break;
    ++processed;
  }
  EXPECT_EQ(processed, 2);
  EXPECT_EQ(reported, (std::vector<int64_t>{1, 2, 3}));
  // A non-block disables that report.
  EXPECT_TRUE(ctx.InformarPaginaGenerada(Value(1)).AsBool());
  // A block returning 0 rather than false does not cancel.
  ctx.GetOpciones().Set("bProgressPage", Value::Block([](std::span<const Value>) { return Value(0); }));
  EXPECT_TRUE(ctx.InformarPaginaGenerada(Value(1)).AsBool());
}

// Names are compared ignoring case and surrounding spaces; each replaced key leaves its place and
// the frame's keys are added at the end in frame order.
TEST(Context, HashMergeVariablesReplacesNamesInAnyCase) {
  Value base = H({{"A", Value(1)}, {" b", Value(2)}, {"C", Value(3)}});
  Value merged = TContextoEjecucion::HashMergeVariables(base, H({{"B ", Value(20)}, {"a", Value(10)}}));
  Value keys = HashKeys(merged);
  ASSERT_EQ(keys.Len(), 3u);
  // "A" and " b" were removed, so "C" comes first, followed by the frame's "B " and "a"; the base
  // keeps its three keys.
  EXPECT_EQ(Text(keys.Item(1)), "C");
  EXPECT_EQ(Text(keys.Item(2)), "B ");
  EXPECT_EQ(Text(keys.Item(3)), "a");
  EXPECT_FALSE(merged.SameRef(base));
  EXPECT_EQ(base.Len(), 3u);
}

// The connector holds twelve variables, DATOS.F0 to DATOS.F11, all with their index as value.
TEST(Context, FramesReplaceManyVariablesKeepingOrder) {
  Harness run;
  Value defs = Value::NewArray();
  Value row = Value::NewArray();
  for (int i = 0; i < 12; ++i) {
    std::string name = "F" + std::to_string(i);
    defs.Append(Def("DATOS", name.c_str()));
    row.Append(Value(i));
  }
  run.connector->SendDataVar(defs, List({row}));
  TContextoEjecucion& ctx = run.Ctx();
  // A small frame and a large one: both must give the keys of a fresh merge, in its order.
  Value small = H({{"datos.f3", Value("s")}});
  Value large = Value::NewHash();
  // The large frame names f11 down to f2, so it replaces the small frame's f3 as well.
  for (int i = 11; i >= 2; --i) large.Set("datos.f" + std::to_string(i), Value("l"));
  ctx.PushVariablesLocales(small);
  ctx.PushVariablesLocales(large);
  Value expected = TContextoEjecucion::HashMergeVariables(
      TContextoEjecucion::HashMergeVariables(run.connector->GetVariables(), small), large);
  Value vars = ctx.GetVariables();
  ASSERT_EQ(vars.Len(), expected.Len());
  Value keys = HashKeys(vars), expectedKeys = HashKeys(expected);
  for (size_t i = 1; i <= keys.Len(); ++i) EXPECT_EQ(Text(keys.Item(i)), Text(expectedKeys.Item(i)));
  // F0 and F1 are replaced by neither frame and so stay at the front.
  EXPECT_EQ(Text(keys.Item(1)), "DATOS.F0");
  EXPECT_EQ(Text(HGet(vars, "datos.f3")), "l");
  // The connector's own cached hash is never changed by the merge.
  EXPECT_EQ(run.connector->GetVariables().Len(), 12u);
  ctx.PopVariablesLocales();
  ctx.PopVariablesLocales();
  // After both pops the connector's value 3 is back.
  EXPECT_EQ(ValueInt(HGet(ctx.GetVariables(), "DATOS.F3")), 3);
}

TEST(Context, FramesMatchNamesInAnyCaseWhateverTheirSize) {
  // Frames of up to sixteen fields are matched by list, larger ones by set: both must find names
  // that differ in case and surrounding spaces, and leave the rest of the set alone.
  for (int fields : {3, 16, 17, 40}) {
    Harness run;
    Value defs = Value::NewArray();
    Value row = Value::NewArray();
    for (int i = 0; i < 40; ++i) {
      defs.Append(Def("DATOS", ("F" + std::to_string(i)).c_str()));
      row.Append(Value(i));
    }
    run.connector->SendDataVar(defs, List({row}));
    TContextoEjecucion& ctx = run.Ctx();
    Value frame = Value::NewHash();
    // Each key has a leading space and two trailing spaces and is lower-case, so only a case- and
    // space-blind match finds the connector name.
    for (int i = 0; i < fields; ++i) frame.Set(" datos.f" + std::to_string(i) + "  ", Value("marco"));
    ctx.PushVariablesLocales(frame);
    Value vars = ctx.GetVariables();
    Value expected = TContextoEjecucion::HashMergeVariables(run.connector->GetVariables(), frame);
    ASSERT_EQ(vars.Len(), expected.Len()) << fields;
    Value keys = HashKeys(vars), expectedKeys = HashKeys(expected);
    for (size_t i = 1; i <= keys.Len(); ++i) EXPECT_EQ(Text(keys.Item(i)), Text(expectedKeys.Item(i))) << fields;
    EXPECT_FALSE(vars.Has("DATOS.F0")) << fields;
    EXPECT_EQ(Text(HGet(vars, " datos.f0  ")), "marco") << fields;
    // With 40 fields every variable is replaced, so F39 is only checked while it is left
    // untouched.
    if (fields < 40) {
      EXPECT_EQ(ValueInt(HGet(vars, "DATOS.F39")), 39) << fields;
    }
  }
}

TEST(Context, RecordFramesGiveTheKeysOfAFreshMergeWhereverTheirFieldsStand) {
  // The connector's variables start with the first record's fields, so a record frame usually
  // overlays the tail of the set exactly; the other cases must merge as before.
  Harness run;
  run.connector->SendDataVar(List({Def("DATOS", "EMPRESA")}), List({List({Value("Orbanel")})}));
  run.connector->SendDataLine(List({Def("LINEAS", "NOMBRE"), Def("LINEAS", "CODIGO", "numero")}),
                              List({List({Value("Ana"), Value(1)}), List({Value("Luis"), Value(2)})}));
  TContextoEjecucion& ctx = run.Ctx();
  // The base holds DATOS.EMPRESA, then LINEAS.NOMBRE and LINEAS.CODIGO taken from the first line
  // record.
  const Value base = run.connector->GetVariables();
  ASSERT_EQ(base.Len(), 3u);
  const std::vector<Value> frames = {
      H({{"LINEAS.NOMBRE", Value("Luis")}, {"LINEAS.CODIGO", Value(2)}}),    // the tail, in order
      H({{"LINEAS.CODIGO", Value(3)}, {"LINEAS.NOMBRE", Value("Eva")}}),     // the tail, out of order
      H({{"LINEAS.CODIGO", Value(4)}}),                                      // the last field only
      H({{"lineas.nombre", Value("x")}, {"LINEAS.CODIGO", Value(5)}}),       // a name in another case
      H({{"DATOS.EMPRESA", Value("y")}, {"LINEAS.CODIGO", Value(6)}}),       // an earlier name
      H({{"LINEAS.NOMBRE", Value("z")}, {" lineas.codigo ", Value(7)}}),     // spaces around a name
      H({{"OTRO", Value(1)}, {"LINEAS.CODIGO", Value(8)}}),                  // a new name
      H({{"DATOS.EMPRESA", Value("w")}, {"LINEAS.NOMBRE", Value("v")}, {"LINEAS.CODIGO", Value(9)}}),  // all
  };
  for (size_t i = 0; i < frames.size(); ++i) {
    // Each frame pushed as a record must give the same keys and values as a merge done from
    // scratch.
    ctx.PushRegistroDetalle(frames[i], Value(0), Value(2));
    EXPECT_EQ(KeyValueLines(ctx.GetVariables()), KeyValueLines(TContextoEjecucion::HashMergeVariables(base, frames[i]))) << i;
    ctx.PopRegistroDetalle();
    // The connector's own hash is never the one refilled.
    EXPECT_EQ(KeyValueLines(run.connector->GetVariables()), KeyValueLines(base)) << i;
  }
  // A frame that is exactly the tail while an earlier variable has one of its names in another
  // case: both go, as in any merge.
  {
    // Here the data variable "lineas.codigo" and the line field "LINEAS.CODIGO" differ only in
    // case.
    Harness other;
    other.connector->SendDataVar(List({Def("lineas", "codigo")}), List({List({Value(0)})}));
    other.connector->SendDataLine(List({Def("LINEAS", "CODIGO", "numero")}), List({List({Value(1)})}));
    TContextoEjecucion& second = other.Ctx();
    const Value start = other.connector->GetVariables();
    ASSERT_EQ(start.Len(), 2u);
    Value frame = H({{"LINEAS.CODIGO", Value(2)}});
    second.PushRegistroDetalle(frame, Value(0), Value(1));
    EXPECT_EQ(KeyValueLines(second.GetVariables()), KeyValueLines(TContextoEjecucion::HashMergeVariables(start, frame)));
    // The frame replaces both names, so one variable is left out of two.
    EXPECT_EQ(second.GetVariables().Len(), 1u);
  }
  // Two frames: the second overlays the tail the first left.
  ctx.PushVariablesLocales(frames[1]);
  ctx.PushVariablesLocales(frames[0]);
  EXPECT_EQ(KeyValueLines(ctx.GetVariables()),
            KeyValueLines(TContextoEjecucion::HashMergeVariables(TContextoEjecucion::HashMergeVariables(base, frames[1]),
                                                         frames[0])));
}

// EntrarRegistroEtiqueta must leave the same page, record, evaluator and variable state as
// SetEstadoPagina followed by PushRegistroDetalle.
TEST(Context, LabelRecordStepEqualsPageStateThenRecord) {
  Harness stepwise;
  Harness combined;
  for (Harness* run : {&stepwise, &combined}) {
    run->connector->SendDataLine(List({Def("LINEAS", "NOMBRE")}), List({List({Value("Ana")}), List({Value("Luis")})}));
  }
  TContextoEjecucion& a = stepwise.Ctx();
  TContextoEjecucion& b = combined.Ctx();
  Value records = stepwise.connector->GetRegistrosDetalle();
  Value previous = records.Item(1);
  // Page 0 exercises the fallback to page 1 on both paths.
  for (int64_t page : {1, 3, 0}) {
    a.SetEstadoPagina(Value(page), Value(4));
    // The next record "no hash" must become an empty hash on both paths.
    a.PushRegistroDetalle(records.Item(2), Value(1), Value(2), previous, Value("no hash"));
    b.EntrarRegistroEtiqueta(page, 4, records.Item(2), 1, 2, previous, Value("no hash"));
    EXPECT_EQ(a.nPaginaActual, b.nPaginaActual);
    EXPECT_EQ(a.nTotalPaginas, b.nTotalPaginas);
    EXPECT_EQ(a.nIndiceRegistro, b.nIndiceRegistro);
    EXPECT_EQ(a.nTotalRegistros, b.nTotalRegistros);
    EXPECT_TRUE(b.hRegistroAnterior.SameRef(previous));
    EXPECT_EQ(b.hRegistroSiguiente.Len(), 0u);
    EXPECT_TRUE(b.lEvaluatorStateSynchronized);
    EXPECT_EQ(KeyValueLines(stepwise.evaluator->hEstadoEjecucion), KeyValueLines(combined.evaluator->hEstadoEjecucion));
    EXPECT_EQ(KeyValueLines(a.GetVariables()), KeyValueLines(b.GetVariables()));
    EXPECT_EQ(Text(b.EvaluarFormula(Value("LINEAS.NOMBRE"))), "Luis");
    a.PopRegistroDetalle();
    b.PopRegistroDetalle();
    EXPECT_EQ(a.aVariablesLocales.Len(), b.aVariablesLocales.Len());
  }
}

// Loss warnings name the code, its description, the detail, the object and the place; repeats with
// the same code, object and detail are folded into one.
TEST(Context, LossWarningsHaveOneShapeAndFoldOnlyWhatIsTheSame) {
  Harness h;
  TContextoEjecucion& ctx = h.Ctx();
  // Page and record come from the context's state; the object from the composition when not given.
  ctx.SetEstadoPagina(Value::Int(2), Value::Int(9));
  ctx.EntrarObjeto("precio");
  // Record index 6 is shown as "registro 7", one-based.
  ctx.PushRegistroDetalle(Value::NewHash(), Value::Int(6), Value::Int(20));
  ctx.AvisarPerdida(RunWarning::kMaskNotNumber, "", "'1,5'");
  ctx.PopRegistroDetalle();
  EXPECT_EQ(ValueString(ctx.GetAvisos().Item(1)),
            "mask-not-number: Texto que no es un numero bajo una mascara numerica ('1,5') en el objeto 'precio' de "
            "la pagina 2, registro 7");

  // The same code, object and detail on more pages and records: one warning naming them all.
  for (int64_t page : {2, 3, 4, 7}) {
    ctx.SetEstadoPagina(Value::Int(page), Value::Int(9));
    ctx.PushRegistroDetalle(Value::NewHash(), Value::Int(page * 10), Value::Int(100));
    ctx.AvisarPerdida(RunWarning::kMaskNotNumber, "", "'1,5'");
    ctx.PopRegistroDetalle();
  }
  // Another detail or another object is another warning.
  ctx.AvisarPerdida(RunWarning::kMaskNotNumber, "", "'2,5'");
  // An explicit object overrides the entered "precio"; the place is still page 7, the last page
  // set.
  ctx.AvisarPerdida(RunWarning::kMaskNotNumber, "total", "'1,5'");
  ctx.EntrarObjeto("");
  ASSERT_EQ(ctx.GetAvisos().Len(), 3u) << EncodeJson(ctx.GetAvisos());
  EXPECT_EQ(ValueString(ctx.GetAvisos().Item(1)),
            "mask-not-number: Texto que no es un numero bajo una mascara numerica ('1,5') en el objeto 'precio' de "
            "las paginas 2-4, 7, registros 7, 21, 31, 41, 71 (5 veces)");
  EXPECT_EQ(RunWarning::CodeOf(ValueString(ctx.GetAvisos().Item(2))), RunWarning::kMaskNotNumber);
  EXPECT_NE(ValueString(ctx.GetAvisos().Item(3)).find("en el objeto 'total' de la pagina 7"), std::string::npos);
}

TEST(Context, OnlyKnownCodesAndFailedFormulasTellOfLoss) {
  // Known codes and formula errors tell of loss, while an invalid condition and an unknown code do
  // not.
  EXPECT_TRUE(RunWarning::TellsOfLoss("unknown-type: Tipo de objeto desconocido en el objeto 'x'"));
  EXPECT_TRUE(RunWarning::TellsOfLoss("Error de formula: A -> [Variable no encontrada: A]"));
  EXPECT_FALSE(RunWarning::TellsOfLoss("Condicion no valida en T1: X >"));
  EXPECT_FALSE(RunWarning::TellsOfLoss("nuevo-codigo: algo"));
  EXPECT_EQ(RunWarning::CodeOf("record-unreadable: x"), RunWarning::kRecordUnreadable);
  // CodeOf finds a code only when it is followed by ": " and text.
  EXPECT_EQ(RunWarning::CodeOf("record-unreadable"), "");
  // Every known code has a description of its own, not the generic fallback.
  for (std::string_view code : RunWarning::Codes()) {
    EXPECT_NE(RunWarning::Describe(code), "Aviso de ejecucion") << code;
  }
  // Places read naturally with and without an object.
  EXPECT_EQ(RunWarning::Text(RunWarning::kLabelOffSheet, "", {"", 3, 0}),
            "label-off-sheet: Etiquetas fuera de la hoja en la pagina 3");
  EXPECT_EQ(RunWarning::Text(RunWarning::kRecordUnreadable, "2", {"", 0, 9}),
            "record-unreadable: Registros del fichero de datos ilegibles (2) en el registro 9");
  Occurrences many;
  // Records 1 to 3 fall on page 1 and 4 to 7 on page 2, so the pages read "1-2".
  for (int64_t record = 1; record <= 7; ++record) many.Add(record <= 3 ? 1 : 2, record);
  EXPECT_EQ(many.Pages(), "1-2");
  // Only the first five records are listed, followed by "..." and the total count of 7.
  EXPECT_EQ(many.Describe(false), " en las paginas 1-2, registros 1, 2, 3, 4, 5, ... (7 veces)");
}

// A result that is not finite is an error, while division by zero yields 0 without one.
TEST(Context, FiniteResultsOnlyAndDivisionByZeroStaysZero) {
  Harness h;
  h.Vars({{Def("DATOS", "X", "N"), Value(1e308)}});
  TContextoEjecucion& ctx = h.Ctx();
  // 1e308 * 10 goes past the largest double, so the result is not finite and a warning is added.
  Value overflow = ctx.EvaluarFormulaConEstado(Value("DATOS.X * 10"));
  EXPECT_TRUE(HGet(overflow, "lError").AsBool()) << EncodeJson(overflow);
  EXPECT_EQ(ValueString(HGet(overflow, "cError")), "[Resultado numerico no finito]");
  EXPECT_EQ(ValueString(ctx.GetAvisos().Item(1)), "Error de formula: DATOS.X * 10 -> [Resultado numerico no finito]");
  Value zero = ctx.EvaluarFormulaConEstado(Value("5 / 0"));
  EXPECT_FALSE(HGet(zero, "lError").AsBool());
  EXPECT_EQ(ValueInt(HGet(zero, "valor")), 0);
  // 1e308 * 1 stays finite and is not an error.
  EXPECT_FALSE(HGet(ctx.EvaluarFormulaConEstado(Value("DATOS.X * 1")), "lError").AsBool());
}
