/*
 * Builds a still camera from the device options, either from a folder of pictures or from V4L2
 * video devices, each paired with a CaptureDevice carrying capability flags. While capture runs, a
 * repeating timer at fps_ calls frameDue, which grabs one frame from the current device and
 * delivers it, dropping frames when processing runs long. Folder pictures are decoded once, cut to
 * 3:4 portrait, capped at 1280 pixels high, and played in a loop. CaptureDevice setters take
 * effect only after lockForConfiguration succeeds, and only for capabilities the options enable.
 */
#include "Platform/services/camera.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "Platform/base/log.h"
#include "Platform/base/run_loop.h"
#include "Platform/foundation/device_options.h"

namespace platform {

namespace fs = std::filesystem;

// ---- capture device

bool CaptureDevice::lockForConfiguration(std::string* error) {
  // The lock_fails option makes locking fail. locked_ then stays false, so the setters below
  // ignore every value.
  if (caps_.lockFails) {
    if (error) *error = "The capture device " + name_ + " is in use by another application";
    return false;
  }
  locked_ = true;
  return true;
}

void CaptureDevice::setFocusPointOfInterest(Point p) {
  // Without the lock or the capability, the value is dropped silently.
  if (locked_ && caps_.focusPoint) focusPoint_ = p;
}
void CaptureDevice::setFocusMode(FocusMode m) {
  if (locked_ && caps_.focusPoint) focusMode_ = m;
}
void CaptureDevice::setExposurePointOfInterest(Point p) {
  if (locked_ && caps_.exposurePoint) exposurePoint_ = p;
}
void CaptureDevice::setExposureMode(ExposureMode m) {
  if (locked_ && caps_.exposurePoint) exposureMode_ = m;
}

// ---- pictures

std::string ExpandHome(const std::string& path) {
  // Only "~" and "~/..." are expanded; "~name/x" is returned as is. With HOME set to "/h",
  // "~/Pictures" becomes "/h/Pictures". An unset or empty HOME leaves the path unchanged.
  if (path == "~" || path.rfind("~/", 0) == 0) {
    const char* home = std::getenv("HOME");
    if (home && *home) return std::string(home) + path.substr(1);
  }
  return path;
}

std::vector<std::string> ListPictureFiles(const std::string& folder, std::size_t limit) {
  std::vector<std::string> out;
  std::error_code ec;
  fs::directory_iterator it(ExpandHome(folder), ec), end;
  // An error opening or advancing the folder ends the listing, so a missing folder yields an empty
  // list rather than an exception.
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code fec;
    if (!it->is_regular_file(fec)) continue;
    auto ext = it->path().extension().string();
    // The extension is lowercased so that ".JPG" and ".Png" match too.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (ext == ".jpg" || ext == ".jpeg" || ext == ".png") out.push_back(it->path().string());
  }
  // Sorting by full path fixes the order before the cut: with 75 pictures and a limit of 60, the
  // first 60 names are kept.
  std::sort(out.begin(), out.end());
  if (out.size() > limit) out.resize(limit);
  return out;
}

std::shared_ptr<Image> LoadPictureFile(const std::string& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = "cannot open " + path;
    return nullptr;
  }
  in.seekg(0, std::ios::end);
  auto size = in.tellg();
  // A failed tellg gives -1, which this check also rejects, as it rejects an empty file.
  if (size <= 0 || std::size_t(size) > Image::kMaxEncodedBytes) {
    if (error) *error = "picture file empty or too large: " + path;
    return nullptr;
  }
  in.seekg(0);
  std::vector<std::uint8_t> data(static_cast<std::size_t>(size));
  if (!in.read(reinterpret_cast<char*>(data.data()), size)) {
    if (error) *error = "cannot read " + path;
    return nullptr;
  }
  // The decoders keep the picture within 8192 pixels a side (a larger JPEG at a fraction of its
  // size, a larger PNG refused) and report damage instead of aborting.
  return Image::decode(data, 1, error);
}

// ---- portrait frames

