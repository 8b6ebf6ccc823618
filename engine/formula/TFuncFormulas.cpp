/*
 * Implements the formula function library that formulas call by name. A fixed table maps each
 * upper-case function name to a lambda; the lambda pulls 1-based positional arguments, fills in
 * defaults and calls one TFuncFormulas method. Ejecutar looks a name up in that table, while
 * compiled formulas resolve a slot once with FunctionSlot and call EjecutarSlot with copies or
 * references. The text, number, mask, file and date functions turn their arguments into text or
 * numbers and answer bad input with a bracketed error text rather than failing. Transform keeps
 * per-mask plans in transformPlans_, mirrored in hTransformPlanCache, plus a one-entry memo of the
 * last mask; Init and End both clear them. StrTran charges large results against a per-instance
 * text budget.
 */
#include "formula/TFuncFormulas.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "Accessors.h"
#include "Hash.h"
#include "Runtime.h"
#include "barcode/TBarcodeUtil.h"
#include "formula/FormulaText.h"

namespace nv {

namespace {

// A single static nil returned by reference, so Args::operator[] can answer a missing argument
// without making a temporary.
const Value& NilValue() {
  static const Value nil;
  return nil;
}

// The shared empty-text default for text arguments that a formula leaves out.
const Value& EmptyText() {
  static const Value empty("");
  return empty;
}

// The positional arguments of one call; a missing argument reads as nil or as the default the
// function table gives it.
// A compiled formula hands over references to its argument values (refs) instead of a list of
// copies (values); exactly one of the two is used.
struct Args {
  // The copied argument list, read when byRef is false.
  std::span<const Value> values;
  // The argument references of a compiled formula, read only when byRef is true.
  std::span<const Value* const> refs = {};
  bool byRef = false;

