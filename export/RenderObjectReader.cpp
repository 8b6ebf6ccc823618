/*
 * Reads the fields of one render object with defaults, and reports bad values as warnings tagged
 * with the page, the object's id and its record. Colours come from hex, rgb()/rgba() or sixteen
 * basic names, after Lower has removed spaces and lowered letters, so the helpers above only see
 * lowered text.
 */
#include "RenderObjectReader.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "Accessors.h"
#include "Hash.h"

namespace nv::out {

namespace {

struct NamedColor {
  std::string_view name;
  uint32_t rgb;
};

constexpr std::array<NamedColor, 16> kBasicColors{{
    {"black", 0x000000}, {"silver", 0xc0c0c0}, {"gray", 0x808080}, {"white", 0xffffff},
    {"maroon", 0x800000}, {"red", 0xff0000}, {"purple", 0x800080}, {"fuchsia", 0xff00ff},
    {"green", 0x008000}, {"lime", 0x00ff00}, {"olive", 0x808000}, {"yellow", 0xffff00},
    {"navy", 0x000080}, {"blue", 0x0000ff}, {"teal", 0x008080}, {"aqua", 0x00ffff},
}};

// Drops every whitespace character, not only those at the ends: "R G B(1, 2, 3)" becomes
// "rgb(1,2,3)".
std::string Lower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (!std::isspace(static_cast<unsigned char>(c))) out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  return out;
}

// Only lowercase letters count, since the one caller path passes text through Lower first.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

Rgba FromRgb(uint32_t rgb, double alpha = 1.0) {
  return {((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0, alpha};
}

std::optional<Rgba> ParseHex(std::string_view hex) {
  for (char c : hex) {
    if (HexDigit(c) < 0) return std::nullopt;
  }
  auto pair = [&](size_t i) { return HexDigit(hex[i]) * 16 + HexDigit(hex[i + 1]); };
  if (hex.size() == 3) {
    uint32_t rgb = 0;
    // Each of three digits doubles up: "f80" gives 0xff, 0x88, 0x00, as 15*17 is 255 and 8*17 is
    // 136.
    for (char c : hex) rgb = rgb * 256 + static_cast<uint32_t>(HexDigit(c) * 17);
    return FromRgb(rgb);
  }
  if (hex.size() == 6 || hex.size() == 8) {
    uint32_t rgb = static_cast<uint32_t>(pair(0) * 65536 + pair(2) * 256 + pair(4));
    // The fourth pair is alpha: "ff000080" is red at 128/255, about 0.5.
    return FromRgb(rgb, hex.size() == 8 ? pair(6) / 255.0 : 1.0);
  }
  return std::nullopt;
}

// rgb(r, g, b) and rgba(r, g, b, a) with components 0-255 and alpha 0-1.
std::optional<Rgba> ParseFunction(std::string_view text) {
  bool withAlpha = text.starts_with("rgba(");
  size_t open = withAlpha ? 5 : 4;
  if (text.back() != ')') return std::nullopt;
  std::string inner(text.substr(open, text.size() - open - 1));
  std::array<double, 4> parts{0, 0, 0, 1};
  size_t wanted = withAlpha ? 4 : 3;
  const char* cursor = inner.c_str();
  for (size_t i = 0; i < wanted; ++i) {
    char* end = nullptr;
    double v = std::strtod(cursor, &end);
    if (end == cursor || !std::isfinite(v)) return std::nullopt;
    parts[i] = v;
    cursor = end;
    if (i + 1 < wanted) {
      if (*cursor != ',') return std::nullopt;
      ++cursor;
    }
  }
  // Text after the last wanted component fails, so "rgb(1,2,3,4)" is rejected rather than read as
  // opaque.
  if (*cursor != '\0') return std::nullopt;
  // Out-of-range values are clamped, not rejected: rgb(300,-5,0) reads as 1, 0, 0.
  auto channel = [](double v) { return std::clamp(v, 0.0, 255.0) / 255.0; };
  return Rgba{channel(parts[0]), channel(parts[1]), channel(parts[2]), std::clamp(parts[3], 0.0, 1.0)};
}

}  // namespace

RenderObjectReader::RenderObjectReader(const Value& object, int64_t page, ExportWarnings& warnings)
    : object_(object), page_(page), warnings_(warnings) {
  id_ = ValueString(HGet(object_, "id", Value("")));
}

void RenderObjectReader::Warn(std::string_view code, std::string_view detail) const {
  // A label's objects carry the record they were composed for.
  const int64_t record = ValueInt(HGet(HGet(object_, "debugEtiqueta"), "nRegistro", Value::Int(0)));
  warnings_.Add(page_, id_, code, detail, record);
}

bool RenderObjectReader::Has(std::string_view key) const { return HHas(object_, key); }

// A numeric string is read like a number; any other type, or a non-finite value, warns bad-number
// and gives def, so callers never get NaN or infinity.
double RenderObjectReader::Number(std::string_view key, double def) const {
  Value v = HGet(object_, key);
  if (v.IsNil()) return def;
  double d = 0;
  if (v.IsNumber()) {
    d = v.AsDouble();
  } else if (v.IsString() && EsTextoNumerico(v.AsString())) {
    d = ValueDouble(v);
  } else {
    Warn("bad-number", key);
    return def;
  }
  if (!std::isfinite(d)) {
    Warn("bad-number", key);
    return def;
  }
  return d;
}

bool RenderObjectReader::Flag(std::string_view key, bool def) const {
  Value v = HGet(object_, key);
  return v.IsNil() ? def : ValueBool(v);
}

// Numbers and logicals are turned to text; other kinds give def without a warning.
std::string RenderObjectReader::Text(std::string_view key, std::string_view def) const {
  Value v = HGet(object_, key);
  if (v.IsNil()) return std::string(def);
  if (v.IsString()) return v.AsString();
  if (v.IsNumber() || v.IsLogical()) return ValueString(v);
  return std::string(def);
}

// A missing key gives fallback silently; a non-string or unparsable value warns and gives
// fallback. A parsed colour with no alpha, such as "transparent" or "#ff000000", gives nullopt
// even when a fallback is set.
std::optional<Rgba> RenderObjectReader::Color(std::string_view key, std::optional<Rgba> fallback) const {
  Value v = HGet(object_, key);
  if (v.IsNil()) return fallback;
  std::optional<Rgba> color = v.IsString() ? ParseColor(v.AsString()) : std::nullopt;
  if (!color) {
    Warn("bad-color", key);
    return fallback;
  }
  if (color->a <= 0.0) return std::nullopt;
  return color;
}

std::optional<Box> RenderObjectReader::ReadBox() const {
  Box box{Number("x", 0), Number("y", 0), Number("ancho", 0), Number("alto", 0)};
  // Number has already turned a non-finite field into 0; this pass instead rejects the whole box,
  // giving no box rather than one at 0.
  for (std::string_view key : {"x", "y", "ancho", "alto"}) {
    Value v = HGet(object_, key);
    if (v.IsNumber() && !std::isfinite(v.AsDouble())) {
      Warn("bad-box", key);
      return std::nullopt;
    }
  }
  auto sane = [](double v) { return std::abs(v) <= kMaxSideMm; };
  // Negative sizes, and any side or position beyond kMaxSideMm in magnitude, give no box.
  if (box.w < 0 || box.h < 0 || !sane(box.w) || !sane(box.h) || !sane(box.x) || !sane(box.y)) {
    Warn("bad-box");
    return std::nullopt;
  }
  return box;
}

double RenderObjectReader::Opacity(std::string_view key, double def) const {
  // Clamping after Number means 1.5 reads as 1 and -0.2 as 0, with no warning.
  return std::clamp(Number(key, def), 0.0, 1.0);
}

std::optional<Rgba> RenderObjectReader::ParseColor(std::string_view text) {
  std::string lower = Lower(text);
  if (lower.empty()) return std::nullopt;
  if (lower == "transparent") return Rgba{0, 0, 0, 0};
  if (lower[0] == '#') return ParseHex(std::string_view(lower).substr(1));
  if (lower.starts_with("rgb(") || lower.starts_with("rgba(")) return ParseFunction(lower);
  for (const NamedColor& named : kBasicColors) {
    if (named.name == lower) return FromRgb(named.rgb);
  }
  return std::nullopt;
}

}  // namespace nv::out
