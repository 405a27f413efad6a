#pragma once
// The saved-voice picker: the saved voices as a list; choosing one makes it the current MP3 and
// tells the delegate, and the picker stays open until its cross item.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Interface/Scene/RefreshTableScene.h"

namespace platform {
class Button;
}

class SceneSelectVoiceDelegate {
 public:
  virtual ~SceneSelectVoiceDelegate() = default;
  // The saved voice `name` (as listed, extension included) was copied over the current MP3.
  virtual void doneSelectVoice(const std::string& name) = 0;
  virtual void cancelSelectVoice() = 0;
};

class SceneSelectVoice : public RefreshTableScene {
 public:
  static constexpr double kRowHeight = 60;

  void viewDidLoad() override;
  void onCancel();

  std::vector<std::string> arrayURL() const;
  std::shared_ptr<SceneSelectVoiceDelegate> delegate() const;
  // Not owning: the screen that presents the picker outlives it.
  void setDelegate(std::weak_ptr<SceneSelectVoiceDelegate> d);
  std::shared_ptr<platform::Button> buttonCancel;

  int numberOfRowsInSection(platform::TableView& tv, int section) override;
  std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(
      platform::TableView& tv, const platform::IndexPath& ip) override;
  std::optional<double> heightForRowAtIndexPath(platform::TableView& tv,
                                                const platform::IndexPath& ip) override {
    return kRowHeight;
  }
  void didSelectRowAtIndexPath(platform::TableView& tv, const platform::IndexPath& ip) override;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> arrayURL_;
  std::weak_ptr<SceneSelectVoiceDelegate> delegate_;
};
