// The rich text object: defaults and render keys, placeholder interpolation in each content
// format, the migration of older template keys, Load and Save, and the faults where placeholder
// values were once read as markup.
#include "objects/TRichText.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <initializer_list>
#include <utility>
#include <vector>

#include "Accessors.h"
#include "data/TConectorDatosReg.h"
#include "formula/TEvaluadorFormulas.h"
#include "layout_test_support.h"
#include "run/TContextoEjecucion.h"

using namespace nv;
using namespace nv::testing_support;

namespace {

// A context whose data block DATOS holds the given text variables.
struct DataRun {
  // Holds the DATOS variables of the run; the constructor fills it through SendDataVar.
  std::shared_ptr<TConectorDatosReg> connector = TConectorDatosReg::New();
  std::shared_ptr<TEvaluadorFormulas> evaluator = TEvaluadorFormulas::New();
  std::shared_ptr<TContextoEjecucion> context;
  // The context wrapped as a Value, which is the form GenerarRenderizable takes.
  Value ctx;

  // With no variables, DATOS is empty, so any DATOS reference fails, as with the "Variable no
  // encontrada" value tested below.
  DataRun() : DataRun(std::initializer_list<std::pair<const char*, const char*>>{}) {}
  // Each pair adds a text-type definition in group DATOS and one cell to a single row. The two
  // arrays are built in step, so the nth value belongs to the nth name; SendDataVar then gets a
  // one-row table.
  explicit DataRun(std::initializer_list<std::pair<const char*, const char*>> variables) {
    Value definitions = Value::NewArray();
    Value row = Value::NewArray();
    for (const auto& [name, value] : variables) {
      definitions.Append(HashOf({{"grupo", "DATOS"}, {"nombre", name}, {"tipo", "texto"}}));
      row.Append(Value(value));
    }
    // The connector and evaluator are created before the context that is built on them, and the
    // destructor ends them in the reverse order.
    connector->Create();
    connector->SendDataVar(definitions, Value::FromArray({row}));
    evaluator->Create();
    context = TContextoEjecucion::New(Value(connector), Value(evaluator), Value::NewHash());
    context->Create();
    ctx = Value(context);
  }
  ~DataRun() {
    context->End();
    evaluator->End();
    connector->End();
  }
  // The warnings array is indexed from 1, so the loop runs from 1 to Len.
  std::vector<std::string> Warnings() const {
    std::vector<std::string> warnings;
    Value avisos = context->GetAvisos();
    for (size_t i = 1; i <= avisos.Len(); ++i) warnings.push_back(ValueString(avisos.Item(i)));
    return warnings;
  }
};

// A rich text whose content formula is the literal of text.
std::shared_ptr<TRichText> WithContent(const std::string& text) {
  // Encodes text as a formula literal, so the content formula evaluates to exactly that text,
  // quotes and backslashes included.
  auto richText = TRichText::New();
  richText->cContent = Value(TRichText::VBRICHTEXTENCODELITERAL(text));
  return richText;
}

std::string Text(const Value& render, const char* key) { return ValueString(HGet(render, key)); }

// Counts RTF group braces and skips the character after each backslash, so "\{", "\}" and "\\" do
// not count. It returns false as soon as a close comes without an open, and true only when the
// depth ends at zero: "{a\}}" gives 1, skip, 0, which is true.
bool BracesBalance(const std::string& rtf) {
  int depth = 0;
  for (size_t i = 0; i < rtf.size(); ++i) {
    if (rtf[i] == '\\') {
      ++i;
    } else if (rtf[i] == '{') {
      ++depth;
    } else if (rtf[i] == '}' && --depth < 0) {
      return false;
    }
  }
  return depth == 0;
}

// The full rich text render, in key order; it is compared whole.
const std::vector<std::string> kRenderKeys = {
    "id", "tipo", "x", "y", "ancho", "alto", "contentFormat", "content", "plainContent", "hasVisibleContent",
    "rtfContent", "alineacionVertical", "overflow", "colorFondo", "colorBorde", "grosorBorde", "bordeSuperior",
    "bordeDerecho", "bordeInferior", "bordeIzquierdo", "redondeo", "rotacionOriginal", "rotacion", "opacidad",
    "sombraTamano", "sombraTransparencia", "sombraColor", "paddingSuperior", "paddingDerecho", "paddingInferior",
    "paddingIzquierdo", "ordenOriginal", "capa", "zIndex"};

}  // namespace