  // Counts the span that is in use, so a missing trailing argument is detected the same way for
  // both forms.
  size_t Size() const { return byRef ? refs.size() : values.size(); }
  const Value& At0(size_t index0) const { return byRef ? *refs[index0] : values[index0]; }
  // Indices are 1-based, as formulas count them: with two arguments, a[1] reads At0(0) and a[3]
  // reads nil.
  const Value& operator[](size_t index1) const { return index1 <= Size() ? At0(index1 - 1) : NilValue(); }
  // Same as operator[], but a missing position gives the default the function table supplies, such
  // as empty text or the number 1.
  const Value& Or(size_t index1, const Value& def) const { return index1 <= Size() ? At0(index1 - 1) : def; }
};

// Builds the error text every function returns for unusable arguments; for "Chr" it gives
// "[Funcion Chr no valida]".
Value NoValida(std::string_view function) { return Value("[Funcion " + std::string(function) + " no valida]"); }

// Truncates toward zero into the int64 range (NaN gives 0), so that huge or broken numbers can
// never reach undefined conversions.
int64_t TruncToInt(const Number& n) {
  // An integer Number is returned as it is; only doubles need truncating and range checks. 9.2e18
  // lies just below the int64 limit, so larger values saturate to it instead of overflowing the
  // cast.
  if (n.isInteger) return n.i;
  double t = std::trunc(n.d);
  if (std::isnan(t)) return 0;
  if (t >= 9.2e18) return std::numeric_limits<int64_t>::max();
  if (t <= -9.2e18) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(t);
}

// "number of x": the leading-numeric-prefix reading of the text of x. An integer number reads
// back as itself, so it skips the text round trip.
Number NumberOf(const Value& x) {
  // Numbers go through the memoised text round trip so that they match what their text would read
  // as; any other kind is turned into text and read by Val.
  if (x.IsNumber()) return TFuncFormulas::NumberThroughText(x.AsNumber());
  return nv::Val(ValorAString(x));
}

// Truncates toward zero, so "7.9" gives 7 and "-7.9" gives -7.
int64_t IntegerOf(const Value& x) { return TruncToInt(NumberOf(x)); }

// Expects low <= high; every caller passes constant bounds.
int64_t Clamp(int64_t v, int64_t low, int64_t high) { return v < low ? low : (v > high ? high : v); }

// A field wider than this is no layout width but a runaway argument; it is capped so that a
// formula cannot make the engine allocate gigabytes of blanks.
constexpr int64_t kMaxFieldWidth = 10000;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads a run of exactly the given characters as digits; nullopt when any is no digit.
std::optional<int> DigitsAt(std::string_view text, size_t from, size_t count) {
  // Rejects a run that would go past the end of the text, and a zero count. For example,
  // DigitsAt("2024013", 6, 2) needs 8 characters but the text has 7, so it gives nullopt.
  if (from + count > text.size() || count == 0) return std::nullopt;
  int value = 0;
  for (size_t i = from; i < from + count; ++i) {
    if (!IsDigit(text[i])) return std::nullopt;
    // Builds the value left to right; callers take at most 4 digits, so int cannot overflow.
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// The leading whole number of one part of a visible date; nullopt when the part does not start
// with a digit after its blanks (an empty year is no year 2000).
std::optional<int64_t> LeadingWholeNumber(std::string_view part) {
  // Skips only blanks and tabs before the number; any other leading character makes the part
  // unreadable.
  size_t pos = 0;
  while (pos < part.size() && (part[pos] == ' ' || part[pos] == '\t')) ++pos;
  if (pos >= part.size() || !IsDigit(part[pos])) return std::nullopt;
  // A plain run of digits is its own number; reading it directly spares the text copy and
  // strtoll of Val. A decimal point (or a run long enough to overflow) takes the general reading.
  int64_t value = 0;
  // The loop reads at most 18 digits, because 10^18 still fits in int64. A 19th digit or a decimal
  // point sends the part to the general reading.
  size_t end = pos;
  while (end < part.size() && IsDigit(part[end]) && end - pos < 18) value = value * 10 + (part[end++] - '0');
  // The fast value is used when the digit run ends the part or is followed by something other than
  // '.' or a digit. So "12 " and "12a" give 12, while "12.5" reaches Val and is truncated to 12.
  if (end == part.size() || (part[end] != '.' && !IsDigit(part[end]))) return value;
  return TruncToInt(nv::Val(part.substr(pos)));
}

// The eight digits of a serial date text ("YYYYMMDD") with the blanks AllTrim removes around
// them; false for any other shape.
bool SerialDigits(std::string_view text, std::string_view& digits) {
  // The fast check keeps the text untrimmed when it is already eight characters with no blank or
  // line break in front and no trailing space. Otherwise it trims, so " 20240105" still qualifies.
  std::string_view v = text;
  if (v.size() != 8 || v.front() == ' ' || v.front() == '\t' || v.front() == '\r' || v.front() == '\n' ||
      v.back() == ' ') {
    v = AllTrimView(text);
    if (v.size() != 8) return false;
  }
  for (char c : v) {
    if (c < '0' || c > '9') return false;
  }
  // digits is a view into the caller's text, so that text must outlive every use of the view.
  digits = v;
  return true;
}

// Does no digit checks: callers pass only runs that SerialDigits has already confirmed.
int DigitsValue(std::string_view digits, size_t from, size_t count) {
  int value = 0;
  for (size_t i = from; i < from + count; ++i) value = value * 10 + (digits[i] - '0');
  return value;
}

// The date of eight serial digits: the empty date when they name no day.
nv::Date SerialDate(std::string_view digits) {
  // Splits the digits as YYYYMMDD, so "20240305" asks MakeDate for year 2024, month 3, day 5.
  return MakeDate(DigitsValue(digits, 0, 4), DigitsValue(digits, 4, 2), DigitsValue(digits, 6, 2));
}

// Writes the value as exactly `width` decimal digits with leading zeros.
char* PutDigits(char* out, int value, int width) {
  // Fills from the right and keeps only the low `width` digits. Value 7 at width 2 gives "07".
  for (int i = width - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return out + width;
}

// Day numbers of the first and last dates that can be shown; AddDays checks its result against
// them before it builds a date.
const int32_t kFirstDay = MakeDate(1, 1, 1).day;
const int32_t kLastDay = MakeDate(9999, 12, 31).day;

// Formats dd/mm/yy, or dd/mm/yyyy when longYear is set.
std::string TwoDigitsDate(nv::Date d, bool longYear) {
  // An empty date keeps the same width and slashes, so columns stay aligned.
  if (d.IsEmpty()) return longYear ? "  /  /    " : "  /  /  ";
  int year = 0, month = 0, day = 0;
  // Year, month and day are split out of the date's day number.
  SplitDate(d, year, month, day);
  // Dates of the years 1 to 9999 always have this shape; writing the digits directly is several
  // times cheaper than snprintf, which stays for anything else.
  if (year >= 0 && year <= 9999 && month >= 0 && month <= 99 && day >= 0 && day <= 99) {
    // Ten characters hold the longest fast result, "dd/mm/yyyy".
    char text[10];
    char* out = PutDigits(text, day, 2);
    *out++ = '/';
    out = PutDigits(out, month, 2);
    *out++ = '/';
    // The short form keeps only the last two year digits: 2024 becomes "24".
    out = longYear ? PutDigits(out, year, 4) : PutDigits(out, year % 100, 2);
    return std::string(text, static_cast<size_t>(out - text));
  }
  // Years, months or days outside the fast range, such as negative parts, take the snprintf route.
  char buffer[32];
  if (longYear) {
    std::snprintf(buffer, sizeof buffer, "%02d/%02d/%04d", day, month, year);
  } else {
    std::snprintf(buffer, sizeof buffer, "%02d/%02d/%02d", day, month, year % 100);
  }
  return buffer;
}

// Two values the runtime can order against each other without failing.
bool Orderable(const Value& a, const Value& b) {
  // Values of different kinds are never compared, so MaxOf skips them instead of asking RtGreater
  // to order them.
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case Kind::Number:
    case Kind::String:
    case Kind::Date:
    case Kind::Timestamp:
    case Kind::Logical: return true;
    default: return false;
  }
}

// Keeps the first non-nil value and replaces it only with a later value of the same orderable kind
// that is greater. For (nil, 3, "x", 7), best becomes 3, skips "x" and ends at 7.
Value MaxOf(const Args& values) {
  // A call with no arguments gives nil.
  if (values.Size() == 0) return Value();
  Value best = values.At0(0);
  for (size_t i = 1; i < values.Size(); ++i) {
    const Value& v = values.At0(i);
    if (best.IsNil()) {
      if (!v.IsNil()) best = v;
    } else if (Orderable(best, v) && RtGreater(v, best)) {
      best = v;
    }
  }
  return best;
}

// Characters [offset, offset + count) of UTF-8 text, offset counted from 0; count nullopt takes
// the rest.
std::string Utf8Slice(std::string_view text, int64_t offset, std::optional<int64_t> count) {
  // A negative offset reads as the start of the text.
  if (offset < 0) offset = 0;
  int64_t length = static_cast<int64_t>(Utf8Length(text));
  // An offset at or past the last character gives empty text, so Utf8SubStr is never asked for a
  // start beyond the end.
  if (offset >= length) return "";
  int64_t take = length - offset;
  if (count) {
    // A zero or negative count gives empty text. A count beyond the end is cut down to the
    // characters that remain.
    if (*count <= 0) return "";
    take = std::min(take, *count);
  }
  // Utf8SubStr counts from 1, hence offset + 1. For "héllo" with offset 1 and count 3, the result
  // is "éll".
  return Utf8SubStr(text, offset + 1, take);
}

// Turns any value into text with its blanks trimmed; blank and empty masks and paths both come out
// empty.
std::string Trimmed(const Value& x) { return nv::AllTrim(ValorAString(x)); }

// Looks for "@E" or "@e" anywhere in the mask; PlanFor uses it to choose a decimal comma and a
// point as the thousands separator.
bool ContainsAtE(std::string_view text) {
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == '@' && (text[i + 1] == 'E' || text[i + 1] == 'e')) return true;
  }
  return false;
}

// Strips a leading @E function prefix in either case: "@E 999,999.99" gives "999,999.99".
std::string NumericTemplate(std::string_view mask) {
  std::string m = nv::AllTrim(mask);
  if (StartsWithIgnoreCase(m, 0, "@E")) return nv::AllTrim(std::string_view(m).substr(2));
  return m;
}

// The decimal separator is whichever of '.' or ',' comes last, and the 0, # and 9 placeholders
// after it are counted. "999,999.99" gives 2 and "99.999" gives 3.
int MaskDecimals(std::string_view maskTemplate) {
  size_t dot = maskTemplate.rfind('.');
  size_t comma = maskTemplate.rfind(',');
  size_t p = std::string_view::npos;
  if (dot != std::string_view::npos) p = dot;
  if (comma != std::string_view::npos && (p == std::string_view::npos || comma > p)) p = comma;
  if (p == std::string_view::npos) return 0;
  int count = 0;
  for (size_t i = p + 1; i < maskTemplate.size(); ++i) {
    char c = maskTemplate[i];
    if (c == '0' || c == '#' || c == '9') ++count;
  }
  return count;
}

// A grouping separator is used only when the template has both '.' and ','.
bool MaskUsesThousands(std::string_view maskTemplate) {
  return maskTemplate.find('.') != std::string_view::npos && maskTemplate.find(',') != std::string_view::npos;
}

// Only these two exact texts are date masks; the caller trims the mask before this test.
bool IsDateMask(std::string_view mask) { return mask == "99/99/99" || mask == "99/99/9999"; }

// Pads on the left with blanks to the template's length; text that is longer is kept whole, never
// cut.
std::string PadToTemplate(std::string text, std::string_view maskTemplate) {
  if (text.size() < maskTemplate.size()) text.insert(0, maskTemplate.size() - text.size(), ' ');
  return text;
}

// Takes the first byte of the value's text; empty text gives '\0', which GroupThousands reads as
// no separator.
char SeparatorChar(const Value& v) {
  std::string s = ValorAString(v);
  return s.empty() ? '\0' : s[0];
}

}  // namespace

// ---- Lifecycle -----------------------------------------------------------------------------------

namespace {

using Method = Value (*)(TFuncFormulas&, const Args&);

// One row of the dispatch table. Its position is the slot number that FunctionSlot hands out.
struct FunctionEntry {
  std::string_view name;    // the upper-case name a formula calls
  // The text registered under the name in hFunciones.
  std::string_view method;  // the documented method name
  // Takes the argument list and calls the matching method, applying the row's defaults.
  Method call;
};

// The callable functions in their documented order, each with its argument defaults.
const FunctionEntry kFunctions[] = {
    {"ABS", "Abs", [](TFuncFormulas& f, const Args& a) { return f.Abs(a[1]); }},
    {"ADDDAYS", "AddDays", [](TFuncFormulas& f, const Args& a) { return f.AddDays(a[1], a[2]); }},
    {"ALLTRIM", "AllTrim", [](TFuncFormulas& f, const Args& a) { return f.AllTrim(a.Or(1, EmptyText())); }},
    {"AT", "At", [](TFuncFormulas& f, const Args& a) { return f.At(a.Or(1, EmptyText()), a[2]); }},
    {"BARCODE", "Barcode", [](TFuncFormulas& f, const Args& a) { return f.Barcode(a[1], a[2]); }},
    {"CHR", "Chr", [](TFuncFormulas& f, const Args& a) { return f.Chr(a[1]); }},
    {"CONTAINS", "Contains", [](TFuncFormulas& f, const Args& a) { return f.Contains(a.Or(1, EmptyText()), a[2]); }},
    {"CTOD", "CToD", [](TFuncFormulas& f, const Args& a) { return f.CToD(a.Or(1, EmptyText())); }},
    {"DATE", "Date", [](TFuncFormulas& f, const Args&) { return f.Date(); }},
    {"DATEYMD", "DateYMD", [](TFuncFormulas& f, const Args& a) { return f.DateYMD(a[1], a[2], a[3]); }},
    {"DOW", "Dow", [](TFuncFormulas& f, const Args& a) { return f.Dow(a[1]); }},
    {"DTOC", "DToC", [](TFuncFormulas& f, const Args& a) { return f.DToC(a[1]); }},
    {"DTOS", "DToS", [](TFuncFormulas& f, const Args& a) { return f.DToS(a[1]); }},
    {"EMPTY", "Empty", [](TFuncFormulas& f, const Args& a) { return f.Empty(a[1]); }},
    {"EXP10", "Exp10", [](TFuncFormulas& f, const Args& a) { return f.Exp10(a[1]); }},
    {"HB_MEMOREAD", "hb_MemoRead", [](TFuncFormulas& f, const Args& a) { return f.hb_MemoRead(a.Or(1, EmptyText())); }},
    {"HOUR", "Hour", [](TFuncFormulas& f, const Args& a) { return f.Hour(a[1]); }},
    {"INT", "Int", [](TFuncFormulas& f, const Args& a) { return f.Int(a[1]); }},
    {"ISNULL", "IsNull", [](TFuncFormulas& f, const Args& a) { return f.IsNull(a[1]); }},
    {"LEFT", "Left", [](TFuncFormulas& f, const Args& a) { return f.Left(a.Or(1, EmptyText()), a[2]); }},
    {"LEN", "Len", [](TFuncFormulas& f, const Args& a) { return f.Len(a.Or(1, EmptyText())); }},
    {"LOADFILE", "LoadFile",
     [](TFuncFormulas& f, const Args& a) { return f.LoadFile(a.Or(1, EmptyText()), a.Or(2, EmptyText())); }},
    {"LOWER", "Lower", [](TFuncFormulas& f, const Args& a) { return f.Lower(a.Or(1, EmptyText())); }},
    {"LTRIM", "LTrim", [](TFuncFormulas& f, const Args& a) { return f.LTrim(a.Or(1, EmptyText())); }},
    {"MAX", "Max", [](TFuncFormulas&, const Args& a) { return MaxOf(a); }},
    {"MONTH", "Month", [](TFuncFormulas& f, const Args& a) { return f.Month(a[1]); }},
    {"NOW", "Now", [](TFuncFormulas& f, const Args&) { return f.Now(); }},
    {"NULL", "NULL", [](TFuncFormulas& f, const Args&) { return f.Null(); }},
    {"PADC", "PadC", [](TFuncFormulas& f, const Args& a) { return f.PadC(a.Or(1, EmptyText()), a[2], a[3]); }},
    {"PADL", "PadL", [](TFuncFormulas& f, const Args& a) { return f.PadL(a.Or(1, EmptyText()), a[2], a[3]); }},
    {"PADR", "PadR", [](TFuncFormulas& f, const Args& a) { return f.PadR(a.Or(1, EmptyText()), a[2], a[3]); }},
    {"RAT", "RAt", [](TFuncFormulas& f, const Args& a) { return f.RAt(a.Or(1, EmptyText()), a[2]); }},
    {"STRPOS", "StrPos",
     [](TFuncFormulas& f, const Args& a) {
       // STRPOS looks for the first occurrence when no count is given.
       static const Value one(1);
       return f.StrPos(a.Or(1, EmptyText()), a[2], a.Or(3, one));
     }},
    {"RIGHT", "Right", [](TFuncFormulas& f, const Args& a) { return f.Right(a.Or(1, EmptyText()), a[2]); }},
    {"RGB", "RGB", [](TFuncFormulas& f, const Args& a) { return f.RGB(a[1], a[2], a[3]); }},
    {"ROUND", "Round",
     [](TFuncFormulas& f, const Args& a) {
       // ROUND rounds to whole units when no decimal count is given.
       static const Value zero(0);
       return f.Round(a[1], a.Or(2, zero));
     }},
    {"RTRIM", "RTrim", [](TFuncFormulas& f, const Args& a) { return f.RTrim(a.Or(1, EmptyText())); }},
    {"STOD", "SToD", [](TFuncFormulas& f, const Args& a) { return f.SToD(a.Or(1, EmptyText())); }},
    {"STR", "Str", [](TFuncFormulas& f, const Args& a) { return f.Str(a[1], a[2], a[3]); }},
    {"STRTRAN", "StrTran",
     [](TFuncFormulas& f, const Args& a) {
       // STRTRAN starts at the first byte by default. A missing fifth argument stays nil, which
       // makes StrTran replace every occurrence.
       static const Value one(1);
       return f.StrTran(a.Or(1, EmptyText()), a[2], a.Or(3, EmptyText()), a.Or(4, one), a[5]);
     }},
    {"SUBSTR", "SubStr", [](TFuncFormulas& f, const Args& a) { return f.SubStr(a.Or(1, EmptyText()), a[2], a[3]); }},
    {"TRANSFORM", "Transform", [](TFuncFormulas& f, const Args& a) { return f.Transform(a[1], a[2]); }},
    {"UPPER", "Upper", [](TFuncFormulas& f, const Args& a) { return f.Upper(a.Or(1, EmptyText())); }},
    {"VAL", "Val", [](TFuncFormulas& f, const Args& a) { return f.Val(a.Or(1, EmptyText())); }},
    {"YEAR", "Year", [](TFuncFormulas& f, const Args& a) { return f.Year(a[1]); }},
};

// Adding or removing a table row must change this count as well.
static_assert(std::size(kFunctions) == 45);

// Name to table position; equal to scanning the table in order because the names are distinct.
const std::unordered_map<std::string_view, size_t>& FunctionIndex() {
  // Built on first use by a function-local static, which C++ initialises only once. The keys are
  // views of the table's string literals, which last for the whole program.
  static const auto index = [] {
    std::unordered_map<std::string_view, size_t> map;
    for (size_t i = 0; i < std::size(kFunctions); ++i) map.emplace(kFunctions[i].name, i);
    return map;
  }();
  return index;
}

}  // namespace

// Init calls shared_from_this, so the instance must already be owned by a shared_ptr; that is why
// creation goes through make_shared before Init.
std::shared_ptr<TFuncFormulas> TFuncFormulas::New() {
  auto library = std::make_shared<TFuncFormulas>();
  library->Init();
  return library;
}

std::shared_ptr<TFuncFormulas> TFuncFormulas::Init() {
  // Rebuilds the name-to-method registry from scratch, so calling Init twice leaves no stale
  // entries.
  hFunciones = Value::NewHash();
  for (const FunctionEntry& entry : kFunctions) hFunciones.Set(entry.name, Value(entry.method));
  hTransformPlanCache = Value::NewHash();
  // lastPlan_ points into transformPlans_, so both are reset together to avoid a pointer into a
  // cleared map.
  transformPlans_.clear();
  lastMaskValid_ = false;
  lastPlan_ = nullptr;
  lCreated = false;
  return std::static_pointer_cast<TFuncFormulas>(shared_from_this());
}

std::shared_ptr<TFuncFormulas> TFuncFormulas::Create() {
  // Only raises the flag; it does no other setup.
  lCreated = true;
  return std::static_pointer_cast<TFuncFormulas>(shared_from_this());
}

// Clears the same state as Init but leaves hFunciones empty. Dispatch reads the static table, so
// Ejecutar still finds functions afterwards.
Value TFuncFormulas::End() {
  hFunciones = Value::NewHash();
  hTransformPlanCache = Value::NewHash();
  transformPlans_.clear();
  lastMaskValid_ = false;
  lastPlan_ = nullptr;
  lCreated = false;
  return Value();
}

bool TFuncFormulas::RespondsTo(std::string_view name) const {
  // Formula functions match in any case, because the name is upper-cased for the table lookup.
  // Helper names are checked next, then the base class.
  if (FunctionIndex().count(nv::Upper(name)) != 0) return true;
  return NameIn(name, {"New",
                       "Init",
                       "Create",
                       "End",
                       "Ejecutar",
                       "hFunciones",
                       "hTransformPlanCache",
                       "lCreated",
                       "DateDifference",
                       "Null",
                       "ArgAt",
                       "NormalizarComponenteColor",
                       "ResolverRutaFichero",
                       "FechaDesdeValor",
                       "FechaDesdeTextoSerial",
                       "FechaDesdeTextoVisible",
                       "FechaValida",
                       "FormatearFechaVisible",
                       "FormatearFechaVisibleLarga",
                       "LongitudTexto",
                       "SubTexto",
                       "ContarDecimalesMascara",
                       "MascaraUsaMiles",
                       "ExtraerPlantillaNumericaTransform",
                       "AjustarAnchoMascaraNumerica",
                       "AplicarSeparadorMiles",
                       "EsMascaraFecha",
                       "FormatearFechaConMascara",
                       "NumeroATexto",
                       "MaxArray",
                       "ExtraerNumeroInicial"}) ||
         Object::RespondsTo(name);
}

// ---- Dispatch --------------------------------------------------------------------------------------

Value TFuncFormulas::Ejecutar(const Value& name, const Value& values) {
  // The name is read as text. An array argument list passes its elements as a span; any other kind
  // passes no arguments.
  std::string text = ValorAString(name);
  if (const ArrayPtr* list = values.ArrayRef()) return Ejecutar(text, std::span<const Value>(**list));
  return Ejecutar(text, std::span<const Value>());
}

namespace {

// The table position of the function a name calls, -1 when none has that name.
int FindFunction(std::string_view name) {
  // The evaluator already hands over trimmed upper-case names; only other callers pay for the
  // normalisation.
  bool normal = !name.empty() && name.front() != ' ' && name.back() != ' ' &&
                std::none_of(name.begin(), name.end(), [](char c) { return (c >= 'a' && c <= 'z') || c == '\t'; });
  // The copy is made only when the name has blanks at either end, lower-case letters or tabs. An
  // empty name is also normalised and then found by no key.
  std::string normalised;
  std::string_view key = name;
  if (!normal) {
    normalised = nv::Upper(nv::AllTrim(name));
    key = normalised;
  }
  const auto& index = FunctionIndex();
  auto it = index.find(key);
  // The table index is also the slot number that EjecutarSlot expects.
  return it == index.end() ? -1 : static_cast<int>(it->second);
}

}  // namespace

// Lets a compiled formula resolve a name once and call the function later by slot.
int TFuncFormulas::FunctionSlot(std::string_view name) { return FindFunction(name); }

Value TFuncFormulas::EjecutarSlot(int slot, std::span<const Value> values) {
  // An out-of-range slot gives nil; an unknown name passed to Ejecutar gives error text instead.
  if (slot < 0 || static_cast<size_t>(slot) >= std::size(kFunctions)) return Value();
  return kFunctions[static_cast<size_t>(slot)].call(*this, Args{values});
}

Value TFuncFormulas::EjecutarSlot(int slot, std::span<const Value* const> values) {
  if (slot < 0 || static_cast<size_t>(slot) >= std::size(kFunctions)) return Value();
  // The references are wrapped with byRef set, so the function reads them without copying the
  // values.
  return kFunctions[static_cast<size_t>(slot)].call(*this, Args{{}, values, true});
}

Value TFuncFormulas::Ejecutar(std::string_view name, std::span<const Value> values) {
  int slot = FindFunction(name);
  // The error repeats the name exactly as the caller wrote it, blanks and case included.
  if (slot < 0) return Value("[Funcion no implementada: " + std::string(name) + "]");
  return kFunctions[static_cast<size_t>(slot)].call(*this, Args{values});
}

// ---- Text functions ------------------------------------------------------------------------------

Value TFuncFormulas::AllTrim(const Value& x) { return Value(nv::AllTrim(ValorAString(x))); }
// These wrappers turn any value into text first, so numbers and dates are trimmed or case-changed
// in their text form.
Value TFuncFormulas::LTrim(const Value& x) { return Value(nv::LTrim(ValorAString(x))); }
Value TFuncFormulas::RTrim(const Value& x) { return Value(nv::RTrim(ValorAString(x))); }
Value TFuncFormulas::Upper(const Value& x) { return Value(nv::Upper(ValorAString(x))); }
Value TFuncFormulas::Lower(const Value& x) { return Value(nv::Lower(ValorAString(x))); }

Value TFuncFormulas::At(const Value& needle, const Value& text) {
  return Value::Int(nv::At(ValorAString(needle), ValorAString(text)));
}

Value TFuncFormulas::RAt(const Value& needle, const Value& text) {
  return Value::Int(nv::RAt(ValorAString(needle), ValorAString(text)));
}

// Answers the 0-based byte offset of the n-th occurrence, or -1.
Value TFuncFormulas::StrPos(const Value& text, const Value& search, const Value& n) {
  std::string t = ValorAString(text);
  std::string s = ValorAString(search);
  // A search text of only blanks, or a count that is not numeric, gives -1.
  if (nv::AllTrim(s).empty() || !nv::EsNumerico(n)) return Value::Int(-1);
  int64_t occurrences = IntegerOf(n);
  if (occurrences < 1) return Value::Int(-1);
  size_t start = 0;
  size_t match = std::string::npos;
  for (int64_t i = 0; i < occurrences; ++i) {
    // The search resumes after the end of the previous match, so occurrences never overlap. For
    // "aaaa" with search "aa" and count 2, the first match is at 0, the next search starts at 2
    // and finds 2.
    match = start <= t.size() ? t.find(s, start) : std::string::npos;
    if (match == std::string::npos) return Value::Int(-1);
    start = match + s.size();
  }
  return Value::Int(static_cast<int64_t>(match));
}

Value TFuncFormulas::Chr(const Value& code) {
  // Negative codes are rejected; a fractional code is truncated by IntegerOf, so 65.9 gives the
  // character for 65.
  if (!nv::EsNumerico(code) || NumberOf(code).AsDouble() < 0) return NoValida("Chr");
  return Value(nv::Chr(IntegerOf(code)));
}

Value TFuncFormulas::Contains(const Value& text, const Value& part) {
  // A nil text or part is never contained.
  if (text.IsNil() || part.IsNil()) return Value(false);
  std::string p = ValorAString(part);
  // A part of only blanks counts as contained in any text.
  if (nv::AllTrim(p).empty()) return Value(true);
  return Value(ValorAString(text).find(p) != std::string::npos);
}

// Decides emptiness by kind: false logicals, blank text, zero numbers and arrays or hashes with no
// elements are empty. Every other kind, dates included, is never empty here.
Value TFuncFormulas::Empty(const Value& x) {
  switch (x.kind()) {
    case Kind::Nil: return Value(true);
    case Kind::Logical: return Value(!x.AsBool());
    case Kind::String: return Value(nv::AllTrim(x.AsString()).empty());
    case Kind::Number: return Value(x.AsNumber().AsDouble() == 0);
    case Kind::Array:
    case Kind::Hash: return Value(x.Len() == 0);
    default: return Value(false);
  }
}

Value TFuncFormulas::IsNull(const Value& x) { return Value(x.IsNil()); }

namespace {

enum class PadSide { Left, Right, Centre };

// The padding of PadL, PadR and PadC, counted in UTF-8 characters.
Value Padded(const Value& x, const Value& width, const Value& fill, PadSide side, std::string_view name) {
  // Only the width must be numeric; the text and the fill are turned into text whatever their
  // kind.
  if (!nv::EsNumerico(width)) return NoValida(name);
  // The width is capped at kMaxFieldWidth, and a width of zero or less gives empty text.
  const int64_t w = std::min(IntegerOf(width), kMaxFieldWidth);
  if (w <= 0) return Value("");
  const std::string text = ValorAString(x);
  const auto length = static_cast<int64_t>(nv::Utf8Length(text));
  // Text as wide as the field or wider is cut to w characters, on every side.
  if (length >= w) return Value(Utf8Slice(text, 0, w));
  const std::string fillText = fill.IsNil() ? std::string(" ") : ValorAString(fill);
  // Only the first UTF-8 character of the fill is repeated; a nil or empty fill pads with blanks.
  const std::string unit = fillText.empty() ? std::string(" ") : nv::Utf8SubStr(fillText, 1, 1);
  const int64_t missing = w - length;
  // The centred form puts the smaller half on the left: 5 missing characters become 2 before and 3
  // after.
  const int64_t before = side == PadSide::Left ? missing : side == PadSide::Centre ? missing / 2 : 0;
  std::string out;
  for (int64_t i = 0; i < before; ++i) out += unit;
  out += text;
  for (int64_t i = before; i < missing; ++i) out += unit;
  return Value(std::move(out));
}

}  // namespace

Value TFuncFormulas::PadL(const Value& x, const Value& width, const Value& fill) {
  return Padded(x, width, fill, PadSide::Left, "PadL");
}

Value TFuncFormulas::PadR(const Value& x, const Value& width, const Value& fill) {
  return Padded(x, width, fill, PadSide::Right, "PadR");
}

Value TFuncFormulas::PadC(const Value& x, const Value& width, const Value& fill) {
  return Padded(x, width, fill, PadSide::Centre, "PadC");
}

Value TFuncFormulas::Left(const Value& text, const Value& n) {
  if (!nv::EsNumerico(n)) return NoValida("Left");
  // Utf8Slice turns a zero or negative count into empty text.
  return Value(Utf8Slice(ValorAString(text), 0, IntegerOf(n)));
}

Value TFuncFormulas::Right(const Value& text, const Value& n) {
  if (!nv::EsNumerico(n)) return NoValida("Right");
  std::string t = ValorAString(text);
  int64_t count = IntegerOf(n);
  if (count <= 0) return Value("");
  int64_t length = static_cast<int64_t>(Utf8Length(t));
  // A count that covers the whole text returns it unchanged.
  if (count >= length) return Value(std::move(t));
  // For "abcde" with 2, the slice starts at offset 3 and gives "de".
  return Value(Utf8Slice(t, length - count, count));
}

// Counts UTF-8 characters, not bytes: "héllo" gives 5.
Value TFuncFormulas::Len(const Value& x) { return Value::Int(static_cast<int64_t>(Utf8Length(ValorAString(x)))); }

Value TFuncFormulas::StrTran(const Value& text, const Value& search, const Value& replacement, const Value& start,
                             const Value& count) {
  std::string t = ValorAString(text);
  std::string s = ValorAString(search);
  // An empty search would match at every position without moving forward, so the loop below would
  // never end; the text is returned unchanged instead.
  if (s.empty()) return Value(std::move(t));
  std::string r = ValorAString(replacement);
  int64_t remaining = -1;  // -1: every occurrence
  if (!count.IsNil()) {
    // A negative count reads as 0 and returns the text unchanged.
    remaining = std::max<int64_t>(0, IntegerOf(count));
    if (remaining == 0) return Value(std::move(t));
  }
  // The start counts bytes from 1; values below 1 read as 1.
  int64_t first = std::max<int64_t>(1, IntegerOf(start));
  // A start past the end is clamped to the length, so the whole text is copied and nothing
  // matches.
  size_t pos = static_cast<size_t>(std::min<int64_t>(first - 1, static_cast<int64_t>(t.size())));
  uint64_t resultBytes = t.size();
  if (r.size() > s.size()) {
    // The size of the result is known before it is built, so a growing replacement is checked
    // against the run's text budget first.
    uint64_t replaced = 0;
    // Counts with the same start and limit as the replacement loop, so the predicted size matches
    // what is built.
    for (size_t at = t.find(s, pos); at != std::string::npos && (remaining < 0 || replaced < static_cast<uint64_t>(remaining));
         at = t.find(s, at + s.size())) {
      ++replaced;
    }
    const uint64_t growth = r.size() - s.size();
    // Checks replaced * growth + size against max_size by dividing instead of multiplying, so the
    // check itself cannot overflow.
    const bool fits = replaced == 0 || growth <= (std::string().max_size() - t.size()) / replaced;
    // substr(1) drops the '[' of the budget text, so the message reads "[Funcion StrTran: Limite
    // ...]".
    if (!fits) return Value("[Funcion StrTran: " + BudgetErrorText().substr(1));
    resultBytes = t.size() + replaced * growth;
    if (!ChargeText(resultBytes)) return Value("[Funcion StrTran: " + BudgetErrorText().substr(1));
  }
  std::string out;
  out.reserve(resultBytes);
  // The bytes before the start position are copied without being searched.
  out.append(t, 0, pos);
  while (remaining != 0) {
    size_t found = t.find(s, pos);
    if (found == std::string::npos) break;
    out.append(t, pos, found - pos);
    out += r;
    pos = found + s.size();
    // A count of -1 never reaches zero, so every occurrence is replaced.
    if (remaining > 0) --remaining;
  }
  out.append(t, pos, std::string::npos);
  return Value(std::move(out));
}

// Results smaller than kBudgetedTextBytes cost nothing. Larger ones must fit in what is left of
// textBudget_, where min keeps the subtraction from wrapping once spending passes the budget. A
// refused charge spends nothing.
bool TFuncFormulas::ChargeText(uint64_t bytes) {
  if (bytes < kBudgetedTextBytes) return true;
  if (bytes > textBudget_ - std::min(textSpent_, textBudget_)) return false;
  textSpent_ += bytes;
  return true;
}

// Names the whole budget in bytes, not what remains of it.
std::string TFuncFormulas::BudgetErrorText() const {
  return "[Limite de texto de formulas superado: " + std::to_string(textBudget_) + " bytes]";
}

Value TFuncFormulas::SubStr(const Value& text, const Value& start, const Value& count) {
  // A nil count means the rest of the text; a count that is present must be numeric.
  if (!nv::EsNumerico(start) || (!count.IsNil() && !nv::EsNumerico(count))) return NoValida("SubStr");
  std::string t = ValorAString(text);
  int64_t s = IntegerOf(start);
  int64_t offset;
  if (s >= 0) {
    // The start counts from 1, and 0 reads as 1.
    offset = std::max<int64_t>(s, 1) - 1;
  } else {
    // A negative start counts back from the end: "abcdef" with -2 gives offset 4, so the result is
    // "ef".
    offset = std::max<int64_t>(0, static_cast<int64_t>(Utf8Length(t)) + s);
  }
  std::optional<int64_t> take;
  if (!count.IsNil()) take = IntegerOf(count);
  return Value(Utf8Slice(t, offset, take));
}

// ---- Numbers ----------------------------------------------------------------------------------------

Value TFuncFormulas::Abs(const Value& x) {
  // A number is used as it is; only other kinds are read through their text.
  if (!nv::EsNumerico(x)) return NoValida("Abs");
  return Value(AbsNumber(x.IsNumber() ? x.AsNumber() : NumberOf(x)));
}

Value TFuncFormulas::Exp10(const Value& x) {
  if (!nv::EsNumerico(x)) return NoValida("Exp10");
  double result = std::pow(10.0, NumberOf(x).AsDouble());
  // Beyond the double range the number would print as "inf"; that is no usable result.
  if (!std::isfinite(result)) return NoValida("Exp10");
  // Whole results within the int64 range become integers, so Exp10(3) gives 1000.
  if (result == std::floor(result) && result < 9.2e18) return Value::Int(static_cast<int64_t>(result));
  // Fractional results carry 2 decimals, so Exp10(-1) gives 0.1. Whole results too large for int64
  // stay doubles with no decimals.
  return Value::Dbl(result, result == std::floor(result) ? 0 : 2);
}

Value TFuncFormulas::Int(const Value& x) {
  if (!nv::EsNumerico(x)) return NoValida("Int");
  return Value(IntPart(NumberOf(x)));
}

Value TFuncFormulas::Round(const Value& x, const Value& decimals) {
  if (!nv::EsNumerico(x) || !nv::EsNumerico(decimals)) return NoValida("Round");
  // Beyond these the double carries no more digits (or nothing survives), so the clamp changes
  // no result and keeps the scaling finite.
  int d = static_cast<int>(Clamp(IntegerOf(decimals), -20, 30));
  // The decimal count is clamped to -20..30 before rounding.
  Number v = RoundNumber(NumberOf(x), d);
  // With zero or negative decimals, the result is the integer part of the rounded number.
  if (d <= 0) return Value(IntPart(v));
  // With positive decimals, the rounded double carries d decimals for display.
  return Value(Number::Double(v.AsDouble(), d));
}

Value TFuncFormulas::Str(const Value& x, const Value& width, const Value& decimals) {
  // The width defaults to 10 and is capped at kMaxFieldWidth. Decimals default to 0 and are
  // clamped to 0..30.
  int64_t w = width.IsNil() ? 10 : std::min(IntegerOf(width), kMaxFieldWidth);
  int d = decimals.IsNil() ? 0 : static_cast<int>(Clamp(IntegerOf(decimals), 0, 30));
  if (w <= 0) return Value("");
  // A nil or blank value gives w blanks, not an error.
  if (x.IsNil() || (x.IsString() && nv::AllTrim(x.AsString()).empty())) return Value(nv::Space(w));
  if (!nv::EsNumerico(x)) return NoValida("Str");
  std::string t = NumberText(NumberOf(x), d);
  // Text wider than the field is replaced by w asterisks: Str(12345, 3) gives "***".
  if (static_cast<int64_t>(t.size()) > w) return Value(std::string(static_cast<size_t>(w), '*'));
  // Otherwise the number is right-aligned in the field.
  return Value(nv::PadL(t, w));
}

// Only the leading numeric part is read: "12.5kg" reads as 12.5 and "kg" as 0.
Value TFuncFormulas::Val(const Value& x) { return Value(nv::Val(LeadingNumberText(ValorAString(x)))); }

Value TFuncFormulas::RGB(const Value& red, const Value& green, const Value& blue) {
  // All three components are required.
  if (red.IsNil() || green.IsNil() || blue.IsNil()) return NoValida("RGB");
  std::string out = "#";
  for (const Value* component : {&red, &green, &blue}) {
    // Each component is clamped to 0..255 and written as two lower-case hex digits: (255, 0, 16)
    // gives "#ff0010".
    out += nv::Lower(NumToHex(NormalizarComponenteColor(*component).AsNumber().i, 2));
  }
  return Value(std::move(out));
}

Value TFuncFormulas::Max(std::span<const Value> values) { return MaxOf(Args{values}); }

Value TFuncFormulas::Null() { return Value(); }

// ---- Masks ------------------------------------------------------------------------------------------

namespace {
// Declared early so that Transform can use it; it is defined with the fixed-digit helpers further
// down.
bool FastMaskedNumber(const Number& n, int decimals, char decimalChar, char thousandsChar, size_t width,
                      std::string& out);

// True for a text that is one number and nothing else, blanks around it aside: "12.50", "-3",
// " 7 ". "12,50" is not (only its 12 would be read), nor "12 kg".
bool ReadsWhollyAsNumber(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  // Allows one sign after the blanks.
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
  size_t digits = 0;
  size_t at = 0;
  // Counts integer digits, then digits after a single '.'.
  for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) ++digits;
  if (at < text.size() && text[at] == '.') {
    for (++at; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) ++digits;
  }
  // Needs at least one digit and no other characters: "." fails, "5." and ".5" pass.
  return digits > 0 && at == text.size();
}
}  // namespace

