// The formula function library called by name: dispatch, text functions, numbers, colours, Max
// and file loading.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

#include "Accessors.h"
#include "FuncTestHelpers.h"
#include "Runtime.h"
#include "formula/TEvaluadorFormulas.h"

using namespace nv;
using nv::testing::FuncTest;
using nv::testing::NumberShown;

using FuncDispatch = FuncTest;
using FuncText = FuncTest;
using FuncNumbers = FuncTest;
using FuncMax = FuncTest;

// The registry hFunciones maps each upper-case callable name to the method name it runs, such as
// PADL to PadL. It holds 45 entries, and HashKeys lists them with ABS first and YEAR last. End()
// empties the hash and clears lCreated, so those checks must come after every lookup.
TEST_F(FuncDispatch, RegistryListsTheCallableNamesInOrder) {
  ASSERT_TRUE(lib->hFunciones.IsHash());
  EXPECT_EQ(lib->hFunciones.Len(), 45u);
  Value keys = HashKeys(lib->hFunciones);
  EXPECT_VALUE(keys.Item(1), "ABS");
  EXPECT_VALUE(keys.Item(45), "YEAR");
  EXPECT_VALUE(HGet(lib->hFunciones, "PADL"), "PadL");
  EXPECT_VALUE(HGet(lib->hFunciones, "HB_MEMOREAD"), "hb_MemoRead");
  EXPECT_VALUE(HGet(lib->hFunciones, "NULL"), "NULL");
  EXPECT_VALUE(HGet(lib->hFunciones, "MAX"), "Max");
  // DATEDIFFERENCE is not a key, which is why the next test gets the not-implemented text for it.
  EXPECT_FALSE(HHas(lib->hFunciones, "DATEDIFFERENCE"));
  EXPECT_TRUE(lib->lCreated);
  lib->End();
  EXPECT_FALSE(lib->lCreated);
  EXPECT_EQ(lib->hFunciones.Len(), 0u);
}

TEST_F(FuncDispatch, UnknownNamesAndNonArrayArguments) {
  // An unknown name is not an exception: it comes back as a text result that quotes the name.
  EXPECT_VALUE(Call("FOO", {1}), "[Funcion no implementada: FOO]");
  // The date difference is for the evaluator only, not for formulas.
  EXPECT_VALUE(Call("DATEDIFFERENCE", {"15/01/2023", "10/01/2023"}), "[Funcion no implementada: DATEDIFFERENCE]");
  // The name is matched trimmed and upper-cased, but reported as passed.
  EXPECT_VALUE(Call(" upper ", {"abc"}), "ABC");
  // With no argument list the call still goes through dispatch, and the message keeps the
  // lower-case spelling as it was passed.
  EXPECT_VALUE(Call("foo"), "[Funcion no implementada: foo]");
  // An argument value that is not an array is not rejected: LEN sees no arguments and gives 0, the
  // same as LEN with an empty list.
  EXPECT_VALUE(lib->Ejecutar(Value("LEN"), Value("not an array")), 0);
  EXPECT_VALUE(lib->Ejecutar(Value("NULL"), Value()), Value());
  // A nil name is reported as an empty name in the message.
  EXPECT_VALUE(lib->Ejecutar(Value(), Value()), "[Funcion no implementada: ]");
  // RespondsTo matches "ejecutar" to Ejecutar regardless of case. It also answers for names that
  // are not registry keys, such as hTransformPlanCache.
  EXPECT_TRUE(lib->RespondsTo("ejecutar"));
  EXPECT_TRUE(lib->RespondsTo("StrTran"));
  EXPECT_TRUE(lib->RespondsTo("hTransformPlanCache"));
  EXPECT_FALSE(lib->RespondsTo("Foo"));
}

