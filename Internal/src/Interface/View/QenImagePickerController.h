#pragma once
// Stand-in of the camera and filter picker until it is built: a plain screen with the picker's
// delegate interface, so the screens that present it can be driven through that interface.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Platform/ui/view_controller.h"

class QenImagePickerController;

// The picked photo: {"data": JPEG bytes}.
using QenImagePickerInfo = std::map<std::string, std::vector<std::uint8_t>>;

class QenImagePickerDelegate {
 public:
  virtual ~QenImagePickerDelegate() = default;
  virtual void imagePickerController(QenImagePickerController& picker,
                                     const QenImagePickerInfo& info) = 0;
  virtual void imagePickerControllerDidCancel(QenImagePickerController& picker) = 0;
};

class QenImagePickerController : public platform::ViewController {
 public:
  std::shared_ptr<QenImagePickerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<QenImagePickerDelegate> d) { delegate_ = std::move(d); }
  bool isNeedRect() const { return isNeedRect_; }
  void setIsNeedRect(bool v) { isNeedRect_ = v; }
  bool prefersStatusBarHidden() const override { return true; }

 private:
  std::weak_ptr<QenImagePickerDelegate> delegate_;
  bool isNeedRect_ = false;
};