// Plans are kept per exact mask text, so each mask is parsed once per Init.
const TFuncFormulas::TransformPlan& TFuncFormulas::PlanFor(const std::string& mask) {
  auto found = transformPlans_.find(mask);
  if (found != transformPlans_.end()) return found->second;
  TransformPlan plan;
  plan.cMask = NumericTemplate(mask);
  plan.nDecimals = MaskDecimals(plan.cMask);
  // The European flag is read from the whole mask, where @E appears, not from the template.
  bool european = ContainsAtE(mask);
  plan.cDecimal = european ? ',' : '.';
  // A thousands separator is set only when the template has both separators; for European masks
  // the point groups and the comma is the decimal.
  plan.cThousands = MaskUsesThousands(plan.cMask) ? (european ? '.' : ',') : '\0';
  plan.lDateMask = IsDateMask(mask);
  plan.lLongDate = mask == "99/99/9999";

  // Mirrors the plan's fields as a hash value; lLongDate is not part of the mirror.
  Value entry = Value::NewHash();
  entry.Set("cMask", Value(plan.cMask));
  entry.Set("nDecimals", Value(plan.nDecimals));
  entry.Set("cDecimal", Value(std::string(1, plan.cDecimal)));
  entry.Set("cThousands", Value(plan.cThousands ? std::string(1, plan.cThousands) : std::string()));
  entry.Set("lDateMask", Value(plan.lDateMask));
  // Recreates the mirror if the member no longer holds a hash.
  if (!hTransformPlanCache.IsHash()) hTransformPlanCache = Value::NewHash();
  hTransformPlanCache.Set(mask, entry);
  // Returns a reference to the stored plan, which stays valid until the plan map is cleared.
  return transformPlans_.emplace(mask, std::move(plan)).first->second;
}

