/*
 * Turns data-URI images (PNG, JPEG, GIF, WebP) into cairo image surfaces and keeps them in a cache
 * ordered by last use. Decode is the entry point. It looks up a hash of the whole URI, picks a
 * decoder from the mime text, decodes the base64 payload and runs the decoder. Each decoder reads
 * the declared size first and checks it against the pixel budget before allocating, so an
 * oversized image reports TooLarge instead of using memory. New surfaces get a unique id, go to
 * the front of entries_, and may push older ones out through Evict. Surfaces belong to the cache:
 * a later Decode may destroy one returned earlier unless the caller holds its own reference.
 */
#include "ImageDecoder.h"

#include <gif_lib.h>
#include <turbojpeg.h>
#include <webp/decode.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "Runtime.h"

namespace nv::out {

namespace {

// FNV-1a over the bytes, with the length mixed into the result. The same URI always gives the same
// key, which is also the basis of the surface's unique id.
uint64_t Fnv1a(std::string_view text) {
  uint64_t hash = 1469598103934665603ull;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash ^ (static_cast<uint64_t>(text.size()) * 0x9E3779B97F4A7C15ull);
}

struct PngSource {
  const std::string* bytes;
  size_t offset = 0;
};

cairo_status_t ReadPng(void* closure, unsigned char* data, unsigned int length) {
  auto* source = static_cast<PngSource*>(closure);
  // A request past the end fails, so a truncated PNG ends as a read error instead of reading
  // beyond the string.
  if (source->offset + length > source->bytes->size()) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, source->bytes->data() + source->offset, length);
  source->offset += length;
  return CAIRO_STATUS_SUCCESS;
}

// Release callback for strings handed to cairo as mime data; it runs when cairo drops the data.
void FreeString(void* data) { delete static_cast<std::string*>(data); }

// cairo's largest image side.
constexpr int kMaxSide = 32767;

// True when width x height is a size cairo can hold and within the budget; tooLarge tells a size
// over the budget (or over cairo's side) from one that is no size at all.
bool FitsBudget(int64_t width, int64_t height, uint64_t maxPixels, bool& tooLarge) {
  // A size of zero or less is no size at all: it returns false with tooLarge untouched, and Decode
  // then reports Broken.
  if (width <= 0 || height <= 0) return false;
  // For example, 40000 x 10 fails on cairo's side limit, and 20000 x 20000 = 400 million fails the
  // default budget of 100 million.
  tooLarge = width > kMaxSide || height > kMaxSide || static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > maxPixels;
  return !tooLarge;
}

// A new image surface, or null when cairo could not make it (out of memory): it is never written
// through unchecked.
cairo_surface_t* NewSurface(cairo_format_t format, int width, int height) {
  cairo_surface_t* surface = cairo_image_surface_create(format, width, height);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS || cairo_image_surface_get_data(surface) == nullptr) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  // Flushes before the caller writes pixels directly; each writer marks the surface dirty
  // afterwards.
  cairo_surface_flush(surface);
  return surface;
}

// The width and height a PNG's header declares, read before cairo allocates for them.
bool PngSize(const std::string& bytes, int64_t& width, int64_t& height) {
  // IHDR must be the first chunk, with its type at byte 12, so a file shorter than 24 bytes cannot
  // hold the two sizes.
  if (bytes.size() < 24 || bytes.compare(12, 4, "IHDR") != 0) return false;
  auto word = [&bytes](size_t at) {
    uint64_t value = 0;
    // Big-endian 32-bit words: bytes 00 00 01 00 at offset 16 give a width of 256.
    for (size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return static_cast<int64_t>(value);
  };
  width = word(16);
  height = word(20);
  return true;
}

// The payload of "data:<mime>;base64,<payload>", or the text itself when it has no header.
std::string_view Payload(std::string_view uri) {
  // For "data:image/png;base64,AAAA" this gives "AAAA". A text that does not start with "data:",
  // or has no comma, is returned whole.
  size_t comma = uri.find(',');
  if (uri.starts_with("data:") && comma != std::string_view::npos) return uri.substr(comma + 1);
  return uri;
}

}  // namespace

ImageDecoder::ImageDecoder(size_t cacheBytes, uint64_t maxPixels) : cacheBytes_(cacheBytes), maxPixels_(maxPixels) {}

