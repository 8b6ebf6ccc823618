#pragma once
// The paper a page's render objects must lie on: a width and, unless the paper is continuous, a
// height, in millimetres. An object partly outside it is cut off when printed.

#include <cstdint>
#include <string>

#include "Value.h"

namespace nv {

class PaperArea {
 public:
  /// Millimetres an object may reach past an edge and still count as on the paper: the rounding
  /// of positions given with a decimal or two.
  static constexpr double kTolerance = 0.01;

  /// A paper of width x height mm; a height of 0 or less is continuous paper (endless downwards),
  /// a width of 0 or less holds everything.
  PaperArea(double width, double height) : width_(width), height_(height) {}

  /// True when the box ("x", "y", "ancho", "alto") of a render object lies wholly on the paper.
  /// An object without a numeric box is not judged here.
  bool Holds(const Value& object) const;
  /// The detail of a warning for count objects off the paper, the first of them given: its box and
  /// the paper's size.
  std::string Describe(const Value& first, int64_t count) const;
  /// A length in millimetres as warnings print it: up to two decimals, no trailing zeros.
  static std::string Mm(double value);

 private:
  double width_;
  double height_;
};

}  // namespace nv
