/*
 * Plays MP3 items in step with the main loop's monotonic clock rather than with the sound card. A
 * PlayerItem's position is pos_ at clock time anchor_, moving at speed_. The AudioPlayer sets that
 * speed in update(), which also schedules the end timer, a repeating render timer that decodes
 * ahead into the sink, and one periodic timer per time observer. Loading reads a file or downloads
 * into the shared Load, then settles the status on a later turn, which opens the decoder and tells
 * the player and the status observers. render() is called before every change of rate, position,
 * item or sink, so the audio due so far is written under the old timing.
 */
#include "Platform/media/audio_player.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>
#include <vector>

#include "Platform/base/context.h"
#include "Platform/base/log.h"
#include "Platform/base/run_loop.h"
#include "Platform/media/audio_sink.h"
#include "Platform/media/media_fetch.h"
#include "Platform/media/media_url.h"
#include "Platform/media/mp3_decoder.h"

namespace platform {

namespace {

// Error domain of the MediaErrors built here: code 1 when no bytes were obtained, code 2 when the
// decoder refused them without giving its own error.
constexpr const char* kDomain = "platform.media.player";
// Seconds between render timer ticks while playing.
constexpr double kRenderInterval = 0.05;
// Longest wait, in seconds, that loadNow() blocks for a download to finish.
constexpr double kDownloadWait = 60.0;
// Frames decoded per read; the render buffer holds this many frames times the channel count.
constexpr std::size_t kRenderChunk = 4096;

// Every time in this file comes from this clock, so advancing virtual time in tests moves
// playback.
double ClockNow() { return RunLoop::main().clock().monotonic(); }

}  // namespace

// The bytes of the item's URL, filled from whatever thread the download finishes on.
struct PlayerItem::Load {
  // Idle until claimFetch() wins, Fetching while bytes are pending, Done once complete() has run.
  enum class State { Idle, Fetching, Done };
  std::mutex mutex;
  std::condition_variable cv;
  State state = State::Idle;
  std::shared_ptr<const Mp3Decoder::Bytes> bytes;
  std::string error;

  // Only the first completion counts; a later one returns without touching bytes or error. The
  // state is set under the mutex, and waiters are woken after it is released.
  void complete(MediaFetchResult result) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (state == State::Done) return;
      state = State::Done;
      if (result.ok) {
        bytes = std::make_shared<const Mp3Decoder::Bytes>(std::move(result.data));
      } else {
        // An empty error text from the fetcher gets this fallback, so a failure always has a
        // reason.
        error = result.error.empty() ? "the media could not be read" : result.error;
      }
    }
    cv.notify_all();
  }
};

// The opened media (main thread only).
struct PlayerItem::Media {
  std::unique_ptr<Mp3Decoder> decoder;  // null when the media cannot be played
  MediaError error;
  // Lets render() seek the decoder only when it is not already at the frame to be written next.
  std::int64_t decoderFrame = 0;  // where the decoder will read next
};

// ---------------------------------------------------------------------------------------------
// PlayerItem

std::shared_ptr<PlayerItem> PlayerItem::Create(const std::string& url) {
  // Items are always owned by shared_ptr, because startLoading() and settle() rely on
  // weak_from_this() and shared_from_this().
  return std::shared_ptr<PlayerItem>(new PlayerItem(url));
}

// load_ is shared so that a download callback can still complete it after the item is gone.
PlayerItem::PlayerItem(std::string url) : url_(std::move(url)), load_(std::make_shared<Load>()) {}

PlayerItem::~PlayerItem() = default;

double PlayerItem::now() const { return ClockNow(); }

double PlayerItem::duration() const {
  // ReadyToPlay is set only when the decoder exists, so the dereference below has a decoder.
  if (status_ != Status::ReadyToPlay) return std::nan("");
  return media_->decoder->duration();
}

double PlayerItem::currentTime() const {
  double t = pos_;
  // Example: pos_ 2, anchor_ 10, speed_ 1.5, clock 12 gives 5; with a duration of 4 it reads 4.
  // Before the item is ready there is no clamp.
  if (speed_ > 0) t += (now() - anchor_) * speed_;
  if (status_ == Status::ReadyToPlay) t = std::min(t, duration());
  return t;
}

void PlayerItem::setSpeed(double speed) {
  // Folds the time played so far into pos_ before the speed changes, so the position moves on
  // without a jump.
  pos_ = currentTime();
  anchor_ = now();
  speed_ = speed;
}