Frame StillCamera::PortraitFrame(const Frame& frame) {
  if (!frame || frame->empty()) return nullptr;
  int w = frame->width, h = frame->height;
  // Cut to 3:4 about the centre.
  int cw = w, ch = h;
  // Compares w/h with 3/4 by cross-multiplying in 64 bits. For 1920x1080, 7680 > 3240, so the cut
  // is 810x1080 starting at x 555. For 480x1000, 1920 <= 3000, so the cut is 480x640 starting at y
  // 180.
  if (std::int64_t(w) * 4 > std::int64_t(h) * 3)
    cw = std::max(1, int(std::int64_t(h) * 3 / 4));
  else
    ch = std::max(1, int(std::int64_t(w) * 4 / 3));
  Frame cut = frame;
  if (cw != w || ch != h) {
    auto out = std::make_shared<PixelBuffer>(cw, ch);
    int x0 = (w - cw) / 2, y0 = (h - ch) / 2;
    for (int y = 0; y < ch; ++y)
      std::copy_n(frame->at(x0, y0 + y), std::size_t(cw) * 4, out->row(y));
    cut = out;
  }
  constexpr int kMaxHeight = 1280;
  // Taller cuts are scaled to 1280 high with the width floored. For example, 1536x2048 gives f
  // 0.625 and becomes 960x1280.
  if (cut->height <= kMaxHeight) return cut;
  auto image = cut->toImage(1);
  // A failed conversion or resize yields a null frame, which the folder grabber skips.
  if (!image) return nullptr;
  double f = double(kMaxHeight) / cut->height;
  auto small = image->resized({std::max(1.0, std::floor(cut->width * f)), double(kMaxHeight)}, 1);
  return small ? PixelBuffer::fromImage(*small) : nullptr;
}

namespace {

class FolderGrabber : public FrameGrabber {
 public:
  explicit FolderGrabber(std::string folder) : folder_(std::move(folder)) {}
  // Pictures are read and decoded on the first start only. Later starts reuse the frames and do
  // not retry an empty folder or pick up new files.
  bool start() override {
    if (!loaded_) {
      loaded_ = true;
      // A camera plays a handful of pictures; decoding is capped so that a large folder costs
      // little.
      for (auto& path : ListPictureFiles(folder_, 60)) {
        std::string error;
        auto image = LoadPictureFile(path, &error);
        if (!image) {
          Log("Camera folder: skipped " + path + " (" + error + ")");
          continue;
        }
        auto frame = StillCamera::PortraitFrame(PixelBuffer::fromImage(*image));
        if (frame) frames_.push_back(frame);
      }
      if (frames_.empty()) Log("Camera folder " + folder_ + " holds no picture");
    }
    // Reports failure when no picture decoded.
    return !frames_.empty();
  }
  void stop() override {}
  Frame grab() override {
    if (frames_.empty()) return nullptr;
    // Frames are played round-robin: with three frames, grabs return 0, 1, 2, 0, and so on.
    auto f = frames_[next_ % frames_.size()];
    next_ = (next_ + 1) % frames_.size();
    return f;
  }

 private:
  std::string folder_;
  bool loaded_ = false;
  std::vector<Frame> frames_;
  std::size_t next_ = 0;
};

}  // namespace

std::unique_ptr<FrameGrabber> MakeFolderGrabber(const std::string& folder) {
  return std::make_unique<FolderGrabber>(ExpandHome(folder));
}

// ---- still camera

bool StillCamera::deviceHasCamera() {
  auto options = DeviceOptions::current();
  if (!options) return false;
  const auto& kind = options->camera.kind;
  // Only the kinds "v4l2" and "folder" count as a camera.
  return kind == "v4l2" || kind == "folder";
}

