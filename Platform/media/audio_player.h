#pragma once
// A player of one current item at a time. Items come from file URLs or http(s) URLs and hold MPEG
// audio (MP3). Time is paced by the main run loop's clock, so tests play in virtual time.
// Main thread only; every callback comes on the main loop.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Platform/media/media_error.h"

namespace platform {

class AudioPlayer;
class AudioSink;
class Timer;

using MediaObserverId = std::uint64_t;  // 0 is never a valid id

class PlayerItem : public std::enable_shared_from_this<PlayerItem> {
 public:
  enum class Status { Unknown = 0, ReadyToPlay = 1, Failed = 2 };
  enum class Event {
    DidPlayToEnd,       // played to its end
    FailedToPlayToEnd,  // playback stopped on an error before the end
  };

  // Any text is accepted; an URL that is neither file nor http(s) makes an item that fails.
  static std::shared_ptr<PlayerItem> Create(const std::string& url);
  ~PlayerItem();
  PlayerItem(const PlayerItem&) = delete;
  PlayerItem& operator=(const PlayerItem&) = delete;

  const std::string& url() const { return url_; }
  // Unknown until the item has been made a player's current item and its media was opened, which
  // is reported on a later turn of the main loop (status observers).
  Status status() const { return status_; }
  const std::optional<MediaError>& error() const { return error_; }
  // Seconds; NaN while the status is not ReadyToPlay.
  double duration() const;
  // Seconds of the media, opening it now if needed (blocks until it is read; an http(s) URL waits
  // for its download up to 60 seconds); 0 when it cannot be played.
  double assetDuration();
  // Seconds from the start; stays where playback left it.
  double currentTime() const;
  // Moves to `seconds` (clamped to 0 ... duration).
  void seekToTime(double seconds);

  // Called once the status changes from Unknown (observers added later are not called for it).
  MediaObserverId addStatusObserver(std::function<void(Status)> callback);
  void removeStatusObserver(MediaObserverId id);
  MediaObserverId addEventObserver(Event event, std::function<void()> callback);
  void removeEventObserver(MediaObserverId id);
  // Status and event observers registered now (tests).
  std::size_t observerCount() const { return statusObservers_.size() + eventObservers_.size(); }

 private:
  friend class AudioPlayer;
  struct Load;
  struct Media;
  explicit PlayerItem(std::string url);

  void startLoading();
  // Takes the right to fetch the bytes (false when a fetch was started before).
  bool claimFetch();
  // Reads the file or starts the download; `after` runs once the bytes (or the error) are there.
  void fetch(std::function<void()> after);
  // Reads the bytes (blocking) unless done, then opens the media unless done.
  void loadNow();
  void settle();
  void setSpeed(double speed);
  void postEvent(Event event);
  double now() const;

  std::string url_;
  Status status_ = Status::Unknown;
  std::optional<MediaError> error_;
  std::shared_ptr<Load> load_;
  std::shared_ptr<Media> media_;
  bool loadingStarted_ = false;
  bool settlePosted_ = false;
  // Playing position: pos_ at clock time anchor_, moving at speed_ (0 when not playing).
  double pos_ = 0;
  double anchor_ = 0;
  double speed_ = 0;
  std::weak_ptr<AudioPlayer> player_;
  MediaObserverId nextId_ = 1;
  std::map<MediaObserverId, std::function<void(Status)>> statusObservers_;
  std::map<MediaObserverId, std::pair<Event, std::function<void()>>> eventObservers_;
};

class AudioPlayer : public std::enable_shared_from_this<AudioPlayer> {
 public:
  static std::shared_ptr<AudioPlayer> Create(std::shared_ptr<PlayerItem> item = nullptr);
  ~AudioPlayer();
  AudioPlayer(const AudioPlayer&) = delete;
  AudioPlayer& operator=(const AudioPlayer&) = delete;

  std::shared_ptr<PlayerItem> currentItem() const { return item_; }
  // The new item keeps its own position; its media starts loading if it has not. An item that is
  // another player's current item is refused (logged).
  void replaceCurrentItem(std::shared_ptr<PlayerItem> item);

  void play() { setRate(1.0f); }
  void pause() { setRate(0.0f); }
  // The rate asked for: playback moves only once the item is ready. Reaching the end sets it to 0.
  float rate() const { return rate_; }
  void setRate(float rate);
  // Current item's time, 0 without an item.
  double currentTime() const;
  void seekToTime(double seconds);

  // Calls `callback` with the current time every `interval` seconds while playing, and once after
  // the time jumps (seek, new item, end).
  MediaObserverId addPeriodicTimeObserver(double interval, std::function<void(double)> callback);
  void removeTimeObserver(MediaObserverId id);
  // Time observers registered now (tests).
  std::size_t timeObserverCount() const { return observers_.size(); }

  void setSink(std::shared_ptr<AudioSink> sink);

 private:
  friend class PlayerItem;
  AudioPlayer();
  bool isPlaying() const;
  // Brings timers, the item's clock and the sink in line with the state.
  void update();
  void onEnd();
  void render();
  void resetRender();
  void timeJumped();
  double now() const;

  struct TimeObserver {
    double interval;
    std::function<void(double)> callback;
    std::shared_ptr<Timer> timer;
  };

  std::shared_ptr<PlayerItem> item_;
  float rate_ = 0;
  std::shared_ptr<AudioSink> sink_;
  std::shared_ptr<Timer> endTimer_;
  std::shared_ptr<Timer> renderTimer_;
  std::int64_t renderedFrame_ = 0;
  MediaObserverId nextId_ = 1;
  std::map<MediaObserverId, TimeObserver> observers_;
  bool jumpPosted_ = false;
};

}  // namespace platform