void PlayerItem::seekToTime(double seconds) {
  // The negated test also turns NaN into 0.
  if (!(seconds > 0)) seconds = 0;  // NaN too
  if (status_ == Status::ReadyToPlay) seconds = std::min(seconds, duration());
  pos_ = seconds;
  anchor_ = now();
  // Only the player whose current item this still is gets repositioned: rendering restarts at the
  // new time, the end timer is re-timed, and time observers hear of the jump.
  if (auto player = player_.lock(); player && player->item_.get() == this) {
    player->resetRender();
    player->update();
    player->timeJumped();
  }
}

// Exactly one caller moves Idle to Fetching and gets true; all later callers get false.
bool PlayerItem::claimFetch() {
  std::lock_guard<std::mutex> lock(load_->mutex);
  if (load_->state != Load::State::Idle) return false;
  load_->state = Load::State::Fetching;
  return true;
}

// A file URL is read whole and completed at once on this thread. An http(s) URL is handed to the
// fetcher, whose callback may run on any thread. Any other URL completes with an error.
void PlayerItem::fetch(std::function<void()> after) {
  MediaFetchResult result;
  if (auto path = MediaPathFromFileURL(url_)) {
    std::ifstream in(*path, std::ios::binary);
    if (in) {
      result.data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      // The file opened but may still fail mid-read, which leaves the stream bad.
      result.ok = !in.bad();
    }
    if (!result.ok) result.error = "the file cannot be read";
  } else if (IsHttpMediaURL(url_)) {
    // The callback holds the Load, not the item, so it never reaches an item that has gone.
    auto load = load_;
    CurrentMediaFetcher()(url_, [load, after = std::move(after)](MediaFetchResult r) {
      load->complete(std::move(r));
      if (after) after();
    });
    return;
  } else {
    result.error = "only file and http(s) URLs can be played";
  }
  load_->complete(std::move(result));
  if (after) after();
}

void PlayerItem::startLoading() {
  // Loading starts at most once per item.
  if (loadingStarted_) return;
  loadingStarted_ = true;
  std::weak_ptr<PlayerItem> weak = weak_from_this();
  // Settling is always posted to the main loop. The weak pointer skips it when the item has been
  // destroyed.
  auto postSettle = [weak] {
    RunLoop::main().post([weak] {
      if (auto self = weak.lock()) self->settle();
    });
  };
  // A download ends on any thread; a file is read on the next turn. Either way the status
  // settles on a later turn of the main loop.
  if (IsHttpMediaURL(url_) && claimFetch()) {
    // Only an http(s) URL is fetched here; a file is read by loadNow() when settle() runs.
    fetch(postSettle);
  } else {
    postSettle();
  }
}

void PlayerItem::loadNow() {
  // The media is opened once; later calls reuse it.
  if (media_) return;
  // With no fetch started, this reads the file or starts the download itself, with no follow-up.
  if (claimFetch()) fetch(nullptr);
  std::shared_ptr<const Mp3Decoder::Bytes> bytes;
  std::string error;
  {
    std::unique_lock<std::mutex> lock(load_->mutex);
    // Blocks the calling thread until the state is Done, for at most kDownloadWait seconds. A file
    // fetch has already completed, so this returns at once.
    if (!load_->cv.wait_for(lock, std::chrono::duration<double>(kDownloadWait),
                            [&] { return load_->state == Load::State::Done; })) {
      error = "the download did not finish in time";
    } else {
      bytes = load_->bytes;
      error = load_->error;
    }
  }
  media_ = std::make_shared<Media>();
  if (bytes) {
    // Open may fill media_->error itself.
    media_->decoder = Mp3Decoder::Open(bytes, &media_->error);
  } else {
    media_->error = {kDomain, 1, "The media cannot be loaded.", {{"reason", error}}};
  }
  // Open returned null without saying why, so code 2 is given.
  if (media_->error.domain.empty() && !media_->decoder) {
    media_->error = {kDomain, 2, "The media cannot be played.", {}};
  }
  // Every failure carries the URL in its user info.
  if (!media_->decoder) media_->error.userInfo["url"] = url_;
}

double PlayerItem::assetDuration() {
  loadNow();
  // 0 when the media cannot be played.
  return media_->decoder ? media_->decoder->duration() : 0.0;
}

