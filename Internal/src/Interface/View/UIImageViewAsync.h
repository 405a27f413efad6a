#pragma once
// An image view that loads its picture from a web URL (through its own UIImageAsyncLoader) or
// from a file of the mobile backend's file store, with a grey busy overlay while it loads.
#include <memory>
#include <optional>
#include <string>

#include "Interface/View/UIImageAsyncLoader.h"
#include "Platform/services/backend_file.h"
#include "Platform/ui/image_view.h"

class UIGrayActivityIndicator;

class UIImageViewAsync : public platform::ImageView, public UIImageAsyncLoaderDelegate {
 public:
  UIImageViewAsync();
  explicit UIImageViewAsync(const platform::Rect& frame);
  ~UIImageViewAsync() override;

  bool cornerCircle() const { return cornerCircle_; }
  void setCornerCircle(bool v) { cornerCircle_ = v; }
  bool resizeFromImage() const { return resizeFromImage_; }
  void setResizeFromImage(bool v) { resizeFromImage_ = v; }
  std::shared_ptr<UIImageAsyncLoader> loader() const { return loader_; }
  std::shared_ptr<platform::Image> defaultImage() const { return defaultImage_; }
  std::shared_ptr<UIGrayActivityIndicator> indicator() const { return indicator_; }

  void awakeFromNib() override;
  bool setValueForKey(const std::string& key, const platform::NibValue& value) override;

  // A web URL ("http..."), a file store name, or nothing (no picture).
  void loadImage(const std::optional<std::string>& name);
  // Shows the picture (null: none), laid out as cornerCircle and resizeFromImage say.
  void showImage(std::shared_ptr<platform::Image> image);
  bool doneDownLoad(std::shared_ptr<platform::Image> image) override;
  bool failedDownLoad() override;
  // Shows the default picture and waits for `loader`'s.
  void assignLoader(const std::shared_ptr<UIImageAsyncLoader>& loader);
  // Fetches the file store's file of that name.
  void loadImageNCMB(const std::string& name);
  void doneNCMB(const std::vector<std::uint8_t>& data);
  // Stops any load.
  void abort();

 private:
  std::shared_ptr<UIImageViewAsync> self();

  bool cornerCircle_ = false;
  bool resizeFromImage_ = false;
  std::shared_ptr<platform::Image> defaultImage_;
  platform::Rect firstRect_;
  std::shared_ptr<UIGrayActivityIndicator> indicator_;
  std::shared_ptr<UIImageAsyncLoader> loader_;
  std::shared_ptr<platform::BackendFile> file_;
};
