/*
 * Tests the image object, from its defaults and template keys through to the render hash it
 * builds. ImageOf loads a key hash through Load, and each test renders the image against the
 * context of an Execution. The ImageFolder fixture writes files into a folder and counts file
 * reads, which lets the tests check that a run's image cache reads each distinct source once and
 * is dropped when the run ends. Options given to Execution set the byte limit and the folders that
 * may be read, and warnings are read back from that same execution.
 */
#include "objects/TImage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Accessors.h"
#include "Runtime.h"
#include "objects/execution_support.h"
#include "objects/image_test_support.h"
#include "document/TPlantilla.h"
#include "output/TDocumentoRenderizable.h"
#include "run/TContextoEjecucion.h"
#include "run/TMotorComposicion.h"
#include "run/TMotorEjecucion.h"
#include "run/TMotorPaginacion.h"

using namespace nv;
using namespace nv::testing_support;

namespace {

using ImageObject = ImageFolder;

// The exact keys of an image render, in order; the tests compare Keys(render) with the whole list,
// so adding, dropping or reordering a render key breaks them.
const std::vector<std::string> kRenderKeys = {
    "id", "tipo", "x", "y", "ancho", "alto", "dataUri", "mime", "error", "ajuste", "mantenerProporcion",
    "colorFondo", "colorBorde", "grosorBorde", "bordeSuperior", "bordeDerecho", "bordeInferior", "bordeIzquierdo",
    "redondeo", "rotacion", "opacidad", "sombraTamano", "sombraTransparencia", "sombraColor", "zIndex",
    "paddingSuperior", "paddingDerecho", "paddingInferior", "paddingIzquierdo"};

// Goes through Load, so the keys get the same conversions as in a template; any key not given
// keeps the default that DefaultsAndTemplateKeys checks.
std::shared_ptr<TVBImage> ImageOf(std::initializer_list<std::pair<const char*, Value>> keys) {
  auto image = TVBImage::New();
  image->Load(HashOf(keys));
  return image;
}

// The source is a formula, so a path has to be a quoted literal to evaluate to itself:
// Quoted("logo.png") gives "\"logo.png\"", while an unquoted name is evaluated as a variable.
Value Quoted(const std::string& text) { return Value("\"" + text + "\""); }

}  // namespace

TEST(ImageObjectModel, DefaultsAndTemplateKeys) {
  auto image = TVBImage::New();
  EXPECT_EQ(ValueString(image->cName), "Imagen");
  EXPECT_EQ(ValueString(image->cType), "TImage");
  EXPECT_EQ(ValueString(image->cSource), "RUTA_LOGO");
  EXPECT_EQ(ValueString(image->cSourceType), "auto");
  EXPECT_TRUE(image->lKeepRatio);
  EXPECT_EQ(ValueString(image->cFit), "contain");
  EXPECT_FALSE(ValorALogico(image->lBorderTop) || ValorALogico(image->lBorderRight) ||
               ValorALogico(image->lBorderBottom) || ValorALogico(image->lBorderLeft));

  // The own keys follow the base keys; "lKeepRatio" goes through the logical conversion and the
  // others are kept as loaded.
  image->Load(HashOf({{"cSource", Value::Int(7)}, {"lKeepRatio", Value("no")}, {"cFit", Value("cover")}}));
  // A non-text source is kept as loaded, as the integer 7 and not the text "7".
  EXPECT_VALUE(image->cSource, Value::Int(7));
  EXPECT_FALSE(image->lKeepRatio);
  // Save puts the image's own four keys after the base keys; the ASSERT_GE keeps keys.end() - 4
  // inside the vector.
  const std::vector<std::string> keys = Keys(image->Save());
  ASSERT_GE(keys.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(keys.end() - 4, keys.end()),
            (std::vector<std::string>{"cSource", "cSourceType", "lKeepRatio", "cFit"}));
  image->Load(HashOf({{"lKeepRatio", Value("si")}}));
  EXPECT_TRUE(image->lKeepRatio);
  // RespondsTo matches member names without regard to case, so "csourcetype" is found.
  EXPECT_TRUE(image->RespondsTo("csourcetype"));
  EXPECT_TRUE(image->RespondsTo("GenerarRenderizable"));
}