void PlayerItem::settle() {
  // Returns once the status is decided, or when loading never started.
  if (status_ != Status::Unknown || !loadingStarted_) return;
  if (!media_) {
    std::lock_guard<std::mutex> lock(load_->mutex);
    // A download still running posts another settle when it ends.
    if (load_->state == Load::State::Fetching) return;
  }
  loadNow();
  if (media_->decoder) {
    status_ = Status::ReadyToPlay;
    // A seek made while the status was Unknown is not clamped, so it is clamped here.
    pos_ = std::min(pos_, duration());
  } else {
    status_ = Status::Failed;
    error_ = media_->error;
    Log("PlayerItem: " + error_->localizedDescription + " " + error_->userInfoDescription());
  }
  // Lets the current player start rendering and its timers from the item's position, if its rate
  // asks for playback.
  if (auto player = player_.lock(); player && player->item_.get() == this) {
    player->resetRender();
    player->update();
  }
  const Status status = status_;
  std::vector<MediaObserverId> ids;
  // Observers are called from a snapshot of ids. One removed by an earlier callback is skipped,
  // and one added during the loop is not called.
  for (auto& [id, cb] : statusObservers_) ids.push_back(id);
  // A callback may drop the last outside reference; this keeps the item alive until the loop ends.
  auto keep = shared_from_this();
  for (auto id : ids) {
    auto it = statusObservers_.find(id);
    if (it == statusObservers_.end()) continue;  // removed by an earlier observer
    // A copy, so a callback that removes its own entry does not destroy the function while it
    // runs.
    auto cb = it->second;
    if (cb) cb(status);
  }
}

MediaObserverId PlayerItem::addStatusObserver(std::function<void(Status)> callback) {
  // Ids start at 1 and one counter serves status and event observers, so an id is unique across
  // both maps.
  const auto id = nextId_++;
  statusObservers_[id] = std::move(callback);
  return id;
}

void PlayerItem::removeStatusObserver(MediaObserverId id) { statusObservers_.erase(id); }

MediaObserverId PlayerItem::addEventObserver(Event event, std::function<void()> callback) {
  const auto id = nextId_++;
  eventObservers_[id] = {event, std::move(callback)};
  return id;
}

void PlayerItem::removeEventObserver(MediaObserverId id) { eventObservers_.erase(id); }

void PlayerItem::postEvent(Event event) {
  // Same snapshot pattern as settle(), limited to observers of this event.
  std::vector<MediaObserverId> ids;
  for (auto& [id, entry] : eventObservers_) {
    if (entry.first == event) ids.push_back(id);
  }
  auto keep = shared_from_this();
  for (auto id : ids) {
    auto it = eventObservers_.find(id);
    if (it == eventObservers_.end()) continue;
    auto cb = it->second.second;
    if (cb) cb();
  }
}

// ---------------------------------------------------------------------------------------------
// AudioPlayer

namespace {
// Every player made, so that the ending application can silence them (main thread).
std::vector<std::weak_ptr<AudioPlayer>>& AllPlayers() {
  struct Tag;
  return PlatformValue<Tag, std::vector<std::weak_ptr<AudioPlayer>>>();
}
}  // namespace

std::shared_ptr<AudioPlayer> AudioPlayer::Create(std::shared_ptr<PlayerItem> item) {
  std::shared_ptr<AudioPlayer> player(new AudioPlayer());
  // The item is attached before the player is listed.
  if (item) player->replaceCurrentItem(std::move(item));
  auto& all = AllPlayers();
  // Dead entries are pruned on each creation, so the list grows only with live players.
  std::erase_if(all, [](const std::weak_ptr<AudioPlayer>& p) { return p.expired(); });
  all.push_back(player);
  return player;
}

void AudioPlayer::pauseAll() {
  // Iterates a copy, so the list may change while players pause.
  auto all = AllPlayers();
  for (auto& weak : all)
    if (auto p = weak.lock()) p->pause();
}

AudioPlayer::AudioPlayer() : sink_(MakeDefaultAudioSink()) {}

AudioPlayer::~AudioPlayer() {
  // The timers' callbacks hold only weak pointers, and invalidating them stops further ticks.
  if (endTimer_) endTimer_->invalidate();
  if (renderTimer_) renderTimer_->invalidate();
  for (auto& [id, o] : observers_) {
    if (o.timer) o.timer->invalidate();
  }
  if (item_) {
    // Freezes the item at its current position and unlinks it, so a later seek on the item no
    // longer reaches this player.
    item_->setSpeed(0);
    item_->player_.reset();
  }
}

double AudioPlayer::now() const { return ClockNow(); }

