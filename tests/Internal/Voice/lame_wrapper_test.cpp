#include <gtest/gtest.h>
#include <lame/lame.h>
#include <mpg123.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "Platform/base/log.h"
#include "Platform/foundation/file_util.h"
#include "Platform/media/caf_writer.h"
#include "Platform/media/mp3_decoder.h"
#include "Voice/Korvane.h"
#include "Voice/LameWrapper.h"
#include "voice_test_support.h"

using voice_test::Segment;

namespace {

// A recording as the HUD writes it: CAF, 22050 Hz, two channels of 16 bits.
void WriteRecording(const std::string& path, const std::vector<std::int16_t>& pcm) {
  platform::AudioRecorderSettings s;
  s.sampleRate = 22050;
  s.numberOfChannels = 2;
  platform::MediaError error;
  auto writer = platform::CafWriter::Create(path, s, &error);
  ASSERT_TRUE(writer) << error.localizedDescription;
  std::vector<float> f(pcm.size());
  for (std::size_t i = 0; i < pcm.size(); ++i) f[i] = float(pcm[i]) / 32768.0f;
  ASSERT_TRUE(writer->write(f.data(), f.size() / 2));
  ASSERT_TRUE(writer->close());
}

struct Decoded {
  long rate = 0;
  int channels = 0;
  std::vector<std::int16_t> pcm;
};

std::optional<Decoded> Decode(const std::string& path) {
  auto bytes = std::make_shared<const platform::Mp3Decoder::Bytes>(voice_test::ReadBytes(path));
  auto decoder = platform::Mp3Decoder::Open(bytes);
  if (!decoder) return std::nullopt;
  Decoded d;
  d.rate = decoder->sampleRate();
  d.channels = decoder->channels();
  d.pcm.resize(std::size_t(decoder->lengthFrames()) * std::size_t(d.channels));
  d.pcm.resize(decoder->read(d.pcm.data(), std::size_t(decoder->lengthFrames())) *
               std::size_t(d.channels));
  return d;
}

// dBFS (full-scale sine = 0) of the samples from `from` seconds on.
double Level(const Decoded& d, double from, double to) {
  double sum = 0;
  std::size_t n = 0;
  for (std::size_t i = std::size_t(from * d.rate);
       i < std::min(d.pcm.size(), std::size_t(to * d.rate)); ++i, ++n) {
    const double v = d.pcm[i] / 32768.0;
    sum += v * v;
  }
  return 20 * std::log10(std::sqrt(2 * sum / double(n)));
}

// Relative power of one frequency (Goertzel).
double Power(const Decoded& d, double frequency, double from, double to) {
  const double w = 2 * M_PI * frequency / double(d.rate);
  double s1 = 0, s2 = 0;
  for (std::size_t i = std::size_t(from * d.rate);
       i < std::min(d.pcm.size(), std::size_t(to * d.rate)); ++i) {
    const double s = d.pcm[i] / 32768.0 + 2 * std::cos(w) * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  return s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2;
}

class LameWrapperTest : public voice_test::VoiceFixture {
 protected:
  explicit LameWrapperTest(const std::string& homeName = "home") : VoiceFixture(homeName) {}
  std::string caf() { return documents("MySound.caf"); }
  std::string mp3() { return documents("MySound.mp3"); }
};

// A home folder whose name is not ASCII.
class LameWrapperUtf8Test : public LameWrapperTest {
 protected:
  LameWrapperUtf8Test() : LameWrapperTest("ホーム é") {}
};

TEST_F(LameWrapperUtf8Test, EncodesTheLeftChannelAmplifiedAt22050HzMono) {
  // Left: 440 Hz at -30 dBFS. Right: 1500 Hz at -6 dBFS, which must not be heard.
  WriteRecording(caf(), voice_test::Render(22050, {{{2.0, -30, 440}}, {{2.0, -6, 1500}}}));
  platform::LogCapture log;
  LameWrapper::convertCafToMP3();

  auto d = Decode(mp3());
  ASSERT_TRUE(d) << "the MP3 decodes";
  EXPECT_EQ(d->rate, 22050);
  EXPECT_EQ(d->channels, 1);
  EXPECT_NEAR(double(d->pcm.size()) / 22050, 2.0, 0.15);
  // 9.54 times louder: +19.6 dB.
  EXPECT_NEAR(Level(*d, 0.3, 1.7), -30 + 20 * std::log10(9.54), 0.5);
  EXPECT_GT(Power(*d, 440, 0.3, 1.7), 1000 * Power(*d, 1500, 0.3, 1.7));
  const auto size = std::filesystem::file_size(mp3());
  EXPECT_TRUE(log.contains("size of mp3=" + std::to_string(size / 1024) + " K"));
}

TEST_F(LameWrapperTest, AMissingRecordingLeavesTheMp3AsItWas) {
  voice_test::WriteBytes(mp3(), {1, 2, 3});
  platform::LogCapture log;
  LameWrapper::convertCafToMP3();
  EXPECT_EQ(voice_test::ReadBytes(mp3()), (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_TRUE(log.contains("cannot open the recording"));
  EXPECT_TRUE(log.contains("size of mp3=0 K"));
}

// A disk that fills while encoding leaves the earlier MP3 whole and reports the failure.
TEST_F(LameWrapperTest, AFullDiskLeavesTheMp3AsItWas) {
  std::vector<std::int16_t> pcm(2 * 22050 * 2);
  for (std::size_t i = 0; i < pcm.size(); ++i)
    pcm[i] = std::int16_t(8000 * std::sin(2 * M_PI * 440 * double(i / 2) / 22050));
  WriteRecording(caf(), pcm);
  for (std::uint64_t space : {std::uint64_t(0), std::uint64_t(1500)}) {
    SCOPED_TRACE(space);
    voice_test::WriteBytes(mp3(), {1, 2, 3});
    platform::SetWriteSpaceForTesting(space);
    const bool ok = LameWrapper::convertCafToMP3();
    platform::SetWriteSpaceForTesting(std::nullopt);
    EXPECT_FALSE(ok);
    EXPECT_EQ(voice_test::ReadBytes(mp3()), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_FALSE(std::filesystem::exists(mp3() + ".part"));
  }
  EXPECT_TRUE(LameWrapper::convertCafToMP3());
  auto d = Decode(mp3());
  ASSERT_TRUE(d);
  EXPECT_NEAR(double(d->pcm.size()) / 22050, 2.0, 0.1);
}

// A recording without samples (a header of 4096 bytes or less) gives only the encoder's flush.
TEST_F(LameWrapperTest, ARecordingWithoutSamplesGivesOnlyTheFlush) {
  lame_t lame = lame_init();
  lame_set_in_samplerate(lame, 22050);
  lame_set_scale(lame, 9.54f);
  lame_set_num_channels(lame, 1);
  lame_set_VBR(lame, vbr_mtrh);
  ASSERT_GE(lame_init_params(lame), 0);
  std::vector<unsigned char> flush(20000);
  const int n = lame_encode_flush(lame, flush.data(), int(flush.size()));
  ASSERT_GE(n, 0);
  flush.resize(std::size_t(n));
  // The first frame holds the encoder's summary of the stream.
  std::vector<unsigned char> tag(4096);
  tag.resize(lame_get_lametag_frame(lame, tag.data(), tag.size()));
  lame_close(lame);
  ASSERT_FALSE(tag.empty());
  ASSERT_LE(tag.size(), flush.size());
  std::copy(tag.begin(), tag.end(), flush.begin());

  for (std::size_t size : {std::size_t(0), std::size_t(100), std::size_t(4096)}) {
    voice_test::WriteBytes(caf(), std::vector<std::uint8_t>(size, 7));
    voice_test::WriteBytes(mp3(), std::vector<std::uint8_t>(50000, 1));
    LameWrapper::convertCafToMP3();
    EXPECT_EQ(voice_test::ReadBytes(mp3()), std::vector<std::uint8_t>(flush.begin(), flush.end()))
        << size;
  }
}

std::uint32_t BigEndian(const std::vector<std::uint8_t>& b, std::size_t at) {
  return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 |
         std::uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// The first frame's summary counts the frames a decoder finds and the bytes of the file, so
// players know the length without reading it all.
TEST_F(LameWrapperTest, TheHeaderFrameCountsTheDecodedFrames) {
  WriteRecording(caf(), voice_test::Render(22050, {{{3.0, -20, 440}}, {{3.0, -20, 440}}}));
  LameWrapper::convertCafToMP3();
  const auto bytes = voice_test::ReadBytes(mp3());
  ASSERT_GT(bytes.size(), 200u);
  std::size_t at = 0;
  for (const char* id : {"Xing", "Info"}) {
    auto it = std::search(bytes.begin(), bytes.begin() + 200, id, id + 4);
    if (it != bytes.begin() + 200) at = std::size_t(it - bytes.begin());
  }
  ASSERT_NE(at, 0u) << "no summary in the first frame";
  const std::uint32_t flags = BigEndian(bytes, at + 4);
  ASSERT_TRUE(flags & 1) << "no frame count";
  ASSERT_TRUE(flags & 2) << "no byte count";
  const std::uint32_t frames = BigEndian(bytes, at + 8);
  EXPECT_EQ(BigEndian(bytes, at + 12), bytes.size());

  mpg123_handle* h = mpg123_new(nullptr, nullptr);
  ASSERT_TRUE(h);
  // Every frame, the encoder's delay and padding included.
  mpg123_param(h, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0);
  ASSERT_EQ(mpg123_open(h, mp3().c_str()), MPG123_OK);
  std::uint32_t decoded = 0;
  for (;;) {
    off_t num;
    unsigned char* audio;
    size_t size;
    const int rc = mpg123_decode_frame(h, &num, &audio, &size);
    if (rc == MPG123_NEW_FORMAT) continue;
    if (rc != MPG123_OK) break;
    ++decoded;
  }
  mpg123_delete(h);
  EXPECT_GT(decoded, 100u);
  EXPECT_EQ(frames, decoded);
}

// Fifteen seconds of clipping noise: the loudest the encoder sees, at its highest bit rates.
TEST_F(LameWrapperTest, ALoudRecordingIsEncodedWhole) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> sample(-32768, 32767);
  std::vector<std::int16_t> pcm(15 * 22050 * 2);
  for (auto& v : pcm) v = std::int16_t(sample(random));
  WriteRecording(caf(), pcm);
  platform::LogCapture log;
  LameWrapper::convertCafToMP3();
  EXPECT_FALSE(log.contains("encoding failed"));
  auto d = Decode(mp3());
  ASSERT_TRUE(d);
  EXPECT_NEAR(double(d->pcm.size()) / 22050, 15.0, 0.15);
}

// The whole path of a post's voice: the HUD records a WAV input (44.1 kHz stereo, different on
// each side) into "MySound.caf", and the encoder makes "MySound.mp3" of its left side.
TEST_F(LameWrapperTest, ARecordingFromAWavInputBecomesTheCurrentMp3) {
  const std::string wav = home.file("input.wav");
  ASSERT_TRUE(voice_test::WriteWav(
      wav, voice_test::Render(44100, {{{4, -26, 330}}, {{4, -12, 2000}}}), 44100, 2));
  setInput(Kind(platform::AudioInputOptions::Kind::WavFile, wav));
  auto hud = std::make_shared<Korvane>(platform::Rect(0, 0, 320, 568));
  hud->startForFilePath(caf());
  loop.runFor(3.001);
  hud->commitRecording();
  loop.runFor(0.1);

  LameWrapper::convertCafToMP3();
  auto d = Decode(mp3());
  ASSERT_TRUE(d);
  EXPECT_EQ(d->rate, 22050);
  EXPECT_EQ(d->channels, 1);
  EXPECT_NEAR(double(d->pcm.size()) / 22050, 3.0, 0.15);
  EXPECT_NEAR(Level(*d, 0.5, 2.5), -26 + 20 * std::log10(9.54), 0.5);
  EXPECT_GT(Power(*d, 330, 0.5, 2.5), 1000 * Power(*d, 2000, 0.5, 2.5));
}

}  // namespace
