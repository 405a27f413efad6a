#pragma once
// Records the session's audio input into a CAF file. Samples are taken from the input as the run
// loop's clock advances, so a recording in virtual time (tests) costs no real time. Main thread
// only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/media/audio_settings.h"
#include "Platform/media/media_error.h"

namespace platform {

class AudioRecorder;
class AudioSource;
class CafWriter;
class Timer;

// The code of a MediaError when the file could not be made or written for lack of space.
inline constexpr long kRecorderErrorNoSpace = 4;

class AudioRecorderDelegate {
 public:
  virtual ~AudioRecorderDelegate() = default;
  // After the recording ended (stop, or the end of recordForDuration), on a later turn of the
  // main loop. `successfully` is false when the file could not be written completely.
  virtual void audioRecorderDidFinishRecording(AudioRecorder& recorder, bool successfully) {}
};

class AudioRecorder : public std::enable_shared_from_this<AudioRecorder> {
 public:
  // `url` must be a file URL. Null with `error` for another URL or settings that cannot be
  // recorded. The file itself is created by prepareToRecord().
  static std::shared_ptr<AudioRecorder> Create(const std::string& url,
                                               const AudioRecorderSettings& settings,
                                               MediaError* error = nullptr);
  ~AudioRecorder();
  AudioRecorder(const AudioRecorder&) = delete;
  AudioRecorder& operator=(const AudioRecorder&) = delete;

  const std::string& url() const { return url_; }
  const AudioRecorderSettings& settings() const { return settings_; }
  void setDelegate(std::weak_ptr<AudioRecorderDelegate> delegate) { delegate_ = delegate; }

  // Creates (or empties) the file and writes its header. Done by record() when not done before.
  // False with `error` when the file cannot be made (code kRecorderErrorNoSpace on a full disk).
  bool prepareToRecord(MediaError* error = nullptr);
  // Starts recording; false (and a log line) when the file cannot be made or there is no input.
  // Recording again after a stop starts a new file.
  bool record();
  // Records for `seconds` and then stops by itself.
  bool recordForDuration(double seconds);
  // Ends the recording, completes the file and reports to the delegate. Nothing when not recording.
  void stop();
  // Deletes the file; refused (false) while recording.
  bool deleteRecording();

  bool isRecording() const { return recording_; }
  // True once a write of the current or last recording failed (a full disk): the file keeps what
  // was written before, the rest of the input is dropped, and the delegate hears of a recording
  // that did not finish successfully.
  bool didFailToWrite() const { return writeFailed_; }
  // Seconds recorded so far; 0 when not recording.
  double currentTime() const;

  void setMeteringEnabled(bool enabled);
  bool isMeteringEnabled() const { return meteringEnabled_; }
  // Measures the samples recorded since the last measure (or since the recording started), once
  // they cover 20 ms; before that the last measure stays.
  void updateMeters();
  // dBFS of the last measured interval, in -160 ... 0, where a full-scale sine reads 0: the
  // average is the RMS level (+3.01 dB, so that a sine's average equals its peak), the peak the
  // largest sample. -160 before any measure, for silence, and for a channel that does not exist.
  float averagePowerForChannel(int channel) const;
  float peakPowerForChannel(int channel) const;

 private:
  AudioRecorder(std::string url, std::string path, AudioRecorderSettings settings);
  bool start(std::optional<double> duration);
  double now() const;
  // Pulls and writes the samples due up to the clock's present time.
  void catchUp();
  void finish(bool successfully);
  void resetMeters();

  std::string url_;
  std::string path_;
  AudioRecorderSettings settings_;
  std::weak_ptr<AudioRecorderDelegate> delegate_;
  std::unique_ptr<CafWriter> writer_;
  std::unique_ptr<AudioSource> source_;
  std::shared_ptr<Timer> pullTimer_;
  std::shared_ptr<Timer> endTimer_;
  bool recording_ = false;
  bool writeFailed_ = false;
  double startTime_ = 0;
  std::optional<double> duration_;
  std::uint64_t framesDone_ = 0;
  bool meteringEnabled_ = false;
  // Sums over the current metering interval, per channel.
  std::vector<double> sumSquares_;
  std::vector<float> peaks_;
  std::uint64_t meteredFrames_ = 0;
  std::vector<float> averagePower_;
  std::vector<float> peakPower_;
  std::vector<float> buffer_;
};

}  // namespace platform
