/*
 * Loads, saves and renders the rich text object. Load takes the base members first. It then takes
 * the content formula through VBRICHTEXTMIGRATECONTENT, which accepts the current key as well as
 * the keys of older templates, and finally the alignment and overflow rows. Rendering first asks
 * EsVisibleEnEjecucion. It then evaluates the content formula with only the placeholders written
 * in the template turned into tokens, and chooses the format. The result is one
 * "texto_enriquecido" hash holding the content, its plain and RTF forms, and the frame, shadow,
 * padding and order keys.
 */
#include "objects/TRichText.h"

#include <array>
#include <initializer_list>

#include "Accessors.h"
#include "Runtime.h"
#include "objects/RichTextPlaceholders.h"

namespace nv {

namespace {

/// The formula that yields the empty text.
constexpr std::string_view kEmptyTextFormula = "\"\"";

// These adapt the two static normalisers to the Value-to-Value shape that a field row's Normalised
// step takes, so that Load stores "top"/"center"/"bottom" and "hidden"/"visible" only.
Value VerticalAlignOf(const Value& v) { return Value(TRichText::VBRICHTEXTVERTICALALIGN(v)); }
Value OverflowOf(const Value& v) { return Value(TRichText::NormalizarOverflow(v)); }

using F = Field<TRichText>;

// The rich text's own members in template order, under their exact keys. The content formula
// comes first: Load reads it through the migration of older keys, not by its row.
constexpr auto kRichTextFields = std::to_array<F>({
    F::Of("cContent", &TRichText::cContent),
    F::Of("cVerticalAlign", &TRichText::cVerticalAlign).Normalised(&VerticalAlignOf).ResetWhenAbsent(),
    F::Of("cOverflow", &TRichText::cOverflow).Normalised(&OverflowOf).ResetWhenAbsent(),
});

// Callers pass only hashes: VBRICHTEXTMIGRATECONTENT returns before any lookup when its argument
// is not one.
const Value* FindKey(const Value& hash, std::string_view key) { return hash.AsHash().Find(key); }

// The value of the first of the keys the hash holds, or null.
const Value* FirstPresent(const Value& hash, std::initializer_list<std::string_view> keys) {
  for (std::string_view key : keys) {
    if (const Value* found = FindKey(hash, key)) return found;
  }
  return nullptr;
}

// An absent key gives "", which matches neither source keyword nor any mode, so a missing key
// simply takes no branch.
std::string LowerText(const Value* value) { return value != nullptr ? Lower(ValueString(*value)) : std::string(); }

// "contentSource" either names the mode or holds the formula itself; only these two words are read
// as a mode.
bool IsSourceKeyword(const std::string& source) { return source == "fixed" || source == "formula"; }

// True when the text holds a character other than space, tab, CR and LF.
bool HasVisibleCharacter(std::string_view text) { return !IsBlankText(text); }

}  // namespace

// The same rows drive Load, Save and RespondsTo, so their order here is the order Save writes.
std::span<const Field<TRichText>> TRichText::Fields() { return kRichTextFields; }

std::shared_ptr<TRichText> TRichText::New(const Value& owner) {
  auto richText = std::make_shared<TRichText>();
  richText->Init(owner);
  return richText;
}

Value TRichText::Init(const Value& owner) {
  // The base Init runs first so that its generic name and type are then replaced by the rich
  // text's own.
  TObjectBase::Init(owner);
  cName = Value("Texto enriquecido");
  cType = Value("richText");
  return Self();
}

std::shared_ptr<TObjectBase> TRichText::Create() { return TObjectBase::Create(); }

Value TRichText::End() {
  cContent = Value("");
  return TObjectBase::End();
}

// ---- Template hash -------------------------------------------------------------------------------

Value TRichText::Load(const Value& data) {
  // The base Load copies any "cType" the hash holds; it is forced back on the next line so that a
  // hash of another kind cannot retype this object.
  TObjectBase::Load(data);
  cType = Value("richText");
  if (data.IsHash()) {
    // The content comes only through the migration, and the rows are taken from index 1 on so that
    // the raw "cContent" row cannot overwrite the migrated value. A non-hash leaves content,
    // alignment and overflow as they were.
    cContent = VBRICHTEXTMIGRATECONTENT(data);
    LoadFields<TRichText>(*this, std::span(kRichTextFields).subspan(1), data, KeyMatch::Exact);
  }
  return Self();
}

Value TRichText::Save() {
  Value data = TObjectBase::Save();
  Hash& hash = data.AsHash();
  hash.Put("cType", Value("richText"));
  SaveFields<TRichText>(*this, kRichTextFields, hash);
  return data;
}

Value TRichText::VBRICHTEXTMIGRATECONTENT(const Value& hash) {
  if (!hash.IsHash()) return Value(kEmptyTextFormula);
  // The current keys win over every older one, and "cContent" wins over "content". The value is
  // returned unconverted, even when it is blank or not a text.
  if (const Value* content = FirstPresent(hash, {"cContent", "content"})) return *content;

  const Value* source = FindKey(hash, "contentSource");
  const std::string sourceText = LowerText(source);
  const Value* modeValue = FirstPresent(hash, {"cContentMode", "contentOrigin", "origin"});
  // An explicit mode key wins. Without one, "contentSource" counts only as a keyword. For example,
  // {"contentSource": "Formula", "contentFormula": "DATOS.X"} gives the mode "formula" and returns
  // "DATOS.X".
  const std::string mode = modeValue != nullptr ? LowerText(modeValue)
                           : IsSourceKeyword(sourceText) ? sourceText
                                                         : std::string();
  const Value* formulaValue = FirstPresent(hash, {"cContentFormula", "contentFormula"});
  const std::string formula = formulaValue != nullptr ? ValueString(*formulaValue) : std::string();
  const bool hasFormula = !IsBlankText(formula);

  // In formula mode a non-blank formula wins over any HTML the hash also holds.
  if (mode == "formula" && hasFormula) return Value(formula);
  const Value* htmlValue = FirstPresent(hash, {"cHtml", "htmlContent"});
  const std::string html = htmlValue != nullptr ? ValueString(*htmlValue) : std::string();
  // Fixed HTML becomes a text literal so that evaluating it yields the HTML itself, not a formula
  // made of markup.
  if (!IsBlankText(html)) return Value(VBRICHTEXTENCODELITERAL(html));
  // A formula is still used without formula mode when there is no HTML to prefer.
  if (hasFormula) return Value(formula);
  // An older template kept the content formula itself under "contentSource".
  if (source != nullptr && !IsSourceKeyword(sourceText)) return *source;
  return Value(kEmptyTextFormula);
}

std::string TRichText::VBRICHTEXTENCODELITERAL(std::string_view text) {
  std::string out = "\"";
  out.reserve(text.size() + 2);
  // Each character is copied or escaped on its own. For example, a, ", b and LF become the literal
  // "a""b\n", with the enclosing quotes added around it.
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\"\""; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      default: out.push_back(c);
    }
  }
  out.push_back('"');
  return out;
}