// The error text uses the method spelling from the registry (Abs, CToD, DateYMD), not the
// upper-case name used in the call. Some cases: CTOD rejects 31/02/2023 because that date does not
// exist. DTOC with no argument is an error rather than a default. YEAR rejects an empty Date{}.
TEST_F(FuncDispatch, ErrorTextsOfBadArguments) {
  EXPECT_VALUE(Call("ABS", {"x"}), "[Funcion Abs no valida]");
  EXPECT_VALUE(Call("ADDDAYS", {"x", 1}), "[Funcion AddDays no valida]");
  EXPECT_VALUE(Call("CHR", {-1}), "[Funcion Chr no valida]");
  EXPECT_VALUE(Call("CTOD", {"31/02/2023"}), "[Funcion CToD no valida]");
  EXPECT_VALUE(Call("DATEYMD", {2023, "x", 1}), "[Funcion DateYMD no valida]");
  EXPECT_VALUE(Call("DOW", {"x"}), "[Funcion Dow no valida]");
  EXPECT_VALUE(Call("DTOC", {}), "[Funcion DToC no valida]");
  EXPECT_VALUE(Call("DTOS", {"32/01/2023"}), "[Funcion DToS no valida]");
  EXPECT_VALUE(Call("EXP10", {"abc"}), "[Funcion Exp10 no valida]");
  EXPECT_VALUE(Call("HOUR", {5}), "[Funcion Hour no valida]");
  EXPECT_VALUE(Call("INT", {".T."}), "[Funcion Int no valida]");
  EXPECT_VALUE(Call("LEFT", {"abc", "x"}), "[Funcion Left no valida]");
  EXPECT_VALUE(Call("MONTH", {""}), "[Funcion Month no valida]");
  EXPECT_VALUE(Call("RIGHT", {"abc", "x"}), "[Funcion Right no valida]");
  // RGB needs all three components. With only two it is an error, while three arguments of odd
  // kinds are converted (see the last RGB check).
  EXPECT_VALUE(Call("RGB", {1, 2}), "[Funcion RGB no valida]");
  EXPECT_VALUE(Call("ROUND", {1.5, "x"}), "[Funcion Round no valida]");
  EXPECT_VALUE(Call("STOD", {"2023"}), "[Funcion SToD no valida]");
  EXPECT_VALUE(Call("STR", {"abc"}), "[Funcion Str no valida]");
  EXPECT_VALUE(Call("SUBSTR", {"abc", "x"}), "[Funcion SubStr no valida]");
  EXPECT_VALUE(Call("SUBSTR", {"abc", 1, "x"}), "[Funcion SubStr no valida]");
  EXPECT_VALUE(Call("TRANSFORM", {Value(), "999"}), "[Funcion Transform no valida]");
  EXPECT_VALUE(Call("YEAR", {Date{}}), "[Funcion Year no valida]");
}

// Every registered name is called with five arguments taken from nine odd values: nil, bool,
// array, hash, empty date, timestamp, huge double, a two-byte raw string and INT64_MIN. That gives
// 81 pairs per name, and the test fails, naming the function, if any call throws.
TEST_F(FuncDispatch, NoFunctionFailsOnAnyKindOfArgument) {
  Value list = Value::NewArray();
  list.Append(1);
  Value hash = Value::NewHash();
  hash.Set("k", 1);
  const Value odd[] = {Value(), Value(true), list, hash, Value(Date{}), Value(Timestamp{2460000, 1000}),
                       Value::Dbl(1e300, 2), Value("\xff\xfe"), Value::Int(INT64_MIN)};
  Value keys = HashKeys(lib->hFunciones);
  for (size_t k = 1; k <= keys.Len(); ++k) {
    const std::string name = keys.Item(k).AsString();
    for (const Value& a : odd) {
      for (const Value& b : odd) {
        EXPECT_NO_THROW(lib->Ejecutar(Value(name), Value::FromArray(Array{a, b, a, b, a}))) << name;
      }
    }
  }
}

// LEFT, LEN, RIGHT and SUBSTR count UTF-8 characters, so "ñandú" has length 5 although it takes 7
// bytes.
TEST_F(FuncText, CharactersAreCountedInUtf8) {
  EXPECT_VALUE(Call("LEFT", {"ñandú", 2}), "ña");
  EXPECT_VALUE(Call("LEN", {"ñandú"}), 5);
  EXPECT_VALUE(Call("RIGHT", {"ñandú", 2}), "dú");
  EXPECT_VALUE(Call("SUBSTR", {"ñandú", 2, 3}), "and");
  // A negative start counts from the end: -1 is the last character, "ú".
  EXPECT_VALUE(Call("SUBSTR", {"ñandú", -1}), "ú");
  EXPECT_VALUE(Call("LEN", {}), 0);
  // A number is turned into text first, so 12345 has 5 characters.
  EXPECT_VALUE(Call("LEN", {12345}), 5);
  // Positions of At and StrPos count bytes.
  EXPECT_VALUE(Call("AT", {"d", "ñandú"}), 5);
}