TEST_F(ImageObject, RendersTheResolvedFileWithTheBoxKeys) {
  const std::string path = Write("logo.png", PngBytes());
  Execution execution;
  auto image = ImageOf({{"cId", Value("img1")},
                        {"nLeft", Value::Int(5)},
                        {"nWidth", Value::Int(30)},
                        {"cSource", Quoted(path)},
                        {"cFit", Value("cover")},
                        {"lKeepRatio", Value(false)},
                        {"cBackgroundColorFormula", Value("DATOS.COLOR")},
                        {"nPaddingLeft", Value::Int(-2)}});
  const Value render = image->GenerarRenderizable(execution.ctx);
  EXPECT_EQ(Keys(render), kRenderKeys);
  EXPECT_EQ(ValueString(render["tipo"]), "imagen");
  EXPECT_EQ(ValueString(render["id"]), "img1");
  EXPECT_VALUE(render["x"], Value::Int(5));
  // The data URI is the "image/png" prefix followed by the Base64 of the file's exact bytes.
  EXPECT_EQ(ValueString(render["dataUri"]), "data:image/png;base64," + Base64Encode(PngBytes()));
  EXPECT_EQ(ValueString(render["mime"]), "image/png");
  EXPECT_EQ(ValueString(render["error"]), "");
  EXPECT_EQ(ValueString(render["ajuste"]), "cover");
  EXPECT_VALUE(render["mantenerProporcion"], Value(false));
  // The background colour comes from evaluating cBackgroundColorFormula in the context, not from
  // the plain colour key.
  EXPECT_EQ(ValueString(render["colorFondo"]), "#abcdef");
  EXPECT_VALUE(render["bordeSuperior"], Value(false));
  // A negative padding of -2 is rendered as 0.
  EXPECT_VALUE(render["paddingIzquierdo"], Value::Int(0));
  EXPECT_TRUE(execution.Warnings().empty());
}

TEST_F(ImageObject, SourcesThatAreNoImageGiveTheErrorWithoutWarning) {
  Execution execution;
  // A blank source, a number, a text that names nothing, a formula that fails.
  for (const Value& source : {Value("  "), Value("12"), Value("DATOS.NOMBRE"), Value("1 +")}) {
    // Each of these renders still returns a hash, with the fixed error text and an empty dataUri
    // and mime.
    const Value render = ImageOf({{"cSource", source}})->GenerarRenderizable(execution.ctx);
    EXPECT_EQ(ValueString(render["error"]), "Imagen no disponible") << source;
    EXPECT_EQ(ValueString(render["dataUri"]), "") << source;
    EXPECT_EQ(ValueString(render["mime"]), "") << source;
  }
  auto hidden = ImageOf({{"lVisible", Value(false)}});
  // A hidden image renders as nil, not as a hash with an error.
  EXPECT_TRUE(hidden->GenerarRenderizable(execution.ctx).IsNil());
}

TEST_F(ImageObject, RunReadsEachDistinctImageOnceAcrossThousandRenders) {
  Write("logo.png", PngBytes());
  Write("other.png", JpegBytes());
  Execution execution;
  auto logo = ImageOf({{"cSource", Quoted("logo.png")}});
  // A thousand renders of one source within one run give one file read, checked just below.
  for (int i = 0; i < 1000; ++i) {
    EXPECT_EQ(ValueString(HGet(logo->GenerarRenderizable(execution.ctx), "mime")), "image/png");
  }
  EXPECT_EQ(FileReads(), 1);
  // Another value is another entry; the same value under a data source type is resolved apart.
  ImageOf({{"cSource", Quoted("other.png")}})->GenerarRenderizable(execution.ctx);
  EXPECT_EQ(FileReads(), 2);
  // Under the "datos" source type the same quoted value is not read as a file: the error comes
  // back and the read count stays at 2.
  const Value asData = ImageOf({{"cSource", Quoted("logo.png")}, {"cSourceType", Value("datos")}})
                           ->GenerarRenderizable(execution.ctx);
  EXPECT_EQ(ValueString(asData["error"]), "Imagen no disponible");
  EXPECT_EQ(FileReads(), 2);
  // A new run reads the files again, so a changed file is seen.
  Write("logo.png", JpegBytes());
  // Create on the context starts a new run and empties its image cache, so the rewritten file is
  // read again and its new mime is seen.
  execution.context->Create();
  EXPECT_EQ(ValueString(HGet(logo->GenerarRenderizable(execution.ctx), "mime")), "image/jpeg");
  EXPECT_EQ(FileReads(), 3);
}

TEST_F(ImageObject, OversizedFileIsRefusedWithOneWarningPerRun) {
  // The file is 64 bytes longer than the PNG, so it is over the 32-byte limit whatever the PNG's
  // own size.
  Write("big.png", PngBytes() + std::string(64, 'x'));
  Value options = Value::NewHash();
  options.Set("nMaxImageBytes", Value::Int(32));
  Execution execution(options);
  auto image = ImageOf({{"cSource", Quoted("big.png")}});
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(ValueString(HGet(image->GenerarRenderizable(execution.ctx), "error")), "Imagen no disponible");
  }
  // Three refused renders in one run give one warning, which names the source and the limit.
  EXPECT_EQ(execution.Warnings(), (std::vector<std::string>{"Imagen demasiado grande: big.png supera 32 bytes"}));
  // Without the option the default limit of 64 MiB applies.
  Execution roomy;
  EXPECT_EQ(ValueString(HGet(image->GenerarRenderizable(roomy.ctx), "mime")), "image/png");
}

