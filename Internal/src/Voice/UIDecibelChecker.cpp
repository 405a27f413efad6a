#include "Voice/UIDecibelChecker.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "Platform/base/format.h"
#include "Platform/base/log.h"
#include "Platform/foundation/paths.h"
#include "Platform/graphics/drawing_context.h"
#include "Platform/graphics/text.h"

UIDecibelChecker::UIDecibelChecker(const platform::Rect& frame) : Korvane(frame) {
  maxRecordSecond = 4.0f;
  isModeLike = true;
}

std::int32_t UIDecibelChecker::calcLike(float decibel) {
  if (!(decibel >= -20.0f)) return 1;  // NaN too
  const float v = (decibel + 20.0f) * 5.0f;
  if (v > 100.0f) return 100;
  if (v < 1.0f) return 1;
  return static_cast<std::int32_t>(v);
}

bool UIDecibelChecker::startMeasure() {
  if (delegate.expired()) {
    delegate = std::static_pointer_cast<UIDecibelChecker>(shared_from_this());
  }
  decibelMax = decibelNow = -160.0f;
  // The result starts at the smallest like volume, so an early end never reports 0 or the
  // previous measure's value.
  decibelLike = decibelLikeNow = 1;
  setAlpha(1);
  if (!prepareAudioSession()) return false;

  recordSetting = platform::AudioRecorderSettings{};
  recordSetting.formatID = "ima4";
  recordSetting.sampleRate = 16000.0;
  recordSetting.numberOfChannels = 1;
  platform::Log(platform::Fmt("Recording at: %@", "TempLike"));
  recorderFilePath = platform::Fmt("%@/Documents/TempLike.caf", platform::HomeDirectory());
  if (::access(recorderFilePath.c_str(), R_OK) == 0) ::unlink(recorderFilePath.c_str());

  reported_ = false;
  beginRecording(kMeasureSeconds);
  if (!timer) {
    // Nothing is measured, so nothing will be reported; the file the recorder made for the
    // measure (its header alone) goes with it.
    reported_ = true;
    if (recorder && !recorder->isRecording()) recorder->deleteRecording();
  }
  return !reported_;
}

void UIDecibelChecker::updateMeters() {
  if (!recorder) return;
  recorder->updateMeters();
  const float level = recorder->averagePowerForChannel(0);
  decibelNow = std::max(std::min(level, 0.0f), -60.0f);
  if (decibelNow > decibelMax) decibelMax = decibelNow;
  decibelLike = calcLike(decibelMax);
  decibelLikeNow = calcLike(decibelNow);
  addSoundMeterItem(static_cast<int>(recorder->averagePowerForChannel(0)));
}

void UIDecibelChecker::audioRecorderDidFinishRecording(platform::AudioRecorder& finished, bool) {
  // A recorder of an earlier measure has nothing to say about this one.
  if (recorder.get() != &finished) return;
  stopTimer();
  finished.deleteRecording();
  if (reported_) return;
  reported_ = true;
  auto keep = shared_from_this();
  if (auto d = checkerDelegate_.lock()) d->reportDecibelMax(static_cast<float>(decibelLike));
}

void UIDecibelChecker::drawRect(platform::DrawingContext& ctx, const platform::Rect& rect) {
  Korvane::drawRect(ctx, rect);
  platform::TextStyle style;
  style.font = platform::Font::systemFont(48);
  style.color = platform::Color::rgb255(204, 33, 28, 1);
  style.alignment = platform::TextAlignment::Center;
  style.lineBreak = platform::LineBreakMode::WordWrap;
  style.numberOfLines = 0;
  ctx.drawText(platform::Fmt("%ddb", decibelLikeNow), hudRect.insetBy(0, 25), style);
}
