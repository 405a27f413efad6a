// The webcam through libv4l2: the library converts whatever the camera gives to RGB24. A thread
// reads frames and keeps the newest; the camera's timer takes it on the main run loop. The library
// is opened when a camera is first looked for or opened.
#include <fcntl.h>
#include <libv4l2.h>
#include <linux/videodev2.h>
#include <sys/select.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

#include "Platform/base/log.h"
#include "Platform/base/shared_library.h"
#include "Platform/services/camera.h"

namespace platform {

namespace {

// Function pointers typed with libv4l2's own signatures through decltype, filled at run time from
// the loaded library rather than bound at link time.
struct V4L2Library {
  decltype(&::v4l2_open) open;
  decltype(&::v4l2_close) close;
  decltype(&::v4l2_ioctl) ioctl;
  decltype(&::v4l2_read) read;
};

// The library's functions, or nullptr (the reason logged once).
const V4L2Library* V4L2() {
  // A function-local static, so the library is set up once, on the first call, whether that comes
  // from FindV4L2Devices or from start.
  static LazyLibrary<V4L2Library> library("libv4l2.so.0", [](SymbolBinder& bind, V4L2Library& t) {
    bind(t.open, "v4l2_open");
    bind(t.close, "v4l2_close");
    bind(t.ioctl, "v4l2_ioctl");
    bind(t.read, "v4l2_read");
  });
  // Only the first failure is logged; later calls that still get null stay silent.
  static std::once_flag reported;
  std::string why;
  const V4L2Library* v4l2 = library.get(&why);
  if (!v4l2) std::call_once(reported, [&why] { Log("Camera unavailable: " + why); });
  return v4l2;
}

// Retries calls interrupted by a signal, so a format request does not fail on EINTR; any other
// failure returns -1 with errno set.
int Ioctl(const V4L2Library& v4l2, int fd, unsigned long request, void* arg) {
  int r;
  do {
    r = v4l2.ioctl(fd, request, arg);
  } while (r == -1 && errno == EINTR);
  return r;
}

bool IsCaptureDevice(const V4L2Library& v4l2, int fd) {
  v4l2_capability cap{};
  if (Ioctl(v4l2, fd, VIDIOC_QUERYCAP, &cap) != 0) return false;
  // When V4L2_CAP_DEVICE_CAPS is set, capabilities describes the whole physical device and
  // device_caps describes this node, so the node's own bits decide.
  unsigned caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
  return (caps & V4L2_CAP_VIDEO_CAPTURE) != 0;
}

class V4L2Grabber : public FrameGrabber {
 public:
  explicit V4L2Grabber(std::string device) : device_(std::move(device)) {}
  ~V4L2Grabber() override { stop(); }

  bool start() override {
    // A running grabber reports success without opening the device again.
    if (thread_.joinable()) return true;
    v4l2_ = V4L2();
    if (!v4l2_) return false;
    // Opened non-blocking so a read never hangs; run waits in select instead.
    fd_ = v4l2_->open(device_.c_str(), O_RDWR | O_NONBLOCK);
    if (fd_ < 0) {
      Log("Camera " + device_ + ": cannot open (" + std::strerror(errno) + ")");
      return false;
    }
    if (!IsCaptureDevice(*v4l2_, fd_)) {
      Log("Camera " + device_ + " is not a capture device");
      close();
      return false;
    }
    // Asks for 640x480 RGB24; the library may change the size, so the answer is checked and
    // refused when it is not RGB24, or when either side is 0 or above 8192.
    v4l2_format fmt{};
    fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    fmt.fmt.pix.width = 640;
    fmt.fmt.pix.height = 480;
    fmt.fmt.pix.pixelformat = V4L2_PIX_FMT_RGB24;
    fmt.fmt.pix.field = V4L2_FIELD_ANY;
    if (Ioctl(*v4l2_, fd_, VIDIOC_S_FMT, &fmt) != 0 ||
        fmt.fmt.pix.pixelformat != V4L2_PIX_FMT_RGB24 || fmt.fmt.pix.width == 0 ||
        fmt.fmt.pix.height == 0 || fmt.fmt.pix.width > 8192 || fmt.fmt.pix.height > 8192) {
      Log("Camera " + device_ + ": no RGB format");
      close();
      return false;
    }
    width_ = int(fmt.fmt.pix.width);
    height_ = int(fmt.fmt.pix.height);
    // A bytesperline smaller than three bytes a pixel (for example 0) falls back to packed rows:
    // 640 wide gives 1920.
    stride_ = fmt.fmt.pix.bytesperline >= unsigned(width_) * 3 ? int(fmt.fmt.pix.bytesperline)
                                                               : width_ * 3;
    // Cleared before the thread starts, so an earlier stop does not end the new thread at once.
    stopping_ = false;
    thread_ = std::thread([this] { run(); });
    return true;
  }

