/*
 * Records the microphone into a file behind a HUD view. startForFilePath shows the view, prepares
 * the shared audio session and the linear PCM settings, and calls beginRecording. beginRecording
 * builds the recorder and a repeating timer. Each tick runs updateMeters, which counts time, feeds
 * the level history and calls commitRecording at the limit, when the recorder stops or when
 * writing fails. commitRecording and cancelled hide the view, stop the timer and report to the
 * weak delegate; a lifted or taken-away touch commits. drawRect paints the panel, the meter, the
 * time and the logo.
 */
#include "Voice/Korvane.h"

#include <unistd.h>

#include <cmath>
#include <cstdlib>

#include "Platform/base/format.h"
#include "Platform/base/log.h"
#include "Platform/base/run_loop.h"
#include "Platform/graphics/color.h"
#include "Platform/graphics/drawing_context.h"
#include "Platform/graphics/font.h"
#include "Platform/graphics/image.h"
#include "Platform/graphics/text.h"
#include "Platform/media/audio_session.h"
#include "Platform/media/media_url.h"
#include "Platform/ui/alert_view.h"
#include "Platform/ui/button.h"

using platform::Color;
using platform::Rect;

namespace {

// Side of the square panel and height of the stop button, in points.
constexpr double kPanelSize = 270;
constexpr double kButtonHeight = 42;

// An alert with no delegate and a single OK button.
void ShowWarning(const std::string& message) {
  std::make_shared<platform::AlertView>(
      "Warning", message, std::weak_ptr<platform::AlertViewDelegate>(), std::string("OK"))
      ->show();
}

}  // namespace

Korvane::Korvane(const Rect& frame) : platform::View(frame) {
  // Starts invisible; startForFilePath makes it visible.
  setAlpha(0);
  setOpaque(false);
  setBackgroundColor(std::nullopt);
  setContentMode(platform::ContentMode::Redraw);

  const platform::Point c = frame.center();
  // With a frame centred at (160, 240) the panel's origin is (25, 113): centred, then moved 8
  // points down.
  hudRect = Rect(c.x - kPanelSize / 2, c.y - kPanelSize / 2 + 8, kPanelSize, kPanelSize);

  // Spans the panel's bottom 42 points; a frame 320 wide gives x = 25, level with the panel.
  btnCancel = std::make_shared<platform::Button>(
      Rect(std::trunc((frame.width() - kPanelSize) * 0.5), hudRect.y() + kPanelSize - kButtonHeight,
           kPanelSize, kButtonHeight));
  btnCancel->setTitle(platform::IconGlyph("fa-stop"), platform::ControlStateNormal);
  btnCancel->titleLabel()->setFont(platform::Font::iconFont(20));
  btnCancel->setContentVerticalAlignment(platform::ContentVerticalAlignment::Top);
  // Touches on the button fall through to the HUD, whose touch handlers end the recording.
  btnCancel->setUserInteractionEnabled(false);

  imgMicrophone = platform::Image::named("record_logo.png");
  maxRecordSecond = 15.0f;
  isModeLike = false;
  // A flat history: every slot reads 0.
  soundMeters.fill(0);
}

Korvane::~Korvane() { stopTimer(); }

void Korvane::willAccessSubviews() const {
  // The button joins once the HUD is owned (a view takes subviews only then).
  if (buttonAttached_ || weak_from_this().expired()) return;
  buttonAttached_ = true;
  const_cast<Korvane*>(this)->addSubview(btnCancel);
}

bool Korvane::prepareAudioSession() {
  auto session = platform::AudioSession::sharedInstance();
  platform::MediaError error;
  if (!session->setCategory(platform::AudioSession::Category::PlayAndRecord, &error)) {
    // The category change is the only failure reported; setActive's result is not checked.
    platform::Log(platform::Fmt("audioSession: %@ %ld %@", error.domain, error.code,
                                error.userInfoDescription()));
    return false;
  }
  session->setActive(true);
  return true;
}

