/*
 * Tests AudioRecorder, which records the input chosen in AudioSession's device options into a CAF
 * file, and AudioSession itself. The fixture resets the process-wide session and sets a -20 dBFS
 * 1000 Hz tone input. make creates a recorder for a temp-dir file URL and attaches a Delegate that
 * logs each finish report. Files are checked two ways: ParseCaf reads the header chunks directly
 * for layout and byte offsets, and readPcm reads the audio back through libsndfile. Recording
 * time, meter intervals and automatic stops all follow the manual loop's virtual clock.
 */
#include "Platform/media/audio_recorder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <thread>

#include "Platform/base/dispatch.h"
#include "Platform/base/log.h"
#include "Platform/foundation/file_util.h"
#include "Platform/media/audio_session.h"
#include "Platform/media/media_url.h"
#include "media_test_support.h"
#include "support/manual_loop.h"

using namespace platform;
using media_test::TempDir;

namespace {

// Fields keep their defaults (0, -1, empty) when the file is not CAF or a chunk is absent.
struct CafInfo {
  double sampleRate = 0;
  std::string format;
  std::uint32_t flags = 0, bytesPerPacket = 0, framesPerPacket = 0, channels = 0, bits = 0;
  long audioOffset = -1;  // first byte of audio (after the data chunk's edit count)
  std::int64_t dataSize = -1;
};

std::uint64_t BigEndian(const std::vector<std::uint8_t>& b, std::size_t at, int n) {
  std::uint64_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | b.at(at + i);
  return v;
}

CafInfo ParseCaf(const std::vector<std::uint8_t>& b) {
  CafInfo info;
  // Chunks begin after the 8-byte file header.
  if (b.size() < 8 || std::memcmp(b.data(), "caff", 4) != 0) return info;
  std::size_t at = 8;
  // Each chunk is a 4-byte type and an 8-byte size followed by a body of that size; the loop stops
  // when a full chunk header no longer fits.
  while (at + 12 <= b.size()) {
    const std::string type(b.begin() + at, b.begin() + at + 4);
    const auto size = std::int64_t(BigEndian(b, at + 4, 8));
    const std::size_t body = at + 12;
    if (type == "desc") {
      const std::uint64_t rateBits = BigEndian(b, body, 8);
      // The rate is stored as the big-endian bits of a 64-bit double; once the bytes are assembled
      // into an integer, copying its bits into the double recovers the value.
      std::memcpy(&info.sampleRate, &rateBits, 8);
      info.format.assign(b.begin() + body + 8, b.begin() + body + 12);
      info.flags = std::uint32_t(BigEndian(b, body + 12, 4));
      info.bytesPerPacket = std::uint32_t(BigEndian(b, body + 16, 4));
      info.framesPerPacket = std::uint32_t(BigEndian(b, body + 20, 4));
      info.channels = std::uint32_t(BigEndian(b, body + 24, 4));
      info.bits = std::uint32_t(BigEndian(b, body + 28, 4));
    }
    if (type == "data") {
      // Audio starts 4 bytes into the data chunk's body, after the edit count, and the chunk size
      // includes those 4 bytes; that is why the tests expect dataSize = 4 + audio bytes. Parsing
      // stops at this chunk.
      info.audioOffset = long(body + 4);
      info.dataSize = size;
      break;
    }
    at = body + std::size_t(size);
  }
  return info;
}

class Delegate : public AudioRecorderDelegate {
 public:
  void audioRecorderDidFinishRecording(AudioRecorder& recorder, bool successfully) override {
    results.push_back(successfully);
    timeAtFinish = recorder.currentTime();
  }
  std::vector<bool> results;
  double timeAtFinish = -1;
};

// 22050 Hz, 2 channels, 16-bit little-endian integers: 4 bytes per frame.
AudioRecorderSettings VoiceSettings() {
  AudioRecorderSettings s;
  s.formatID = "lpcm";
  s.sampleRate = 22050.0;
  s.numberOfChannels = 2;
  s.linearPCMBitDepth = 16;
  s.linearPCMIsBigEndian = false;
  s.linearPCMIsFloat = false;
  return s;
}

class RecorderTest : public ::testing::Test {
 protected:
  RecorderTest() {
    // The session is shared by the whole process, so it is reset on both sides of each test to
    // keep device options from leaking into the next one.
    AudioSession::resetSharedInstance();
    AudioInputOptions input;
    input.kind = AudioInputOptions::Kind::Tone;
    input.toneFrequency = 1000;
    input.toneLevel = -20;
    setInput(input);
  }
  ~RecorderTest() override { AudioSession::resetSharedInstance(); }

