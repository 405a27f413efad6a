// The desktop's speaker and microphone choices: the "wav" speaker receives the decoded sound of
// a played MP3; the system microphone without a capture device takes the recorder's no-input
// path instead of hanging; a sound system that does not answer holds neither the application nor
// its end.
#include "Platform/desktop/sdl_audio.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <future>

#include "../media/media_test_support.h"
#include "Platform/foundation/device_options.h"
#include "Platform/media/audio_device_options.h"
#include "Platform/media/audio_player.h"
#include "Platform/media/audio_recorder.h"
#include "Platform/media/media_url.h"
#include "Platform/media/mp3_decoder.h"
#include "support/manual_loop.h"

using namespace platform;

namespace {

AudioDeviceOptions OptionsFrom(const std::string& json) {
  std::string error;
  auto device = DeviceOptions::fromJSONText(json, &error);
  EXPECT_TRUE(device) << error;
  auto audio = AudioDeviceOptionsFrom(*device, &error);
  EXPECT_TRUE(audio) << error;
  return audio.value_or(AudioDeviceOptions{});
}

class DesktopAudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // No sound hardware: SDL's dummy driver has an output and no capture device.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
  }
  void TearDown() override {
    SetDesktopAudioAnswerTime(2.0);
    UninstallDesktopAudio();
    // The devices closed (SDL's audio is used from one thread at a time).
    EXPECT_TRUE(SettleDesktopAudio(10));
    AudioSession::resetSharedInstance();
  }
  testing_support::ManualLoop loop;
  media_test::TempDir dir;
};

TEST_F(DesktopAudioTest, SpeakerOptionsAreReadAndWrongOnesRefused) {
  EXPECT_EQ(OptionsFrom("{}").output.kind, AudioOutputOptions::Kind::System);
  EXPECT_FALSE(OptionsFrom("{}").inputSpecified);
  EXPECT_EQ(OptionsFrom(R"({"speaker": {"kind": "none"}})").output.kind,
            AudioOutputOptions::Kind::None);
  auto wav = OptionsFrom(R"({"speaker": {"kind": "wav", "path": "/tmp/x.wav"}})");
  EXPECT_EQ(wav.output.kind, AudioOutputOptions::Kind::Wav);
  EXPECT_EQ(wav.output.wavPath, "/tmp/x.wav");
  auto mic = OptionsFrom(R"({"microphone": {"kind": "system"}})");
  EXPECT_EQ(mic.input.kind, AudioInputOptions::Kind::System);
  EXPECT_TRUE(mic.inputSpecified);
  for (const char* bad : {R"({"speaker": {"kind": "wav"}})", R"({"speaker": {"kind": "radio"}})",
                          R"({"speaker": "loud"})"}) {
    auto device = DeviceOptions::fromJSONText(bad);
    ASSERT_TRUE(device) << bad;
    std::string error;
    EXPECT_FALSE(AudioDeviceOptionsFrom(*device, &error)) << bad;
    EXPECT_NE(error.find("speaker"), std::string::npos) << error;
  }
}

TEST_F(DesktopAudioTest, WavSpeakerReceivesTheDecodedSoundOfAPlayedMp3) {
  const int rate = 22050;
  const std::string mp3 = dir.file("voice.mp3");
  ASSERT_TRUE(media_test::WriteMp3(mp3, media_test::Sine(rate, 1, 1.0, 440, -20), rate, 1));
  const std::string out = dir.file("heard.wav");
  InstallDesktopAudio(OptionsFrom(R"({"speaker": {"kind": "wav", "path": ")" + out + R"("}})"),
                      false);
  {
    auto player = AudioPlayer::Create(PlayerItem::Create(MediaFileURL(mp3)));
    loop.runFor(0.01);
    player->play();
    loop.runFor(1.5);
  }
  UninstallDesktopAudio();  // the file is closed with the last player

  SF_INFO info{};
  SNDFILE* f = sf_open(out.c_str(), SFM_READ, &info);
  ASSERT_TRUE(f) << sf_strerror(nullptr);
  std::vector<std::int16_t> heard(std::size_t(info.frames) * std::size_t(info.channels));
  sf_readf_short(f, heard.data(), info.frames);
  sf_close(f);
  EXPECT_EQ(info.samplerate, rate);
  EXPECT_EQ(info.channels, 1);

  // Exactly the decoder's samples.
  auto bytes = std::make_shared<const Mp3Decoder::Bytes>(media_test::ReadBytes(mp3));
  auto decoded = Mp3Decoder::Open(bytes);
  ASSERT_TRUE(decoded);
  std::vector<std::int16_t> expected(std::size_t(decoded->lengthFrames()));
  expected.resize(decoded->read(expected.data(), expected.size()));
  ASSERT_EQ(heard.size(), expected.size());
  EXPECT_EQ(heard, expected);
}

