/*
 * Draws pages of render objects through a Canvas, using a shared FontResolver and ImageDecoder
 * that live as long as the Exporter. Begin must come first: it sets the paper size and whether a
 * page's own "alto" may replace the height. AddPage settles each page's height, then hands Canvas
 * a callback that sorts the objects by zIndex and paints each one with the painter its "tipo"
 * picks. Every problem goes into warnings_. Finish collects the canvas status, the page count and
 * those warnings.
 */
#include "Exporter.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "Accessors.h"
#include "BarcodePainter.h"
#include "Canvas.h"
#include "ChartPainter.h"
#include "FontResolver.h"
#include "ImageDecoder.h"
#include "ImagePainter.h"
#include "ObjectFrame.h"
#include "RenderObjectReader.h"
#include "ShapePainter.h"
#include "TextPainter.h"

namespace nv::out {

namespace {

// Rejects NaN, infinities, zero, negatives and anything past the reader's largest side. For
// example, -5 and 0 both fail.
bool SaneSide(double mm) { return std::isfinite(mm) && mm > 0 && mm <= RenderObjectReader::kMaxSideMm; }

// A number or a numeric string gives the z order. Anything else, or a value that is not finite,
// sorts as 0.
double ZIndex(const Value& object) {
  Value z = HGet(object, "zIndex");
  if (z.IsNumber() || z.IsString()) {
    double d = ValueDouble(z);
    if (std::isfinite(d)) return d;
  }
  return 0;
}

}  // namespace

Exporter::Exporter(ExportOptions options, OutputTarget& target)
    : options_(std::move(options)),
      fonts_(std::make_unique<FontResolver>(options_.fontDirs, options_.systemFonts)),
      images_(std::make_unique<ImageDecoder>(options_.imageCacheBytes, options_.maxImagePixels)),
      canvas_(std::make_unique<Canvas>(options_, target)) {}

Exporter::~Exporter() = default;

void Exporter::Begin(double widthMm, double heightMm, std::string_view heightMode) {
  // Any mode other than "content" behaves as fixed.
  contentMode_ = heightMode == "content";
  if (SaneSide(widthMm) && SaneSide(heightMm)) {
    width_ = widthMm;
    height_ = heightMm;
  } else {
    // The size stays at the 210 x 297 defaults (or a size from an earlier Begin), and the page
    // goes on being drawn.
    warnings_.Add(0, "", "page-size", std::to_string(widthMm) + " x " + std::to_string(heightMm));
  }
}

void Exporter::AddPage(const Value& page) {
  // Computed before pages_ is incremented, so warnings from this method carry the same number that
  // PaintObject later reads from pages_.
  const int64_t number = pages_ + 1;
  Value objects = HGet(page, "objetos");
  if (!objects.IsArray()) {
    warnings_.Add(number, "", "page-not-object");
    // A page without a list still counts and is drawn empty.
    objects = Value::NewArray();
  }
  double height = height_;
  if (contentMode_ && HHas(page, "alto")) {
    double own = ValueDouble(HGet(page, "alto"));
    // A page's own height is used only when it is sane; otherwise the document height stays.
    if (SaneSide(own)) height = own;
  }
  if (contentMode_ && height > kTallestViewablePageMm) warnings_.Add(number, "", "page-too-tall");
  // Runs after the viewer check, so "page-too-tall" judges the height before any PNG cut.
  height = PngHeightWithinBudget(number, height);
  ++pages_;
  canvas_->DrawPage(number, width_, height, [&](cairo_t* cr, bool firstPass) { PaintPage(cr, objects, firstPass); });
}

// For example, at 300 dpi a page 1000 mm wide is about 11811 pixels wide and 5080 mm is about
// 60000 pixels high, about 708 million pixels in all. With a budget of 300 million, rows =
// 300000000 / 11811 = 25400, cut to 25400 * 25.4 / 300 ≈ 2150.5 mm.
double Exporter::PngHeightWithinBudget(int64_t number, double heightMm) {
  if (options_.format != Format::Png) return heightMm;
  const double dpi = canvas_->DotsPerMm() * 25.4;
  const auto width = static_cast<uint64_t>(Canvas::Pixels(width_, dpi));
  const auto height = static_cast<uint64_t>(Canvas::Pixels(heightMm, dpi));
  if (width * height <= options_.maxPagePixels) return heightMm;
  // The rows that fit the budget are drawn; the rest of the page is cut.
  const uint64_t rows = std::max<uint64_t>(1, options_.maxPagePixels / std::max<uint64_t>(width, 1));
  const double cut = static_cast<double>(rows) * 25.4 / dpi;
  warnings_.Add(number, "", "png-page-cut",
                std::to_string(width) + " x " + std::to_string(height) + " pixels, cut to " + std::to_string(rows) + " rows");
  return cut;
}

void Exporter::PaintPage(cairo_t* cr, const Value& objects, bool firstPass) {
  // Warnings count only on the first pass; later passes over the same objects record nothing.
  warnings_.SetMuted(!firstPass);
  const Array& list = objects.AsArray();
  std::vector<size_t> order(list.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::vector<double> z(list.size());
  for (size_t i = 0; i < list.size(); ++i) z[i] = ZIndex(list[i]);
  // Equal z keeps the page's order: later objects draw over earlier ones.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return z[a] < z[b]; });
  for (size_t i : order) PaintObject(cr, list[i]);
  // Unmutes so that warnings raised outside painting, such as on the next AddPage, are recorded
  // again.
  warnings_.SetMuted(false);
}

void Exporter::PaintObject(cairo_t* cr, const Value& object) {
  // Already incremented by AddPage, so this is the number of the page being drawn.
  const int64_t page = pages_;
  if (!object.IsHash()) {
    warnings_.Add(page, "", "bad-object");
    return;
  }
  RenderObjectReader reader(object, page, warnings_);
  const std::string kind = reader.Text("tipo");
  const bool known = kind == "rectangulo" || kind == "elipse" || kind == "linea" || kind == "texto" ||
                     kind == "texto_formateado" || kind == "texto_enriquecido" || kind == "barcode" ||
                     kind == "imagen";
  // Only a kind outside the fixed list is tested as a chart.
  const bool chart = !known && ChartPainter::IsChart(reader);
  if (!known && !chart) {
    reader.Warn("unknown-kind", kind);
    return;
  }
  std::optional<Box> box = reader.ReadBox();
  if (!box) return;
  ObjectFrame frame(*box, reader.Number("rotacion", 0));
  PaintContext ctx{cr, fonts_.get(), images_.get(), canvas_->DotsPerMm(), options_.format == Format::Png};
  const double opacity = reader.Opacity("opacidad");
  // A fully transparent object is skipped before any cairo state is pushed, so save and restore
  // stay paired.
  if (opacity <= 0) return;
  cairo_save(cr);
  frame.Apply(cr);
  // With a group, the overlapping parts of one object are combined first and then faded once as a
  // whole, not stroke by stroke.
  if (opacity < 1) cairo_push_group(cr);
  if (chart) {
    ChartPainter::Paint(ctx, reader, frame);
  } else if (kind == "rectangulo") {
    ShapePainter::PaintShape(ctx, reader, frame, ShapePainter::Outline::Rectangle);
  } else if (kind == "elipse") {
    ShapePainter::PaintShape(ctx, reader, frame, ShapePainter::Outline::Ellipse);
  } else if (kind == "linea") {
    ShapePainter::PaintLine(ctx, reader, frame);
  } else if (kind == "texto_enriquecido") {
    TextPainter::PaintRichText(ctx, reader, frame);
  } else if (kind == "barcode") {
    BarcodePainter::Paint(ctx, reader, frame);
  } else if (kind == "imagen") {
    ImagePainter::Paint(ctx, reader, frame);
  } else {
    // Reached by "texto" and "texto_formateado".
    TextPainter::PaintText(ctx, reader, frame);
  }
  if (opacity < 1) {
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, opacity);
  }
  // Undoes the frame transform and anything the painter changed, so the next object starts from
  // the page's state.
  cairo_restore(cr);
}

ExportResult Exporter::Finish() {
  ExportResult result;
  // Only the canvas decides ok; warnings, even those about lost content, leave it true.
  result.ok = canvas_->Finish();
  result.error = canvas_->Error();
  result.pages = pages_;
  result.warnings = warnings_.All();
  return result;
}

}  // namespace nv::out
