#include "Platform/desktop/sdl_audio.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "Platform/base/context.h"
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

// Opens the default device of the direction and format, started; 0 (with the reason) when it
// cannot be opened.
SDL_AudioDeviceID OpenDevice(int capture, int channels, long sampleRate, SDL_AudioFormat format,
                             std::string* reason, std::size_t* bufferFrames = nullptr) {
  if (!InitAudio()) {
    *reason = SDL_GetError();
    return 0;
  }
  SDL_AudioSpec want{};
  want.freq = int(sampleRate);
  want.format = format;
  want.channels = Uint8(channels);
  want.samples = 1024;
  SDL_AudioSpec have{};
  // No changes allowed: SDL converts between this format and the device's.
  SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, capture, &want, &have, 0);
  if (!device) {  // absent, or access refused
    *reason = SDL_GetError();
    QuitAudio();
    return 0;
  }
  if (bufferFrames) *bufferFrames = have.samples;
  SDL_PauseAudioDevice(device, 0);
  return device;
}

void CloseDevice(SDL_AudioDeviceID device) {
  SDL_CloseAudioDevice(device);
  QuitAudio();
}

// Opening and closing a device, and looking for devices, wait for the sound system: a sound
// server that does not answer (stopped, or hung) holds them for long or for ever. They run on a
// thread of their own, in the order asked; the main thread only hands sound to open devices and
// takes it from them, which never waits for the server, and it waits for an answer (a capture
// device found or opened) only so long.
struct AudioThread {
  std::mutex mutex;
  std::condition_variable wake;  // work arrived
  std::condition_variable done;  // a piece of work ended
  std::deque<std::function<void()>> work;
  bool busy = false;
};

void RunAudioThread(const std::shared_ptr<AudioThread>& t) {
  std::unique_lock<std::mutex> lock(t->mutex);
  for (;;) {
    t->wake.wait(lock, [&] { return !t->work.empty(); });
    auto task = std::move(t->work.front());
    t->work.pop_front();
    t->busy = true;
    lock.unlock();
    task();
    lock.lock();
    t->busy = false;
    t->done.notify_all();
  }
}

// SDL's audio is the process's, and so is the thread that opens and closes its devices: it is
// never joined (a sound server may hold it when the process ends) and its work may outlive an
// environment.
struct ProcessAudioThread {
  std::mutex mutex;
  std::shared_ptr<AudioThread> thread;  // kept by the thread too
};
ProcessAudioThread gAudioThread;

std::shared_ptr<AudioThread> TheAudioThread() {
  std::lock_guard<std::mutex> lock(gAudioThread.mutex);
  if (!gAudioThread.thread) {
    gAudioThread.thread = std::make_shared<AudioThread>();
    std::thread([t = gAudioThread.thread] { RunAudioThread(t); }).detach();
  }
  return gAudioThread.thread;
}

struct Globals {
  std::mutex mutex;
  double answerSeconds = 2.0;
};
Globals& G() { return PlatformState<Globals>(); }

void PostAudioWork(std::function<void()> task) {
  auto t = TheAudioThread();
  std::lock_guard<std::mutex> lock(t->mutex);
  t->work.push_back(std::move(task));
  t->wake.notify_all();
}

std::chrono::duration<double> AnswerTime() {
  std::lock_guard<std::mutex> lock(G().mutex);
  return std::chrono::duration<double>(G().answerSeconds);
}

constexpr const char* kNoAnswer = "the sound system does not answer";

// Plays on the default output device, opened (on the audio thread) for the format of the sound it
// is given and reopened when the format changes or the device is gone. Sound written while the
// device opens waits for it.
class SdlAudioSink : public AudioSink {
 public:
  ~SdlAudioSink() override {
    std::lock_guard<std::mutex> lock(state_->mutex);
    ++state_->generation;  // an open under way closes what it opens
    state_->pending.clear();
    if (state_->device) {
      const SDL_AudioDeviceID device = state_->device;
      state_->device = 0;
      PostAudioWork([device] { CloseDevice(device); });
    }
  }

  double leadTime() const override { return 0.2; }

