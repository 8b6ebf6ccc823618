/*
 * Turns the label flags of an invocation into run options and wraps rendered pages with outlines.
 * Both entry points learn whether the template is a label sheet through LabelLayoutOf, which loads
 * it with TPlantilla and yields nil for any other document kind. Apply checks the flags against
 * that layout before setting options. Outline hands the layout to an OutlineOverlay.
 */
#include "LabelRunOptions.h"

#include <memory>

#include "Accessors.h"
#include "OutlineOverlay.h"
#include "document/TDocument.h"
#include "document/TLabelLayout.h"
#include "document/TPlantilla.h"
#include "run/LabelCopies.h"

namespace nv::cli {

namespace {

// The label layout of a label template, nil for any other template, as a run loads it.
Value LabelLayoutOf(const Value& templateHash) {
  // SetData precedes Create, and the layout is read before End is called.
  auto plantilla = TPlantilla::New();
  plantilla->SetData(templateHash);
  plantilla->Create();
  Value layout;
  if (auto doc = plantilla->Documento(); doc && doc->cDocumentKind == "label") layout = doc->hLabelLayout;
  plantilla->End();
  return layout;
}

}  // namespace

bool LabelRunOptions::Apply(const Invocation& inv, const Value& templateHash, const Value& options,
                            std::string& error) {
  // Zero means the flag was not given; with neither flag, the template is never loaded.
  if (inv.start == 0 && inv.copies == 0) return true;
  const Value layout = LabelLayoutOf(templateHash);
  if (layout.IsNil()) {
    error = std::string(inv.start != 0 ? "--start" : "--copies") + ": the template is not a label sheet";
    return false;
  }
  if (inv.start != 0) {
    const int64_t slots = TLabelLayout(layout).CeldasPorHoja();
    if (inv.start > slots) {
      error = "--start " + std::to_string(inv.start) + ": the label sheet has " + std::to_string(slots) +
              " positions (1-" + std::to_string(slots) + ")";
      return false;
    }
    options.Set("nEtiquetaInicial", Value::Int(inv.start));
  }
  if (inv.copies != 0) options.Set(LabelCopies::kRunOption, Value::Int(inv.copies));
  return true;
}

void LabelRunOptions::Outline(const Invocation& inv, const Value& templateHash, RenderedPages& pages) {
  if (!inv.outline) return;
  auto overlay = std::make_shared<OutlineOverlay>(LabelLayoutOf(templateHash));
  pages.pagina = [overlay, source = std::move(pages.pagina)](int64_t n) { return overlay->Apply(source(n)); };
}

}  // namespace nv::cli
