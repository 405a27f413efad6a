/*
 * Runs the frame chain on the CPU: it converts between cairo image surfaces (premultiplied 32-bit
 * words) and straight RGBA buffers, turns frames by quarter and half turns, keeps target links,
 * and implements the per-pixel filters. A source calls deliver, which records the frame, runs
 * one-shot captures and calls each linked target's newFrameReady. A filter renders its input,
 * usually into a buffer from outputBuffer, and delivers the result on, so one deliver walks the
 * whole chain below it depth-first. The lookup-table filters share one render loop and differ only
 * in how they fill their tables.
 */
#include "Platform/services/image_filter.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "Platform/base/log.h"

namespace platform {

namespace {

std::uint8_t ClampByte(double v) {
  // Written as !(v > 0) so that NaN, like any negative, gives 0; other values are rounded to the
  // nearest byte.
  if (!(v > 0)) return 0;
  if (v >= 255) return 255;
  return std::uint8_t(std::lround(v));
}

}  // namespace

// ---- pixel buffers

std::shared_ptr<PixelBuffer> PixelBuffer::fromImage(const Image& image) {
  cairo_surface_t* s = image.surface();
  if (!s) return nullptr;
  // Finishes pending drawing so that the raw pixel memory read below is current.
  cairo_surface_flush(s);
  int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  int stride = cairo_image_surface_get_stride(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  cairo_format_t format = cairo_image_surface_get_format(s);
  if (!data || w <= 0 || h <= 0) return nullptr;
  auto out = std::make_shared<PixelBuffer>(w, h);
  for (int y = 0; y < h; ++y) {
    // Rows lie stride bytes apart, which may exceed width * 4, so each row is addressed through
    // the stride.
    const auto* src = reinterpret_cast<const std::uint32_t*>(data + std::size_t(y) * stride);
    std::uint8_t* dst = out->row(y);
    for (int x = 0; x < w; ++x) {
      std::uint32_t p = src[x];
      // RGB24 leaves the top byte undefined, so such pixels count as opaque.
      unsigned a = format == CAIRO_FORMAT_RGB24 ? 255 : (p >> 24) & 0xff;
      unsigned r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
      // Undoes premultiplication with rounding: alpha 128 and stored red 64 give (16320 + 64) /
      // 128 = 128. Fully transparent pixels keep zero colour, and opaque ones need no division.
      if (a != 255 && a != 0) {
        r = std::min(255u, (r * 255 + a / 2) / a);
        g = std::min(255u, (g * 255 + a / 2) / a);
        b = std::min(255u, (b * 255 + a / 2) / a);
      }
      dst[4 * x] = std::uint8_t(r);
      dst[4 * x + 1] = std::uint8_t(g);
      dst[4 * x + 2] = std::uint8_t(b);
      dst[4 * x + 3] = std::uint8_t(a);
    }
  }
  return out;
}

std::shared_ptr<Image> PixelBuffer::toImage(double scale) const {
  if (empty()) return nullptr;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  // Flushes before writing straight into the surface memory; mark_dirty afterwards tells cairo
  // that the pixels changed.
  cairo_surface_flush(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < height; ++y) {
    auto* dst = reinterpret_cast<std::uint32_t*>(data + std::size_t(y) * stride);
    const std::uint8_t* src = row(y);
    for (int x = 0; x < width; ++x) {
      std::uint32_t r = src[4 * x], g = src[4 * x + 1], b = src[4 * x + 2], a = src[4 * x + 3];
      // Premultiplies with rounding, the inverse of fromImage: red 128 at alpha 128 gives (16384 +
      // 127) / 255 = 64.
      if (a != 255) {
        r = (r * a + 127) / 255;
        g = (g * a + 127) / 255;
        b = (b * a + 127) / 255;
      }
      dst[x] = (a << 24) | (r << 16) | (g << 8) | b;
    }
  }
  cairo_surface_mark_dirty(s);
  // A non-positive scale falls back to 1.
  return Image::fromSurface(s, scale > 0 ? scale : 1);
}

namespace {
enum class Turn { Clockwise, CounterClockwise, Half };
Frame Rotated(const PixelBuffer& in, Turn t) {
  int w = in.width, h = in.height;
  // Quarter turns swap width and height; the half turn keeps them.
  bool swap = t != Turn::Half;
  auto out = std::make_shared<PixelBuffer>(swap ? h : w, swap ? w : h);
  // Each pixel's four bytes move as one 32-bit word, so their order is kept unchanged.
  const auto* src = reinterpret_cast<const std::uint32_t*>(in.rgba.data());
  auto* dst = reinterpret_cast<std::uint32_t*>(out->rgba.data());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint32_t p = src[std::size_t(y) * w + x];
      switch (t) {
        case Turn::Half:
          dst[std::size_t(h - 1 - y) * w + (w - 1 - x)] = p;
          break;
        // (x, y) goes to (h - 1 - y, x) in an h-wide picture.
        case Turn::Clockwise:
          // With w = 4 and h = 2, pixel (0, 0) lands in row 0, column 1 of the 2-wide output, its
          // top-right corner, as a clockwise turn needs.
          dst[std::size_t(x) * h + (h - 1 - y)] = p;
          break;
        // (x, y) goes to (y, w - 1 - x).
        case Turn::CounterClockwise:
          dst[std::size_t(w - 1 - x) * h + y] = p;
          break;
      }
    }
  return out;
}
}  // namespace

Frame OrientFrame(const Frame& frame, ImageOrientation o) {
  // Null and empty frames come back unchanged and are not turned.
  if (!frame || frame->empty()) return frame;
  switch (o) {
    case ImageOrientation::Up:
      return frame;
    case ImageOrientation::Down:
      return Rotated(*frame, Turn::Half);
    case ImageOrientation::Left:
      return Rotated(*frame, Turn::CounterClockwise);
    case ImageOrientation::Right:
      return Rotated(*frame, Turn::Clockwise);
  }
  // Reached only for a value outside the enumerators; the frame passes unturned.
  return frame;
}

Frame RotateFrame(const Frame& frame, ImageRotationMode mode) {
  if (!frame || frame->empty()) return frame;
  switch (mode) {
    case ImageRotationMode::NoRotation:
      return frame;
    case ImageRotationMode::Rotate180:
      return Rotated(*frame, Turn::Half);
    case ImageRotationMode::RotateLeft:
      return Rotated(*frame, Turn::CounterClockwise);
    case ImageRotationMode::RotateRight:
      return Rotated(*frame, Turn::Clockwise);
  }
  return frame;
}

// ---- chain

void ImageOutput::addTarget(const std::shared_ptr<ImageInput>& target, int index) {
  // A null target, or one already linked at any index, is ignored.
  if (!target || hasTarget(target.get())) return;
  links_.push_back({target, index});
}

void ImageOutput::removeTarget(const ImageInput* target) {
  // Drops every link to the target, matched by address.
  links_.erase(std::remove_if(links_.begin(), links_.end(),
                              [&](const Link& l) { return l.target.get() == target; }),
               links_.end());
}

void ImageOutput::removeAllTargets() { links_.clear(); }

std::vector<std::shared_ptr<ImageInput>> ImageOutput::targets() const {
  std::vector<std::shared_ptr<ImageInput>> out;
  for (auto& l : links_) out.push_back(l.target);
  return out;
}

bool ImageOutput::hasTarget(const ImageInput* target) const {
  return std::any_of(links_.begin(), links_.end(),
                     [&](const Link& l) { return l.target.get() == target; });
}

void ImageOutput::captureNextFrame(std::function<void(const Frame&)> fn) {
  // An empty function is not queued.
  if (fn) captures_.push_back(std::move(fn));
}

std::shared_ptr<Image> ImageOutput::imageFromCurrentFramebuffer(ImageOrientation o) const {
  if (!last_) return nullptr;
  // Builds a new image on each call; the kept frame is not changed.
  auto f = OrientFrame(last_, o);
  return f ? f->toImage(1) : nullptr;
}

void ImageOutput::deliver(const Frame& frame) {
  if (!frame) return;
  last_ = frame;
  ++framesRendered_;
  captureNext_ = false;
  if (!captures_.empty()) {
    // The queue is moved out before the callbacks run, so a callback that asks for another capture
    // gets the following frame and not this one.
    auto captures = std::move(captures_);
    captures_.clear();
    for (auto& fn : captures) fn(frame);
  }
  // A copy: a target may relink the chain while it renders.
  auto links = links_;
  // Targets run one after another, and each finishes its whole downstream chain before the next is
  // called.
  for (auto& l : links) l.target->newFrameReady(frame, l.index);
}

// inputIndex is not read, because a filter has one input.
void ImageFilter::newFrameReady(const Frame& frame, int inputIndex) {
  if (!frame) return;
  // The input is kept so that rerender can run the filter again after a parameter change.
  input_ = frame;
  deliver(render(frame));
}

std::shared_ptr<PixelBuffer> ImageFilter::outputBuffer(int w, int h) {
  for (auto& p : pool_)
    if (p.use_count() == 1) {
      if (p->width != w || p->height != h) {
        p->width = w;
        p->height = h;
        // Resizing keeps old bytes, so renderers must overwrite every pixel.
        p->rgba.resize(std::size_t(w) * h * 4);
      }
      return p;
    }
  // When every pooled buffer is busy a new one is made; past three it is handed out without
  // pooling and is freed when its last holder lets go.
  auto p = std::make_shared<PixelBuffer>(w, h);
  // Three cover the output kept here, the one a preview shows and the one on its way.
  if (pool_.size() < 3) pool_.push_back(p);
  return p;
}

void ImageFilter::rerender() {
  // Does nothing before the first input.
  if (input_) deliver(render(input_));
}

PictureSource::PictureSource(std::shared_ptr<Image> image, bool smoothlyScaleOutput,
                             ImageOrientation orientation)
    : orientation_(orientation) {
  // A null image leaves frame_ null, and deliver ignores null frames, so processImage then does
  // nothing.
  if (image) frame_ = PixelBuffer::fromImage(*image);
}

PictureSource::PictureSource(Frame frame, ImageOrientation orientation)
    : frame_(std::move(frame)), orientation_(orientation) {}

void PictureSource::processImage() { deliver(frame_); }

// ---- crop

Frame CropFilter::render(const Frame& in) {
  int w = in->width, h = in->height;
  // Normalised edges become pixel columns, rounded and clamped to 0...size: x 0.25 and width 0.5
  // on a 100-wide frame give columns 25 to 75.
  auto px = [](double v, int size) { return std::clamp(int(std::lround(v * size)), 0, size); };
  int x0 = px(region_.x(), w), y0 = px(region_.y(), h);
  int x1 = px(region_.x() + region_.width(), w), y1 = px(region_.y() + region_.height(), h);
  // An empty or inverted region passes the input through, as does one that covers the whole frame,
  // which saves a copy.
  if (x1 <= x0 || y1 <= y0) return in;
  if (x0 == 0 && y0 == 0 && x1 == w && y1 == h) return in;
  auto out = outputBuffer(x1 - x0, y1 - y0);
  for (int y = y0; y < y1; ++y)
    std::copy_n(in->at(x0, y), std::size_t(x1 - x0) * 4, out->row(y - y0));
  return out;
}

// ---- lookup tables

LookupTableFilter::LookupTableFilter() {
  // The tables start as identity, so an unconfigured table filter leaves colours unchanged.
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 256; ++i) tables_[c][i] = std::uint8_t(i);
}

