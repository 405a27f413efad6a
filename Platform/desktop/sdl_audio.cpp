#include "Platform/desktop/sdl_audio.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Platform/base/log.h"
#include "Platform/media/audio_source.h"

namespace platform {

namespace {

// SDL's audio runs only while something of ours uses it (an open device, a look for devices):
// while it runs, SDL watches for devices coming and going on a thread of its own, which would
// cost an idle application time. Each InitAudio() that succeeded is paired with a QuitAudio().
bool InitAudio() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    Log(std::string("SDL audio: ") + SDL_GetError());
    return false;
  }
  return true;
}

void QuitAudio() { SDL_QuitSubSystem(SDL_INIT_AUDIO); }

// Output (capture = 0) or capture devices found now.
int CountDevices(int capture) {
  if (!InitAudio()) return 0;
  const int n = SDL_GetNumAudioDevices(capture);
  QuitAudio();
  return n;
}

// Opens the device for the format of the sound it is given; reopens when the format changes.
class SdlAudioSink : public AudioSink {
 public:
  ~SdlAudioSink() override { closeDevice(); }

  double leadTime() const override { return 0.2; }

  void write(const std::int16_t* samples, std::size_t frames, int channels,
             long sampleRate) override {
    if (!ensureDevice(channels, sampleRate)) return;
    const auto bytes = Uint32(frames * std::size_t(channels) * sizeof(std::int16_t));
    if (SDL_QueueAudio(device_, samples, bytes) != 0) {
      Log(std::string("SDL audio: ") + SDL_GetError());
    }
  }

  void flush() override {
    if (device_) SDL_ClearQueuedAudio(device_);
  }

 private:
  bool ensureDevice(int channels, long sampleRate) {
    if (device_ && channels == channels_ && sampleRate == rate_) return true;
    if (failed_) return false;
    closeDevice();
    if (!InitAudio()) {
      failed_ = true;
      return false;
    }
    SDL_AudioSpec want{};
    want.freq = int(sampleRate);
    want.format = AUDIO_S16SYS;
    want.channels = Uint8(channels);
    want.samples = 1024;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to what the device takes.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!device_) {
      // Said once; the player goes on in silence.
      Log(std::string("SDL audio: ") + SDL_GetError());
      QuitAudio();
      failed_ = true;
      return false;
    }
    channels_ = channels;
    rate_ = sampleRate;
    SDL_PauseAudioDevice(device_, 0);
    return true;
  }

  void closeDevice() {
    if (!device_) return;
    SDL_CloseAudioDevice(device_);
    QuitAudio();
    device_ = 0;
  }

  SDL_AudioDeviceID device_ = 0;
  int channels_ = 0;
  long rate_ = 0;
  bool failed_ = false;
};

// The default capture device, converted by SDL to float samples of the recorder's rate and
// channels. SDL fills its queue on its own thread; render() takes what has arrived and pads a
// shortfall with silence, so the recording keeps the run loop's pace.
class SdlCaptureSource : public AudioSource {
 public:
  SdlCaptureSource(SDL_AudioDeviceID device, int channels) : device_(device), channels_(channels) {}
  ~SdlCaptureSource() override {
    SDL_CloseAudioDevice(device_);
    QuitAudio();
  }

  void render(float* out, std::size_t frames) override {
    const std::size_t want = frames * std::size_t(channels_) * sizeof(float);
    std::size_t got = 0;
    if (want > 0) got = SDL_DequeueAudio(device_, out, Uint32(want));
    if (got < want) std::memset(reinterpret_cast<char*>(out) + got, 0, want - got);
  }

 private:
  SDL_AudioDeviceID device_;
  int channels_;
};

std::unique_ptr<AudioSource> OpenCapture(double sampleRate, int channels, MediaError* error) {
  auto fail = [&](const std::string& reason) -> std::unique_ptr<AudioSource> {
    if (error)
      *error = MediaError{
          "platform.media.input", 1, "Audio input hardware not available", {{"reason", reason}}};
    return nullptr;
  };
  if (!InitAudio()) return fail(SDL_GetError());
  SDL_AudioSpec want{};
  want.freq = int(sampleRate);
  want.format = AUDIO_F32SYS;
  want.channels = Uint8(channels);
  want.samples = 1024;
  SDL_AudioSpec have{};
  SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 1, &want, &have, 0);
  if (!device) {  // absent, or access refused
    auto failed = fail(SDL_GetError());
    QuitAudio();
    return failed;
  }
  SDL_PauseAudioDevice(device, 0);
  return std::make_unique<SdlCaptureSource>(device, channels);
}

}  // namespace

std::shared_ptr<AudioSink> MakeSdlAudioSink() {
  if (CountDevices(0) <= 0) return nullptr;
  return std::make_shared<SdlAudioSink>();
}

bool SdlCaptureDeviceExists() { return CountDevices(1) > 0; }

AudioDeviceOptions InstallDesktopAudio(const AudioDeviceOptions& options, bool windowMode) {
  AudioDeviceOptions out = options;
  switch (options.output.kind) {
    case AudioOutputOptions::Kind::System:
      SetAudioSinkFactory([] { return MakeSdlAudioSink(); });
      break;
    case AudioOutputOptions::Kind::None:
      SetAudioSinkFactory(nullptr);
      break;
    case AudioOutputOptions::Kind::Wav: {
      // One file for every player.
      auto sink = std::make_shared<WavFileSink>(options.output.wavPath);
      SetAudioSinkFactory([sink] { return sink; });
      break;
    }
  }
  SetSystemAudioInput({[] { return SdlCaptureDeviceExists(); }, OpenCapture});
  if (windowMode && !options.inputSpecified && SdlCaptureDeviceExists())
    out.input.kind = AudioInputOptions::Kind::System;
  return out;
}

void UninstallDesktopAudio() {
  SetAudioSinkFactory(nullptr);
  SetSystemAudioInput({});
}

}  // namespace platform
