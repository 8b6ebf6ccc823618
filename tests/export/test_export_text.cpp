// Text in PDF output: every word where the engine put it, on the engine's lines and pitch, fonts
// embedded and subset, and the warnings that say when text was substituted, missing or clipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>

#include "ExportTestSupport.h"
#include "RenderObjectReader.h"
#include "TextLines.h"
#include "TextPainter.h"

using namespace nv;
using namespace nv::exporttest;

namespace {

constexpr double kTolerance = 0.05;



// The words of the PDF that lie inside a box (by their centre).
std::vector<Word> WordsIn(const std::vector<Word>& words, double x, double y, double w, double h) {
  std::vector<Word> inside;
  for (const Word& word : words) {
    double cx = (word.xMin + word.xMax) / 2, cy = (word.yMin + word.yMax) / 2;
    if (cx >= x && cx <= x + w && cy >= y && cy <= y + h) inside.push_back(word);
  }
  return inside;
}

}  // namespace

TEST(ExportText, WordsStayInTheirBoxInOrderOnTheEnginesLines) {
  // The address is long enough that a box 40 wide must wrap it onto several lines, which the
  // line-pitch checks below rely on.
  const std::string address = "Avenida del Puerto 4 Local 2 08002 BARCELONA con una linea larga que parte";
  std::vector<Value> objects = {
      Text("nombre", 3, 2.5, 64, 5, "Ferreteria Lumen 1", R"(,"negrita":true)"),
      Text("direccion", 3, 8, 40, 20, address),
      Text("derecha", 50, 30, 40, 5, "Total: 1.234,50", R"(,"alineacion":"right")"),
      Text("centro", 10, 40, 60, 5, "Pedido preferente", R"(,"alineacion":"centro","paddingIzquierdo":2)"),
  };
  auto exported = Export({Page(objects)}, Pdf(), 100, 60);
  ASSERT_TRUE(exported->result.ok);
  // Streaming the warning count means a failure also shows how many warnings the export produced.
  EXPECT_FALSE(exported->HasWarning("text-clipped")) << exported->result.warnings.size();
  std::vector<Word> words = PdfWords(exported->target.Bytes(0));

  struct BoxCase {
    std::string id, text;
    double x, y, w, h;
  };
  // The centro box is checked from x 12 with width 58: its left padding of 2 narrows the drawable
  // area from 10..70 to 12..70, so every word must start past the padding.
  for (const BoxCase& c : std::vector<BoxCase>{{"nombre", "Ferreteria Lumen 1", 3, 2.5, 64, 5},
                                               {"direccion", address, 3, 8, 40, 20},
                                               {"derecha", "Total: 1.234,50", 50, 30, 40, 5},
                                               {"centro", "Pedido preferente", 12, 40, 58, 5}}) {
    // Words keep the PDF's order, so the list below also checks the order in which each box's
    // words were drawn.
    std::vector<Word> inside = WordsIn(words, c.x, c.y, c.w, c.h);
    std::vector<std::string> found;
    for (const Word& word : inside) {
      found.push_back(word.text);
      // Only horizontal edges are checked per word; the vertical placement of the wrapped address
      // is checked by its line bottoms below.
      EXPECT_GE(word.xMin, c.x - kTolerance) << c.id << " " << word.text;
      EXPECT_LE(word.xMax, c.x + c.w + kTolerance) << c.id << " " << word.text;
    }
    // Equality with the text's own words proves that no word was lost, split, duplicated or
    // reordered inside its box.
    EXPECT_EQ(found, SplitWords(c.text)) << c.id;
  }

  // The wrapped address: its lines fall on the engine's pitch, 9 pt = 3.175 mm.
  std::set<double> lineBottoms;
  // Rounding each bottom to hundredths gives the words of one line a single entry, and the set
  // keeps the entries sorted from top to bottom.
  for (const Word& word : WordsIn(words, 3, 8, 40, 20)) lineBottoms.insert(std::round(word.yMax * 100) / 100);
  const double pitch = 9 * TextLines::kMmPorPunto;
  // The engine wraps the address at the box width of 40, so the number of distinct line bottoms
  // must equal its line count.
  std::vector<TextLines::Line> lines = TextLines::Lines(address, 40, 9, true);
  ASSERT_EQ(lineBottoms.size(), lines.size());
  // Bottoms are never negative, so -1 marks that no previous line has been seen yet.
  double previous = -1;
  for (double bottom : lineBottoms) {
    if (previous >= 0) {
      EXPECT_NEAR(bottom - previous, pitch, kTolerance);
    }
    previous = bottom;
  }
  // Right alignment ends the last word at the box's right edge.
  std::vector<Word> right = WordsIn(words, 50, 30, 40, 5);
  ASSERT_FALSE(right.empty());
  // The box spans x 50 to 50 + 40 = 90, so a right-aligned line must end at 90, give or take 0.3.
  EXPECT_NEAR(right.back().xMax, 90, 0.3);
}

