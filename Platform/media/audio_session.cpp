#include "Platform/media/audio_session.h"

#include "Platform/base/dispatch.h"
#include "Platform/base/shared_state.h"

namespace platform {

namespace {
std::mutex gSharedMutex;
std::shared_ptr<AudioSession> gShared;
constexpr const char* kDomain = "platform.media.session";
}  // namespace

std::shared_ptr<AudioSession> AudioSession::sharedInstance() {
  std::lock_guard<std::mutex> lock(gSharedMutex);
  if (!gShared) gShared = std::make_shared<AudioSession>();
  return gShared;
}

void AudioSession::resetSharedInstance() {
  std::lock_guard<std::mutex> lock(gSharedMutex);
  gShared.reset();
}

bool AudioSession::setCategory(Category category, MediaError* error) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (options_.refuseCategory) {
    return FailWith(error, {kDomain,
                            1,
                            "The audio session cannot change its category.",
                            {{"reason", "the audio device is in use"}}});
  }
  category_ = category;
  return true;
}

AudioSession::Category AudioSession::category() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return category_;
}

bool AudioSession::setActive(bool active, MediaError* error) {
  std::lock_guard<std::mutex> lock(mutex_);
  active_ = active;
  return true;
}

bool AudioSession::isActive() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return active_;
}

bool AudioSession::inputAvailable() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return options_.input.kind != AudioInputOptions::Kind::None;
}

void AudioSession::requestRecordPermission(std::function<void(bool granted)> response) {
  if (!response) return;
  bool granted;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    granted = options_.recordPermissionGranted;
  }
  DispatchQueue::global(DispatchQueue::Priority::Default)
      .async([response = std::move(response), granted] { response(granted); });
}

void AudioSession::setDeviceOptions(const AudioDeviceOptions& options) {
  std::lock_guard<std::mutex> lock(mutex_);
  options_ = options;
}

AudioDeviceOptions AudioSession::deviceOptions() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return options_;
}

}  // namespace platform

// Dropped between tests with the rest of the shared state.
namespace {
const bool kReset0 = platform::RegisterReset(platform::ResetGroup::Platform,
                                             platform::AudioSession::resetSharedInstance);
}  // namespace
