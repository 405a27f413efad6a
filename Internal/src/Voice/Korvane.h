#pragma once
// The recording HUD: a view laid over the record screen that records the microphone into a file,
// ends at a time limit or at a touch, shows a live level meter and the elapsed time on a red
// rounded panel, and reports the recording to its delegate.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Platform/graphics/geometry.h"
#include "Platform/media/audio_recorder.h"
#include "Platform/media/audio_settings.h"
#include "Platform/ui/view.h"

namespace platform {
class Button;
class Image;
class Timer;
}  // namespace platform

class Korvane;

// Every callback is optional; the default bodies do nothing.
class KorvaneDelegate {
 public:
  virtual ~KorvaneDelegate() = default;
  // The recording ended: its file and its length in seconds as counted by the meter ticks.
  virtual void Korvane_voiceRecorded(Korvane& hud, const std::string& path, float length) {}
  virtual void voiceRecordCancelledByUser(Korvane& hud) {}
  // The recording could not be written for lack of space (it could not start, or the disk filled
  // while it ran). The file at `path` keeps what was written before; it is not a whole recording.
  virtual void Korvane_voiceRecordFailedForSpace(Korvane& hud, const std::string& path) {}
};

class Korvane : public platform::View, public platform::AudioRecorderDelegate {
 public:
  static constexpr int kMeterSlots = 40;
  // Seconds between two meter ticks.
  static constexpr double kMeterInterval = 0.05;

  // Hidden (alpha 0), transparent, with the panel centred on the frame's centre.
  explicit Korvane(const platform::Rect& frame);
  ~Korvane() override;

  // Time limit of one recording, in seconds.
  float maxRecordSecond = 15.0f;
  // The loudness meter: the logo is not drawn.
  bool isModeLike = false;
  // Kept for the caller; not drawn.
  std::optional<std::string> title;
  // Not owned.
  std::weak_ptr<KorvaneDelegate> delegate;

  // Starts a recording into the file at `path` (linear PCM, 22050 Hz, 2 channels, 16 bits).
  void startForFilePath(const std::string& path);
  // True while a recording started by startForFilePath runs.
  bool isRecording() const;
  // Ends the recording and reports it to the delegate.
  void commitRecording();
  // Ends the recording and reports a cancel; the file is kept.
  void cancelled();

  void touchesEnded(const platform::Touches& touches) override;
  // A touch taken away (the window hidden or covered while the finger is down) ends the
  // recording as a lifted finger does: nothing may go on recording out of sight.
  void touchesCancelled(const platform::Touches& touches) override;
  void drawRect(platform::DrawingContext& ctx, const platform::Rect& rect) override;

  // The text under the meter for the recorder's current time.
  std::string timeText() const;

 protected:
  // One meter tick.
  virtual void updateMeters();
  // Stores one reading in the two newest slots of the history.
  void addSoundMeterItem(int level);
  void shiftSoundMeterLeft();
  void cancelRecording();

  // Sets the shared session to play-and-record and activates it; false (logged) when refused.
  bool prepareAudioSession();
  // Creates the recorder for `recorderFilePath` with `recordSetting` and records for `seconds`
  // with the meter ticking; shows the platform's warning when the recorder cannot be made or
  // there is no input.
  void beginRecording(double seconds);
  void stopTimer();

  void willAccessSubviews() const override;

  platform::Rect hudRect;
  std::shared_ptr<platform::Button> btnCancel;
  std::shared_ptr<platform::Image> imgMicrophone;
  // Levels in whole decibels; slot 39 is the newest.
  std::array<std::int32_t, kMeterSlots> soundMeters{};
  platform::AudioRecorderSettings recordSetting;
  std::string recorderFilePath;
  std::shared_ptr<platform::AudioRecorder> recorder;
  std::shared_ptr<platform::Timer> timer;
  // Length counted by meter ticks.
  float recordTime = 0;

 private:
  mutable bool buttonAttached_ = false;
};