  void write(const std::int16_t* samples, std::size_t frames, int channels,
             long sampleRate) override {
    std::lock_guard<std::mutex> lock(state_->mutex);
    State& s = *state_;
    if (s.failed) return;  // said once; the player goes on in silence until it starts again
    // A device that went away (unplugged, its sound server ended) is opened anew: the default
    // device then, if there is one.
    const bool lost = s.device && SDL_GetAudioDeviceStatus(s.device) == SDL_AUDIO_STOPPED;
    if (lost || channels != s.channels || sampleRate != s.rate) reopen(channels, sampleRate);
    const std::size_t count = frames * std::size_t(channels);
    if (s.device) {
      if (SDL_QueueAudio(s.device, samples, Uint32(count * sizeof(std::int16_t))) != 0) {
        Log(std::string("SDL audio: ") + SDL_GetError());
      }
      return;
    }
    // Not open yet: a device that keeps the player waiting longer than this hears what came last.
    const std::size_t cap = std::size_t(kMaxPendingSeconds * double(sampleRate)) * channels;
    s.pending.insert(s.pending.end(), samples, samples + count);
    if (s.pending.size() > cap) {
      s.pending.erase(s.pending.begin(),
                      s.pending.begin() + std::ptrdiff_t(s.pending.size() - cap));
    }
  }

  void flush() override {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->pending.clear();
    if (state_->device) SDL_ClearQueuedAudio(state_->device);
    // A device that could not be opened is asked for again when the sound starts again (a sound
    // server started since).
    if (state_->failed) {
      state_->failed = false;
      state_->channels = 0;
      state_->rate = 0;
    }
  }

 private:
  static constexpr double kMaxPendingSeconds = 2.0;

  struct State {
    std::mutex mutex;
    SDL_AudioDeviceID device = 0;
    int channels = 0;
    long rate = 0;
    // Counts the opens asked for; an open that is no longer the last one closes its device.
    std::uint64_t generation = 0;
    bool failed = false;
    std::vector<std::int16_t> pending;
  };

  // With the state locked.
  void reopen(int channels, long sampleRate) {
    State& s = *state_;
    if (s.device) {
      const SDL_AudioDeviceID old = s.device;
      s.device = 0;
      PostAudioWork([old] { CloseDevice(old); });
    }
    s.channels = channels;
    s.rate = sampleRate;
    s.pending.clear();
    const std::uint64_t generation = ++s.generation;
    PostAudioWork([state = state_, generation, channels, sampleRate] {
      std::string reason;
      const SDL_AudioDeviceID device = OpenDevice(0, channels, sampleRate, AUDIO_S16SYS, &reason);
      std::unique_lock<std::mutex> lock(state->mutex);
      if (generation != state->generation) {
        lock.unlock();
        if (device) CloseDevice(device);
        return;
      }
      if (!device) {
        state->failed = true;
        state->pending.clear();
        lock.unlock();
        Log("SDL audio: " + reason);
        return;
      }
      state->device = device;
      if (!state->pending.empty()) {
        SDL_QueueAudio(device, state->pending.data(),
                       Uint32(state->pending.size() * sizeof(std::int16_t)));
        state->pending.clear();
      }
    });
  }

  std::shared_ptr<State> state_ = std::make_shared<State>();
};

// The default capture device, converted by SDL to float samples of the recorder's rate and
// channels. SDL fills its queue on its own thread; render() takes what has arrived (see
// CaptureReader), so the recording keeps the run loop's pace.
class SdlCaptureSource : public AudioSource {
 public:
  SdlCaptureSource(SDL_AudioDeviceID device, int channels, std::size_t bufferFrames)
      : device_(device), channels_(channels), reader_(channels, bufferFrames) {}
  ~SdlCaptureSource() override {
    PostAudioWork([device = device_] { CloseDevice(device); });
  }

  void render(float* out, std::size_t frames) override {
    const std::size_t frameBytes = std::size_t(channels_) * sizeof(float);
    reader_.read(out, frames, SDL_GetQueuedAudioSize(device_) / frameBytes,
                 [&](float* dest, std::size_t n) {
                   return SDL_DequeueAudio(device_, dest, Uint32(n * frameBytes)) / frameBytes;
                 });
  }