Frame LookupTableFilter::render(const Frame& in) {
  // The output has the input's size, and every byte is written below, as outputBuffer requires.
  auto out = outputBuffer(in->width, in->height);
  const std::uint8_t* s = in->rgba.data();
  std::uint8_t* d = out->rgba.data();
  const std::uint8_t *tr = tables_[0], *tg = tables_[1], *tb = tables_[2];
  std::size_t n = std::size_t(in->width) * in->height;
  for (std::size_t i = 0; i < n; ++i) {
    d[4 * i] = tr[s[4 * i]];
    d[4 * i + 1] = tg[s[4 * i + 1]];
    d[4 * i + 2] = tb[s[4 * i + 2]];
    d[4 * i + 3] = s[4 * i + 3];
  }
  return out;
}

void ContrastFilter::setContrast(double c) {
  contrast_ = c;
  for (int i = 0; i < 256; ++i) {
    // With c = 2, input 0 maps to -127.5 and clamps to 0, input 128 maps to 128.5 and rounds to
    // 129, and input 255 maps to 382.5 and clamps to 255; c = 1 gives the identity.
    std::uint8_t v = ClampByte(((i / 255.0 - 0.5) * c + 0.5) * 255.0);
    tables_[0][i] = tables_[1][i] = tables_[2][i] = v;
  }
}