void Korvane::startForFilePath(const std::string& path) {
  recordTime = 0;
  setAlpha(1);
  setNeedsDisplay();
  if (!prepareAudioSession()) return;

  // Rebuilt from defaults on each start, so no setting lingers from an earlier recording.
  recordSetting = platform::AudioRecorderSettings{};
  recordSetting.formatID = "lpcm";
  recordSetting.sampleRate = 22050.0;
  recordSetting.numberOfChannels = 2;
  recordSetting.linearPCMBitDepth = 16;
  recordSetting.linearPCMIsBigEndian = false;
  recordSetting.linearPCMIsFloat = false;

  platform::Log(platform::Fmt("Recording at: %@", path));
  recorderFilePath = path;
  // A readable file already at the path is removed before recording into it.
  if (::access(path.c_str(), R_OK) == 0) ::unlink(path.c_str());
  beginRecording(maxRecordSecond);
}

bool Korvane::isRecording() const { return recorder && recorder->isRecording(); }

void Korvane::beginRecording(double seconds) {
  // Ends any earlier timer so only one tick source runs.
  stopTimer();
  platform::MediaError error;
  recorder = platform::AudioRecorder::Create(platform::MediaFileURL(recorderFilePath),
                                             recordSetting, &error);
  if (!recorder) {
    platform::Log(platform::Fmt("recorder: %@ %ld %@", error.domain, error.code,
                                error.userInfoDescription()));
    ShowWarning(error.localizedDescription);
    return;
  }
  // Needs the HUD to be owned by a shared_ptr.
  auto self = std::static_pointer_cast<Korvane>(shared_from_this());
  recorder->setDelegate(std::weak_ptr<platform::AudioRecorderDelegate>(self));
  // Only a prepare failure for lack of space abandons the recording here; the delegate hears of it
  // with the path.
  if (!recorder->prepareToRecord(&error) && error.code == platform::kRecorderErrorNoSpace) {
    recorder->deleteRecording();  // whatever of its file could be made
    recorder.reset();
    if (auto d = delegate.lock()) d->Korvane_voiceRecordFailedForSpace(*this, recorderFilePath);
    return;
  }
  recorder->setMeteringEnabled(true);

  // A capture device that is missing, or present but refusing to open, records nothing.
  if (!platform::AudioSession::sharedInstance()->inputAvailable() ||
      !recorder->recordForDuration(seconds)) {
    ShowWarning("Audio input hardware not available");
    return;
  }
  // Held weakly so the timer does not keep the HUD alive.
  std::weak_ptr<Korvane> weak = self;
  timer = platform::Timer::schedule(kMeterInterval, true, [weak] {
    if (auto hud = weak.lock()) hud->updateMeters();
  });
}

void Korvane::stopTimer() {
  if (timer) timer->invalidate();
  timer.reset();
}

void Korvane::updateMeters() {
  if (!recorder) return;
  recorder->updateMeters();
  // Counted by ticks: 20 ticks of 0.05 s give 1.0 s.
  recordTime = static_cast<float>(double(recordTime) + kMeterInterval);
  // A recorder that stopped itself at the limit reads a time of 0, so a recorder that is no
  // longer recording ends the HUD's recording too.
  // A recording whose file cannot take more (a full disk) ends at once.
  if (maxRecordSecond <= recorder->currentTime() || !recorder->isRecording() ||
      recorder->didFailToWrite()) {
    commitRecording();
    return;
  }
  // Channel 0's average power, truncated toward zero: -23.7 stores -23.
  addSoundMeterItem(static_cast<int>(recorder->averagePowerForChannel(0)));
}

void Korvane::shiftSoundMeterLeft() {
  // Drops slot 0, the oldest; the newest slot keeps its old value until overwritten.
  for (int i = 0; i < kMeterSlots - 1; ++i) soundMeters[i] = soundMeters[i + 1];
}

void Korvane::addSoundMeterItem(int level) {
  // Two shifts and two equal writes make each reading fill two slots, so 40 slots show the last 20
  // readings, one second at 0.05 s ticks.
  shiftSoundMeterLeft();
  shiftSoundMeterLeft();
  soundMeters[kMeterSlots - 2] = level;
  soundMeters[kMeterSlots - 1] = level;
  setNeedsDisplay();
}