// ---- Defaults and render object ----------------------------------------------------------------------

TEST(RichText, NewObjectRendersItsDefaultParagraph) {
  auto richText = TRichText::New();
  EXPECT_VALUE(richText->cName, Value("Texto enriquecido"));
  EXPECT_VALUE(richText->cType, Value("richText"));
  // The default content is a quoted literal formula, not bare HTML.
  EXPECT_VALUE(richText->cContent, Value("\"<p>Texto enriquecido</p>\""));
  EXPECT_VALUE(richText->lBorderTop, Value(true));
  EXPECT_VALUE(richText->cBackgroundColor, Value("#ffffff"));

  DataRun run;
  Value render = richText->GenerarRenderizable(run.ctx);
  EXPECT_EQ(Keys(render), kRenderKeys);
  EXPECT_EQ(Text(render, "tipo"), "texto_enriquecido");
  // The format is found from the content: a "<p>" paragraph makes it html.
  EXPECT_EQ(Text(render, "contentFormat"), "html");
  EXPECT_EQ(Text(render, "content"), "<p>Texto enriquecido</p>");
  EXPECT_EQ(Text(render, "plainContent"), "Texto enriquecido");
  EXPECT_VALUE(render["hasVisibleContent"], Value(true));
  // rtfContent is always filled; here its plain text is the paragraph plus a final newline.
  EXPECT_EQ(TRichText::VBRICHTEXTPLAINTEXT(render["rtfContent"]), "Texto enriquecido\n");
  EXPECT_EQ(Text(render, "alineacionVertical"), "top");
  EXPECT_EQ(Text(render, "overflow"), "hidden");
  for (const char* side : {"bordeSuperior", "bordeDerecho", "bordeInferior", "bordeIzquierdo"}) {
    EXPECT_VALUE(render[side], Value(true)) << side;
  }
  EXPECT_EQ(Text(render, "colorFondo"), "#ffffff");
  EXPECT_TRUE(run.Warnings().empty());
}

TEST(RichText, RenderCarriesBoxColoursAndVisibility) {
  DataRun run({{"FONDO", "#ABCDEF"}});
  // Content of only whitespace is text format, and its hasVisibleContent is false.
  auto richText = WithContent(" \t\r\n");
  richText->cBackgroundColorFormula = Value("DATOS.FONDO");
  // A colour formula that fails falls back to "#000000" and adds one warning carrying the formula.
  richText->cShadowColorFormula = Value("DATOS.NO_EXISTE");
  richText->nPaddingLeft = Value::Int(-3);
  // Set directly, bypassing Load, yet the render still trims and lower-cases it to "bottom".
  richText->cVerticalAlign = "Bottom ";
  Value render = richText->GenerarRenderizable(run.ctx);
  EXPECT_EQ(Text(render, "contentFormat"), "text");
  EXPECT_VALUE(render["hasVisibleContent"], Value(false));
  EXPECT_EQ(Text(render, "colorFondo"), "#abcdef");
  EXPECT_EQ(Text(render, "sombraColor"), "#000000");
  EXPECT_EQ(run.Warnings(), (std::vector<std::string>{"Color no valido en : DATOS.NO_EXISTE"}));
  EXPECT_VALUE(render["paddingIzquierdo"], Value::Int(0));
  EXPECT_EQ(Text(render, "alineacionVertical"), "bottom");

  // Not visible: nil, and the content formula is not evaluated (it would warn).
  richText->lVisible = Value(false);
  richText->cContent = Value("DATOS.NO_EXISTE");
  EXPECT_TRUE(richText->GenerarRenderizable(run.ctx).IsNil());
  EXPECT_EQ(run.Warnings().size(), 1u);
}

