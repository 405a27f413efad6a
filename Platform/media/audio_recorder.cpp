/*
 * Records by pulling samples from an AudioSource as the clock advances rather than in real time.
 * start() opens the input and the CAF writer, then a repeating timer calls catchUp(), which works
 * out how many frames the elapsed time covers and renders and writes the difference in chunks. The
 * same pass adds per-channel meter sums. An optional end timer calls finish(), which does a final
 * catch-up, stops the timers, closes the file and posts the delegate's report. updateMeters()
 * turns the sums into decibels.
 */
#include "Platform/media/audio_recorder.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "Platform/base/log.h"
#include "Platform/base/run_loop.h"
#include "Platform/foundation/system_text.h"
#include "Platform/media/audio_session.h"
#include "Platform/media/audio_source.h"
#include "Platform/media/caf_writer.h"
#include "Platform/media/media_url.h"

namespace platform {

namespace {

// Error domain of this file; code 3 is a URL that is not a file URL.
constexpr const char* kDomain = "platform.media.recorder";
// The lowest reading in dB, used for silence and for no measure yet.
constexpr float kFloor = -160.0f;
// How often samples are pulled from the input and written while recording.
constexpr double kPullInterval = 0.1;
constexpr std::size_t kChunkFrames = 4096;

float ToDecibels(double ratio) {
  // Zero, negative and NaN ratios read as the floor. Example: 0.5 gives about -6.02 dB.
  if (!(ratio > 0)) return kFloor;
  return static_cast<float>(std::clamp(20.0 * std::log10(ratio), double(kFloor), 0.0));
}

std::uint64_t FramesIn(double seconds, double rate) {
  // Example: 0.1 s at 44100 Hz is 4410 frames; the slack keeps 4409.99999 from flooring to 4409.
  if (!(seconds > 0)) return 0;
  // A little slack so that a time of exactly n frames is not lost to rounding.
  return static_cast<std::uint64_t>(std::floor(seconds * rate + 1e-6));
}

}  // namespace

std::shared_ptr<AudioRecorder> AudioRecorder::Create(const std::string& url,
                                                     const AudioRecorderSettings& settings,
                                                     MediaError* error) {
  auto path = MediaPathFromFileURL(url);
  if (!path) {
    FailWith(error, {kDomain, 3, SystemText("The recording must go to a file."), {{"url", url}}});
    return nullptr;
  }
  // Settings are checked now, but the file is only created by prepareToRecord().
  if (!CafWriter::Validate(settings, error)) return nullptr;
  return std::shared_ptr<AudioRecorder>(new AudioRecorder(url, *path, settings));
}

AudioRecorder::AudioRecorder(std::string url, std::string path, AudioRecorderSettings settings)
    : url_(std::move(url)), path_(std::move(path)), settings_(std::move(settings)) {
  // Sizes the meter vectors to the channel count.
  resetMeters();
}

AudioRecorder::~AudioRecorder() {
  if (pullTimer_) pullTimer_->invalidate();
  if (endTimer_) endTimer_->invalidate();
  // Writes the samples still due, but the delegate is not told.
  if (recording_) catchUp();
  if (writer_) writer_->close();
}

double AudioRecorder::now() const { return RunLoop::main().clock().monotonic(); }

bool AudioRecorder::prepareToRecord(MediaError* error) {
  if (recording_) return true;
  // An already prepared file is kept, so calling again does nothing.
  if (writer_) return true;
  MediaError failure;
  writer_ = CafWriter::Create(path_, settings_, &failure);
  if (!writer_) {
    Log("AudioRecorder: cannot prepare " + path_ + ": " + failure.localizedDescription + " " +
        failure.userInfoDescription());
    if (error) *error = failure;
    return false;
  }
  return true;
}

bool AudioRecorder::record() { return start(std::nullopt); }

bool AudioRecorder::recordForDuration(double seconds) {
  if (!(seconds > 0)) {
    Log("AudioRecorder: a recording needs a positive duration");
    return false;
  }
  return start(seconds);
}

bool AudioRecorder::start(std::optional<double> duration) {
  if (recording_) return true;
  const auto session = AudioSession::sharedInstance();
  if (!session->inputAvailable()) {
    Log("AudioRecorder: no audio input");
    return false;
  }
  MediaError error;
  // The input is opened before the file, so a missing input leaves no file behind.
  auto source = MakeAudioSource(session->deviceOptions().input, settings_.sampleRate,
                                settings_.numberOfChannels, &error);
  if (!source) {
    Log("AudioRecorder: " + error.localizedDescription + " " + error.userInfoDescription());
    return false;
  }
  if (!prepareToRecord()) return false;
  source_ = std::move(source);
  recording_ = true;
  writeFailed_ = false;
  startTime_ = now();
  duration_ = duration;
  // Counters restart, so time and frames count from this start.
  framesDone_ = 0;
  resetMeters();

  std::weak_ptr<AudioRecorder> weak = weak_from_this();
  pullTimer_ = Timer::schedule(kPullInterval, true, [weak] {
    if (auto self = weak.lock()) self->catchUp();
  });
  if (duration) {
    endTimer_ = Timer::schedule(*duration, false, [weak] {
      if (auto self = weak.lock()) {
        // Ends successfully unless a write had already failed.
        if (self->recording_) self->finish(!self->writeFailed_);
      }
    });
  }
  return true;
}

void AudioRecorder::catchUp() {
  if (!recording_ || !writer_ || !source_) return;
  // Example: 0.35 s at 44100 Hz is 15435 frames, written as 4096, 4096, 4096 and 3147.
  std::uint64_t target = FramesIn(now() - startTime_, settings_.sampleRate);
  // With a duration, never more frames than the duration holds, even if the end timer fires late.
  if (duration_) target = std::min(target, FramesIn(*duration_, settings_.sampleRate));
  const int channels = settings_.numberOfChannels;
  while (framesDone_ < target) {
    const std::size_t frames =
        std::size_t(std::min<std::uint64_t>(target - framesDone_, kChunkFrames));
    buffer_.resize(frames * channels);
    source_->render(buffer_.data(), frames);
    for (std::size_t i = 0; i < frames; ++i) {
      for (int c = 0; c < channels; ++c) {
        // Clamped for metering only; the writer gets the samples as rendered.
        const double v = std::clamp(buffer_[i * channels + c], -1.0f, 1.0f);
        sumSquares_[c] += v * v;
        peaks_[c] = std::max(peaks_[c], float(std::fabs(v)));
      }
    }
    meteredFrames_ += frames;
    // After a failed write the input is still pulled and counted but no longer written, so there
    // is no retry.
    if (!writeFailed_ && !writer_->write(buffer_.data(), frames)) {
      writeFailed_ = true;
      Log("AudioRecorder: cannot write " + path_);
    }
    framesDone_ += frames;
  }
}

void AudioRecorder::stop() {
  if (!recording_) return;
  finish(!writeFailed_);
}

void AudioRecorder::finish(bool successfully) {
  // Writes everything due before the timers stop and the file closes.
  catchUp();
  if (pullTimer_) pullTimer_->invalidate();
  if (endTimer_) endTimer_->invalidate();
  pullTimer_.reset();
  endTimer_.reset();
  recording_ = false;
  source_.reset();
  if (writer_ && !writer_->close()) {
    successfully = false;
    writeFailed_ = true;
    Log("AudioRecorder: cannot complete " + path_);
  }
  // Dropping the writer makes the next record() create a new file.
  writer_.reset();
  // The delegate hears of it on the next turn, never from inside the call that stopped us.
  std::weak_ptr<AudioRecorder> weak = weak_from_this();
  RunLoop::main().post([weak, successfully] {
    auto self = weak.lock();
    if (!self) return;
    if (auto delegate = self->delegate_.lock()) {
      delegate->audioRecorderDidFinishRecording(*self, successfully);
    }
  });
}

bool AudioRecorder::deleteRecording() {
  if (recording_) {
    Log("AudioRecorder: cannot delete a recording in progress");
    return false;
  }
  if (writer_) {
    // A prepared but unused file is closed before it is removed.
    writer_->close();
    writer_.reset();
  }
  // True only when the file was removed.
  return ::unlink(path_.c_str()) == 0;
}

double AudioRecorder::currentTime() const {
  if (!recording_) return 0;
  // Never negative, and never beyond a set duration.
  double t = std::max(0.0, now() - startTime_);
  if (duration_) t = std::min(t, *duration_);
  return t;
}

void AudioRecorder::setMeteringEnabled(bool enabled) {
  if (enabled == meteringEnabled_) return;
  meteringEnabled_ = enabled;
  // Switching metering either way drops the sums and sets both readings back to -160.
  resetMeters();
}

void AudioRecorder::resetMeters() {
  const std::size_t n = std::size_t(settings_.numberOfChannels);
  sumSquares_.assign(n, 0.0);
  peaks_.assign(n, 0.0f);
  meteredFrames_ = 0;
  averagePower_.assign(n, kFloor);
  peakPower_.assign(n, kFloor);
}

void AudioRecorder::updateMeters() {
  if (!meteringEnabled_) return;
  catchUp();
  // A measure covers at least 20 ms, as a meter integrates: a few frames caught near a wave's crest
  // would read louder than the sound is. Until then the last measure stays.
  if (meteredFrames_ == 0 || double(meteredFrames_) < settings_.sampleRate / 50.0) return;
  for (std::size_t c = 0; c < sumSquares_.size(); ++c) {
    // RMS referred to a full-scale sine (whose RMS is 1/sqrt(2)).
    averagePower_[c] = ToDecibels(std::sqrt(2.0 * sumSquares_[c] / double(meteredFrames_)));
    peakPower_[c] = ToDecibels(peaks_[c]);
    sumSquares_[c] = 0;
    peaks_[c] = 0;
  }
  meteredFrames_ = 0;
}

float AudioRecorder::averagePowerForChannel(int channel) const {
  // Disabled metering and out-of-range channels read the floor.
  if (!meteringEnabled_ || channel < 0 || std::size_t(channel) >= averagePower_.size()) {
    return kFloor;
  }
  return averagePower_[std::size_t(channel)];
}

float AudioRecorder::peakPowerForChannel(int channel) const {
  if (!meteringEnabled_ || channel < 0 || std::size_t(channel) >= peakPower_.size()) return kFloor;
  return peakPower_[std::size_t(channel)];
}

}  // namespace platform