void AudioPlayer::replaceCurrentItem(std::shared_ptr<PlayerItem> item) {
  // Replacing an item with itself does nothing, so rendering and timers are left untouched.
  if (item == item_) return;
  if (item) {
    auto other = item->player_.lock();
    // Refused only while another live player still has the item as its current item; an item whose
    // player is gone is accepted.
    if (other && other.get() != this && other->item_ == item) {
      Log("AudioPlayer: the item is already playing in another player: " + item->url());
      return;
    }
  }
  if (item_) {
    // Writes the old item's audio due up to now before it is frozen and detached.
    render();
    item_->setSpeed(0);
    item_->player_.reset();
  }
  item_ = std::move(item);
  if (item_) item_->player_ = weak_from_this();
  // Positions rendering at the new item's time and flushes what the sink had queued.
  resetRender();
  if (item_ && item_->status_ == PlayerItem::Status::Unknown) item_->startLoading();
  update();
  timeJumped();
}

void AudioPlayer::setRate(float rate) {
  // Negative rates and NaN become 0.
  if (!(rate >= 0)) rate = 0;  // playing backwards is not supported; NaN stops
  if (rate == rate_) return;
  // Catches the sink up at the old rate before the rate changes.
  render();
  rate_ = rate;
  update();
}

double AudioPlayer::currentTime() const { return item_ ? item_->currentTime() : 0.0; }

void AudioPlayer::seekToTime(double seconds) {
  if (item_) item_->seekToTime(seconds);
}

bool AudioPlayer::isPlaying() const {
  // Playing at the end ends again at once (end timer of 0 seconds).
  return item_ && item_->status_ == PlayerItem::Status::ReadyToPlay && rate_ > 0;
}

void AudioPlayer::update() {
  const bool playing = isPlaying();
  // The speed is set first, so the end time computed below starts from an up-to-date position.
  if (item_) item_->setSpeed(playing ? rate_ : 0);

  if (endTimer_) endTimer_->invalidate();
  endTimer_.reset();
  std::weak_ptr<AudioPlayer> weak = weak_from_this();
  if (playing) {
    // Example: duration 10, position 4, rate 2 gives an end timer of 3 seconds.
    const double left = (item_->duration() - item_->currentTime()) / rate_;
    endTimer_ = Timer::schedule(std::max(0.0, left), false, [weak] {
      if (auto self = weak.lock()) self->onEnd();
    });
  }

  const bool rendering = playing && sink_->wantsSamples();
  if (rendering && !renderTimer_) {
    renderTimer_ = Timer::schedule(kRenderInterval, true, [weak] {
      if (auto self = weak.lock()) self->render();
    });
    render();  // fills the sink's lead at once
  } else if (!rendering && renderTimer_) {
    renderTimer_->invalidate();
    renderTimer_.reset();
    resetRender();  // drops what was queued ahead of the time where playback stopped
  }

  // Each observer timer captures only its id and looks it up on every tick, so a removed observer
  // is never called.
  for (auto& [id, o] : observers_) {
    if (playing && !o.timer) {
      const MediaObserverId observerId = id;
      o.timer = Timer::schedule(o.interval, true, [weak, observerId] {
        auto self = weak.lock();
        if (!self) return;
        auto it = self->observers_.find(observerId);
        if (it == self->observers_.end()) return;
        auto cb = it->second.callback;
        if (cb) cb(self->currentTime());
      });
    } else if (!playing && o.timer) {
      o.timer->invalidate();
      o.timer.reset();
    }
  }
}

void AudioPlayer::onEnd() {
  // The timer fired and is spent; dropping it keeps update() from invalidating it again.
  endTimer_.reset();
  auto item = item_;
  // A stale firing after the item changed or failed does nothing.
  if (!item || item->status_ != PlayerItem::Status::ReadyToPlay) return;
  // Renders the last frames up to the end before the position freezes.
  render();
  // Pins the position to the exact end, whatever the timer's lateness.
  item->pos_ = item->duration();
  item->anchor_ = now();
  item->speed_ = 0;
  rate_ = 0;
  // With rate_ 0 this stops every timer; observers and DidPlayToEnd come after the state is
  // consistent.
  update();
  timeJumped();
  item->postEvent(PlayerItem::Event::DidPlayToEnd);
}

void AudioPlayer::resetRender() {
  renderedFrame_ = 0;
  if (item_ && item_->status_ == PlayerItem::Status::ReadyToPlay) {
    // Example: 1.5 s at 44100 Hz gives frame 66150. Without a ready item it stays 0.
    renderedFrame_ =
        std::llround(item_->currentTime() * double(item_->media_->decoder->sampleRate()));
  }
  sink_->flush();
}

