/*
 * Paints an image object into its frame: the box first, then the decoded data URI scaled by its
 * fit mode, centred and clipped to the frame. A missing, undecodable or oversized image leaves
 * only the box and a warning.
 */
#include "ImagePainter.h"

#include <algorithm>

#include "ImageDecoder.h"
#include "ShapePainter.h"

namespace nv::out {

namespace {

// Millimetres per CSS pixel at 96 per inch, so fit "none" draws each image pixel at this size.
constexpr double kMmPerCssPixel = 25.4 / 96.0;

}  // namespace

void ImagePainter::Paint(const PaintContext& ctx, const RenderObjectReader& reader, const ObjectFrame& frame) {
  cairo_t* cr = ctx.cr;
  const double w = frame.Width(), h = frame.Height();
  ShapePainter::PaintBox(ctx, reader, w, h);
  if (std::string error = reader.Text("error"); !error.empty()) {
    reader.Warn("image-missing", error);
    return;
  }
  const std::string uri = reader.Text("dataUri");
  if (uri.empty()) {
    reader.Warn("image-missing");
    return;
  }
  ImageDecoder::Status status = ImageDecoder::Status::Ok;
  cairo_surface_t* image = ctx.images->Decode(uri, reader.Text("mime"), status);
  if (image == nullptr) {
    reader.Warn(status == ImageDecoder::Status::Unsupported ? "image-unsupported"
                : status == ImageDecoder::Status::TooLarge  ? "image-too-large"
                                                            : "image-missing",
                reader.Text("mime"));
    return;
  }
  const double iw = cairo_image_surface_get_width(image), ih = cairo_image_surface_get_height(image);
  if (!(iw > 0) || !(ih > 0) || !(w > 0) || !(h > 0)) return;

  std::string fit = reader.Text("ajuste", "contain");
  if (!reader.Flag("mantenerProporcion", true)) fit = "fill";
  // Fill and stretch keep the two scales apart. Any other fit than cover or none warns when it is
  // not contain, then acts as contain. Example: a 200x100 image in a 50x50 mm box gives sx 0.25
  // and sy 0.5, so contain uses 0.25 and cover 0.5.
  double sx = w / iw, sy = h / ih;
  if (fit == "cover") {
    sx = sy = std::max(sx, sy);
  } else if (fit == "none") {
    sx = sy = kMmPerCssPixel;
  } else if (fit != "fill" && fit != "stretch") {
    if (fit != "contain") reader.Warn("image-fit", fit);
    sx = sy = std::min(sx, sy);
  }
  cairo_save(cr);
  cairo_rectangle(cr, 0, 0, w, h);
  cairo_clip(cr);
  cairo_translate(cr, (w - iw * sx) / 2, (h - ih * sy) / 2);
  cairo_scale(cr, sx, sy);
  cairo_set_source_surface(cr, image, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_paint(cr);
  cairo_restore(cr);
}

}  // namespace nv::out
