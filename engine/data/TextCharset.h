#pragma once
// The character set of a text file the engine reads records from, and its conversion to UTF-8:
// UTF-8 (taken as it is once checked), Latin-1 (ISO 8859-1) and Windows-1252, whose every byte
// stands for one character.

#include <optional>
#include <string>
#include <string_view>

namespace nv {

class TextCharset {
 public:
  enum class Kind { Utf8, Latin1, Windows1252 };

  TextCharset() = default;
  explicit TextCharset(Kind kind) : kind_(kind) {}

  /// The charset a name stands for, case and "-"/"_" ignored: "utf-8", "utf8"; "latin1",
  /// "latin-1", "iso-8859-1"; "windows-1252", "cp1252", "win1252". nullopt for any other name.
  static std::optional<TextCharset> Named(std::string_view name);
  /// The names Named takes, for messages: "utf-8, latin1, windows-1252".
  static std::string KnownNames();

  Kind kind() const { return kind_; }
  /// The usual name: "utf-8", "latin1" or "windows-1252".
  std::string_view Name() const;

  /// Appends bytes converted to UTF-8 to out. False, with out unchanged, when the charset is UTF-8
  /// and the bytes are not well-formed UTF-8 (overlong forms, surrogates and code points past
  /// U+10FFFF included); the single-byte charsets convert every byte.
  bool AppendUtf8(std::string_view bytes, std::string& out) const;
  /// True when bytes are well-formed UTF-8.
  static bool IsValidUtf8(std::string_view bytes);

 private:
  Kind kind_ = Kind::Utf8;
};

}  // namespace nv