  void setInput(const AudioInputOptions& input) {
    AudioDeviceOptions options;
    options.input = input;
    // Recorders take their input from the shared session, so this must be set before record().
    AudioSession::sharedInstance()->setDeviceOptions(options);
  }
  std::shared_ptr<AudioRecorder> make(const std::string& name,
                                      const AudioRecorderSettings& s = VoiceSettings()) {
    // readPcm and the file checks use `path`; each call to make replaces it.
    path = dir.file(name);
    MediaError error;
    auto r = AudioRecorder::Create(MediaFileURL(path), s, &error);
    EXPECT_TRUE(r) << error.localizedDescription << " " << error.userInfoDescription();
    // All recorders in a test share one delegate, so results accumulate unless cleared.
    if (r) r->setDelegate(delegate);
    return r;
  }
  // The file's audio as 16-bit samples, through libsndfile.
  std::vector<std::int16_t> readPcm(int* channels = nullptr, int* rate = nullptr) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    EXPECT_TRUE(f) << sf_strerror(nullptr);
    if (!f) return {};
    // frames * channels samples, because sf_readf_short reads whole frames with their channels
    // interleaved.
    std::vector<std::int16_t> pcm(std::size_t(info.frames * info.channels));
    sf_readf_short(f, pcm.data(), info.frames);
    sf_close(f);
    if (channels) *channels = info.channels;
    if (rate) *rate = info.samplerate;
    return pcm;
  }

  testing_support::ManualLoop loop;
  TempDir dir;
  std::string path;
  std::shared_ptr<Delegate> delegate = std::make_shared<Delegate>();
};

TEST_F(RecorderTest, VoiceSettingsWriteCafWithAudioAtByte4096) {
  auto recorder = make("MySound.caf");
  ASSERT_TRUE(recorder->record());
  loop.runFor(1.0);
  recorder->stop();

  const auto bytes = media_test::ReadBytes(path);
  const CafInfo caf = ParseCaf(bytes);
  EXPECT_EQ(caf.format, "lpcm");
  EXPECT_EQ(caf.sampleRate, 22050.0);
  EXPECT_EQ(caf.channels, 2u);
  EXPECT_EQ(caf.bits, 16u);
  // 2 channels of 2 bytes make 4 bytes per packet, one frame per packet.
  EXPECT_EQ(caf.bytesPerPacket, 4u);
  EXPECT_EQ(caf.framesPerPacket, 1u);
  EXPECT_EQ(caf.flags & 1u, 0u) << "integer samples";
  EXPECT_EQ(caf.flags & 2u, 2u) << "little endian";
  EXPECT_EQ(caf.audioOffset, 4096);
  // One second of frames of 4 bytes fills the file from byte 4096 to its end.
  EXPECT_EQ(bytes.size(), 4096u + 22050u * 4u);
  EXPECT_EQ(caf.dataSize, 4 + 22050 * 4);

  // The first frame after the header is the tone's first (zero) sample, the next ones rise.
  std::int16_t first[4];
  // The first frame is zero on both channels; the second frame's two samples are equal and
  // positive, because the mono tone is copied to both channels.
  std::memcpy(first, bytes.data() + 4096, sizeof first);
  EXPECT_EQ(first[0], 0);
  EXPECT_EQ(first[1], 0);
  EXPECT_GT(first[2], 0);
  EXPECT_EQ(first[2], first[3]);
}