// ---- Placeholders ------------------------------------------------------------------------------------------

TEST(RichTextPlaceholders, PlainTextTakesValuesAsTheyStand) {
  // In text format the value goes in unescaped: "&" and "<" stay as they are.
  DataRun run({{"CLIENTE", "Dulces & <Co>"}});
  auto richText = TRichText::New();
  richText->cContent = Value("\"Hola {{DATOS.CLIENTE}}\"");
  Value render = richText->GenerarRenderizable(run.ctx);
  EXPECT_EQ(Text(render, "contentFormat"), "text");
  EXPECT_EQ(Text(render, "content"), "Hola Dulces & <Co>");
  EXPECT_EQ(Text(render, "plainContent"), "Hola Dulces & <Co>");
  EXPECT_EQ(TRichText::VBRICHTEXTPLAINTEXT(render["rtfContent"]), "Hola Dulces & <Co>\n");
}

TEST(RichTextPlaceholders, HtmlEscapesValuesAndConvertsRtfDocuments) {
  DataRun run({{"CLIENTE", "Dulces & Co"}, {"RTF", "{\\rtf1 {\\b hi}}"}});
  // In html, a placeholder's value is escaped, so "&" becomes "&amp;".
  Value render = WithContent("<p>{{ DATOS.CLIENTE }}</p>")->GenerarRenderizable(run.ctx);
  EXPECT_EQ(Text(render, "content"), "<p>Dulces &amp; Co</p>");
  EXPECT_EQ(Text(render, "plainContent"), "Dulces & Co");

  // An RTF document given as the value inside html is turned into html markup, not inserted as
  // RTF.
  render = WithContent("<p>{{DATOS.RTF}}</p>")->GenerarRenderizable(run.ctx);
  EXPECT_EQ(Text(render, "contentFormat"), "html");
  EXPECT_EQ(Text(render, "content"), "<p><span><strong>hi</strong></span></p>");
}

TEST(RichTextPlaceholders, UnterminatedPlaceholderStaysLiterally) {
  DataRun run({{"CLIENTE", "Ana"}});
  // Only the closed placeholder is expanded; the unclosed "{{DATOS.CLIENTE" stays as written.
  Value render = WithContent("<p>{{DATOS.CLIENTE}} y {{DATOS.CLIENTE</p>")->GenerarRenderizable(run.ctx);
  EXPECT_EQ(Text(render, "content"), "<p>Ana y {{DATOS.CLIENTE</p>");
  // A failing placeholder shows its error value; a missing context gives empty values.
  render = WithContent("a {{DATOS.NADA}} b")->GenerarRenderizable(run.ctx);
  // A failing placeholder shows its error value in square brackets and does not stop the render.
  EXPECT_EQ(Text(render, "content"), "a [Variable no encontrada: DATOS.NADA] b");
  // With a null evaluation callback the text comes back unchanged, placeholder included.
  EXPECT_EQ(TRichText::VBRICHTEXTINTERPOLATE("a {{X}} b", "text", nullptr), "a {{X}} b");
}

// ---- Faults: placeholder values are data ------------------------------------------------------------------

TEST(RichTextObjectFaults, PlaceholderValueCannotInjectRtfControlWords) {
  // The value tries to close the group and open a bold one.
  DataRun run({{"NOTA", "}{\\b1 x"}});
  Value render = WithContent("{\\rtf1 Nota: {{DATOS.NOTA}}\\par}")->GenerarRenderizable(run.ctx);
  EXPECT_EQ(Text(render, "contentFormat"), "rtf");
  // In RTF, the braces and the backslash of the value are each escaped with a backslash, which
  // keeps the groups balanced; plainContent still shows the raw value.
  EXPECT_EQ(Text(render, "content"), "{\\rtf1 Nota: \\}\\{\\\\b1 x\\par}");
  EXPECT_TRUE(BracesBalance(Text(render, "content")));
  EXPECT_EQ(Text(render, "plainContent"), "Nota: }{\\b1 x\n");
  // Line breaks and non-ASCII characters of the value are written the RTF way.
  EXPECT_EQ(TRichText::VBRICHTEXTINTERPOLATE("{\\rtf1 {{X}}}", "rtf", [](std::string_view) {
              return Value("a\nb\xC3\xA9");
            }),
            "{\\rtf1 a\\line b\\u233?}");
}

