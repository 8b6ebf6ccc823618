// Bad input draws what it can and warns with a stable code naming the page and the object; only
// output failures fail an export. Images decode from their data URI; the same output twice gives
// the same bytes.
#include <gtest/gtest.h>
#include <gif_lib.h>
#include <turbojpeg.h>
#include <webp/encode.h>

#include <cmath>
#include <limits>

#include "ExportTestSupport.h"

using namespace nv;
using namespace nv::exporttest;

namespace {

// Scans every warning of the export in order and returns the first whose code and object id both
// match, or null when none does. The pointer aims into `exported.result.warnings`, so it is only
// valid while `exported` is alive and unchanged.
const out::ExportWarning* Find(const Exported& exported, std::string_view code, std::string_view id) {
  for (const out::ExportWarning& w : exported.result.warnings) {
    if (w.code == code && w.id == id) return &w;
  }
  return nullptr;
}

// A target whose files cannot be opened.
class FailingTarget : public out::OutputTarget {
 public:
  // Opening always fails: it returns no stream and puts the path into `error`. The last test
  // expects `Exporter::Finish` to report this text in `ExportResult::error`.
  std::ostream* Open(int64_t, std::string& error) override {
    error = "/no/such/dir/out.pdf: cannot be written";
    return nullptr;
  }
  // Closing reports success, so the only failure the export can meet is the refused open.
  bool Close(int64_t, std::string&) override { return true; }
};

// The page is 10 x 10 mm at 25.4 dpi, which is one pixel per millimetre. The result is a 10 x 10
// pixel PNG in one colour. PNG output indexes its files from 1 per page, so `Bytes(1)` is the only
// page.
std::string SolidPngDataUri(const std::string& color) {
  auto exported = Export({Page({Obj(R"({"tipo":"rectangulo","id":"r","x":0,"y":0,"ancho":10,"alto":10,"colorFondo":")" +
                                    color + "\"}")})},
                         Png(25.4), 10, 10);
  return "data:image/png;base64," + Base64Encode(exported->target.Bytes(1));
}

std::string SolidJpegDataUri() {
  // 16 x 16 pixels, three bytes each, every pixel pure blue (0, 0, 255).
  std::vector<unsigned char> rgb(16 * 16 * 3);
  for (size_t i = 0; i < rgb.size(); i += 3) {
    rgb[i] = 0;
    rgb[i + 1] = 0;
    rgb[i + 2] = 255;
  }
  tjhandle handle = tjInitCompress();
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  // A pitch of 0 lets TurboJPEG take the row length as width times pixel size. 4:4:4 sampling at
  // quality 95 keeps the blue close enough for the colour checks later.
  tjCompress2(handle, rgb.data(), 16, 0, 16, TJPF_RGB, &jpeg, &size, TJSAMP_444, 95, 0);
  std::string bytes(reinterpret_cast<char*>(jpeg), size);
  // TurboJPEG allocated the buffer, so it is copied into `bytes` before `tjFree` releases it.
  tjFree(jpeg);
  tjDestroy(handle);
  return "data:image/jpeg;base64," + Base64Encode(bytes);
}

// A 4 x 4 GIF: green, with its top-left pixel the transparent colour.
std::string GreenGifDataUri() {
  std::string bytes;
  // giflib calls this with the `UserData` given to `EGifOpen`, here `&bytes`, so every encoded
  // chunk lands in the returned string. Returning `length` tells giflib the whole chunk was taken.
  auto write = [](GifFileType* gif, const GifByteType* data, int length) {
    static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
    return length;
  };
  int error = 0;
  GifFileType* gif = EGifOpen(&bytes, write, &error);
  // Index 0 is green and index 1 is white. The control block below makes index 1 transparent, so
  // the white never shows.
  GifColorType colors[2] = {{0, 255, 0}, {255, 255, 255}};
  ColorMapObject* map = GifMakeMapObject(2, colors);
  // The file is written as GIF89, the version that carries the graphics control extension.
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, 4, 4, 1, 0, map);
  GraphicsControlBlock control{};
  control.TransparentColor = 1;
  GifByteType extension[4];
  EGifGCBToExtension(&control, extension);
  EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension);
  // The frame covers the whole 4 x 4 screen, is not interlaced, and uses the global colour map.
  EGifPutImageDesc(gif, 0, 0, 4, 4, false, nullptr);
  for (int y = 0; y < 4; ++y) {
    // Only row 0 starts with index 1. That makes pixel (0, 0) the single transparent one and every
    // other pixel green.
    GifPixelType line[4] = {static_cast<GifPixelType>(y == 0 ? 1 : 0), 0, 0, 0};
    EGifPutLine(gif, line, 4);
  }
  EGifCloseFile(gif, &error);
  // The map passed to `EGifPutScreenDesc` is freed here by the caller once the file is closed.
  GifFreeMapObject(map);
  return "data:image/gif;base64," + Base64Encode(bytes);
}

