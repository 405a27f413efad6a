#pragma once
// Where a player's sound goes. The player is paced by the run loop's clock and hands each sink
// the samples of the time that passed; the default sink discards them.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {

class AudioSink {
 public:
  virtual ~AudioSink() = default;
  // False when the samples are not used; the player then decodes nothing while it plays.
  virtual bool wantsSamples() const { return true; }
  // Seconds of sound the sink wants ahead of the playing time (a device's queue), 0 for none.
  virtual double leadTime() const { return 0; }
  // Interleaved signed 16-bit frames, in playing order.
  virtual void write(const std::int16_t* samples, std::size_t frames, int channels,
                     long sampleRate) = 0;
  // Playback paused, jumped or changed item: drop what is still queued.
  virtual void flush() {}
};

class DiscardSink : public AudioSink {
 public:
  bool wantsSamples() const override { return false; }
  void write(const std::int16_t*, std::size_t, int, long) override {}
};

// Writes what would be heard to a WAV file (16-bit PCM), in the format of the first sound given
// to it; sound of another format later is dropped (and logged once). The file is complete after
// every write. Share one sink among players to hear them all in one file.
class WavFileSink : public AudioSink {
 public:
  explicit WavFileSink(std::string path);
  ~WavFileSink() override;
  WavFileSink(const WavFileSink&) = delete;
  WavFileSink& operator=(const WavFileSink&) = delete;
  void write(const std::int16_t* samples, std::size_t frames, int channels,
             long sampleRate) override;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  void* file_ = nullptr;  // SNDFILE
  int channels_ = 0;
  long rate_ = 0;
  bool failed_ = false;
  bool warned_ = false;
};

// The sink each new player starts with: the factory's when one is set, else a DiscardSink.
std::shared_ptr<AudioSink> MakeDefaultAudioSink();
// Sets (or, with an empty function, clears) the factory of default sinks.
void SetAudioSinkFactory(std::function<std::shared_ptr<AudioSink>()> factory);

}  // namespace platform
