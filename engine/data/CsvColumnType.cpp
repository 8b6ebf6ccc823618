/*
 * Turns the text of one delimited-file cell into a Value according to its column's type. Parse
 * splits a "NAME:type[:pattern]" descriptor and hands the type and pattern to Of, which normalizes
 * the type name through the registered connector and checks that the pattern suits it. Read
 * returns text columns unchanged, trims the others, and passes them to the reader for their kind.
 * The number reader rewrites the text as JSON number text, the date reader walks the stored
 * pattern, and the logical reader looks the word up in a fixed table.
 */
#include "data/CsvColumnType.h"

#include <array>
#include <cctype>
#include <cmath>

#include "Accessors.h"
#include "Json.h"
#include "Runtime.h"
#include "data/TConectorDatosReg.h"

namespace nv {

namespace {

// Of uses this when a date column is given no pattern.
constexpr std::string_view kDefaultDatePattern = "YYYY-MM-DD";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The text without blanks, tabs, CR and LF on either side.
std::string_view Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Counts the digits at text[i...]; i moves past them.
size_t SkipDigits(std::string_view text, size_t& i) {
  const size_t start = i;
  while (i < text.size() && IsDigit(text[i])) ++i;
  return i - start;
}

// True when pattern holds token exactly once.
bool HoldsOnce(std::string_view pattern, std::string_view token) {
  const size_t at = pattern.find(token);
  // The second search starts one past the first hit, so overlapping copies also count: "YYYYY"
  // holds YYYY at 0 and at 1 and is rejected.
  return at != std::string_view::npos && pattern.find(token, at + 1) == std::string_view::npos;
}

struct LogicalWord {
  std::string_view word;
  bool value;
};

// Every entry is lowercase because ReadLogical compares against the lowercased cell; "n" and "no"
// both read false.
constexpr std::array<LogicalWord, 17> kLogicalWords = {{
    {"true", true}, {"false", false}, {"t", true},   {"f", false},      {"yes", true},       {"no", false},
    {"y", true},    {"n", false},     {"si", true},  {"s\xC3\xAD", true}, {"s", true},         {"1", true},
    {"0", false},   {".t.", true},    {".f.", false}, {"verdadero", true}, {"falso", false},
}};

}  // namespace

std::optional<CsvColumnType> CsvColumnType::Of(std::string_view type, std::string_view pattern, std::string& error) {
  // The type names are the ones the registered connector takes for its fields; it takes no name
  // for text, which must be named here.
  const std::string name =
      type.empty() ? "" : ValueString(TConectorDatosReg::NormalizarTipo(Value(std::string(type))));
  // An empty type skips normalization and matches no branch, so it ends in the unknown-type error.
  if (name == "numerico") {
    if (pattern.empty()) return CsvColumnType(Kind::Number, ".");
    if (pattern == "." || pattern == ",") return CsvColumnType(Kind::Number, std::string(pattern));
    error = "a number's pattern is its decimal mark, \".\" or \",\"; got \"" + std::string(pattern) + "\"";
    return std::nullopt;
  }
  if (name == "fecha") {
    const std::string_view used = pattern.empty() ? kDefaultDatePattern : pattern;
    if (!HoldsOnce(used, "YYYY") || !HoldsOnce(used, "MM") || !HoldsOnce(used, "DD")) {
      error = "a date pattern holds DD, MM and YYYY once each, as in DD/MM/YYYY; got \"" + std::string(used) + "\"";
      return std::nullopt;
    }
    return CsvColumnType(Kind::Date, std::string(used));
  }
  const bool text = name == "texto" || name == "memo" || name == "text";
  // Only number and date columns take a pattern; a pattern given to a logical or text column is an
  // error rather than being ignored.
  if ((name == "logico" || text) && !pattern.empty()) {
    error = "a " + std::string(text ? "text" : "logical") + " column takes no pattern; got \"" + std::string(pattern) + "\"";
    return std::nullopt;
  }
  if (name == "logico") return CsvColumnType(Kind::Logical, "");
  if (text) return CsvColumnType(Kind::Text, "");
  error = "unknown column type \"" + std::string(type) + "\" (text, number, date, logical)";
  return std::nullopt;
}

std::optional<CsvColumnType::Named> CsvColumnType::Parse(std::string_view descriptor, std::string& error) {
  // Only the first two colons split the descriptor, so "F:date:DD:MM:YYYY" gives type "date" and
  // pattern "DD:MM:YYYY", which is not trimmed.
  const size_t colon = descriptor.find(':');
  const std::string_view name = Trimmed(descriptor.substr(0, colon));
  if (colon == std::string_view::npos || name.empty()) {
    error = "\"" + std::string(descriptor) + "\" is not NAME:type[:pattern]";
    return std::nullopt;
  }
  std::string_view rest = descriptor.substr(colon + 1);
  const size_t second = rest.find(':');
  const std::string_view type = rest.substr(0, second);
  const std::string_view pattern = second == std::string_view::npos ? std::string_view() : rest.substr(second + 1);
  std::optional<CsvColumnType> parsed = Of(Trimmed(type), pattern, error);
  if (!parsed) {
    error = std::string(name) + ": " + error;
    return std::nullopt;
  }
  return Named{std::string(name), *parsed};
}

std::string CsvColumnType::Description() const {
  switch (kind_) {
    case Kind::Number: return "numero";
    case Kind::Date: return "fecha " + pattern_;
    case Kind::Logical: return "logico";
    case Kind::Text: break;
  }
  return "texto";
}

bool CsvColumnType::Read(std::string_view text, Value& out) const {
  if (kind_ == Kind::Text) {
    out = Value(std::string(text));
    return true;
  }
  // Typed readers start from nil, so a failed read leaves nil in out.
  out = Value();
  const std::string_view trimmed = Trimmed(text);
  if (trimmed.empty()) return true;
  switch (kind_) {
    case Kind::Number: return ReadNumber(trimmed, out);
    case Kind::Date: return ReadDate(trimmed, out);
    case Kind::Logical: return ReadLogical(trimmed, out);
    case Kind::Text: break;
  }
  return false;
}

bool CsvColumnType::ReadNumber(std::string_view text, Value& out) const {
  // The syntax is checked here; the value and its decimals come as a JSON data file gives them.
  std::string written;
  size_t i = 0;
  // Read passes only non-empty trimmed text, so text[0] exists; a leading '+' is dropped from the
  // JSON text.
  if (text[i] == '-' || text[i] == '+') {
    if (text[i] == '-') written += '-';
    ++i;
  }
  size_t digits = 0;
  const size_t whole = i;
  digits += SkipDigits(text, i);
  written.append(text.substr(whole, i - whole));
  // pattern_[0] is the decimal mark, and it is rewritten as '.': with "," the cell "-1,50" becomes
  // "-1.50".
  if (i < text.size() && text[i] == pattern_[0]) {
    written += '.';
    const size_t fraction = ++i;
    digits += SkipDigits(text, i);
    written.append(text.substr(fraction, i - fraction));
  }
  // Digits on both sides of the mark are counted together, so a bare sign or a lone mark fails
  // while "5," still passes.
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    written += 'e';
    ++i;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) written += text[i++];
    const size_t exponent = i;
    if (SkipDigits(text, i) == 0) return false;
    written.append(text.substr(exponent, i - exponent));
  }
  // Anything left over, as in "1.5x" or "1 000", fails the whole cell.
  if (i != text.size()) return false;
  Value number = NumberFromJsonText(written);
  // A value that converts to infinity, such as one with an exponent too large for a double, is
  // refused.
  if (!std::isfinite(number.AsNumber().AsDouble())) return false;
  out = number;
  return true;
}

