/*
 * Turns an image source value into {"mime", "dataUri", "error"}. Resolver tries three things in
 * order. First come file paths, unless the source type starts with "datos". Then comes a strict
 * Base64 data URI. Last, the value is taken as the image bytes themselves. Each branch ends either
 * in DesdeContenido, which sniffs the MIME type and Base64-encodes the bytes, or in Error. Every
 * file read passes through LeerArchivo, which applies fileAccess_ and maxFileBytes_ and records a
 * refusal in refusal_. Resolver clears refusal_ on entry. The reader function is shared by all
 * instances and can be replaced through SetFileReader.
 */
#include "objects/TImageUtil.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <vector>

#include "Accessors.h"

namespace nv {

namespace {

TImageUtil::FileReader& InstalledReader() {
  // A function-local static, so the installed reader is the same for every instance until
  // SetFileReader replaces it.
  static TImageUtil::FileReader reader = &ReadBinaryFileLimited;
  return reader;
}

bool StartsWithBytes(std::string_view content, std::string_view signature) {
  return content.size() >= signature.size() && content.compare(0, signature.size(), signature) == 0;
}

// The 1-based position of needle in text compared without case (needle given in upper case), 0
// when absent. A data URI may be megabytes long, so it is not copied to be upper-cased.
size_t FindUpper(std::string_view text, std::string_view needle) {
  // Only the haystack is upper-cased, one character at a time.
  // FindUpper("data:image/png;base64,AAAA", ";BASE64,") returns 15.
  auto it = std::search(text.begin(), text.end(), needle.begin(), needle.end(), [](char a, char b) {
    return std::toupper(static_cast<unsigned char>(a)) == static_cast<unsigned char>(b);
  });
  return it == text.end() ? 0 : static_cast<size_t>(it - text.begin()) + 1;
}

bool IsBase64Digit(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

bool IsMimeSubtypeChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c == '+' || c == '-' || c == '.';
}

}  // namespace

std::shared_ptr<TImageUtil> TImageUtil::New() { return std::make_shared<TImageUtil>(); }

std::shared_ptr<TImageUtil> TImageUtil::SetMaxFileBytes(size_t maxBytes) {
  maxFileBytes_ = maxBytes;
  // Returns the same object so calls can be chained; the object must be owned by a shared_ptr, as
  // New makes it.
  return std::static_pointer_cast<TImageUtil>(shared_from_this());
}

TImageUtil::FileReader TImageUtil::SetFileReader(FileReader reader) {
  FileReader previous = InstalledReader();
  // A null reader restores the bounded default; the previous reader is returned so a caller can
  // put it back.
  InstalledReader() = reader != nullptr ? reader : &ReadBinaryFileLimited;
  return previous;
}

Value TImageUtil::Resolver(const Value& value, const Value& sourceType) {
  refusal_.clear();
  // A non-text or empty value gives the error at once, and refusal_ stays "".
  if (!value.IsString() || value.AsString().empty()) return Error();
  const std::string& text = value.AsString();
  // The type is trimmed and lower-cased, so " Datos" also skips the file branch.
  const std::string type = Lower(AllTrim(ValorAString(sourceType)));

  // A value holding NUL, CR or LF is no file name: it can only be a data URI or image bytes.
  if (type.compare(0, 5, "datos") != 0 && IsUsablePath(text)) {
    // ResolverRuta tries the trimmed value and its "public" variants. Failing that, the untrimmed
    // text is read directly, then read again with "/" turned into the platform separator.
    const std::string path = ResolverRuta(value);
    if (!path.empty()) return DesdeArchivo(path);
    std::string contents = LeerArchivo(text);
    // A refusal ends the resolution, so a refused path is never reinterpreted as a data URI or as
    // bytes.
    if (!refusal_.empty()) return Error();
    if (!IsBlankText(contents)) return DesdeContenido(Value(std::move(contents)), value, Value(""));
    const std::string alt = StrTran(text, "/", PathSeparator());
    if (alt != text) {
      contents = LeerArchivo(alt);
      if (!refusal_.empty()) return Error();
      if (!IsBlankText(contents)) return DesdeContenido(Value(std::move(contents)), Value(alt), Value(""));
    }
  }

  const Value uri = DataUriImagen(text);
  if (!uri.IsNil()) {
    const Value bytes = DecodeBase64Estricto(ValueString(HGet(uri, "base64")));
    // A URI whose Base64 fails the strict check falls through to the last branch.
    if (!bytes.IsNil()) return DesdeContenido(bytes, Value(""), Value(Lower(ValueString(HGet(uri, "mime")))));
  }
  // With no path and no given type, this succeeds only when the text's leading bytes match a known
  // signature.
  return DesdeContenido(value, Value(""), Value(""));
}

Value TImageUtil::DesdeArchivo(const std::string& path) {
  std::string contents = LeerArchivo(path);
  // An empty or unreadable file is no picture, whatever its extension says.
  if (contents.empty()) return Error();
  return DesdeContenido(Value(std::move(contents)), Value(path), Value(""));
}

std::shared_ptr<TImageUtil> TImageUtil::SetFileAccess(FileAccess access) {
  fileAccess_ = std::move(access);
  return std::static_pointer_cast<TImageUtil>(shared_from_this());
}

std::string TImageUtil::LeerArchivo(const std::string& path) {
  std::string bytes;
  // The access check comes before any read, so a refused path is never opened.
  if (const FileAccess::Refusal refusal = fileAccess_.Check(path); refusal != FileAccess::Refusal::None) {
    refusal_ = "Imagen no permitida: " + FileAccess::Describe(refusal, path);
    return bytes;
  }
  // A file over the limit gives empty text and a refusal naming the path and the limit. Other
  // statuses return what the reader left in bytes.
  if (InstalledReader()(path, maxFileBytes_, bytes) == FileReadStatus::TooLarge) {
    refusal_ = "Imagen demasiado grande: " + path + " supera " + std::to_string(maxFileBytes_) + " bytes";
    bytes.clear();
  }
  return bytes;
}

std::string TImageUtil::ResolverRuta(const Value& value) {
  const std::string p = AllTrim(ValorAString(value));
  if (!IsUsablePath(p)) return "";
  const std::string separator(PathSeparator());
  // With separator "/" and p = "public/logo.png", the candidates are p, "public/public/logo.png",
  // "logo.png" and "public/logo.png".
  std::vector<std::string> candidates = {p, "public" + separator + p};
  const std::string q = PathPublicSinPrefijo(p);
  if (q != p) {
    candidates.push_back(q);
    candidates.push_back("public" + separator + q);
  }
  for (const std::string& c : candidates) {
    const std::string alt = StrTran(c, "/", separator);
    // FileExists is asked first. A candidate it misses still counts when LeerArchivo returns
    // bytes. Those bytes are discarded and read again by DesdeArchivo, and the trial read can set
    // refusal_.
    if (FileExists(c)) return c;
    if (alt != c && FileExists(alt)) return alt;
    if (!LeerArchivo(c).empty()) return c;
    if (alt != c && !LeerArchivo(alt).empty()) return alt;
  }
  return "";
}

std::string TImageUtil::PathPublicSinPrefijo(const std::string& path) {
  const std::string n = NormalizarSeparadores(path);
  // The prefix test is case-insensitive and accepts either separator. The stripped result uses "/"
  // separators, while an unprefixed path is returned unchanged.
  if (Lower(Left(n, 7)) == "public/") return n.substr(7);
  return path;
}

std::string TImageUtil::NormalizarSeparadores(const std::string& path) { return StrTran(path, "\\", "/"); }

Value TImageUtil::DesdeContenido(const Value& content, const Value& path, const Value& mime) {
  const std::string bytes = ValorAString(content);
  std::string type = ValorAString(mime);
  // A type already given, as from a data URI, wins over detection.
  if (type.empty()) type = DetectarMime(bytes, ValorAString(path));
  // Bytes of no known type give the error rather than a URI without a type.
  if (type.empty()) return Error();
  Value result = Value::NewHash();
  Hash& hash = result.AsHash();
  hash.reserve(3);
  hash.Put("mime", Value(type));
  hash.Put("dataUri", Value("data:" + type + ";base64," + Base64Encode(bytes)));
  hash.Put("error", Value(""));
  return result;
}

std::string TImageUtil::DetectarMime(std::string_view content, std::string_view path) {
  static constexpr std::string_view kPng("\x89PNG\r\n\x1a\n", 8);
  if (StartsWithBytes(content, kPng)) return "image/png";
  if (StartsWithBytes(content, "\xFF\xD8\xFF")) return "image/jpeg";
  if (StartsWithBytes(content, "GIF87a") || StartsWithBytes(content, "GIF89a")) return "image/gif";
  // Signatures come before the extension, so a file named .png that holds JPEG bytes is reported
  // as image/jpeg. WebP needs at least 12 bytes, with its form tag at offset 8.
  if (content.size() >= 12 && StartsWithBytes(content, "RIFF") && content.substr(8, 4) == "WEBP") return "image/webp";

  const std::string name = Lower(NormalizarSeparadores(std::string(path)));
  // Only the last dot counts. For "dir.v2/logo", the extension is "v2/logo", which gives "".
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return "";
  const std::string_view extension = std::string_view(name).substr(dot + 1);
  if (extension == "png") return "image/png";
  if (extension == "jpg" || extension == "jpeg") return "image/jpeg";
  if (extension == "gif") return "image/gif";
  if (extension == "webp") return "image/webp";
  return "";
}

Value TImageUtil::Error() {
  Value result = Value::NewHash();
  Hash& hash = result.AsHash();
  hash.reserve(3);
  hash.Put("mime", Value(""));
  hash.Put("dataUri", Value(""));
  hash.Put("error", Value(kErrorText));
  return result;
}

Value TImageUtil::DataUriImagen(const std::string& text) {
  // The prefix test is case-insensitive; pos below is 1-based.
  if (Lower(Left(text, 11)) != "data:image/") return Value();
  const size_t pos = FindUpper(text, ";BASE64,");
  if (pos <= 6) return Value();
  // For "data:image/png;base64,AAAA", pos is 15, so mime is substr(5, 9) = "image/png" and the
  // Base64 text starts at 22.
  const std::string mime = text.substr(5, pos - 6);
  // Any subtype made of lower-case letters, digits, "+", "-" and "." passes. The URI's own type is
  // then used as given, not only the four sniffed types.
  if (!EsMimeImagenValido(mime)) return Value();
  std::string base64 = text.substr(pos - 1 + 8);
  if (base64.empty()) return Value();
  Value uri = Value::NewHash();
  uri.Set("mime", Value(mime));
  uri.Set("base64", Value(std::move(base64)));
  return uri;
}

Value TImageUtil::DecodeBase64Estricto(std::string_view text) {
  // Length 4k+1 can never be valid Base64. Lengths 4k+2 and 4k+3 are accepted without padding, for
  // example "QQ".
  if (text.empty() || text.size() % 4 == 1) return Value();
  size_t padding = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '=') {
      // "=" may appear only in the last two positions, at most twice, and nothing else may follow
      // it. "QQ==" passes, while "QQ=A" and text with blanks fail.
      if (i + 2 < text.size() || ++padding > 2) return Value();
    } else if (padding > 0 || !IsBase64Digit(c)) {
      return Value();
    }
  }
  std::string bytes = Base64Decode(text);
  if (bytes.empty()) return Value();
  return Value(std::move(bytes));
}

bool TImageUtil::EsMimeImagenValido(std::string_view mime) {
  const std::string lowered = Lower(mime);
  // At least one character must follow "image/"; the check runs on the lower-cased text.
  if (lowered.size() <= 6 || lowered.compare(0, 6, "image/") != 0) return false;
  return std::all_of(lowered.begin() + 6, lowered.end(), IsMimeSubtypeChar);
}

std::string TImageUtil::ValorAString(const Value& value) { return ValorAStringGeneric(value); }

bool TImageUtil::RespondsTo(std::string_view name) const {
  return NameIn(name, {"New", "Resolver"}) || Object::RespondsTo(name);
}

}  // namespace nv