const TFuncFormulas::TransformPlan* TFuncFormulas::PlanForMaskValue(const Value& mask) {
  // A one-entry memo: when the same mask text repeats, as it does for each row of a report column,
  // the trim and map lookup are skipped.
  if (mask.IsString() && lastMaskValid_ && mask.AsString() == lastMaskText_) return lastPlan_;
  std::string m = Trimmed(mask);
  // A blank mask has no plan, and Transform then returns the value as plain text.
  const TransformPlan* plan = m.empty() ? nullptr : &PlanFor(m);
  // Plans live in node-based map entries, so the pointer stays valid until the map is cleared.
  if (mask.IsString()) {
    lastMaskText_ = mask.AsString();
    lastPlan_ = plan;
    lastMaskValid_ = true;
  }
  return plan;
}

Value TFuncFormulas::Transform(const Value& value, const Value& mask) {
  // A nil value or nil mask is invalid. After that, the order is: no plan, then a date mask, then
  // non-numeric values, then number formatting.
  if (value.IsNil() || mask.IsNil()) return NoValida("Transform");
  const TransformPlan* found = PlanForMaskValue(mask);
  if (found == nullptr) return Value(ValorAString(value));
  const TransformPlan& plan = *found;
  if (plan.lDateMask) {
    nv::Date d = DateFromValue(value);
    // Under a date mask, a value that reads as no date falls through to the numeric route.
    if (!d.IsEmpty()) return Value(plan.lLongDate ? LongVisibleDate(d) : VisibleDate(d));
  }
  if (!nv::EsNumerico(value)) return Value(ValorAString(value));
  Number n = value.IsNumber() ? value.AsNumber() : NumberOf(value);
  // A text only partly read as a number leaves a warning, for example "12 kg" under "999" reading
  // as 12. TomarAviso hands it out.
  if (value.IsString() && !ReadsWhollyAsNumber(value.AsString())) {
    cAvisoPendiente = "'" + value.AsString() + "' bajo la mascara '" + ValorAString(mask) + "' se lee como " +
                      NumberText(n, plan.nDecimals);
  }
  // The single-pass composition covers masks with decimals; when it declines, the step-by-step
  // route below gives the same text.
  if (std::string fast; FastMaskedNumber(n, plan.nDecimals, plan.cDecimal, plan.cThousands, plan.cMask.size(), fast)) {
    return Value(std::move(fast));
  }
  // Masks without decimals format through TransformTwelveNines, trimmed.
  std::string t = plan.nDecimals > 0 ? NumberText(n, plan.nDecimals) : nv::AllTrim(TransformTwelveNines(n));
  if (plan.cDecimal != '.') std::replace(t.begin(), t.end(), '.', plan.cDecimal);
  if (plan.cThousands) t = GroupThousands(t, plan.cDecimal, plan.cThousands);
  // The result is left-padded to the template's width.
  return Value(PadToTemplate(std::move(t), plan.cMask));
}