std::string MagentaWebpDataUri() {
  std::vector<uint8_t> rgb(8 * 8 * 3);
  for (size_t i = 0; i < rgb.size(); i += 3) {
    rgb[i] = 255;
    rgb[i + 1] = 0;
    rgb[i + 2] = 255;
  }
  uint8_t* out = nullptr;
  // The stride is 8 pixels times 3 bytes. The returned buffer is freed with `WebPFree` after it is
  // copied.
  size_t size = WebPEncodeLosslessRGB(rgb.data(), 8, 8, 8 * 3, &out);
  std::string bytes(reinterpret_cast<char*>(out), size);
  WebPFree(out);
  return "data:image/webp;base64," + Base64Encode(bytes);
}

// Each image box is 20 x 10 mm at y = 5 with its left edge at `x`. `extra` is pasted just before
// the closing brace, so it must start with a comma, as in `,"ajuste":"cover"`.
Value ImageObject(const std::string& id, double x, const std::string& uri, const std::string& mime,
            const std::string& extra = "") {
  return Obj(R"({"tipo":"imagen","id":")" + id + R"(","x":)" + std::to_string(x) +
             R"(,"y":5,"ancho":20,"alto":10,"dataUri":")" + uri + R"(","mime":")" + mime + R"(","error":"")" +
             extra + "}");
}

}  // namespace