// ---- tone curves

std::shared_ptr<ToneCurveFilter> ToneCurveFilter::fromACVNamed(const std::string& name) {
  auto filter = std::make_shared<ToneCurveFilter>();
  std::string error;
  // On failure the filter is still returned, with identity tables and loaded() false.
  auto curve = ToneCurve::named(name, &error);
  if (!curve) {
    Log("Tone curve \"" + name + ".acv\" not used: " + error);
    return filter;
  }
  // loaded_ is set only here, after the curve's tables have been copied in.
  filter->setCurves(*curve);
  filter->loaded_ = true;
  return filter;
}

void ToneCurveFilter::setCurves(const ToneCurve& curve) {
  std::copy(curve.redTable().begin(), curve.redTable().end(), tables_[0]);
  std::copy(curve.greenTable().begin(), curve.greenTable().end(), tables_[1]);
  std::copy(curve.blueTable().begin(), curve.blueTable().end(), tables_[2]);
}

// ---- grayscale contrast

void GrayscaleContrast(const PixelBuffer& in, PixelBuffer& out, double intensity) {
  // An output of the wrong size is replaced by a new buffer of the input's size.
  if (out.width != in.width || out.height != in.height) out = PixelBuffer(in.width, in.height);
  // The luminance weights in 1/65536 (they sum to 65535, so white stays 255).
  constexpr std::uint32_t kR = 13926, kG = 46884, kB = 4725;
  std::uint8_t table[256];
  // Intensity 1 keeps the grey level; intensity 0 flattens everything to 128 (127.5 rounded).
  for (int i = 0; i < 256; ++i) table[i] = ClampByte((0.5 + intensity * (i / 255.0 - 0.5)) * 255.0);
  const std::uint8_t* s = in.rgba.data();
  std::uint8_t* d = out.rgba.data();
  std::size_t n = std::size_t(in.width) * in.height;
  for (std::size_t i = 0; i < n; ++i) {
    // Adding 32768 before the shift rounds to the nearest level.
    std::uint32_t lum = (kR * s[4 * i] + kG * s[4 * i + 1] + kB * s[4 * i + 2] + 32768) >> 16;
    std::uint8_t v = table[lum];
    d[4 * i] = v;
    d[4 * i + 1] = v;
    d[4 * i + 2] = v;
    d[4 * i + 3] = 255;
  }
}

