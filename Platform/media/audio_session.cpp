/*
 * Keeps one process-wide audio session behind a mutex-guarded shared pointer, which
 * sharedInstance() creates on first use and resetSharedInstance() drops. Each session guards its
 * category, activation flag and device options with its own mutex. Input availability and the
 * record-permission answer are read from those options, which setDeviceOptions() replaces as a
 * whole. The permission answer is read under the lock but delivered later on a global dispatch
 * queue.
 */
#include "Platform/media/audio_session.h"

#include "Platform/base/context.h"
#include "Platform/base/dispatch.h"

namespace platform {

namespace {
struct Globals {
  std::mutex mutex;
  std::shared_ptr<AudioSession> instance;
};
Globals& G() { return PlatformState<Globals>(); }
constexpr const char* kDomain = "platform.media.session";
}  // namespace

std::shared_ptr<AudioSession> AudioSession::sharedInstance() {
  std::lock_guard<std::mutex> lock(G().mutex);
  // Creation happens under the global lock, so concurrent first callers all get the same session.
  if (!G().instance) G().instance = std::make_shared<AudioSession>();
  return G().instance;
}

void AudioSession::resetSharedInstance() {
  std::lock_guard<std::mutex> lock(G().mutex);
  // Holders of the old pointer keep that session alive; only later sharedInstance() calls see a
  // new one.
  G().instance.reset();
}

bool AudioSession::setCategory(Category category, MediaError* error) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A refused change leaves category_ as it was and reports error code 1 in the session domain.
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
  AudioInputOptions::Kind kind;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only the kind is copied under the lock; the system-input check runs after the lock is
    // released.
    kind = options_.input.kind;
  }
  if (kind == AudioInputOptions::Kind::System) return SystemAudioInputAvailable();
  return kind != AudioInputOptions::Kind::None;
}

void AudioSession::requestRecordPermission(std::function<void(bool granted)> response) {
  // An empty callback is dropped without reading the options.
  if (!response) return;
  bool granted;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The answer is captured now, so a setDeviceOptions() call made before the callback runs does
    // not change it.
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
