// A rich text whose content mixes the template's text with a data value. The input is the
// template's text, a newline, then the data value. Whatever the data hold, placeholders included,
// a content formula that is the data field alone must print the value exactly as it came, and the
// mixed content must render without a fault: a data value is never run as a formula.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "Accessors.h"
#include "FuzzSession.h"
#include "Runtime.h"
#include "data/TConectorDatosReg.h"
#include "formula/TEvaluadorFormulas.h"
#include "objects/RichTextFormat.h"
#include "objects/TRichText.h"
#include "run/TContextoEjecucion.h"

using namespace nv;

namespace {

constexpr size_t kMaxInputBytes = 16 * 1024;
// Placeholders of the template part run formulas: keep a runaway one short.
constexpr int64_t kFormulaSteps = 10'000;

// The connector, evaluator and context of a run whose data block DATOS holds NOTA.
class NoteRun {
 public:
  explicit NoteRun(const std::string& note) {
    Value definition = Value::NewHash();
    definition.Set("grupo", Value("DATOS"));
    definition.Set("nombre", Value("NOTA"));
    definition.Set("tipo", Value("texto"));
    const Value definitions = Value::FromArray({definition});
    connector_->Create();
    connector_->SendDataVar(definitions, Value::FromArray({Value::FromArray({Value(note)})}));
    evaluator_->Create();
    Value options = Value::NewHash();
    options.Set("nLimitePasosFormula", Value::Int(kFormulaSteps));
    context_ = TContextoEjecucion::New(Value(connector_), Value(evaluator_), options);
    context_->Create();
  }
  ~NoteRun() {
    context_->End();
    evaluator_->End();
    connector_->End();
  }
  NoteRun(const NoteRun&) = delete;
  NoteRun& operator=(const NoteRun&) = delete;

  std::string Content(const std::string& contentFormula) {
    auto richText = TRichText::New();
    richText->cContent = Value(contentFormula);
    return ValueString(HGet(richText->GenerarRenderizable(Value(context_)), "content"));
  }

 private:
  std::shared_ptr<TConectorDatosReg> connector_ = TConectorDatosReg::New();
  std::shared_ptr<TEvaluadorFormulas> evaluator_ = TEvaluadorFormulas::New();
  std::shared_ptr<TContextoEjecucion> context_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInputBytes) return -1;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t newline = input.find('\n');
  const std::string templateText(input.substr(0, newline == std::string_view::npos ? 0 : newline));
  const std::string note(newline == std::string_view::npos ? input : input.substr(newline + 1));

  NoteRun run(note);
  fuzz::Require(run.Content("DATOS.NOTA") == VBRICHTEXTNORMALIZEINPUT(Value(note)),
                "a data value prints exactly as it came");
  const std::string literal = TRichText::VBRICHTEXTENCODELITERAL(templateText);
  run.Content(literal + " + DATOS.NOTA + " + literal);
  return 0;
}