// The cache owns every surface it holds; each one is released here once.
ImageDecoder::~ImageDecoder() {
  for (Entry& entry : entries_) cairo_surface_destroy(entry.surface);
}

cairo_surface_t* ImageDecoder::DecodePng(const std::string& bytes, uint64_t maxPixels, bool& tooLarge) {
  int64_t width = 0, height = 0;
  // The header size is checked first, so cairo never allocates for a PNG over the budget.
  if (!PngSize(bytes, width, height) || !FitsBudget(width, height, maxPixels, tooLarge)) return nullptr;
  PngSource source{&bytes};
  cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(ReadPng, &source);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  return surface;
}

cairo_surface_t* ImageDecoder::DecodeJpeg(const std::string& bytes, uint64_t maxPixels, bool& tooLarge) {
  tjhandle handle = tjInitDecompress();
  if (handle == nullptr) return nullptr;
  int width = 0, height = 0, subsampling = 0, colorspace = 0;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto size = static_cast<unsigned long>(bytes.size());
  cairo_surface_t* surface = nullptr;
  // Only the header is read before the budget check; the pixels are decompressed straight into the
  // surface memory.
  if (tjDecompressHeader3(handle, data, size, &width, &height, &subsampling, &colorspace) == 0 &&
      FitsBudget(width, height, maxPixels, tooLarge)) {
    surface = NewSurface(CAIRO_FORMAT_RGB24, width, height);
  }
  if (surface != nullptr) {
    // cairo's RGB24 is a native-endian 32-bit word per pixel: BGRX bytes on little-endian machines.
    if (tjDecompress2(handle, data, size, cairo_image_surface_get_data(surface), width,
                      cairo_image_surface_get_stride(surface), height, TJPF_BGRX, 0) != 0) {
      cairo_surface_destroy(surface);
      surface = nullptr;
    } else {
      cairo_surface_mark_dirty(surface);
      // Keeps a copy of the original JPEG bytes as mime data, which lets cairo's PDF and SVG
      // output embed the compressed file instead of re-encoding pixels.
      auto* kept = new std::string(bytes);
      cairo_surface_set_mime_data(surface, CAIRO_MIME_TYPE_JPEG, reinterpret_cast<const unsigned char*>(kept->data()),
                                  kept->size(), FreeString, kept);
    }
  }
  tjDestroy(handle);
  return surface;
}

cairo_surface_t* ImageDecoder::DecodeWebp(const std::string& bytes, uint64_t maxPixels, bool& tooLarge) {
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  int width = 0, height = 0;
  if (!WebPGetInfo(data, bytes.size(), &width, &height) || !FitsBudget(width, height, maxPixels, tooLarge)) {
    return nullptr;
  }
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return nullptr;
  cairo_surface_t* surface = NewSurface(CAIRO_FORMAT_ARGB32, width, height);
  if (surface == nullptr) return nullptr;
  // Premultiplied BGRA on little-endian machines is cairo's ARGB32 layout.
  config.output.colorspace = MODE_bgrA;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = cairo_image_surface_get_data(surface);
  config.output.u.RGBA.stride = cairo_image_surface_get_stride(surface);
  // The whole surface buffer, stride times height, is the size libwebp may write into.
  config.output.u.RGBA.size = static_cast<size_t>(config.output.u.RGBA.stride) * static_cast<size_t>(height);
  const bool ok = WebPDecode(data, bytes.size(), &config) == VP8_STATUS_OK;
  WebPFreeDecBuffer(&config.output);
  if (!ok) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  cairo_surface_mark_dirty(surface);
  return surface;
}

namespace {

struct GifSource {
  const std::string* bytes;
  size_t offset = 0;
};

// Copies at most what remains and returns the count, which is 0 at the end of the data.
int ReadGif(GifFileType* gif, GifByteType* out, int length) {
  auto* source = static_cast<GifSource*>(gif->UserData);
  size_t available = source->bytes->size() - source->offset;
  size_t count = std::min(available, static_cast<size_t>(std::max(0, length)));
  std::memcpy(out, source->bytes->data() + source->offset, count);
  source->offset += count;
  return static_cast<int>(count);
}

}  // namespace