// ---- program filters

int ProgramFilter::uniformIndex(const std::string& name) {
  // Linear search; an unknown name is appended with value 0, so asking for an index also registers
  // the uniform, and a repeated name finds the same slot.
  for (std::size_t i = 0; i < uniforms_.size(); ++i)
    if (uniforms_[i].first == name) return int(i);
  uniforms_.emplace_back(name, 0.0);
  return int(uniforms_.size() - 1);
}

void ProgramFilter::setFloat(double value, int uniform) {
  // Out-of-range indices are ignored here and read back as 0 below.
  if (uniform >= 0 && std::size_t(uniform) < uniforms_.size()) uniforms_[uniform].second = value;
}

double ProgramFilter::floatUniform(int uniform) const {
  if (uniform >= 0 && std::size_t(uniform) < uniforms_.size()) return uniforms_[uniform].second;
  return 0;
}

// ---- blur

std::vector<std::uint16_t> GaussianKernel(double sigma) {
  // A non-positive or NaN sigma yields the single tap 256, which GaussianBlur treats as a plain
  // copy.
  if (!(sigma > 0)) return {256};
  // Taps out to where a weight falls below 1/256 of the centre's.
  int radius = std::max(1, int(std::floor(std::sqrt(-2.0 * sigma * sigma * std::log(1.0 / 256)))));
  radius = std::min(radius, 64);
  std::vector<double> w(2 * radius + 1);
  double sum = 0;
  for (int i = -radius; i <= radius; ++i)
    sum += w[i + radius] = std::exp(-(i * i) / (2 * sigma * sigma));
  std::vector<std::uint16_t> k(w.size());
  int total = 0;
  for (std::size_t i = 0; i < w.size(); ++i)
    total += k[i] = std::uint16_t(std::lround(w[i] / sum * 256));
  // The rounding remainder goes to the centre so that flat areas stay exactly flat.
  k[radius] = std::uint16_t(int(k[radius]) + 256 - total);
  // Outer taps that rounded to nothing are dropped.
  while (k.size() > 1 && k.front() == 0) {
    k.erase(k.begin());
    k.pop_back();
  }
  return k;
}