std::string TRichText::VBRICHTEXTVERTICALALIGN(const Value& value) {
  // A non-string gives "top". " Center " is trimmed and lowered to "center"; "middle" falls back
  // to "top".
  const std::string align = value.IsString() ? Lower(AllTrim(value.AsString())) : std::string();
  return (align == "center" || align == "bottom") ? align : "top";
}

std::string TRichText::NormalizarOverflow(const Value& value) {
  // ValueString lets non-text values through, so "VISIBLE" gives "visible" and a number gives
  // "hidden".
  return Lower(ValueString(value)) == "visible" ? "visible" : "hidden";
}

// ---- Rendering ------------------------------------------------------------------------------------

TRichText::Contenido TRichText::EvaluarContenido(const Value& context) const {
  // The content formula is kept as loaded; it is evaluated as text, with the placeholders of its
  // literals turned into tokens so that only those expand.
  const RichTextPlaceholders placeholders(ValueString(cContent));
  // raw is the formula's value as text after VBRICHTEXTNORMALIZEINPUT; its placeholder tokens are
  // still unexpanded at this point.
  const std::string raw =
      VBRICHTEXTNORMALIZEINPUT(Value(ValueString(EvaluarFormulaEn(context, Value(placeholders.Formula())))));
  // Each placeholder expression is evaluated through the same context and turned into text before
  // it is escaped for the format.
  auto evaluator = [&context](std::string_view formula) {
    return Value(ValueString(EvaluarFormulaEn(context, Value(formula))));
  };
  Contenido result;
  if (placeholders.IsSinglePlaceholder(raw)) {
    // The value stands as it is, and its own format is the content's.
    result.content = placeholders.Expand(raw, "text", evaluator);
    result.format = VBRICHTEXTDETECTFORMAT(Value(result.content));
  } else {
    // Otherwise the format is read from the template's own text, before any value is put in.
    // Values are then escaped for that format, so data cannot turn plain text into markup.
    result.format = VBRICHTEXTDETECTFORMAT(Value(raw));
    result.content = placeholders.Expand(raw, result.format, evaluator);
  }
  return result;
}

