/*
 * Protects the {{ formula }} placeholders written inside the text literals of a content formula,
 * then expands them once the formula has produced its content. The constructor walks the formula
 * literal by literal. ProtectLiteral replaces each complete placeholder with a token and stores
 * the trimmed inner formula in formulas_ under the token's index. Each token is TokenPrefix, the
 * decimal index and kMark. Expand later looks at every kMark byte in the content and checks each
 * candidate with TokenAt against the prefix and the size of formulas_. It then splices in the
 * evaluated value. Tokens are recognised only within the process that built them, because the
 * prefix is drawn once per process.
 */
#include "objects/RichTextPlaceholders.h"

#include <random>

#include "Runtime.h"
#include "formula/TEvaluadorFormulas.h"
#include "objects/RichTextFormat.h"

namespace nv {

namespace {

// A token is kMark, the process secret, kSeparator, the decimal index and kMark. Control bytes and
// digits pass every text function unchanged (case changes, trimming of the ends aside).
constexpr char kMark = '\x1A';
constexpr char kSeparator = '_';

// The prefix is built once, on first use, as a function-local static, so every token built or
// recognised in the process shares it.
const std::string& TokenPrefix() {
  static const std::string prefix = [] {
    std::random_device device;
    // The first draw fills the upper half and the second is XORed in; the decimal text of a 64-bit
    // number has at most 20 digits.
    const uint64_t secret = (static_cast<uint64_t>(device()) << 32) ^ device();
    return std::string(1, kMark) + std::to_string(secret) + kSeparator;
  }();
  return prefix;
}

// The literal text written back in the formula language with the given quote character.
std::string EncodeLiteral(std::string_view text, char quote) {
  // With quote '"', the text a"b\c becomes "a""b\\c", and a line break becomes \n.
  std::string out(1, quote);
  out.reserve(text.size() + 2);
  for (char c : text) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == quote) {
      out += std::string(2, quote);
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out.push_back(c);
    }
  }
  out.push_back(quote);
  return out;
}

// The position after the quote that closes the literal opened at open, or npos when it is open to
// the end; a doubled quote stands for itself, as the formula language reads it.
size_t LiteralEnd(std::string_view formula, size_t open) {
  const char quote = formula[open];
  // The scan starts after the opening quote. For "a""b" followed by more text and opened at 0, the
  // pair at 2 and 3 is skipped and the quote at 5 closes the literal, so the result is 6.
  for (size_t i = open + 1; i < formula.size(); ++i) {
    if (formula[i] != quote) continue;
    if (i + 1 < formula.size() && formula[i + 1] == quote) {
      ++i;
      continue;
    }
    return i + 1;
  }
  return std::string_view::npos;
}

}  // namespace

RichTextPlaceholders::RichTextPlaceholders(std::string_view contentFormula) {
  formula_.reserve(contentFormula.size());
  size_t pos = 0;
  while (pos < contentFormula.size()) {
    // Either kind of quote opens a literal; the text between literals is copied unchanged.
    const size_t open = contentFormula.find_first_of("\"'", pos);
    const size_t end = open == std::string_view::npos ? open : LiteralEnd(contentFormula, open);
    // When there is no further literal, or the last one is never closed, the loop stops and the
    // rest is appended verbatim below.
    if (end == std::string_view::npos) break;
    formula_.append(contentFormula.substr(pos, open - pos));
    // The length end - open - 2 leaves out both quotes; for the example above, inside is a""b.
    formula_ += ProtectLiteral(contentFormula.substr(open + 1, end - open - 2), contentFormula[open]);
    pos = end;
  }
  formula_.append(contentFormula.substr(pos));
}

std::string RichTextPlaceholders::ProtectLiteral(std::string_view inside, char quote) {
  // The search runs on the text UnescapeFormulaLiteral returns, so a placeholder spelled with
  // escaped or doubled characters is still found.
  const std::string text = UnescapeFormulaLiteral(inside, quote);
  const size_t first = text.find("{{");
  // Without a "{{" followed later by a "}}", the literal is returned in its original spelling, so
  // a formula without placeholders comes out byte for byte the same.
  if (first == std::string::npos || text.find("}}", first + 2) == std::string::npos) {
    return std::string(1, quote).append(inside).append(1, quote);
  }
  std::string protectedText;
  size_t pos = 0;
  // Each "{{" is paired with the next "}}" after it. For "Hi {{ name }}!", the text becomes "Hi "
  // + token 0 + "!" and formulas_[0] is "name". A "{{" with no later "}}" ends the loop and stays
  // as text.
  for (size_t open = first; open != std::string::npos; open = text.find("{{", pos)) {
    const size_t close = text.find("}}", open + 2);
    if (close == std::string::npos) break;
    protectedText.append(text, pos, open - pos);
    // The index is the count of placeholders already stored, so tokens are numbered across every
    // literal of the formula.
    protectedText += TokenPrefix() + std::to_string(formulas_.size()) + kMark;
    formulas_.push_back(AllTrim(std::string_view(text).substr(open + 2, close - open - 2)));
    pos = close + 2;
  }
  protectedText.append(text, pos);
  // Re-encoding with the literal's own quote keeps the token inside a literal of the same kind.
  return EncodeLiteral(protectedText, quote);
}

int64_t RichTextPlaceholders::TokenAt(std::string_view content, size_t pos, size_t& end) const {
  const std::string& prefix = TokenPrefix();
  if (content.compare(pos, prefix.size(), prefix) != 0) return -1;
  size_t i = pos + prefix.size();
  uint64_t index = 0;
  const size_t digitsStart = i;
  while (i < content.size() && content[i] >= '0' && content[i] <= '9' && i - digitsStart < 18) index = index * 10 + (content[i++] - '0');
  // Rejects a prefix with no digits, a missing closing kMark, or an index with no stored formula;
  // for example, index 3 with two placeholders gives -1.
  if (i == digitsStart || i >= content.size() || content[i] != kMark || index >= formulas_.size()) return -1;
  end = i + 1;
  return static_cast<int64_t>(index);
}

bool RichTextPlaceholders::IsSinglePlaceholder(std::string_view content) const {
  constexpr std::string_view kBlanks = " \t\r\n";
  const size_t first = content.find_first_not_of(kBlanks);
  // Empty or all-blank content is never a single placeholder.
  if (first == std::string_view::npos) return false;
  size_t end = 0;
  return TokenAt(content, first, end) >= 0 && content.find_first_not_of(kBlanks, end) == std::string_view::npos;
}

std::string RichTextPlaceholders::Expand(std::string_view content, std::string_view format,
                                         const std::function<Value(std::string_view)>& evaluator) const {
  // With no stored formulas, TokenAt could never succeed, so the content is returned as is.
  if (formulas_.empty()) return std::string(content);
  std::string result;
  result.reserve(content.size());
  size_t pos = 0;
  for (size_t mark = content.find(kMark); mark != std::string_view::npos; mark = content.find(kMark, mark + 1)) {
    size_t end = 0;
    const int64_t index = TokenAt(content, mark, end);
    // A kMark that does not start a valid token stays in place and is copied with the text around
    // it.
    if (index < 0) continue;
    result.append(content.substr(pos, mark - pos));
    result += InterpolatedPlaceholderValue(evaluator(formulas_[static_cast<size_t>(index)]), format);
    pos = end;
    // The loop adds one, so the search resumes at end and the kMark that closed this token is not
    // taken as the start of another.
    mark = end - 1;
  }
  return result.append(content.substr(pos));
}

}  // namespace nv