namespace {

// The first image of a GIF read record by record, so that its declared size is checked before
// giflib allocates its raster (reading the whole file at once would allocate every frame first).
struct GifFrame {
  GifImageDesc desc{};
  const ColorMapObject* colors = nullptr;
  int transparent = NO_TRANSPARENT_COLOR;
  std::vector<GifByteType> raster;
};

bool ReadFrameRaster(GifFileType* gif, GifFrame& frame) {
  const auto width = static_cast<size_t>(frame.desc.Width);
  const auto height = static_cast<size_t>(frame.desc.Height);
  // Zero-filled first, so rows never read keep index 0.
  frame.raster.assign(width * height, 0);
  auto readRow = [&](size_t row) { return DGifGetLine(gif, frame.raster.data() + row * width, static_cast<int>(width)) == GIF_OK; };
  if (!frame.desc.Interlace) {
    for (size_t row = 0; row < height; ++row) {
      if (!readRow(row)) return false;
    }
    return true;
  }
  // Interlaced rows come in four passes: every 8th from 0, every 8th from 4, every 4th from 2,
  // every 2nd from 1.
  static constexpr std::array<size_t, 4> kStart = {0, 4, 2, 1};
  static constexpr std::array<size_t, 4> kStep = {8, 8, 4, 2};
  for (size_t pass = 0; pass < kStart.size(); ++pass) {
    // With a height of 10, the passes read rows 0 and 8, then 4, then 2 and 6, then 1, 3, 5, 7 and
    // 9: each row exactly once.
    for (size_t row = kStart[pass]; row < height; row += kStep[pass]) {
      if (!readRow(row)) return false;
    }
  }
  return true;
}

// Reads up to the first image; false when the file ends first, breaks, or the image passes the
// budget (tooLarge set).
bool ReadFirstFrame(GifFileType* gif, uint64_t maxPixels, bool& tooLarge, GifFrame& frame) {
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif, &type) != GIF_OK) return false;
    if (type == TERMINATE_RECORD_TYPE) return false;
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif, &code, &block) != GIF_OK) return false;
      // A graphics control block carries at least 4 bytes. Only one read before the image sets the
      // transparent index.
      if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4) {
        GraphicsControlBlock control{};
        if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) frame.transparent = control.TransparentColor;
      }
      // Drains the remaining sub-blocks so the next record type is read from the right place.
      while (block != nullptr) {
        if (DGifGetExtensionNext(gif, &block) != GIF_OK) return false;
      }
      continue;
    }
    // Any other record type before the first image ends the read as broken.
    if (type != IMAGE_DESC_RECORD_TYPE) return false;
    if (DGifGetImageDesc(gif) != GIF_OK) return false;
    frame.desc = gif->Image;
    if (!FitsBudget(frame.desc.Width, frame.desc.Height, maxPixels, tooLarge)) return false;
    // Uses the image's own color map if it has one, otherwise the global one. Without either, the
    // frame is rejected.
    frame.colors = gif->Image.ColorMap != nullptr ? gif->Image.ColorMap : gif->SColorMap;
    return frame.colors != nullptr && ReadFrameRaster(gif, frame);
  }
}

// The frame drawn at its place on a transparent canvas of the screen's size.
void PaintFrame(const GifFileType* gif, const GifFrame& frame, cairo_surface_t* surface) {
  unsigned char* pixels = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const GifImageDesc& desc = frame.desc;
  for (int y = 0; y < desc.Height; ++y) {
    const int row = desc.Top + y;
    // Parts of the frame that fall outside the screen are skipped, not clipped into range.
    if (row < 0 || row >= gif->SHeight) continue;
    auto* line = reinterpret_cast<uint32_t*>(pixels + static_cast<ptrdiff_t>(row) * stride);
    for (int x = 0; x < desc.Width; ++x) {
      const int column = desc.Left + x;
      if (column < 0 || column >= gif->SWidth) continue;
      const int index = frame.raster[static_cast<size_t>(y) * static_cast<size_t>(desc.Width) + static_cast<size_t>(x)];
      // The transparent index and indices past the palette leave the pixel as cairo created it,
      // cleared to 0, which is transparent.
      if (index == frame.transparent || index >= frame.colors->ColorCount) continue;
      const GifColorType& c = frame.colors->Colors[index];
      // Full alpha, so the plain color values already meet cairo's premultiplied ARGB32 rule.
      line[column] = 0xFF000000u | (static_cast<uint32_t>(c.Red) << 16) | (static_cast<uint32_t>(c.Green) << 8) | c.Blue;
    }
  }
  cairo_surface_mark_dirty(surface);
}

}  // namespace

