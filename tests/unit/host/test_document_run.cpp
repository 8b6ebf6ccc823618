// One run of a document: page totals and the last page computed by a counting pass instead of
// patched into texts, pages numbered per key, the caller's options kept, one pass for templates
// that ask for no total, and every piece ended (spool files included) when a run throws.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Accessors.h"
#include "Json.h"
#include "Runtime.h"
#include "host/DocumentRun.h"
#include "host_test_support.h"
#include "output/TDocumentoRenderizable.h"
#include "spool_test_support.h"

using namespace nv;
using namespace nv::hosttest;

namespace {

// A text at the foot of every page with the formula given (and an optional condition).
std::string FootText(const std::string& id, const std::string& formula, const std::string& condition = "") {
  std::string text = R"({"cType": "TText", "cId": ")" + id + R"(", "nLeft": 10, "nTop": 280, "nWidth": 80,
      "nHeight": 6, "cText": ")" + formula + "\"";
  if (!condition.empty()) text += R"(, "cCondition": ")" + condition + "\"";
  return text + "}";
}

// The texts of the objects with this id, one entry per page ("" where the page has none).
Strings PerPage(TDocumentoRenderizable& document, const std::string& id) {
  Strings found;
  for (int64_t p = 1; p <= ValueInt(document.TotalPaginas()); ++p) {
    std::string text;
    for (const Value& o : HGet(document.GetPagina(Value::Int(p)), "objetos").AsArray()) {
      if (ValueString(HGet(o, "id")) == id) text = ValueString(HGet(o, "texto"));
    }
    found.push_back(text);
  }
  return found;
}

DocumentRun::Resultado RunReport(const std::string& objects, int records, const Value& options = Value::NewHash()) {
  return DocumentRun(Json(Template(objects)), options).SetDatos(Data(records)).Ejecutar();
}

int64_t Passes(const DocumentRun::Resultado& run) { return ValueInt(HGet(run.rendimiento, "nPasadas")); }

}  // namespace

// 100 records at 37 a page: 3 pages.
TEST(DocumentRun, PageTotalsAreNumbersFormulasCanComputeWith) {
  auto run = RunReport(NumberTable("t", 10) + "," + FootText("left", "AllTrim(Str(TotalPages() - Page()))") + "," +
                     FootText("padded", "Str(TotalPages(), 4)") + "," +
                     FootText("last", "IIF(Page() == TotalPages(), 'ultima', 'sigue')") + "," +
                     FootText("keyed", "AllTrim(Str(Pages()))"),
                 100);
  ASSERT_TRUE(run.documento);
  TDocumentoRenderizable& document = *run.documento;
  EXPECT_EQ(PerPage(document, "left"), Strings({"2", "1", "0"}));
  EXPECT_EQ(PerPage(document, "padded"), Strings({"   3", "   3", "   3"}));
  EXPECT_EQ(PerPage(document, "last"), Strings({"sigue", "sigue", "ultima"}));
  EXPECT_EQ(PerPage(document, "keyed"), Strings({"3", "3", "3"}));
  EXPECT_EQ(Passes(run), 2);
  EXPECT_EQ(run.avisos.Len(), 0u) << EncodeJson(run.avisos);
  document.End();
}

TEST(DocumentRun, LastPageConditionsShowOnTheLastPageOnly) {
  const std::string objects = NumberTable("t", 10) + "," + FootText("only_last", "'Total'", "LastPage()") + "," +
                              FootText("not_last", "'Sigue'", "!LastPage()");
  for (int records : {10, 100}) {  // one page, then three
    auto run = RunReport(objects, records);
    ASSERT_TRUE(run.documento);
    const size_t pages = static_cast<size_t>(ValueInt(run.documento->TotalPaginas()));
    Strings expectedLast(pages, "");
    Strings expectedNotLast(pages, "Sigue");
    expectedLast.back() = "Total";
    expectedNotLast.back() = "";
    EXPECT_EQ(PerPage(*run.documento, "only_last"), expectedLast) << records;
    EXPECT_EQ(PerPage(*run.documento, "not_last"), expectedNotLast) << records;
    run.documento->End();
  }
}