void AudioPlayer::render() {
  if (!item_ || item_->status_ != PlayerItem::Status::ReadyToPlay || !sink_->wantsSamples()) {
    return;
  }
  auto media = item_->media_;
  Mp3Decoder& decoder = *media->decoder;
  // Only while playing does it decode ahead by the sink's lead; paused, it catches up only to the
  // current time.
  const double ahead = isPlaying() ? std::max(0.0, sink_->leadTime()) : 0.0;
  // Example: time 2.0 s, lead 0.2 s, 44100 Hz gives 97020, capped at the stream's length.
  const std::int64_t target = std::min<std::int64_t>(
      std::llround((item_->currentTime() + ahead) * double(decoder.sampleRate())),
      decoder.lengthFrames());
  if (target <= renderedFrame_) return;
  // The decoder is out of step after a seek or reset, so it is moved to the next frame to write.
  if (media->decoderFrame != renderedFrame_) {
    decoder.seek(renderedFrame_);
    media->decoderFrame = renderedFrame_;
  }
  std::vector<std::int16_t> buffer(kRenderChunk * std::size_t(decoder.channels()));
  while (renderedFrame_ < target) {
    const std::size_t want =
        std::size_t(std::min<std::int64_t>(target - renderedFrame_, kRenderChunk));
    const std::size_t got = decoder.read(buffer.data(), want);
    if (got == 0) {
      // The stream breaks off before its length: stop here and say so.
      Log("AudioPlayer: decoding failed in " + item_->url());
      // The timers are brought in line on the next turn: render() may run inside update().
      rate_ = 0;
      // Freezes the position at the last frame actually written.
      item_->pos_ = double(renderedFrame_) / double(decoder.sampleRate());
      item_->anchor_ = now();
      item_->speed_ = 0;
      if (endTimer_) endTimer_->invalidate();
      endTimer_.reset();
      std::weak_ptr<AudioPlayer> weak = weak_from_this();
      std::weak_ptr<PlayerItem> weakItem = item_;
      RunLoop::main().post([weak, weakItem] {
        // The posted update() stops the render and observer timers, then FailedToPlayToEnd is sent
        // to the item's observers.
        if (auto self = weak.lock()) self->update();
        if (auto item = weakItem.lock()) item->postEvent(PlayerItem::Event::FailedToPlayToEnd);
      });
      return;
    }
    sink_->write(buffer.data(), got, decoder.channels(), decoder.sampleRate());
    renderedFrame_ += std::int64_t(got);
    media->decoderFrame += std::int64_t(got);
  }
}

void AudioPlayer::timeJumped() {
  // At most one notification is pending at a time, and none is posted without observers.
  if (jumpPosted_ || observers_.empty()) return;
  jumpPosted_ = true;
  std::weak_ptr<AudioPlayer> weak = weak_from_this();
  RunLoop::main().post([weak] {
    auto self = weak.lock();
    if (!self) return;
    self->jumpPosted_ = false;
    std::vector<MediaObserverId> ids;
    for (auto& [id, o] : self->observers_) ids.push_back(id);
    for (auto id : ids) {
      auto it = self->observers_.find(id);
      if (it == self->observers_.end()) continue;
      auto cb = it->second.callback;
      // The time is read when the post runs, not when the jump happened.
      if (cb) cb(self->currentTime());
    }
  });
}

MediaObserverId AudioPlayer::addPeriodicTimeObserver(double interval,
                                                     std::function<void(double)> callback) {
  if (!(interval > 0)) {
    Log("AudioPlayer: a time observer needs a positive interval");
    // 0 is returned because it is never a valid id.
    return 0;
  }
  const auto id = nextId_++;
  observers_[id] = TimeObserver{interval, std::move(callback), nullptr};
  // Starts the observer's timer at once if the player is already playing.
  update();
  return id;
}

void AudioPlayer::removeTimeObserver(MediaObserverId id) {
  auto it = observers_.find(id);
  if (it == observers_.end()) return;
  if (it->second.timer) it->second.timer->invalidate();
  observers_.erase(it);
}

void AudioPlayer::setSink(std::shared_ptr<AudioSink> sink) {
  // A null sink becomes a DiscardSink, so sink_ is never null.
  if (!sink) sink = std::make_shared<DiscardSink>();
  // Writes to the old sink up to now, then stops the render timer and flushes it before the swap.
  render();
  if (renderTimer_) {
    renderTimer_->invalidate();
    renderTimer_.reset();
  }
  sink_->flush();
  sink_ = std::move(sink);
  // Restarts rendering if the new sink wants samples.
  update();
}

}  // namespace platform
