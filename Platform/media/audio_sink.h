#pragma once
// Where a player's sound goes. The player is paced by the run loop's clock and hands each sink
// the samples of the time that passed; the default sink discards them.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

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

// The sink each new player starts with: the factory's when one is set, else a DiscardSink.
std::shared_ptr<AudioSink> MakeDefaultAudioSink();
// Sets (or, with an empty function, clears) the factory of default sinks.
void SetAudioSinkFactory(std::function<std::shared_ptr<AudioSink>()> factory);

}  // namespace platform
