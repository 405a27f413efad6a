/*
 * Tests AudioPlayer, PlayerItem, Mp3Decoder and the media URL helpers against a manual loop whose
 * virtual clock drives all playback. The fixture writes sine-tone MP3s into a temp directory and
 * gives items their file URLs; settle makes an item current and runs the loop briefly, because
 * loading only starts once an item is current and its status settles on a later turn. Time
 * observers, end events and sink writes are all paced by the loop's clock, so the expected times
 * are exact to a few milliseconds. HTTP items load through a replaceable global fetcher, which the
 * fixture clears on teardown.
 */
#include "Platform/media/audio_player.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "Platform/base/dispatch.h"
#include "Platform/base/log.h"
#include "Platform/foundation/fake_transport.h"
#include "Platform/media/audio_sink.h"
#include "Platform/media/media_fetch.h"
#include "Platform/media/media_url.h"
#include "Platform/media/mp3_decoder.h"
#include "media_test_support.h"
#include "support/manual_loop.h"

using namespace platform;
using media_test::TempDir;
using Status = PlayerItem::Status;

namespace {

// Keeps every sample written and the format of the last write, and counts flushes, so tests can
// compare what reached the sink with how far playback got.
class CaptureSink : public AudioSink {
 public:
  void write(const std::int16_t* samples, std::size_t frames, int ch, long rate) override {
    // `samples` holds frames*ch interleaved values; 100 stereo frames append 200 entries.
    pcm.insert(pcm.end(), samples, samples + frames * ch);
    channels = ch;
    sampleRate = rate;
  }
  void flush() override { ++flushes; }
  std::vector<std::int16_t> pcm;
  int channels = 0;
  long sampleRate = 0;
  int flushes = 0;
};

class PlayerTest : public ::testing::Test {
 protected:
  // Clears the global fetcher so that a lambda capturing one test's locals is not called after
  // that test ends.
  ~PlayerTest() override { SetMediaFetcher(nullptr); }

  // An MP3 of a -20 dBFS 440 Hz tone.
  std::string mp3(const std::string& name, double seconds, int rate = 22050, int channels = 1) {
    const std::string path = dir.file(name);
    EXPECT_TRUE(media_test::WriteMp3(path, media_test::Sine(rate, channels, seconds, 440, -20),
                                     rate, channels));
    return MediaFileURL(path);
  }
  // Makes `item` current and lets its status settle.
  Status settle(const std::shared_ptr<AudioPlayer>& player, std::shared_ptr<PlayerItem> item) {
    player->replaceCurrentItem(item);
    // Status never changes inside replaceCurrentItem, so the loop must run before the status is
    // read.
    loop.runFor(0.01);
    return item->status();
  }

