#pragma once
// Images: decoded pixels (premultiplied ARGB, 32 bits) with a scale (pixels per point).
// Decoding never aborts: corrupt or oversized data gives no image and an error text.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/graphics/color.h"
#include "Platform/graphics/geometry.h"

typedef struct _cairo_surface cairo_surface_t;

namespace platform {

class Image {
 public:
  // How views draw the image: its own colours, or its alpha filled with the tint (template).
  // Automatic: bar items and tinted image views use it as a template, other views as it is.
  enum class RenderingMode { Automatic, AlwaysOriginal, AlwaysTemplate };

  // Limits for decoding: the data size and each pixel dimension.
  static constexpr std::size_t kMaxEncodedBytes = 64u << 20;
  static constexpr int kMaxPixelDimension = 8192;

  // PNG or JPEG, told apart by their signatures. Null (and `error` set) on failure. A JPEG
  // whose Exif data says how the camera was held comes out turned upright.
  static std::shared_ptr<Image> decode(const std::vector<std::uint8_t>& data, double scale = 1,
                                       std::string* error = nullptr);
  static std::shared_ptr<Image> decodePNG(const std::vector<std::uint8_t>& data, double scale = 1,
                                          std::string* error = nullptr);
  static std::shared_ptr<Image> decodeJPEG(const std::vector<std::uint8_t>& data, double scale = 1,
                                           std::string* error = nullptr);
  // From a file; a name ending in "@2x" before the extension gives scale 2.
  static std::shared_ptr<Image> fromFile(const std::string& path, std::string* error = nullptr);
  // A named image ("header_logo.png", "icon"; no extension means PNG), from the named-image loader
  // when one is set, else from the folders given to addSearchDirectory, else from the main
  // bundle's resources. The variant of the preferred scale ("icon@2x.png" at 2) wins over the
  // other one.
  static std::shared_ptr<Image> named(const std::string& name);
  static void addSearchDirectory(const std::string& dir);
  // The scale named images prefer: the screen's (2) unless set to 1. A picture loaded by name is
  // answered again, the same object, while it is in use.
  static void setNamedScale(double scale);
  static void setNamedLoader(std::function<std::shared_ptr<Image>(const std::string&)> loader);
  static void resetNamedImages();
  // Starts decoding named images on threads of their own while the caller goes on; named() of
  // one of them then waits for that decoding instead of decoding the file again. What no one has
  // asked for by endPreloading() (or a change of the folders, loader or scale) is dropped.
  static void preloadNamed(const std::vector<std::string>& names);
  static void endPreloading();
  // An image of one colour (1 x 1 point by default).
  static std::shared_ptr<Image> withColor(const Color& c, Size size = {1, 1}, double scale = 1);
  // A transparent image.
  static std::shared_ptr<Image> blank(Size size, double scale = 1);
  // Adopts a cairo image surface (takes the reference).
  static std::shared_ptr<Image> fromSurface(cairo_surface_t* surface, double scale);

  ~Image();
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  // In points.
  Size size() const { return {pixelWidth_ / scale_, pixelHeight_ / scale_}; }
  double scale() const { return scale_; }
  int pixelWidth() const { return pixelWidth_; }
  int pixelHeight() const { return pixelHeight_; }
  cairo_surface_t* surface() const { return surface_; }
  const std::string& name() const { return name_; }
  void setName(std::string n) { name_ = std::move(n); }

  std::vector<std::uint8_t> pngData() const;
  // quality 0..1 (as the phone's JPEG representation takes it).
  std::vector<std::uint8_t> jpegData(double quality) const;
  bool writePNG(const std::string& path) const;

  // Scaled to `size` points at `scale` (0: this image's scale).
  std::shared_ptr<Image> resized(Size size, double scale = 0) const;
  // Scaled to exactly `width` x `height` pixels; the last such copy is kept, so a picture drawn
  // small many times (pins, faces) is scaled once. Main thread (drawing) only.
  std::shared_ptr<Image> scaledToPixels(int width, int height) const;
  RenderingMode renderingMode() const { return renderingMode_; }
  // The same pixels (shared) drawn in another mode.
  std::shared_ptr<Image> withRenderingMode(RenderingMode mode) const;
  // The same pixels with another scale.
  std::shared_ptr<Image> withScale(double scale) const;
  // Un-premultiplied colour of one pixel (tests).
  Color pixelAt(int x, int y) const;

 private:
  Image(cairo_surface_t* s, double scale);
  cairo_surface_t* surface_ = nullptr;
  double scale_ = 1;
  int pixelWidth_ = 0;
  int pixelHeight_ = 0;
  std::string name_;
  RenderingMode renderingMode_ = RenderingMode::Automatic;
  mutable std::shared_ptr<Image> drawCache_;
};

}  // namespace platform