cairo_surface_t* ImageDecoder::DecodeGif(const std::string& bytes, uint64_t maxPixels, bool& tooLarge) {
  GifSource source{&bytes};
  int error = 0;
  GifFileType* gif = DGifOpen(&source, ReadGif, &error);
  if (gif == nullptr) return nullptr;
  cairo_surface_t* surface = nullptr;
  GifFrame frame;
  // The screen size is checked before the first frame is read, and the frame size again inside, so
  // neither allocation can pass the budget.
  if (FitsBudget(gif->SWidth, gif->SHeight, maxPixels, tooLarge) && ReadFirstFrame(gif, maxPixels, tooLarge, frame)) {
    surface = NewSurface(CAIRO_FORMAT_ARGB32, gif->SWidth, gif->SHeight);
    if (surface != nullptr) PaintFrame(gif, frame, surface);
  }
  DGifCloseFile(gif, &error);
  return surface;
}

void ImageDecoder::Evict() {
  // Drops from the back, the least recently used. At least one entry always stays, so a single
  // image larger than the whole budget is still returned alive.
  while (heldBytes_ > cacheBytes_ && entries_.size() > 1) {
    Entry& last = entries_.back();
    heldBytes_ -= last.bytes;
    index_.erase(last.key);
    cairo_surface_destroy(last.surface);
    entries_.pop_back();
  }
}

cairo_surface_t* ImageDecoder::Decode(std::string_view dataUri, std::string_view mime, Status& status) {
  const uint64_t key = Fnv1a(dataUri);
  if (auto found = index_.find(key); found != index_.end()) {
    // A hit moves the entry to the front and returns Ok without decoding again.
    entries_.splice(entries_.begin(), entries_, found->second);
    status = Status::Ok;
    return entries_.front().surface;
  }
  DecodeFunction decode = nullptr;
  // Later tests win. For example, "image/jpg" picks DecodeJpeg, and a mime containing both "png"
  // and "webp" picks DecodeWebp.
  if (mime.find("png") != std::string_view::npos) decode = DecodePng;
  if (mime.find("jpeg") != std::string_view::npos || mime.find("jpg") != std::string_view::npos) decode = DecodeJpeg;
  if (mime.find("gif") != std::string_view::npos) decode = DecodeGif;
  if (mime.find("webp") != std::string_view::npos) decode = DecodeWebp;
  if (decode == nullptr) {
    status = Status::Unsupported;
    return nullptr;
  }
  std::string bytes = Base64Decode(Payload(dataUri));
  bool tooLarge = false;
  // Empty decoded bytes skip the decoder, and tooLarge stays false, so they report Broken.
  cairo_surface_t* surface = bytes.empty() ? nullptr : decode(bytes, maxPixels_, tooLarge);
  if (surface == nullptr) {
    status = tooLarge ? Status::TooLarge : Status::Broken;
    return nullptr;
  }
  // One id per distinct image lets a PDF write it once however often it is drawn.
  std::string uniqueId = std::to_string(key) + "-" + std::to_string(dataUri.size());
  auto* id = new std::string(uniqueId);
  cairo_surface_set_mime_data(surface, CAIRO_MIME_TYPE_UNIQUE_ID, reinterpret_cast<const unsigned char*>(id->data()),
                              id->size(), FreeString, id);
  // Charged at stride times height, the memory the surface really holds.
  Entry entry{key, surface,
              static_cast<size_t>(cairo_image_surface_get_stride(surface)) *
                  static_cast<size_t>(cairo_image_surface_get_height(surface))};
  heldBytes_ += entry.bytes;
  entries_.push_front(entry);
  index_[key] = entries_.begin();
  // Runs after the insert, so the new surface is at the front and is never the one evicted.
  Evict();
  status = Status::Ok;
  return surface;
}

}  // namespace nv::out
