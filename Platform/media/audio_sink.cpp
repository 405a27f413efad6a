#include "Platform/media/audio_sink.h"

#include <sndfile.h>

#include <mutex>

#include "Platform/base/shared_state.h"
#include "Platform/base/log.h"

namespace platform {

namespace {
std::mutex gMutex;
std::function<std::shared_ptr<AudioSink>()> gFactory;
}  // namespace

WavFileSink::WavFileSink(std::string path) : path_(std::move(path)) {}

WavFileSink::~WavFileSink() {
  if (file_) sf_close(static_cast<SNDFILE*>(file_));
}

void WavFileSink::write(const std::int16_t* samples, std::size_t frames, int channels,
                        long sampleRate) {
  if (failed_ || frames == 0) return;
  if (!file_) {
    SF_INFO info{};
    info.samplerate = int(sampleRate);
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path_.c_str(), SFM_WRITE, &info);
    if (!f) {
      failed_ = true;
      Log("speaker: cannot write " + path_ + ": " + sf_strerror(nullptr));
      return;
    }
    // The header follows every write, so the file is whole even if the process ends abruptly.
    sf_command(f, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
    file_ = f;
    channels_ = channels;
    rate_ = sampleRate;
  }
  if (channels != channels_ || sampleRate != rate_) {
    if (!warned_) Log("speaker: sound of another format than the file's is left out");
    warned_ = true;
    return;
  }
  sf_writef_short(static_cast<SNDFILE*>(file_), samples, sf_count_t(frames));
}

std::shared_ptr<AudioSink> MakeDefaultAudioSink() {
  std::function<std::shared_ptr<AudioSink>()> factory;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    factory = gFactory;
  }
  if (factory) {
    if (auto sink = factory()) return sink;
  }
  return std::make_shared<DiscardSink>();
}

void SetAudioSinkFactory(std::function<std::shared_ptr<AudioSink>()> factory) {
  std::lock_guard<std::mutex> lock(gMutex);
  gFactory = std::move(factory);
}

}  // namespace platform

// Dropped between tests with the rest of the shared state.
namespace {
const bool kReset0 = platform::RegisterReset(platform::ResetGroup::Platform,
                                             [] { platform::SetAudioSinkFactory(nullptr); });
}  // namespace
