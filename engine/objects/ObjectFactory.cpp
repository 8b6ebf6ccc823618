/*
 * Maps stored type names to the classes that build layout objects, and suggests the closest known
 * name for an unknown one. New matches names exactly. TypeNames lists the same ten names New
 * accepts. NearestType ranks those names by a case-insensitive edit distance.
 */
#include "objects/ObjectFactory.h"

#include "objects/TBarcode.h"
#include "objects/TChart.h"
#include "objects/TEllipse.h"
#include "objects/TFormattedText.h"
#include "objects/TImage.h"
#include "objects/TLine.h"
#include "objects/TRectangle.h"
#include "objects/TRichText.h"
#include "objects/TText.h"
#include "objects/table/TTable.h"

#include <algorithm>
#include <cctype>

namespace nv {

namespace {

// Letter case aside: the number of single-letter edits between two names.
size_t EditDistance(std::string_view a, std::string_view b) {
  // Two rows of the edit-distance table: row 0 costs j insertions to reach the first j letters of
  // b.
  std::vector<size_t> previous(b.size() + 1), current(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) previous[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    current[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const bool same =
          std::tolower(static_cast<unsigned char>(a[i - 1])) == std::tolower(static_cast<unsigned char>(b[j - 1]));
      // This is the cheapest of a deletion, an insertion, or a substitution that is free when the
      // letters match ignoring case. For example, "ttext" against "TText" costs 0.
      current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (same ? 0 : 1)});
    }
    // After the swap, previous holds the newest row, which is why the result is read from
    // previous.
    std::swap(previous, current);
  }
  return previous[b.size()];
}

}  // namespace

const std::vector<std::string_view>& ObjectFactory::TypeNames() {
  static const std::vector<std::string_view> names{"TText",   "TFormattedText", "richText", "TRectangle", "TEllipse",
                                                   "TLine",   "TBarcode",       "TImage",   "TChart",     "TTable"};
  return names;
}

std::string_view ObjectFactory::NearestType(std::string_view type) {
  std::string_view nearest;
  size_t best = 0;
  for (std::string_view name : TypeNames()) {
    const size_t distance = EditDistance(type, name);
    // The strict comparison lets a tie keep the earlier name in TypeNames order; "Text" is 1 edit
    // from "TText".
    if (nearest.empty() || distance < best) {
      nearest = name;
      best = distance;
    }
  }
  return nearest;
}

Value ObjectFactory::New(std::string_view type, const Value& owner) {
  // Exact, case-sensitive type names; any other name yields nil and the object is dropped.
  if (type == "TText") return Value(TText::New(owner));
  if (type == "TFormattedText") return Value(TFormattedText::New(owner));
  if (type == "richText") return Value(TRichText::New(owner));
  if (type == "TRectangle") return Value(TRectangle::New(owner));
  if (type == "TEllipse") return Value(TEllipse::New(owner));
  if (type == "TLine") return Value(TLine::New(owner));
  if (type == "TBarcode") return Value(TVBBarcode::New(owner));
  if (type == "TImage") return Value(TVBImage::New(owner));
  if (type == "TChart") return Value(TChart::New(owner));
  if (type == "TTable") return Value(TTable::New(owner));
  return Value();
}

}  // namespace nv
