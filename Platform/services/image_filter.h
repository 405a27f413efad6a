#pragma once
// The image-filter chain, on the CPU: sources (a camera, a still picture) render frames into
// their targets, filters turn each frame that arrives into a new one and pass it on, and a preview
// view shows what reaches it. Every element keeps its last output, so a picture can be read from
// any point of the chain after it rendered.
//
// Frames are RGBA with 8 bits a channel, straight alpha, rows packed. Per-pixel work runs through
// lookup tables and plain loops over contiguous bytes that the compiler vectorises; the blur is
// separable. Everything runs on the main thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/graphics/geometry.h"
#include "Platform/graphics/image.h"
#include "Platform/graphics/tone_curve.h"

namespace platform {

struct PixelBuffer {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4

  PixelBuffer() = default;
  PixelBuffer(int w, int h) : width(w), height(h), rgba(std::size_t(w) * h * 4) {}
  std::uint8_t* row(int y) { return rgba.data() + std::size_t(y) * width * 4; }
  const std::uint8_t* row(int y) const { return rgba.data() + std::size_t(y) * width * 4; }
  std::uint8_t* at(int x, int y) { return row(y) + std::size_t(x) * 4; }
  const std::uint8_t* at(int x, int y) const { return row(y) + std::size_t(x) * 4; }
  bool empty() const { return width <= 0 || height <= 0; }

  // The pixels of an image (premultiplied ARGB) as straight RGBA.
  static std::shared_ptr<PixelBuffer> fromImage(const Image& image);
  // An image of these pixels at `scale`.
  std::shared_ptr<Image> toImage(double scale = 1) const;
};

using Frame = std::shared_ptr<const PixelBuffer>;

// The orientation a still picture carries, numbered as the phone numbers them.
enum class ImageOrientation { Up = 0, Down = 1, Left = 2, Right = 3 };
// The pixels turned upright for `o` (Down: 180 degrees, Left: 90 counter-clockwise, Right: 90
// clockwise); Up returns the frame itself.
Frame OrientFrame(const Frame& frame, ImageOrientation o);

// How the preview turns its input before it shows it.
enum class ImageRotationMode { NoRotation, RotateLeft, RotateRight, Rotate180 };
Frame RotateFrame(const Frame& frame, ImageRotationMode mode);

// What receives frames.
class ImageInput {
 public:
  virtual ~ImageInput() = default;
  virtual void newFrameReady(const Frame& frame, int inputIndex) = 0;
};

// What renders frames into targets.
class ImageOutput {
 public:
  virtual ~ImageOutput() = default;

  // Links a target (at its input `index`); a target already linked is left as it is, so a frame is
  // never delivered twice to the same input.
  void addTarget(const std::shared_ptr<ImageInput>& target, int index = 0);
  void removeTarget(const ImageInput* target);
  void removeAllTargets();
  std::vector<std::shared_ptr<ImageInput>> targets() const;
  bool hasTarget(const ImageInput* target) const;

  // Keeps the next rendered frame readable (every element keeps its last output; the call is kept
  // so that code reads as it is meant).
  void useNextFrameForImageCapture() { captureNext_ = true; }
  // Runs `fn` once with the next frame this element renders.
  void captureNextFrame(std::function<void(const Frame&)> fn);

  // The last frame this element rendered (null before the first).
  Frame currentFrame() const { return last_; }
  // That frame as an image, turned upright for `o`; null before the first frame.
  std::shared_ptr<Image> imageFromCurrentFramebuffer(
      ImageOrientation o = ImageOrientation::Up) const;
  std::uint64_t framesRendered() const { return framesRendered_; }

 protected:
  // Keeps `frame` as the current output and hands it to every target.
  void deliver(const Frame& frame);

 private:
  struct Link {
    std::shared_ptr<ImageInput> target;
    int index;
  };
  std::vector<Link> links_;
  Frame last_;
  std::vector<std::function<void(const Frame&)>> captures_;
  std::uint64_t framesRendered_ = 0;
  bool captureNext_ = false;
};

// A filter: one input, one output; renders when its input arrives.
class ImageFilter : public ImageOutput, public ImageInput {
 public:
  void newFrameReady(const Frame& frame, int inputIndex) override;
  // Renders the last input again (after a parameter change) and passes it on.
  void rerender();
  Frame lastInput() const { return input_; }

 protected:
  // The output for `in`. May return `in` itself.
  virtual Frame render(const Frame& in) = 0;
  // A buffer of w x h for an output, reused from the ones this filter made before once nobody
  // else holds them (so a running preview does not allocate a frame a frame). Its pixels are
  // whatever they were: write every one.
  std::shared_ptr<PixelBuffer> outputBuffer(int w, int h);

