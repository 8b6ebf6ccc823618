/*
 * Builds label-sheet layouts and the cell grid read from them. Normalizar turns any value into a
 * complete hash clamped to its ranges. The constructor normalises once and caches per axis the
 * origin (offset plus margin), the step (label size plus gap), the label size and the count.
 * PosicionCelda, CeldaEnHoja, CeldasEnHoja and BordeRejilla use only those cached numbers.
 */
#include "document/TLabelLayout.h"

#include <cmath>
#include <string>
#include <string_view>

#include "Accessors.h"
#include "Runtime.h"
#include "document/Clamp.h"

namespace nv {

Value TLabelLayout::Default() {
  Value layout = Value::NewHash();
  layout.Set("nLabelWidth", Value(70.0));
  layout.Set("nLabelHeight", Value(37.0));
  layout.Set("nColumns", Value::Int(3));
  layout.Set("nRows", Value::Int(8));
  layout.Set("nMarginLeft", Value(0.0));
  layout.Set("nMarginTop", Value(0.0));
  layout.Set("nGapHorizontal", Value(0.0));
  layout.Set("nGapVertical", Value(0.0));
  layout.Set("cFlow", "row");
  layout.Set("cLabelFormat", "manual");
  layout.Set("nPrintOffsetX", Value(0.0));
  layout.Set("nPrintOffsetY", Value(0.0));
  return layout;
}

Value TLabelLayout::Normalizar(const Value& layout) {
  const Value defaults = Default();
  // A key missing from the layout takes the default's value.
  auto read = [&](std::string_view key) { return HGet(layout, key, defaults[key]); };
  Value out = Value::NewHash();
  out.Set("nLabelWidth", NumberAtLeast(read("nLabelWidth"), 1.0));
  out.Set("nLabelHeight", NumberAtLeast(read("nLabelHeight"), 1.0));
  out.Set("nColumns", IntegerAtLeast(read("nColumns"), 1));
  out.Set("nRows", IntegerAtLeast(read("nRows"), 1));
  for (std::string_view key : {"nMarginLeft", "nMarginTop", "nGapHorizontal", "nGapVertical"}) {
    out.Set(key, NumberAtLeast(read(key), 0.0));
  }
  const std::string flow = ValueString(read("cFlow"));
  // Compared untrimmed and case-sensitively: only the exact text "column" gives column flow.
  out.Set("cFlow", flow == "column" ? "column" : "row");
  const std::string format = AllTrim(ValueString(read("cLabelFormat")));
  out.Set("cLabelFormat", format.empty() ? std::string("manual") : format);
  // Offsets are not clamped, so they may be negative to shift the print.
  out.Set("nPrintOffsetX", ValueNumber(read("nPrintOffsetX")));
  out.Set("nPrintOffsetY", ValueNumber(read("nPrintOffsetY")));
  // Kept only when set, so that layouts without it save as they did.
  const std::string copies = AllTrim(ValueString(HGet(layout, "cCopiesField")));
  if (!copies.empty()) out.Set("cCopiesField", copies);
  return out;
}

TLabelLayout::TLabelLayout(const Value& layout) : layout_(Normalizar(layout)) {
  auto number = [this](std::string_view key) { return ValueDouble(layout_[key]); };
  rows_ = ValueInt(layout_["nRows"]);
  columns_ = ValueInt(layout_["nColumns"]);
  // Absurd row and column counts in a template must not overflow the cell count: it saturates.
  if (__builtin_mul_overflow(rows_, columns_, &cells_)) cells_ = INT64_MAX;
  byColumn_ = layout_["cFlow"].AsString() == "column";
  // With the defaults, the origin is (0, 0) and the steps are 70 mm across and 37 mm down.
  originX_ = number("nPrintOffsetX") + number("nMarginLeft");
  originY_ = number("nPrintOffsetY") + number("nMarginTop");
  stepX_ = number("nLabelWidth") + number("nGapHorizontal");
  stepY_ = number("nLabelHeight") + number("nGapVertical");
  labelWidth_ = number("nLabelWidth");
  labelHeight_ = number("nLabelHeight");
}

std::pair<double, double> TLabelLayout::PosicionCelda(int64_t cell) const {
  // With row flow and 3 columns, cell 4 is row 1, column 1, at (70, 37) with the defaults; with
  // column flow and 8 rows, cell 9 is row 1, column 1.
  const int64_t row = byColumn_ ? cell % rows_ : cell / columns_;
  const int64_t column = byColumn_ ? cell / rows_ : cell % columns_;
  return {originX_ + static_cast<double>(column) * stepX_, originY_ + static_cast<double>(row) * stepY_};
}

bool TLabelLayout::CeldaEnHoja(int64_t cell, double ancho, double alto) const {
  const auto [x, y] = PosicionCelda(cell);
  const bool fitsAcross = x >= -kTolerancia && x + labelWidth_ <= ancho + kTolerancia;
  // A height of 0 or less is endless, so only the horizontal fit decides.
  const bool fitsDown = alto <= 0 || (y >= -kTolerancia && y + labelHeight_ <= alto + kTolerancia);
  return fitsAcross && fitsDown;
}

int64_t TLabelLayout::CeldasEnHoja(double ancho, double alto) const {
  // A cell is on the sheet when its column and its row are: count the leading ones that fit.
  auto fitting = [](double origin, double step, double size, double limit, int64_t count) -> int64_t {
    if (limit <= 0) return count;
    if (origin < -kTolerancia || origin + size > limit + kTolerancia) return 0;
    const double more = std::floor((limit + kTolerancia - origin - size) / step);
    // The negated comparison also sends a NaN to count.
    if (!(more < static_cast<double>(count - 1))) return count;
    return 1 + static_cast<int64_t>(more);
  };
  const int64_t columns = fitting(originX_, stepX_, labelWidth_, ancho, columns_);
  const int64_t rows = fitting(originY_, stepY_, labelHeight_, alto, rows_);
  int64_t inside = 0;
  if (__builtin_mul_overflow(columns, rows, &inside)) inside = INT64_MAX;
  return inside;
}

std::pair<double, double> TLabelLayout::BordeRejilla() const {
  // The far edge of the last column and row: with the defaults, (210, 296).
  return {originX_ + static_cast<double>(columns_ - 1) * stepX_ + labelWidth_,
          originY_ + static_cast<double>(rows_ - 1) * stepY_ + labelHeight_};
}

}  // namespace nv
