/*
 * Splits formula text at operators and separators that stand outside quoted runs and parentheses,
 * all through the shared Scanner, which tracks the open quote and the depth. Each split part is
 * trimmed, and empty parts stay in the result except in the arithmetic split. Alongside the splits
 * come the tests the formula analysis needs: a whole text literal, too-deep nesting, enclosing
 * parentheses and their removal, identifiers, function calls, canonical function names and boolean
 * words.
 */
#include "formula/FormulaSplitter.h"

#include <algorithm>
#include <vector>

#include "formula/FormulaText.h"

namespace nv {

namespace {

// Tracks the common splitting rule: quoted runs and the parenthesis depth.
struct Scanner {
  // The opening quote character while inside a quoted run, 0 outside one.
  char quote = 0;
  int depth = 0;
  // Feeds one character; returns true when it stands at depth 0 outside quotes and is no quote
  // or parenthesis character itself (so it may split).
  bool Feed(char c) {
    if (quote) {
      // Only the same character closes the run; a doubled quote closes and reopens it at once, so
      // its content stays quoted.
      if (c == quote) quote = 0;
      return false;
    }
    if (c == '"' || c == '\'') {
      quote = c;
      return false;
    }
    if (c == '(') {
      ++depth;
      return false;
    }
    if (c == ')') {
      // A stray closing parenthesis at depth 0 is ignored, so the depth never goes negative.
      if (depth > 0) --depth;
      return false;
    }
    return depth == 0;
  }
  bool AtTop() const { return quote == 0 && depth == 0; }
};

}  // namespace

std::vector<std::string> FormulaSplitter::SepararPorOperadorLogico(std::string_view text, std::string_view op) {
  std::vector<std::string> parts;
  Scanner scan;
  size_t start = 0;
  size_t i = 0;
  while (i < text.size()) {
    // The operator is tested before the character is fed, and its characters are skipped, never
    // fed. Text without it gives one trimmed part.
    if (scan.AtTop() && !op.empty() && StartsWithIgnoreCase(text, i, op)) {
      parts.emplace_back(TrimView(text.substr(start, i - start)));
      i += op.size();
      start = i;
      continue;
    }
    scan.Feed(text[i]);
    ++i;
  }
  parts.emplace_back(TrimView(text.substr(start)));
  return parts;
}

bool FormulaSplitter::SepararComparacion(std::string_view text, std::string& left, std::string& op,
                                         std::string& right) {
  // Two-character operators come before their one-character prefixes so ">=" is not split as ">".
  // The first top-level match wins: "a < b > c" splits at "<".
  static constexpr std::string_view kOps[] = {">=", "<=", "==", "!=", "<>", ">", "<"};
  Scanner scan;
  for (size_t i = 0; i < text.size(); ++i) {
    if (scan.AtTop()) {
      for (std::string_view candidate : kOps) {
        if (text.compare(i, candidate.size(), candidate) == 0) {
          left = std::string(TrimView(text.substr(0, i)));
          op = std::string(candidate);
          right = std::string(TrimView(text.substr(i + candidate.size())));
          return true;
        }
      }
    }
    scan.Feed(text[i]);
  }
  return false;
}

std::vector<std::string> FormulaSplitter::SepararTopLevel(std::string_view text, std::string_view separators) {
  std::vector<std::string> parts;
  Scanner scan;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // Feeding first means a separator inside quotes or parentheses never splits: "f(a,b),c" gives
    // "f(a,b)" and "c"; adjacent separators give an empty part.
    if (scan.Feed(text[i]) && separators.find(text[i]) != std::string_view::npos) {
      parts.emplace_back(TrimView(text.substr(start, i - start)));
      start = i + 1;
    }
  }
  parts.emplace_back(TrimView(text.substr(start)));
  return parts;
}

std::vector<std::string> FormulaSplitter::SepararPorSuma(std::string_view text) { return SepararTopLevel(text, "+"); }

std::vector<std::string> FormulaSplitter::SepararArgumentos(std::string_view text) {
  // Blank text gives no arguments rather than one empty argument.
  if (TrimView(text).empty()) return {};
  return SepararTopLevel(text, ",;");
}

std::vector<std::pair<std::string, std::string>> FormulaSplitter::SepararPorOperadoresAritmeticos(
    std::string_view text, std::string_view operators, bool allowUnaryMinus) {
  std::vector<std::pair<std::string, std::string>> pairs;
  Scanner scan;
  size_t start = 0;
  std::string pendingOp;
  bool met = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (scan.Feed(c) && operators.find(c) != std::string_view::npos) {
      // A minus with only blanks before it since the last split is a sign and stays in the next
      // operand: "-3-2" gives ("-3", "") and ("2", "-").
      if (allowUnaryMinus && c == '-' && TrimView(text.substr(start, i - start)).empty()) continue;
      pairs.emplace_back(std::string(TrimView(text.substr(start, i - start))), pendingOp);
      pendingOp = std::string(1, c);
      start = i + 1;
      met = true;
    }
  }
  // Text with no operator gives no pairs at all, not one pair holding the whole text.
  if (!met) return {};
  pairs.emplace_back(std::string(TrimView(text.substr(start))), pendingOp);
  // Each pair holds an operand and the operator before it; a pair with an empty operand is dropped
  // along with its operator.
  std::erase_if(pairs, [](const auto& p) { return p.first.empty(); });
  return pairs;
}

std::vector<std::pair<std::string, std::string>> FormulaSplitter::SepararPorResta(std::string_view text) {
  return SepararPorOperadoresAritmeticos(text, "-", true);
}