TEST(ExportText, FontsAreEmbeddedSubsetAndArialIsLiberationSans) {
  auto exported = Export({Page({Text("a", 5, 5, 80, 6, "Arial text"),
                                Text("b", 5, 15, 80, 6, "Courier text", R"(,"fuente":"Courier New")"),
                                Text("c", 5, 25, 80, 6, "Bold text", R"(,"negrita":true)")})},
                         Pdf());
  ASSERT_TRUE(exported->result.ok);
  EXPECT_FALSE(exported->HasWarning("font-substituted"));
  int status = 0;
  // The pdffonts output comes back as text, and a zero status shows that the tool could read the
  // PDF.
  std::string fonts = RunOnFile(exported->target.Bytes(0), ".pdf", "pdffonts {}", status);
  ASSERT_EQ(status, 0);
  // The trailing space matches only the regular face, so this check cannot be met by
  // LiberationSans-Bold, which the check after the next one looks for.
  EXPECT_NE(fonts.find("LiberationSans "), std::string::npos) << fonts;
  EXPECT_NE(fonts.find("LiberationMono"), std::string::npos) << fonts;
  EXPECT_NE(fonts.find("LiberationSans-Bold"), std::string::npos) << fonts;
  // A Type 3 font would mean the glyphs were drawn as PDF procedures instead of being embedded as
  // font outlines.
  EXPECT_EQ(fonts.find("Type 3"), std::string::npos) << fonts;
  std::istringstream lines(fonts);
  std::string line;
  // The first two lines of pdffonts output are the column header and its dashed rule, not fonts.
  std::getline(lines, line);
  std::getline(lines, line);
  int rows = 0;
  while (std::getline(lines, line)) {
    ++rows;
    // In a pdffonts row the emb, sub and uni columns stand side by side, so "yes yes yes" means
    // embedded, subset and mapped to Unicode.
    EXPECT_NE(line.find("yes yes yes"), std::string::npos) << "embedded, subset, unicode: " << line;
  }
  // One font per object, three objects and three faces, so a fourth row would mean a font that
  // none of the objects asked for.
  EXPECT_EQ(rows, 3);
}

TEST(ExportText, TheFamiliesWithMetricStandInsDrawWithoutASubstitutionWarning) {
  const std::vector<std::pair<std::string, std::string>> families = {
      {"Helvetica", "LiberationSans"}, {"Arial", "LiberationSans"},      {"Times", "LiberationSerif"},
      {"Times New Roman", "LiberationSerif"}, {"Courier", "LiberationMono"}, {"Courier New", "LiberationMono"}};
  for (const auto& [family, embedded] : families) {
    // The family name is spliced inside the JSON quotes, so names with spaces, such as "Times New
    // Roman", reach the exporter whole.
    auto exported = Export({Page({Text("f", 5, 5, 80, 6, "text", R"(,"fuente":")" + family + "\"")})}, Pdf());
    ASSERT_TRUE(exported->result.ok) << family;
    EXPECT_FALSE(exported->HasWarning("font-substituted")) << family;
    int status = 0;
    std::string fonts = RunOnFile(exported->target.Bytes(0), ".pdf", "pdffonts {}", status);
    EXPECT_NE(fonts.find(embedded), std::string::npos) << family << "\n" << fonts;
  }
}

