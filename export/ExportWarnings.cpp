/*
 * Keeps one record per distinct warning in two vectors that grow in step: warnings_ holds what
 * callers read and entries_ holds the message text and the places it was met, and index_ maps a
 * warning's key to their shared position. Add finds or creates that position and adds one place to
 * it. All rebuilds the counts, page ranges, records and messages only when an Add has happened
 * since the last call.
 */
#include "ExportWarnings.h"

#include <array>

namespace nv::out {

namespace {

// Pairs a warning code with its Spanish message text.
struct CodeText {
  std::string_view code;
  std::string_view text;
};

// The template size must be raised with each new entry. Describe scans this table in order, so a
// code listed twice always gets its first text.
constexpr std::array<CodeText, 30> kMessages{{
    {"text-clipped", "Texto recortado: no cabe en su caja"},
    {"glyph-missing", "Caracteres sin glifo en ninguna fuente"},
    {"font-substituted", "Fuente no disponible, sustituida"},
    {"image-missing", "Imagen no disponible"},
    {"image-unsupported", "Formato de imagen no soportado"},
    {"image-too-large", "Imagen con mas pixeles de los permitidos"},
    {"image-fit", "Ajuste de imagen desconocido, se usa contain"},
    {"barcode-error", "Codigo de barras con error"},
    {"barcode-module-small", "Modulo del codigo de barras demasiado pequeno"},
    {"barcode-clipped", "Codigo de barras recortado: no cabe en su caja, no se puede leer"},
    {"barcode-invalid", "Codigo de barras sin modulos validos"},
    {"unknown-kind", "Tipo de objeto desconocido"},
    {"bad-object", "Objeto de pagina no valido"},
    {"bad-box", "Caja no valida (numero no finito o tamano absurdo)"},
    {"bad-number", "Valor no numerico"},
    {"bad-color", "Color no valido"},
    {"fill-style", "Estilo de relleno no soportado, se dibuja solido"},
    {"line-style", "Estilo de linea desconocido, se dibuja continua"},
    {"text-runs", "Tramos de texto que no coinciden con el texto"},
    {"text-fit-mode", "Modo de ajuste de texto desconocido"},
    {"text-decimal-position", "Posicion decimal no aplicable, se usa la alineacion del texto"},
    {"font-dir-missing", "Carpeta de fuentes no encontrada"},
    {"font-dir-refused", "Carpeta de fuentes en un sistema de archivos especial, no se lee"},
    {"page-size", "Tamano de pagina no valido"},
    {"page-too-tall", "Pagina mas alta de 5080 mm"},
    {"png-page-cut", "Pagina PNG con mas pixeles de los permitidos, recortada"},
    {"chart-data", "Datos de grafico no validos"},
    {"chart-points-cut", "Grafico con mas puntos que puntos de impresion en su caja, recortado"},
    {"chart-cells-cut", "Tabla cruzada con mas celdas de las que caben, recortada"},
    {"page-not-object", "Pagina sin lista de objetos"},
}};

}  // namespace

// A linear scan over the table; a code not in it gets the generic message rather than an empty
// one.
std::string_view ExportWarnings::Describe(std::string_view code) {
  for (const CodeText& entry : kMessages) {
    if (entry.code == code) return entry.text;
  }
  return "Aviso de exportacion";
}

// Decided by the code alone. The flag is stored once, when a warning is first created, so
// ContentLost never needs All to refresh the list first.
bool ExportWarnings::IsContentLost(std::string_view code) {
  return code == "text-clipped" || code == "glyph-missing" || code == "image-missing" || code == "image-too-large" ||
         code == "png-page-cut" || code == "chart-points-cut" || code == "chart-cells-cut" || code == "barcode-error" ||
         code == "barcode-clipped" || code == "unknown-kind" || code == "bad-box" || code == "bad-object";
}

void ExportWarnings::Add(int64_t page, std::string_view id, std::string_view code, std::string_view detail,
                         int64_t record) {
  // Returns before anything is counted, so a muted call leaves both the counts and stale_
  // unchanged.
  if (muted_) return;
  // The newline separators keep keys apart that would otherwise join to the same text, such as
  // code "a" with id "bc" and code "ab" with id "c".
  std::string key = std::string(code) + '\n' + std::string(id) + '\n' + std::string(detail);
  auto found = index_.find(key);
  // Only the first occurrence sets the page, id and description. Later repeats only add their
  // place below.
  if (found == index_.end()) {
    ExportWarning warning;
    warning.page = page;
    warning.id = std::string(id);
    warning.code = std::string(code);
    warning.contentLost = IsContentLost(code);
    Entry entry;
    entry.description = std::string(Describe(code));
    if (!detail.empty()) entry.description += " (" + std::string(detail) + ")";
    entry.description += " en el objeto '" + warning.id + "'";
    // The stored value is the new warning's position, equal in warnings_ and entries_ because both
    // are pushed right after.
    found = index_.emplace(std::move(key), warnings_.size()).first;
    warnings_.push_back(std::move(warning));
    entries_.push_back(std::move(entry));
  }
  // Runs for the first occurrence as well, so a new warning starts with a count of one place.
  entries_[found->second].where.Add(page, record);
  stale_ = true;
}

const std::vector<ExportWarning>& ExportWarnings::All() const {
  if (!stale_) return warnings_;
  // Messages are written when asked for: a warning met on every page would otherwise rewrite its
  // list of pages once a page.
  for (size_t k = 0; k < warnings_.size(); ++k) {
    const Occurrences& where = entries_[k].where;
    ExportWarning& warning = warnings_[k];
    warning.count = where.Count();
    warning.pages = where.Pages();
    warning.records = where.FirstRecords();
    warning.message = entries_[k].description + where.Describe(true);
  }
  stale_ = false;
  return warnings_;
}

// Looks at every stored warning, including those recorded while All was out of date.
bool ExportWarnings::ContentLost() const {
  for (const ExportWarning& warning : warnings_) {
    if (warning.contentLost) return true;
  }
  return false;
}

}  // namespace nv::out
