/*
 * Generates test sound and writes it to files in a throwaway folder, so media tests can decode
 * known audio and measure it again. A TempDir gives the folder, Sine gives interleaved 16-bit
 * frames with the same value in every channel, and WriteWav or WriteMp3 store those frames at the
 * rate and channel count they were made with. LevelOf reverses the level rule of Sine: a sine made
 * at L dBFS reads back as about L dBFS.
 */
#pragma once
// Helpers of the media tests: a temporary folder and generated sound files.
#include <lame/lame.h>
#include <sndfile.h>
#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace media_test {

// Makes a uniquely named folder under the system temporary directory, then deletes it and
// everything in it on destruction; file() only joins a name onto the path and creates nothing.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tavri-media-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in the buffer itself, so it needs the string's writable data().
    path_ = mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
  }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A sine of `level` dBFS (full-scale sine = 0 dBFS) in every channel.
inline std::vector<std::int16_t> Sine(int rate, int channels, double seconds, double frequency,
                                      double level) {
  // Rounded so that, for example, 0.6 s at 22050 Hz gives exactly 13230 frames.
  const auto frames = static_cast<std::size_t>(std::llround(seconds * rate));
  // For -6 dBFS this is 10^(-0.3) × 32767, about 16422.
  const double amplitude = std::pow(10.0, level / 20.0) * 32767.0;
  std::vector<std::int16_t> pcm(frames * channels);
  for (std::size_t i = 0; i < frames; ++i) {
    // Computed once per frame and copied into every channel slot, so all channels are identical.
    const auto v = static_cast<std::int16_t>(
        std::lround(amplitude * std::sin(2 * M_PI * frequency * double(i) / rate)));
    for (int c = 0; c < channels; ++c) pcm[i * channels + c] = v;
  }
  return pcm;
}

// Encodes interleaved PCM to an MP3 file with LAME, LAME tag included (it carries the encoder
// delay and padding, so decoders can give the exact length).
inline bool WriteMp3(const std::string& path, const std::vector<std::int16_t>& pcm, int rate,
                     int channels) {
  lame_t lame = lame_init();
  lame_set_in_samplerate(lame, rate);
  lame_set_num_channels(lame, channels);
  if (channels == 1) lame_set_mode(lame, MONO);
  lame_set_VBR(lame, vbr_default);
  if (lame_init_params(lame) < 0) return false;
  const int frames = int(pcm.size() / channels);
  // One buffer holds both the encoded frames and what the flush adds after them at offset n.
  std::vector<unsigned char> out(std::size_t(1.25 * frames + 7200) * 2);
  int n;
  if (channels == 1) {
    // For mono the same samples are passed as both left and right input.
    n = lame_encode_buffer(lame, pcm.data(), pcm.data(), frames, out.data(), int(out.size()));
  } else {
    // The cast is needed because this call takes a non-const short pointer.
    n = lame_encode_buffer_interleaved(lame, const_cast<short*>(pcm.data()), frames, out.data(),
                                       int(out.size()));
  }
  if (n < 0) return false;
  const int m = lame_encode_flush(lame, out.data() + n, int(out.size()) - n);
  if (m < 0) return false;
  std::vector<unsigned char> tag(8192);
  // The tag frame is fetched after the flush and then written over the start of the file.
  const size_t tagSize = lame_get_lametag_frame(lame, tag.data(), tag.size());
  lame_close(lame);
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(out.data()), n + m);
  f.seekp(0);
  f.write(reinterpret_cast<const char*>(tag.data()), std::streamsize(tagSize));
  return bool(f);
}

inline bool WriteWav(const std::string& path, const std::vector<std::int16_t>& pcm, int rate,
                     int channels) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!f) return false;
  const sf_count_t frames = sf_count_t(pcm.size() / channels);
  const bool ok = sf_writef_short(f, pcm.data(), frames) == frames;
  // The file is closed even when the write fell short; success needs both the full write and the
  // close.
  return sf_close(f) == 0 && ok;
}

inline void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

inline std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// dBFS of interleaved samples of one channel, referred to a full-scale sine.
inline double LevelOf(const std::vector<std::int16_t>& pcm, int channels, int channel,
                      std::size_t from = 0, std::size_t to = SIZE_MAX) {
  double sum = 0;
  std::size_t n = 0;
  // The range is clamped to the frame count, so the default to of SIZE_MAX means the end of the
  // data.
  for (std::size_t i = from; i < std::min(to, pcm.size() / channels); ++i, ++n) {
    const double v = pcm[i * channels + channel] / 32768.0;
    sum += v * v;
  }
  // The 2 refers the mean square to a full-scale sine, whose mean square is 1/2; an empty range
  // gives -INFINITY.
  return n ? 20 * std::log10(std::sqrt(2 * sum / double(n))) : -INFINITY;
}

}  // namespace media_test