TEST_F(FuncText, LeftAndRightEdges) {
  // A count of zero or less gives "". A count past the end gives the whole text. The string "2" is
  // read as a number, and 2.9 truncates to 2.
  EXPECT_VALUE(Call("LEFT", {"abc", 0}), "");
  EXPECT_VALUE(Call("LEFT", {"abc", -3}), "");
  EXPECT_VALUE(Call("LEFT", {"abc", 10}), "abc");
  EXPECT_VALUE(Call("LEFT", {"abc", "2"}), "ab");
  EXPECT_VALUE(Call("RIGHT", {"abc", 5}), "abc");
  EXPECT_VALUE(Call("RIGHT", {"abc", 0}), "");
  EXPECT_VALUE(Call("RIGHT", {"abc", 2.9}), "bc");
  // A nil source reads as empty text; a number is converted, so 12345 gives "12".
  EXPECT_VALUE(Call("LEFT", {Value(), 2}), "");
  EXPECT_VALUE(Call("LEFT", {12345, 2}), "12");
}

// Widths count characters: "ñu" is 2 wide, so PADL adds 3 spaces. PADC puts the odd space on the
// right (1 left, 2 right). Texts longer than the width keep their first characters for every PAD
// kind.
TEST_F(FuncText, PadAlignsInCharactersAndCutsLongTexts) {
  EXPECT_VALUE(Call("PADL", {"ñu", 5}), "   ñu");
  EXPECT_VALUE(Call("PADR", {"ñu", 5}), "ñu   ");
  EXPECT_VALUE(Call("PADC", {"ñu", 5}), " ñu  ");
  // The third argument is the fill, and numbers are converted first: 42 padded to 6 with "0" gives
  // "000042".
  EXPECT_VALUE(Call("PADL", {42, 6, "0"}), "000042");
  EXPECT_VALUE(Call("PADR", {"ab", 4, "·-"}), "ab··");  // the first character of the fill
  EXPECT_VALUE(Call("PADL", {"abcdef", 3}), "abc");
  EXPECT_VALUE(Call("PADC", {"abcdef", 3}), "abc");
  EXPECT_VALUE(Call("PADL", {"ab", 0}), "");
  EXPECT_VALUE(Call("PADL", {"ab", -2}), "");
  EXPECT_VALUE(Call("PADR", {Value(), 2}), "  ");
  EXPECT_VALUE(Call("PADL", {"ab", "x"}), "[Funcion PadL no valida]");
  // A width of 1e9 is not an error: it is clamped, and the result is 10000 bytes long.
  EXPECT_EQ(Call("PADL", {"ab", 1e9}).AsString().size(), 10000u);  // as wide as Str allows
}

// A start of 0 acts as 1. A negative start counts from the end, and one beyond the length clamps
// to the first character (-10 on "abc" with count 2 gives "ab"). A start past the end gives "". A
// count of zero or less gives "", and a nil count reads to the end. A nil start is an error.
TEST_F(FuncText, SubStrStartsAndCounts) {
  EXPECT_VALUE(Call("SUBSTR", {"abcdef", 2, 3}), "bcd");
  EXPECT_VALUE(Call("SUBSTR", {"abcdef", -2}), "ef");
  EXPECT_VALUE(Call("SUBSTR", {"abcdef", 0, 2}), "ab");
  EXPECT_VALUE(Call("SUBSTR", {"abc", 5}), "");
  EXPECT_VALUE(Call("SUBSTR", {"abc", 4}), "");
  EXPECT_VALUE(Call("SUBSTR", {"abc", -10, 2}), "ab");
  EXPECT_VALUE(Call("SUBSTR", {"abc", 2, 0}), "");
  EXPECT_VALUE(Call("SUBSTR", {"abc", 2, -1}), "");
  EXPECT_VALUE(Call("SUBSTR", {"abc", 2, 99}), "bc");
  EXPECT_VALUE(Call("SUBSTR", {"abc", 2, Value()}), "bc");
  EXPECT_VALUE(Call("SUBSTR", {"abc", Value()}), "[Funcion SubStr no valida]");
}

