#include "Platform/media/audio_source.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "Platform/base/context.h"

namespace platform {

namespace {

constexpr const char* kDomain = "platform.media.input";

class SilenceSource : public AudioSource {
 public:
  explicit SilenceSource(int channels) : channels_(channels) {}
  void render(float* out, std::size_t frames) override {
    std::fill(out, out + frames * channels_, 0.0f);
  }

 private:
  int channels_;
};

class ToneSource : public AudioSource {
 public:
  ToneSource(double frequency, double level, double sampleRate, int channels)
      : step_(2.0 * M_PI * frequency / sampleRate),
        amplitude_(std::pow(10.0, level / 20.0)),
        channels_(channels) {}
  void render(float* out, std::size_t frames) override {
    for (std::size_t i = 0; i < frames; ++i) {
      // The phase is recomputed from the frame count, so it does not drift over long recordings.
      const float v = static_cast<float>(amplitude_ * std::sin(step_ * double(frame_++)));
      for (int c = 0; c < channels_; ++c) *out++ = v;
    }
  }

 private:
  double step_;
  double amplitude_;
  int channels_;
  std::uint64_t frame_ = 0;
};

// Streams a sound file, converting its rate (linear interpolation) and its channel count.
class FileSource : public AudioSource {
 public:
  FileSource(SNDFILE* file, const SF_INFO& info, double sampleRate, int channels)
      : file_(file),
        fileChannels_(info.channels),
        step_(double(info.samplerate) / sampleRate),
        channels_(channels) {}
  ~FileSource() override { sf_close(file_); }

  void render(float* out, std::size_t frames) override {
    for (std::size_t i = 0; i < frames; ++i) {
      // The position comes from the count of frames made, so it does not drift.
      const double pos = double(made_++) * step_;
      const auto index = static_cast<std::uint64_t>(pos);
      const double frac = pos - double(index);
      // Both frames are read in before either is looked at: reading moves the window's storage.
      cover(index, frac > 0 ? index + 1 : index);
      const float* a = frameAt(index);
      const float* b = frac > 0 ? frameAt(index + 1) : a;
      for (int c = 0; c < channels_; ++c) {
        const float va = a ? mapChannel(a, c) : 0.0f;
        const float vb = b ? mapChannel(b, c) : 0.0f;
        *out++ = static_cast<float>(va + (vb - va) * frac);
      }
    }
  }

 private:
  // Mono output mixes every channel of the file; a mono file feeds every output channel.
  float mapChannel(const float* frame, int c) const {
    if (channels_ == 1 && fileChannels_ > 1) {
      float sum = 0;
      for (int k = 0; k < fileChannels_; ++k) sum += frame[k];
      return sum / float(fileChannels_);
    }
    return frame[std::min(c, fileChannels_ - 1)];
  }

  // Reads the file until the window holds `last` (or the file ends), first dropping the frames
  // before `first`. Positions only grow, so nothing dropped is asked for again.
  void cover(std::uint64_t first, std::uint64_t last) {
    if (ended_ || last < windowStart_ + windowFrames()) return;
    if (first > windowStart_) {
      const std::uint64_t drop = std::min<std::uint64_t>(first - windowStart_, windowFrames());
      window_.erase(window_.begin(), window_.begin() + std::ptrdiff_t(drop * fileChannels_));
      windowStart_ += drop;
    }
    while (!ended_ && last >= windowStart_ + windowFrames()) {
      const std::size_t old = window_.size();
      window_.resize(old + kChunk * fileChannels_);
      const sf_count_t n = sf_readf_float(file_, window_.data() + old, kChunk);
      window_.resize(old + std::size_t(std::max<sf_count_t>(n, 0)) * fileChannels_);
      if (n < sf_count_t(kChunk)) ended_ = true;
    }
  }
  // The frame at `index` of the window, or null outside it (past the file's end).
  const float* frameAt(std::uint64_t index) const {
    if (index < windowStart_ || index >= windowStart_ + windowFrames()) return nullptr;
    return window_.data() + (index - windowStart_) * fileChannels_;
  }
  std::uint64_t windowFrames() const { return window_.size() / fileChannels_; }

  static constexpr std::size_t kChunk = 4096;
  SNDFILE* file_;
  int fileChannels_;
  double step_;
  int channels_;
  std::uint64_t made_ = 0;
  std::vector<float> window_;
  std::uint64_t windowStart_ = 0;
  bool ended_ = false;
};

}  // namespace

namespace {
struct Globals {
  std::mutex mutex;
  SystemAudioInput input;
};
Globals& G() { return ConfigurationState<Globals>(); }
}  // namespace

void SetSystemAudioInput(SystemAudioInput input) {
  std::lock_guard<std::mutex> lock(G().mutex);
  G().input = std::move(input);
}

bool SystemAudioInputAvailable() {
  std::function<bool()> available;
  {
    std::lock_guard<std::mutex> lock(G().mutex);
    available = G().input.available;
  }
  return available && available();
}

std::unique_ptr<AudioSource> MakeAudioSource(const AudioInputOptions& options, double sampleRate,
                                             int channels, MediaError* error) {
  if (!(sampleRate > 0) || channels < 1) {
    FailWith(error, {kDomain, 2, "The input format is not valid.", {}});
    return nullptr;
  }
  switch (options.kind) {
    case AudioInputOptions::Kind::None:
      FailWith(error, {kDomain, 1, "Audio input hardware not available", {}});
      return nullptr;
    case AudioInputOptions::Kind::System: {
      decltype(G().input.open) open;
      {
        std::lock_guard<std::mutex> lock(G().mutex);
        open = G().input.open;
      }
      if (!open || !SystemAudioInputAvailable()) {
        FailWith(error, {kDomain, 1, "Audio input hardware not available", {}});
        return nullptr;
      }
      return open(sampleRate, channels, error);
    }
    case AudioInputOptions::Kind::Silence:
      return std::make_unique<SilenceSource>(channels);
    case AudioInputOptions::Kind::Tone:
      return std::make_unique<ToneSource>(options.toneFrequency, options.toneLevel, sampleRate,
                                          channels);
    case AudioInputOptions::Kind::WavFile: {
      SF_INFO info{};
      SNDFILE* file = sf_open(options.wavPath.c_str(), SFM_READ, &info);
      if (!file || info.channels < 1 || info.samplerate < 1) {
        const std::string reason = sf_strerror(file);
        if (file) sf_close(file);
        FailWith(error, {kDomain,
                         3,
                         "The input sound file cannot be read.",
                         {{"path", options.wavPath}, {"reason", reason}}});
        return nullptr;
      }
      return std::make_unique<FileSource>(file, info, sampleRate, channels);
    }
  }
  return nullptr;
}

}  // namespace platform