TEST_F(DesktopAudioTest, SystemMicrophoneRecordsFromTheCaptureDevice) {
  // SDL's dummy driver has a capture device (it hears silence). Not named, in window mode, the
  // system microphone is the default; headless it is not.
  ASSERT_TRUE(SdlCaptureDeviceExists());
  EXPECT_EQ(InstallDesktopAudio(OptionsFrom("{}"), false).input.kind,
            AudioInputOptions::Kind::Silence);
  auto session = AudioSession::sharedInstance();
  session->setDeviceOptions(InstallDesktopAudio(OptionsFrom("{}"), true));
  EXPECT_EQ(session->deviceOptions().input.kind, AudioInputOptions::Kind::System);
  EXPECT_TRUE(session->inputAvailable());
  AudioRecorderSettings settings;
  settings.sampleRate = 16000;
  settings.numberOfChannels = 1;
  auto recorder = AudioRecorder::Create(MediaFileURL(dir.file("r.caf")), settings);
  ASSERT_TRUE(recorder);
  ASSERT_TRUE(recorder->record());
  loop.runFor(0.5);
  EXPECT_NEAR(recorder->currentTime(), 0.5, 0.05);
  recorder->stop();
  loop.runFor(0.1);
}

TEST_F(DesktopAudioTest, SystemMicrophoneWithoutACaptureDeviceTakesTheNoInputPath) {
  // No sound system at all: no capture device.
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  ASSERT_FALSE(SdlCaptureDeviceExists());
  // Not named in window mode: the default stays what it was (no system microphone to take).
  auto plain = InstallDesktopAudio(OptionsFrom("{}"), true);
  EXPECT_EQ(plain.input.kind, AudioInputOptions::Kind::Silence);

  auto session = AudioSession::sharedInstance();
  session->setDeviceOptions(
      InstallDesktopAudio(OptionsFrom(R"({"microphone": {"kind": "system"}})"), true));
  EXPECT_FALSE(session->inputAvailable());
  MediaError error;
  auto recorder = AudioRecorder::Create(MediaFileURL(dir.file("r.caf")), {}, &error);
  ASSERT_TRUE(recorder);
  EXPECT_FALSE(recorder->record());
  EXPECT_FALSE(recorder->isRecording());
  setenv("SDL_AUDIODRIVER", "dummy", 1);
}

TEST_F(DesktopAudioTest, ASoundSystemThatDoesNotAnswerHoldsNeitherTheAppNorItsEnd) {
  const std::string mp3 = dir.file("voice.mp3");
  ASSERT_TRUE(media_test::WriteMp3(mp3, media_test::Sine(22050, 1, 1.0, 440, -20), 22050, 1));
  auto session = AudioSession::sharedInstance();
  session->setDeviceOptions(InstallDesktopAudio(
      OptionsFrom(R"({"microphone": {"kind": "system"}, "speaker": {"kind": "system"}})"), true));
  auto player = AudioPlayer::Create(PlayerItem::Create(MediaFileURL(mp3)));
  loop.runFor(0.01);
  player->play();
  auto recorder = AudioRecorder::Create(MediaFileURL(dir.file("r.caf")), {});
  ASSERT_TRUE(recorder);
  ASSERT_TRUE(recorder->record());
  loop.runFor(0.3);
  ASSERT_TRUE(SettleDesktopAudio(10));  // both devices open

  // The server stops answering: what waits for it (closing a device, looking for one, opening
  // one) now waits on the audio thread.
  std::promise<void> answer;
  RunOnDesktopAudioThread([server = answer.get_future().share()] { server.wait(); });
  SetDesktopAudioAnswerTime(0);
  recorder->stop();
  player.reset();
  EXPECT_FALSE(SdlCaptureDeviceExists());
  EXPECT_FALSE(session->inputAvailable());
  MediaError error;
  EXPECT_FALSE(MakeAudioSource(session->deviceOptions().input, 16000, 1, &error));
  EXPECT_EQ(error.localizedDescription, "Audio input hardware not available");
  // The end does not wait for it (SDL's audio is then left as it is).
  EXPECT_FALSE(SettleDesktopAudio(0));

  // Once it answers, the devices closed and the one opened too late are closed.
  answer.set_value();
  EXPECT_TRUE(SettleDesktopAudio(10));
  SetDesktopAudioAnswerTime(2.0);
  EXPECT_TRUE(SdlCaptureDeviceExists());
}

