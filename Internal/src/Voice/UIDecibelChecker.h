#pragma once
// The loudness meter of liking by voice: records the microphone for 5 seconds into a throw-away
// file, meters it every 0.05 seconds over the recording HUD's panel, shows the like volume of the
// current level in large digits and reports the like volume of the loudest level at the end.
#include <cstdint>
#include <memory>

#include "Voice/Korvane.h"

class UIDecibelCheckerDelegate {
 public:
  virtual ~UIDecibelCheckerDelegate() = default;
  // The like volume of the loudest level of the measure: a whole number from 1 to 100.
  virtual void reportDecibelMax(float likeVolume) = 0;
};

class UIDecibelChecker : public Korvane, public KorvaneDelegate {
 public:
  // Seconds of one measure.
  static constexpr double kMeasureSeconds = 5.0;

  // Own it with std::make_shared; the HUD's delegate becomes the checker itself at the first
  // measure.
  explicit UIDecibelChecker(const platform::Rect& frame);

  // The receiver is not owned: the screen that owns the checker is usually its receiver.
  std::shared_ptr<UIDecibelCheckerDelegate> checkerDelegate() const {
    return checkerDelegate_.lock();
  }
  void setCheckerDelegate(std::weak_ptr<UIDecibelCheckerDelegate> d) {
    checkerDelegate_ = std::move(d);
  }

  // Starts one measure. False when it could not start (audio session refused, no recorder, no
  // input); then no result will be reported.
  bool startMeasure();
  // Like volume of a level in dB: 1 below -20 dB (or for NaN), then 5 per dB up to 100 at 0 dB.
  static std::int32_t calcLike(float decibel);

  void drawRect(platform::DrawingContext& ctx, const platform::Rect& rect) override;
  // The end of the measure (its 5 seconds, or a touch that stopped the recorder).
  void audioRecorderDidFinishRecording(platform::AudioRecorder& recorder,
                                       bool successfully) override;

  float decibelNowValue() const { return decibelNow; }
  float decibelMaxValue() const { return decibelMax; }
  std::int32_t decibelLikeValue() const { return decibelLike; }
  std::int32_t decibelLikeNowValue() const { return decibelLikeNow; }

 protected:
  void updateMeters() override;

  float decibelNow = -160.0f;
  float decibelMax = -160.0f;
  std::int32_t decibelLike = 1;
  std::int32_t decibelLikeNow = 1;

 private:
  std::weak_ptr<UIDecibelCheckerDelegate> checkerDelegate_;
  // The measure's result was sent (once per measure).
  bool reported_ = true;
};
