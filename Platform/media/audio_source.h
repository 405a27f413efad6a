#pragma once
// What the device's microphone hears. The application fills AudioInputOptions from its device
// options and hands them to the audio session; the recorder asks for a source when it starts.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "Platform/media/media_error.h"

namespace platform {

struct AudioInputOptions {
  enum class Kind {
    None,     // no input hardware: the session reports no input available
    Silence,  // digital silence
    Tone,     // a sine wave of `toneFrequency` Hz at `toneLevel` dBFS
    WavFile,  // the sound file at `wavPath`, heard from its start at each recording, then silence
    System,   // the computer's default capture device (see SetSystemAudioInput)
  };
  Kind kind = Kind::Silence;
  double toneFrequency = 440.0;
  // Level of the sine in dBFS, where a full-scale sine is 0 dBFS (its peak is 10^(level/20)).
  double toneLevel = -20.0;
  std::string wavPath;
};

// Produces samples in real time order: each render() continues where the last one stopped.
class AudioSource {
 public:
  virtual ~AudioSource() = default;
  // Writes `frames` interleaved frames of the source's channel count, samples in -1 ... 1.
  virtual void render(float* out, std::size_t frames) = 0;
};

// The computer's own microphone, provided by the desktop layer. Without one installed (or when
// `available` says no) the System kind has no input hardware.
struct SystemAudioInput {
  // True when a capture device exists.
  std::function<bool()> available;
  // A source of the device's sound converted to `sampleRate` and `channels`; null with `error`
  // when the device cannot be opened (absent, or access refused).
  std::function<std::unique_ptr<AudioSource>(double sampleRate, int channels, MediaError* error)>
      open;
};
// Installs (or, with empty functions, removes) the system input.
void SetSystemAudioInput(SystemAudioInput input);
bool SystemAudioInputAvailable();

// A source rendering at `sampleRate` with `channels` channels. Null (with `error`) when the input
// cannot be opened or the options name no input.
std::unique_ptr<AudioSource> MakeAudioSource(const AudioInputOptions& options, double sampleRate,
                                             int channels, MediaError* error = nullptr);

}  // namespace platform
