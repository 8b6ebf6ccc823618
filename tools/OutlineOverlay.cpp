/*
 * Builds outline rectangles for rendered pages. The constructor turns a label layout into a list
 * of cell boxes once. Apply runs per page and appends one unfilled rectangle per hash object of
 * the page, then one per stored cell. Box shapes each rectangle as a page object with all four
 * border sides on and a z-index above template content.
 */
#include "OutlineOverlay.h"

#include <memory>
#include <string>

#include "Accessors.h"
#include "Hash.h"
#include "document/TLabelLayout.h"

namespace nv::cli {

namespace {

// Above every object a template can place.
constexpr double kOutlineZ = 1e9;

}  // namespace

OutlineOverlay::OutlineOverlay(const Value& labelLayout) {
  if (labelLayout.IsNil()) return;
  const TLabelLayout grid(labelLayout);
  // Width and height come from the normalized layout while positions come from TLabelLayout, so
  // every cell box has the same size.
  const double width = ValueDouble(HGet(TLabelLayout::Normalizar(labelLayout), "nLabelWidth"));
  const double height = ValueDouble(HGet(TLabelLayout::Normalizar(labelLayout), "nLabelHeight"));
  for (int64_t cell = 0; cell < grid.CeldasPorHoja(); ++cell) {
    const auto [x, y] = grid.PosicionCelda(cell);
    cells_.push_back({x, y, width, height});
  }
}

Value OutlineOverlay::Box(const std::string& id, double x, double y, double width, double height, double rotation,
                          const char* color) {
  Value box = Value::NewHash();
  box.Set("id", id);
  box.Set("tipo", "rectangulo");
  box.Set("x", x);
  box.Set("y", y);
  box.Set("ancho", width);
  box.Set("alto", height);
  box.Set("rotacion", rotation);
  box.Set("zIndex", kOutlineZ);
  box.Set("estiloRelleno", "none");
  box.Set("colorBorde", color);
  box.Set("grosorBorde", kLineWidthMm);
  for (const char* side : {"bordeSuperior", "bordeDerecho", "bordeInferior", "bordeIzquierdo"}) box.Set(side, true);
  return box;
}

Value OutlineOverlay::Apply(const Value& page) const {
  const Value source = HGet(page, "objetos");
  Value objects = Value::NewArray();
  if (source.IsArray()) {
    for (const Value& object : source.AsArray()) objects.Append(object);
  }
  const size_t count = objects.Len();
  // count is taken before appending, so the loop visits only the page's own objects and never
  // outlines an outline. Item is 1-based, hence i + 1.
  for (size_t i = 0; i < count; ++i) {
    const Value object = objects.Item(i + 1);
    if (!object.IsHash()) continue;
    objects.Append(Box("outline:" + ValueString(HGet(object, "id")), ValueDouble(HGet(object, "x")),
                       ValueDouble(HGet(object, "y")), ValueDouble(HGet(object, "ancho")),
                       ValueDouble(HGet(object, "alto")), ValueDouble(HGet(object, "rotacion")), kObjectColor));
  }
  int64_t number = 0;
  for (const Cell& cell : cells_) {
    // Cells are numbered from 1 in layout order: outline:label1, outline:label2, and so on.
    objects.Append(Box("outline:label" + std::to_string(++number), cell.x, cell.y, cell.width, cell.height, 0,
                       kCellColor));
  }
  // A new page hash sharing the objects: the document keeps its page as it was.
  Value out = page.IsHash() ? Value(std::make_shared<Hash>(page.AsHash())) : Value::NewHash();
  out.Set("objetos", objects);
  return out;
}

}  // namespace nv::cli
