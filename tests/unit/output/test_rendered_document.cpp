/*
 * Checks TDocumentoRenderizable, which keeps 1-based pages in aPaginas, each a hash whose
 * "objetos" array holds the page's objects. Once spooling is on, each stored entry becomes a stub
 * with __vbPageFile, __vbPageOffset and __vbPageBytes. GetPagina and GetPaginas then load copies
 * back from disk, with any text patches applied on each load. Spooling starts by
 * EnablePageSpooling or when the object total reaches an automatic limit. Write failures keep the
 * page in memory and set a save error. Unreadable stubs read as empty pages, set a recovery error
 * and are listed once. End, Create and destruction remove the document's spool files.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Accessors.h"
#include "Runtime.h"
#include "output/TDocumentoRenderizable.h"
#include "Value.h"
#include "spool_test_support.h"

using namespace nv;
using nv::testing_support::SpoolDir;

namespace {

// Mixes string, double and integer fields so a spool round trip shows each kind coming back
// unchanged.
Value Text(const std::string& id, const std::string& texto) {
  Value o = Value::NewHash();
  o.Set("id", id);
  o.Set("tipo", "texto");
  o.Set("texto", texto);
  o.Set("x", Value(1.5));
  o.Set("y", Value::Int(2));
  return o;
}

// Ids run prefix1..prefixn; Objects(2, "a") gives ids a1 and a2 with texts "texto 1" and "texto
// 2".
Value Objects(int n, const std::string& prefix = "o") {
  Value list = Value::NewArray();
  for (int i = 1; i <= n; ++i) list.Append(Text(prefix + std::to_string(i), "texto " + std::to_string(i)));
  return list;
}

// Reads the stub in aPaginas directly, without loading the page.
std::string SpoolPath(const TDocumentoRenderizable& doc, size_t page) {
  return ValueString(HGet(doc.aPaginas.Item(page), "__vbPageFile"));
}

}  // namespace

TEST(RenderedDocument, PagesSizeModeAndBadPageNumbers) {
  // The text "80,5" becomes width 80.5, and the height mode is trimmed and lowercased; a non-text
  // mode such as 1 gives "fixed".
  auto doc = TDocumentoRenderizable::New(Value("80,5"), Value::Int(50));
  doc->Create()->SetPaperHeightMode(Value("  CONTENT "));
  EXPECT_DOUBLE_EQ(doc->nAncho, 80.5);
  EXPECT_DOUBLE_EQ(doc->nAlto, 50.0);
  EXPECT_EQ(doc->cPaperHeightMode, "content");
  doc->SetPaperHeightMode(Value::Int(1));
  EXPECT_EQ(doc->cPaperHeightMode, "fixed");

  Value objects = Objects(2);
  doc->AddPagina(objects);
  // A non-list argument still adds a page with an empty object list, so there are two pages but
  // only the 2 objects are counted.
  doc->AddPagina(Value("not a list"));
  EXPECT_EQ(ValueInt(doc->TotalPaginas()), 2);
  EXPECT_EQ(ValueInt(doc->TotalObjetos()), 2);
  // An in-memory page is the stored hash around the very array that was added.
  Value page1 = doc->GetPagina(Value::Int(1));
  // Without spooling GetPagina hands back the stored value itself, so edits to it reach the
  // document.
  EXPECT_TRUE(page1["objetos"].SameRef(objects));
  EXPECT_EQ(doc->GetPagina(Value::Int(2))["objetos"].Len(), 0u);
  EXPECT_TRUE(doc->GetPaginas().SameRef(doc->aPaginas));

  // Index 0, index 3 past the end, the text "1" and nil each give a fresh hash holding only an
  // empty "objetos".
  for (const Value& bad : {Value::Int(0), Value::Int(3), Value("1"), Value()}) {
    Value page = doc->GetPagina(bad);
    ASSERT_TRUE(page.IsHash());
    EXPECT_EQ(page.Len(), 1u);
    EXPECT_EQ(page["objetos"].Len(), 0u);
  }
  EXPECT_FALSE(doc->SetPagina(Value::Int(3), Value::NewHash()).AsBool());
  EXPECT_FALSE(doc->SetPagina(Value::Int(1), Value("x")).AsBool());
  EXPECT_FALSE(doc->ActualizarContenidoPagina(Value::Int(0), Value::NewHash()).AsBool());
}

TEST(RenderedDocument, SetPaginaAdjustsTotalActualizarDoesNot) {
  auto doc = TDocumentoRenderizable::New(Value::Int(10), Value::Int(10));
  doc->Create();
  doc->AddPagina(Objects(4));
  doc->AddPagina(Objects(2));
  Value replacement = Value::NewHash();
  replacement.Set("objetos", Objects(1));
  // Page 1 drops from 4 objects to 1, so the total goes 6 -> 3; ActualizarContenidoPagina then
  // gives page 2 five objects but leaves the total at 3.
  EXPECT_TRUE(doc->SetPagina(Value::Int(1), replacement).AsBool());
  EXPECT_EQ(ValueInt(doc->TotalObjetos()), 3);
  Value content = Value::NewHash();
  content.Set("objetos", Objects(5));
  EXPECT_TRUE(doc->ActualizarContenidoPagina(Value::Int(2), content).AsBool());
  EXPECT_EQ(ValueInt(doc->TotalObjetos()), 3);
  EXPECT_EQ(doc->GetPagina(Value::Int(2))["objetos"].Len(), 5u);
}

TEST(RenderedDocument, AutomaticSpoolingAtLimitStoresAllPagesLosslessly) {
  SpoolDir dir;
  auto doc = TDocumentoRenderizable::New(Value::Int(210), Value::Int(297));
  // The limit 3.7 truncates to 3. The first page's 2 objects stay below it; the second page brings
  // the total to 3, spooling starts, and both pages, including the earlier in-memory one, are
  // written.
  doc->Create()->SetAutoPageSpooling(Value(3.7));
  EXPECT_EQ(doc->nAutoSpoolObjectLimit, 3);

  Value first = Objects(2, "a");
  // A date, a two-decimal number, nil and an array of bool, negative int and a 3-byte binary
  // string check that loading restores each type exactly.
  first.Item(1).Set("fecha", MakeDate(2024, 2, 29));
  first.Item(1).Set("importe", Value::Dbl(12.5, 2));
  first.Item(1).Set("nada", Value());
  first.Item(1).Set("marcas", Value::FromArray({Value(true), Value::Int(-7), Value(std::string("\xff\x00z", 3))}));
  doc->AddPagina(first);
  EXPECT_FALSE(doc->IsPageSpooling().AsBool());
  EXPECT_EQ(dir.SpoolFiles(), 0);

  doc->AddPagina(Objects(1, "b"));
  EXPECT_TRUE(doc->IsPageSpooling().AsBool());
  EXPECT_EQ(ValueInt(doc->TotalObjetos()), 3);
  // Both pages lie one after the other in one spool file.
  EXPECT_EQ(dir.SpoolFiles(), 1);
  EXPECT_FALSE(doc->HasPageSpoolError().AsBool());
  // Page 2 starts where page 1's bytes end, so the pages lie back to back in one file.
  EXPECT_EQ(SpoolPath(*doc, 1), SpoolPath(*doc, 2));
  EXPECT_EQ(ValueInt(HGet(doc->aPaginas.Item(1), "__vbPageOffset")), 0);
  EXPECT_EQ(ValueInt(HGet(doc->aPaginas.Item(2), "__vbPageOffset")),
            ValueInt(HGet(doc->aPaginas.Item(1), "__vbPageBytes")));
  for (size_t i = 1; i <= 2; ++i) {
    const Value& stub = doc->aPaginas.Item(i);
    EXPECT_FALSE(stub.Has("objetos"));
    std::string path = SpoolPath(*doc, i);
    EXPECT_EQ(path.rfind(dir.Path() + "/vbk_ir_", 0), 0u) << path;
    // The name is the page's identity only: the file has none in the folder.
    struct stat info {};
    // stat fails because the path has no entry in the folder, though it begins with the spool
    // folder and prefix.
    EXPECT_NE(stat(path.c_str(), &info), 0) << path;
  }
  EXPECT_EQ(dir.VisibleFiles(), 0);

  Value pages = doc->GetPaginas();
  ASSERT_EQ(pages.Len(), 2u);
  // Once spooling is on, GetPaginas builds a new array of loaded pages instead of returning
  // aPaginas.
  EXPECT_FALSE(pages.SameRef(doc->aPaginas));
  EXPECT_EQ(LiteralText(pages.Item(1)["objetos"]), LiteralText(first));
  const Value& loaded = pages.Item(1)["objetos"].Item(1);
  EXPECT_EQ(loaded["importe"].AsNumber().decimals, 2);
  EXPECT_EQ(loaded["fecha"].AsDate().day, MakeDate(2024, 2, 29).day);
  EXPECT_TRUE(loaded["nada"].IsNil());
  EXPECT_EQ(loaded["marcas"].Item(3).AsString(), std::string("\xff\x00z", 3));
  EXPECT_EQ(ValueString(pages.Item(2)["objetos"].Item(1)["id"]), "b1");

  // Pages added after the switch go straight to disk.
  doc->AddPagina(Objects(1, "c"));
  EXPECT_EQ(dir.SpoolFiles(), 1);
  EXPECT_EQ(ValueString(doc->GetPagina(Value::Int(3))["objetos"].Item(1)["id"]), "c1");
  // End removes the spool file, empties the pages, turns spooling off and resets the width to 0.
  doc->End();
  EXPECT_EQ(dir.SpoolFiles(), 0);
  EXPECT_EQ(ValueInt(doc->TotalPaginas()), 0);
  EXPECT_FALSE(doc->IsPageSpooling().AsBool());
  EXPECT_EQ(doc->nAncho, 0.0);
}

TEST(RenderedDocument, TextPatchesApplyOnlyToStoredPagesAtEveryLoad) {
  SpoolDir dir;
  auto doc = TDocumentoRenderizable::New(Value::Int(10), Value::Int(10));
  doc->Create();
  Value objects = Objects(3);
  // A non-hash fourth object lets a patch aim at something that cannot take text.
  objects.Append(Value("not a hash"));
  doc->AddPagina(objects);

  Value patches = Value::NewArray();
  auto patch = [&](Value index, Value text) {
    Value p = Value::NewHash();
    p.Set("nIndex", std::move(index));
    p.Set("uTexto", std::move(text));
    patches.Append(p);
  };
  // Indexes 0 and 5 are out of range, the text "1" is not numeric and 4 is not a hash, so none
  // applies. 3.9 truncates to 3 and sets the integer 42. The later patch for index 2 wins over the
  // earlier one, and the non-hash entry is skipped.
  patch(Value::Int(2), Value("Pagina 1 de 9"));
  patch(Value::Int(0), Value("cero"));
  patch(Value::Int(5), Value("fuera"));
  patch(Value("1"), Value("texto no numerico"));
  patch(Value::Int(4), Value("no es hash"));
  patch(Value(3.9), Value::Int(42));
  patch(Value::Int(2), Value("Pagina 1 de 2"));
  patches.Append(Value("not a patch"));

  // Patches are refused while the page is in memory, for a non-array list and for a missing page;
  // only the stored page 1 takes them.
  EXPECT_FALSE(doc->SetParchesTextoPagina(Value::Int(1), patches).AsBool());
  doc->EnablePageSpooling();
  EXPECT_FALSE(doc->SetParchesTextoPagina(Value::Int(1), Value("x")).AsBool());
  EXPECT_FALSE(doc->SetParchesTextoPagina(Value::Int(2), patches).AsBool());
  EXPECT_TRUE(doc->SetParchesTextoPagina(Value::Int(1), patches).AsBool());

  // Two loads show the patches reapplied from the stored page each time, and the in-memory edit of
  // object 1 is gone on the second.
  for (int load = 0; load < 2; ++load) {
    Value page = doc->GetPagina(Value::Int(1));
    const Value& list = page["objetos"];
    ASSERT_EQ(list.Len(), 4u);
    EXPECT_EQ(ValueString(list.Item(1)["texto"]), "texto 1");
    EXPECT_EQ(ValueString(list.Item(2)["texto"]), "Pagina 1 de 2");
    EXPECT_EQ(ValueInt(list.Item(3)["texto"]), 42);
    EXPECT_EQ(ValueString(list.Item(4)), "not a hash");
    // Patching a loaded copy does not reach the file: the next load starts from the stored page.
    list.Item(1).Set("texto", "changed in memory");
  }
  EXPECT_FALSE(doc->HasPageSpoolError().AsBool());

  // Replacing the page with a smaller one rewrites its bytes in place and drops its patches.
  std::string path = SpoolPath(*doc, 1);
  Value replacement = Value::NewHash();
  replacement.Set("objetos", Objects(1, "r"));
  // One object needs fewer bytes than three, so the page keeps its path and offset 0. Its patches
  // are dropped and the total falls 3 -> 1.
  EXPECT_TRUE(doc->SetPagina(Value::Int(1), replacement).AsBool());
  EXPECT_EQ(SpoolPath(*doc, 1), path);
  EXPECT_EQ(ValueInt(HGet(doc->aPaginas.Item(1), "__vbPageOffset")), 0);
  EXPECT_FALSE(doc->aPaginas.Item(1).Has("__vbTextPatches"));
  EXPECT_EQ(ValueInt(doc->TotalObjetos()), 1);
  EXPECT_EQ(ValueString(doc->GetPagina(Value::Int(1))["objetos"].Item(1)["texto"]), "texto 1");
  EXPECT_EQ(dir.SpoolFiles(), 1);
}

TEST(RenderedDocument, ReplacedPagesNeverOverwriteTheirNeighbours) {
  SpoolDir dir;
  auto doc = TDocumentoRenderizable::New(Value::Int(10), Value::Int(10));
  doc->Create()->EnablePageSpooling();
  // Three pages of two objects each are spooled back to back.
  for (const char* prefix : {"a", "b", "c"}) doc->AddPagina(Objects(2, prefix));

  // A page that grows no longer fits its old place: it goes to the end, its neighbours stay whole.
  Value larger = Value::NewHash();
  larger.Set("objetos", Objects(6, "g"));
  // Six objects need more bytes than page 2's old place, so its new offset lies beyond page 3's.
  ASSERT_TRUE(doc->ActualizarContenidoPagina(Value::Int(2), larger).AsBool());
  EXPECT_GT(ValueInt(HGet(doc->aPaginas.Item(2), "__vbPageOffset")),
            ValueInt(HGet(doc->aPaginas.Item(3), "__vbPageOffset")));
  // Shrinking it again reuses its new place.
  Value smaller = Value::NewHash();
  smaller.Set("objetos", Objects(1, "s"));
  const int64_t grownAt = ValueInt(HGet(doc->aPaginas.Item(2), "__vbPageOffset"));
  // One object fits within the grown page's bytes, so the offset stays at grownAt.
  ASSERT_TRUE(doc->SetPagina(Value::Int(2), smaller).AsBool());
  EXPECT_EQ(ValueInt(HGet(doc->aPaginas.Item(2), "__vbPageOffset")), grownAt);

  Value pages = doc->GetPaginas();
  ASSERT_EQ(pages.Len(), 3u);
  EXPECT_EQ(LiteralText(pages.Item(1)["objetos"]), LiteralText(Objects(2, "a")));
  EXPECT_EQ(LiteralText(pages.Item(2)["objetos"]), LiteralText(Objects(1, "s")));
  EXPECT_EQ(LiteralText(pages.Item(3)["objetos"]), LiteralText(Objects(2, "c")));
  // ActualizarContenidoPagina left the total at 6; SetPagina then took the 6 objects of the grown page.
  EXPECT_EQ(ValueInt(doc->TotalObjetos()), 1);
  EXPECT_FALSE(doc->HasPageSpoolError().AsBool());
}

TEST(RenderedDocument, EditedStubPositionsReadAsLostPages) {
  SpoolDir dir;
  auto doc = TDocumentoRenderizable::New(Value::Int(10), Value::Int(10));
  doc->Create()->EnablePageSpooling();
  doc->AddPagina(Objects(2, "a"));
  doc->AddPagina(Objects(2, "b"));
  // stub refers to the stored entry, so each Set below edits the document directly.
  const Value& stub = doc->aPaginas.Item(1);
  const int64_t bytes = ValueInt(HGet(stub, "__vbPageBytes"));

  struct Edit {
    Value offset, bytes;
  };
  // The cases are a 2^50 byte count, a negative offset, an offset of 2^40, a text offset, a
  // fractional byte count and an offset shifted by one byte.
  for (const Edit& edit : {Edit{Value::Int(0), Value::Int(int64_t{1} << 50)}, Edit{Value::Int(-1), Value::Int(bytes)},
                           Edit{Value::Int(int64_t{1} << 40), Value::Int(bytes)}, Edit{Value("0"), Value::Int(bytes)},
                           Edit{Value::Int(0), Value(2.5)}, Edit{Value::Int(1), Value::Int(bytes)}}) {
    stub.Set("__vbPageOffset", edit.offset);
    stub.Set("__vbPageBytes", edit.bytes);
    // Clearing cSpoolError makes each case show its own recovery error.
    doc->cSpoolError.clear();
    EXPECT_EQ(doc->GetPagina(Value::Int(1))["objetos"].Len(), 0u) << LiteralText(stub);
    EXPECT_EQ(ValueString(doc->GetPageSpoolError()), "No se ha podido recuperar una pagina temporal del informe.");
    // Replacing the page through an edited stub writes the new page elsewhere, never over page 2.
    Value page = Value::NewHash();
    page.Set("objetos", Objects(1, "n"));
    // Each replacement rewrites stub 1, and the next case edits it again; page 2 must survive
    // every round.
    ASSERT_TRUE(doc->ActualizarContenidoPagina(Value::Int(1), page).AsBool());
    EXPECT_EQ(LiteralText(doc->GetPagina(Value::Int(1))["objetos"]), LiteralText(Objects(1, "n")));
    EXPECT_EQ(LiteralText(doc->GetPagina(Value::Int(2))["objetos"]), LiteralText(Objects(2, "b")));
  }
}

TEST(RenderedDocument, DroppedDocumentLeavesNoSpoolFile) {
  SpoolDir dir;
  {
    auto doc = TDocumentoRenderizable::New(Value::Int(10), Value::Int(10));
    doc->Create()->EnablePageSpooling();
    // Five spooled pages share one file, which goes with the document at scope end.
    for (int i = 0; i < 5; ++i) doc->AddPagina(Objects(2));
    EXPECT_EQ(dir.SpoolFiles(), 1);
  }
  EXPECT_EQ(dir.SpoolFiles(), 0);

  // Create and Init start over without orphaning the files of the pages they drop.
  auto doc = TDocumentoRenderizable::New(Value::Int(10), Value::Int(10));
  doc->Create()->EnablePageSpooling();
  doc->AddPagina(Objects(1));
  // Create on a spooling document deletes its file and turns spooling off.
  doc->Create();
  EXPECT_EQ(dir.SpoolFiles(), 0);
  EXPECT_FALSE(doc->IsPageSpooling().AsBool());
}

TEST(RenderedDocument, ACleanerCannotTakeSpooledPagesAndALostPageIsNamed) {
  SpoolDir dir;
  auto doc = TDocumentoRenderizable::New(Value::Int(10), Value::Int(10));
  doc->Create()->EnablePageSpooling();
  doc->AddPagina(Objects(2));
  doc->AddPagina(Objects(1));
  doc->AddPagina(Objects(3));
  // The spool files have no name in the folder: a cleaner emptying it removes nothing of the run.
  EXPECT_EQ(dir.VisibleFiles(), 0);
  EXPECT_EQ(dir.SpoolFiles(), 1);
  // Removing and recreating the folder leaves the nameless spool file readable, with no error.
  std::filesystem::remove_all(dir.Path());
  std::filesystem::create_directory(dir.Path());
  EXPECT_EQ(LiteralText(doc->GetPagina(Value::Int(1))["objetos"]), LiteralText(Objects(2)));
  EXPECT_FALSE(doc->HasPageSpoolError().AsBool());

  // A page whose bytes can't be read back where its stub says reads as empty and is named.
  doc->aPaginas.Item(2).Set("__vbPageOffset", Value::Int(1000000));
  doc->aPaginas.Item(3).Set("__vbPageBytes", Value::Int(1000000));
  Value page = doc->GetPagina(Value::Int(2));
  // A failed load returns an empty page without the stub's file key.
  EXPECT_FALSE(page.Has("__vbPageFile"));
  EXPECT_EQ(page["objetos"].Len(), 0u);
  EXPECT_TRUE(doc->HasPageSpoolError().AsBool());
  EXPECT_EQ(ValueString(doc->GetPageSpoolError()), "No se ha podido recuperar una pagina temporal del informe.");
  EXPECT_EQ(doc->GetPagina(Value::Int(3))["objetos"].Len(), 0u);
  EXPECT_EQ(doc->GetPagina(Value::Int(1))["objetos"].Len(), 2u);
  EXPECT_EQ(LiteralText(doc->GetPaginasIlegibles()), LiteralText(Value::FromArray({Value::Int(2), Value::Int(3)})));
  // Read again, a lost page is named once.
  doc->GetPagina(Value::Int(2));
  EXPECT_EQ(doc->GetPaginasIlegibles().Len(), 2u);
  doc->Create();
  EXPECT_EQ(doc->GetPaginasIlegibles().Len(), 0u);
}

TEST(RenderedDocument, UnwritableSpoolDirectoryKeepsPagesInMemory) {
  SpoolDir dir;
  auto doc = TDocumentoRenderizable::New(Value::Int(10), Value::Int(10));
  doc->Create();
  doc->AddPagina(Objects(2));
  // TMPDIR points at a missing folder before spooling starts, so the write fails.
  setenv("TMPDIR", (dir.Path() + "/missing").c_str(), 1);
  doc->EnablePageSpooling();
  doc->AddPagina(Objects(3));
  // Spooling counts as on, yet both pages stay in memory with their 5 objects, the save error is
  // set and no file exists.
  EXPECT_TRUE(doc->IsPageSpooling().AsBool());
  EXPECT_EQ(ValueString(doc->GetPageSpoolError()), "No se ha podido guardar una pagina temporal del informe.");
  EXPECT_EQ(ValueInt(doc->TotalObjetos()), 5);
  Value pages = doc->GetPaginas();
  ASSERT_EQ(pages.Len(), 2u);
  EXPECT_EQ(pages.Item(1)["objetos"].Len(), 2u);
  EXPECT_EQ(pages.Item(2)["objetos"].Len(), 3u);
  EXPECT_EQ(dir.SpoolFiles(), 0);
}

// Lowers the largest file size this process may write, as a full disk would stop a write midway.
class FileSizeLimit {
 public:
  // Only the soft limit is lowered, so the destructor can raise it back to the saved value.
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);  // report EFBIG instead of ending the process
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, previousHandler_);
  }

 private:
  // Saved soft and hard limits for the destructor to restore.
  rlimit old_{};
  void (*previousHandler_)(int) = nullptr;
};

TEST(RenderedDocument, PageCutOffByAFullFileStaysInMemoryAndLosesNoOtherPage) {
  SpoolDir dir;
  auto doc = TDocumentoRenderizable::New(Value::Int(10), Value::Int(10));
  doc->Create()->EnablePageSpooling();
  doc->AddPagina(Objects(2, "a"));
  doc->AddPagina(Objects(2, "b"));
  const std::string first = SpoolPath(*doc, 1);
  // The end of page 2 equals the file size after two pages; allowing 10 more bytes makes page 3's
  // write stop partway.
  const auto twoPages = static_cast<rlim_t>(ValueInt(HGet(doc->aPaginas.Item(2), "__vbPageOffset")) +
                                            ValueInt(HGet(doc->aPaginas.Item(2), "__vbPageBytes")));
  {
    FileSizeLimit limit(twoPages + 10);
    doc->AddPagina(Objects(3, "c"));  // only its first ten bytes fit
    EXPECT_EQ(ValueString(doc->GetPageSpoolError()), "No se ha podido guardar una pagina temporal del informe.");
    // The failed page keeps its objects in memory instead of becoming a stub.
    EXPECT_TRUE(doc->aPaginas.Item(3).Has("objetos"));
    // The partial page is cut off again.
    EXPECT_EQ(dir.SpoolFileSizes(), std::vector<uintmax_t>{static_cast<uintmax_t>(twoPages)});
    doc->AddPagina(Objects(1, "d"));  // goes to a fresh file, where it fits
  }
  // Page 4 went to a second file. Page 3 loads from memory among the spooled pages, and the total
  // is 2 + 2 + 3 + 1 = 8.
  EXPECT_EQ(dir.SpoolFiles(), 2);
  EXPECT_NE(SpoolPath(*doc, 4), first);
  Value pages = doc->GetPaginas();
  ASSERT_EQ(pages.Len(), 4u);
  EXPECT_EQ(LiteralText(pages.Item(1)["objetos"]), LiteralText(Objects(2, "a")));
  EXPECT_EQ(LiteralText(pages.Item(2)["objetos"]), LiteralText(Objects(2, "b")));
  EXPECT_EQ(LiteralText(pages.Item(3)["objetos"]), LiteralText(Objects(3, "c")));
  EXPECT_EQ(LiteralText(pages.Item(4)["objetos"]), LiteralText(Objects(1, "d")));
  EXPECT_EQ(ValueInt(doc->TotalObjetos()), 8);
  doc->End();
  EXPECT_EQ(dir.SpoolFiles(), 0);
}

TEST(RenderedDocument, CallerPageNamingAFileIsNeverReadNorDeleted) {
  SpoolDir dir;
  // The foreign file sits in the spool folder with the spool prefix. The caller's page names it
  // through the stub key while spooling is off, and it is stored and returned as given.
  std::string foreign = dir.Path() + "/vbk_ir_foreign";
  ASSERT_TRUE(WriteFile(foreign, "keep me"));
  {
    auto doc = TDocumentoRenderizable::New(Value::Int(10), Value::Int(10));
    doc->Create();
    doc->AddPagina(Objects(1));
    Value page = Value::NewHash();
    page.Set("__vbPageFile", foreign);
    page.Set("objetos", Objects(2));
    ASSERT_TRUE(doc->SetPagina(Value::Int(1), page).AsBool());
    EXPECT_TRUE(doc->GetPagina(Value::Int(1)).SameRef(page));
    doc->End();
  }
  // End leaves the named file untouched.
  EXPECT_EQ(ReadBinaryFile(foreign), "keep me");
}

TEST(RenderedDocument, DataTablesAndAutoLimitKinds) {
  auto doc = TDocumentoRenderizable::New();
  doc->Create();
  Value tables = Value::NewArray();
  Value t1 = Value::NewHash();
  t1.Set("cId", "ventas");
  Value t2 = Value::NewHash();
  t2.Set("cId", "VENTAS");
  tables.Append(Value("skip"));
  tables.Append(t2);
  tables.Append(t1);
  // The non-hash entry is skipped, and "ventas" finds t1, not the earlier t2 whose cId is
  // "VENTAS".
  doc->SetDataTables(tables);
  EXPECT_TRUE(doc->GetDataTable(Value("ventas")).SameRef(t1));
  EXPECT_TRUE(doc->GetDataTable(Value("otra")).IsNil());
  // A non-array argument leaves no tables.
  doc->SetDataTables(Value("x"));
  EXPECT_EQ(doc->GetDataTables().Len(), 0u);

  // The integer 5 is taken, the text "9" leaves 5 unchanged, and -4 gives 0.
  doc->SetAutoPageSpooling(Value::Int(5));
  doc->SetAutoPageSpooling(Value("9"));
  EXPECT_EQ(doc->nAutoSpoolObjectLimit, 5);
  doc->SetAutoPageSpooling(Value::Int(-4));
  EXPECT_EQ(doc->nAutoSpoolObjectLimit, 0);
}
