/*
 * VoiceFixture ties each test to a fresh TempDir home set as the current platform paths. It resets
 * the audio session and alert registry both on entry and on exit, and clears the media fetcher at
 * the end. Members are built in declaration order, so the loop exists before the home folder and
 * outlives it. Render turns per-channel Segment lists into interleaved 16-bit PCM, which WriteWav
 * stores or Mp3Bytes encodes; WriteBytes and ReadBytes move raw files.
 */
#pragma once
// Shared pieces of the voice tests: a temporary home folder, a manual-clock main loop, a fresh
// audio session, and generated sound files.
#include <cairo.h>
#include <gtest/gtest.h>
#include <lame/lame.h>
#include <sndfile.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Platform/foundation/paths.h"
#include "Platform/media/media_test_support.h"
#include "Platform/media/audio_session.h"
#include "Platform/media/media_fetch.h"
#include "Platform/ui/alert_view.h"
#include "support/manual_loop.h"

namespace voice_test {

class TempDir {
 public:
  explicit TempDir(const std::string& inner = "") {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tavri-voice-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place with a unique name and creates that folder; path_ may
    // be a subfolder of it.
    root_ = mkdtemp(tmpl.data());
    path_ = inner.empty() ? root_ : root_ + "/" + inner;
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    // Removes the whole root, including files written beside the inner folder, and the error_code
    // form keeps a failed removal from throwing.
    std::filesystem::remove_all(root_, ec);
  }
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string root_;
  std::string path_;
};

// Every voice test runs in virtual time with its own home folder and a plain audio session.
class VoiceFixture : public ::testing::Test {
 protected:
  explicit VoiceFixture(const std::string& homeName = "home") : home(homeName) {
    platform::Paths::setCurrentHome(home.path());
    EXPECT_TRUE(platform::Paths::current()->prepare());
    platform::AudioSession::resetSharedInstance();
    platform::AlertView::resetRegistry();
  }
  ~VoiceFixture() override {
    platform::SetMediaFetcher(nullptr);
    platform::AudioSession::resetSharedInstance();
    platform::AlertView::resetRegistry();
    // Paths are cleared in the body, before the home member is destroyed and its folder removed.
    platform::Paths::setCurrent(nullptr);
  }
  void setInput(const platform::AudioInputOptions& input) {
    platform::AudioDeviceOptions options;
    options.input = input;
    platform::AudioSession::sharedInstance()->setDeviceOptions(options);
  }
  static platform::AudioInputOptions Tone(double level, double frequency = 440) {
    platform::AudioInputOptions in;
    in.kind = platform::AudioInputOptions::Kind::Tone;
    in.toneLevel = level;
    in.toneFrequency = frequency;
    return in;
  }
  static platform::AudioInputOptions Kind(platform::AudioInputOptions::Kind kind,
                                          const std::string& wav = "") {
    platform::AudioInputOptions in;
    in.kind = kind;
    in.wavPath = wav;
    return in;
  }
  std::string documents(const std::string& name) const {
    return platform::Paths::current()->documentsFile(name);
  }

  testing_support::ManualLoop loop;
  TempDir home;
};

// One tone: `seconds` of a sine of `frequency` Hz at `level` dBFS (a full-scale sine is 0 dBFS);
// a level of -inf gives silence.
struct Segment {
  double seconds;
  double level;
  double frequency = 440;
};

// Interleaved PCM: each channel plays its own list of segments (lists of equal total length).
inline std::vector<std::int16_t> Render(int rate,
                                        const std::vector<std::vector<Segment>>& channels) {
  std::vector<std::vector<double>> ch;
  for (const auto& segments : channels) {
    std::vector<double> s;
    for (const Segment& seg : segments) {
      // 0.5 s at 16000 Hz is 8000 samples; llround rounds the count rather than truncating it.
      const auto n = static_cast<std::size_t>(std::llround(seg.seconds * rate));
      // dBFS to amplitude: -20 gives 0.1, 0 gives 1, and -inf, not being finite, gives 0.
      const double amp = std::isfinite(seg.level) ? std::pow(10.0, seg.level / 20.0) : 0.0;
      for (std::size_t i = 0; i < n; ++i) {
        // The phase counts from the channel's first sample, not the segment's, so a sine of one
        // frequency runs on unbroken across segment edges.
        s.push_back(amp * std::sin(2 * M_PI * seg.frequency * double(s.size()) / rate));
      }
    }
    ch.push_back(std::move(s));
  }
  // Frame count comes from the first channel; a shorter channel is padded with zeros.
  const std::size_t frames = ch.empty() ? 0 : ch[0].size();
  std::vector<std::int16_t> pcm(frames * ch.size());
  for (std::size_t i = 0; i < frames; ++i) {
    for (std::size_t c = 0; c < ch.size(); ++c) {
      const double v = i < ch[c].size() ? ch[c][i] : 0.0;
      // Clamped to full scale, then scaled by 32767: 0.1 becomes 3277 after rounding.
      pcm[i * ch.size() + c] =
          static_cast<std::int16_t>(std::lround(std::clamp(v, -1.0, 1.0) * 32767));
    }
  }
  return pcm;
}

using media_test::WriteWav;

// A mono MP3 with its LAME tag (so its length decodes exactly).
inline std::vector<std::uint8_t> Mp3Bytes(double seconds, int rate = 22050) {
  const auto pcm = Render(rate, {{{seconds, -20}}});
  lame_t lame = lame_init();
  lame_set_in_samplerate(lame, rate);
  lame_set_num_channels(lame, 1);
  lame_set_mode(lame, MONO);
  lame_set_VBR(lame, vbr_default);
  lame_init_params(lame);
  // Twice 1.25 bytes per sample plus 7200, room for the encoded frames and the flush.
  std::vector<unsigned char> out(std::size_t(1.25 * double(pcm.size()) + 7200) * 2);
  // The same samples are passed as both the left and right buffers.
  const int n = lame_encode_buffer(lame, pcm.data(), pcm.data(), int(pcm.size()), out.data(),
                                   int(out.size()));
  const int m = lame_encode_flush(lame, out.data() + n, int(out.size()) - n);
  std::vector<unsigned char> tag(8192);
  const std::size_t tagSize = lame_get_lametag_frame(lame, tag.data(), tag.size());
  lame_close(lame);
  out.resize(std::size_t(n + m));
  // The tag frame overwrites the first frame of the stream, where LAME leaves room for it in a VBR
  // encoding.
  std::copy(tag.begin(), tag.begin() + std::ptrdiff_t(tagSize), out.begin());
  return {out.begin(), out.end()};
}

inline void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  // A file that cannot be opened reads as an empty vector.
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

}  // namespace voice_test
