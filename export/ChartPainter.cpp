/*
 * Paints chart render objects with cairo. IsChart accepts objects whose "tipo" is "crosstab" or
 * that carry a "puntos" array, and Paint clips to the frame before dispatching to PaintCrosstab or
 * PaintPoints. PaintPoints reads label/value pairs via PointsOf, cuts them to one per device dot
 * across the width, and uses substrings of the lower-cased "tipo" to draw a pie, a line, or bars
 * by default, coloured by index from a fixed palette. PaintCrosstab draws a grid with a header row
 * and header column taken from the "filas" and "columnas" hashes, and fills each cell from
 * "celdas", keyed by row key then column key.
 */
#include "ChartPainter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "Accessors.h"
#include "LabelText.h"
#include "TextLines.h"

namespace nv::out {

namespace {

constexpr std::array<uint32_t, 8> kPalette{0x336699, 0xdc3912, 0xff9900, 0x109618,
                                           0x990099, 0x0099c6, 0xdd4477, 0x66aa00};
constexpr double kLargestLabelPt = 8.0;
// The dots per millimetre a point must fill in PDF and SVG, which have no dots of their own: 600 dpi.
constexpr double kVectorDotsPerMm = 600 / 25.4;
// The smallest crosstab cell side that still shows a figure.
constexpr double kSmallestCellMm = 1.0;

void SetPalette(cairo_t* cr, size_t index) {
  // The index wraps modulo the palette size, so colours repeat from the ninth point on.
  const uint32_t rgb = kPalette[index % kPalette.size()];
  // Each 0xRRGGBB entry is unpacked into three channels scaled to 0..1.
  cairo_set_source_rgb(cr, ((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0);
}

struct Point {
  std::string label;
  double value = 0;
};

std::vector<Point> PointsOf(const RenderObjectReader& reader) {
  std::vector<Point> points;
  const Value list = HGet(reader.Object(), "puntos");
  if (!list.IsArray()) return points;
  for (const Value& item : list.AsArray()) {
    Value value = HGet(item, "value");
    // A value that is not a number, or not finite, is warned with its label and counted as zero,
    // so the point keeps its place.
    double number = value.IsNumber() ? value.AsDouble() : std::nan("");
    if (!std::isfinite(number)) {
      reader.Warn("chart-data", ValueString(HGet(item, "label")));
      number = 0;
    }
    points.push_back({ValueString(HGet(item, "label")), number});
  }
  return points;
}

// This is a substring match on any of the words, so for example "piechart" matches "pie".
bool KindHas(const std::string& kind, std::initializer_list<const char*> words) {
  for (const char* word : words) {
    if (kind.find(word) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

bool ChartPainter::IsChart(const RenderObjectReader& reader) {
  return reader.Text("tipo") == "crosstab" || HGet(reader.Object(), "puntos").IsArray();
}

void ChartPainter::Paint(const PaintContext& ctx, const RenderObjectReader& reader, const ObjectFrame& frame) {
  const double w = frame.Width(), h = frame.Height();
  // Nothing is drawn for an empty frame or one with NaN sides.
  if (!(w > 0) || !(h > 0)) return;
  cairo_save(ctx.cr);
  cairo_rectangle(ctx.cr, 0, 0, w, h);
  cairo_clip(ctx.cr);
  if (reader.Text("tipo") == "crosstab") {
    PaintCrosstab(ctx, reader, w, h);
  } else {
    PaintPoints(ctx, reader, w, h);
  }
  cairo_restore(ctx.cr);
}

void ChartPainter::PaintPoints(const PaintContext& ctx, const RenderObjectReader& reader, double w, double h) {
  cairo_t* cr = ctx.cr;
  std::vector<Point> points = PointsOf(reader);
  if (points.empty()) return;
  // A point narrower than a dot cannot show: the points past the dots the box is wide are cut.
  const double dotsPerMm = ctx.dotsPerMm > 0 ? ctx.dotsPerMm : kVectorDotsPerMm;
  // At least one point is always kept. For example, 20 mm at 600 dpi is floor(472.4) = 472 dots,
  // so at most 472 points.
  const auto dots = static_cast<size_t>(std::max(1.0, std::floor(w * dotsPerMm)));
  if (points.size() > dots) {
    reader.Warn("chart-points-cut", std::to_string(points.size()) + " > " + std::to_string(dots));
    points.resize(dots);
  }
  std::string kind = reader.Text("tipo");
  // Lower-casing lets "Pie" or "LINE" match the same words.
  for (char& c : kind) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Labels are 8 pt converted to mm, capped at an eighth of the box height.
  const double labelMm = std::min(kLargestLabelPt * TextLines::kMmPorPunto, h / 8);

  if (KindHas(kind, {"pie", "tarta", "donut"})) {
    double total = 0;
    // Negative values count as zero in both the total and their sweep; if every value is
    // non-positive, nothing is drawn.
    for (const Point& p : points) total += std::max(0.0, p.value);
    if (!(total > 0)) return;
    const double radius = std::min(w, h) / 2 * 0.9;
    // Slices start at twelve o'clock. With y pointing down, increasing cairo angles run clockwise.
    double angle = -std::numbers::pi / 2;
    for (size_t i = 0; i < points.size(); ++i) {
      const double sweep = std::max(0.0, points[i].value) / total * 2 * std::numbers::pi;
      cairo_move_to(cr, w / 2, h / 2);
      cairo_arc(cr, w / 2, h / 2, radius, angle, angle + sweep);
      cairo_close_path(cr);
      SetPalette(cr, i);
      cairo_fill(cr);
      angle += sweep;
    }
    return;
  }

  // low and high start at zero, so the zero line is always inside the scale.
  double low = 0, high = 0;
  for (const Point& p : points) {
    low = std::min(low, p.value);
    high = std::max(high, p.value);
  }
  // When all values are zero the range becomes 0..1, which keeps yOf from dividing by zero.
  if (!(high > low)) high = low + 1;
  // The plot leaves half a label height at the top and one and a half at the bottom for the
  // category labels.
  const double plotTop = labelMm * 0.5, plotBottom = h - labelMm * 1.5;
  if (!(plotBottom > plotTop)) return;
  auto yOf = [&](double v) { return plotBottom - (v - low) / (high - low) * (plotBottom - plotTop); };
  const double slot = w / static_cast<double>(points.size());

  if (KindHas(kind, {"line", "linea", "area"})) {
    cairo_new_path(cr);
    // The line passes through the slot centres; on an empty path cairo treats the first line_to as
    // a move_to.
    for (size_t i = 0; i < points.size(); ++i) cairo_line_to(cr, slot * (static_cast<double>(i) + 0.5), yOf(points[i].value));
    SetPalette(cr, 0);
    cairo_set_line_width(cr, std::max(0.2, labelMm / 10));
    cairo_stroke(cr);
  } else {
    for (size_t i = 0; i < points.size(); ++i) {
      // Each bar runs between the zero line and its value, so negative values hang downward. Bars
      // are 70% of the slot wide, with 15% on each side.
      const double top = yOf(std::max(0.0, points[i].value)), bottom = yOf(std::min(0.0, points[i].value));
      cairo_rectangle(cr, slot * (static_cast<double>(i) + 0.15), top, slot * 0.7, bottom - top);
      SetPalette(cr, i);
      cairo_fill(cr);
    }
  }
  // The zero line and the category labels.
  cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
  cairo_set_line_width(cr, 0.15);
  cairo_move_to(cr, 0, yOf(0));
  cairo_line_to(cr, w, yOf(0));
  cairo_stroke(cr);
  for (size_t i = 0; i < points.size(); ++i) {
    // Each category label is centred under its slot and limited to 95% of the slot width.
    LabelText::Draw(ctx, reader, points[i].label, slot * (static_cast<double>(i) + 0.5), h - labelMm * 1.2, slot * 0.95,
                    labelMm, LabelText::Align::Center);
  }
}

void ChartPainter::PaintCrosstab(const PaintContext& ctx, const RenderObjectReader& reader, double w, double h) {
  cairo_t* cr = ctx.cr;
  const Value rows = HGet(reader.Object(), "filas");
  const Value columns = HGet(reader.Object(), "columnas");
  const Value cells = HGet(reader.Object(), "celdas");
  if (!rows.IsHash() || !columns.IsHash()) {
    reader.Warn("chart-data", "filas/columnas");
    return;
  }
  // The order of HashKeys sets the order of the displayed rows and columns.
  const Value rowKeys = HashKeys(rows), columnKeys = HashKeys(columns);
  // Only the rows and columns that can show are visited: a cell keeps at least kSmallestCellMm
  // each way, and the rest are cut.
  const auto fitting = [](double side) { return static_cast<size_t>(std::max(2.0, std::floor(side / kSmallestCellMm))); };
  // The +1 accounts for the header row. With 20 row keys in a 10 mm tall box, rowCount is 10, so 9
  // data rows show.
  const size_t rowCount = std::min(rowKeys.Len() + 1, fitting(h));
  const size_t columnCount = std::min(columnKeys.Len() + 1, fitting(w));
  if (rowCount < rowKeys.Len() + 1 || columnCount < columnKeys.Len() + 1) {
    reader.Warn("chart-cells-cut", std::to_string(rowKeys.Len()) + " x " + std::to_string(columnKeys.Len()) + " -> " +
                                       std::to_string(rowCount - 1) + " x " + std::to_string(columnCount - 1));
  }
  const double cellW = w / static_cast<double>(columnCount), cellH = h / static_cast<double>(rowCount);
  // Cell text is 8 pt at most, and never taller than 70% of a cell.
  const double textMm = std::min(kLargestLabelPt * TextLines::kMmPorPunto, cellH * 0.7);
  // The padding is 0.8 mm, or a tenth of the cell width when that is smaller.
  const double pad = std::min(0.8, cellW / 10);
  auto cellText = [&](const std::string& text, size_t row, size_t column, LabelText::Align align) {
    // The text box is centred vertically within its cell.
    const double top = static_cast<double>(row) * cellH + (cellH - textMm) / 2;
    const double left = static_cast<double>(column) * cellW;
    const double x = align == LabelText::Align::Right ? left + cellW - pad : left + pad;
    LabelText::Draw(ctx, reader, text, x, top, cellW - 2 * pad, textMm, align);
  };

  cairo_set_source_rgb(cr, 0.93, 0.93, 0.93);
  // The header row and header column are shaded together in one fill.
  cairo_rectangle(cr, 0, 0, w, cellH);
  cairo_rectangle(cr, 0, cellH, cellW, h - cellH);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
  cairo_set_line_width(cr, 0.1);
  // rowCount + 1 horizontal lines include both outer edges; all grid lines are stroked once
  // together.
  for (size_t r = 0; r <= rowCount; ++r) {
    cairo_move_to(cr, 0, static_cast<double>(r) * cellH);
    cairo_line_to(cr, w, static_cast<double>(r) * cellH);
  }
  for (size_t c = 0; c <= columnCount; ++c) {
    cairo_move_to(cr, static_cast<double>(c) * cellW, 0);
    cairo_line_to(cr, static_cast<double>(c) * cellW, h);
  }
  cairo_stroke(cr);

  cairo_set_source_rgb(cr, 0, 0, 0);
  for (size_t c = 0; c + 1 < columnCount; ++c) {
    // Column key c is drawn in grid column c + 1, because column 0 holds the row headers.
    cellText(ValueString(HGet(columns, columnKeys.AsArray()[c].AsString())), 0, c + 1, LabelText::Align::Left);
  }
  for (size_t r = 0; r + 1 < rowCount; ++r) {
    const std::string& rowKey = rowKeys.AsArray()[r].AsString();
    cellText(ValueString(HGet(rows, rowKey)), r + 1, 0, LabelText::Align::Left);
    const Value rowCells = HGet(cells, rowKey);
    for (size_t c = 0; c + 1 < columnCount; ++c) {
      const Value sum = HGet(rowCells, columnKeys.AsArray()[c].AsString());
      // A nil sum leaves the cell blank.
      if (!sum.IsNil()) cellText(ValueString(sum), r + 1, c + 1, LabelText::Align::Right);
    }
  }
}

}  // namespace nv::out