bool FormulaSplitter::EsLiteralTextoCompleto(std::string_view text) {
  if (text.size() < 2) return false;
  char q = text[0];
  if (q != '"' && q != '\'') return false;
  for (size_t i = 1; i < text.size(); ++i) {
    if (text[i] != q) continue;
    // A doubled quote is an escaped quote, so "'a''b'" is one literal while "'a' + 'b'" is not.
    if (i + 1 < text.size() && text[i + 1] == q) {
      ++i;
      continue;
    }
    return i == text.size() - 1;
  }
  return false;
}

bool FormulaSplitter::NestingExceeds(std::string_view text, int limit) {
  // Each level takes two characters: a shorter text cannot nest that deep.
  if (text.size() <= 2 * static_cast<size_t>(std::max(limit, 0))) return false;
  Scanner scan;
  for (char c : text) {
    scan.Feed(c);
    if (scan.depth > limit) return true;
  }
  return false;
}

bool FormulaSplitter::ParentesisExternosEnvuelvenTodo(std::string_view text) {
  Scanner scan;
  for (size_t i = 0; i < text.size(); ++i) {
    scan.Feed(text[i]);
    // Depth returning to 0 before the last character means the first parenthesis closes early, as
    // in "(a)+(b)".
    if (scan.depth == 0 && scan.quote == 0 && i + 1 < text.size()) return false;
  }
  return scan.depth == 0;
}

std::string FormulaSplitter::QuitarParentesisExternos(std::string_view raw) {
  const std::string_view text = TrimView(raw);
  if (text.size() < 2 || text.front() != '(' || text.back() != ')') return std::string(text);
  // One pass pairs each parenthesis outside quotes with the one that closes it, as the scanner
  // reads them; then any number of enclosing pairs comes off in time linear in the text (testing
  // each pair with a scan of its own was quadratic in the nesting).
  std::vector<size_t> closing(text.size(), std::string_view::npos);
  std::vector<size_t> open;
  char quote = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '(') {
      open.push_back(i);
    } else if (c == ')' && !open.empty()) {
      // An unmatched closing parenthesis is ignored; an unmatched opening one keeps npos and so is
      // never stripped.
      closing[open.back()] = i;
      open.pop_back();
    }
  }
  size_t begin = 0;
  size_t end = text.size();
  // Pairs come off while the first character opens the pair closed by the last: "(( a ))" gives
  // "a", and "()" gives "".
  while (end - begin >= 2 && text[begin] == '(' && closing[begin] == end - 1) {
    const std::string_view inner = TrimView(text.substr(begin + 1, end - begin - 2));
    if (inner.empty()) return std::string();
    // inner is a view into text, so its offset is found by pointer difference.
    begin = static_cast<size_t>(inner.data() - text.data());
    end = begin + inner.size();
  }
  return std::string(text.substr(begin, end - begin));
}

bool FormulaSplitter::IsIdentifier(std::string_view raw) {
  std::string_view text = TrimView(raw);
  if (text.empty()) return false;
  for (char c : text) {
    // Digits may lead, so "123" also passes as an identifier.
    bool ok =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '$';
    if (!ok) return false;
  }
  return true;
}

bool FormulaSplitter::EsLlamadaFuncion(std::string_view text) {
  size_t open = text.find('(');
  // The name is the text before the first parenthesis and must not be empty; blanks around it are
  // trimmed by IsIdentifier.
  if (open == std::string_view::npos || open < 1) return false;
  std::string_view trimmed = TrimView(text);
  if (trimmed.empty() || trimmed.back() != ')') return false;
  return IsIdentifier(text.substr(0, open));
}

std::string FormulaSplitter::NormalizarNombreFuncion(std::string_view name) {
  std::string n = UpperTrim(name);
  // A trailing $ is dropped before mapping, so "mid$" gives "SUBSTR"; only DATE maps differently
  // with it.
  bool dollar = !n.empty() && n.back() == '$';
  if (dollar) n.pop_back();
  if (n == "MID") return "SUBSTR";
  if (n == "ATRIM") return "ALLTRIM";
  if (n == "FSTR") return "TRANSFORM";
  if (n == "DATE" && dollar) return "DTOC";
  return n;
}

int FormulaSplitter::BooleanWord(std::string_view raw) {
  static constexpr std::string_view kTrue[] = {"TRUE", ".T.", "T", "YES", "SI", "S\xC3\x8D", "1"};
  static constexpr std::string_view kFalse[] = {"FALSE", ".F.", "F", "NO", "0"};
  std::string_view trimmed = TrimView(raw);
  // Blank text counts as the false word.
  if (trimmed.empty()) return 0;
  if (trimmed.size() > 6) return -1;  // longer than every word
  char buffer[8];
  for (size_t i = 0; i < trimmed.size(); ++i) buffer[i] = UpperChar(trimmed[i]);
  std::string_view text(buffer, trimmed.size());
  for (std::string_view w : kTrue) {
    // A text matches a word when it is a leading part of it: "Y" matches "YES" and gives 1, "N"
    // matches "NO" and gives 0; true words are tried first.
    if (w.substr(0, std::min(w.size(), text.size())) == text && w.size() >= text.size()) return 1;
  }
  for (std::string_view w : kFalse) {
    if (w.substr(0, std::min(w.size(), text.size())) == text && w.size() >= text.size()) return 0;
  }
  return -1;
}

}  // namespace nv