TEST(ExportText, UnknownFontWarnsOncePerFamilyAndMissingGlyphsAreCounted) {
  auto exported = Export({Page({Text("u1", 5, 5, 80, 6, "uno", R"(,"fuente":"Nonexistent Grotesk")"),
                                Text("u2", 5, 15, 80, 6, "dos", R"(,"fuente":"Nonexistent Grotesk")"),
                                Text("g", 5, 25, 80, 6, "sin \xf4\x8f\xbf\xbd glifo")})},
                         Pdf());
  int substitutions = 0;
  // Each comparison adds 0 or 1, which counts the font-substituted warnings across all objects.
  for (const out::ExportWarning& w : exported->result.warnings) substitutions += w.code == "font-substituted";
  // u1 and u2 share the unknown family, yet only one warning is raised, and it names the first
  // object, u1.
  EXPECT_EQ(substitutions, 1);
  EXPECT_TRUE(exported->HasWarning("font-substituted", "u1"));
  // The default font has no glyph for the escaped sequence in g's text, and that is reported
  // against g, not as a failed export.
  EXPECT_TRUE(exported->HasWarning("glyph-missing", "g"));
  std::vector<Word> words = PdfWords(exported->target.Bytes(0));
  ASSERT_GE(words.size(), 2u);
  // Text in a substituted font is still drawn: the first word in the PDF is u1's "uno".
  EXPECT_EQ(words[0].text, "uno");
}

TEST(ExportText, TooWideTextIsCondensedThenClippedAndNeverLeavesItsBox) {
  const std::string capitals = "BARCELONA VALENCIA SEVILLA";
  const std::string wide = "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW";
  // 26 capitals at 0.52 em fit the engine's line; at 0.60 em they are condensed, not clipped.
  const double capitalsWidth = 26 * 9 * TextLines::kMmPorPunto * TextLines::kFactorAnchoCaracter + 0.5;
  auto exported = Export({Page({Text("caps", 5, 5, capitalsWidth, 5, capitals),
                                Text("ws", 5, 15, 40, 5, wide, R"(,"modoAjusteTexto":"truncate")"),
                                Text("shrunk", 5, 25, 40, 5, wide, R"(,"modoAjusteTexto":"shrink")")})},
                         Pdf());
  // caps uses the default fit mode, ws truncates and shrunk shrinks, so only ws should be reported
  // as clipped.
  EXPECT_FALSE(exported->HasWarning("text-clipped", "caps"));
  EXPECT_TRUE(exported->HasWarning("text-clipped", "ws"));
  EXPECT_FALSE(exported->HasWarning("text-clipped", "shrunk"));
  for (const out::ExportWarning& w : exported->result.warnings) {
    if (w.code == "text-clipped") {
      // Every text-clipped warning, whichever object it names, must mark its content as lost.
      EXPECT_TRUE(w.contentLost);
    }
  }
  std::vector<Word> words = PdfWords(exported->target.Bytes(0));
  std::vector<Word> caps = WordsIn(words, 5, 5, capitalsWidth, 5);
  // All three capital words are centred in the box, and the last one ends inside it, so the line
  // was condensed and did not spill over.
  ASSERT_EQ(caps.size(), 3u);
  EXPECT_LE(caps[2].xMax, 5 + capitalsWidth + kTolerance);

  // Clipped glyphs still exist in the PDF, but no ink leaves the box: check the pixels.
  auto png = Export({Page({Text("ws", 5, 15, 40, 5, wide, R"(,"modoAjusteTexto":"truncate")")})}, Png(150));
  Image image = ReadPng(png->target.Bytes(1));
  for (int y = 0; y < image.height; ++y) {
    // The first column is 45.2 mm at 150 pixels per 25.4 mm, 45.2 / 25.4 × 150 ≈ 266.9, cut to
    // 266; the box ends at 5 + 40 = 45 mm, so every pixel right of it, on every row, must be
    // light.
    for (int x = static_cast<int>(45.2 / 25.4 * 150); x < image.width; ++x) ASSERT_FALSE(image.Dark(x, y)) << x << "," << y;
  }
}