  void stop() override {
    // Set before the join so run leaves its loop within one 100 ms select timeout; the descriptor
    // is closed only after the join, so the thread never reads a closed one.
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    close();
  }

  // Moves the newest frame out and leaves null, so each frame is handed out once; frames replaced
  // between grabs are never seen.
  Frame grab() override {
    std::lock_guard<std::mutex> lock(mutex_);
    auto f = std::move(latest_);
    latest_.reset();
    return f;
  }

 private:
  void close() {
    if (fd_ >= 0) v4l2_->close(fd_);
    fd_ = -1;
  }

  void run() {
    std::vector<std::uint8_t> buf(std::size_t(stride_) * height_);
    while (!stopping_) {
      fd_set set;
      FD_ZERO(&set);
      FD_SET(fd_, &set);
      timeval tv{0, 100000};
      int r = select(fd_ + 1, &set, nullptr, nullptr, &tv);
      // Any select error other than EINTR ends the thread, after which grab only returns null.
      if (r < 0 && errno != EINTR) break;
      if (r <= 0) continue;
      ssize_t n = v4l2_->read(fd_, buf.data(), buf.size());
      if (n < 0) {
        if (errno == EAGAIN || errno == EINTR) continue;
        Log("Camera " + device_ + ": read failed (" + std::strerror(errno) + ")");
        break;
      }
      // Skips short reads; the last row needs only width*3 bytes, not a full stride: 640x480 with
      // stride 1920 needs 1920*479+1920 = 921600 bytes.
      if (std::size_t(n) < std::size_t(stride_) * (height_ - 1) + std::size_t(width_) * 3) continue;
      auto frame = std::make_shared<PixelBuffer>(width_, height_);
      for (int y = 0; y < height_; ++y) {
        const std::uint8_t* s = buf.data() + std::size_t(y) * stride_;
        std::uint8_t* d = frame->row(y);
        for (int x = 0; x < width_; ++x) {
          // Copies RGB into four bytes a pixel with alpha set to 255.
          d[4 * x] = s[3 * x];
          d[4 * x + 1] = s[3 * x + 1];
          d[4 * x + 2] = s[3 * x + 2];
          d[4 * x + 3] = 255;
        }
      }
      // The portrait cut runs before the lock is taken, so grab never waits on it.
      auto portrait = StillCamera::PortraitFrame(frame);
      std::lock_guard<std::mutex> lock(mutex_);
      latest_ = portrait;
    }
  }

  std::string device_;
  const V4L2Library* v4l2_ = nullptr;  // set before fd_ is opened
  int fd_ = -1;
  int width_ = 0, height_ = 0, stride_ = 0;
  std::thread thread_;
  // Atomic because stop writes it on the caller's thread while run reads it.
  std::atomic<bool> stopping_{false};
  // Guards latest_ only; the descriptor and sizes are fixed while the thread runs.
  std::mutex mutex_;
  Frame latest_;
};

}  // namespace

std::unique_ptr<FrameGrabber> MakeV4L2Grabber(const std::string& device) {
  return std::make_unique<V4L2Grabber>(device);
}

std::vector<std::string> FindV4L2Devices() {
  std::vector<std::string> out;
  // Probes /dev/video0 to /dev/video9; the access check comes first, so the library is loaded only
  // once a node is readable and writable.
  for (int i = 0; i < 10; ++i) {
    std::string name = "/dev/video" + std::to_string(i);
    if (access(name.c_str(), R_OK | W_OK) != 0) continue;
    const V4L2Library* v4l2 = V4L2();
    // Without the library no node can be probed, so the scan ends.
    if (!v4l2) break;
    int fd = v4l2->open(name.c_str(), O_RDWR | O_NONBLOCK);
    if (fd < 0) continue;
    if (IsCaptureDevice(*v4l2, fd)) out.push_back(name);
    v4l2->close(fd);
  }
  return out;
}

}  // namespace platform