 private:
  Frame input_;
  std::vector<std::shared_ptr<PixelBuffer>> pool_;
};

// A still picture as a source.
class PictureSource : public ImageOutput {
 public:
  // `smoothlyScaleOutput` asks for a smooth downscale of large pictures; pictures are kept at
  // their size here (it is accepted for the callers' sake).
  PictureSource(std::shared_ptr<Image> image, bool smoothlyScaleOutput = false,
                ImageOrientation orientation = ImageOrientation::Up);
  explicit PictureSource(Frame frame, ImageOrientation orientation = ImageOrientation::Up);
  ImageOrientation orientation() const { return orientation_; }
  Frame frame() const { return frame_; }
  // Renders the picture once through the chain.
  void processImage();

 private:
  Frame frame_;
  ImageOrientation orientation_;
};

// ---- filters

class PassThroughFilter : public ImageFilter {
 protected:
  Frame render(const Frame& in) override { return in; }
};

// Keeps a normalised region (x, y, width, height in 0...1 of the input).
class CropFilter : public ImageFilter {
 public:
  explicit CropFilter(Rect region = {0, 0, 1, 1}) : region_(region) {}
  Rect cropRegion() const { return region_; }
  void setCropRegion(Rect r) { region_ = r; }

 protected:
  Frame render(const Frame& in) override;

 private:
  Rect region_;
};

// A table per colour channel; alpha passes unchanged.
class LookupTableFilter : public ImageFilter {
 public:
  LookupTableFilter();
  const std::uint8_t* table(int channel) const { return tables_[channel]; }

 protected:
  Frame render(const Frame& in) override;
  std::uint8_t tables_[3][256];
};

// (c - 0.5) * contrast + 0.5, clamped.
class ContrastFilter : public LookupTableFilter {
 public:
  explicit ContrastFilter(double contrast = 1.0) { setContrast(contrast); }
  double contrast() const { return contrast_; }
  void setContrast(double c);

 private:
  double contrast_ = 1;
};

// A tone curve (graphics/tone_curve.h reads the curves files, bounds-checked) as a lookup table
// per channel: the channel's own curve, then the composite one.
class ToneCurveFilter : public LookupTableFilter {
 public:
  ToneCurveFilter() = default;
  explicit ToneCurveFilter(const ToneCurve& curve) { setCurves(curve); }
  // From the curves file "<name>.acv" of the main bundle; an absent or refused file leaves the
  // identity curves (logged).
  static std::shared_ptr<ToneCurveFilter> fromACVNamed(const std::string& name);
  void setCurves(const ToneCurve& curve);
  bool loaded() const { return loaded_; }

 private:
  bool loaded_ = false;
};

// Grey from the luminance (0.2125 R + 0.7154 G + 0.0721 B), then its distance from middle grey
// multiplied by `intensity`, clamped; alpha becomes opaque.
void GrayscaleContrast(const PixelBuffer& in, PixelBuffer& out, double intensity);

// A filter whose work is a program with named float parameters ("uniforms"), as a shader filter
// offers them: subclasses look up their uniform's index by name and read its value when they
// render.
class ProgramFilter : public ImageFilter {
 public:
  int uniformIndex(const std::string& name);
  void setFloat(double value, int uniform);
  double floatUniform(int uniform) const;

 private:
  std::vector<std::pair<std::string, double>> uniforms_;
};

// A Gaussian blur (sigma = blurRadiusInPixels, separable, edges clamped) everywhere outside a
// sharp circle. The circle's centre is a normalised point of the picture, its radius a fraction of
// the picture's width; between radius - excludeBlurSize and radius the blur fades in smoothly.
class SelectiveBlurFilter : public ImageFilter {
 public:
  // The soft edge: 25/320 of the width, the same share of the picture as the 25-point soft edge
  // of the veil that shows the circle on the 320-point preview, so the two agree.
  static constexpr double kDefaultExcludeBlurSize = 25.0 / 320.0;

  double excludeCircleRadius() const { return radius_; }
  void setExcludeCircleRadius(double r) { radius_ = r; }
  Point excludeCirclePoint() const { return center_; }
  void setExcludeCirclePoint(Point p) { center_ = p; }
  double excludeBlurSize() const { return edge_; }
  void setExcludeBlurSize(double s) { edge_ = s; }
  double blurRadiusInPixels() const { return sigma_; }
  void setBlurRadiusInPixels(double s) { sigma_ = s; }
  double aspectRatio() const { return aspect_; }
  void setAspectRatio(double a) { aspect_ = a; }

 protected:
  Frame render(const Frame& in) override;

 private:
  double radius_ = 60.0 / 320.0;
  Point center_{0.5, 0.5};
  double edge_ = kDefaultExcludeBlurSize;
  double sigma_ = 5;
  double aspect_ = 1;
};

// The separable Gaussian blur alone (sigma <= 0 copies).
void GaussianBlur(const PixelBuffer& in, PixelBuffer& out, double sigma);
// The integer kernel (sum 256) used for `sigma`: taps from -radius to +radius.
std::vector<std::uint16_t> GaussianKernel(double sigma);

}  // namespace platform