std::string TFuncFormulas::TomarAviso() {
  std::string aviso;
  // Swapping returns the pending warning and clears it, so each warning is taken only once.
  aviso.swap(cAvisoPendiente);
  return aviso;
}

// The wrappers from here on expose the mask helpers as value-level methods.
Value TFuncFormulas::ContarDecimalesMascara(const Value& maskTemplate) {
  return Value(MaskDecimals(ValorAString(maskTemplate)));
}

Value TFuncFormulas::MascaraUsaMiles(const Value& maskTemplate) { return Value(MaskUsesThousands(ValorAString(maskTemplate))); }

Value TFuncFormulas::ExtraerPlantillaNumericaTransform(const Value& mask) { return Value(NumericTemplate(ValorAString(mask))); }

Value TFuncFormulas::AjustarAnchoMascaraNumerica(const Value& text, const Value& maskTemplate) {
  return Value(PadToTemplate(ValorAString(text), ValorAString(maskTemplate)));
}

Value TFuncFormulas::AplicarSeparadorMiles(const Value& text, const Value& decimalChar, const Value& thousandsChar) {
  return Value(GroupThousands(ValorAString(text), SeparatorChar(decimalChar), SeparatorChar(thousandsChar)));
}

Value TFuncFormulas::EsMascaraFecha(const Value& mask) { return Value(IsDateMask(ValorAString(mask))); }

