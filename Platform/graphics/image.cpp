#include "Platform/graphics/image.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <mutex>
#include <utility>

#include "Platform/base/context.h"
#include "Platform/base/log.h"
#include "Platform/foundation/bundle.h"
#include "Platform/graphics/jpeg_library.h"

namespace platform {

namespace {

void SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

bool StartsWith(const std::vector<std::uint8_t>& d, std::initializer_list<std::uint8_t> sig) {
  if (d.size() < sig.size()) return false;
  return std::equal(sig.begin(), sig.end(), d.begin());
}

struct PngReader {
  const std::vector<std::uint8_t>* data;
  std::size_t pos = 0;
};

cairo_status_t ReadPng(void* closure, unsigned char* out, unsigned int length) {
  auto* r = static_cast<PngReader*>(closure);
  if (r->pos + length > r->data->size()) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(out, r->data->data() + r->pos, length);
  r->pos += length;
  return CAIRO_STATUS_SUCCESS;
}

cairo_status_t WriteBytes(void* closure, const unsigned char* data, unsigned int length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(closure);
  out->insert(out->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

std::uint32_t BigEndian32(const std::uint8_t* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
         p[3];
}

// A named image decoded ahead: the file it came from (empty when none could be decoded).
struct Preloaded {
  std::string path;
  std::shared_ptr<Image> image;
};

struct NamedImages {
  std::mutex mutex;
  std::vector<std::string> dirs;
  std::function<std::shared_ptr<Image>(const std::string&)> loader;
  double scale = 2;
  // Pictures loaded by name and still in use, by (file, requested name): the same picture object
  // is answered again while any view holds it.
  std::map<std::pair<std::string, std::string>, std::weak_ptr<Image>> loaded;
  // Named images being decoded ahead, by name.
  std::map<std::string, std::future<Preloaded>> preloading;
};
NamedImages& Named() { return ConfigurationState<NamedImages>(); }

// The decodings ahead, taken out of the state under its lock; the caller waits for them (their
// futures' destructors do) without it.
std::map<std::string, std::future<Preloaded>> TakePreloadingLocked() {
  return std::exchange(Named().preloading, {});
}

double ScaleFromName(const std::string& path) {
  auto slash = path.find_last_of('/');
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  auto dot = base.find_last_of('.');
  std::string stem = dot == std::string::npos ? base : base.substr(0, dot);
  if (stem.size() > 3 && stem.compare(stem.size() - 3, 3, "@2x") == 0) return 2;
  if (stem.size() > 3 && stem.compare(stem.size() - 3, 3, "@3x") == 0) return 3;
  return 1;
}

}  // namespace

Image::Image(cairo_surface_t* s, double scale) : surface_(s), scale_(scale > 0 ? scale : 1) {
  pixelWidth_ = cairo_image_surface_get_width(s);
  pixelHeight_ = cairo_image_surface_get_height(s);
}

Image::~Image() {
  if (surface_) cairo_surface_destroy(surface_);
}

std::shared_ptr<Image> Image::fromSurface(cairo_surface_t* surface, double scale) {
  if (!surface) return nullptr;
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  return std::shared_ptr<Image>(new Image(surface, scale));
}

std::shared_ptr<Image> Image::decode(const std::vector<std::uint8_t>& data, double scale,
                                     std::string* error) {
  if (StartsWith(data, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'}))
    return decodePNG(data, scale, error);
  if (StartsWith(data, {0xFF, 0xD8, 0xFF})) return decodeJPEG(data, scale, error);
  SetError(error, data.empty() ? "no image data" : "not a PNG or JPEG image");
  return nullptr;
}

std::shared_ptr<Image> Image::decodePNG(const std::vector<std::uint8_t>& data, double scale,
                                        std::string* error) {
  if (data.size() > kMaxEncodedBytes) {
    SetError(error, "image data too large");
    return nullptr;
  }
  // Signature, then the IHDR chunk with the dimensions, checked before any decoding.
  if (data.size() < 33 || !StartsWith(data, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'}) ||
      std::memcmp(data.data() + 12, "IHDR", 4) != 0) {
    SetError(error, "corrupt PNG data");
    return nullptr;
  }
  std::uint32_t w = BigEndian32(data.data() + 16), h = BigEndian32(data.data() + 20);
  if (w == 0 || h == 0 || w > std::uint32_t(kMaxPixelDimension) ||
      h > std::uint32_t(kMaxPixelDimension)) {
    SetError(error, "PNG dimensions out of range");
    return nullptr;
  }
  PngReader reader{&data, 0};
  cairo_surface_t* s = cairo_image_surface_create_from_png_stream(ReadPng, &reader);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    SetError(error,
             std::string("corrupt PNG data: ") + cairo_status_to_string(cairo_surface_status(s)));
    cairo_surface_destroy(s);
    return nullptr;
  }
  // Always 32-bit ARGB, whatever the PNG held (grey, RGB without alpha). Opaque 24-bit pixels
  // are stored as 32-bit ones already: their fourth byte made opaque, they are taken as they are
  // rather than copied into a picture of their own.
  if (cairo_image_surface_get_format(s) == CAIRO_FORMAT_RGB24) {
    cairo_surface_flush(s);
    unsigned char* pixels = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    const int width = cairo_image_surface_get_width(s), height = cairo_image_surface_get_height(s);
    for (int y = 0; y < height; ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(pixels + std::size_t(y) * std::size_t(stride));
      for (int x = 0; x < width; ++x) row[x] |= 0xff000000u;
    }
    cairo_surface_t* argb =
        cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_ARGB32, width, height, stride);
    static const cairo_user_data_key_t kPixelsOwner{};
    if (cairo_surface_status(argb) == CAIRO_STATUS_SUCCESS &&
        cairo_surface_set_user_data(argb, &kPixelsOwner, s, [](void* owner) {
          cairo_surface_destroy(static_cast<cairo_surface_t*>(owner));
        }) == CAIRO_STATUS_SUCCESS) {
      s = argb;
    } else {
      cairo_surface_destroy(argb);
    }
  }
  if (cairo_image_surface_get_format(s) != CAIRO_FORMAT_ARGB32) {
    cairo_surface_t* conv = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(w), int(h));
    cairo_t* cr = cairo_create(conv);
    cairo_set_source_surface(cr, s, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    s = conv;
  }
  auto img = fromSurface(s, scale);
  if (!img) SetError(error, "could not hold the decoded PNG");
  return img;
}

namespace {

// Calls `segment(marker, offset of its payload, payload length)` for each marker segment before
// the picture itself, as long as it answers true; the payload lies within `data`.
template <typename F>
void ForEachHeaderSegment(const std::vector<std::uint8_t>& data, F segment) {
  std::size_t i = 2;
  while (i + 4 <= data.size() && data[i] == 0xFF) {
    const std::uint8_t marker = data[i + 1];
    if (marker == 0xFF) {  // fill byte
      ++i;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) break;  // the picture itself begins (or ends)
    const std::size_t length = (std::size_t(data[i + 2]) << 8) | data[i + 3];
    if (length < 2) break;
    const std::size_t payload = std::min(length - 2, data.size() - (i + 4));
    if (!segment(marker, i + 4, payload)) break;
    i += 2 + length;
  }
}

// Whether the JPEG carries Adobe's APP14 marker, with which CMYK inks are stored inverted.
bool HasAdobeMarker(const std::vector<std::uint8_t>& data) {
  bool found = false;
  ForEachHeaderSegment(data, [&](std::uint8_t marker, std::size_t at, std::size_t length) {
    found = marker == 0xEE && length >= 5 && std::memcmp(data.data() + at, "Adobe", 5) == 0;
    return !found;
  });
  return found;
}

// The orientation a camera wrote into the picture's Exif data (1 to 8, as Exif numbers them: 1
// stored upright, 6 to be turned a quarter clockwise, ...); 1 when there is none or it is damaged.
int ExifOrientation(const std::vector<std::uint8_t>& data) {
  int orientation = 1;
  ForEachHeaderSegment(data, [&](std::uint8_t marker, std::size_t at, std::size_t length) {
    if (marker != 0xE1 || length < 6 + 8 || std::memcmp(data.data() + at, "Exif\0\0", 6) != 0)
      return true;
    const std::uint8_t* tiff = data.data() + at + 6;
    const std::size_t size = length - 6;
    bool little;
    if (tiff[0] == 'I' && tiff[1] == 'I')
      little = true;
    else if (tiff[0] == 'M' && tiff[1] == 'M')
      little = false;
    else
      return false;
    auto u16 = [&](std::size_t o) -> unsigned {
      return little ? unsigned(tiff[o]) | unsigned(tiff[o + 1]) << 8
                    : unsigned(tiff[o]) << 8 | unsigned(tiff[o + 1]);
    };
    auto u32 = [&](std::size_t o) -> std::uint32_t {
      return little ? std::uint32_t(u16(o)) | std::uint32_t(u16(o + 2)) << 16
                    : std::uint32_t(u16(o)) << 16 | std::uint32_t(u16(o + 2));
    };
    if (u16(2) != 42) return false;
    const std::uint32_t ifd = u32(4);
    if (ifd > size - 2) return false;
    const unsigned entries = u16(ifd);
    for (unsigned e = 0; e < entries; ++e) {
      const std::size_t entry = ifd + 2 + std::size_t(e) * 12;
      if (entry + 12 > size) break;
      // Tag 0x0112, one SHORT, held in the entry itself.
      if (u16(entry) == 0x0112 && u16(entry + 2) == 3 && u32(entry + 4) == 1) {
        const unsigned value = u16(entry + 8);
        if (value >= 1 && value <= 8) orientation = int(value);
        break;
      }
    }
    return false;
  });
  return orientation;
}

// The picture turned and mirrored the way its Exif orientation asks, upright as it was taken.
// Takes `stored` (destroys it when a new surface is made); null when there is no memory for it.
cairo_surface_t* Upright(cairo_surface_t* stored, int orientation) {
  if (orientation <= 1 || orientation > 8) return stored;
  const int w = cairo_image_surface_get_width(stored), h = cairo_image_surface_get_height(stored);
  const bool across = orientation >= 5;  // rows become columns
  const int dw = across ? h : w, dh = across ? w : h;
  cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, dw, dh);
  if (cairo_surface_status(out) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(out);
    cairo_surface_destroy(stored);
    return nullptr;
  }
  // Where a point of the stored picture goes in the upright one (x' = xx x + xy y + x0,
  // y' = yx x + yy y + y0), for orientations 2 to 8; the pixels are copied as they are.
  const double fw = w, fh = h;
  const double turns[7][6] = {{-1, 0, 0, 1, fw, 0}, {-1, 0, 0, -1, fw, fh}, {1, 0, 0, -1, 0, fh},
                              {0, 1, 1, 0, 0, 0},   {0, 1, -1, 0, fh, 0},   {0, -1, -1, 0, fh, fw},
                              {0, -1, 1, 0, 0, fw}};
  const double* t = turns[orientation - 2];
  cairo_matrix_t m;
  cairo_matrix_init(&m, t[0], t[1], t[2], t[3], t[4], t[5]);
  cairo_t* cr = cairo_create(out);
  cairo_transform(cr, &m);
  cairo_set_source_surface(cr, stored, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(out);
  cairo_surface_destroy(stored);
  return out;
}

// Four bytes of C, M, Y, K a pixel become opaque B, G, R, A in place.
void InksToLight(unsigned char* pixels, int width, int height, int stride, bool inverted) {
  for (int y = 0; y < height; ++y) {
    unsigned char* p = pixels + std::size_t(y) * std::size_t(stride);
    for (int x = 0; x < width; ++x, p += 4) {
      unsigned c = p[0], m = p[1], ye = p[2], k = p[3];
      if (!inverted) {
        c = 255 - c;
        m = 255 - m;
        ye = 255 - ye;
        k = 255 - k;
      }
      // With inverted inks each byte is already the light the ink lets through.
      p[0] = static_cast<unsigned char>((ye * k + 127) / 255);
      p[1] = static_cast<unsigned char>((m * k + 127) / 255);
      p[2] = static_cast<unsigned char>((c * k + 127) / 255);
      p[3] = 255;
    }
  }
}

}  // namespace

std::shared_ptr<Image> Image::decodeJPEG(const std::vector<std::uint8_t>& data, double scale,
                                         std::string* error) {
  if (data.size() > kMaxEncodedBytes) {
    SetError(error, "image data too large");
    return nullptr;
  }
  if (data.size() < 4) {
    SetError(error, "corrupt JPEG data");
    return nullptr;
  }
  std::string why;
  const JpegLibrary* jpeg = TurboJpeg(&why);
  tjhandle tj = jpeg ? jpeg->initDecompress() : nullptr;
  if (!tj) {
    SetError(error, why.empty() ? "JPEG decoder unavailable" : "JPEG decoder unavailable: " + why);
    return nullptr;
  }
  int w = 0, h = 0, subsamp = 0, colorspace = 0;
  auto* src = const_cast<unsigned char*>(data.data());
  if (jpeg->decompressHeader3(tj, src, static_cast<unsigned long>(data.size()), &w, &h, &subsamp,
                              &colorspace) != 0) {
    SetError(error, std::string("corrupt JPEG data: ") + jpeg->getErrorStr2(tj));
    jpeg->destroy(tj);
    return nullptr;
  }
  // A photo larger than the cap (a phone camera's full resolution) is decoded at 1/2, 1/4 or
  // 1/8 of its size, which the decoder does while reading it: the pixels held stay within the
  // cap and the picture keeps its proportions.
  tjscalingfactor factor{1, 1};
  for (int denom : {1, 2, 4, 8}) {
    factor = {1, denom};
    if (TJSCALED(w, factor) <= kMaxPixelDimension && TJSCALED(h, factor) <= kMaxPixelDimension)
      break;
  }
  if (w > 0 && h > 0) {
    w = TJSCALED(w, factor);
    h = TJSCALED(h, factor);
  }
  if (w <= 0 || h <= 0 || w > kMaxPixelDimension || h > kMaxPixelDimension) {
    SetError(error, "JPEG dimensions out of range");
    jpeg->destroy(tj);
    return nullptr;
  }
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    SetError(error, "out of memory for the JPEG image");
    cairo_surface_destroy(s);
    jpeg->destroy(tj);
    return nullptr;
  }
  cairo_surface_flush(s);
  unsigned char* dst = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  // BGRA bytes in memory are cairo's ARGB32 on little-endian machines; JPEG pixels are opaque.
  // A print shop's CMYK picture has four bytes a pixel too: its inks are read into the same
  // place and turned into light there.
  const bool inks = colorspace == TJCS_CMYK || colorspace == TJCS_YCCK;
  int rc = jpeg->decompress2(tj, src, static_cast<unsigned long>(data.size()), dst, w, stride, h,
                             inks ? TJPF_CMYK : TJPF_BGRA, TJFLAG_ACCURATEDCT | TJFLAG_LIMITSCANS);
  if (rc != 0 && jpeg->getErrorCode(tj) == TJERR_FATAL) {
    SetError(error, std::string("corrupt JPEG data: ") + jpeg->getErrorStr2(tj));
    cairo_surface_destroy(s);
    jpeg->destroy(tj);
    return nullptr;
  }
  jpeg->destroy(tj);
  if (inks) InksToLight(dst, w, h, stride, HasAdobeMarker(data));
  cairo_surface_mark_dirty(s);
  // A phone stores its photo as the sensor lay and notes how to turn it; it is shown upright.
  s = Upright(s, ExifOrientation(data));
  if (!s) {
    SetError(error, "out of memory for the JPEG image");
    return nullptr;
  }
  return fromSurface(s, scale);
}

std::shared_ptr<Image> Image::fromFile(const std::string& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    SetError(error, "cannot open " + path);
    return nullptr;
  }
  in.seekg(0, std::ios::end);
  auto size = in.tellg();
  if (size < 0 || std::size_t(size) > kMaxEncodedBytes) {
    SetError(error, "image file too large: " + path);
    return nullptr;
  }
  in.seekg(0);
  std::vector<std::uint8_t> data(static_cast<std::size_t>(size));
  in.read(reinterpret_cast<char*>(data.data()), size);
  auto img = decode(data, ScaleFromName(path), error);
  if (img) {
    auto slash = path.find_last_of('/');
    img->setName(slash == std::string::npos ? path : path.substr(slash + 1));
  }
  return img;
}

// (Each of these drops the decodings ahead, which were looked up with the old settings; they are
// waited for once the lock is let go.)
void Image::addSearchDirectory(const std::string& dir) {
  std::map<std::string, std::future<Preloaded>> dropped;
  std::lock_guard<std::mutex> lock(Named().mutex);
  dropped = TakePreloadingLocked();
  Named().dirs.push_back(dir);
}

void Image::setNamedLoader(std::function<std::shared_ptr<Image>(const std::string&)> loader) {
  std::map<std::string, std::future<Preloaded>> dropped;
  std::lock_guard<std::mutex> lock(Named().mutex);
  dropped = TakePreloadingLocked();
  Named().loader = std::move(loader);
}

void Image::setNamedScale(double scale) {
  std::map<std::string, std::future<Preloaded>> dropped;
  std::lock_guard<std::mutex> lock(Named().mutex);
  dropped = TakePreloadingLocked();
  Named().scale = scale >= 2 ? 2 : 1;
}

void Image::resetNamedImages() {
  std::map<std::string, std::future<Preloaded>> dropped;
  std::lock_guard<std::mutex> lock(Named().mutex);
  dropped = TakePreloadingLocked();
  Named().dirs.clear();
  Named().loader = nullptr;
  Named().scale = 2;
  Named().loaded.clear();
}

namespace {

// The files a named image may come from, in the order they are tried: the folders given, then the
// application bundle's pictures; in each, the variant of the preferred scale first.
std::vector<std::string> NamedCandidates(const std::string& name,
                                         const std::vector<std::string>& dirs, double scale,
                                         const Bundle& bundle) {
  // A name without an extension is a PNG.
  std::string stem = name, ext = "png";
  auto dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0 && name.find('/', dot) == std::string::npos) {
    stem = name.substr(0, dot);
    ext = name.substr(dot + 1);
  }
  std::vector<std::string> stems = {stem + "@2x", stem};
  if (scale < 2) std::swap(stems[0], stems[1]);
  std::vector<std::string> out;
  for (auto& d : dirs) {
    for (const std::string& s : stems) {
      std::ifstream probe(d + "/" + s + "." + ext);
      if (probe) out.push_back(d + "/" + s + "." + ext);
    }
  }
  for (const std::string& s : stems) {
    if (auto path = bundle.pathForResource(s, ext)) out.push_back(*path);
  }
  return out;
}

// The first candidate that decodes.
Preloaded DecodeNamed(const std::vector<std::string>& candidates) {
  for (const std::string& path : candidates) {
    if (auto img = Image::fromFile(path)) return {path, img};
  }
  return {};
}

}  // namespace

std::shared_ptr<Image> Image::named(const std::string& name) {
  if (name.empty() || name.find("..") != std::string::npos) return nullptr;
  std::vector<std::string> dirs;
  std::function<std::shared_ptr<Image>(const std::string&)> loader;
  double scale = 2;
  std::future<Preloaded> ahead;
  {
    std::lock_guard<std::mutex> lock(Named().mutex);
    dirs = Named().dirs;
    loader = Named().loader;
    scale = Named().scale;
    auto it = Named().preloading.find(name);
    if (it != Named().preloading.end()) {
      ahead = std::move(it->second);
      Named().preloading.erase(it);
    }
  }
  if (loader) {
    auto img = loader(name);
    if (img) img->setName(name);
    return img;
  }
  // The picture in use from that file, else the one decoded now (or ahead), kept for the next ask.
  auto keep = [&](const std::string& path, std::shared_ptr<Image> img) -> std::shared_ptr<Image> {
    if (!img) return nullptr;
    img->setName(name);
    std::lock_guard<std::mutex> lock(Named().mutex);
    auto& loaded = Named().loaded;
    const auto key = std::make_pair(path, name);
    if (auto it = loaded.find(key); it != loaded.end()) {
      if (auto held = it->second.lock()) return held;
    }
    for (auto it = loaded.begin(); it != loaded.end();) {
      it = it->second.expired() ? loaded.erase(it) : std::next(it);
    }
    loaded[key] = img;
    return img;
  };
  if (ahead.valid()) {
    Preloaded done = ahead.get();
    return keep(done.path, std::move(done.image));
  }
  for (const std::string& path : NamedCandidates(name, dirs, scale, *Bundle::main())) {
    {
      std::lock_guard<std::mutex> lock(Named().mutex);
      auto it = Named().loaded.find(std::make_pair(path, name));
      if (it != Named().loaded.end()) {
        if (auto img = it->second.lock()) return img;
      }
    }
    if (auto img = keep(path, fromFile(path))) return img;
  }
  return nullptr;
}

void Image::preloadNamed(const std::vector<std::string>& names) {
  std::vector<std::string> dirs;
  double scale = 2;
  {
    std::lock_guard<std::mutex> lock(Named().mutex);
    if (Named().loader) return;
    dirs = Named().dirs;
    scale = Named().scale;
  }
  auto bundle = Bundle::main();
  for (const std::string& name : names) {
    if (name.empty() || name.find("..") != std::string::npos) continue;
    {
      std::lock_guard<std::mutex> lock(Named().mutex);
      if (Named().preloading.count(name)) continue;
    }
    auto decoding = std::async(std::launch::async, [name, dirs, scale, bundle] {
      return DecodeNamed(NamedCandidates(name, dirs, scale, *bundle));
    });
    std::lock_guard<std::mutex> lock(Named().mutex);
    Named().preloading.emplace(name, std::move(decoding));
  }
}

void Image::endPreloading() {
  std::map<std::string, std::future<Preloaded>> dropped;
  std::lock_guard<std::mutex> lock(Named().mutex);
  dropped = TakePreloadingLocked();
}

std::shared_ptr<Image> Image::withColor(const Color& c, Size size, double scale) {
  int w = std::max(1, int(std::lround(size.width * scale)));
  int h = std::max(1, int(std::lround(size.height * scale)));
  w = std::min(w, kMaxPixelDimension);
  h = std::min(h, kMaxPixelDimension);
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  return fromSurface(s, scale);
}

std::shared_ptr<Image> Image::blank(Size size, double scale) {
  return withColor(Color::clear(), size, scale);
}

std::vector<std::uint8_t> Image::pngData() const {
  std::vector<std::uint8_t> out;
  if (cairo_surface_write_to_png_stream(surface_, WriteBytes, &out) != CAIRO_STATUS_SUCCESS)
    out.clear();
  return out;
}

bool Image::writePNG(const std::string& path) const {
  auto data = pngData();
  if (data.empty()) return false;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
  return bool(out);
}

std::vector<std::uint8_t> Image::jpegData(double quality) const {
  int q = std::clamp(int(std::lround(quality * 100)), 1, 100);
  cairo_surface_flush(surface_);
  int stride = cairo_image_surface_get_stride(surface_);
  const unsigned char* src = cairo_image_surface_get_data(surface_);
  // Transparent parts go onto white: JPEG has no alpha.
  std::vector<unsigned char> rgb(std::size_t(pixelWidth_) * std::size_t(pixelHeight_) * 3);
  for (int y = 0; y < pixelHeight_; ++y) {
    const std::uint32_t* row =
        reinterpret_cast<const std::uint32_t*>(src + std::size_t(y) * std::size_t(stride));
    for (int x = 0; x < pixelWidth_; ++x) {
      std::uint32_t p = row[x];
      unsigned a = p >> 24, r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
      unsigned char* o = &rgb[(std::size_t(y) * std::size_t(pixelWidth_) + std::size_t(x)) * 3];
      o[0] = static_cast<unsigned char>(r + (255 - a));
      o[1] = static_cast<unsigned char>(g + (255 - a));
      o[2] = static_cast<unsigned char>(b + (255 - a));
    }
  }
  std::string why;
  const JpegLibrary* library = TurboJpeg(&why);
  if (!library) {
    Log("JPEG encoder unavailable: " + why);
    return {};
  }
  tjhandle tj = library->initCompress();
  if (!tj) return {};
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  int rc = library->compress2(tj, rgb.data(), pixelWidth_, 0, pixelHeight_, TJPF_RGB, &jpeg, &size,
                              TJSAMP_420, q, TJFLAG_ACCURATEDCT);
  std::vector<std::uint8_t> out;
  if (rc == 0) out.assign(jpeg, jpeg + size);
  library->free(jpeg);
  library->destroy(tj);
  return out;
}

std::shared_ptr<Image> Image::resized(Size size, double scale) const {
  double sc = scale > 0 ? scale : scale_;
  int w = std::clamp(int(std::lround(size.width * sc)), 1, kMaxPixelDimension);
  int h = std::clamp(int(std::lround(size.height * sc)), 1, kMaxPixelDimension);
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(s);
  cairo_scale(cr, double(w) / pixelWidth_, double(h) / pixelHeight_);
  cairo_set_source_surface(cr, surface_, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_paint(cr);
  cairo_destroy(cr);
  return fromSurface(s, sc);
}

std::shared_ptr<Image> Image::scaledToPixels(int width, int height) const {
  if (drawCache_ && drawCache_->pixelWidth_ == width && drawCache_->pixelHeight_ == height)
    return drawCache_;
  auto scaled = resized(Size(width / scale_, height / scale_), scale_);
  scaled->renderingMode_ = renderingMode_;
  drawCache_ = scaled;
  return scaled;
}

std::shared_ptr<Image> Image::withScale(double scale) const {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelWidth_, pixelHeight_);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_surface(cr, surface_, 0, 0);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  auto img = fromSurface(s, scale);
  if (img) img->setName(name_);
  return img;
}

std::shared_ptr<Image> Image::withRenderingMode(RenderingMode mode) const {
  auto img = std::shared_ptr<Image>(new Image(cairo_surface_reference(surface_), scale_));
  img->name_ = name_;
  img->renderingMode_ = mode;
  return img;
}

Color Image::pixelAt(int x, int y) const {
  if (x < 0 || y < 0 || x >= pixelWidth_ || y >= pixelHeight_) return Color::clear();
  cairo_surface_flush(surface_);
  const unsigned char* data = cairo_image_surface_get_data(surface_);
  int stride = cairo_image_surface_get_stride(surface_);
  std::uint32_t p =
      reinterpret_cast<const std::uint32_t*>(data + std::size_t(y) * std::size_t(stride))[x];
  double a = (p >> 24) / 255.0;
  if (a <= 0) return Color::clear();
  return {((p >> 16) & 0xff) / 255.0 / a, ((p >> 8) & 0xff) / 255.0 / a, (p & 0xff) / 255.0 / a, a};
}

}  // namespace platform