TEST(RichTextObjectFaults, PlaceholderValueCannotInjectHtmlMarkup) {
  // In html, quotes in the value become &quot;, so the value cannot leave the href attribute;
  // angle brackets become &lt; and &gt;.
  DataRun run({{"URL", "\" onclick=\"x()"}, {"NOTA", "<script>x()</script>"}});
  Value render = WithContent("<p><a href=\"{{DATOS.URL}}\">{{DATOS.NOTA}}</a></p>")->GenerarRenderizable(run.ctx);
  EXPECT_EQ(Text(render, "content"),
            "<p><a href=\"&quot; onclick=&quot;x()\">&lt;script&gt;x()&lt;/script&gt;</a></p>");
  EXPECT_EQ(Text(render, "plainContent"), "<script>x()</script>");
}

TEST(RichTextObjectFaults, PlainTextHoldingTagsStaysPlainAfterInterpolation) {
  DataRun run({{"ETIQUETA", "<p>"}});
  // The format is decided from the template, not from the result: "<p>" brought in by the value
  // leaves the content as text.
  Value render = WithContent("Use {{DATOS.ETIQUETA}} for paragraphs")->GenerarRenderizable(run.ctx);
  EXPECT_EQ(Text(render, "contentFormat"), "text");
  EXPECT_EQ(Text(render, "content"), "Use <p> for paragraphs");
  EXPECT_EQ(Text(render, "plainContent"), "Use <p> for paragraphs");
  // The RTF rendering spells the text, tags included.
  EXPECT_EQ(TRichText::VBRICHTEXTPLAINTEXT(render["rtfContent"]), "Use <p> for paragraphs\n");
}

TEST(RichTextObjectFaults, SinglePlaceholderContentTakesTheFormatOfItsValue) {
  DataRun run({{"HTML", "<p>Hola &amp; adios</p>"}, {"RTF", "{\\rtf1 {\\b hi}}"}, {"TEXTO", "a < b"}});
  // A lone placeholder, blanks around it allowed, lets its value's format decide; the html value
  // goes in unescaped, and the surrounding blanks stay.
  Value render = WithContent(" {{ DATOS.HTML }}\n")->GenerarRenderizable(run.ctx);
  EXPECT_EQ(Text(render, "contentFormat"), "html");
  EXPECT_EQ(Text(render, "content"), " <p>Hola &amp; adios</p>\n");
  EXPECT_EQ(Text(render, "plainContent"), " Hola & adios\n");

  // An RTF value becomes both content and rtfContent as it stands.
  render = WithContent("{{DATOS.RTF}}")->GenerarRenderizable(run.ctx);
  EXPECT_EQ(Text(render, "contentFormat"), "rtf");
  EXPECT_EQ(Text(render, "content"), "{\\rtf1 {\\b hi}}");
  EXPECT_EQ(Text(render, "rtfContent"), "{\\rtf1 {\\b hi}}");

  render = WithContent("{{DATOS.TEXTO}}")->GenerarRenderizable(run.ctx);
  EXPECT_EQ(Text(render, "contentFormat"), "text");
  EXPECT_EQ(Text(render, "content"), "a < b");

  // Two placeholders are not the content coming from one value: the template's format stands.
  render = WithContent("{{DATOS.HTML}}{{DATOS.TEXTO}}")->GenerarRenderizable(run.ctx);
  EXPECT_EQ(Text(render, "contentFormat"), "text");
  EXPECT_EQ(Text(render, "content"), "<p>Hola &amp; adios</p>a < b");
}

