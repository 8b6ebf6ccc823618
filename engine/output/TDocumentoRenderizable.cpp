/*
 * Keeps a rendered document's pages, each a hash whose "objetos" array holds its render objects,
 * in aPaginas. While lPageSpooling is on, StorePage serializes a page into the PageSpool and the
 * entry becomes a small stub naming the file, offset and byte count; LoadPage turns a stub back
 * into a page and applies any text patches kept in it. nTotalObjects counts objects across pages
 * and, once it reaches nAutoSpoolObjectLimit, switches spooling on for all pages. Write failures
 * and unreadable pages set cSpoolError, and GetPagina records unreadable page numbers in
 * paginasIlegibles_.
 */
#include "output/TDocumentoRenderizable.h"

#include <cmath>

#include "Accessors.h"
#include "Runtime.h"

namespace nv {

namespace {

// Keys of a stub hash: the spool file identity, its text patches, and the page's offset and byte
// count in that file.
constexpr std::string_view kPageFileKey = "__vbPageFile";
constexpr std::string_view kPatchesKey = "__vbTextPatches";
constexpr std::string_view kOffsetKey = "__vbPageOffset";
constexpr std::string_view kBytesKey = "__vbPageBytes";

// Fallback page for a page number out of range, an entry that is not a hash, or a stored page that
// cannot be read back.
Value EmptyPage() {
  Value page = Value::NewHash();
  page.Set("objetos", Value::NewArray());
  return page;
}

// A page whose "objetos" is missing or not an array counts as zero objects.
size_t ObjectCount(const Value& page) {
  Value objects = HGet(page, "objetos");
  return objects.IsArray() ? objects.Len() : 0;
}

}  // namespace

std::shared_ptr<TDocumentoRenderizable> TDocumentoRenderizable::New(const Value& ancho, const Value& alto) {
  auto document = std::make_shared<TDocumentoRenderizable>();
  document->Init(ancho, alto);
  return document;
}

TDocumentoRenderizable::~TDocumentoRenderizable() = default;

bool TDocumentoRenderizable::RespondsTo(std::string_view name) const {
  return NameIn(name, {"New", "Init", "Create", "End", "SetTamano", "SetPaperHeightMode", "EnablePageSpooling",
                       "SetAutoPageSpooling", "IsPageSpooling", "HasPageSpoolError", "GetPageSpoolError",
                       "AddPagina", "SetPagina", "ActualizarContenidoPagina", "SetParchesTextoPagina", "GetPagina",
                       "GetPaginas", "GetPaginasIlegibles", "TotalPaginas", "TotalObjetos", "SetDataTables",
                       "GetDataTables",
                       "GetDataTable", "aPaginas", "nAncho", "nAlto", "cPaperHeightMode", "lPageSpooling",
                       "nTotalObjects", "nAutoSpoolObjectLimit", "cSpoolError", "aDataTables"}) ||
         Object::RespondsTo(name);
}

// Deleting the spool files first makes every existing stub unreadable, so aPaginas must be emptied
// with it; spooling and the automatic limit are switched off too.
void TDocumentoRenderizable::ResetContent() {
  // Files of the pages being dropped would otherwise stay on disk until the document dies.
  spool_.DeleteAll();
  aPaginas = Value::NewArray();
  lPageSpooling = false;
  nTotalObjects = 0;
  nAutoSpoolObjectLimit = 0;
  cSpoolError.clear();
  paginasIlegibles_.clear();
  aDataTables = Value::NewArray();
}

std::shared_ptr<TDocumentoRenderizable> TDocumentoRenderizable::Init(const Value& ancho, const Value& alto) {
  nAncho = ValueDouble(ancho);
  nAlto = ValueDouble(alto);
  cPaperHeightMode = "fixed";
  ResetContent();
  return std::static_pointer_cast<TDocumentoRenderizable>(shared_from_this());
}

std::shared_ptr<TDocumentoRenderizable> TDocumentoRenderizable::Create() {
  ResetContent();
  return std::static_pointer_cast<TDocumentoRenderizable>(shared_from_this());
}

Value TDocumentoRenderizable::End() {
  ResetContent();
  nAncho = 0.0;
  nAlto = 0.0;
  cPaperHeightMode = "fixed";
  return Value();
}

std::shared_ptr<TDocumentoRenderizable> TDocumentoRenderizable::SetTamano(const Value& ancho, const Value& alto) {
  nAncho = ValueDouble(ancho);
  nAlto = ValueDouble(alto);
  return std::static_pointer_cast<TDocumentoRenderizable>(shared_from_this());
}

std::shared_ptr<TDocumentoRenderizable> TDocumentoRenderizable::SetPaperHeightMode(const Value& mode) {
  // Only a string reading "content" after trimming and lowercasing selects content height;
  // anything else, non-strings included, gives "fixed".
  cPaperHeightMode = (mode.IsString() && Lower(AllTrim(mode.AsString())) == "content") ? "content" : "fixed";
  return std::static_pointer_cast<TDocumentoRenderizable>(shared_from_this());
}

std::shared_ptr<TDocumentoRenderizable> TDocumentoRenderizable::EnablePageSpooling() {
  if (!lPageSpooling) {
    lPageSpooling = true;
    // Entries that are already slices of this spool are kept; the rest are appended. When a write
    // fails StorePage hands back the page itself, so that entry stays in memory.
    for (Value& entry : aPaginas.AsArray()) {
      if (!SpoolSlice(entry)) entry = StorePage(entry, Value());
    }
  }
  return std::static_pointer_cast<TDocumentoRenderizable>(shared_from_this());
}

std::shared_ptr<TDocumentoRenderizable> TDocumentoRenderizable::SetAutoPageSpooling(const Value& limit) {
  if (limit.IsNumber()) {
    double d = limit.AsDouble();
    // A non-positive, NaN or infinite limit gives 0, which turns automatic spooling off; a
    // non-number leaves the current limit as it was.
    nAutoSpoolObjectLimit = (std::isfinite(d) && d > 0) ? ValueInt(limit) : 0;
  }
  return std::static_pointer_cast<TDocumentoRenderizable>(shared_from_this());
}

Value TDocumentoRenderizable::IsPageSpooling() const { return lPageSpooling; }
Value TDocumentoRenderizable::HasPageSpoolError() const { return !cSpoolError.empty(); }
Value TDocumentoRenderizable::GetPageSpoolError() const { return cSpoolError; }

Value TDocumentoRenderizable::AddPagina(const Value& objects) {
  Value list = objects.IsArray() ? objects : Value::NewArray();
  Value page = Value::NewHash();
  // Counted before storing, so the limit check below already includes this page.
  nTotalObjects += static_cast<int64_t>(list.Len());
  page.Set("objetos", std::move(list));
  aPaginas.Append(lPageSpooling ? StorePage(page, Value()) : page);
  // With a limit of 1000 and pages of 400 objects, the third call brings the total to 1200, and
  // EnablePageSpooling then stores all three pages already held in memory.
  if (!lPageSpooling && nAutoSpoolObjectLimit > 0 && nTotalObjects >= nAutoSpoolObjectLimit) {
    EnablePageSpooling();
  }
  return Value();
}

// Turns a 1-based page number into an array index, or -1: with 3 pages, n = 3 gives 2, while 0, 4
// and NaN give -1, the NaN case failing !(d >= 1.0).
int64_t TDocumentoRenderizable::PageIndex(const Value& n) const {
  if (!n.IsNumber()) return -1;
  double d = n.AsDouble();
  if (!(d >= 1.0) || d > static_cast<double>(aPaginas.Len())) return -1;
  return ValueInt(n) - 1;
}

void TDocumentoRenderizable::ReplaceEntry(size_t index, const Value& page) {
  // StorePage rewrites the old entry's place only when that is still a slice of its own file.
  Value& entry = aPaginas.AsArray()[index];
  // StorePage overwrites the old slice when the new bytes fit in it; otherwise it appends, and the
  // old slice's bytes remain in the file unused.
  entry = lPageSpooling ? StorePage(page, entry) : page;
}

Value TDocumentoRenderizable::SetPagina(const Value& n, const Value& page) {
  int64_t index = PageIndex(n);
  if (index < 0 || !page.IsHash()) return false;
  // The old page is loaded only to subtract its object count; a lost page counts as zero.
  Value old = LoadPage(aPaginas.AsArray()[static_cast<size_t>(index)]);
  nTotalObjects = nTotalObjects - static_cast<int64_t>(ObjectCount(old)) + static_cast<int64_t>(ObjectCount(page));
  ReplaceEntry(static_cast<size_t>(index), page);
  return true;
}

// Unlike SetPagina, this leaves nTotalObjects unchanged.
Value TDocumentoRenderizable::ActualizarContenidoPagina(const Value& n, const Value& page) {
  int64_t index = PageIndex(n);
  if (index < 0 || !page.IsHash()) return false;
  ReplaceEntry(static_cast<size_t>(index), page);
  return true;
}

// Patches attach only to stored pages and are applied by LoadPage. A later ReplaceEntry builds a
// fresh stub, which carries no patches.
Value TDocumentoRenderizable::SetParchesTextoPagina(const Value& n, const Value& patches) {
  int64_t index = PageIndex(n);
  if (index < 0 || !patches.IsArray()) return false;
  const Value& entry = aPaginas.AsArray()[static_cast<size_t>(index)];
  if (!IsStoredPage(entry).AsBool()) return false;
  entry.Set(kPatchesKey, patches);
  return true;
}

Value TDocumentoRenderizable::GetPagina(const Value& n) {
  int64_t index = PageIndex(n);
  if (index < 0) return EmptyPage();
  const Value& entry = aPaginas.AsArray()[static_cast<size_t>(index)];
  bool lost = false;
  Value page = LoadPage(entry, &lost);
  // Page numbers are recorded 1-based and at most once each, as the caller numbered them.
  if (lost) paginasIlegibles_.insert(index + 1);
  return page;
}

Value TDocumentoRenderizable::GetPaginasIlegibles() const {
  Value numbers = Value::NewArray();
  for (int64_t page : paginasIlegibles_) numbers.Append(Value::Int(page));
  return numbers;
}

// Without spooling the stored array itself is returned. With it, every page is loaded; lost pages
// come back empty and set cSpoolError but are not added to paginasIlegibles_.
Value TDocumentoRenderizable::GetPaginas() {
  if (!lPageSpooling) return aPaginas;
  const Array& entries = aPaginas.AsArray();
  Value pages = Value::NewArray();
  pages.AsArray().reserve(entries.size());
  for (const Value& entry : entries) pages.Append(LoadPage(entry));
  return pages;
}

Value TDocumentoRenderizable::TotalPaginas() const { return Value::Int(static_cast<int64_t>(aPaginas.Len())); }
Value TDocumentoRenderizable::TotalObjetos() const { return Value::Int(nTotalObjects); }

std::shared_ptr<TDocumentoRenderizable> TDocumentoRenderizable::SetDataTables(const Value& tables) {
  aDataTables = tables.IsArray() ? tables : Value::NewArray();
  return std::static_pointer_cast<TDocumentoRenderizable>(shared_from_this());
}

Value TDocumentoRenderizable::GetDataTables() const { return aDataTables; }

// Returns the first table whose cId matches exactly, or nil when none does.
Value TDocumentoRenderizable::GetDataTable(const Value& id) const {
  for (const Value& table : aDataTables.AsArray()) {
    if (table.IsHash() && table.Has("cId") && ExactEqual(table["cId"], id)) return table;
  }
  return Value();
}

// Only a stub naming a file this spool still holds counts as stored. A missing or non-integer
// offset or byte count becomes -1, which Read and Overwrite both reject.
std::optional<PageSpool::Slice> TDocumentoRenderizable::SpoolSlice(const Value& entry) const {
  const HashPtr* hash = entry.HashRef();
  if (!hash) return std::nullopt;
  const Value* path = (*hash)->Find(kPageFileKey);
  if (!path || !path->IsString() || !spool_.Owns(path->AsString())) return std::nullopt;
  const Value* offset = (*hash)->Find(kOffsetKey);
  const Value* bytes = (*hash)->Find(kBytesKey);
  PageSpool::Slice slice{path->AsString(), -1, -1};
  // A stub whose position was tampered with keeps naming an owned file but reads as a lost page.
  if (offset && offset->IsNumber() && offset->AsNumber().isInteger) slice.offset = offset->AsNumber().i;
  if (bytes && bytes->IsNumber() && bytes->AsNumber().isInteger) slice.bytes = bytes->AsNumber().i;
  return slice;
}

Value TDocumentoRenderizable::IsStoredPage(const Value& entry) const {
  // The spool holds its files open without a name, so a slice of one of them is a stored page.
  return SpoolSlice(entry).has_value();
}

Value TDocumentoRenderizable::StorePage(const Value& page, const Value& replacing) {
  // serialized_ is the buffer that holds the bytes; bytes views it and must be written before the
  // next Serialize.
  std::string_view bytes = Serialize(page, serialized_);
  std::optional<PageSpool::Slice> slice;
  if (std::optional<PageSpool::Slice> old = SpoolSlice(replacing)) slice = spool_.Overwrite(*old, bytes);
  if (!slice) slice = spool_.Append(bytes);
  // On failure the page itself is returned, so the caller keeps it in memory, and cSpoolError
  // reports the failed write.
  if (!slice) {
    cSpoolError = kErrorGuardar;
    return page;
  }
  Value stub = Value::NewHash();
  stub.Set(kPageFileKey, std::move(slice->path));
  stub.Set(kOffsetKey, Value::Int(slice->offset));
  stub.Set(kBytesKey, Value::Int(slice->bytes));
  return stub;
}

Value TDocumentoRenderizable::LoadPage(const Value& entry, bool* lost) {
  std::optional<PageSpool::Slice> slice = SpoolSlice(entry);
  // An entry that is not a stub is an in-memory page when it is a hash; anything else reads as an
  // empty page.
  if (!slice) return entry.IsHash() ? entry : EmptyPage();
  // A stub whose file has gone is a page lost, not a page: report it and read it as empty.
  std::optional<Value> page;
  if (std::optional<std::string> bytes = spool_.Read(*slice)) page = Deserialize(*bytes);
  if (!page || !page->IsHash() || !HGet(*page, "objetos").IsArray()) {
    cSpoolError = kErrorRecuperar;
    if (lost != nullptr) *lost = true;
    return EmptyPage();
  }
  Value patches = HGet(entry, kPatchesKey);
  // nIndex is 1-based: with 3 objects, nIndex 2 sets the "texto" of objects[1]. Malformed patches,
  // indexes out of range and objects that are not hashes are skipped.
  if (patches.IsArray()) {
    Array& objects = (*page)["objetos"].AsArray();
    for (const Value& patch : patches.AsArray()) {
      if (!patch.IsHash() || !patch.Has("nIndex") || !patch.Has("uTexto") || !patch["nIndex"].IsNumber()) continue;
      double at = patch["nIndex"].AsDouble();
      if (!(at >= 1.0) || at > static_cast<double>(objects.size())) continue;
      const Value& object = objects[static_cast<size_t>(ValueInt(patch["nIndex"])) - 1];
      if (object.IsHash()) object.Set("texto", patch["uTexto"]);
    }
  }
  return *page;
}

}  // namespace nv