TEST(ExportText, AdversarialCorpusFitsOrIsClippedAsPredicted) {
  struct Case {
    std::string id, text, extra;
    bool clipped;
  };
  const std::vector<Case> corpus = {
      {"capitals", "MAYUSCULAS ANCHAS", "", false},
      {"digits", "0123456789 0123456789", "", false},
      {"mono", "Courier monospace", R"(,"fuente":"Courier New")", false},
      {"unknown", "Fuente desconocida", R"(,"fuente":"Zapfino Nowhere","familiaPitchFuente":18)", false},
      {"bold", "NEGRITA EN MAYUSCULAS", R"(,"negrita":true)", false},
      {"arabic", "\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7 \xd8\xa8\xd9\x83", "", false},
      {"hebrew", "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d \xd7\xa2\xd7\x95\xd7\x9c\xd7\x9d", "", false},
      {"combining", "Cafe\xcc\x81 nin\xcc\x83o", "", false},
      {"rotated", "Texto girado", R"(,"rotacion":90)", false},
      {"narrow", "WWWWWWWWWWWWWWWWWWWW", R"(,"modoAjusteTexto":"truncate")", true},
  };
  std::vector<Value> objects;
  double y = 3;
  for (const Case& c : corpus) {
    bool rotated = c.id == "rotated";
    // A rotated box is 6 wide and 40 tall, the clipped case gets a narrow box 20 wide, and every
    // other case gets a box 90 wide and 5 tall.
    objects.push_back(Text(c.id, 5, y, rotated ? 6 : (c.clipped ? 20 : 90), rotated ? 40 : 5, c.text, c.extra));
    // Each 5 mm box advances 6 and the rotated one 42, so y ends at 3 + 9 × 6 + 42 = 99, and the
    // page is 104 tall.
    y += rotated ? 42 : 6;
  }
  auto exported = Export({Page(objects)}, Pdf(), 100, y + 5);
  ASSERT_TRUE(exported->result.ok);
  // Each case's flag must match in both directions: clipped cases must warn and all the others
  // must not.
  for (const Case& c : corpus) EXPECT_EQ(exported->HasWarning("text-clipped", c.id), c.clipped) << c.id;
  EXPECT_TRUE(exported->HasWarning("font-substituted", "unknown"));
  int status = 0;
  std::string text = RunOnFile(exported->target.Bytes(0), ".pdf", "pdftotext {} -", status);
  // Only the Latin-script cases are searched in the extracted text; the other scripts and the
  // combining marks are checked only for clipping.
  for (const char* needle : {"MAYUSCULAS", "0123456789", "Courier", "desconocida", "NEGRITA", "girado"}) {
    EXPECT_NE(text.find(needle), std::string::npos) << needle;
  }
}