TEST(RichTextObjectFaults, ContentFormulaMayBuildMarkupFromData) {
  DataRun run({{"NOTA", "<b>urgente</b>"}});
  auto richText = TRichText::New();
  // The markup is built by the formula and not by a placeholder, so it is not escaped and the
  // format becomes html.
  richText->cContent = Value("\"<p>\" + DATOS.NOTA + \"</p>\"");
  Value render = richText->GenerarRenderizable(run.ctx);
  EXPECT_EQ(Text(render, "contentFormat"), "html");
  EXPECT_EQ(Text(render, "content"), "<p><b>urgente</b></p>");
  EXPECT_EQ(Text(render, "plainContent"), "urgente");
}

TEST(RichTextObjectFaults, PlaceholdersFromDataFilesAndResultsPrintLiterally) {
  // A data value holding a placeholder was once run as a formula: it printed a file of the machine.
  DataRun run({{"NOTA", "{{LoadFile('/etc/hostname')}} {{ 1+1 }}"}, {"NOMBRE", "Ana"}});
  auto richText = TRichText::New();
  // The formula evaluates to the data value, and braces inside it are never scanned as
  // placeholders.
  richText->cContent = Value("DATOS.NOTA");
  Value render = richText->GenerarRenderizable(run.ctx);
  EXPECT_EQ(Text(render, "content"), "{{LoadFile('/etc/hostname')}} {{ 1+1 }}");

  // Built by the content formula around data: the template's placeholders expand, the data's do not.
  richText->cContent = Value("\"<p>{{DATOS.NOMBRE}}: \" + DATOS.NOTA + '</p>{{ 2*3 }}'");
  render = richText->GenerarRenderizable(run.ctx);
  EXPECT_EQ(Text(render, "contentFormat"), "html");
  EXPECT_EQ(Text(render, "content"), "<p>Ana: {{LoadFile('/etc/hostname')}} {{ 1+1 }}</p>6");

  // A function's result and a placeholder's value are not scanned either, nor is a placeholder
  // whose closing braces come from data.
  richText->cContent = Value("Upper(DATOS.NOTA) + \"{{\" + \"1}}\" + \"{{DATOS.NOTA}}\"");
  render = richText->GenerarRenderizable(run.ctx);
  EXPECT_EQ(Text(render, "content"),
            "{{LOADFILE('/ETC/HOSTNAME')}} {{ 1+1 }}{{1}}{{LoadFile('/etc/hostname')}} {{ 1+1 }}");
  // Nothing in the data was evaluated, so no warnings.
  EXPECT_TRUE(run.Warnings().empty());
}

TEST(RichTextObjectFaults, PlaceholderInsideLiteralKeepsItsQuotesAndEscapes) {
  DataRun run({{"NOMBRE", "Ana"}});
  auto richText = TRichText::New();
  // Doubled quotes and backslash escapes of the literal are read before the placeholder is cut out.
  richText->cContent = Value("\"a\\n{{ DATOS.NOMBRE + \"\"!\"\" }} \"\"q\"\"\"");
  Value render = richText->GenerarRenderizable(run.ctx);
  EXPECT_EQ(Text(render, "content"), "a\nAna! \"q\"");

  // A single placeholder of the template still lets its value choose the format.
  richText->cContent = Value("' {{ \"<p>x</p>\" }} '");
  render = richText->GenerarRenderizable(run.ctx);
  EXPECT_EQ(Text(render, "contentFormat"), "html");
  EXPECT_EQ(Text(render, "content"), " <p>x</p> ");
}

// ---- Migration of older keys --------------------------------------------------------------------------------