TEST_F(RecorderTest, MetersReadTheToneLevelOfTheLastInterval) {
  auto recorder = make("meter.caf");
  recorder->setMeteringEnabled(true);
  // -160 dB is the reading before any measure, and for any channel that does not exist.
  EXPECT_EQ(recorder->averagePowerForChannel(0), -160.0f) << "before any measure";
  ASSERT_TRUE(recorder->record());
  for (int tick = 0; tick < 10; ++tick) {
    loop.runFor(0.05);
    // Each update measures only the 0.05 s of samples since the previous one.
    recorder->updateMeters();
    for (int c = 0; c < 2; ++c) {
      EXPECT_NEAR(recorder->averagePowerForChannel(c), -20.0, 0.1) << "tick " << tick;
      EXPECT_NEAR(recorder->peakPowerForChannel(c), -20.0, 0.1) << "tick " << tick;
    }
  }
  EXPECT_EQ(recorder->averagePowerForChannel(2), -160.0f) << "no third channel";
  // A few milliseconds are too short to measure: the last measure stays until 20 ms have come.
  const float last = recorder->averagePowerForChannel(0);
  // 3 ms is under the 20 ms minimum, so the update keeps the last value.
  loop.runFor(0.003);
  recorder->updateMeters();
  EXPECT_EQ(recorder->averagePowerForChannel(0), last);
  recorder->stop();
  int channels = 0;
  const auto pcm = readPcm(&channels);
  EXPECT_NEAR(media_test::LevelOf(pcm, channels, 0), -20.0, 0.05);
}

TEST_F(RecorderTest, MeterCoversOnlyTheSamplesSinceTheLastUpdate) {
  // 0.5 s of a -6 dBFS tone, then silence; a 44.1 kHz mono file recorded at 22050 Hz stereo.
  auto pcm = media_test::Sine(44100, 1, 0.5, 440, -6);
  pcm.resize(44100, 0);
  const std::string wav = dir.file("input.wav");
  ASSERT_TRUE(media_test::WriteWav(wav, pcm, 44100, 1));
  AudioInputOptions input;
  input.kind = AudioInputOptions::Kind::WavFile;
  input.wavPath = wav;
  setInput(input);

  auto recorder = make("wav.caf");
  recorder->setMeteringEnabled(true);
  ASSERT_TRUE(recorder->record());
  loop.runFor(0.45);
  recorder->updateMeters();
  EXPECT_NEAR(recorder->averagePowerForChannel(1), -6.0, 0.2);
  EXPECT_NEAR(recorder->peakPowerForChannel(1), -6.0, 0.2);
  loop.runFor(0.1);
  recorder->updateMeters();  // 0.45 ... 0.55: half tone, half silence
  // Half tone and half zeros halve the mean power: -6 + 10*log10(0.5) is about -9 dB, while the
  // peak stays at -6.
  EXPECT_NEAR(recorder->averagePowerForChannel(0), -9.0, 0.5);
  EXPECT_NEAR(recorder->peakPowerForChannel(0), -6.0, 0.2);
  loop.runFor(0.5);
  recorder->updateMeters();
  // The window from 0.55 s to 1.05 s holds only zeros, so both meters read -160.
  EXPECT_EQ(recorder->averagePowerForChannel(0), -160.0f);
  EXPECT_EQ(recorder->peakPowerForChannel(0), -160.0f);
  recorder->updateMeters();  // nothing new: the last measure stays
  EXPECT_EQ(recorder->averagePowerForChannel(0), -160.0f);
  recorder->stop();

  int channels = 0, rate = 0;
  const auto recorded = readPcm(&channels, &rate);
  ASSERT_EQ(rate, 22050);
  ASSERT_EQ(channels, 2);
  // 1.05 s at 22050 Hz is 23152 frames after truncation, times 2 channels.
  EXPECT_EQ(recorded.size(), std::size_t(22050 * 1.05) * 2);
  EXPECT_NEAR(media_test::LevelOf(recorded, 2, 0, 100, 10000), -6.0, 0.1);
  // From frame 11100, just past 0.5 s (frame 11025), channel 1 is exact silence, so its level is
  // -INFINITY.
  EXPECT_EQ(media_test::LevelOf(recorded, 2, 1, 11100), -INFINITY) << "silence after the file";
}

TEST_F(RecorderTest, RecordForDurationStopsByItselfAndReportsOnce) {
  auto recorder = make("limit.caf");
  ASSERT_TRUE(recorder->recordForDuration(15.0));
  loop.runFor(14.9);
  EXPECT_TRUE(recorder->isRecording());
  // The time follows the virtual clock exactly.
  EXPECT_NEAR(recorder->currentTime(), 14.9, 1e-9);
  EXPECT_TRUE(delegate->results.empty());
  loop.runFor(1.0);
  EXPECT_FALSE(recorder->isRecording());
  EXPECT_EQ(recorder->currentTime(), 0.0) << "the time reads 0 once stopped";
  EXPECT_EQ(delegate->results, std::vector<bool>{true});
  recorder->stop();  // already stopped: no second report
  loop.runFor(1.0);
  EXPECT_EQ(delegate->results.size(), 1u);
  // 15 * 22050 * 2 = 661500 samples: the file ends at the limit even though the loop ran past it.
  EXPECT_EQ(readPcm().size(), 15u * 22050u * 2u);
}