TEST(DocumentRun, TemplatesWithoutPageTotalsRunOnce) {
  auto plain = RunReport(NumberTable("t", 10) + "," + FootText("page", "AllTrim(Str(Page()))"), 100);
  ASSERT_TRUE(plain.documento);
  EXPECT_EQ(Passes(plain), 1);
  EXPECT_EQ(PerPage(*plain.documento, "page"), Strings({"1", "2", "3"}));
  plain.documento->End();

  EXPECT_FALSE(DocumentRun::UsaTotalesDePagina(Json(Template(FootText("p", "'Paginas(' + Str(Page())"))),
                                               Value::NewHash()));
  EXPECT_TRUE(DocumentRun::UsaTotalesDePagina(Json(Template(FootText("p", "lastpage ()"))), Value::NewHash()));
  // A user variable that reads the total counts as the template reading it.
  Value options = Json(R"J({"hUserVars": {"Total": {"formula": "TotalPagesBy(L.R)"}}})J");
  EXPECT_TRUE(DocumentRun::UsaTotalesDePagina(Json(Template(FootText("p", "VAR.Total"))), options));
}

TEST(DocumentRun, CallerGivenTotalIsTakenAtItsWord) {
  Value options = Json(R"({"nTotalPaginasRuntime": 9, "lTotalPaginasConocido": true})");
  auto run = RunReport(NumberTable("t", 10) + "," + FootText("of", "AllTrim(Str(TotalPages()))"), 100, options);
  ASSERT_TRUE(run.documento);
  EXPECT_EQ(Passes(run), 1);
  EXPECT_EQ(PerPage(*run.documento, "of"), Strings({"9", "9", "9"}));
  run.documento->End();
}

// Regions "Norte" (records 1-50) and "Sur" (51-100), a page break after each region's footer:
// each region numbers its own pages.
TEST(DocumentRun, PagesAreNumberedPerKey) {
  const std::string table = R"({"cType": "TTable", "cId": "t", "nLeft": 10, "nTop": 20, "nWidth": 120, "nHeight": 150,
      "hGroup": {"cBreakExpression": "L.R"},
      "hSections": {
        "groupHeader": {"aLines": [{"nHeight": 4, "cGroupExpression": "L.R", "lRepeatAsHeader": true,
          "aCells": [)" + Cell(120, "L.R + ' ' + AllTrim(Str(PageBy(L.R))) + '/' + AllTrim(Str(TotalPagesBy(L.R))) + IIF(LastPageBy(L.R), ' fin', '')") + R"(]}]},
        "detail": {"aLines": [{"nHeight": 4, "aCells": [)" + Cell(120, "'#' + AllTrim(Str(L.N))") + R"(]}]},
        "groupFooter": {"aLines": [{"nHeight": 4, "cGroupExpression": "L.R", "lPageBreakAfter": true,
          "aCells": [)" + Cell(120, "'=' + L.R") + R"(]}]}}})";
  auto run = RunReport(table, 100);
  ASSERT_TRUE(run.documento);
  TDocumentoRenderizable& document = *run.documento;
  // 36 body lines a page: each region's header, 50 records and footer take two pages.
  ASSERT_EQ(ValueInt(document.TotalPaginas()), 4);
  EXPECT_EQ(AllWith(document, "Norte "), Strings({"Norte 1/2", "Norte 2/2 fin"}));
  EXPECT_EQ(AllWith(document, "Sur "), Strings({"Sur 1/2", "Sur 2/2 fin"}));
  EXPECT_EQ(AllWith(document, "#"), Numbered(1, 100));
  document.End();
}