TEST(ExportRobustness, MalformedObjectsWarnWithStableCodesAndTheRestIsDrawn) {
  Value nanBox = Obj(R"({"tipo":"rectangulo","id":"nan","y":5,"ancho":5,"alto":5,"colorFondo":"#000000"})");
  // NaN cannot be written in JSON, so the x coordinate is set after parsing.
  nanBox.Set("x", Value::Dbl(std::numeric_limits<double>::quiet_NaN(), 1));
  std::vector<Value> objects = {
      Obj(R"({"tipo":"rectangulo"})"),
      Obj(R"({"tipo":"rectangulo","id":"letters","x":"abc","y":5,"ancho":5,"alto":5})"),
      nanBox,
      Obj(R"({"tipo":"rectangulo","id":"huge","x":0,"y":0,"ancho":1000000,"alto":5,"colorFondo":"#000000"})"),
      Obj(R"({"tipo":"rectangulo","id":"color","x":0,"y":0,"ancho":5,"alto":5,"colorFondo":"#zzzzzz"})"),
      Obj(R"({"tipo":"texto","id":"tcolor","x":0,"y":10,"ancho":50,"alto":5,"texto":"negro","color":"azulado"})"),
      ImageObject("uri", 0, "data:image/png;base64,!!!!", "image/png"),
      ImageObject("svg", 0, "data:image/svg+xml;base64,PHN2Zy8+", "image/svg+xml"),
      Obj(R"({"tipo":"hologram","id":"what","x":0,"y":0,"ancho":5,"alto":5})"),
      Obj(R"({"tipo":"crosstab","id":"ct","x":0,"y":0,"ancho":5,"alto":5})"),
      Obj(R"({"tipo":"linea","id":"dash","x":0,"y":30,"ancho":50,"alto":2,"estilo":"wavy"})"),
      Obj(R"({"tipo":"rectangulo","id":"fill","x":60,"y":30,"ancho":10,"alto":10,"colorFondo":"#00ff00","estiloRelleno":"hatch"})"),
      Value("not an object"),
      Obj(R"({"tipo":"rectangulo","id":"good","x":80,"y":40,"ancho":10,"alto":10,"colorFondo":"#ff0000"})"),
  };
  // Page 1 is empty, so every warning below must name page 2, both in its `page` field and as
  // "pagina 2" in its message.
  auto exported = Export({Page({}), Page(objects)}, Png(100));
  ASSERT_TRUE(exported->result.ok);
  struct Expected {
    std::string code, id;
    bool contentLost;
  };
  // Each row is the code, the object id, and whether the object's content is lost. The last row
  // has an empty id because the page entry is a bare string. Its message must still contain the
  // quoted empty id.
  for (const Expected& e : std::vector<Expected>{{"bad-number", "letters", false},
                                                  {"bad-box", "nan", true},
                                                  {"bad-box", "huge", true},
                                                  {"bad-color", "color", false},
                                                  {"bad-color", "tcolor", false},
                                                  {"image-missing", "uri", true},
                                                  {"image-unsupported", "svg", false},
                                                  {"unknown-kind", "what", true},
                                                  {"chart-data", "ct", false},
                                                  {"line-style", "dash", false},
                                                  {"fill-style", "fill", false},
                                                  {"bad-object", "", true}}) {
    const out::ExportWarning* warning = Find(*exported, e.code, e.id);
    ASSERT_NE(warning, nullptr) << e.code << " " << e.id;
    EXPECT_EQ(warning->page, 2) << e.code;
    EXPECT_EQ(warning->contentLost, e.contentLost) << e.code;
    EXPECT_NE(warning->message.find("pagina 2"), std::string::npos) << warning->message;
    EXPECT_NE(warning->message.find("'" + e.id + "'"), std::string::npos) << warning->message;
  }
  // The "good" rectangle spans 80-90 mm by 40-50 mm. At 100 dpi its centre (85, 45) must be pure
  // red, which shows that drawing went on after all the bad objects.
  exporttest::Image image = ReadPng(exported->target.Bytes(2));
  EXPECT_EQ(image.AtMm(85, 45, 100)[0], 255);
  EXPECT_EQ(image.AtMm(85, 45, 100)[1], 0);
  // The "fill" rectangle spans 60-70 by 30-40 mm in #00ff00, so its centre has a red channel near
  // 0.
  EXPECT_LT(image.AtMm(65, 35, 100)[0], 10) << "an unknown fill style still draws solid";
}

namespace {

// Bytes whose headers claim sizes far past the pixel budget, as an attacker writes them.
std::string Uri(const std::string& mime, const std::string& bytes) { return "data:" + mime + ";base64," + Base64Encode(bytes); }

// Writes the low byte first (little-endian). For example, 32767 becomes 0xFF then 0x7F.
std::string Le16(int value) { return {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)}; }

// A GIF whose logical screen or first image is width x height, with a two-colour table.
std::string GifClaiming(int screenWidth, int screenHeight, int imageWidth, int imageHeight) {
  // The screen size is set by the first two arguments and the first image's size by the last two.
  // This lets one test claim a huge screen and another a huge frame.
  std::string bytes = "GIF89a" + Le16(screenWidth) + Le16(screenHeight) + std::string("\x80\0\0", 3);
  bytes += std::string("\0\0\0\xff\xff\xff", 6);
  bytes += "," + Le16(0) + Le16(0) + Le16(imageWidth) + Le16(imageHeight) + std::string("\0\x02\x02\x44\x01\0;", 7);
  return bytes;
}

// A 30-byte animated WebP whose canvas is 16384 x 16384.
std::string WebpClaimingHugeCanvas() {
  std::string bytes = "RIFF" + std::string("\x16\0\0\0", 4) + "WEBPVP8X" + std::string("\x0a\0\0\0", 4);
  bytes += std::string("\x02\0\0\0", 4) + std::string("\xff\x3f\0", 3) + std::string("\xff\x3f\0", 3);
  return bytes;
}

// A real image's bytes with its size fields claiming 30000 x 30000: big-endian 16-bit height and
// width at offset (JPEG's SOF0), or 32-bit width and height (PNG's IHDR).
std::string JpegClaimingHugeSize(std::string bytes, size_t offset) {
  // Four bytes hold height then width, each big-endian 16-bit 0x7530 = 30000. `bytes` is taken by
  // value, so the caller's image is untouched.
  return bytes.replace(offset, 4, std::string("\x75\x30\x75\x30", 4));
}

std::string PngClaimingHugeSize(std::string bytes) {
  // Offset 16 is past the 8-byte PNG signature, the 4-byte chunk length and "IHDR". The two 32-bit
  // fields that follow are width and height.
  return bytes.replace(16, 8, std::string("\0\0\x75\x30\0\0\x75\x30", 8));
}

}  // namespace

TEST(ExportRobustness, ImagesClaimingMorePixelsThanTheBudgetAreRefusedBeforeAllocating) {
  // Once a 35-byte GIF took 4.2 GB and wrote through a null surface; a 30-byte WebP took 2.1 GB.
  std::string jpeg = Base64Decode(SolidJpegDataUri().substr(std::string("data:image/jpeg;base64,").size()));
  // 0xFFC0 is the JPEG SOF0 marker. Height starts 5 bytes after it: 2 bytes of marker, 2 of
  // length, 1 of precision.
  const size_t sof = jpeg.find("\xff\xc0");
  ASSERT_NE(sof, std::string::npos);
  std::string png = Base64Decode(SolidPngDataUri("#ff0000").substr(std::string("data:image/png;base64,").size()));
  // Each forged image claims about 900 million (30000²) to 1.07 billion (32767²) pixels. The real
  // 4 x 4 GIF is added so the test can check that only the forged ones are refused.
  auto exported = Export({Page({ImageObject("gifscreen", 0, Uri("image/gif", GifClaiming(32767, 32767, 1, 1)), "image/gif"),
                                ImageObject("gifframe", 0, Uri("image/gif", GifClaiming(1, 1, 32767, 32767)), "image/gif"),
                                ImageObject("webp", 0, Uri("image/webp", WebpClaimingHugeCanvas()), "image/webp"),
                                ImageObject("jpeg", 0, Uri("image/jpeg", JpegClaimingHugeSize(jpeg, sof + 5)), "image/jpeg"),
                                ImageObject("png", 0, Uri("image/png", PngClaimingHugeSize(png)), "image/png"),
                                ImageObject("small", 0, GreenGifDataUri(), "image/gif")})},
                         Pdf());
  ASSERT_TRUE(exported->result.ok);
  // Every forged image must carry "image-too-large" with its content lost, yet the export as a
  // whole still succeeds.
  for (const char* id : {"gifscreen", "gifframe", "webp", "jpeg", "png"}) {
    const out::ExportWarning* warning = Find(*exported, "image-too-large", id);
    ASSERT_NE(warning, nullptr) << id;
    EXPECT_TRUE(warning->contentLost) << id;
  }
  // The small GIF gets neither a size warning nor a missing-image warning, so it was decoded and
  // drawn.
  EXPECT_EQ(Find(*exported, "image-too-large", "small"), nullptr);
  EXPECT_EQ(Find(*exported, "image-missing", "small"), nullptr);

  // The budget is an option: a 4 x 4 image passes 16 pixels and not 15.
  out::ExportOptions tight = Png(100);
  tight.maxImagePixels = 15;
  auto refused = Export({Page({ImageObject("small", 0, GreenGifDataUri(), "image/gif")})}, tight);
  EXPECT_NE(Find(*refused, "image-too-large", "small"), nullptr);
  tight.maxImagePixels = 16;
  auto drawn = Export({Page({ImageObject("small", 0, GreenGifDataUri(), "image/gif")})}, tight);
  EXPECT_EQ(Find(*drawn, "image-too-large", "small"), nullptr);
}

TEST(ExportRobustness, PngPagePastThePixelBudgetIsCutWithAWarning) {
  // An 84 m page at 300 dpi once ran for 46 s; a 100 m one failed and left an empty file.
  out::ExportOptions options = Png(100);
  options.maxPagePixels = 100'000;
  auto exported = Export({Page({Obj(R"({"tipo":"rectangulo","id":"r","x":0,"y":0,"ancho":10,"alto":10,"colorFondo":"#ff0000"})")})},
                         options, 100, 84000);
  ASSERT_TRUE(exported->result.ok) << exported->result.error;
  const out::ExportWarning* cut = Find(*exported, "png-page-cut", "");
  ASSERT_NE(cut, nullptr);
  EXPECT_TRUE(cut->contentLost);
  EXPECT_NE(cut->message.find("394 x 330709 pixels, cut to 253 rows"), std::string::npos) << cut->message;
  exporttest::Image image = ReadPng(exported->target.Bytes(1));
  EXPECT_EQ(image.width, 394);
  EXPECT_EQ(image.height, 253);
  // The red 10 x 10 mm rectangle at the top survives the cut.
  EXPECT_GT(image.AtMm(5, 5, 100)[0], 240);
  // Within the budget nothing is cut.
  auto whole = Export({Page({})}, options, 100, 60);
  EXPECT_EQ(Find(*whole, "png-page-cut", ""), nullptr);
}

TEST(ExportRobustness, ChartsDrawOnlyThePointsAndCellsTheirBoxCanShow) {
  // A chart of 1,000,000 points once took 1.5 GB to draw bars 0.0001 mm wide; a crosstab of a
  // thousand rows and columns drew every cell.
  Value points = Value::NewArray();
  // 50000 points with values 0 to 6. That is far more than a 50 mm box can show at 100 dpi.
  for (int i = 0; i < 50'000; ++i) {
    Value point = Value::NewHash();
    point.Set("label", Value("p" + std::to_string(i)));
    point.Set("value", Value::Int(i % 7));
    points.Append(point);
  }
  Value chart = Obj(R"({"tipo":"grafico_barras","id":"bars","x":0,"y":0,"ancho":50,"alto":40})");
  chart.Set("puntos", points);
  Value rows = Value::NewHash(), columns = Value::NewHash(), cells = Value::NewHash();
  // 1000 row labels and 1000 column labels, but only cell (r0, c0) has a value. The cut depends on
  // the label counts, not on how many cells are filled.
  for (int i = 0; i < 1000; ++i) {
    rows.Set("r" + std::to_string(i), Value("fila " + std::to_string(i)));
    columns.Set("c" + std::to_string(i), Value("col " + std::to_string(i)));
  }
  Value rowCells = Value::NewHash();
  rowCells.Set("c0", Value::Int(5));
  cells.Set("r0", rowCells);
  Value crosstab = Obj(R"({"tipo":"crosstab","id":"ct","x":50,"y":0,"ancho":40,"alto":30})");
  crosstab.Set("filas", rows);
  crosstab.Set("columnas", columns);
  crosstab.Set("celdas", cells);

  auto exported = Export({Page({chart, crosstab})}, Png(100));
  ASSERT_TRUE(exported->result.ok);
  const out::ExportWarning* cutPoints = Find(*exported, "chart-points-cut", "bars");
  ASSERT_NE(cutPoints, nullptr);
  // A 50 mm box at 100 dpi is 50 / 25.4 × 100 ≈ 196 pixel columns, which the message gives as the
  // point limit.
  EXPECT_NE(cutPoints->message.find("50000 > 196"), std::string::npos) << cutPoints->message;
  const out::ExportWarning* cutCells = Find(*exported, "chart-cells-cut", "ct");
  ASSERT_NE(cutCells, nullptr);
  // The crosstab box is 40 x 30 mm, about 157 x 118 pixels at 100 dpi. The test pins the cut to 29
  // rows by 39 columns.
  EXPECT_NE(cutCells->message.find("1000 x 1000 -> 29 x 39"), std::string::npos) << cutCells->message;
  // PDF has no dots of its own: points are held to 600 dpi.
  auto pdf = Export({Page({chart})}, Pdf());
  // At 600 dpi a 50 mm box is about 1181 dots, still far under 50000 points, so PDF cuts the chart
  // as well.
  EXPECT_NE(Find(*pdf, "chart-points-cut", "bars"), nullptr);
}

TEST(ExportRobustness, RichTextFarLongerThanItsBoxIsCutBeforeLayout) {
  // One word of 300 KB once took minutes to break into lines.
  Value rich = Obj(R"({"tipo":"texto_enriquecido","id":"long","x":5,"y":5,"ancho":50,"alto":10,
      "hasVisibleContent":true,"overflow":"hidden"})");
  // 300006 characters in one unbroken word, set after parsing so the JSON text stays short.
  rich.Set("plainContent", Value("inicio" + std::string(300'000, 'x')));
  Value fits = Obj(R"({"tipo":"texto_enriquecido","id":"short","x":5,"y":30,"ancho":50,"alto":10,
      "plainContent":"corto","hasVisibleContent":true,"overflow":"hidden"})");
  auto exported = Export({Page({rich, fits})}, Png(100));
  ASSERT_TRUE(exported->result.ok);
  const out::ExportWarning* clipped = Find(*exported, "text-clipped", "long");
  ASSERT_NE(clipped, nullptr);
  EXPECT_TRUE(clipped->contentLost);
  // Short text that fits its box must not be reported as clipped.
  EXPECT_EQ(Find(*exported, "text-clipped", "short"), nullptr);
  // The start of the text is drawn.
  exporttest::Image image = ReadPng(exported->target.Bytes(1));
  bool inked = false;
  // Steps across the first line of the "long" box in 0.25 mm steps at y = 7 and stops at the first
  // dark pixel. "inicio" should leave ink near the left edge.
  for (double x = 5.5; x < 20 && !inked; x += 0.25) inked = image.AtMm(x, 7, 100)[0] < 128;
  EXPECT_TRUE(inked);
}

TEST(ExportRobustness, PageProblemsAndOutputFailures) {
  // The page is a bare hash rather than one built by `Page`, and its size is infinite wide by -3
  // tall. Both problems become warnings, and the PDF is still written.
  auto exported = Export({Value::NewHash()}, Pdf(), std::numeric_limits<double>::infinity(), -3);
  EXPECT_TRUE(exported->result.ok);
  EXPECT_TRUE(exported->HasWarning("page-not-object"));
  EXPECT_TRUE(exported->HasWarning("page-size"));
  EXPECT_EQ(exported->target.Bytes(0).substr(0, 5), "%PDF-");

  FailingTarget failing;
  out::Exporter exporter(out::ExportOptions{}, failing);
  // Pages can only be added between `Begin` and `Finish`. The failure shows up as `ok` false from
  // `Finish`, not as an exception.
  exporter.Begin(100, 100, "fixed");
  exporter.AddPage(Page({}));
  out::ExportResult result = exporter.Finish();
  EXPECT_FALSE(result.ok);
  EXPECT_NE(result.error.find("/no/such/dir/out.pdf"), std::string::npos);
}

TEST(ExportRobustness, PngJpegGifAndWebpImagesAreDrawnAndOneImageIsWrittenOnce) {
  const std::string red = SolidPngDataUri("#ff0000");
  const std::string blue = SolidJpegDataUri();
  // With the default fit, the square red PNG in the 20 x 10 box at x = 5 takes 10 x 10 mm centred,
  // from x = 10 to 20. The blue JPEG sits from 35 to 45. "cover" fills 55 to 75. "sideways" is an
  // unknown fit and warns "image-fit" for "odd".
  auto exported = Export({Page({ImageObject("png", 5, red, "image/png"), ImageObject("jpg", 30, blue, "image/jpeg"),
                                ImageObject("cover", 55, red, "image/png", R"(,"ajuste":"cover")"),
                                ImageObject("odd", 80, red, "image/png", R"(,"ajuste":"sideways")")})},
                         Png(100));
  EXPECT_FALSE(exported->HasWarning("image-missing"));
  EXPECT_TRUE(exported->HasWarning("image-fit", "odd"));
  exporttest::Image image = ReadPng(exported->target.Bytes(1));
  // "contain": a square image in a 20 x 10 box is centred, 10 mm wide.
  EXPECT_GT(image.AtMm(15, 10, 100)[0], 240);
  EXPECT_LT(image.AtMm(15, 10, 100)[1], 15);
  // x = 6 mm is left of the contained image, so the white page shows with a high green channel.
  EXPECT_GT(image.AtMm(6, 10, 100)[1], 240) << "beside a contained image";
  EXPECT_GT(image.AtMm(40, 10, 100)[2], 230);
  EXPECT_LT(image.AtMm(40, 10, 100)[0], 25);
  EXPECT_GT(image.AtMm(56, 10, 100)[0], 240) << "cover fills the box";

  // "fill" stretches the 4 x 4 GIF over 20 x 10 mm, so each source pixel is 5 x 2.5 mm. The
  // transparent pixel (0, 0) covers x 5-10 and y 5-7.5 mm, and (6, 6) falls inside it. The WebP is
  // contained from x = 35 to 45.
  auto others = Export({Page({ImageObject("gif", 5, GreenGifDataUri(), "image/gif", R"(,"ajuste":"fill")"),
                              ImageObject("webp", 30, MagentaWebpDataUri(), "image/webp")})},
                      Png(100));
  // GIF and WebP decode cleanly, so no warning of any kind is allowed.
  EXPECT_TRUE(others->result.warnings.empty());
  exporttest::Image drawn = ReadPng(others->target.Bytes(1));
  EXPECT_GT(drawn.AtMm(20, 12, 100)[1], 240) << "gif";
  EXPECT_LT(drawn.AtMm(20, 12, 100)[0], 15) << "gif";
  EXPECT_GT(drawn.AtMm(6, 6, 100)[0], 240) << "the gif's transparent pixel shows the page";
  EXPECT_GT(drawn.AtMm(40, 10, 100)[0], 240) << "webp";
  EXPECT_LT(drawn.AtMm(40, 10, 100)[1], 15) << "webp";

  std::vector<Value> pages;
  // Twenty pages all use the same data URI.
  for (int i = 0; i < 20; ++i) pages.push_back(Page({ImageObject("logo", 5, red, "image/png")}));
  auto pdf = Export(pages, Pdf());
  const std::string bytes = pdf->target.Bytes(0);
  size_t images = 0;
  // Each search restarts one byte after the last hit, so each image XObject is counted once. One
  // hit means the PNG was written once and shared by all twenty pages.
  for (size_t at = bytes.find("/Subtype /Image"); at != std::string::npos; at = bytes.find("/Subtype /Image", at + 1)) ++images;
  EXPECT_EQ(images, 1u);
}

TEST(ExportRobustness, SameInputGivesSameBytes) {
  std::vector<Value> pages = {Page({Obj(R"({"tipo":"texto","id":"t","x":5,"y":5,"ancho":60,"alto":6,"texto":"Determinista","tamano":9})"),
                                    Obj(R"({"tipo":"elipse","id":"e","x":5,"y":15,"ancho":20,"alto":10,"colorFondo":"#123456"})")})};
  // `options` is a copy per loop pass, so setting `creationTime` does not change `Pdf()` or
  // `Png(150)`.
  for (out::ExportOptions options : {Pdf(), Png(150)}) {
    options.creationTime = 0;
    auto first = Export(pages, options);
    auto second = Export(pages, options);
    // PDF writes one file at index 0, while PNG writes one file per page starting at 1.
    int64_t index = options.format == out::Format::Pdf ? 0 : 1;
    ASSERT_FALSE(first->target.Bytes(index).empty());
    EXPECT_EQ(first->target.Bytes(index), second->target.Bytes(index));
  }
  out::ExportOptions dated = Pdf();
  dated.creationTime = 0;
  // A creation time of 0 is the Unix epoch, so the PDF date must read 1970-01-01 00:00:00.
  EXPECT_NE(Export(pages, dated)->target.Bytes(0).find("/CreationDate (19700101000000"), std::string::npos);
}