bool CsvColumnType::ReadDate(std::string_view text, Value& out) const {
  int year = 0, month = 0, day = 0;
  size_t i = 0;
  size_t p = 0;
  // Takes at most maximum digits and needs at least minimum; with DD/MM/YYYY, "5/3/2024" gives day
  // 5, month 3, year 2024.
  auto readPart = [&](size_t minimum, size_t maximum, int& part) {
    const size_t start = i;
    while (i < text.size() && i - start < maximum && IsDigit(text[i])) part = part * 10 + (text[i++] - '0');
    return i - start >= minimum;
  };
  while (p < pattern_.size()) {
    const std::string_view rest = std::string_view(pattern_).substr(p);
    if (rest.starts_with("YYYY")) {
      if (!readPart(4, 4, year)) return false;
      p += 4;
    } else if (rest.starts_with("MM")) {
      if (!readPart(1, 2, month)) return false;
      p += 2;
    } else if (rest.starts_with("DD")) {
      if (!readPart(1, 2, day)) return false;
      p += 2;
    } else {
      // Any pattern character outside DD, MM and YYYY must appear literally at the same place in
      // the text.
      if (i >= text.size() || text[i] != pattern_[p]) return false;
      ++i;
      ++p;
    }
  }
  if (i != text.size()) return false;
  const Date date = MakeDate(year, month, day);
  // MakeDate's day of 0 is taken as "no such date", so out keeps nil and the read fails.
  if (date.day == 0) return false;
  out = Value(date);
  return true;
}

bool CsvColumnType::ReadLogical(std::string_view text, Value& out) {
  // Lowercasing makes ".T.", "YES" and "Si" match their table entries.
  const std::string lower = Lower(text);
  for (const LogicalWord& entry : kLogicalWords) {
    if (entry.word == lower) {
      out = Value(entry.value);
      return true;
    }
  }
  return false;
}

}  // namespace nv
