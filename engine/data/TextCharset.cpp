/*
 * Maps charset names to one of three kinds and turns text in that kind into UTF-8. Named folds the
 * given name and looks it up in a fixed table. AppendUtf8 then works by kind: it checks UTF-8
 * bytes and copies them, encodes each Latin-1 byte by its code point, or hands Windows-1252 text
 * to Win1252ToUtf8.
 */
#include "data/TextCharset.h"

#include <array>
#include <cctype>

#include "Runtime.h"

namespace nv {

namespace {

// A name without case, "-" and "_", so "UTF_8", "utf-8" and "Utf8" compare equal.
std::string Folded(std::string_view name) {
  std::string folded;
  for (char c : name) {
    if (c == '-' || c == '_') continue;
    folded += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return folded;
}

struct CharsetName {
  std::string_view folded;
  TextCharset::Kind kind;
};

// Several spellings map to one kind. The entries are already folded, because Named compares folded
// forms; an entry with capitals, "-" or "_" would never match.
constexpr std::array<CharsetName, 8> kNames = {{
    {"utf8", TextCharset::Kind::Utf8},
    {"latin1", TextCharset::Kind::Latin1},
    {"iso88591", TextCharset::Kind::Latin1},
    {"l1", TextCharset::Kind::Latin1},
    {"windows1252", TextCharset::Kind::Windows1252},
    {"cp1252", TextCharset::Kind::Windows1252},
    {"win1252", TextCharset::Kind::Windows1252},
    {"ansi", TextCharset::Kind::Windows1252},
}};

}  // namespace

std::optional<TextCharset> TextCharset::Named(std::string_view name) {
  const std::string folded = Folded(name);
  for (const CharsetName& entry : kNames) {
    if (entry.folded == folded) return TextCharset(entry.kind);
  }
  return std::nullopt;
}

std::string TextCharset::KnownNames() { return "utf-8, latin1, windows-1252"; }

std::string_view TextCharset::Name() const {
  switch (kind_) {
    case Kind::Latin1: return "latin1";
    case Kind::Windows1252: return "windows-1252";
    case Kind::Utf8: break;
  }
  return "utf-8";
}

bool TextCharset::IsValidUtf8(std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    // The second byte's range depends on the lead byte: that is what rules out overlong forms,
    // surrogates (ED A0..BF) and code points past U+10FFFF (F4 90..).
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;
    // Leads C0 and C1 are rejected, since they could only start overlong two-byte forms. F5 and
    // above, and stray continuation bytes 80..BF, land in the final else.
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      // E0 9F 80 would be an overlong form; it fails because low is raised to A0.
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    // Checked before the second byte is read, so a sequence cut off at the end of the input fails
    // instead of reading past it.
    if (i + length > bytes.size()) return false;
    const auto second = static_cast<unsigned char>(bytes[i + 1]);
    if (second < low || second > high) return false;
    for (size_t k = 2; k < length; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if (next < 0x80 || next > 0xBF) return false;
    }
    i += length;
  }
  return true;
}

bool TextCharset::AppendUtf8(std::string_view bytes, std::string& out) const {
  switch (kind_) {
    case Kind::Utf8:
      // The whole input is checked before anything is appended, so out is left as it was on
      // failure.
      if (!IsValidUtf8(bytes)) return false;
      out.append(bytes);
      return true;
    case Kind::Latin1:
      for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
          out += c;
        } else {
          // Latin-1 bytes equal their code points, so each byte of 0x80 or more goes to Utf8Encode
          // as one; 0xE9 stands for U+00E9.
          out += Utf8Encode(byte);
        }
      }
      return true;
    case Kind::Windows1252:
      out += Win1252ToUtf8(bytes);
      return true;
  }
  // Reached only for a kind value outside the three enumerators.
  return false;
}

}  // namespace nv
