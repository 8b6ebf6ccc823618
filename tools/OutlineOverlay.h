#pragma once
// The design outlines of `render --outline`: a thin rectangle over the box of every render object
// of a page and, on a label sheet, over every label cell, drawn above the content.

#include <string>
#include <vector>

#include "Value.h"

namespace nv::cli {

class OutlineOverlay {
 public:
  /// The colours of object and label outlines, and their line width.
  static constexpr const char* kObjectColor = "#0070c0";
  static constexpr const char* kCellColor = "#d00000";
  static constexpr double kLineWidthMm = 0.1;

  /// labelLayout is the label layout of a label sheet, nil for a report.
  explicit OutlineOverlay(const Value& labelLayout);

  /// A copy of page ({"objetos": [...]}) with the outlines after its objects.
  Value Apply(const Value& page) const;

 private:
  struct Cell {
    double x, y, width, height;
  };
  static Value Box(const std::string& id, double x, double y, double width, double height, double rotation,
                   const char* color);

  std::vector<Cell> cells_;
};

}  // namespace nv::cli
