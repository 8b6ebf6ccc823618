/*
 * Builds and reads the coded warning texts. A fixed table pairs each known code with its Spanish
 * message. Text puts together the code, message, detail, object and place, while CodeOf and
 * TellsOfLoss read a code back out of a finished text.
 */
#include "run/RunWarning.h"

#include <array>

namespace nv {

namespace {

struct CodeText {
  std::string_view code;
  std::string_view text;
};

// The table's order is the order in which Codes returns the codes.
constexpr std::array<CodeText, 5> kMessages{{
    {RunWarning::kUnknownType, "Tipo de objeto desconocido, objeto descartado"},
    {RunWarning::kObjectOffPage, "Objeto fuera del papel"},
    {RunWarning::kLabelOffSheet, "Etiquetas fuera de la hoja"},
    {RunWarning::kMaskNotNumber, "Texto que no es un numero bajo una mascara numerica"},
    {RunWarning::kRecordUnreadable, "Registros del fichero de datos ilegibles"},
}};

constexpr std::string_view kFormulaError = "Error de formula: ";

}  // namespace

std::string_view RunWarning::Describe(std::string_view code) {
  for (const CodeText& entry : kMessages) {
    if (entry.code == code) return entry.text;
  }
  // An unknown code gets this generic message, but the code still leads its text.
  return "Aviso de ejecucion";
}

std::string RunWarning::Text(std::string_view code, std::string_view detail, const RunWarningPlace& place) {
  Occurrences where;
  where.Add(place.page, place.record);
  return Text(code, detail, place.id, where);
}

std::string RunWarning::Text(std::string_view code, std::string_view detail, const std::string& id,
                             const Occurrences& where) {
  std::string text(code);
  text += ": ";
  text += Describe(code);
  if (!detail.empty()) text += " (" + std::string(detail) + ")";
  if (!id.empty()) text += " en el objeto '" + id + "'";
  // Example: object-off-page with detail "y 300 mm" and id T1 gives "object-off-page: Objeto fuera
  // del papel (y 300 mm) en el objeto 'T1'", followed by the place, which Occurrences words
  // knowing that an object was named.
  return text + where.Describe(!id.empty());
}

std::string_view RunWarning::CodeOf(std::string_view text) {
  const size_t colon = text.find(": ");
  // Only the text before the first colon and space is compared, so "Error de formula: ..." yields
  // no code.
  if (colon == std::string_view::npos) return {};
  const std::string_view head = text.substr(0, colon);
  for (const CodeText& entry : kMessages) {
    if (entry.code == head) return entry.code;
  }
  return {};
}

bool RunWarning::TellsOfLoss(std::string_view text) {
  // A formula failure has no code but still counts as lost content.
  return !CodeOf(text).empty() || text.starts_with(kFormulaError);
}

std::vector<std::string_view> RunWarning::Codes() {
  std::vector<std::string_view> codes;
  for (const CodeText& entry : kMessages) codes.push_back(entry.code);
  return codes;
}

}  // namespace nv
