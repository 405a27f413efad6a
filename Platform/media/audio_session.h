#pragma once
// The process's audio session: category, activation, whether input exists, and the microphone
// permission. What the device has (input, permission answer) comes from the application's device
// options through setDeviceOptions().
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "Platform/media/audio_source.h"
#include "Platform/media/media_error.h"

namespace platform {

// Where players' sound goes.
struct AudioOutputOptions {
  enum class Kind {
    System,  // the computer's default output device (nothing when there is none)
    None,    // nowhere
    Wav,     // a WAV file at `wavPath` (what would be heard, for tests)
  };
  Kind kind = Kind::System;
  std::string wavPath;
};

struct AudioDeviceOptions {
  AudioInputOptions input;
  // False when the options named no microphone (the input is then the default, silence; the
  // desktop application takes the system microphone instead when it shows a window).
  bool inputSpecified = false;
  AudioOutputOptions output;
  // The user's answer to the microphone permission request.
  bool recordPermissionGranted = true;
  // A session that refuses every category change (a device whose audio is taken by another app).
  bool refuseCategory = false;
};

class AudioSession {
 public:
  enum class Category { Ambient, SoloAmbient, Playback, Record, PlayAndRecord };

  static std::shared_ptr<AudioSession> sharedInstance();
  // Drops the shared session (tests); the next sharedInstance() makes a fresh one.
  static void resetSharedInstance();

  bool setCategory(Category category, MediaError* error = nullptr);
  Category category() const;
  bool setActive(bool active, MediaError* error = nullptr);
  bool isActive() const;
  // True unless the device options say there is no input hardware (for the system microphone:
  // when a capture device exists).
  bool inputAvailable() const;
  // Answers on a global queue's thread (never on the caller's), with the configured answer.
  void requestRecordPermission(std::function<void(bool granted)> response);

  void setDeviceOptions(const AudioDeviceOptions& options);
  AudioDeviceOptions deviceOptions() const;

 private:
  mutable std::mutex mutex_;
  AudioDeviceOptions options_;
  Category category_ = Category::SoloAmbient;
  bool active_ = false;
};

}  // namespace platform
