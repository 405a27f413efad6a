#pragma once
// The home screen: a full-screen map of the voice posts around the user (or around a place the
// user moved the map to), a play-all toggle, a centre-on-me button, the author card of the post
// being played, and bar buttons to the own page, the activities (with a badge of unread
// activities), the record and post screen and a search at the map's centre. Posts are named by
// their index in the current section's list everywhere: pins, player items and the card.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Interface/Scene/Scene.h"
#include "Location/SectionObject.h"
#include "Location/UIMapHome.h"
#include "Location/UIMapHomeDelegate.h"
#include "Platform/ui/readymade_media_zoom.h"
#include "Services/PostDataManager.h"
#include "Voice/VoiceManager.h"

class UIInstantProfileView;
class UIToggleButton;
class UIGrayActivityIndicator;

namespace platform {
class BadgeView;
class BarButtonItem;
class Control;
class Button;
class PopTipView;
class Timer;
}  // namespace platform

class SceneHome : public Scene,
                  public PostDataManagerDelegate,
                  public VoiceManagerDelegate,
                  public UIMapHomeDelegate,
                  public platform::MediaZoomViewerDelegate {
 public:
  static constexpr double kCardHeight = 188;
  static constexpr double kTipSeconds = 5;
  // How long a load around the device waits for the first position fix, in steps.
  static constexpr double kFixWaitStep = 0.1;
  static constexpr int kFixWaitSteps = 50;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewDidLayoutSubviews() override;

  // ---- post list manager
  void responsePostData(const std::optional<JSONDelegate::PostArray>& posts) override;
  // ---- map
  void onAnnotationPushed(int row) override;
  void onAnnotationPushedNotUser(int row) override;
  // ---- home-map player
  void notifyContinuousIndex(std::int32_t index) override;
  void notifyContinuousEnd() override;
  void notifyEndPlay() override;

  // ---- actions
  void continuePlay(platform::Control& toggle);
  void onAfter();
  void onMapSearch();
  void onPost();
  void onMyPage();
  void onNotify();

  // ---- loading
  void beginToReloadData();
  void beginToReloadDataFromMapCenter();
  void refreshViews();

  // ---- header
  std::shared_ptr<platform::BarButtonItem> leftButtonForNotify();
  void addBadge();

  // ---- ad network
  void adImageCallback(int result, const std::string& url, int width, int height);
  void buttonPushTriggerSample();

  // ---- media viewer
  std::shared_ptr<platform::Image> imageForView(platform::MediaZoomViewer& viewer,
                                                platform::View& view) override;
  std::optional<platform::Rect> finalFrameForView(platform::MediaZoomViewer& viewer,
                                                  platform::View& view) override;
  std::shared_ptr<platform::ViewController> parentViewController(
      platform::MediaZoomViewer& viewer) override;
  std::optional<std::string> mediaURLForView(platform::MediaZoomViewer& viewer,
                                             platform::View& view) override;

  std::shared_ptr<UIMapHome> mapView;
  std::shared_ptr<SectionObject> currentSectionObject;
  bool reloading = false;
  std::shared_ptr<UIGrayActivityIndicator> indicator;
  std::shared_ptr<UIToggleButton> buttonAllPlay;
  std::shared_ptr<platform::Button> buttonCenter;
  std::shared_ptr<platform::BarButtonItem> itemPost;
  std::shared_ptr<platform::PopTipView> itemTips;
  std::shared_ptr<platform::BadgeView> badgeView;
  std::shared_ptr<UIInstantProfileView> viewProfile;
  std::shared_ptr<platform::Button> buttonAdImage;
  std::shared_ptr<platform::MediaZoomViewer> mediaFocusManager;
  // Set by the screen that makes this one the root right after account creation or the tutorial.
  bool isFirstTime = false;

 private:
  std::shared_ptr<SceneHome> self();
  void loadAroundDevice(int attempt);
  void stopPlaying();
  void fitCardToView();
  void showTip(const std::string& text, const std::shared_ptr<platform::View>& target);
  void dismissTip();
  void sendHomeEvent(const std::string& action);
  void updateBadge();
  std::shared_ptr<platform::Button> roundButton(const platform::Rect& frame,
                                                const std::string& glyph, bool toggle);

  std::shared_ptr<platform::Timer> fixWait_;
  // The loaded section whose posts the map and the player show.
  std::shared_ptr<SectionObject> shownSection_;
};