// STRPOS returns the zero-based byte offset of the nth occurrence, with n defaulting to 1. It
// gives -1 when there is no nth match, when n is 0 or not a number, and for an empty needle. A
// needle that is a single space also gives -1.
TEST_F(FuncText, StrPosFindsTheNthOccurrenceFromZero) {
  EXPECT_VALUE(Call("STRPOS", {"a-b-c", "-", 2}), 3);
  EXPECT_VALUE(Call("STRPOS", {"a-b-c", "-"}), 1);
  EXPECT_VALUE(Call("STRPOS", {"abc", "a"}), 0);
  EXPECT_VALUE(Call("STRPOS", {"abc", "x"}), -1);
  EXPECT_VALUE(Call("STRPOS", {"abc", "a", 0}), -1);
  EXPECT_VALUE(Call("STRPOS", {"a-b-c", "-", 3}), -1);
  EXPECT_VALUE(Call("STRPOS", {"abc", "a", "x"}), -1);
  EXPECT_VALUE(Call("STRPOS", {"a b", " "}), -1);
  EXPECT_VALUE(Call("STRPOS", {"abc", ""}), -1);
  // Occurrences do not overlap.
  EXPECT_VALUE(Call("STRPOS", {"aaaa", "aa", 2}), 2);
  // "aaa" has only one non-overlapping "aa", starting at 0, so there is no second one. In "aaaa"
  // the matches are at 0 and 2.
  EXPECT_VALUE(Call("STRPOS", {"aaa", "aa", 2}), -1);
}

// The arguments are text, search, replacement (default empty, which deletes), first occurrence to
// replace and how many to replace. Trace for "aaaa" with start 2 and count 2: the 2nd and 3rd "a"
// become "b", giving "abba". A count of 0 changes nothing, a start below 1 acts as 1, and a start
// past the last occurrence changes nothing.
TEST_F(FuncText, StrTranReplacesFromStartAtMostCount) {
  EXPECT_VALUE(Call("STRTRAN", {"aaaa", "a", "b", 2, 2}), "abba");
  EXPECT_VALUE(Call("STRTRAN", {"abc", "", "x"}), "abc");
  EXPECT_VALUE(Call("STRTRAN", {"a.b.c", "."}), "abc");
  EXPECT_VALUE(Call("STRTRAN", {"a.b.c", ".", "--"}), "a--b--c");
  EXPECT_VALUE(Call("STRTRAN", {"aaaa", "a", "b", 1, 0}), "aaaa");
  EXPECT_VALUE(Call("STRTRAN", {"aaaa", "a", "b", -5, 1}), "baaa");
  EXPECT_VALUE(Call("STRTRAN", {"aaaa", "a", "b", 10}), "aaaa");
  // Matches are taken from the left without overlap: "aaaa" holds two "aa", each replaced by "a",
  // giving "aa".
  EXPECT_VALUE(Call("STRTRAN", {"aaaa", "aa", "a"}), "aa");
  // A replacement that contains the search text is not searched again.
  EXPECT_VALUE(Call("STRTRAN", {"ab", "a", "aa"}), "aab");
}

// AT and RAT give 1-based positions of the first and last match, or 0 when there is none or the
// needle is empty. For CONTAINS, an empty or blank needle counts as contained, nil on either side
// gives false, and the match is case-sensitive.
TEST_F(FuncText, SearchTrimCaseAndEmptiness) {
  EXPECT_VALUE(Call("AT", {"b", "abcb"}), 2);
  EXPECT_VALUE(Call("RAT", {"b", "abcb"}), 4);
  EXPECT_VALUE(Call("AT", {"", "abc"}), 0);
  EXPECT_VALUE(Call("RAT", {"x", "abc"}), 0);
  EXPECT_VALUE(Call("CONTAINS", {"abc", ""}), true);
  EXPECT_VALUE(Call("CONTAINS", {"abc", "  "}), true);
  EXPECT_VALUE(Call("CONTAINS", {Value(), "a"}), false);
  EXPECT_VALUE(Call("CONTAINS", {"abc", Value()}), false);
  EXPECT_VALUE(Call("CONTAINS", {"abc", "B"}), false);
  EXPECT_VALUE(Call("CONTAINS", {"abc", "bc"}), true);
  // ALLTRIM and LTRIM drop leading CR, LF, tab and space. RTRIM leaves " ab \t" whole, so a
  // trailing tab, and the space before it, stay.
  EXPECT_VALUE(Call("ALLTRIM", {"\r\n  ab  "}), "ab");
  EXPECT_VALUE(Call("LTRIM", {"\t ab "}), "ab ");
  EXPECT_VALUE(Call("RTRIM", {" ab \t"}), " ab \t");
  // Only ASCII letters change case: ñ and Á are returned unchanged.
  EXPECT_VALUE(Call("UPPER", {"añb"}), "AñB");
  EXPECT_VALUE(Call("LOWER", {"ÁBC"}), "Ábc");
  EXPECT_VALUE(Call("UPPER", {}), "");
  // EMPTY is true for 0, blank text, nil, false and an empty array. An empty Date{} counts as not
  // empty, even though YEAR rejects it.
  EXPECT_VALUE(Call("EMPTY", {0}), true);
  EXPECT_VALUE(Call("EMPTY", {"  "}), true);
  EXPECT_VALUE(Call("EMPTY", {Value()}), true);
  EXPECT_VALUE(Call("EMPTY", {true}), false);
  EXPECT_VALUE(Call("EMPTY", {false}), true);
  EXPECT_VALUE(Call("EMPTY", {Value::NewArray()}), true);
  EXPECT_VALUE(Call("EMPTY", {Date{}}), false);
  EXPECT_VALUE(Call("EMPTY", {"x"}), false);
  EXPECT_VALUE(Call("ISNULL", {Value()}), true);
  EXPECT_VALUE(Call("ISNULL", {""}), false);
  EXPECT_VALUE(Call("NULL"), Value());
  EXPECT_VALUE(Call("CHR", {65}), "A");
  // The string "321" gives the same character as 65, which is 321 - 256.
  EXPECT_VALUE(Call("CHR", {"321"}), "A");
}

