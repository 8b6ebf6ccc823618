/*
 * Implements the image layout object TVBImage. kImageFields adds its four members to the base
 * template for Load, Save and RespondsTo. GenerarRenderizable evaluates the source, resolves it
 * and builds an "imagen" render hash. Resolution goes through TImageUtil. With an execution
 * context and a text value, results are memoised per run in an ImageCache kept on the context,
 * keyed by source type and value. Before reading, the util is bounded by the run's size option and
 * file access. A refusal reason becomes a warning on the context only when a result is first
 * computed.
 */
#include "objects/TImage.h"

#include <algorithm>

#include "Accessors.h"
#include "Runtime.h"
#include "objects/ImageCache.h"
#include "objects/TImageUtil.h"
#include "run/TContextoEjecucion.h"

namespace nv {

namespace {

using F = Field<TVBImage>;

// The image's own members in template order, read under their exact keys; the keep-ratio flag
// goes through the tolerant logical conversion, the others are kept as loaded.
constexpr auto kImageFields = std::to_array<F>({
    F::Of("cSource", &TVBImage::cSource),
    F::Of("cSourceType", &TVBImage::cSourceType),
    F::Of("lKeepRatio", &TVBImage::lKeepRatio),
    F::Of("cFit", &TVBImage::cFit),
});

// The run option that bounds the size of an image file; a positive number replaces the default.
size_t MaxImageBytes(const TContextoEjecucion& ctx) {
  const Value option = HGet(ctx.hOpciones, "nMaxImageBytes");
  if (!option.IsNumber()) return TImageUtil::kDefaultMaxFileBytes;
  const double bytes = ValorADouble(option);
  // The negated test also catches NaN, so zero, negative values, fractions below one and NaN all
  // keep the default.
  if (!(bytes >= 1)) return TImageUtil::kDefaultMaxFileBytes;
  // The cap keeps the value below 2^63 before the cast; a fraction is truncated, so 1500000.7
  // gives 1500000.
  return static_cast<size_t>(std::min(bytes, 9.0e18));
}

ImageCache& RunCache(TContextoEjecucion& ctx) {
  // The cache lives in the context's oCacheImagenes. It is created on first use and shared by
  // every image resolved in that run.
  if (ImageCache* cache = ctx.oCacheImagenes.As<ImageCache>()) return *cache;
  auto cache = std::make_shared<ImageCache>();
  ctx.oCacheImagenes = Value(cache);
  return *cache;
}

}  // namespace

std::span<const Field<TVBImage>> TVBImage::Fields() { return kImageFields; }

std::shared_ptr<TVBImage> TVBImage::New(const Value& owner) {
  auto image = std::make_shared<TVBImage>();
  image->Init(owner);
  return image;
}

Value TVBImage::Init(const Value& owner) {
  TObjectBase::Init(owner);
  cName = Value("Imagen");
  cType = Value("TImage");
  cSource = Value("RUTA_LOGO");
  cSourceType = Value("auto");
  lKeepRatio = true;
  cFit = Value("contain");
  // SinBordes clears the four border flags, so a new image has no border.
  SinBordes();
  return Self();
}

std::shared_ptr<TObjectBase> TVBImage::Create() { return TObjectBase::Create(); }

Value TVBImage::End() {
  TObjectBase::End();
  return Value();
}

Value TVBImage::Load(const Value& data) {
  // The base keys are read first; the image's own keys are read only from a hash.
  TObjectBase::Load(data);
  if (data.IsHash()) LoadFields<TVBImage>(*this, kImageFields, data, KeyMatch::Exact);
  return Self();
}

Value TVBImage::Save() {
  Value data = TObjectBase::Save();
  // The image's keys are added to the base's hash, after the base template keys.
  SaveFields<TVBImage>(*this, kImageFields, data.AsHash());
  return data;
}

Value TVBImage::ResolverImagen(const Value& context, const Value& value) {
  TContextoEjecucion* ctx = context.As<TContextoEjecucion>();
  auto util = TImageUtil::New();
  // Without a context, or for a non-text value, nothing is cached, and the fresh util keeps its
  // default size limit and file access.
  if (ctx == nullptr || !value.IsString()) return util->Resolver(value, cSourceType);

  ImageCache& cache = RunCache(*ctx);
  const std::string type = ValorAStringGeneric(cSourceType);
  // A hit returns the stored result without touching files and without repeating the warning.
  if (const Value* known = cache.Find(type, value.AsString())) return *known;
  util->SetMaxFileBytes(MaxImageBytes(*ctx));
  util->SetFileAccess(FileAccess::FromOptions(ctx->hOpciones));
  Value result = util->Resolver(value, cSourceType);
  if (!util->MotivoRechazo().empty()) ctx->AddAviso(Value(util->MotivoRechazo()));
  // Failed results are stored as well, so a missing or refused source is tried only once per run
  // for each type and value.
  cache.Store(type, value.AsString(), result);
  return result;
}

Value TVBImage::GenerarRenderizable(const Value& context) {
  // EsVisibleEnEjecucion has already reported the discard, so an invisible image just yields nil.
  if (!ValorALogico(EsVisibleEnEjecucion(context))) return Value();

  // A blank source is resolved as it stands (to the error) without evaluating anything.
  const bool blankSource = cSource.IsString() ? IsBlankText(cSource.AsString()) : AllTrim(ValueString(cSource)).empty();
  const Value value = blankSource ? cSource : EvaluarFormulaEn(context, cSource);
  const Value image = ResolverImagen(context, value);

  const std::string background = EvaluarColor(context, cBackgroundColorFormula, cBackgroundColor, ColorMode::Plain);
  const std::string border = EvaluarColor(context, cBorderColorFormula, cBorderColor, ColorMode::Plain);
  const std::string shadow = EvaluarColor(context, cShadowColorFormula, cShadowColor, ColorMode::Plain);

  // The count only reserves space in the hash; 29 keys are put into this render.
  Value render = NewRender("imagen", 31);
  Hash& h = render.AsHash();
  // Missing keys of the image result fall back to "", so the render always carries these three
  // text keys.
  h.Put("dataUri", HGet(image, "dataUri", Value("")));
  h.Put("mime", HGet(image, "mime", Value("")));
  h.Put("error", HGet(image, "error", Value("")));
  h.Put("ajuste", cFit);
  h.Put("mantenerProporcion", Value(lKeepRatio));
  PutFrameKeys(h, background, border);
  h.Put("rotacion", nRotation);
  h.Put("opacidad", nOpacity);
  PutShadowKeys(h, shadow);
  h.Put("zIndex", nZIndex);
  PutPaddingKeys(render);
  return render;
}

bool TVBImage::RespondsTo(std::string_view name) const {
  // Answers yes for the image's field names, its own methods, then anything the base answers.
  return HasFieldNamed<TVBImage>(kImageFields, name) ||
         NameIn(name, {"New", "Init", "Create", "End", "Save", "Load", "GenerarRenderizable"}) ||
         TObjectBase::RespondsTo(name);
}

}  // namespace nv