std::shared_ptr<StillCamera> StillCamera::create(CameraPosition position) {
  if (!deviceHasCamera()) return nullptr;
  auto options = DeviceOptions::current();
  // The holder copy keeps the JSON alive while the raw pointer is used below.
  auto rawHolder = options->camera.raw;
  const nlohmann::json* raw = rawHolder.get();
  auto flag = [&](const char* key) {
    // A flag is set only when its key holds a JSON boolean true; a string "true" or a number
    // leaves it false.
    return raw && raw->contains(key) && (*raw)[key].is_boolean() && (*raw)[key].get<bool>();
  };
  CaptureDevice::Capabilities caps;
  caps.torch = flag("torch");
  caps.flash = flag("flash");
  caps.focusPoint = flag("focus_point");
  caps.exposurePoint = flag("exposure_point");
  caps.lockFails = flag("lock_fails");

  std::shared_ptr<StillCamera> camera(new StillCamera());
  // The device options hold only a rate within 0-120 (checked as they are read).
  if (raw && raw->contains("fps")) camera->fps_ = (*raw)["fps"].get<double>();
  if (options->camera.kind == "folder") {
    camera->devices_.push_back(
        {std::make_shared<CaptureDevice>("folder " + options->camera.path, caps),
         MakeFolderGrabber(options->camera.path)});
  } else {
    // A configured "device" string is tried first. The devices found are then added after it, with
    // duplicates skipped.
    std::string first = "/dev/video0";
    if (raw && raw->contains("device") && (*raw)["device"].is_string())
      first = (*raw)["device"].get<std::string>();
    std::vector<std::string> names{first};
    for (auto& n : FindV4L2Devices())
      if (std::find(names.begin(), names.end(), n) == names.end()) names.push_back(n);
    for (auto& n : names)
      camera->devices_.push_back({std::make_shared<CaptureDevice>(n, caps), MakeV4L2Grabber(n)});
  }
  // Front selects the second device when there are at least two; otherwise the first is used.
  if (position == CameraPosition::Front && camera->devices_.size() > 1) camera->current_ = 1;
  camera->position_ = position;
  return camera;
}

StillCamera::~StillCamera() {
  // The timer is stopped before the grabbers, so no further frame is due while the camera is torn
  // down.
  if (timer_) timer_->invalidate();
  for (auto& d : devices_) d.grabber->stop();
}

std::shared_ptr<CaptureDevice> StillCamera::inputCamera() const {
  return devices_.empty() ? nullptr : devices_[current_].device;
}

void StillCamera::startCameraCapture() {
  // A repeated start does nothing. A grabber without frames still leaves the camera running, with
  // grab returning null on each tick.
  if (running_ || devices_.empty()) return;
  if (!devices_[current_].grabber->start())
    Log("Camera " + devices_[current_].device->name() + " gives no frames");
  running_ = true;
  resumeAt_ = 0;
  timer_ = Timer::schedule(1.0 / fps_, true, token_.wrap([this] { frameDue(); }));
}

void StillCamera::stopCameraCapture() {
  if (!running_) return;
  running_ = false;
  if (timer_) timer_->invalidate();
  timer_.reset();
  devices_[current_].grabber->stop();
}

void StillCamera::rotateCamera() {
  // The position flips even with a single device; only the device switch needs two or more.
  position_ = position_ == CameraPosition::Back ? CameraPosition::Front : CameraPosition::Back;
  if (devices_.size() < 2) return;
  bool wasRunning = running_;
  // Only the grabbers are swapped; the timer keeps running across the switch.
  if (wasRunning) devices_[current_].grabber->stop();
  current_ = (current_ + 1) % devices_.size();
  if (wasRunning && !devices_[current_].grabber->start())
    Log("Camera " + devices_[current_].device->name() + " gives no frames");
}

void StillCamera::frameDue() {
  // A frame still being processed (the processing turned the loop): this one is dropped.
  if (processing_) return;
  const Clock& clock = RunLoop::main().clock();
  const double start = clock.monotonic();
  // A resumeAt_ of 0 means no wait is pending.
  if (start < resumeAt_) return;
  processing_ = true;
  pumpFrame();
  processing_ = false;
  // Frames that take longer to process than they come are dropped, not queued: after such a
  // frame the next waits until the loop has had a frame's time for input and drawing.
  const double end = clock.monotonic();
  const double interval = 1.0 / fps_;
  // At 30 fps the interval is about 0.033 s. A frame that took 0.05 s to process sets resumeAt_ to
  // end + 0.033. A faster frame clears the wait.
  resumeAt_ = end - start > interval ? end + interval : 0;
}

bool StillCamera::pumpFrame() {
  if (devices_.empty()) return false;
  auto frame = devices_[current_].grabber->grab();
  // A null frame from the grabber delivers nothing.
  if (!frame) return false;
  deliver(frame);
  return true;
}

}  // namespace platform
