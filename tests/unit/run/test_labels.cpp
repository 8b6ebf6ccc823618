/*
 * Tests the label-sheet mode of the execution engine, where one template is composed once per
 * record and each result is shifted into a cell of a grid of labels that fills successive sheets.
 * The Labels fixture wires doubles for the template, context and connector to real composition and
 * pagination engines and builds the engine last from all five, so layout and options must be
 * changed before Run. Helpers read back each label's page and position, or the texts per page,
 * from the rendered document. One test runs the same sheet through the real template, connector,
 * evaluator and context instead of doubles.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "Accessors.h"
#include "PipelineDoubles.h"
#include "data/TConectorDatosReg.h"
#include "run/LabelCopies.h"
#include "run/TContextoEjecucion.h"
#include "formula/TEvaluadorFormulas.h"
#include "document/TPlantilla.h"
#include "Runtime.h"
#include "Value.h"

using namespace nv;
using namespace nv::testing;

namespace {

// 20 x 10 mm labels, 2 columns by 2 rows, margins 5 (left) and 3 (top), gaps 2 and 4, one text
// object at (1, 2), and the given number of records numbered "1", "2", ...
struct Labels {
  // Template double; the constructor marks it as a label template and fills its page, layout and
  // single object, which tests may change before Run.
  std::shared_ptr<PlantillaDoble> plantilla = std::make_shared<PlantillaDoble>();
  // Context double whose log records state reports, record pushes and pops, warnings and progress,
  // and whose options carry the start cell and copy count.
  std::shared_ptr<ContextoEtiquetasDoble> contexto = std::make_shared<ContextoEtiquetasDoble>();
  // Each record appended to registros becomes one record of the run.
  std::shared_ptr<ConectorDoble> conector = std::make_shared<ConectorDoble>();
  std::shared_ptr<TMotorComposicion> composicion = TMotorComposicion::New();
  std::shared_ptr<TMotorPaginacion> paginacion = TMotorPaginacion::New();
  // Built at the end of the constructor from the five collaborators above; Run reads their state
  // only when it executes.
  std::shared_ptr<TMotorEjecucion> motor;

  explicit Labels(int records) {
    plantilla->etiquetas = true;
    plantilla->pagina.Set("ancho", Value(210.0));
    plantilla->pagina.Set("alto", Value(297.0));
    Value& layout = plantilla->layout;
    layout.Set("nLabelWidth", Value::Int(20));
    layout.Set("nLabelHeight", Value::Int(10));
    layout.Set("nColumns", Value::Int(2));
    layout.Set("nRows", Value::Int(2));
    layout.Set("nMarginLeft", Value::Int(5));
    layout.Set("nMarginTop", Value::Int(3));
    layout.Set("nGapHorizontal", Value::Int(2));
    layout.Set("nGapVertical", Value::Int(4));
    Value text = Render("texto", "t", 1, 2);
    text.Set("ancho", Value::Int(18));
    text.Set("alto", Value::Int(5));
    // The text object is wrapped in a double that composes it, so each record yields one render
    // object to be placed in its cell.
    plantilla->objetos.Append(Value(std::make_shared<EtiquetaDoble>(text)));
    for (int i = 1; i <= records; ++i) {
      Value record = Value::NewHash();
      // Each record's "N" holds its number as a string, which is the text Where and TextsByPage
      // look for.
      record.Set("N", std::to_string(i));
      conector->registros.Append(record);
    }
    composicion->Create();
    paginacion->Create();
    motor = TMotorEjecucion::New(Value(plantilla), Value(conector), Value(composicion), Value(paginacion),
                                 Value(contexto));
  }
  // Returns a null pointer when Ejecutar gives back something other than a rendered document, for
  // instance nil after a cancel.
  std::shared_ptr<TDocumentoRenderizable> Run() { return motor->Ejecutar().AsShared<TDocumentoRenderizable>(); }
};

// Position of the label of record n ("texto" n) as "page:x,y".
std::string Where(TDocumentoRenderizable& doc, const std::string& n) {
  // Pages are numbered from 1 and searched in order, so the first label whose text matches wins.
  for (int64_t p = 1; p <= ValueInt(doc.TotalPaginas()); ++p) {
    for (const Value& o : doc.GetPagina(Value::Int(p))["objetos"].AsArray()) {
      if (ValueString(o["texto"]) != n) continue;
      char buffer[64];
      // %g drops trailing zeros, so whole positions read as "6" and fractional ones as "7.5".
      std::snprintf(buffer, sizeof buffer, "%lld:%g,%g", static_cast<long long>(p), ValueDouble(o["x"]),
                    ValueDouble(o["y"]));
      return buffer;
    }
  }
  return "missing";
}

// A layout object that composes nothing and, at given calls, puts another value in the template's
// list at a position, as an object that edits the template while it runs may do.
class ReemplazoDoble : public Object, public ObjetoComponible {
 public:
  // Holds the template by reference, so the template must outlive this object; posicion is a
  // zero-based index into the template's object list.
  ReemplazoDoble(PlantillaDoble& plantilla, size_t posicion) : plantilla_(plantilla), posicion_(posicion) {}
  std::vector<std::pair<int, Value>> reemplazos;  // the call (from 1) and the value it puts in
  // Answering for GenerarRenderizable makes the engine call it as a layout object, so it raises no
  // missing-method warning even though it returns nil.
  bool RespondsTo(std::string_view name) const override {
    return NameIn(name, {"GenerarRenderizable"}) || Object::RespondsTo(name);
  }
  Value GenerarRenderizable(const Value&) override {
    // Counts calls from 1, one per record composed, so a replacement keyed to call n takes effect
    // while record n is composed.
    ++calls_;
    for (const auto& [call, value] : reemplazos) {
      // The write lands before the objects after this one in the list are composed for the same
      // record.
      if (call == calls_) plantilla_.objetos.AsArray()[posicion_] = value;
    }
    return Value();
  }

 private:
  PlantillaDoble& plantilla_;
  size_t posicion_;
  int calls_ = 0;
};

// A text object at (1, 2) carrying the given text, which Where then finds by that text.
Value Texto(const char* id, const char* texto) {
  Value r = Render("texto", id, 1, 2);
  r.Set("texto", texto);
  return r;
}

}  // namespace

TEST(Labels, RowFlowFillsRowsThenSheets) {
  Labels l(5);
  auto doc = l.Run();
  ASSERT_TRUE(doc);
  ASSERT_EQ(ValueInt(doc->TotalPaginas()), 2);
  EXPECT_EQ(doc->GetPagina(Value::Int(1))["objetos"].Len(), 4u);
  EXPECT_EQ(doc->GetPagina(Value::Int(2))["objetos"].Len(), 1u);
  // Cell 1 sits at the margins, 5 and 3, plus the object's own 1 and 2, giving 6,5; the next
  // column adds the width 20 and gap 2 (28), the next row the height 10 and gap 4 (19).
  EXPECT_EQ(Where(*doc, "1"), "1:6,5");
  EXPECT_EQ(Where(*doc, "2"), "1:28,5");
  EXPECT_EQ(Where(*doc, "3"), "1:6,19");
  EXPECT_EQ(Where(*doc, "4"), "1:28,19");
  EXPECT_EQ(Where(*doc, "5"), "2:6,5");
  EXPECT_DOUBLE_EQ(doc->nAncho, 210.0);
  EXPECT_EQ(doc->cPaperHeightMode, "fixed");

  // The debug tag of a label gives its record, its cell numbered from 1 on its sheet, and the
  // cell's offset; record 5 starts the second sheet, so its offset is just the margins.
  const Value& tag = doc->GetPagina(Value::Int(2))["objetos"].Item(1)["debugEtiqueta"];
  EXPECT_EQ(ValueInt(tag["nRegistro"]), 5);
  EXPECT_EQ(ValueInt(tag["nSlot"]), 1);
  EXPECT_DOUBLE_EQ(ValueDouble(tag["nOffsetX"]), 5.0);
  EXPECT_DOUBLE_EQ(ValueDouble(tag["nOffsetY"]), 3.0);
  EXPECT_EQ(ValueInt(doc->GetPagina(Value::Int(1))["objetos"].Item(4)["debugEtiqueta"]["nSlot"]), 4);

  // Each record is pushed with its neighbours around its composition and popped after it.
  std::vector<std::string> expected = {"estado 1/2", "push 1 0 5 - 2", "pop", "estado 1/2", "push 2 1 5 1 3", "pop",
                                       "estado 1/2", "push 3 2 5 2 4", "pop", "estado 1/2", "push 4 3 5 3 5", "pop",
                                       "estado 2/2", "push 5 4 5 4 -",   "pop"};
  // Each push names the record, its zero-based index, the record count, then the previous and next
  // record numbers with "-" where none exists; the estado before it gives the current sheet over
  // the sheet count.
  EXPECT_EQ(l.contexto->log, expected);
  // A label run asks pagination to ignore page breaks, so labels never split over sheets.
  EXPECT_TRUE(l.paginacion->lIgnorarSaltosPagina);
}

TEST(Labels, ColumnFlowOffsetsAndFirstCell) {
  {
    Labels l(5);
    l.plantilla->layout.Set("cFlow", "column");
    auto doc = l.Run();
    // Column flow fills the first column down before moving right, so record 2 goes below record 1
    // and record 3 tops the second column.
    EXPECT_EQ(Where(*doc, "2"), "1:6,19");
    EXPECT_EQ(Where(*doc, "3"), "1:28,5");
  }
  {
    Labels l(1);
    l.plantilla->layout.Set("nPrintOffsetX", Value(1.5));
    l.plantilla->layout.Set("nPrintOffsetY", Value(-0.5));
    auto doc = l.Run();
    // The print offsets are added to every position: 6 + 1.5 = 7.5 and 5 - 0.5 = 4.5.
    EXPECT_EQ(Where(*doc, "1"), "1:7.5,4.5");
  }
  {
    Labels l(5);
    // Starting at cell 3 leaves cells 1 and 2 of the first sheet empty: records 1 and 2 fill cells
    // 3 and 4, and records 3 to 5 go to the second sheet.
    l.contexto->opciones.Set("nEtiquetaInicial", Value::Int(3));
    auto doc = l.Run();
    ASSERT_EQ(ValueInt(doc->TotalPaginas()), 2);
    EXPECT_EQ(Where(*doc, "1"), "1:6,19");
    EXPECT_EQ(Where(*doc, "2"), "1:28,19");
    EXPECT_EQ(Where(*doc, "3"), "2:6,5");
    EXPECT_EQ(l.contexto->log.front(), "estado 1/2");
    EXPECT_EQ(doc->GetPagina(Value::Int(1))["objetos"].Len(), 2u);
  }
  // A start below 1 is clamped to cell 1 and one beyond the four cells to cell 4, which lies at
  // 28,19.
  for (auto [first, where] : {std::pair{-2, "1:6,5"}, std::pair{9, "1:28,19"}}) {
    Labels l(1);
    l.contexto->opciones.Set("nEtiquetaInicial", Value::Int(first));
    auto doc = l.Run();
    EXPECT_EQ(Where(*doc, "1"), where) << first;
    // A start off the sheet is moved onto it with a warning.
    const std::string used = first < 1 ? "1" : "4";
    EXPECT_EQ(l.contexto->log.front(),
              "aviso Etiqueta inicial " + std::to_string(first) + " fuera de la hoja (1..4); se empieza en la " + used);
  }
}

namespace {

// The texts of the labels of each page, in placing order.
std::vector<std::vector<std::string>> TextsByPage(TDocumentoRenderizable& doc) {
  std::vector<std::vector<std::string>> pages;
  for (int64_t p = 1; p <= ValueInt(doc.TotalPaginas()); ++p) {
    std::vector<std::string> texts;
    for (const Value& o : doc.GetPagina(Value::Int(p))["objetos"].AsArray()) texts.push_back(ValueString(o["texto"]));
    pages.push_back(texts);
  }
  return pages;
}

using Pages = std::vector<std::vector<std::string>>;

}  // namespace

TEST(Labels, CopiesPlaceOneCompositionInSuccessiveCells) {
  {
    Labels l(3);
    l.contexto->opciones.Set(LabelCopies::kRunOption, Value::Int(2));
    auto doc = l.Run();
    // Two copies of three records make six labels: four on the first sheet and two on the second.
    EXPECT_EQ(TextsByPage(*doc), (Pages{{"1", "1", "2", "2"}, {"3", "3"}}));
    // Each record is entered once, knowing the sheets the copies fill.
    EXPECT_EQ(l.contexto->log.front(), "estado 1/2");
    EXPECT_EQ(std::count(l.contexto->log.begin(), l.contexto->log.end(), "pop"), 3);
  }
  {
    // The record field named by the layout gives each record's count; 0 prints none.
    Labels l(4);
    l.conector->registros.AsArray()[3].Set("N", "0");
    // The layout names the copies field "n" while the records hold "N"; the expected pages show it
    // still matches.
    l.plantilla->layout.Set("cCopiesField", "n");
    auto doc = l.Run();
    // Record counts 1, 2, 3 and 0 give 1 + 2 + 3 + 0 = 6 labels, the zero-count record producing
    // none.
    EXPECT_EQ(TextsByPage(*doc), (Pages{{"1", "2", "2", "3"}, {"3", "3"}}));
    EXPECT_EQ(l.contexto->log.front(), "estado 1/2");
  }
  {
    Labels l(2);
    l.contexto->opciones.Set("nEtiquetaInicial", Value::Int(4));
    l.contexto->opciones.Set(LabelCopies::kRunOption, Value::Int(2));
    auto doc = l.Run();
    // From cell 4, record 1's first copy takes the last cell of the first sheet and its second
    // copy opens the next sheet, followed by both copies of record 2.
    EXPECT_EQ(TextsByPage(*doc), (Pages{{"1"}, {"1", "2", "2"}}));
  }
}

TEST(Labels, CopiesOfARecordComeFromItsFieldWithinLimits) {
  Value layout = Value::NewHash();
  layout.Set("cCopiesField", "CANTIDAD");
  Value options = Value::NewHash();
  options.Set(LabelCopies::kRunOption, Value::Int(3));
  const LabelCopies copies(options, layout);
  // The field is stored under a grouped name, "DETALLE.CANTIDAD", while the layout gives only
  // "CANTIDAD"; the expected counts show it is still found.
  auto record = [](const Value& count) {
    Value r = Value::NewHash();
    r.Set("DETALLE.NOMBRE", "x");
    if (!count.IsNil()) r.Set("DETALLE.CANTIDAD", count);
    return r;
  };
  EXPECT_EQ(copies.Of(record(Value::Int(2))), 2);
  // A fractional count is cut down to a whole one, 2.9 giving 2; a padded string is read as its
  // number.
  EXPECT_EQ(copies.Of(record(Value(2.9))), 2);
  EXPECT_EQ(copies.Of(record(Value(" 4 "))), 4);
  // Negative counts become 0 and very large ones stop at kMaxCopies.
  EXPECT_EQ(copies.Of(record(Value::Int(-3))), 0);
  EXPECT_EQ(copies.Of(record(Value(1e15))), LabelCopies::kMaxCopies);
  EXPECT_EQ(copies.Of(record(Value("many"))), 3);  // not a number: the run's count
  EXPECT_EQ(copies.Of(record(Value())), 3);        // no field: the run's count
  EXPECT_EQ(copies.Of(Value("not a record")), 3);
  // Without a field every record prints the run's count, at least 1.
  Value none = Value::NewHash();
  none.Set(LabelCopies::kRunOption, Value::Int(-5));
  // With no copies field the run's count is used, and a run count of -5 is raised to 1.
  EXPECT_EQ(LabelCopies(none, Value::NewHash()).Of(record(Value::Int(7))), 1);
  // Nil options and layout still give one copy.
  EXPECT_EQ(LabelCopies(Value(), Value()).Of(Value()), 1);
}

TEST(Labels, NoRecordsAndNoSplits) {
  Labels l(0);
  Value tall = Render("texto", "tall", 0, 0);
  tall.Set("texto", "1\n2\n3\n4\n5");
  tall.Set("ancho", Value::Int(18));
  tall.Set("alto", Value::Int(4));
  // The text needs more height than its 4 units and allows page breaks, yet within a label it is
  // kept as one object.
  tall.Set("permiteSaltoPagina", true);
  l.plantilla->objetos.Append(Value(std::make_shared<EtiquetaDoble>(tall)));
  // A list entry that is not an object is skipped with a warning instead of stopping the run.
  l.plantilla->objetos.Append(Value("not an object"));
  auto doc = l.Run();
  ASSERT_TRUE(doc);
  ASSERT_EQ(ValueInt(doc->TotalPaginas()), 1);
  // One label against an empty record; the overflowing text stays whole.
  const Value& objects = doc->GetPagina(Value::Int(1))["objetos"];
  ASSERT_EQ(objects.Len(), 2u);
  EXPECT_EQ(ValueString(objects.Item(2)["texto"]), "1\n2\n3\n4\n5");
  // With no records one label is still composed, against an empty record, so the push shows no
  // record number and a count of 1.
  EXPECT_EQ(l.contexto->log[1], "push - 0 1 - -");
  EXPECT_EQ(l.contexto->log[2], "aviso Objeto sin metodo generarRenderizable.");

  // A connector that is not one counts as no records; defaults apply to a missing layout.
  Labels bare(0);
  // Replacing the connector after construction takes effect on the next run.
  bare.motor->SetConectorDatos(Value("x"));
  bare.plantilla->layout = Value("not a layout");
  doc = bare.Run();
  ASSERT_TRUE(doc);
  EXPECT_EQ(ValueInt(doc->TotalPaginas()), 1);
  // With the default layout the label sits at its object's own position, 1,2, so the margins and
  // offsets all default to 0.
  EXPECT_EQ(Where(*doc, ""), "1:1,2");
}

TEST(Labels, ProgressCallbacksCanCancel) {
  {
    Labels l(5);
    l.contexto->progreso = true;
    auto doc = l.Run();
    ASSERT_TRUE(doc);
    std::vector<std::string> reports;
    for (const std::string& entry : l.contexto->log) {
      // rfind with position 0 tests only for the prefix, keeping the progress entries out of the
      // rest of the log.
      if (entry.rfind("registro", 0) == 0 || entry.rfind("paginas", 0) == 0) reports.push_back(entry);
    }
    EXPECT_EQ(reports, (std::vector<std::string>{"registro 1", "registro 2", "registro 3", "registro 4",
                                                 "registro 5", "paginas 1", "paginas 2"}));
  }
  {
    Labels l(5);
    l.contexto->progreso = true;
    l.contexto->cancelarEnRegistro = 3;
    EXPECT_TRUE(l.motor->Ejecutar().IsNil());
    // Cancelling at record 3 stops the run before any later record is reported.
    EXPECT_EQ(l.contexto->log.back(), "registro 3");
  }
  {
    Labels l(5);
    l.contexto->progreso = true;
    l.contexto->cancelarEnPaginas = 1;
    // A cancel during the page report also makes the whole run return nil.
    EXPECT_TRUE(l.motor->Ejecutar().IsNil());
  }
  {
    // Without progress switched on, nothing is reported and nothing cancels.
    Labels l(2);
    // Cancelling is asked for but never consulted because progress stays off.
    l.contexto->cancelarEnRegistro = 1;
    EXPECT_TRUE(l.Run());
  }
}

TEST(Labels, LabelSheetThroughTheRealCollaborators) {
  auto conector = TConectorDatosReg::New();
  conector->Create();
  Value definition = Value::NewHash();
  definition.Set("grupo", "LINEAS");
  definition.Set("nombre", "NOMBRE");
  definition.Set("tipo", "texto");
  Value rows = Value::NewArray();
  for (const char* name : {"Uno", "Dos", "Tres", "Cuatro", "Cinco"}) rows.Append(Value::FromArray({Value(name)}));
  // One definition row declares field NOMBRE in group LINEAS; the five rows become five records.
  conector->SendDataLine(Value::FromArray({definition}), rows);

  Value layout = Value::NewHash();
  for (auto [key, value] : {std::pair{"nLabelWidth", 20}, {"nLabelHeight", 10}, {"nColumns", 2}, {"nRows", 2},
                            {"nMarginLeft", 5}, {"nMarginTop", 3}, {"nGapHorizontal", 2}, {"nGapVertical", 4}}) {
    layout.Set(key, value);
  }
  Value text = Value::NewHash();
  text.Set("cType", "TText");
  text.Set("cId", "txt_nombre");
  text.Set("cName", "Nombre");
  text.Set("nLeft", 1);
  text.Set("nTop", 2);
  text.Set("nWidth", 10);
  text.Set("nHeight", 5);
  // The text reads its value from the grouped field the connector declared.
  text.Set("cText", "LINEAS.NOMBRE");
  text.Set("lAllowPageBreak", true);
  Value data = Value::NewHash();
  data.Set("cType", "TDocument");
  data.Set("cTemplateName", "Test etiquetas");
  data.Set("cDocumentKind", "label");
  data.Set("nPaperWidth", 100);
  data.Set("nPaperHeight", 50);
  data.Set("hLabelLayout", layout);
  data.Set("aObjects", Value::FromArray({text}));
  auto plantilla = TPlantilla::New();
  plantilla->SetData(data)->Create();

  auto evaluador = TEvaluadorFormulas::New();
  evaluador->Create();
  Value options = Value::NewHash();
  options.Set("hUserVars", plantilla->GetUserVars());
  options.Set("hAcumVars", plantilla->GetAcumVars());
  options.Set("nEtiquetaInicial", 1);
  // The user and accumulator variables come from the template, so it must be created before the
  // context.
  auto contexto = TContextoEjecucion::New(Value(conector), Value(evaluador), options);
  contexto->Create();
  auto composicion = TMotorComposicion::New();
  composicion->Create();
  auto paginacion = TMotorPaginacion::New();
  paginacion->Create();
  auto motor = TMotorEjecucion::New(Value(plantilla), Value(conector), Value(composicion), Value(paginacion),
                                    Value(contexto));
  motor->Create();
  auto doc = motor->Ejecutar().AsShared<TDocumentoRenderizable>();
  // The collaborators are ended after the run, the engine first and the connector last; the
  // document stays usable and is ended only at the end of the test.
  motor->End();
  contexto->End();
  evaluador->End();
  plantilla->End();
  conector->End();

  ASSERT_TRUE(doc);
  Value pages = doc->GetPaginas();
  // The real collaborators place five labels on the same two-by-two grid as the fixture, four on
  // the first sheet and one on the second.
  ASSERT_EQ(pages.Len(), 2u);
  ASSERT_EQ(pages.Item(1)["objetos"].Len(), 4u);
  ASSERT_EQ(pages.Item(2)["objetos"].Len(), 1u);
  const Value& first = pages.Item(1)["objetos"].Item(1);
  EXPECT_DOUBLE_EQ(ValueDouble(first["x"]), 6.0);
  EXPECT_DOUBLE_EQ(ValueDouble(first["y"]), 5.0);
  EXPECT_DOUBLE_EQ(ValueDouble(pages.Item(1)["objetos"].Item(2)["x"]), 28.0);
  EXPECT_DOUBLE_EQ(ValueDouble(pages.Item(1)["objetos"].Item(3)["y"]), 19.0);
  EXPECT_EQ(ValueString(first["texto"]), "Uno");
  EXPECT_EQ(ValueString(pages.Item(2)["objetos"].Item(1)["texto"]), "Cinco");
  doc->End();
}

TEST(Labels, HugeGridCountsSaturateInsteadOfOverflowing) {
  Labels l(3);
  // 2^40 columns by 2^40 rows is 2^80 cells, more than an int64 holds; the cell count saturates at
  // the largest value.
  l.plantilla->layout.Set("nColumns", Value::Int(int64_t{1} << 40));
  l.plantilla->layout.Set("nRows", Value::Int(int64_t{1} << 40));
  auto doc = l.Run();
  ASSERT_TRUE(doc);
  // Every label fits the first sheet of such a grid.
  EXPECT_EQ(ValueInt(doc->TotalPaginas()), 1);
  EXPECT_EQ(doc->GetPagina(Value::Int(1))["objetos"].Len(), 3u);
}

TEST(Labels, StartAtTheLargestCellOfASaturatedGridDoesNotOverflow) {
  // The start cell is the grid's last cell; counting on from it past the largest integer was
  // undefined behaviour and placed labels nowhere near a sheet.
  Labels l(3);
  l.plantilla->layout.Set("nColumns", Value::Int(int64_t{1} << 40));
  l.plantilla->layout.Set("nRows", Value::Int(int64_t{1} << 40));
  // INT64_MAX falls inside the saturated grid, so the start is not clamped and no warning precedes
  // the first state report.
  l.contexto->opciones.Set("nEtiquetaInicial", Value::Int(INT64_MAX));
  auto doc = l.Run();
  ASSERT_TRUE(doc);
  ASSERT_EQ(ValueInt(doc->TotalPaginas()), 2);
  const Value first = doc->GetPagina(Value::Int(1))["objetos"];
  ASSERT_EQ(first.Len(), 1u);
  // Only record 1 fits on the first sheet, in the cell numbered INT64_MAX.
  EXPECT_EQ(ValueInt(first.Item(1)["debugEtiqueta"]["nSlot"]), INT64_MAX);
  // The next labels start the second sheet at its first cells.
  EXPECT_EQ(Where(*doc, "2"), "2:6,5");
  EXPECT_EQ(Where(*doc, "3"), "2:28,5");
  EXPECT_EQ(l.contexto->log.front(), "estado 1/2");
}

TEST(Labels, ObjectThatKeepsItsRenderObjectGetsItsOwnCopyPerLabel) {
  // An object handing out one render object it keeps: each label must still get its own shifted
  // copy, and the kept object must not move.
  Labels l(3);
  Value kept = Render("texto", "fijo", 1, 2);
  // The double returns the same kept value on every call, so copies are needed for labels to get
  // separate positions.
  auto fixed = std::make_shared<ObjetoDoble>(kept);
  l.plantilla->objetos = Value::FromArray({Value(fixed)});
  auto doc = l.Run();
  ASSERT_TRUE(doc);
  const Value& objects = doc->GetPagina(Value::Int(1))["objetos"];
  ASSERT_EQ(objects.Len(), 3u);
  EXPECT_DOUBLE_EQ(ValueDouble(objects.Item(1)["x"]), 6.0);
  EXPECT_DOUBLE_EQ(ValueDouble(objects.Item(2)["x"]), 28.0);
  EXPECT_DOUBLE_EQ(ValueDouble(objects.Item(3)["y"]), 19.0);
  // SameRef compares identity, so the first two labels must be distinct objects even though both
  // come from one kept value.
  EXPECT_FALSE(objects.Item(1).SameRef(objects.Item(2)));
  EXPECT_DOUBLE_EQ(ValueDouble(kept["x"]), 1.0);
  EXPECT_DOUBLE_EQ(ValueDouble(kept["y"]), 2.0);
  EXPECT_FALSE(kept.Has("debugEtiqueta"));
  // One call per record: the object is composed anew for each of the three labels.
  EXPECT_EQ(fixed->calls, 3);
}

TEST(Labels, ObjectsPutInTheListDuringARunComposeFromTheNextRead) {
  // The objects are resolved once per run; a position of the list that comes to hold another
  // value must be resolved again, not composed as the object it held before.
  Labels l(3);
  // Index 1 is the second entry of the list below, the "A" label, which the editor replaces
  // because it comes first and runs first for each record.
  auto editor = std::make_shared<ReemplazoDoble>(*l.plantilla, 1);
  // Record 1 composes "A"; before record 2 the entry becomes "B"; before record 3 it becomes a
  // non-object, which warns and yields no label.
  editor->reemplazos = {{2, Value(std::make_shared<EtiquetaDoble>(Texto("b", "B")))}, {3, Value("not an object")}};
  l.plantilla->objetos = Value::FromArray({Value(editor), Value(std::make_shared<EtiquetaDoble>(Texto("a", "A")))});
  auto doc = l.Run();
  ASSERT_TRUE(doc);
  EXPECT_EQ(Where(*doc, "A"), "1:6,5");
  EXPECT_EQ(Where(*doc, "B"), "1:28,5");
  // Only records 1 and 2 produce a label, so the first sheet holds two objects.
  EXPECT_EQ(doc->GetPagina(Value::Int(1))["objetos"].Len(), 2u);
  // The non-object entry is met once, while record 3 is composed, so exactly one warning is
  // logged.
  EXPECT_EQ(std::count(l.contexto->log.begin(), l.contexto->log.end(),
                       "aviso Objeto sin metodo generarRenderizable."),
            1);
}