TEST(ExportText, FragmentsKeepTheirLinesAndVerticalAlignmentPlacesTheBlock) {
  // The newline splits the text into two pieces with one finalesParrafo flag each, and LinesOf
  // keeps each piece as a line already laid out, so the long first piece is not rewrapped at width
  // 20.
  Value fragment = Text("frag", 5, 5, 20, 20, "una linea muy larga que no se parte\nsegunda",
                        R"(,"finalesParrafo":[false,true])");
  out::ExportWarnings warnings;
  out::RenderObjectReader reader(fragment, 1, warnings);
  std::vector<TextLines::Line> lines = out::TextPainter::LinesOf(reader, 20);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].texto, "una linea muy larga que no se parte");
  EXPECT_FALSE(lines[0].finParrafo);

  // Wrapped lines are the engine's: the same as TextLines over the inner width.
  Value wrapped = Text("w", 0, 0, 30, 20, "Calle del Rio 6 41001 SEVILLA ESPANA", R"(,"paddingIzquierdo":2,"paddingDerecho":3)");
  out::RenderObjectReader wrappedReader(wrapped, 1, warnings);
  std::vector<TextLines::Line> expected = TextLines::Lines("Calle del Rio 6 41001 SEVILLA ESPANA", 25, 9, true);
  std::vector<TextLines::Line> got = out::TextPainter::LinesOf(wrappedReader, 25);
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].texto, expected[i].texto);

  auto exported = Export({Page({Text("bottom", 5, 5, 60, 30, "abajo", R"(,"alineacionVertical":"bottom")"),
                                Text("top", 70, 5, 25, 30, "arriba")})},
                         Pdf());
  std::vector<Word> words = PdfWords(exported->target.Bytes(0));
  ASSERT_EQ(words.size(), 2u);
  // The PDF's word order is not relied on here, so each word is picked out by its text.
  const Word& top = words[0].text == "arriba" ? words[0] : words[1];
  const Word& bottom = words[0].text == "abajo" ? words[0] : words[1];
  // The bottom box spans y 5 to 35, so bottom alignment must put the line's bottom within 1.5 of
  // 35.
  EXPECT_GT(bottom.yMax, 33.5);
  // Poppler places the descent by the font's bounding box, up to 0.03 em below the engine's line.
  EXPECT_LE(bottom.yMax, 35 + 0.03 * 9 * TextLines::kMmPorPunto);
  // The top box also starts at y 5; one 9 pt line ends near 5 + 3.175 ≈ 8.2, under 9.
  EXPECT_LT(top.yMax, 9);
}

TEST(ExportText, FormattedRunsRichTextAndRunsThatDoNotSpellTheText) {
  // The runs "normal " and "negrita" spell the text exactly, so no text-runs warning is expected
  // for f.
  Value formatted = Text("f", 5, 5, 90, 6, "normal negrita", R"(,"tipo":"texto_formateado","runs":[
      {"cText":"normal "},{"cText":"negrita","lFontBold":true}])");
  // The single run "distinto" does not spell "otro texto", so m must raise text-runs.
  Value mismatched = Text("m", 5, 15, 90, 6, "otro texto", R"(,"tipo":"texto_formateado","runs":[{"cText":"distinto"}])");
  // The rich text gives only plainContent, whose words must all land in order inside the box 5..45
  // by 25..45.
  Value rich = Obj(R"({"tipo":"texto_enriquecido","id":"rt","x":5,"y":25,"ancho":40,"alto":20,
      "plainContent":"Texto enriquecido que Pango parte en lineas","hasVisibleContent":true,"overflow":"hidden"})");
  auto exported = Export({Page({formatted, mismatched, rich})}, Pdf());
  EXPECT_TRUE(exported->HasWarning("text-runs", "m"));
  EXPECT_FALSE(exported->HasWarning("text-runs", "f"));
  int status = 0;
  std::string fonts = RunOnFile(exported->target.Bytes(0), ".pdf", "pdffonts {}", status);
  // The bold run must be drawn in the embedded bold face and not in a synthesised one.
  EXPECT_NE(fonts.find("LiberationSans-Bold"), std::string::npos) << fonts;
  std::vector<Word> words = PdfWords(exported->target.Bytes(0));
  std::vector<std::string> richWords;
  for (const Word& word : WordsIn(words, 5, 25, 40, 20)) {
    richWords.push_back(word.text);
    EXPECT_LE(word.xMax, 45 + kTolerance) << word.text;
  }
  EXPECT_EQ(richWords, SplitWords("Texto enriquecido que Pango parte en lineas"));
}