TEST(CaptureReaderTest, ReadsTheDeviceBufferByBufferWithoutCuttingGapsIntoTheSound) {
  // A device handing over 1024 frames every 1024/22050 s, read every 50 ms and every 100 ms (the
  // meter's tick and the recorder's pull): past a silent lead, what is read is the device's sound
  // unbroken.
  for (double interval : {0.05, 0.1}) {
    SCOPED_TRACE(interval);
    const double rate = 22050;
    const std::size_t buffer = 1024;
    std::vector<float> said;  // never exactly 0, so that a gap shows
    for (int i = 0; i < int(rate * 3); ++i) said.push_back(0.5f + 0.25f * float(i % 7));
    std::deque<float> device;
    std::size_t handed = 0;
    CaptureReader reader(1, buffer);
    std::vector<float> recorded;
    for (int pull = 1; pull * interval <= 2.5; ++pull) {
      const double now = pull * interval;
      while (double(handed + buffer) / rate <= now) {
        device.insert(device.end(), said.begin() + std::ptrdiff_t(handed),
                      said.begin() + std::ptrdiff_t(handed + buffer));
        handed += buffer;
      }
      const auto due = std::size_t(now * rate) - recorded.size();
      std::vector<float> out(due, -1.0f);
      reader.read(out.data(), due, device.size(), [&](float* dest, std::size_t n) {
        std::copy_n(device.begin(), n, dest);
        device.erase(device.begin(), device.begin() + std::ptrdiff_t(n));
        return n;
      });
      recorded.insert(recorded.end(), out.begin(), out.end());
    }
    const auto lead =
        std::size_t(std::find_if(recorded.begin(), recorded.end(), [](float v) { return v != 0; }) -
                    recorded.begin());
    EXPECT_LE(lead, 3 * buffer);
    ASSERT_LT(lead, recorded.size());
    const std::vector<float> heard(recorded.begin() + std::ptrdiff_t(lead), recorded.end());
    EXPECT_TRUE(std::equal(heard.begin(), heard.end(), said.begin()));
  }
}

TEST(CaptureReaderTest, ADeviceThatStallsIsPaddedWithSilence) {
  CaptureReader reader(2, 4);
  std::deque<float> device(2 * 10, 0.5f);  // 10 frames of two channels
  auto take = [&](float* dest, std::size_t n) {
    std::copy_n(device.begin(), 2 * n, dest);
    device.erase(device.begin(), device.begin() + std::ptrdiff_t(2 * n));
    return n;
  };
  std::vector<float> out(2 * 8, -1.0f);
  reader.read(out.data(), 8, device.size() / 2, take);  // 6 frames past the buffer's 4
  EXPECT_EQ(out, std::vector<float>({0, 0, 0, 0, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f,
                                     0.5f, 0.5f, 0.5f, 0.5f}));
  reader.read(out.data(), 8, device.size() / 2, take);  // the 4 left, then nothing
  EXPECT_EQ(out, std::vector<float>(
                     {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(DesktopAudioTest, ALongLivedPlayerFindsTheSpeakerOfASoundSystemStartedAfterIt) {
  // Output devices of ours that SDL has open and playing.
  auto playing = [] {
    int n = 0;
    for (SDL_AudioDeviceID id = 1; id < 64; ++id)
      n += SDL_GetAudioDeviceStatus(id) == SDL_AUDIO_PLAYING ? 1 : 0;
    return n;
  };
  const std::string mp3 = dir.file("voice.mp3");
  ASSERT_TRUE(media_test::WriteMp3(mp3, media_test::Sine(22050, 1, 2.0, 440, -20), 22050, 1));
  InstallDesktopAudio(OptionsFrom(R"({"speaker": {"kind": "system"}})"), true);
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);  // no sound system yet
  auto player = AudioPlayer::Create(PlayerItem::Create(MediaFileURL(mp3)));
  loop.runFor(0.01);
  player->play();
  loop.runFor(0.3);
  ASSERT_TRUE(SettleDesktopAudio(10));
  EXPECT_EQ(playing(), 0);

  setenv("SDL_AUDIODRIVER", "dummy", 1);  // the sound system has started
  player->pause();
  player->play();
  loop.runFor(0.3);
  ASSERT_TRUE(SettleDesktopAudio(10));
  EXPECT_EQ(playing(), 1);
  player.reset();
}

}  // namespace