Value TFuncFormulas::FormatearFechaConMascara(const Value& date, const Value& mask) {
  // A non-date value formats as the empty date, giving the blank "  /  /  " shape.
  nv::Date d = date.IsDate() ? date.AsDate() : nv::Date{};
  return Value(ValorAString(mask) == "99/99/9999" ? LongVisibleDate(d) : VisibleDate(d));
}

Value TFuncFormulas::NumeroATexto(const Value& n, const Value& decimals) {
  // The decimal count is clamped to 0..30 before formatting.
  return Value(NumberText(NumberOf(n), static_cast<int>(Clamp(IntegerOf(decimals), 0, 30))));
}

namespace {

// Scaled values below this keep an exact integer part and a fraction good to about 2^-12.
constexpr double kFastScaledLimit = 1099511627776.0;  // 2^40

// The rounded digits of a fixed text: digits[begin, end) with integerDigits of them before the
// decimal point (at least one), and whether a minus sign goes first.
struct FixedDigits {
  // Room for up to 13 unit digits, since units stay below 2^40, after up to 9 leading zeros.
  char digits[32];
  const char* begin = nullptr;
  const char* end = nullptr;
  // Always at least 1, so a value below one still shows "0".
  size_t integerDigits = 0;
  bool negative = false;
};

// The digits of the fixed text of x at `decimals` places, rounded half away from zero, as
// RoundHalfAway plus "%.*f" give it, without their decimal-text round trip and printf. The general
// route rounds the shortest decimal text of x; that text lies within half an ulp of x, so both
// roundings agree unless the scaled value lies very near a half. Such values, large values and
// many decimals return false and take the general route.
bool FastFixedDigits(double x, int decimals, FixedDigits& out) {
  // Covers 0 to 8 decimals; more decimals take the general route.
  static constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
  if (decimals < 0 || decimals > 8 || !std::isfinite(x)) return false;
  double scaled = std::fabs(x) * kPow10[decimals];
  // Below 2^40 the double still keeps the fraction precise enough to decide the rounding.
  if (!(scaled < kFastScaledLimit)) return false;
  double whole = std::floor(scaled);
  double fraction = scaled - whole;
  // Fractions within 0.001 of a half are sent to the general route, because there the two
  // roundings could differ.
  if (std::fabs(fraction - 0.5) < 1e-3) return false;
  // Rounds half away from zero on the absolute value: 1.237 at 2 decimals scales to 123.7, so
  // whole is 123 and units is 124.
  uint64_t units = static_cast<uint64_t>(whole) + (fraction > 0.5 ? 1 : 0);

  // The digits of the units with at least one integer digit: 5 units at 2 decimals is "005".
  size_t d = static_cast<size_t>(decimals);
  // The digits are written after d + 1 reserved cells, so zeros can be put in front of them
  // without moving anything.
  char* end = std::to_chars(out.digits + d + 1, out.digits + sizeof out.digits, units).ptr;
  char* begin = out.digits + d + 1;
  while (static_cast<size_t>(end - begin) <= d) *--begin = '0';
  // For units 124 at 2 decimals, the text is "124" with one integer digit, so the result reads
  // 1.24.
  out.begin = begin;
  out.end = end;
  out.integerDigits = static_cast<size_t>(end - begin) - d;
  out.negative = x < 0 && units != 0;  // a value that rounds to zero shows no sign
  return true;
}

// Forty bytes hold a sign, 13 digits, a point and the decimals. For -1.237 at 2 decimals the
// result is "-1.24".
bool FastFixedText(double x, int decimals, std::string& out) {
  FixedDigits f;
  if (!FastFixedDigits(x, decimals, f)) return false;
  char text[40];
  char* p = text;
  if (f.negative) *p++ = '-';
  p = std::copy(f.begin, f.begin + f.integerDigits, p);
  if (decimals > 0) {
    *p++ = '.';
    p = std::copy(f.begin + f.integerDigits, f.end, p);
  }
  out.assign(text, static_cast<size_t>(p - text));
  return true;
}

// The text Transform gives a number under a mask with decimals, composed in one pass: the sign,
// the integer digits grouped in threes by thousandsChar (0 for none), decimalChar and the
// decimals, left-padded with blanks to width. The same text as NumberText, the decimal character
// replacement, GroupThousands and the padding one after the other; false when NumberText would
// take its general route.
bool FastMaskedNumber(const Number& n, int decimals, char decimalChar, char thousandsChar, size_t width,
                      std::string& out) {
  // Masks with no decimals decline here, so Transform uses TransformTwelveNines for them.
  FixedDigits f;
  if (decimals <= 0 || !FastFixedDigits(n.AsDouble(), decimals, f)) return false;
  char text[64];
  char* p = text;
  if (f.negative) *p++ = '-';
  for (size_t i = 0; i < f.integerDigits; ++i) {
    // A separator goes before each digit whose count of remaining digits is a multiple of three:
    // "1234567" becomes "1,234,567".
    if (i > 0 && thousandsChar && (f.integerDigits - i) % 3 == 0) *p++ = thousandsChar;
    *p++ = f.begin[i];
  }
  *p++ = decimalChar;
  p = std::copy(f.begin + f.integerDigits, f.end, p);
  size_t length = static_cast<size_t>(p - text);
  // Text wider than the template is kept whole, as PadToTemplate would keep it.
  if (length >= width) {
    out = std::string(text, length);
  } else {
    // Narrower text is right-aligned by copying it behind the needed blanks.
    out = std::string(width, ' ');
    std::memcpy(out.data() + (width - length), text, length);
  }
  return true;
}

}  // namespace

std::string TFuncFormulas::NumberText(const Number& n, int decimals) {
  // The decimal count is clamped to 0..30 here as well, since callers pass values from formulas.
  int d = static_cast<int>(Clamp(decimals, 0, 30));
  std::string fast;
  // Integers at zero decimals print through to_string, with no rounding needed.
  if (n.isInteger && d == 0) return std::to_string(n.i);
  if (FastFixedText(n.AsDouble(), d, fast)) return fast;
  // The general route prints through nv::Str in a 30-wide field and trims the padding.
  return nv::AllTrim(nv::Str(n, 30, d));
}