TEST(ExportText, CrosstabDrawsLabelsAndSumsInItsGrid) {
  Value crosstab = Obj(R"({"tipo":"crosstab","id":"ct","x":5,"y":5,"ancho":90,"alto":30,
      "filas":{"n":"Norte","s":"Sur"},"columnas":{"2025":"2025","2026":"2026"},
      "celdas":{"n":{"2025":10,"2026":12.5},"s":{"2026":7}}})");
  auto exported = Export({Page({crosstab})}, Pdf());
  // A crosstab with a cell left out must still export without any warning.
  EXPECT_TRUE(exported->result.warnings.empty());
  std::vector<Word> words = PdfWords(exported->target.Bytes(0));
  // Grid order: by row, then left to right.
  std::stable_sort(words.begin(), words.end(), [](const Word& a, const Word& b) {
    return std::lround(a.yMax) != std::lround(b.yMax) ? a.yMax < b.yMax : a.xMin < b.xMin;
  });
  std::vector<std::string> texts;
  for (const Word& word : words) {
    texts.push_back(word.text);
    EXPECT_GE(word.xMin, 5 - kTolerance);
    EXPECT_LE(word.xMax, 95 + kTolerance);
  }
  // Row s has no 2025 cell, so its row holds only "Sur" and "7": an empty cell draws nothing.
  EXPECT_EQ(texts, (std::vector<std::string>{"2025", "2026", "Norte", "10", "12.5", "Sur", "7"}));
}

TEST(ExportText, RichTextHtmlKeepsItsStylesAndLineBreaks) {
  Value rich = Obj(R"({"tipo":"texto_enriquecido","id":"html","x":5,"y":5,"ancho":80,"alto":30,
      "contentFormat":"html","content":"<p>Hola <b>negrita</b> y <i>cursiva</i></p><p>segunda<br>tercera <span style=\"color: #ff0000\">roja</span></p>",
      "plainContent":"Hola negrita y cursiva segunda tercera roja","hasVisibleContent":true,"overflow":"hidden"})");
  auto exported = Export({Page({rich})}, Pdf());
  EXPECT_TRUE(exported->result.warnings.empty());
  int status = 0;
  std::string fonts = RunOnFile(exported->target.Bytes(0), ".pdf", "pdffonts {}", status);
  EXPECT_NE(fonts.find("LiberationSans-Bold"), std::string::npos) << fonts;
  EXPECT_NE(fonts.find("LiberationSans-Italic"), std::string::npos) << fonts;
  std::vector<Word> words = PdfWords(exported->target.Bytes(0));
  std::vector<std::string> texts;
  std::set<long> lines;
  for (const Word& word : words) {
    texts.push_back(word.text);
    // Bottoms rounded to tenths group the words by line, so the styled words of one line count
    // once.
    lines.insert(std::lround(word.yMax * 10));
  }
  EXPECT_EQ(texts, SplitWords("Hola negrita y cursiva segunda tercera roja"));
  // The first paragraph, the text before the br and the text after it make three lines; the bold,
  // italic and colour spans start none.
  EXPECT_EQ(lines.size(), 3u) << "a paragraph and a line break start new lines";
}

TEST(ExportText, InvalidUtf8IsDrawnWithEveryValidWordAroundIt) {
  // Bytes that are no UTF-8 (a stray continuation byte, a truncated sequence, a NUL) become '?',
  // one for one, so the words after them are still drawn and runs keep their offsets.
  Value text = Text("roto", 3, 5, 90, 6, "placeholder");
  // The text is set after construction, and the NUL is built with std::string(1, '\0'), because a
  // string literal would stop at that byte.
  text.Set("texto", Value(std::string("Alfa \xff\xfe Beta \xe2\x82 Gamma ") + std::string(1, '\0') + " Delta"));
  auto exported = Export({Page({text})}, Pdf(), 100, 20);
  ASSERT_TRUE(exported->result.ok);
  std::string drawn;
  for (const Word& word : PdfWords(exported->target.Bytes(0))) drawn += word.text + " ";
  // Only the valid words are looked for; the characters that stand in for the bad bytes are not
  // checked.
  for (const char* expected : {"Alfa", "Beta", "Gamma", "Delta"}) EXPECT_NE(drawn.find(expected), std::string::npos) << drawn;
}