  testing_support::ManualLoop loop;
  TempDir dir;
};

TEST_F(PlayerTest, StatusSettlesOnALaterTurnOnlyOnceTheItemIsCurrent) {
  auto item = PlayerItem::Create(mp3("a.mp3", 1.5));
  std::vector<Status> seen;
  item->addStatusObserver([&](Status s) { seen.push_back(s); });
  // A full second of loop time still loads nothing while no player holds the item.
  loop.runFor(1.0);
  EXPECT_EQ(item->status(), Status::Unknown) << "not loaded before it is current";
  EXPECT_TRUE(std::isnan(item->duration()));

  auto player = AudioPlayer::Create();
  player->replaceCurrentItem(item);
  EXPECT_EQ(item->status(), Status::Unknown) << "never settled inside the call";
  EXPECT_TRUE(seen.empty());
  loop.runFor(0.01);
  EXPECT_EQ(item->status(), Status::ReadyToPlay);
  EXPECT_EQ(seen, std::vector<Status>{Status::ReadyToPlay});
  // The duration was NaN before loading and is exact once the item is ready.
  EXPECT_NEAR(item->duration(), 1.5, 1e-9);
  EXPECT_EQ(player->rate(), 0.0f);
  EXPECT_EQ(player->currentTime(), 0.0);
}

TEST_F(PlayerTest, DecodedLengthIsExact) {
  struct Case {
    double seconds;
    int rate, channels;
  };
  // The cases mix rates and channel counts; 2.5 s at 44100 Hz must give exactly 110250 frames.
  for (const Case& c : std::vector<Case>{{1.0, 22050, 1}, {2.5, 44100, 2}, {0.3, 16000, 1}}) {
    const auto url = mp3("len.mp3", c.seconds, c.rate, c.channels);
    auto bytes = std::make_shared<const Mp3Decoder::Bytes>(
        media_test::ReadBytes(*MediaPathFromFileURL(url)));
    auto decoder = Mp3Decoder::Open(bytes);
    ASSERT_TRUE(decoder) << c.seconds;
    // The length must round to the exact frame count, e.g. llround(0.3 * 16000) = 4800.
    EXPECT_EQ(decoder->lengthFrames(), std::llround(c.seconds * c.rate)) << c.seconds;
    EXPECT_EQ(decoder->sampleRate(), c.rate);
    EXPECT_EQ(decoder->channels(), c.channels);
    EXPECT_NEAR(PlayerItem::Create(url)->assetDuration(), c.seconds, 1e-9);
  }
}

// A stream that changes from mono to stereo halfway is read at the channel count it opened with:
// the stereo half is mixed down, not read as twice as many mono frames.
TEST_F(PlayerTest, DecodesAStreamThatChangesChannelsAtItsOpeningChannelCount) {
  const int rate = 44100;
  auto mono = media_test::ReadBytes(*MediaPathFromFileURL(mp3("m.mp3", 1.0, rate, 1)));
  const auto stereo = media_test::ReadBytes(*MediaPathFromFileURL(mp3("s.mp3", 1.0, rate, 2)));
  // Appending the stereo file's bytes gives one stream whose frames switch from 1 to 2 channels
  // after the first second.
  mono.insert(mono.end(), stereo.begin(), stereo.end());
  auto decoder = Mp3Decoder::Open(std::make_shared<const Mp3Decoder::Bytes>(std::move(mono)));
  ASSERT_TRUE(decoder);
  ASSERT_EQ(decoder->channels(), 1);
  // The buffer holds 4 s of mono samples, twice what is expected, so read stops at the end of the
  // stream rather than at the buffer size.
  std::vector<std::int16_t> pcm(std::size_t(4 * rate));
  const std::size_t got = decoder->read(pcm.data(), pcm.size());
  pcm.resize(got);
  // Two seconds, give or take the second file's own encoder delay, padding and tag frame.
  EXPECT_NEAR(double(got), 2.0 * rate, 4 * 1152.0);
  // Measuring from 1.2 s to 1.8 s falls inside the stereo half, so the -20 dBFS level shows that
  // the mixdown kept the tone's level.
  EXPECT_NEAR(media_test::LevelOf(pcm, 1, 0, std::size_t(1.2 * rate), std::size_t(1.8 * rate)),
              -20, 1);
}

TEST_F(PlayerTest, PlaysToTheEndInVirtualTimeWithObserversAtTheInterval) {
  auto item = PlayerItem::Create(mp3("b.mp3", 1.5));
  auto player = AudioPlayer::Create(item);
  std::vector<double> times;
  player->addPeriodicTimeObserver(0.1, [&](double t) { times.push_back(t); });
  int ends = 0;
  double endTime = -1;
  item->addEventObserver(PlayerItem::Event::DidPlayToEnd, [&] {
    ++ends;
    endTime = loop.clock->monotonic();
  });
  const double start = loop.clock->monotonic();
  player->play();  // asked before the item is ready: it starts once it is
  EXPECT_EQ(player->rate(), 1.0f);
  // One millisecond of loop time is enough to load; rate was already 1 because play was asked for
  // earlier.
  loop.runFor(0.001);
  ASSERT_EQ(item->status(), Status::ReadyToPlay);
  times.clear();  // the call for the new item

  loop.runFor(1.0);
  // Ticks every 0.1 s over 1 s give exactly 10 calls, at 0.1 through 1.0 within 2 ms.
  ASSERT_EQ(times.size(), 10u);
  for (std::size_t i = 0; i < times.size(); ++i) EXPECT_NEAR(times[i], 0.1 * (i + 1), 0.002);
  EXPECT_NEAR(player->currentTime(), 1.0, 0.002);
  EXPECT_EQ(ends, 0);

  loop.runFor(1.0);
  EXPECT_EQ(ends, 1);
  // The end comes 1.5 s after play, the item's duration, measured on the virtual clock.
  EXPECT_NEAR(endTime - start, 1.5, 0.002);
  EXPECT_EQ(player->rate(), 0.0f) << "the player pauses at the end";
  EXPECT_EQ(player->currentTime(), 1.5);
  EXPECT_NEAR(times.back(), 1.5, 1e-9) << "the end is reported to time observers";
  const auto count = times.size();
  loop.runFor(1.0);
  EXPECT_EQ(times.size(), count) << "no ticks while stopped";
  // Once it has stopped at the end, the player leaves no timers on the loop.
  EXPECT_EQ(loop.loop().timerCount(), 0u);
}

TEST_F(PlayerTest, PauseSeekAndReplaceKeepEachItemsPosition) {
  auto a = PlayerItem::Create(mp3("a.mp3", 2.0));
  auto b = PlayerItem::Create(mp3("b.mp3", 2.0));
  auto player = AudioPlayer::Create(a);
  player->play();
  loop.runFor(0.5);
  player->pause();
  // A further second while paused must leave a's time at 0.5.
  loop.runFor(1.0);
  EXPECT_NEAR(a->currentTime(), 0.5, 0.002) << "paused time stands";

  player->replaceCurrentItem(b);
  player->play();
  loop.runFor(0.3);
  EXPECT_NEAR(b->currentTime(), 0.3, 0.002);
  EXPECT_NEAR(a->currentTime(), 0.5, 0.002) << "an item that is not current stands";

  // Making a current again restores its stored 0.5 s at once, before the loop runs.
  player->replaceCurrentItem(a);
  EXPECT_NEAR(player->currentTime(), 0.5, 0.002);
  loop.runFor(0.2);
  EXPECT_NEAR(player->currentTime(), 0.7, 0.002) << "resumes where it was";

  std::vector<double> jumps;
  // The 10 s interval keeps periodic ticks out of the 0.01 s run, so the only value recorded comes
  // from the seek.
  player->addPeriodicTimeObserver(10.0, [&](double t) { jumps.push_back(t); });
  player->pause();
  player->seekToTime(1.25);
  loop.runFor(0.01);
  EXPECT_EQ(jumps, std::vector<double>{1.25}) << "a seek reaches the time observers";
  // 99 is past the 2.0 s duration and clamps to 2.0; -3 below clamps to 0.
  player->seekToTime(99);
  EXPECT_EQ(player->currentTime(), 2.0) << "clamped to the duration";
  player->seekToTime(-3);
  EXPECT_EQ(player->currentTime(), 0.0);

  b->seekToTime(0);  // an item that is not current can be moved too
  EXPECT_EQ(b->currentTime(), 0.0);
}

TEST_F(PlayerTest, EndNotificationAfterSeekAndPlayAgain) {
  auto item = PlayerItem::Create(mp3("c.mp3", 1.0));
  auto player = AudioPlayer::Create(item);
  int ends = 0;
  const auto id = item->addEventObserver(PlayerItem::Event::DidPlayToEnd, [&] { ++ends; });
  player->play();
  loop.runFor(2.0);
  EXPECT_EQ(ends, 1);
  // From 0.5 s of a 1.0 s item the end is due 0.5 s later; the runs of 0.49 s and 0.02 s fall on
  // either side of it.
  item->seekToTime(0.5);
  player->play();
  loop.runFor(0.49);
  EXPECT_EQ(ends, 1);
  loop.runFor(0.02);
  EXPECT_EQ(ends, 2);

  item->removeEventObserver(id);
  item->seekToTime(0);
  player->play();
  loop.runFor(2.0);
  EXPECT_EQ(ends, 2) << "an observer that left hears nothing";
}

TEST_F(PlayerTest, ItemsThatCannotBePlayedFail) {
  // Failure sources: a missing file, HTML text, an empty file, non-audio bytes, an unsupported
  // scheme, a relative path and an empty string.
  media_test::WriteText(dir.file("page.mp3"), "<html><body>Not Found</body></html>\n");
  media_test::WriteText(dir.file("empty.mp3"), "");
  // The png header plus 4000 filler bytes gives a non-empty file that is still not MP3.
  std::string png = "\x89PNG\r\n\x1a\n";
  png += std::string(4000, '\x11');
  media_test::WriteText(dir.file("image.mp3"), png);
  const std::vector<std::string> urls = {
      MediaFileURL(dir.file("missing.mp3")),
      MediaFileURL(dir.file("page.mp3")),
      MediaFileURL(dir.file("empty.mp3")),
      MediaFileURL(dir.file("image.mp3")),
      "ftp://example.com/voice.mp3",
      "voice.mp3",
      "",
  };
  for (const auto& url : urls) {
    auto item = PlayerItem::Create(url);
    // A fresh player per URL keeps each item's failure apart from the previous one.
    auto player = AudioPlayer::Create();
    std::vector<Status> seen;
    item->addStatusObserver([&](Status s) { seen.push_back(s); });
    int ends = 0;
    item->addEventObserver(PlayerItem::Event::DidPlayToEnd, [&] { ++ends; });
    // The capture is made before settle because the failure is logged while the item loads.
    LogCapture log;
    EXPECT_EQ(settle(player, item), Status::Failed) << url;
    // A failure is reported once, asynchronously, just as ReadyToPlay is.
    EXPECT_EQ(seen, std::vector<Status>{Status::Failed}) << url;
    ASSERT_TRUE(item->error()) << url;
    EXPECT_FALSE(item->error()->localizedDescription.empty());
    // A failed item reports a duration of 0 rather than NaN.
    EXPECT_EQ(item->assetDuration(), 0.0) << url;
    player->play();
    loop.runFor(1.0);
    EXPECT_EQ(player->currentTime(), 0.0) << url;
    EXPECT_EQ(ends, 0) << url;
    EXPECT_TRUE(log.contains("PlayerItem:")) << url;
  }
}

TEST_F(PlayerTest, HttpItemsLoadThroughTheFetcher) {
  const auto bytes = media_test::ReadBytes(*MediaPathFromFileURL(mp3("web.mp3", 2.0)));
  std::vector<std::string> asked;
  // Records each requested URL and fails any URL containing "missing", with a reason that the item
  // exposes as error()->userInfo["reason"].
  SetMediaFetcher([&](const std::string& url, MediaFetchCompletion done) {
    asked.push_back(url);
    MediaFetchResult r;
    r.ok = url.find("missing") == std::string::npos;
    if (r.ok)
      r.data = bytes;
    else
      r.error = "HTTP 404";
    // Answered on a global queue, as a download would be.
    DispatchQueue::global(DispatchQueue::Priority::Default).async([done, r] { done(r); });
  });
  auto player = AudioPlayer::Create();
  auto good = PlayerItem::Create("https://cdn.example.com/voice/a.mp3");
  player->replaceCurrentItem(good);
  // The answer comes from another thread, so the loop runs until the status changes, for at most 1
  // s, rather than for a fixed time.
  EXPECT_TRUE(loop.loop().runUntil([&] { return good->status() != Status::Unknown; }, 1.0));
  EXPECT_EQ(good->status(), Status::ReadyToPlay);
  EXPECT_NEAR(good->duration(), 2.0, 1e-9);

  auto bad = PlayerItem::Create("http://cdn.example.com/missing.mp3");
  player->replaceCurrentItem(bad);
  EXPECT_TRUE(loop.loop().runUntil([&] { return bad->status() != Status::Unknown; }, 1.0));
  EXPECT_EQ(bad->status(), Status::Failed);
  EXPECT_EQ(bad->error()->userInfo.at("reason"), "HTTP 404");

  // The asset's duration waits for its download, which is then not fetched a second time.
  auto waited = PlayerItem::Create("https://cdn.example.com/voice/b.mp3");
  // assetDuration waits for the download; making the item current then reuses those bytes, so
  // three URLs make three requests in all.
  EXPECT_NEAR(waited->assetDuration(), 2.0, 1e-9);
  player->replaceCurrentItem(waited);
  loop.runFor(0.01);
  EXPECT_EQ(waited->status(), Status::ReadyToPlay);
  EXPECT_EQ(asked.size(), 3u);
}

TEST_F(PlayerTest, BuiltInFetcherDownloadsThroughURLLoading) {
  const auto bytes = media_test::ReadBytes(*MediaPathFromFileURL(mp3("served.mp3", 1.0)));
  // No fetcher is set, so items go through the built-in one and its URL requests reach the fake
  // transport; SetTransport(nullptr) removes it at the end.
  auto fake = FakeTransport::Install();
  fake->setResponder([&](const URLRequest& request) -> std::optional<FakeReply> {
    // URLs containing "gone" get a 404 text reply; all others get the MP3 bytes as audio/mpeg.
    if (request.url.find("gone") != std::string::npos) return FakeReply::Text(404, "gone");
    FakeReply reply;
    reply.headers.set("Content-Type", "audio/mpeg");
    reply.body = bytes;
    return reply;
  });
  auto player = AudioPlayer::Create();
  auto item = PlayerItem::Create("https://voices.example.com/v/1.mp3");
  player->replaceCurrentItem(item);
  EXPECT_TRUE(loop.loop().runUntil([&] { return item->status() != Status::Unknown; }, 1.0));
  EXPECT_EQ(item->status(), Status::ReadyToPlay);
  EXPECT_NEAR(item->duration(), 1.0, 1e-9);
  ASSERT_EQ(fake->requests().size(), 1u);
  EXPECT_EQ(fake->requests()[0].method, "GET");
  EXPECT_EQ(fake->requests()[0].url, "https://voices.example.com/v/1.mp3");

  auto gone = PlayerItem::Create("https://voices.example.com/gone.mp3");
  EXPECT_EQ(gone->assetDuration(), 0.0) << "an error page is no voice";
  player->replaceCurrentItem(gone);
  loop.runFor(0.01);
  EXPECT_EQ(gone->status(), Status::Failed);
  SetTransport(nullptr);
}

TEST_F(PlayerTest, SinkGetsTheDecodedSoundPacedByTheClock) {
  auto sink = std::make_shared<CaptureSink>();
  auto player = AudioPlayer::Create();
  player->setSink(sink);
  auto item = PlayerItem::Create(mp3("tone.mp3", 1.0));
  ASSERT_EQ(settle(player, item), Status::ReadyToPlay);
  player->play();
  loop.runFor(0.5);
  // After 0.5 s the sink holds about 11025 mono samples, within one 0.05 s feed period plus one
  // sample.
  EXPECT_NEAR(double(sink->pcm.size()), 0.5 * 22050, 0.05 * 22050 + 1) << "no more than played";
  loop.runFor(1.0);
  // After the whole 1 s item there are exactly 22050 samples, none lost or repeated.
  EXPECT_EQ(sink->pcm.size(), 22050u);
  EXPECT_EQ(sink->channels, 1);
  EXPECT_EQ(sink->sampleRate, 22050);
  // Samples 2000 to 20000 leave out both ends and must match the -20 dBFS tone within 0.3 dB.
  EXPECT_NEAR(media_test::LevelOf(sink->pcm, 1, 0, 2000, 20000), -20.0, 0.3);
}

TEST_F(PlayerTest, SinkWithALeadIsFedAheadAndRefedFromThePauseAfterAFlush) {
  class LeadSink : public CaptureSink {
    // With a lead of 0.2 s, the player keeps the sink that far ahead of the playhead.
    double leadTime() const override { return 0.2; }
  };
  auto sink = std::make_shared<LeadSink>();
  auto player = AudioPlayer::Create();
  player->setSink(sink);
  auto item = PlayerItem::Create(mp3("lead.mp3", 1.0));
  ASSERT_EQ(settle(player, item), Status::ReadyToPlay);
  player->play();
  // 0.2 * 22050 = 4410 samples are written inside play(), before the loop runs.
  EXPECT_EQ(sink->pcm.size(), std::size_t(0.2 * 22050)) << "the lead is queued at once";
  loop.runFor(0.5);
  // Fed every 0.05 s of the clock.
  EXPECT_NEAR(double(sink->pcm.size()), 0.7 * 22050, 0.05 * 22050 + 1);
  const int flushes = sink->flushes;
  player->pause();
  // Pausing at 0.5 s tops up to 0.5 + 0.2 lead = 0.7 s, i.e. 15435 samples; the + 0.5 keeps
  // floating-point rounding from truncating to 15434.
  EXPECT_EQ(sink->pcm.size(), std::size_t(0.7 * 22050 + 0.5)) << "topped up to the pause";
  EXPECT_GT(sink->flushes, flushes) << "queued sound is dropped at a pause";
  player->play();
  loop.runFor(1.0);
  // After the pause the sound goes on from 0.5 s, so 0.5 s more reach the sink.
  EXPECT_NEAR(double(sink->pcm.size()), (0.7 + 0.5) * 22050, 1);
}

TEST_F(PlayerTest, RemovedObserversAndFreedPlayersCallNothing) {
  auto item = PlayerItem::Create(mp3("d.mp3", 1.0));
  int calls = 0;
  {
    // The player lives only in this block; the observer added at the end is never removed, so
    // silence after the block shows that the freed player stopped ticking.
    auto player = AudioPlayer::Create(item);
    const auto id = player->addPeriodicTimeObserver(0.1, [&](double) { ++calls; });
    player->play();
    loop.runFor(0.35);
    EXPECT_GE(calls, 3);
    player->removeTimeObserver(id);
    const int before = calls;
    loop.runFor(0.3);
    EXPECT_EQ(calls, before);
    player->addPeriodicTimeObserver(0.1, [&](double) { ++calls; });
  }
  const int before = calls;
  int ends = 0;
  item->addEventObserver(PlayerItem::Event::DidPlayToEnd, [&] { ++ends; });
  loop.runFor(2.0);
  EXPECT_EQ(calls, before);
  EXPECT_EQ(ends, 0);
  EXPECT_EQ(loop.loop().timerCount(), 0u);
  const double t = item->currentTime();
  loop.runFor(1.0);
  EXPECT_EQ(item->currentTime(), t) << "an item without a player stands";

  // A second player may take it once the first is gone.
  auto other = AudioPlayer::Create(item);
  // Once the first player is gone, the item can go to a new one.
  EXPECT_EQ(other->currentItem(), item);
  auto third = AudioPlayer::Create();
  LogCapture log;
  // `other` still holds the item, so `third` refuses it, logs the reason and stays empty.
  third->replaceCurrentItem(item);
  EXPECT_EQ(third->currentItem(), nullptr) << "an item plays in one player at a time";
  EXPECT_TRUE(log.contains("another player"));
}

TEST(MediaURLTest, FileURLsRoundTripAndOthersAreRefused) {
  // The non-ASCII characters, the space and '#' must be encoded in the URL and decode back
  // unchanged.
  const std::string path = "/home/ユーザー/Documents/My Sound#1.caf";
  const std::string url = MediaFileURL(path);
  EXPECT_EQ(url.rfind("file:///home/", 0), 0u);
  EXPECT_EQ(url.find(' '), std::string::npos);
  EXPECT_EQ(MediaPathFromFileURL(url), path);
  // A localhost host and the single-slash form are accepted; another host, an encoded zero byte
  // and a bare path are refused.
  EXPECT_EQ(MediaPathFromFileURL("file://localhost/tmp/a.mp3"), "/tmp/a.mp3");
  EXPECT_EQ(MediaPathFromFileURL("file:/tmp/a.mp3"), "/tmp/a.mp3");
  EXPECT_EQ(MediaPathFromFileURL("file://server/tmp/a.mp3"), std::nullopt);
  EXPECT_EQ(MediaPathFromFileURL("file:///tmp/a%00b"), std::nullopt);
  EXPECT_EQ(MediaPathFromFileURL("/tmp/a.mp3"), std::nullopt);
  // The scheme check ignores case; an http URL with an empty host is refused.
  EXPECT_TRUE(IsHttpMediaURL("HTTPS://host/a.mp3"));
  EXPECT_FALSE(IsHttpMediaURL("http:///a.mp3"));
  EXPECT_FALSE(IsHttpMediaURL("ftp://host/a.mp3"));
}

}  // namespace