TEST_F(ImageObject, TemplateRunReadsTheLogoOnceAndDropsItsCacheAtTheEnd) {
  Write("logo.png", PngBytes());
  Value objects = Value::NewArray();
  for (const char* id : {"a", "b", "c"}) {
    objects.AsArray().push_back(HashOf({{"cType", "TImage"}, {"cId", id}, {"cSource", Quoted("logo.png")}}));
  }
  auto plantilla = TPlantilla::New();
  // Three objects share one source, so a run that caches by source should read the file once.
  plantilla->SetData(HashOf({{"cType", "TDocument"}, {"nPaperWidth", Value::Int(80)},
                             {"nPaperHeight", Value::Int(50)}, {"aObjects", objects}}))
      ->Create();
  Execution execution;
  auto composicion = TMotorComposicion::New();
  composicion->Create();
  auto paginacion = TMotorPaginacion::New();
  paginacion->Create();
  // The run engine is built from the template, the execution's connector, both engines and the
  // context; Create has to come before Ejecutar.
  auto motor = TMotorEjecucion::New(Value(plantilla), Value(execution.connector), Value(composicion),
                                    Value(paginacion), execution.ctx);
  motor->Create();

  auto doc = motor->Ejecutar().AsShared<TDocumentoRenderizable>();
  ASSERT_TRUE(doc);
  // Pages and their items are indexed from 1.
  const Value page = doc->GetPaginas().Item(1)["objetos"];
  ASSERT_EQ(page.Len(), 3u);
  EXPECT_EQ(ValueString(page.Item(3)["mime"]), "image/png");
  EXPECT_EQ(FileReads(), 1);
  // The run is over: its image results are gone, and the next run reads the file afresh.
  EXPECT_TRUE(execution.context->oCacheImagenes.IsNil());
  // A second Ejecutar starts with no cache, so the file is read a second time.
  auto again = motor->Ejecutar().AsShared<TDocumentoRenderizable>();
  EXPECT_EQ(FileReads(), 2);
  // Both documents are ended, then the engines and the template, so that the template, which was
  // created first, is ended last.
  again->End();
  doc->End();
  motor->End();
  paginacion->End();
  composicion->End();
  plantilla->End();
}

TEST_F(ImageObject, FilesOutsideTheAllowedFoldersAreRefusedNamingThePath) {
  // The folder is the working directory, the one folder a run that names none may read.
  const std::string outside = folder + "_outside";
  std::filesystem::create_directories(outside);
  ASSERT_TRUE(WriteFile(outside + "/logo.png", PngBytes()));
  // A link inside the allowed folder that points outside is refused as well, so the check follows
  // the resolved file and not the name as written.
  std::filesystem::create_symlink(outside + "/logo.png", folder + "/link.png");
  // A relative path that climbs out of the folder with ".." and back into the sibling folder.
  const std::string dotted = "../" + std::filesystem::path(outside).filename().string() + "/logo.png";
  Execution execution;
  for (const std::string& source : {outside + "/logo.png", dotted, std::string("link.png")}) {
    const Value render = ImageOf({{"cSource", Quoted(source)}})->GenerarRenderizable(execution.ctx);
    EXPECT_EQ(ValueString(render["error"]), "Imagen no disponible") << source;
  }
  // Each refusal warns once, naming the source as it was written.
  EXPECT_EQ(execution.Warnings(),
            (std::vector<std::string>{"Imagen no permitida: archivo fuera de las carpetas permitidas: " + outside + "/logo.png",
                                      "Imagen no permitida: archivo fuera de las carpetas permitidas: " + dotted,
                                      "Imagen no permitida: archivo fuera de las carpetas permitidas: link.png"}));

  // An allowed folder opens them; switching confinement off opens them too.
  Value allowing = Value::NewHash();
  // Listing the sibling folder as allowed lets the ".." path through.
  allowing.Set("aAllowedDirs", Value::FromArray({Value(outside)}));
  Execution allowed(allowing);
  EXPECT_EQ(ValueString(HGet(ImageOf({{"cSource", Quoted(dotted)}})->GenerarRenderizable(allowed.ctx), "mime")),
            "image/png");
  Value open = Value::NewHash();
  // With confinement off, even the outward link is read.
  open.Set("lConfineFiles", Value(false));
  Execution unconfined(open);
  EXPECT_EQ(ValueString(HGet(ImageOf({{"cSource", Quoted("link.png")}})->GenerarRenderizable(unconfined.ctx), "mime")),
            "image/png");
  // The sibling folder lies outside folder, so the test removes it itself.
  std::filesystem::remove_all(outside);
}