// ABS and INT accept numeric strings. INT truncates toward zero (-3.9 gives -3, 7.99 gives 7),
// while ABS of -2.5 keeps its decimals.
TEST_F(FuncNumbers, AbsIntExp10AndColours) {
  EXPECT_VALUE(Call("ABS", {"-5"}), 5);
  EXPECT_VALUE(Call("ABS", {-7}), 7);
  EXPECT_EQ(NumberShown(Call("ABS", {Value(-2.5)})), "2.5");
  EXPECT_VALUE(Call("INT", {"-3.9"}), -3);
  EXPECT_VALUE(Call("INT", {Value(7.99)}), 7);
  EXPECT_VALUE(Call("EXP10", {2}), 100);
  EXPECT_VALUE(Call("EXP10", {"0"}), 1);
  // 10^400 is beyond the range of a double, so EXP10 reports an error instead of returning
  // infinity.
  EXPECT_VALUE(Call("EXP10", {400}), "[Funcion Exp10 no valida]");
  EXPECT_EQ(NumberShown(Call("EXP10", {-1})), "0.10");
  // RGB builds a lower-case #rrggbb text. Components clamp to 0..255 (300 gives ff, -4 gives 00),
  // "15.9" truncates to 0f, "x" reads as 0, and true reads as 1.
  EXPECT_VALUE(Call("RGB", {255, 0, 128}), "#ff0080");
  EXPECT_VALUE(Call("RGB", {300, -4, 16}), "#ff0010");
  EXPECT_VALUE(Call("RGB", {"x", "15.9", Value(true)}), "#000f01");
}

TEST_F(FuncMax, LargestValueFirstOfEqualsNeverFails) {
  // MAX scans its arguments and keeps the largest; with none it returns nil. Text and dates
  // compare within their own kind.
  EXPECT_VALUE(Call("MAX", {3, 7, 7, 2}), 7);
  EXPECT_VALUE(Call("MAX"), Value());
  EXPECT_VALUE(Call("MAX", {"b", "a", "c"}), "c");
  EXPECT_VALUE(Call("MAX", {Value(Date{10}), Value(Date{30}), Value(Date{20})}), Value(Date{30}));
  // The first of equal maxima wins: 7 and 7.0 are equal.
  Value first = Call("MAX", {7, Value(7.0)});
  ASSERT_TRUE(first.IsNumber());
  EXPECT_TRUE(first.AsNumber().isInteger);
  // Mixed kinds: a nil maximum gives way, values that cannot be compared are passed over.
  EXPECT_VALUE(Call("MAX", {Value(), 4, Value(), 9}), 9);
  EXPECT_VALUE(Call("MAX", {3, "x", 7}), 7);
  EXPECT_VALUE(Call("MAX", {"x", 3, "y"}), "y");
  EXPECT_VALUE(Call("MAX", {Value(), Value()}), Value());
  // Values that cannot be ordered still give one of them back: two hashes return a hash.
  EXPECT_VALUE(Call("MAX", {Value::NewHash(), Value::NewHash()}).IsHash(), true);
  // MaxArray returns nil for a value that is not an array and for an empty array.
  EXPECT_VALUE(TFuncFormulas::MaxArray(Value("x")), Value());
  EXPECT_VALUE(TFuncFormulas::MaxArray(Value::NewArray()), Value());
}

