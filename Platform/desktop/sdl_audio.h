#pragma once
// The computer's speaker and microphone through SDL2 (the desktop target only): players' sound to
// the default output device, and the default capture device as the "system" microphone.
#include <cstddef>
#include <functional>
#include <memory>

#include "Platform/media/audio_session.h"
#include "Platform/media/audio_sink.h"

namespace platform {

// A sink playing on the default output device; with none, or one that cannot be opened, its
// sound goes nowhere.
std::shared_ptr<AudioSink> MakeSdlAudioSink();

// True when SDL finds a capture device; false too when the sound system does not answer within
// the answer time.
bool SdlCaptureDeviceExists();

// Devices are opened and closed on an audio thread of their own, which a sound server that does
// not answer may hold for long. Waits up to `seconds` for that thread to finish what it was given
// (the devices closed); false when it is still held.
bool SettleDesktopAudio(double seconds);

// Runs `task` on the audio thread after what it was given before (tests hold the thread with it,
// standing for a sound server that does not answer).
void RunOnDesktopAudioThread(std::function<void()> task);

// How long the main thread waits for the audio thread to look for or open a capture device
// before it takes it as absent (2 s).
void SetDesktopAudioAnswerTime(double seconds);

// Reads the system microphone's sound at the recorder's pace. The device hands its sound over a
// buffer (`bufferFrames`) at a time, so a read may come before the next buffer: a shortfall
// padded with silence each time would cut gaps into what was said. The recording instead begins
// with silence until the device holds a buffer more than the read takes; from then on the reads
// take the device's sound as it comes, a buffer behind it (a shortfall, a device that stalls, is
// still padded).
class CaptureReader {
 public:
  CaptureReader(int channels, std::size_t bufferFrames)
      : channels_(channels), bufferFrames_(bufferFrames) {}
  // Fills `frames` frames of `out`: `queued` frames are waiting at the device, and `take(dest, n)`
  // moves n of them (n <= queued) to dest and returns how many it moved.
  void read(float* out, std::size_t frames, std::size_t queued,
            const std::function<std::size_t(float* dest, std::size_t n)>& take);

 private:
  int channels_;
  std::size_t bufferFrames_;
  bool flowing_ = false;
};

// Installs what the device options ask for and returns the options to hand to the audio session:
// - the speaker: "system" plays through SDL when an output device exists (else nowhere), "none"
//   nowhere, "wav" into the file (one file for every player);
// - the microphone: the SDL capture device as the "system" input, which is also the default
//   when `windowMode` and no microphone was named and a capture device exists.
AudioDeviceOptions InstallDesktopAudio(const AudioDeviceOptions& options, bool windowMode);

// Removes what InstallDesktopAudio installed (players made later discard their sound).
void UninstallDesktopAudio();

}  // namespace platform