void Korvane::commitRecording() {
  // Stopped only if still running; a recorder that ended at its limit is left as it is.
  if (recorder && recorder->isRecording()) recorder->stop();
  stopTimer();
  setAlpha(0);
  setNeedsDisplay();
  // Keeps the HUD alive while the delegate may drop it.
  auto keep = shared_from_this();
  // Without a delegate the recording ends unreported.
  auto d = delegate.lock();
  if (!d) return;
  if (recorder && recorder->didFailToWrite()) {
    // What was written before the disk filled is no voice (it never becomes one) and holds the
    // space the next save needs: it goes.
    recorder->deleteRecording();
    d->Korvane_voiceRecordFailedForSpace(*this, recorderFilePath);
  } else {
    d->Korvane_voiceRecorded(*this, recorderFilePath, recordTime);
  }
}

void Korvane::cancelled() {
  setAlpha(0);
  setNeedsDisplay();
  stopTimer();
  cancelRecording();
}

void Korvane::cancelRecording() {
  // Stops without deleting, so the file stays as the header says.
  if (recorder) recorder->stop();
  // Keeps the HUD alive while the delegate may drop it.
  auto keep = shared_from_this();
  if (auto d = delegate.lock()) d->voiceRecordCancelledByUser(*this);
}

void Korvane::touchesEnded(const platform::Touches&) { commitRecording(); }

void Korvane::touchesCancelled(const platform::Touches&) { commitRecording(); }

std::string Korvane::timeText() const {
  // t = 3.456 with a 15 s limit gives " 3:45 / 15:00": 3 whole seconds and 345 % 100 = 45
  // hundredths; at or past the limit the first format gives " 0:0.00 / 15:00".
  const double t = recorder ? recorder->currentTime() : 0.0;
  const int limit = static_cast<int>(maxRecordSecond);
  if (maxRecordSecond <= t) return platform::Fmt("%2.0f:%0.2f / %d:00", 0.0, 0.0, limit);
  return platform::Fmt("%2d:%02d / %d:00", static_cast<int>(t), static_cast<int>(t * 100) % 100,
                       limit);
}

void Korvane::drawRect(platform::DrawingContext& ctx, const Rect&) {
  // Panel.
  ctx.save();
  // The save/restore limits the rounded clip (radius 10) to the panel fill.
  ctx.clipToRoundedRect(hudRect, 10);
  ctx.setFillColor(Color::rgb255(233, 58, 54, 1));
  ctx.fillRect(hudRect);
  ctx.restore();

  // Meter: each slot is a short step, alternately below and above the baseline, so that louder
  // readings move away from it on both sides.
  ctx.setStrokeColor(Color::rgb255(204, 33, 28, 1));
  ctx.setLineWidth(3);
  ctx.setLineJoin(platform::LineJoin::Round);
  ctx.beginPath();
  // The meter's baseline lies 123 points below the panel's top.
  const int base = static_cast<int>(hudRect.y() + 123);
  // Walks from the newest slot at the right to the oldest at x = panel left; 40 slots of 6.75
  // points span the 270-point panel.
  for (int i = kMeterSlots - 1; i >= 0; --i) {
    const double x = hudRect.x() + 6.75 * i;
    const int v = soundMeters[i];
    // A level of 0 lies 40 points from the baseline; -40 lies on it.
    const int offset = 40 - std::abs(v);
    // Even slots draw below the baseline (larger y), odd slots above.
    const int y = (i % 2 == 0) ? base + offset : base - offset;
    if (i == kMeterSlots - 1) {
      // The path opens at the newest slot's right edge, 6.75 points past its x.
      ctx.moveTo(x + 6.75, y);
    } else {
      // Each slot is a short horizontal stroke from x + 3 back to x, joined to the previous one by
      // a vertical step.
      ctx.lineTo(x + 3, y);
    }
    ctx.lineTo(x, y);
  }
  ctx.strokePath();

  // Time.
  platform::TextStyle style;
  style.font = platform::Font::systemFont(16);
  style.color = Color::white();
  style.alignment = platform::TextAlignment::Center;
  style.lineBreak = platform::LineBreakMode::WordWrap;
  style.numberOfLines = 0;
  // The text box starts 192 points below the panel's top, 192 points wide at x = 64.
  ctx.drawText(timeText(), Rect(64, hudRect.y() + 192, 192, hudRect.height()), style);

  if (!isModeLike && imgMicrophone) {
    const platform::Size s = imgMicrophone->size();
    // Drawn at its natural size, 26 points below the panel's top.
    ctx.drawImage(*imgMicrophone, Rect(107, hudRect.y() + 26, s.width, s.height));
  }
}