// The caller's initial accumulator values stand through the first reset; later pages carry on.
TEST(DocumentRun, InitialAccumulatorValuesAreKeptWhenTheCallerSaysSo) {
  const std::string table = R"({"cType": "TTable", "cId": "t", "nLeft": 10, "nTop": 20, "nWidth": 60, "nHeight": 150,
      "hSections": {"detail": {"aLines": [{"nHeight": 4, "aCells": [)" + Cell(60, "'#' + AllTrim(Str(L.N))") + R"(]}]},
        "footer": {"aLines": [{"nHeight": 4, "aCells": [)" + Cell(60, "'=' + AllTrim(Str(SUM.Cuenta))") + R"(]}]}}})";
  for (bool withTotal : {false, true}) {
    Value options = Json(R"({"lOmitirResetInicialAcumuladores": true, "hAcumuladoresIniciales": {"SUM.Cuenta": 1000},
                             "hAcumVars": {"Cuenta": {"formula": "1"}}})");
    const std::string objects = table + (withTotal ? "," + FootText("of", "AllTrim(Str(TotalPages()))") : "");
    auto run = RunReport(objects, 100, options);
    ASSERT_TRUE(run.documento);
    // Every record counts 1, on top of the 1000 given.
    EXPECT_EQ(AllWith(*run.documento, "=").back(), "=1100") << withTotal;
    // The caller's hash shows the running values of the run it got back, whatever the passes.
    EXPECT_EQ(ValueInt(HGet(HGet(options, "hAcumuladoresIniciales"), "SUM.Cuenta")), 1100) << withTotal;
    run.documento->End();
  }
}

// Page breaks before every record while the count is below 5 make the count swing between 1 and
// 10: the run stops after its passes and says so.
TEST(DocumentRun, APageCountThatDoesNotSettleIsKeptWithAWarning) {
  auto run = RunReport(NumberTable("t", 10, R"(, "cPageBreakCondition": "TotalPages() < 5")"), 10);
  ASSERT_TRUE(run.documento);
  EXPECT_EQ(Passes(run), 1 + DocumentRun::kMaxPasadasReales);
  EXPECT_TRUE(Has(run.avisos, "El numero de paginas no se ha estabilizado")) << EncodeJson(run.avisos);
  run.documento->End();
}

TEST(DocumentRun, LabelSheetsNumberTheirSheets) {
  const Value tmpl = Json(R"J({"cDocumentKind": "label", "nPaperWidth": 100, "nPaperHeight": 60,
      "hLabelLayout": {"nColumns": 2, "nRows": 2, "nLabelWidth": 50, "nLabelHeight": 30},
      "aObjects": [{"cType": "TText", "cId": "n", "nLeft": 1, "nTop": 1, "nWidth": 40, "nHeight": 8,
        "cText": "AllTrim(Str(Page())) + '/' + AllTrim(Str(TotalPages())) + IIF(LastPage(), '!', '')"}]})J");
  auto run = DocumentRun(tmpl).SetDatos(Data(10)).Ejecutar();
  ASSERT_TRUE(run.documento);
  ASSERT_EQ(ValueInt(run.documento->TotalPaginas()), 3);
  EXPECT_EQ(PageTexts(*run.documento, 1), Strings(4, "1/3"));
  EXPECT_EQ(PageTexts(*run.documento, 3), Strings(2, "3/3!"));
  EXPECT_EQ(Passes(run), 1);
  run.documento->End();
}

// A progress callback that throws on the second page: the exception passes, and the pages
// already spooled are gone with the pieces of the run.
TEST(DocumentRun, AThrowingRunLeavesNoSpoolFile) {
  testing_support::SpoolDir spool;
  Value options = Json(R"({"lProgressActive": true, "nAutoSpoolObjectLimit": 1})");
  options.Set("bProgressPage", Value::Block([](std::span<const Value> args) -> Value {
                if (!args.empty() && ValueInt(args[0]) >= 2) throw RuntimeError("test", 1, "falla a proposito", "pagina");
                return Value(true);
              }));
  for (bool withTotal : {false, true}) {
    const std::string objects = NumberTable("t", 10) + (withTotal ? "," + kPageText : "");
    EXPECT_THROW(RunReport(objects, 100, options), RuntimeError) << withTotal;
    EXPECT_EQ(spool.SpoolFiles(), 0) << withTotal;
  }
}
