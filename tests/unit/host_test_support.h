#pragma once
// Templates, data and readers shared by the tests of the document run and its paging loop: a
// detail group "L" of numbered records, tables of one text cell, and the texts of rendered pages.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Accessors.h"
#include "Json.h"
#include "Runtime.h"
#include "output/TDocumentoRenderizable.h"

namespace nv::hosttest {


using Strings = std::vector<std::string>;

inline Value Json(const std::string& text) {
  bool ok = false;
  Value v = DecodeJson(text, ok);
  EXPECT_TRUE(ok) << text;
  return v;
}

/// Runtime data with the detail group "L": records {"N": i, "R": region(i), "C": city(i), "V": value(i)}.
inline Value Data(int n) {
  Value lines = Value::NewArray();
  for (int i = 1; i <= n; ++i) {
    Value r = Value::NewHash();
    r.Set("N", Value::Int(i));
    r.Set("R", Value(i <= n / 2 ? "Norte" : "Sur"));
    r.Set("C", Value("C" + std::to_string((i - 1) / 7)));
    r.Set("V", Value::Dbl(i * 1.25, 2));
    lines.Append(r);
  }
  Value groups = Value::NewHash();
  groups.Set("L", lines);
  Value data = Value::NewHash();
  data.Set("DetalleVar", groups);
  return data;
}

inline std::string Cell(int width, const std::string& formula) {
  return R"({"nWidth": )" + std::to_string(width) + R"(, "hContent": {"cType": "TText", "hObject": {"cText": ")" +
         formula + R"("}}})";
}

inline const std::string kPageText = R"J({"cType": "TText", "cId": "pagina", "nLeft": 10, "nTop": 280, "nWidth": 80,
    "nHeight": 6, "cText": "'Page ' + AllTrim(Str(Page())) + ' of ' + AllTrim(Str(TotalPages()))"})J";

inline std::string NumberTable(const std::string& id, int left, const std::string& extra = "") {
  return R"({"cType": "TTable", "cId": ")" + id + R"(", "nLeft": )" + std::to_string(left) +
         R"(, "nTop": 20, "nWidth": 60, "nHeight": 150)" + extra +
         R"(, "hSections": {"detail": {"aLines": [{"nHeight": 4, "aCells": [)" + Cell(60, "'#' + AllTrim(Str(L.N))") + "]}]}}}";
}

inline std::string Template(const std::string& objects, const std::string& extra = "") {
  return R"({"nPaperWidth": 210, "nPaperHeight": 297)" + extra + R"(, "aObjects": [)" + objects + "]}";
}

/// The texts of a page's text objects, in order.
inline Strings PageTexts(TDocumentoRenderizable& document, int64_t page) {
  Strings texts;
  const Value objects = HGet(document.GetPagina(Value::Int(page)), "objetos");
  for (const Value& o : objects.AsArray()) {
    if (ValueString(HGet(o, "tipo")) == "texto") texts.push_back(ValueString(HGet(o, "texto")));
  }
  return texts;
}

/// Every text starting with prefix, over all pages, in page order.
inline Strings AllWith(TDocumentoRenderizable& document, const std::string& prefix) {
  Strings found;
  for (int64_t p = 1; p <= ValueInt(document.TotalPaginas()); ++p) {
    for (const std::string& t : PageTexts(document, p)) {
      if (t.rfind(prefix, 0) == 0) found.push_back(t);
    }
  }
  return found;
}

inline Strings Numbered(int from, int to, const std::string& prefix = "#") {
  Strings out;
  for (int i = from; i <= to; ++i) out.push_back(prefix + std::to_string(i));
  return out;
}

inline bool Has(const Value& warnings, const std::string& start) {
  for (const Value& w : warnings.AsArray()) {
    if (ValueString(w).rfind(start, 0) == 0) return true;
  }
  return false;
}

}  // namespace nv::hosttest