TEST(RichTextMigration, FirstApplicableRuleGivesTheContentFormula) {
  auto migrate = [](const Value& hash) { return TRichText::VBRICHTEXTMIGRATECONTENT(hash); };
  // A present cContent wins over everything, even when it is not text.
  EXPECT_VALUE(migrate(HashOf({{"cContent", Value::Int(5)}, {"content", "X"}})), Value::Int(5));
  EXPECT_VALUE(migrate(HashOf({{"content", "DATOS.Y"}, {"cHtml", "<p>z</p>"}})), Value("DATOS.Y"));
  EXPECT_VALUE(migrate(HashOf({{"contentSource", "formula"}, {"contentFormula", "DATOS.X"}})), Value("DATOS.X"));
  // The mode value is matched without regard to case, and formula mode takes the formula over
  // cHtml.
  EXPECT_VALUE(migrate(HashOf({{"cContentMode", "Formula"}, {"cContentFormula", "DATOS.A"}, {"cHtml", "<p>h</p>"}})),
               Value("DATOS.A"));
  // Fixed mode: the HTML wins over the formula, written as a literal with its quote doubled.
  EXPECT_VALUE(
      migrate(HashOf({{"origin", "fixed"}, {"contentFormula", "DATOS.A"}, {"htmlContent", "<p a=\"1\">\\</p>"}})),
      Value("\"<p a=\"\"1\"\">\\\\</p>\""));
  // Without HTML the formula serves whatever the mode.
  EXPECT_VALUE(migrate(HashOf({{"contentOrigin", "fixed"}, {"contentFormula", "DATOS.A"}, {"cHtml", "  "}})),
               Value("DATOS.A"));
  // A mode key other than "contentSource" takes precedence even when it names no mode.
  EXPECT_VALUE(migrate(HashOf({{"origin", "x"}, {"contentSource", "formula"}, {"contentFormula", "DATOS.A"},
                               {"cHtml", "<p>h</p>"}})),
               Value("\"<p>h</p>\""));
  // A contentSource that names neither mode is taken as the formula itself.
  EXPECT_VALUE(migrate(HashOf({{"contentSource", "DATOS.VIEJO"}})), Value("DATOS.VIEJO"));
  // Fixed mode with neither HTML nor formula gives the empty literal, as does an empty hash.
  EXPECT_VALUE(migrate(HashOf({{"contentSource", "FIXED"}})), Value("\"\""));
  EXPECT_VALUE(migrate(Value::NewHash()), Value("\"\""));
}

TEST(RichTextMigration, EncodedLiteralReadsBackToTheSameText) {
  const std::string text = "a \"b\" \\c\r\nd";
  // Quotes and backslashes are doubled, and CR and LF are written as the escapes \r and \n.
  EXPECT_EQ(TRichText::VBRICHTEXTENCODELITERAL(text), "\"a \"\"b\"\" \\\\c\\r\\nd\"");
  DataRun run;
  // Evaluating the encoding gives the original text back, which shows the two sides agree.
  EXPECT_VALUE(run.context->EvaluarFormula(Value(TRichText::VBRICHTEXTENCODELITERAL(text))), Value(text));
}

// ---- Load and Save ------------------------------------------------------------------------------------------

TEST(RichTextTemplate, LoadNormalisesAlignmentAndOverflow) {
  auto richText = TRichText::New();
  // Only bottom and center are kept, trimmed and lower-cased; any other value, including a number,
  // gives "top".
  for (const auto& [given, loaded] : std::vector<std::pair<Value, std::string>>{
           {Value("Bottom"), "bottom"}, {Value(" CENTER "), "center"}, {Value("middle"), "top"}, {Value("c"), "top"},
           {Value::Int(3), "top"}}) {
    richText->Load(HashOf({{"cVerticalAlign", given}}));
    EXPECT_EQ(richText->cVerticalAlign, loaded) << given;
  }
  richText->Load(HashOf({{"cOverflow", "VISIBLE"}}));
  EXPECT_EQ(richText->cOverflow, "visible");
  // Overflow is not trimmed: "visible " with a trailing blank falls back to "hidden".
  richText->Load(HashOf({{"cOverflow", "visible "}}));
  EXPECT_EQ(richText->cOverflow, "hidden");
  richText->Load(HashOf({{"cOverflow", "VISIBLE"}}));
  // Each Load resets every missing key to its default, so overflow, alignment and content all
  // return to their defaults.
  richText->Load(Value::NewHash());
  EXPECT_EQ(richText->cOverflow, "hidden");
  EXPECT_EQ(richText->cVerticalAlign, "top");
  EXPECT_VALUE(richText->cContent, Value("\"\""));
  // Keys are exact.
  richText->Load(HashOf({{"coverflow", "visible"}, {"CVERTICALALIGN", "bottom"}}));
  EXPECT_EQ(richText->cOverflow, "hidden");
  EXPECT_EQ(richText->cVerticalAlign, "top");
}

