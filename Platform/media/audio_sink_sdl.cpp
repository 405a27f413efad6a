/*
 * Plays sink samples on SDL's default output device by queueing them with SDL_QueueAudio, with no
 * audio callback. The device is opened on the first write and reopened whenever the channel count
 * or rate changes. flush() clears whatever is still queued. MakeSdlAudioSink() starts SDL's audio
 * subsystem if needed and returns null when that fails or when no output device is listed.
 */
#include "Platform/media/audio_sink_sdl.h"

#include <SDL.h>

#include "Platform/base/log.h"

namespace platform {

namespace {

// Opens the device for the format of the sound it is given; reopens when the format changes.
class SdlAudioSink : public AudioSink {
 public:
  ~SdlAudioSink() override { closeDevice(); }

  // Asks the player to keep 0.2 seconds of sound queued ahead of the playing time.
  double leadTime() const override { return 0.2; }

  void write(const std::int16_t* samples, std::size_t frames, int channels,
             long sampleRate) override {
    if (!ensureDevice(channels, sampleRate)) return;
    // Byte count of interleaved 16-bit frames; for example, 1024 stereo frames take 1024 * 2 * 2 =
    // 4096 bytes.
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
    // A format change closes the old device, and whatever was still queued on it is lost.
    closeDevice();
    SDL_AudioSpec want{};
    want.freq = int(sampleRate);
    want.format = AUDIO_S16SYS;
    want.channels = Uint8(channels);
    want.samples = 1024;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to what the device takes.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!device_) {
      Log(std::string("SDL audio: ") + SDL_GetError());
      return false;
    }
    channels_ = channels;
    rate_ = sampleRate;
    // The device opens paused; unpausing starts playing the queue.
    SDL_PauseAudioDevice(device_, 0);
    return true;
  }

  void closeDevice() {
    if (device_) SDL_CloseAudioDevice(device_);
    device_ = 0;
  }

  SDL_AudioDeviceID device_ = 0;
  int channels_ = 0;
  long rate_ = 0;
};

}  // namespace

std::shared_ptr<AudioSink> MakeSdlAudioSink() {
  if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    Log(std::string("SDL audio: ") + SDL_GetError());
    return nullptr;
  }
  // The argument 0 counts output devices, not capture devices.
  if (SDL_GetNumAudioDevices(0) <= 0) return nullptr;
  return std::make_shared<SdlAudioSink>();
}

}  // namespace platform
