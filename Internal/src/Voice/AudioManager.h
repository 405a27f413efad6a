#pragma once
// Plays the voices of one list screen (a user's posts, a post's comments, the tutorial's sample):
// one slot per row, played one at a time by one player, or all in order. Unlike the home map's
// player it moves on by itself and tells no one; the rows read the slots' status and the player.
// Own it with std::make_shared (its items call it back through a weak reference). Main thread
// only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/foundation/url.h"
#include "Platform/media/audio_player.h"

class PlayerItemSlot;

class AudioManager : public std::enable_shared_from_this<AudioManager> {
 public:
  AudioManager();
  ~AudioManager();

  // Replaces the slots with an empty list.
  void clear();
  // Inserts a slot at `index` (later slots move up; the index may be at most the number of
  // slots, others are ignored): a streamed item for the URL, or the empty marker without one.
  void setItemURLAt_url(std::int32_t index, const std::optional<platform::URL>& url);
  // The same from URL text; a missing or malformed text gives the empty marker.
  void setItemURLAt_stringURL(std::int32_t index, const std::optional<std::string>& stringURL);

  // The slot's item; null for the empty marker or an index outside the slots.
  std::shared_ptr<platform::PlayerItem> getPlayerItem(std::int32_t index) const;
  // 0 loading, 1 ready, 2 failed; 2 for the empty marker and for an index outside the slots.
  std::int32_t getPlayerItemStatus(std::int32_t index) const;

  // Plays that slot from where it was left. An index outside the slots is ignored.
  void playAtIndex(std::int32_t index);
  // Plays all slots from the first.
  void continuousPlayback();
  // Pauses the current item.
  void pause();
  // Ends continuous play; pauses and rewinds the current item.
  void stop();
  // One voice at a time: a list that starts a voice stops the home map's player and the list
  // that played before it. The home map's player calls this when it starts one: the list that
  // played last is stopped.
  static void StopPlayingList();

  std::shared_ptr<platform::AudioPlayer> player() const { return player_; }
  // Number of slots (0 before the first fill).
  std::size_t count() const { return arrayPlayerItem ? arrayPlayerItem->size() : 0; }
  bool isContinuous() const { return enableContinuos; }
  std::int32_t nextContinuousIndex() const { return continuosIndex; }

 private:
  void insertSlot(std::int32_t index, const std::optional<std::string>& url);
  void playAtIndexSub(std::int32_t index);
  // Stops every other voice of the application before this list plays.
  void quietOthers();
  void playNext();
  void statusChanged(platform::PlayerItem& item, platform::PlayerItem::Status status);
  bool validIndex(std::int32_t index) const;

  std::shared_ptr<platform::AudioPlayer> player_;
  // Absent until the first fill or clear.
  std::optional<std::vector<std::unique_ptr<PlayerItemSlot>>> arrayPlayerItem;
  bool enableContinuos = false;
  std::int32_t continuosIndex = 0;
};