TEST(RichTextTemplate, SaveThenLoadRoundTrip) {
  auto richText = TRichText::New();
  // The loaded cType "TText" is replaced by "richText", and cHtml is migrated into a quoted
  // cContent literal.
  richText->Load(HashOf({{"cType", "TText"}, {"cId", "r1"}, {"nLeft", Value::Int(4)}, {"cHtml", "<p>\"x\"</p>"},
                         {"cVerticalAlign", "Center"}, {"cOverflow", "Visible"}}));
  EXPECT_VALUE(richText->cType, Value("richText"));
  // Even after cType is changed directly, Save writes "richText" as the third key.
  richText->cType = Value("TText");
  richText->cVerticalAlign = "BOTTOM";
  Value saved = richText->Save();
  std::vector<std::string> keys = Keys(saved);
  ASSERT_GE(keys.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(keys.end() - 3, keys.end()),
            (std::vector<std::string>{"cContent", "cVerticalAlign", "cOverflow"}));
  EXPECT_EQ(keys[2], "cType");
  EXPECT_VALUE(saved["cType"], Value("richText"));
  // The HTML's quotes are doubled inside the literal.
  EXPECT_VALUE(saved["cContent"], Value("\"<p>\"\"x\"\"</p>\""));
  EXPECT_VALUE(saved["cVerticalAlign"], Value("bottom"));
  EXPECT_VALUE(saved["cOverflow"], Value("visible"));

  auto copy = TRichText::New();
  copy->Load(saved);
  // Loading what was saved gives back the same keys and values.
  EXPECT_EQ(KeyValueLines(copy->Save()), KeyValueLines(saved));
  DataRun run;
  EXPECT_EQ(Text(copy->GenerarRenderizable(run.ctx), "plainContent"), "\"x\"");
}

TEST(RichTextTemplate, EveryMemberIsAnsweredForAndEndClearsTheContent) {
  auto richText = TRichText::New();
  // Every field row is answered both as written and in upper case.
  for (const Field<TRichText>& row : TRichText::Fields()) {
    EXPECT_TRUE(richText->RespondsTo(row.key)) << row.key;
    EXPECT_TRUE(richText->RespondsTo(Upper(row.key))) << row.key;
  }
  EXPECT_TRUE(richText->RespondsTo("GenerarRenderizable"));
  EXPECT_TRUE(richText->RespondsTo("cBorderColor"));
  EXPECT_FALSE(richText->RespondsTo("cText"));
  // End returns nil and sets cContent to an empty text, not to the empty literal.
  EXPECT_TRUE(richText->End().IsNil());
  EXPECT_VALUE(richText->cContent, Value(""));
}

TEST(RichTextTemplate, ContentFormulaOfAnotherKindIsEvaluatedAsText) {
  auto richText = TRichText::New();
  richText->Load(HashOf({{"cContent", Value::Int(5)}}));
  // A non-text content is saved unchanged, and at render time it evaluates and is shown as text,
  // "5".
  EXPECT_VALUE(richText->Save()["cContent"], Value::Int(5));
  DataRun run;
  Value render = richText->GenerarRenderizable(run.ctx);
  EXPECT_EQ(Text(render, "content"), "5");
  EXPECT_EQ(Text(render, "contentFormat"), "text");
  // Without a context nothing is evaluated and the content is empty.
  EXPECT_EQ(Text(richText->GenerarRenderizable(Value()), "content"), "");
}