Number TFuncFormulas::NumberThroughText(const Number& n) {
  // Integers read back as themselves; only doubles are printed and read again.
  if (n.isInteger) return n;
  // Report data repeats the same few amounts; a small direct-mapped memo of the text reading
  // spares printing and re-reading each of them.
  struct Entry {
    uint64_t bits = 0;
    uint8_t decimals = 0;
    bool used = false;
    Number result;
  };
  // thread_local gives each thread its own 64 entries, so no locking is needed.
  thread_local Entry memo[64];
  uint64_t bits;
  static_assert(sizeof bits == sizeof n.d);
  std::memcpy(&bits, &n.d, sizeof bits);
  // Mixes the double's bits with its decimal count into a slot from 0 to 63. A collision simply
  // overwrites the older entry.
  size_t slot = static_cast<size_t>((bits ^ (bits >> 29) ^ (bits >> 47) ^ n.decimals) & 63);
  Entry& e = memo[slot];
  // A hit needs both the same bits and the same decimals, since the decimal count changes the
  // printed text.
  if (e.used && e.bits == bits && e.decimals == n.decimals) return e.result;
  Number result = nv::Val(nv::ValorAString(Value(n)));
  e = Entry{bits, n.decimals, true, result};
  return result;
}

// Keeps a leading sign in front. For "-1234567.5" with '.' and ',', the result is "-1,234,567.5".
std::string TFuncFormulas::GroupThousands(std::string_view text, char decimalChar, char thousandsChar) {
  std::string out;
  size_t pos = 0;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    out += text[0];
    pos = 1;
  }
  // With decimalChar '\0', the whole text after the sign is the integer part.
  size_t decimalAt = decimalChar ? text.find(decimalChar, pos) : std::string_view::npos;
  std::string_view integerPart = text.substr(pos, decimalAt == std::string_view::npos ? text.npos : decimalAt - pos);
  // Only digits are counted, so a character that is not a digit does not shift the groups.
  size_t digits = static_cast<size_t>(std::count_if(integerPart.begin(), integerPart.end(), IsDigit));
  size_t seen = 0;
  for (char c : integerPart) {
    // Any character that is not a digit is copied through without counting toward a group.
    if (IsDigit(c)) {
      // A separator goes before each digit that starts a group of three, counted from the right.
      if (seen > 0 && thousandsChar && (digits - seen) % 3 == 0) out += thousandsChar;
      ++seen;
    }
    out += c;
  }
  // The decimal character and everything after it are copied unchanged.
  if (decimalAt != std::string_view::npos) out.append(text.substr(decimalAt));
  return out;
}

std::string TFuncFormulas::LeadingNumberText(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\r' || text[pos] == '\n')) ++pos;
  size_t begin = pos;
  bool digit = false;
  bool point = false;
  for (; pos < text.size(); ++pos) {
    char c = text[pos];
    // A sign is accepted only as the first character after the blanks.
    if ((c == '+' || c == '-') && pos == begin) continue;
    if (IsDigit(c)) {
      digit = true;
      continue;
    }
    // Only the first point counts: "  -12.5.3kg" gives "-12.5".
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    break;
  }
  // Text with no digit gives "0": "-.x" gives "0", never "-.".
  if (!digit) return "0";
  return std::string(text.substr(begin, pos - begin));
}

Value TFuncFormulas::ExtraerNumeroInicial(const Value& text) { return Value(LeadingNumberText(ValorAString(text))); }

// Non-numeric values read as 0; then the value is clamped to 0..255.
Value TFuncFormulas::NormalizarComponenteColor(const Value& x) { return Value::Int(Clamp(IntegerOf(x), 0, 255)); }

Value TFuncFormulas::MaxArray(const Value& values) {
  const ArrayPtr* list = values.ArrayRef();
  // A non-array gives nil.
  if (list == nullptr) return Value();
  return MaxOf(Args{std::span<const Value>(**list)});
}

// ---- Conversions and paths --------------------------------------------------------------------

Value TFuncFormulas::ArgAt(const Value& values, const Value& n, const Value& def) {
  const ArrayPtr* list = values.ArrayRef();
  // The index is 1-based. A value that is not an array, an index that is not a number, or an index
  // out of range all give def.
  if (list == nullptr || !n.IsNumber()) return def;
  // A fractional index is truncated: 2.7 reads element 2.
  int64_t index = TruncToInt(n.AsNumber());
  if (index < 1 || index > static_cast<int64_t>((*list)->size())) return def;
  return (**list)[static_cast<size_t>(index - 1)];
}

Value TFuncFormulas::LongitudTexto(const Value& text) {
  return Value::Int(static_cast<int64_t>(Utf8Length(ValorAString(text))));
}

Value TFuncFormulas::SubTexto(const Value& text, const Value& offset, const Value& count) {
  std::optional<int64_t> take;
  // Unlike SubStr, the offset here counts from 0, and a negative offset reads as 0.
  if (!count.IsNil()) take = IntegerOf(count);
  return Value(Utf8Slice(ValorAString(text), IntegerOf(offset), take));
}

Value TFuncFormulas::ResolverRutaFichero(const Value& path) {
  std::string p = Trimmed(path);
  if (p.empty()) return Value("");
  // Tries the path as written, then under public/. For "Public/x.txt" the candidates are
  // "Public/x.txt", "public/Public/x.txt" and "public/x.txt".
  std::vector<std::string> candidates = {p, "public/" + p};
  if (StartsWithIgnoreCase(p, 0, "public/")) candidates.push_back("public/" + p.substr(7));
  const std::string separator(PathSeparator());
  for (std::string& candidate : candidates) {
    // Slashes are replaced with the platform's separator before each check.
    if (separator != "/") candidate = nv::StrTran(candidate, "/", separator);
    // The first candidate that exists wins, and the path returned is that converted candidate.
    if (FileExists(candidate)) return Value(candidate);
  }
  return Value("");
}

std::string TFuncFormulas::FileRefusal(std::string_view function, const std::string& path,
                                       const std::string& found) const {
  // The check applies to the resolved path, but the message names the path as the formula wrote
  // it. Empty text means access is allowed.
  const FileAccess::Refusal refusal = fileAccess_.Check(found);
  if (refusal == FileAccess::Refusal::None) return "";
  return "[Funcion " + std::string(function) + ": " + FileAccess::Describe(refusal, path) + "]";
}

Value TFuncFormulas::LoadFile(const Value& path, const Value& fallback) {
  std::string found = ResolverRutaFichero(path).AsString();
  // A path that resolves to no file gives the fallback's text.
  if (found.empty()) return Value(ValorAString(fallback));
  const std::string named = Trimmed(path);
  // A refused file answers with the refusal text instead of its contents.
  if (std::string refusal = FileRefusal("LoadFile", named, found); !refusal.empty()) return Value(std::move(refusal));
  std::string bytes;
  const size_t limit = fileAccess_.MaxFileBytes();
  // The read stops at MaxFileBytes, so an oversized file gives an error text instead of its
  // contents.
  switch (ReadBinaryFileLimited(found, limit, bytes)) {
    case FileReadStatus::Ok: return Value(std::move(bytes));
    case FileReadStatus::TooLarge:
      return Value("[Funcion LoadFile: archivo mayor de " + std::to_string(limit) + " bytes: " + named + "]");
    // A file missing when it is read falls back like one that was never found.
    case FileReadStatus::Missing: break;
  }
  return Value(ValorAString(fallback));
}

// Reads like LoadFile with empty text as the fallback.
Value TFuncFormulas::hb_MemoRead(const Value& path) { return LoadFile(path, EmptyText()); }

Value TFuncFormulas::Barcode(const Value& content, const Value& type) {
  // Nil arguments give a hash with "tipo" and "error" keys instead of an error text.
  if (content.IsNil() || type.IsNil()) {
    Value result = Value::NewHash();
    result.Set("tipo", Value("barcode"));
    result.Set("error", Value("Funcion Barcode no valida"));
    return result;
  }
  // Each call builds a new barcode helper.
  return TBarcodeUtil::New()->Crear(content, type);
}

// ---- Dates ------------------------------------------------------------------------------------------

nv::Date TFuncFormulas::DateFromSerialText(std::string_view text) {
  std::string t = nv::AllTrim(text);
  // Takes at least 7 characters: four for the year, two for the month and one or two for the day.
  // Characters after the eighth are ignored, so "20240305xyz" still reads day 05.
  if (t.size() < 7) return nv::Date{};
  auto year = DigitsAt(t, 0, 4);
  auto month = DigitsAt(t, 4, 2);
  auto day = DigitsAt(t, 6, t.size() >= 8 ? 2 : 1);
  if (!year || !month || !day) return nv::Date{};
  // MakeDate gives the empty date for days that do not exist, such as 20240230.
  return MakeDate(*year, *month, *day);
}

nv::Date TFuncFormulas::DateFromVisibleText(std::string_view text) {
  // Exactly three parts between two "/"; views of the trimmed text, no copies.
  std::string_view t = AllTrimView(text);
  // Needs exactly two slashes: "5/3" and "5/3/24/1" both give the empty date.
  size_t first = t.find('/');
  if (first == std::string_view::npos) return nv::Date{};
  size_t second = t.find('/', first + 1);
  if (second == std::string_view::npos || t.find('/', second + 1) != std::string_view::npos) return nv::Date{};
  auto day = LeadingWholeNumber(t.substr(0, first));
  auto month = LeadingWholeNumber(t.substr(first + 1, second - first - 1));
  auto year = LeadingWholeNumber(t.substr(second + 1));
  if (!day || !month || !year) return nv::Date{};
  // Years below 100 are taken as 20xx: "5/3/24" reads as year 2024.
  int64_t y = *year < 100 ? *year + 2000 : *year;
  // These range checks come before the narrowing casts; MakeDate still rejects days such as 31/02.
  if (*day > 31 || *month > 12 || y > 9999) return nv::Date{};
  return MakeDate(static_cast<int>(y), static_cast<int>(*month), static_cast<int>(*day));
}

