/*
 * Holds the factory that MakeDefaultAudioSink() consults for each new player's sink, behind a
 * mutex, and implements WavFileSink with libsndfile. The WAV file is opened on the first non-empty
 * write, and that write fixes the file's channel count and rate. Later writes in another format
 * are dropped.
 */
#include "Platform/media/audio_sink.h"

#include <sndfile.h>

#include <mutex>

#include "Platform/base/context.h"
#include "Platform/base/log.h"

namespace platform {

namespace {
struct Globals {
  std::mutex mutex;
  std::function<std::shared_ptr<AudioSink>()> factory;
};
Globals& G() { return PlatformState<Globals>(); }
}  // namespace

WavFileSink::WavFileSink(std::string path) : path_(std::move(path)) {}

WavFileSink::~WavFileSink() {
  if (file_) sf_close(static_cast<SNDFILE*>(file_));
}

void WavFileSink::write(const std::int16_t* samples, std::size_t frames, int channels,
                        long sampleRate) {
  // Once opening has failed, every later write is ignored, so the open failure is logged only
  // once.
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
  // Example: a file opened at 2 channels and 44100 Hz drops a later mono 22050 Hz buffer but keeps
  // taking stereo 44100 Hz ones.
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
    std::lock_guard<std::mutex> lock(G().mutex);
    // The factory is copied out so it runs without the lock held.
    factory = G().factory;
  }
  if (factory) {
    // A factory that returns null falls back to the discard sink.
    if (auto sink = factory()) return sink;
  }
  return std::make_shared<DiscardSink>();
}

void SetAudioSinkFactory(std::function<std::shared_ptr<AudioSink>()> factory) {
  std::lock_guard<std::mutex> lock(G().mutex);
  G().factory = std::move(factory);
}

}  // namespace platform
