#pragma once
// The still camera: a source of the image-filter chain whose frames come from the device options'
// camera:
//
//   "camera": {"kind": "v4l2", "device": "/dev/video0"}   a webcam through libv4l2 (its
//                                                         conversion gives RGB whatever the
//                                                         camera's own format)
//   "camera": {"kind": "folder", "path": "DIR"}            the pictures of a folder, one after
//                                                         another, as frames
//   "camera": {"kind": "none"}                             no camera (the default)
//
// Optional members: "fps" (frames a second, default 15), and what the device can do, all false
// by default as on a webcam: "torch", "flash", "focus_point", "exposure_point"; "lock_fails" makes
// every lock for configuration fail (to exercise that path).
//
// Frames are portrait 3:4 as the phone's photo preset gives them: a picture of another shape is
// cut to 3:4 about its centre, and one taller than 1280 pixels is scaled down. They arrive on the
// main run loop while the capture runs; while the preview cannot keep up with them (processing a
// frame takes longer than the rate leaves), frames are dropped rather than queued.
#include <memory>
#include <string>
#include <vector>

#include "Platform/base/weak.h"
#include "Platform/graphics/geometry.h"
#include "Platform/services/image_filter.h"

namespace platform {

class Timer;

enum class CameraPosition { Back, Front };

// What a capture device can do (a webcam: none of it).
struct CaptureCapabilities {
  bool torch = false;
  bool flash = false;
  bool focusPoint = false;
  bool exposurePoint = false;
  bool lockFails = false;
};

// The capture device's settings that a camera screen uses (focus and exposure points, torch and
// flash). Points of interest are normalised (0...1) in the sensor's landscape frame.
class CaptureDevice {
 public:
  enum class FocusMode { Locked, AutoFocus, ContinuousAutoFocus };
  enum class ExposureMode { Locked, AutoExpose, ContinuousAutoExposure };

  using Capabilities = CaptureCapabilities;
  explicit CaptureDevice(std::string name, Capabilities caps = {})
      : name_(std::move(name)), caps_(caps) {}

  const std::string& name() const { return name_; }
  bool hasTorch() const { return caps_.torch; }
  bool hasFlash() const { return caps_.flash; }
  bool isFocusPointOfInterestSupported() const { return caps_.focusPoint; }
  bool isFocusModeSupported(FocusMode m) const { return caps_.focusPoint; }
  bool isExposurePointOfInterestSupported() const { return caps_.exposurePoint; }
  bool isExposureModeSupported(ExposureMode m) const { return caps_.exposurePoint; }

  // False with `error` set when the device cannot be configured now.
  bool lockForConfiguration(std::string* error);
  void unlockForConfiguration() { locked_ = false; }
  bool isLocked() const { return locked_; }

  // Ignored unless the device is locked and supports them.
  void setFocusPointOfInterest(Point p);
  void setFocusMode(FocusMode m);
  void setExposurePointOfInterest(Point p);
  void setExposureMode(ExposureMode m);
  Point focusPointOfInterest() const { return focusPoint_; }
  FocusMode focusMode() const { return focusMode_; }
  Point exposurePointOfInterest() const { return exposurePoint_; }
  ExposureMode exposureMode() const { return exposureMode_; }

 private:
  std::string name_;
  Capabilities caps_;
  bool locked_ = false;
  Point focusPoint_{0.5, 0.5};
  FocusMode focusMode_ = FocusMode::ContinuousAutoFocus;
  Point exposurePoint_{0.5, 0.5};
  ExposureMode exposureMode_ = ExposureMode::ContinuousAutoExposure;
};

// Where frames come from (one per device found).
class FrameGrabber {
 public:
  virtual ~FrameGrabber() = default;
  virtual bool start() = 0;
  virtual void stop() = 0;
  // The newest frame since the last call, or null when none came.
  virtual Frame grab() = 0;
};

class StillCamera : public ImageOutput {
 public:
  // Whether the device options name a camera.
  static bool deviceHasCamera();
  // The camera at `position` (the first device found is the back camera, the second the front);
  // null when the device has none.
  static std::shared_ptr<StillCamera> create(CameraPosition position = CameraPosition::Back);
  ~StillCamera() override;

  void startCameraCapture();
  void stopCameraCapture();
  bool isRunning() const { return running_; }
  // Cycles to the next device found; with one device it stays and only the position flips.
  void rotateCamera();
  CameraPosition cameraPosition() const { return position_; }
  std::shared_ptr<CaptureDevice> inputCamera() const;
  std::size_t deviceCount() const { return devices_.size(); }
  // The phone camera's portrait output is what every frame here is; kept for the callers.
  void setOutputImageOrientationPortrait() {}
  // Takes the newest frame now and renders it (the timer does this while running).
  bool pumpFrame();

  // Frames cut to portrait 3:4 and capped at 1280 pixels high.
  static Frame PortraitFrame(const Frame& frame);

 private:
  struct Device {
    std::shared_ptr<CaptureDevice> device;
    std::unique_ptr<FrameGrabber> grabber;
  };
  StillCamera() = default;
  // The timer's tick: takes a frame unless the preview is still behind.
  void frameDue();
  std::vector<Device> devices_;
  std::size_t current_ = 0;
  CameraPosition position_ = CameraPosition::Back;
  double fps_ = 15;
  bool running_ = false;
  bool processing_ = false;
  // Before this time (the loop's clock) due frames are dropped: the last one was slow.
  double resumeAt_ = 0;
  std::shared_ptr<Timer> timer_;
  CancelToken token_;
};

// The webcam grabber (camera_v4l2.cpp) and the names of the capture devices present.
std::unique_ptr<FrameGrabber> MakeV4L2Grabber(const std::string& device);
std::vector<std::string> FindV4L2Devices();

// The folder grabber: every readable picture of `folder` in name order, decoded safely (broken
// or oversized files skipped), cycled one a frame.
std::unique_ptr<FrameGrabber> MakeFolderGrabber(const std::string& folder);

// The pictures of a folder that can be shown: JPEG and PNG files in name order, at most `limit`.
std::vector<std::string> ListPictureFiles(const std::string& folder, std::size_t limit = 1000);
// A picture file decoded with every check (size caps, decoder errors); null when it cannot be.
std::shared_ptr<Image> LoadPictureFile(const std::string& path, std::string* error = nullptr);
// "~" and "~/..." against $HOME.
std::string ExpandHome(const std::string& path);

}  // namespace platform