TEST_F(RecorderTest, StopReportsOnALaterTurnAndRecordingAgainStartsANewFile) {
  auto recorder = make("again.caf");
  ASSERT_TRUE(recorder->recordForDuration(5.0));
  loop.runFor(2.0);
  // This stops before the 5 s limit; the success report waits for a later turn.
  recorder->stop();
  EXPECT_TRUE(delegate->results.empty()) << "never from inside stop()";
  loop.runFor(0.01);
  EXPECT_EQ(delegate->results, std::vector<bool>{true});
  EXPECT_EQ(readPcm().size(), 2u * 22050u * 2u);

  // Recording again replaces the file, so it holds 0.5 s and not 2.5 s.
  ASSERT_TRUE(recorder->record());
  loop.runFor(0.5);
  recorder->stop();
  EXPECT_EQ(readPcm().size(), std::size_t(0.5 * 22050) * 2u);
  EXPECT_TRUE(recorder->deleteRecording());
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(RecorderTest, DeleteIsRefusedWhileRecording) {
  auto recorder = make("busy.caf");
  ASSERT_TRUE(recorder->record());
  LogCapture log;
  EXPECT_FALSE(recorder->deleteRecording());
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_TRUE(log.contains("cannot delete"));
}

TEST_F(RecorderTest, FreedRecorderNeitherReportsNorTicks) {
  auto recorder = make("freed.caf");
  ASSERT_TRUE(recorder->recordForDuration(1.0));
  loop.runFor(0.3);
  // Freeing the recorder after 0.3 s completes the file with what was recorded, but sends no
  // report and leaves no timers.
  recorder.reset();
  loop.runFor(2.0);
  EXPECT_TRUE(delegate->results.empty());
  EXPECT_EQ(loop.loop().timerCount(), 0u);
  EXPECT_EQ(readPcm().size(), std::size_t(0.3 * 22050) * 2u) << "the file is completed";
}

TEST_F(RecorderTest, Ima4RecordingIsPacketsOf64FramesAfterByte4096) {
  AudioRecorderSettings s;
  s.formatID = "ima4";
  s.sampleRate = 16000.0;
  s.numberOfChannels = 1;
  auto recorder = make("TempLike.caf", s);
  ASSERT_TRUE(recorder->record());
  loop.runFor(1.0);
  recorder->stop();

  const auto bytes = media_test::ReadBytes(path);
  const CafInfo caf = ParseCaf(bytes);
  EXPECT_EQ(caf.format, "ima4");
  EXPECT_EQ(caf.sampleRate, 16000.0);
  EXPECT_EQ(caf.channels, 1u);
  EXPECT_EQ(caf.framesPerPacket, 64u);
  EXPECT_EQ(caf.bytesPerPacket, 34u);
  EXPECT_EQ(caf.audioOffset, 4096);
  // 16000 frames in packets of 64 make 250 packets; the division rounds up so a partial last
  // packet would count. Each packet is a 2-byte header plus 32 bytes of 4-bit codes.
  const std::size_t packets = (16000 + 63) / 64;
  ASSERT_EQ(bytes.size(), 4096 + packets * 34);
  EXPECT_EQ(caf.dataSize, std::int64_t(4 + packets * 34));

  // Decode the packets and compare with the tone that went in.
  static const int kSteps[89] = {
      7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
      25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
      88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
      307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
      1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
      3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
      12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
  // Index change for each value of a code's low 3 bits; the sign bit 8 is masked off before the
  // lookup.
  static const int kShift[8] = {-1, -1, -1, -1, 2, 4, 6, 8};
  std::vector<std::int16_t> decoded;
  for (std::size_t p = 0; p < packets; ++p) {
    const std::uint8_t* pk = bytes.data() + 4096 + p * 34;
    // The big-endian header keeps the predictor in its top 9 bits (the int16 cast keeps the sign)
    // and the step index in its low 7 bits.
    const int header = (pk[0] << 8) | pk[1];
    int predictor = std::int16_t(header & 0xFF80);
    int index = header & 0x7F;
    ASSERT_LE(index, 88);
    for (int i = 0; i < 64; ++i) {
      // Two codes per byte, low nibble first: i = 0 reads the low nibble of byte 2, and i = 1
      // reads its high nibble.
      const int code = (pk[2 + i / 2] >> ((i & 1) * 4)) & 15;
      const int step = kSteps[index];
      // delta is step/8, plus step, step/2 and step/4 for code bits 4, 2 and 1; bit 8 makes it a
      // subtraction, and the result is clamped to 16 bits.
      int delta = step >> 3;
      if (code & 4) delta += step;
      if (code & 2) delta += step >> 1;
      if (code & 1) delta += step >> 2;
      predictor = std::clamp(code & 8 ? predictor - delta : predictor + delta, -32768, 32767);
      index = std::clamp(index + kShift[code & 7], 0, 88);
      decoded.push_back(std::int16_t(predictor));
    }
  }
  const auto tone = media_test::Sine(16000, 1, 1.0, 1000, -20);
  double signal = 0, noise = 0;
  // 250 * 64 = 16000 decoded samples match the tone's 16000, so indexing decoded stays in range.
  for (std::size_t i = 0; i < tone.size(); ++i) {
    signal += double(tone[i]) * tone[i];
    noise += std::pow(double(decoded[i]) - tone[i], 2.0);
  }
  const double snr = 10 * std::log10(signal / noise);
  EXPECT_GT(snr, 20.0) << "the ADPCM codes follow the tone";
  // The first 256 samples are skipped because the decoder state is still adapting there.
  EXPECT_NEAR(media_test::LevelOf(decoded, 1, 0, 256, 16000), -20.0, 0.5);
}

TEST_F(RecorderTest, CreateRefusesWhatCannotBeRecorded) {
  struct Case {
    const char* name;
    std::string url;
    std::function<void(AudioRecorderSettings&)> change;
  };
  const std::string file = MediaFileURL(dir.file("x.caf"));
  // Each case breaks one thing: a non-file URL, a relative path, or one setting that cannot be
  // recorded.
  const std::vector<Case> cases = {
      {"http URL", "http://example.com/x.caf", [](auto&) {}},
      {"relative path", "x.caf", [](auto&) {}},
      {"compressed format", file, [](auto& s) { s.formatID = "aac "; }},
      {"bit depth 12", file, [](auto& s) { s.linearPCMBitDepth = 12; }},
      {"16-bit float", file, [](auto& s) { s.linearPCMIsFloat = true; }},
      {"no channels", file, [](auto& s) { s.numberOfChannels = 0; }},
      {"zero rate", file, [](auto& s) { s.sampleRate = 0; }},
  };
  for (const auto& c : cases) {
    // Starting from valid settings makes each case fail only because of its own change.
    auto s = VoiceSettings();
    c.change(s);
    MediaError error;
    EXPECT_FALSE(AudioRecorder::Create(c.url, s, &error)) << c.name;
    EXPECT_FALSE(error.domain.empty()) << c.name;
    EXPECT_FALSE(error.localizedDescription.empty()) << c.name;
  }
}

TEST_F(RecorderTest, RecordFailsWithoutInputOrWritableFile) {
  AudioInputOptions none;
  none.kind = AudioInputOptions::Kind::None;
  setInput(none);
  // With kind None the session reports no input, and record() fails and logs why.
  EXPECT_FALSE(AudioSession::sharedInstance()->inputAvailable());
  auto recorder = make("none.caf");
  {
    LogCapture log;
    EXPECT_FALSE(recorder->record());
    EXPECT_TRUE(log.contains("no audio input"));
  }
  EXPECT_FALSE(recorder->isRecording());

  AudioInputOptions missing;
  missing.kind = AudioInputOptions::Kind::WavFile;
  missing.wavPath = dir.file("absent.wav");
  setInput(missing);
  // A WavFile input whose file does not exist also makes record() fail.
  EXPECT_FALSE(recorder->record());

  setInput(AudioInputOptions{});
  MediaError error;
  auto unwritable = AudioRecorder::Create(MediaFileURL(dir.file("no/such/folder/x.caf")),
                                          VoiceSettings(), &error);
  ASSERT_TRUE(unwritable) << "the folder is only needed once the file is made";
  EXPECT_FALSE(unwritable->prepareToRecord());
  EXPECT_FALSE(unwritable->record());
  loop.runFor(1.0);
  // Nothing started, so no finish report arrives even after the loop runs.
  EXPECT_TRUE(delegate->results.empty());
}

// A disk that fills: no file can be made (the error says why), or the recording stops being
// written, keeps what came before and is reported as unsuccessful; both formats alike.
TEST_F(RecorderTest, AFullDiskIsAFailureThatKeepsWhatWasWritten) {
  MediaError error;
  auto none = make("none.caf");
  // With 0 bytes of space, prepare fails with kRecorderErrorNoSpace; the limit is lifted before
  // the check so it does not leak into later steps.
  SetWriteSpaceForTesting(0);
  EXPECT_FALSE(none->prepareToRecord(&error));
  SetWriteSpaceForTesting(std::nullopt);
  EXPECT_EQ(error.code, kRecorderErrorNoSpace);

  for (const char* format : {"lpcm", "ima4"}) {
    SCOPED_TRACE(format);
    AudioRecorderSettings s = VoiceSettings();
    s.formatID = format;
    delegate->results.clear();
    auto recorder = make(std::string("full-") + format + ".caf", s);
    // 60000 bytes leave about 55900 for audio after the 4096-byte header, about 0.63 s of 16-bit
    // stereo at 88200 bytes/s, so writing fails long before the 5 s end.
    SetWriteSpaceForTesting(60000);
    ASSERT_TRUE(recorder->recordForDuration(5.0));
    loop.runFor(3.0);
    EXPECT_TRUE(recorder->didFailToWrite());
    EXPECT_TRUE(delegate->results.empty()) << "the recording runs on to its end";
    loop.runFor(3.0);
    SetWriteSpaceForTesting(std::nullopt);
    EXPECT_EQ(delegate->results, std::vector<bool>{false});
    const auto size = std::filesystem::file_size(path);
    // The file keeps the header plus the audio that fitted, never more than the 60000-byte limit.
    EXPECT_GT(size, 40000u) << "what fitted stays";
    EXPECT_LE(size, 60000u);
  }
}

TEST(AudioSessionTest, PermissionIsAnsweredOnAnotherThread) {
  for (const bool grant : {true, false}) {
    AudioSession::resetSharedInstance();
    auto session = AudioSession::sharedInstance();
    AudioDeviceOptions options;
    options.recordPermissionGranted = grant;
    session->setDeviceOptions(options);
    // Waits up to 10 s for the answer, which comes from another thread.
    Semaphore answered;
    std::thread::id answerThread;
    // Starting with the opposite value shows that the callback set the answer.
    bool answer = !grant;
    session->requestRecordPermission([&](bool granted) {
      answerThread = std::this_thread::get_id();
      answer = granted;
      answered.signal();
    });
    ASSERT_TRUE(answered.wait(10.0));
    EXPECT_EQ(answer, grant);
    EXPECT_NE(answerThread, std::this_thread::get_id());
  }
  AudioSession::resetSharedInstance();
}

TEST(AudioSessionTest, CategoryActivationAndRefusal) {
  AudioSession::resetSharedInstance();
  auto session = AudioSession::sharedInstance();
  // sharedInstance returns the same object until it is reset.
  EXPECT_EQ(session, AudioSession::sharedInstance());
  EXPECT_TRUE(session->inputAvailable());
  MediaError error;
  EXPECT_TRUE(session->setCategory(AudioSession::Category::PlayAndRecord, &error));
  EXPECT_EQ(session->category(), AudioSession::Category::PlayAndRecord);
  EXPECT_TRUE(session->setActive(true));
  EXPECT_TRUE(session->isActive());

  AudioDeviceOptions options;
  // With refuseCategory set, setCategory fails, fills the error and keeps the previous category.
  options.refuseCategory = true;
  session->setDeviceOptions(options);
  EXPECT_FALSE(session->setCategory(AudioSession::Category::Playback, &error));
  EXPECT_FALSE(error.domain.empty());
  EXPECT_FALSE(error.localizedDescription.empty());
  EXPECT_EQ(session->category(), AudioSession::Category::PlayAndRecord) << "unchanged";
  AudioSession::resetSharedInstance();
}

}  // namespace
