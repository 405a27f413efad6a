#pragma once
// The home map's one player: a streamed player item per post shown on the map (same index as the
// post's pin), playing a chosen post, and playing all posts one after another. In that continuous
// play it does not choose by itself: it announces the next index to its delegate (the home
// screen), which selects the pin, which plays the post through playAtIndex. Main thread only.
#include <cstdint>
#include <memory>
#include <vector>

#include "Platform/base/singleton.h"
#include "Platform/media/audio_player.h"

class PostData;
class PlayerItemSlot;

class VoiceManagerDelegate {
 public:
  virtual ~VoiceManagerDelegate() = default;
  // Continuous play moves on to that index.
  virtual void notifyContinuousIndex(std::int32_t index) = 0;
  // Continuous play has passed the last item.
  virtual void notifyContinuousEnd() = 0;
  // An item ended outside continuous play.
  virtual void notifyEndPlay() {}
};

class VoiceManager : public platform::Singleton<VoiceManager>,
                     public std::enable_shared_from_this<VoiceManager> {
 public:
  VoiceManager();
  ~VoiceManager();

  // Replaces the items: one per post, in order. A post without a voice URL the application plays
  // gets a slot that reads as failed. The player's current item and the play state stay.
  void setArrayPostData(const std::vector<std::shared_ptr<PostData>>& posts);
  // Plays that post's voice from its start. An index outside the list is ignored.
  void playAtIndex(std::int32_t index);
  // Starts playing all items in order.
  void continuousPlayback();
  // Ends continuous play; pauses and rewinds the current item.
  void stop();
  // Another voice of the application starts: a voice playing here stops, and the delegate hears
  // the end of continuous play (or of the single play) as if it had played out.
  void yieldToOtherVoice();
  // True when that item's status is known (ready or failed); false while loading or outside the
  // list.
  bool isSoundLoaded(std::int32_t index) const;

  std::shared_ptr<platform::AudioPlayer> player() const { return player_; }
  std::shared_ptr<VoiceManagerDelegate> delegate() const { return delegate_; }
  void setDelegate(std::shared_ptr<VoiceManagerDelegate> d) { delegate_ = std::move(d); }

  std::size_t count() const { return arrayPlayerItem.size(); }
  std::shared_ptr<platform::PlayerItem> itemAt(std::int32_t index) const;
  bool isContinuous() const { return enableContinuos; }

 private:
  void playAtIndexSub(std::int32_t index);
  // Moves continuous play on (also called for every end of an item).
  void playNext();
  void statusChanged(platform::PlayerItem& item, platform::PlayerItem::Status status);

  std::shared_ptr<platform::AudioPlayer> player_;
  std::vector<std::unique_ptr<PlayerItemSlot>> arrayPlayerItem;
  bool enableContinuos = false;
  std::int32_t continuosIndex = 0;
  std::shared_ptr<VoiceManagerDelegate> delegate_;
};