// The blur works in 16-bit lanes (8-bit weights, sums below 65536) so that the compiler packs
// eight channels a vector step; taps come in mirrored pairs, one multiply for both.
void GaussianBlur(const PixelBuffer& in, PixelBuffer& out, double sigma) {
  if (out.width != in.width || out.height != in.height) out = PixelBuffer(in.width, in.height);
  if (in.empty()) return;
  auto kernel = GaussianKernel(sigma);
  // r is the half-width; a single-tap kernel gives 0, and the input is copied.
  int r = int(kernel.size() / 2);
  if (r == 0) {
    out.rgba = in.rgba;
    return;
  }
  int w = in.width, h = in.height;
  std::size_t rowBytes = std::size_t(w) * 4;
  // The pass between the two, kept per thread so that frames do not allocate it anew.
  thread_local PixelBuffer mid;
  if (mid.width != w || mid.height != h) {
    mid.width = w;
    mid.height = h;
    mid.rgba.resize(rowBytes * h);
  }
  // Each padded row has r extra pixels at both ends, filled from the row's first and last pixel.
  std::vector<std::uint16_t> padded(rowBytes + std::size_t(2 * r) * 4);
  std::vector<std::uint16_t> acc(rowBytes);
  std::uint16_t* a = acc.data();
  const std::uint16_t centre = kernel[r];
  // Across: each row widened and padded with its edge pixels.
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* src = in.row(y);
    std::uint16_t* pad = padded.data();
    for (int i = 0; i < r; ++i)
      for (int c = 0; c < 4; ++c) {
        pad[std::size_t(i) * 4 + c] = src[c];
        pad[rowBytes + std::size_t(r + i) * 4 + c] = src[rowBytes - 4 + c];
      }
    for (std::size_t i = 0; i < rowBytes; ++i) pad[std::size_t(r) * 4 + i] = src[i];
    const std::uint16_t* mid0 = pad + std::size_t(r) * 4;
    // Starting at 128 makes the final >> 8 round to nearest; the largest sum, 128 + 256 * 255 =
    // 65408, still fits in 16 bits.
    for (std::size_t i = 0; i < rowBytes; ++i) a[i] = std::uint16_t(128 + centre * mid0[i]);
    for (int k = 1; k <= r; ++k) {
      const std::uint16_t wk = kernel[r + k];
      // lo and hi are the pixels k to the left and right; the kernel is symmetric, so one weight
      // serves both.
      const std::uint16_t* lo = mid0 - std::size_t(k) * 4;
      const std::uint16_t* hi = mid0 + std::size_t(k) * 4;
      for (std::size_t i = 0; i < rowBytes; ++i) a[i] = std::uint16_t(a[i] + wk * (lo[i] + hi[i]));
    }
    std::uint8_t* dst = mid.row(y);
    for (std::size_t i = 0; i < rowBytes; ++i) dst[i] = std::uint8_t(a[i] >> 8);
  }
  // Down: rows clamped at the edges.
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* c0 = mid.row(y);
    for (std::size_t i = 0; i < rowBytes; ++i) a[i] = std::uint16_t(128 + centre * c0[i]);
    for (int k = 1; k <= r; ++k) {
      const std::uint16_t wk = kernel[r + k];
      // Vertically, rows past the edges are clamped to the first or last row instead of padded.
      const std::uint8_t* up = mid.row(std::max(y - k, 0));
      const std::uint8_t* dn = mid.row(std::min(y + k, h - 1));
      for (std::size_t i = 0; i < rowBytes; ++i) a[i] = std::uint16_t(a[i] + wk * (up[i] + dn[i]));
    }
    std::uint8_t* dst = out.row(y);
    for (std::size_t i = 0; i < rowBytes; ++i) dst[i] = std::uint8_t(a[i] >> 8);
  }
}

