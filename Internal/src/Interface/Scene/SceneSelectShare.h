#pragma once
// The share chooser: asked on Done when no share target is chosen yet. Three toggles (Twitter,
// Facebook, LINE) and a skip button; the check mark hands the choice back to the delegate.
#include <memory>
#include <mutex>
#include <string>

#include "Interface/Scene/Scene.h"

class SceneSelectShare;
class UIShareButton;
namespace platform {
class BarButtonItem;
class Button;
class Label;
}  // namespace platform

class SceneSelectShareDelegate {
 public:
  virtual ~SceneSelectShareDelegate() = default;
  // Optional: the default answers false ("not implemented") and the chooser sends nothing else.
  virtual bool doneSelectShare(SceneSelectShare& chooser) { return false; }
};

class SceneSelectShare : public Scene {
 public:
  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  // The check mark: closes the chooser, then hands it to the delegate.
  void onDone();
  // Skip: deselects every toggle, then onDone.
  void onCancel();

  std::shared_ptr<SceneSelectShareDelegate> delegate() const;
  // Not owning: the screen that presents the chooser outlives it.
  void setDelegate(std::weak_ptr<SceneSelectShareDelegate> d);

  std::shared_ptr<UIShareButton> buttonTwitter, buttonFacebook, buttonLine;
  std::shared_ptr<platform::Label> labelMessage;
  std::shared_ptr<platform::Button> buttonCancel;

 private:
  mutable std::mutex delegateMutex_;
  std::weak_ptr<SceneSelectShareDelegate> delegate_;
};