 private:
  SDL_AudioDeviceID device_;
  int channels_;
  CaptureReader reader_;
};

// Runs `task` on the audio thread and waits for its answer as long as the answer time; nullopt
// (said in the log) when it does not come in time. An answer that comes after the wait ended is
// handed to `late` instead (what it opened is closed there).
template <typename T>
std::optional<T> AskAudioThread(std::function<T()> task, std::function<void(T&)> late = nullptr) {
  struct Answer {
    std::mutex mutex;
    std::condition_variable cv;
    std::optional<T> value;
    bool abandoned = false;
  };
  auto answer = std::make_shared<Answer>();
  PostAudioWork([answer, task = std::move(task), late = std::move(late)] {
    T value = task();
    std::unique_lock<std::mutex> lock(answer->mutex);
    if (answer->abandoned) {
      lock.unlock();
      if (late) late(value);
      return;
    }
    answer->value = std::move(value);
    answer->cv.notify_all();
  });
  std::unique_lock<std::mutex> lock(answer->mutex);
  if (!answer->cv.wait_for(lock, AnswerTime(), [&] { return answer->value.has_value(); })) {
    answer->abandoned = true;
    Log(std::string("SDL audio: ") + kNoAnswer);
    return std::nullopt;
  }
  return std::move(answer->value);
}

std::unique_ptr<AudioSource> OpenCapture(double sampleRate, int channels, MediaError* error) {
  auto fail = [&](const std::string& reason) -> std::unique_ptr<AudioSource> {
    if (error)
      *error = MediaError{
          "platform.media.input", 1, "Audio input hardware not available", {{"reason", reason}}};
    return nullptr;
  };
  struct Opened {
    SDL_AudioDeviceID device = 0;
    std::size_t bufferFrames = 0;
    std::string reason;
  };
  const auto opened = AskAudioThread<Opened>(
      [sampleRate, channels] {
        Opened o;
        o.device =
            OpenDevice(1, channels, long(sampleRate), AUDIO_F32SYS, &o.reason, &o.bufferFrames);
        return o;
      },
      [](Opened& late) {
        if (late.device) CloseDevice(late.device);
      });
  if (!opened) return fail(kNoAnswer);
  if (!opened->device) return fail(opened->reason);
  return std::make_unique<SdlCaptureSource>(opened->device, channels, opened->bufferFrames);
}

}  // namespace

void CaptureReader::read(float* out, std::size_t frames, std::size_t queued,
                         const std::function<std::size_t(float*, std::size_t)>& take) {
  std::size_t lead = 0;  // silence before the device's sound
  if (!flowing_) {
    if (queued <= bufferFrames_) {
      lead = frames;
    } else {
      // The device's sound starts here, a buffer behind the device.
      flowing_ = true;
      lead = frames - std::min(frames, queued - bufferFrames_);
    }
  }
  const std::size_t channels = std::size_t(channels_);
  std::fill(out, out + lead * channels, 0.0f);
  std::size_t got = 0;
  if (lead < frames) got = take(out + lead * channels, std::min(frames - lead, queued));
  std::fill(out + (lead + got) * channels, out + frames * channels, 0.0f);
}

std::shared_ptr<AudioSink> MakeSdlAudioSink() { return std::make_shared<SdlAudioSink>(); }

bool SdlCaptureDeviceExists() {
  return AskAudioThread<bool>([] { return CountDevices(1) > 0; }).value_or(false);
}

bool SettleDesktopAudio(double seconds) {
  std::shared_ptr<AudioThread> t;
  {
    std::lock_guard<std::mutex> lock(gAudioThread.mutex);
    t = gAudioThread.thread;
  }
  if (!t) return true;
  std::unique_lock<std::mutex> lock(t->mutex);
  return t->done.wait_for(lock, std::chrono::duration<double>(std::max(0.0, seconds)),
                          [&] { return t->work.empty() && !t->busy; });
}

void RunOnDesktopAudioThread(std::function<void()> task) { PostAudioWork(std::move(task)); }

void SetDesktopAudioAnswerTime(double seconds) {
  std::lock_guard<std::mutex> lock(G().mutex);
  G().answerSeconds = std::max(0.0, seconds);
}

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