// Each test runs in its own temporary folder made current, holding top.txt, public/x.txt and
// public/sub/y.txt.
class FuncFilesInDir : public FuncTest {
 protected:
  std::filesystem::path saved;
  std::filesystem::path dir;

  void SetUp() override {
    saved = std::filesystem::current_path();
    // The process id in the name keeps concurrent test processes from sharing one folder.
    dir = std::filesystem::temp_directory_path() / ("nv_funcs_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "public" / "sub");
    std::filesystem::current_path(dir);
    std::ofstream(dir / "top.txt") << "top";
    std::ofstream(dir / "public" / "x.txt") << "in public";
    // Binary mode and the explicit length of 3 keep the embedded NUL, so reads can be checked for
    // byte-exact content.
    std::ofstream(dir / "public" / "sub" / "y.txt", std::ios::binary) << std::string("a\0b", 3);
  }
  void TearDown() override {
    // The previous current folder is restored before the folder is removed, so later tests do not
    // run inside a deleted directory.
    std::filesystem::current_path(saved);
    std::filesystem::remove_all(dir);
    FuncTest::TearDown();
  }
};

TEST_F(FuncFilesInDir, LoadFileTriesThePublicFolder) {
  EXPECT_VALUE(Call("LOADFILE", {"missing.txt", "none"}), "none");
  EXPECT_VALUE(Call("LOADFILE", {"missing.txt"}), "");
  EXPECT_VALUE(Call("LOADFILE", {"  top.txt "}), "top");
  EXPECT_VALUE(Call("LOADFILE", {"x.txt"}), "in public");
  EXPECT_VALUE(Call("LOADFILE", {"public/x.txt"}), "in public");
  EXPECT_VALUE(Call("LOADFILE", {"PUBLIC/x.txt"}), "in public");
  EXPECT_VALUE(Call("LOADFILE", {"sub/y.txt"}), std::string("a\0b", 3));
  // A folder is no file.
  EXPECT_VALUE(Call("LOADFILE", {"public", "dir"}), "dir");
  EXPECT_VALUE(Call("LOADFILE", {"", "blank"}), "blank");
  EXPECT_VALUE(Call("HB_MEMOREAD", {"x.txt"}), "in public");
  EXPECT_VALUE(Call("HB_MEMOREAD", {"nothing"}), "");
  // ResolverRutaFichero returns the relative path it found, here under public/, and "" for a blank
  // name.
  EXPECT_VALUE(TFuncFormulas::ResolverRutaFichero(Value("x.txt")), "public/x.txt");
  EXPECT_VALUE(TFuncFormulas::ResolverRutaFichero(Value("  ")), "");
}

TEST_F(FuncFilesInDir, LoadFileReadsOnlyUnderTheAllowedFoldersAndWithinItsLimit) {
  // A run's evaluator is confined to its current folder when its options name no folder.
  auto evaluator = TEvaluadorFormulas::New(Value::NewHash());
  evaluator->Create();
  auto eval = [&](const std::string& formula) { return ValueString(evaluator->Evaluar(Value(formula))); };
  EXPECT_EQ(eval("LoadFile('top.txt')"), "top");
  EXPECT_EQ(eval("LoadFile('/etc/hostname', 'x')"),
            "[Funcion LoadFile: archivo fuera de las carpetas permitidas: /etc/hostname]");
  EXPECT_EQ(ValueString(evaluator->GetLastError()),
            "[Funcion LoadFile: archivo fuera de las carpetas permitidas: /etc/hostname]");
  // A path that climbs out through .. segments is refused. Only the message prefix is compared
  // because the rest quotes the path.
  EXPECT_EQ(eval("hb_MemoRead('../" + dir.filename().string() + "/../../etc/passwd')").rfind(
                "[Funcion LoadFile: archivo fuera de las carpetas permitidas: ", 0),
            0u);
  EXPECT_EQ(eval("LoadFile('/proc/self/environ')"), "[Funcion LoadFile: archivo especial no permitido: /proc/self/environ]");
  // The link sits inside the allowed folder but points outside it, and while confinement is on it
  // is refused.
  std::filesystem::create_symlink("/etc/hostname", dir / "leak.txt");
  EXPECT_EQ(eval("LoadFile('leak.txt')"), "[Funcion LoadFile: archivo fuera de las carpetas permitidas: leak.txt]");
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  // A FIFO is no file: the read never opens it (it would hang), and the fallback stands.
  EXPECT_VALUE(TFuncFormulas::New()->Create()->LoadFile(Value((dir / "pipe").string()), Value("none")), "none");

  // The byte limit stops the read and names the file; confinement off opens every regular file.
  Value options = Value::NewHash();
  // With a 2-byte limit, top.txt (3 bytes) and y.txt (3 bytes) are both refused, with the limit
  // and the file named. Turning confinement off lets the link be followed once the limit is raised
  // to 1000.
  options.Set("nMaxFileSize", Value::Int(2));
  options.Set("lConfineFiles", Value(false));
  evaluator->SetOpciones(options);
  EXPECT_EQ(eval("LoadFile('top.txt')"), "[Funcion LoadFile: archivo mayor de 2 bytes: top.txt]");
  EXPECT_EQ(eval("LoadFile('sub/y.txt')"), "[Funcion LoadFile: archivo mayor de 2 bytes: sub/y.txt]");
  options.Set("nMaxFileSize", Value::Int(1000));
  evaluator->SetOpciones(options);
  EXPECT_EQ(eval("LoadFile('leak.txt')"), ReadBinaryFile("/etc/hostname"));
  // Special /proc files stay refused even with confinement off.
  EXPECT_EQ(eval("LoadFile('/proc/self/environ')"), "[Funcion LoadFile: archivo especial no permitido: /proc/self/environ]");
  // A named folder takes the place of the current one.
  options.Set("lConfineFiles", Value(true));
  // aAllowedDirs replaces the current folder as the allowed root: x.txt resolves inside public,
  // and top.txt is now outside it.
  options.Set("aAllowedDirs", Value::FromArray({Value((dir / "public").string())}));
  evaluator->SetOpciones(options);
  EXPECT_EQ(eval("LoadFile('x.txt')"), "in public");
  EXPECT_EQ(eval("LoadFile('top.txt')"), "[Funcion LoadFile: archivo fuera de las carpetas permitidas: top.txt]");
  evaluator->End();
}

TEST_F(FuncText, BarcodeReportsBadArgumentsInsideItsHash) {
  // BARCODE always returns a hash tagged "barcode", with the problem in its error field: one
  // argument, or a nil text, is reported there.
  Value result = Call("BARCODE", {"123"});
  ASSERT_TRUE(result.IsHash());
  EXPECT_VALUE(HGet(result, "tipo"), "barcode");
  EXPECT_VALUE(HGet(result, "error"), "Funcion Barcode no valida");
  EXPECT_VALUE(HGet(Call("BARCODE", {Value(), "EAN13"}), "error"), "Funcion Barcode no valida");
}

TEST_F(FuncText, BarcodeEncodesThroughTheBarcodeLibrary) {
  // The 12 digits gain the EAN-13 check digit 1: odd positions sum to 20, even positions 23 × 3 =
  // 69, and 89 needs 1 to reach 90. bits holds the 95 modules of an EAN-13 symbol.
  Value ean = Call("BARCODE", {"400638133393", "EAN13"});
  ASSERT_TRUE(ean.IsHash());
  EXPECT_VALUE(HGet(ean, "tipo"), "barcode");
  EXPECT_VALUE(HGet(ean, "barcodeTipo"), "EAN13");
  EXPECT_VALUE(HGet(ean, "texto"), "4006381333931");
  EXPECT_EQ(HGet(ean, "bits").Len(), 95u);
  // A QR code comes back as a matriz array instead of bits.
  Value qr = Call("BARCODE", {"Dulces Orbanel", "QR"});
  EXPECT_VALUE(HGet(qr, "barcodeTipo"), "QR");
  EXPECT_TRUE(HGet(qr, "matriz").IsArray());
  // An unsupported type is an error result, not a failure.
  Value bad = Call("BARCODE", {"123", "NOPE"});
  ASSERT_TRUE(bad.IsHash());
  EXPECT_VALUE(HGet(bad, "barcodeTipo"), "");
}