nv::Date TFuncFormulas::DateFromValue(const Value& v) {
  // Date values are used directly, and the other kinds follow in order: timestamp, serial text,
  // then the general text reading.
  if (v.IsDate()) return v.AsDate();
  // A timestamp's generic text puts the month first; its own day number is the date it means.
  if (v.IsTimestamp()) return nv::Date{v.AsTimestamp().day};
  // Serial texts of eight digits are the usual date fields; they read directly from the text.
  // Any other shape takes the general reading below, which gives the same date for these.
  if (v.IsString()) {
    // An eight-digit serial text reads directly; this is the most common field shape.
    if (std::string_view digits; SerialDigits(v.AsString(), digits)) return SerialDate(digits);
  }
  std::string t = Trimmed(v);
  // Other eight-character texts with no slash and a positive leading number try the serial
  // reading. "2024-3-5" fails it and falls through to the visible reading, which rejects it too.
  if (t.size() == 8 && t.find('/') == std::string::npos && nv::Val(t).AsDouble() > 0) {
    nv::Date d = DateFromSerialText(t);
    if (!d.IsEmpty()) return d;
  }
  return DateFromVisibleText(t);
}

std::string TFuncFormulas::VisibleDate(nv::Date d) { return TwoDigitsDate(d, false); }
std::string TFuncFormulas::LongVisibleDate(nv::Date d) { return TwoDigitsDate(d, true); }

Value TFuncFormulas::FechaDesdeValor(const Value& v) { return Value(DateFromValue(v)); }
Value TFuncFormulas::FechaDesdeTextoSerial(const Value& text) { return Value(DateFromSerialText(ValorAString(text))); }
Value TFuncFormulas::FechaDesdeTextoVisible(const Value& text) { return Value(DateFromVisibleText(ValorAString(text))); }
// True only for a date value that is not empty; texts that read as dates are still false.
Value TFuncFormulas::FechaValida(const Value& date) { return Value(date.IsDate() && !date.AsDate().IsEmpty()); }

Value TFuncFormulas::FormatearFechaVisible(const Value& date) {
  return Value(VisibleDate(date.IsDate() ? date.AsDate() : nv::Date{}));
}

Value TFuncFormulas::FormatearFechaVisibleLarga(const Value& date) {
  return Value(LongVisibleDate(date.IsDate() ? date.AsDate() : nv::Date{}));
}

namespace {

// Runs format on the date read from v, or answers the function's error text.
template <typename Format>
Value WithDate(const Value& v, std::string_view function, Format format) {
  // Reads the date as DateFromValue does; an unreadable value gives that function's error text.
  nv::Date d = TFuncFormulas::DateFromValue(v);
  if (d.IsEmpty()) return NoValida(function);
  return format(d);
}

}  // namespace

// Both give today's short visible date; Now has no time part.
Value TFuncFormulas::Date() { return Value(VisibleDate(Today())); }
Value TFuncFormulas::Now() { return Value(VisibleDate(Today())); }

Value TFuncFormulas::CToD(const Value& text) {
  // Text is read directly; other kinds are turned into text first. The result is the visible text,
  // not a date value.
  nv::Date d = text.IsString() ? DateFromVisibleText(text.AsString()) : DateFromVisibleText(ValorAString(text));
  if (d.IsEmpty()) return NoValida("CToD");
  return Value(VisibleDate(d));
}

Value TFuncFormulas::SToD(const Value& text) {
  // Reads serial text, and answers with the short visible form, as CToD does.
  nv::Date d = DateFromSerialText(ValorAString(text));
  if (d.IsEmpty()) return NoValida("SToD");
  return Value(VisibleDate(d));
}

Value TFuncFormulas::DateYMD(const Value& year, const Value& month, const Value& day) {
  if (!nv::EsNumerico(year) || !nv::EsNumerico(month) || !nv::EsNumerico(day)) return NoValida("DateYMD");
  // Fractional parts are truncated. The parts are then checked against the widths of their serial
  // positions.
  int64_t y = IntegerOf(year), m = IntegerOf(month), d = IntegerOf(day);
  // Parts that do not fit their serial positions cannot name a date.
  if (y < 0 || y > 9999 || m < 0 || m > 99 || d < 0 || d > 99) return NoValida("DateYMD");
  char serial[16];
  // Builds the serial text, so 2024, 2, 30 gives "20240230"; MakeDate then rejects it and DateYMD
  // reports it as invalid.
  std::snprintf(serial, sizeof serial, "%04d%02d%02d", static_cast<int>(y), static_cast<int>(m), static_cast<int>(d));
  nv::Date date = DateFromSerialText(serial);
  if (date.IsEmpty()) return NoValida("DateYMD");
  return Value(VisibleDate(date));
}

Value TFuncFormulas::AddDays(const Value& date, const Value& n) {
  if (!nv::EsNumerico(n)) return NoValida("AddDays");
  nv::Date d = DateFromValue(date);
  if (d.IsEmpty()) return NoValida("AddDays");
  // The bounds are checked in day numbers before adding, so a huge count never overflows the int32
  // day.
  int64_t days = IntegerOf(n);
  // A result outside the years 1 to 9999 has no visible date.
  if (days > kLastDay - d.day || days < kFirstDay - d.day) return NoValida("AddDays");
  // The result is the short visible text of the shifted day.
  return Value(VisibleDate(nv::Date{static_cast<int32_t>(d.day + days)}));
}

// Gives the first date minus the second, in days, or nil when either date cannot be read.
Value TFuncFormulas::DateDifference(const Value& a, const Value& b) {
  nv::Date first = DateFromValue(a);
  nv::Date second = DateFromValue(b);
  if (first.IsEmpty() || second.IsEmpty()) return Value();
  return Value::Int(static_cast<int64_t>(first.day) - second.day);
}

Value TFuncFormulas::Dow(const Value& date) {
  return WithDate(date, "Dow", [](nv::Date d) { return Value::Int(nv::Dow(d)); });
}

Value TFuncFormulas::Month(const Value& date) {
  return WithDate(date, "Month", [](nv::Date d) { return Value::Int(nv::Month(d)); });
}

Value TFuncFormulas::Year(const Value& date) {
  return WithDate(date, "Year", [](nv::Date d) { return Value::Int(nv::Year(d)); });
}

Value TFuncFormulas::DToC(const Value& date) {
  // The usual date field is an eight-digit serial text: once it names a valid date, its digits
  // are the day, month and year to show, so they are rearranged without the day number.
  if (std::string_view v; date.IsString() && SerialDigits(date.AsString(), v)) {
    // A serial text that names no real day, such as "20240230", is invalid.
    if (SerialDate(v).IsEmpty()) return NoValida("DToC");
    // Rearranges "20240305" into "05/03/2024".
    const char text[10] = {v[6], v[7], '/', v[4], v[5], '/', v[0], v[1], v[2], v[3]};
    return Value(std::string(text, sizeof text));
  }
  // Other values format through the long visible date, so the output shape is the same as above.
  return WithDate(date, "DToC", [](nv::Date d) { return Value(LongVisibleDate(d)); });
}

Value TFuncFormulas::DToS(const Value& date) {
  // Writes the date back in its serial form.
  return WithDate(date, "DToS", [](nv::Date d) { return Value(DateToSerial(d)); });
}

Value TFuncFormulas::Hour(const Value& x) {
  if (x.IsNil() || (x.IsString() && nv::AllTrim(x.AsString()).empty())) {
    // A nil or blank argument gives the current hour, from milliseconds since midnight.
    return Value::Int(nv::Now().ms / 3600000);
  }
  if (x.IsTimestamp()) {
    double fraction = x.AsTimestamp().ms / 86400000.0;
    // The small epsilon keeps a value just under a whole hour from flooring one hour too low.
    return Value::Int(static_cast<int64_t>(std::floor(fraction * 24 + 0.0000001)));
  }
  // A date has no time, so its hour is 0.
  if (x.IsDate()) return Value::Int(0);
  std::string t = Trimmed(x);
  size_t blank = t.rfind(' ');
  // Only the last word separated by blanks is taken as the time: "05/03/2024 14:30" gives "14:30".
  if (blank != std::string::npos) t = nv::AllTrim(std::string_view(t).substr(blank + 1));
  std::vector<std::string> pieces = SplitText(t, ':');
  // Needs at least one ':' and a numeric first piece.
  if (pieces.size() < 2 || !nv::EsNumerico(Value(pieces[0]))) return NoValida("Hour");
  double hour = nv::Val(pieces[0]).AsDouble();
  // Hours outside 0..23 are invalid; a fractional hour is truncated.
  if (hour < 0 || hour > 23) return NoValida("Hour");
  return Value::Int(static_cast<int64_t>(hour));
}

}  // namespace nv