Frame SelectiveBlurFilter::render(const Frame& in) {
  // With no blur asked for, the input passes through unchanged.
  if (!(sigma_ > 0)) return in;
  auto blurred = outputBuffer(in->width, in->height);
  // The output starts fully blurred; the loop below blends the sharp input back in only near the
  // circle.
  GaussianBlur(*in, *blurred, sigma_);
  int w = in->width, h = in->height;
  // Blur weight (0 sharp ... 256 blurred): smoothstep from the inner to the outer edge. Only the
  // columns that the circle spans on a row need mixing; the rest stays blurred.
  double outer = radius_, inner = radius_ - edge_;
  std::vector<std::uint16_t> mix4(std::size_t(w) * 4);
  for (int y = 0; y < h; ++y) {
    double ny = (y + 0.5) / h;
    // Equals (ny - 0.5) * aspect + 0.5 minus the centre's y, so vertical distances are scaled by
    // the aspect ratio about the picture's middle.
    double dy = ny * aspect_ + 0.5 - 0.5 * aspect_ - center_.y;
    // Rows that the circle does not reach stay fully blurred.
    if (std::abs(dy) >= outer) continue;
    double half = std::sqrt(outer * outer - dy * dy);
    int x0 = std::clamp(int(std::floor((center_.x - half) * w)), 0, w);
    // The normalised half-width becomes a column span, widened by one column on the right and
    // clamped to the frame.
    int x1 = std::clamp(int(std::ceil((center_.x + half) * w)) + 1, 0, w);
    if (x1 <= x0) continue;
    for (int x = x0; x < x1; ++x) {
      double dx = (x + 0.5) / w - center_.x;
      double d = std::sqrt(dx * dx + dy * dy);
      double t;
      if (d <= inner)
        t = 0;
      else if (d >= outer)
        t = 1;
      else {
        t = (d - inner) / (outer - inner);
        // Smoothstep: 0.5 stays 0.5 and 0.25 becomes 0.156, which flattens both ends of the fade.
        t = t * t * (3 - 2 * t);
      }
      // The weight runs from 0 to 256; mix4 is filled only for x0..x1, the same span read below.
      std::uint16_t m = std::uint16_t(std::lround(t * 256));
      mix4[4 * x] = mix4[4 * x + 1] = mix4[4 * x + 2] = mix4[4 * x + 3] = m;
    }
    const std::uint8_t* s = in->row(y) + std::size_t(x0) * 4;
    std::uint8_t* b = blurred->row(y) + std::size_t(x0) * 4;
    const std::uint16_t* m = mix4.data() + std::size_t(x0) * 4;
    std::size_t n = std::size_t(x1 - x0) * 4;
    for (std::size_t i = 0; i < n; ++i)
      b[i] = std::uint8_t((s[i] * (256 - m[i]) + b[i] * m[i] + 128) >> 8);
  }
  return blurred;
}

}  // namespace platform
