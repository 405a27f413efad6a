// A WAV file as the microphone, converted to the rate and channels a recorder asks for: the tone
// keeps its pitch, its level and its length whatever the file's rate and channels.
#include "Platform/media/audio_source.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>
#include <vector>

#include "media_test_support.h"

using namespace platform;

namespace {

TEST(WavMicrophone, ConvertsEveryRateAndChannelCountKeepingPitchAndLength) {
  constexpr double kSeconds = 0.6, kFrequency = 440, kLevel = -6;
  const double peak = std::pow(10.0, kLevel / 20);
  // What the application's recorders ask for: the voice recorder and the loudness meter.
  struct Target {
    double rate;
    int channels;
  } targets[] = {{22050, 2}, {16000, 1}};
  media_test::TempDir dir;
  for (int fileRate : {8000, 16000, 22050, 44100, 48000})
    for (int fileChannels : {1, 2})
      for (const auto& t : targets) {
        SCOPED_TRACE(testing::Message() << fileRate << " Hz x " << fileChannels << " into "
                                        << t.rate << " Hz x " << t.channels);
        const std::string path = dir.file("mic.wav");
        ASSERT_TRUE(media_test::WriteWav(
            path, media_test::Sine(fileRate, fileChannels, kSeconds, kFrequency, kLevel), fileRate,
            fileChannels));
        AudioInputOptions options;
        options.kind = AudioInputOptions::Kind::WavFile;
        options.wavPath = path;
        MediaError error;
        auto source = MakeAudioSource(options, t.rate, t.channels, &error);
        ASSERT_TRUE(source) << error.localizedDescription;
        // Rendered in blocks of an odd size, as a recorder's ticks ask, well past the file's end.
        std::vector<float> out;
        const std::size_t block = 997;
        while (out.size() < std::size_t(2 * kSeconds * t.rate) * std::size_t(t.channels)) {
          const std::size_t at = out.size();
          out.resize(at + block * std::size_t(t.channels));
          source->render(out.data() + at, block);
        }
        const std::size_t frames = out.size() / std::size_t(t.channels);
        auto sample = [&](std::size_t i, int c) { return out[i * std::size_t(t.channels) + c]; };
        // Length: the sound stops where the file does, then silence.
        std::size_t last = 0;
        float loudest = 0;
        for (std::size_t i = 0; i < frames; ++i)
          for (int c = 0; c < t.channels; ++c) {
            if (sample(i, c) != 0) last = i;
            loudest = std::max(loudest, std::abs(sample(i, c)));
          }
        EXPECT_NEAR(double(last + 1), kSeconds * t.rate, 2 + t.rate / fileRate);
        EXPECT_NEAR(loudest, peak, 0.01);
        // The tone itself, sample by sample: its pitch and phase held across the file's reads
        // (linear interpolation stays within a few thousandths of the ideal sine).
        const double fileFrames = std::round(kSeconds * fileRate);
        double worst = 0;
        std::size_t worstAt = 0;
        for (std::size_t i = 0; double(i) * fileRate / t.rate <= fileFrames - 1; ++i)
          for (int c = 0; c < t.channels; ++c) {
            const double ideal = peak * std::sin(2 * M_PI * kFrequency * double(i) / t.rate);
            const double off = std::abs(sample(i, c) - ideal);
            if (off > worst) std::tie(worst, worstAt) = std::make_tuple(off, i);
          }
        EXPECT_LT(worst, 0.01) << "at frame " << worstAt;
      }
}

}  // namespace
