/*
 * Judges whether a render object's box lies on a paper of given width and height, and words the
 * warning detail for objects that do not, with every length printed through Mm.
 */
#include "run/PaperArea.h"

#include <algorithm>
#include <cstdio>

#include "Accessors.h"

namespace nv {

namespace {

double Coordinate(const Value& object, std::string_view key) { return ValueDouble(HGet(object, key)); }

}  // namespace

std::string PaperArea::Mm(double value) {
  char buffer[64];
  // Example: 12.5 prints as "12.50" and is trimmed to "12.5"; 3 prints as "3.00" and becomes "3".
  std::snprintf(buffer, sizeof buffer, "%.2f", value);
  std::string text = buffer;
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  return text;
}

bool PaperArea::Holds(const Value& object) const {
  // An object that is not a hash, or whose x or y is not a number, passes without being judged.
  if (!object.IsHash() || !HGet(object, "x").IsNumber() || !HGet(object, "y").IsNumber()) return true;
  const double x = Coordinate(object, "x");
  const double y = Coordinate(object, "y");
  // A negative width or height counts as 0, so only the object's position is judged.
  const double right = x + std::max(0.0, Coordinate(object, "ancho"));
  const double bottom = y + std::max(0.0, Coordinate(object, "alto"));
  // Example: a paper 210 wide holds an object at x 200 with width 10.005, but not one with width
  // 10.02.
  const bool across = width_ <= 0 || (x >= -kTolerance && right <= width_ + kTolerance);
  // On continuous paper only the top edge is checked.
  const bool down = y >= -kTolerance && (height_ <= 0 || bottom <= height_ + kTolerance);
  return across && down;
}

std::string PaperArea::Describe(const Value& first, int64_t count) const {
  // Example: a count of 3 gives "3 objetos; el primero en x ...", and a continuous paper makes the
  // text end with "continuo".
  std::string text = count > 1 ? std::to_string(count) + " objetos; el primero en " : "en ";
  text += "x " + Mm(Coordinate(first, "x")) + ", y " + Mm(Coordinate(first, "y")) + ", ";
  text += Mm(Coordinate(first, "ancho")) + " x " + Mm(Coordinate(first, "alto")) + " mm; el papel mide " + Mm(width_) + " x ";
  text += height_ > 0 ? Mm(height_) + " mm" : "continuo";
  return text;
}

}  // namespace nv