Value TRichText::GenerarRenderizable(const Value& context) {
  // An invisible object returns nil before any formula is evaluated, so no warning or discard
  // arises from its content.
  if (!ValorALogico(EsVisibleEnEjecucion(context))) return Value();

  Contenido contenido = EvaluarContenido(context);
  const Value format(contenido.format);
  // Plain and RTF forms are both derived from the same interpolated content and format, so a
  // renderer sees one text in three shapes.
  std::string plain = VBRICHTEXTPLAINTEXT(Value(contenido.content), format);
  std::string rtf = VBRICHTEXTTORTF(Value(contenido.content), format);
  const std::string background = EvaluarColor(context, cBackgroundColorFormula, cBackgroundColor, ColorMode::Plain);
  const std::string border = EvaluarColor(context, cBorderColorFormula, cBorderColor, ColorMode::Plain);
  const std::string shadow = EvaluarColor(context, cShadowColorFormula, cShadowColor, ColorMode::Plain);

  // 34 is the room reserved for all the keys put below, including those of the helper calls.
  Value render = NewRender("texto_enriquecido", 34);
  Hash& h = render.AsHash();
  h.Put("contentFormat", format);
  h.Put("content", Value(std::move(contenido.content)));
  // Visibility is read from the plain form before it is moved into the hash.
  const bool visible = HasVisibleCharacter(plain);
  h.Put("plainContent", Value(std::move(plain)));
  h.Put("hasVisibleContent", Value(visible));
  h.Put("rtfContent", Value(std::move(rtf)));
  // Alignment is normalised again here, since the member can be set without going through Load.
  h.Put("alineacionVertical", Value(VBRICHTEXTVERTICALALIGN(Value(cVerticalAlign))));
  h.Put("overflow", Value(cOverflow));
  // The keys are put one by one rather than through PutRotationShadowAndOrderKeys, because the
  // padding keys come between the shadow keys and the order keys.
  PutFrameKeys(h, background, border);
  h.Put("rotacionOriginal", nRotation);
  h.Put("rotacion", nRotation);
  h.Put("opacidad", nOpacity);
  PutShadowKeys(h, shadow);
  PutPaddingKeys(render);
  PutOrderKeys(render);
  return render;
}

bool TRichText::RespondsTo(std::string_view name) const {
  // Own field names are checked first, then the methods this class overrides, then the base's
  // answer.
  return HasFieldNamed<TRichText>(kRichTextFields, name) ||
         NameIn(name, {"New", "Init", "Create", "End", "Save", "Load", "GenerarRenderizable"}) ||
         TObjectBase::RespondsTo(name);
}

}  // namespace nv
