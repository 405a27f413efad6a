/*
 * Keeps an ordered list of voice slots for one list screen and plays them through a single player,
 * either one chosen slot or every slot in turn. insertSlot builds each slot with handlers that
 * hold the manager weakly, so a slot's status change reaches statusChanged and its end reaches
 * playNext only while the manager lives. In continuous play, continuosIndex walks the slots
 * through playAtIndexSub, and running past the last slot resets it and stops. Before a slot plays,
 * quietOthers stops the home map's voice and whichever list played last.
 */
#include "Voice/AudioManager.h"

#include "Platform/base/format.h"
#include "Platform/base/log.h"
#include "Platform/base/context.h"
#include "Voice/PlayerItemSlot.h"
#include "Voice/VoiceManager.h"

using Status = platform::PlayerItem::Status;

namespace {
// The list that started a voice last.
std::weak_ptr<AudioManager>& PlayingList() {
  // The function-local Tag type keys the stored value, so every call here reaches the same
  // application-wide weak pointer.
  struct Tag;
  return platform::AppContextValue<Tag, std::weak_ptr<AudioManager>>();
}
}  // namespace

AudioManager::AudioManager() : player_(platform::AudioPlayer::Create()) {}

AudioManager::~AudioManager() = default;

// Makes the list present but empty, destroying every slot; count() is then 0.
void AudioManager::clear() { arrayPlayerItem.emplace(); }

bool AudioManager::validIndex(std::int32_t index) const {
  // The sign test comes first so the cast never turns a negative index into a huge size.
  return index >= 0 && std::size_t(index) < count();
}

void AudioManager::setItemURLAt_url(std::int32_t index, const std::optional<platform::URL>& url) {
  insertSlot(index, url ? std::optional<std::string>(url->absoluteString()) : std::nullopt);
}

void AudioManager::setItemURLAt_stringURL(std::int32_t index,
                                          const std::optional<std::string>& stringURL) {
  insertSlot(index, stringURL);
}

void AudioManager::insertSlot(std::int32_t index, const std::optional<std::string>& url) {
  if (!arrayPlayerItem) arrayPlayerItem.emplace();
  // An index equal to the size appends: with 3 slots, index 3 appends and index 4 is logged and
  // ignored.
  if (index < 0 || std::size_t(index) > arrayPlayerItem->size()) {
    platform::Log(platform::Fmt("AudioManager: no slot can go at %d", index));
    return;
  }
  // Empty unless the manager is owned by a shared_ptr; the handlers then do nothing.
  std::weak_ptr<AudioManager> weak = weak_from_this();
  PlayerItemSlot::Handlers handlers;
  handlers.status = [weak](platform::PlayerItem& item, Status status) {
    if (auto self = weak.lock()) self->statusChanged(item, status);
  };
  handlers.end = [weak] {
    if (auto self = weak.lock()) self->playNext();
  };
  arrayPlayerItem->insert(arrayPlayerItem->begin() + index,
                          std::make_unique<PlayerItemSlot>(url, handlers, false));
}

std::shared_ptr<platform::PlayerItem> AudioManager::getPlayerItem(std::int32_t index) const {
  if (!validIndex(index)) return nullptr;
  return (*arrayPlayerItem)[std::size_t(index)]->item();
}

std::int32_t AudioManager::getPlayerItemStatus(std::int32_t index) const {
  if (!validIndex(index)) return static_cast<std::int32_t>(Status::Failed);
  return static_cast<std::int32_t>((*arrayPlayerItem)[std::size_t(index)]->status());
}

void AudioManager::playAtIndex(std::int32_t index) {
  if (!validIndex(index)) {
    platform::Log(platform::Fmt("AudioManager: no voice at %d", index));
    return;
  }
  playAtIndexSub(index);
}

void AudioManager::playAtIndexSub(std::int32_t index) {
  // Pausing first keeps the old item from sounding after the swap.
  if (player_->currentItem()) player_->pause();
  const PlayerItemSlot& slot = *(*arrayPlayerItem)[std::size_t(index)];
  // An empty slot gives the player nothing.
  if (slot.item()) player_->replaceCurrentItem(slot.item());
  // A failed slot in continuous play moves straight on; continuosIndex was already advanced by the
  // caller.
  if (slot.status() != Status::Failed) {
    quietOthers();
    player_->play();
  } else if (enableContinuos) {
    playNext();
  }
}

void AudioManager::quietOthers() {
  if (VoiceManager::hasInstance()) VoiceManager::Instance()->yieldToOtherVoice();
  auto& playing = PlayingList();
  // The same list is not stopped, so its own continuous play survives a new voice.
  if (auto other = playing.lock(); other && other.get() != this) other->stop();
  playing = weak_from_this();
}

void AudioManager::StopPlayingList() {
  auto& playing = PlayingList();
  // Locked before the reset so the list stays alive through its stop().
  auto list = playing.lock();
  playing.reset();
  if (list) list->stop();
}

void AudioManager::continuousPlayback() {
  continuosIndex = 0;
  enableContinuos = true;
  player_->pause();
  playNext();
}

void AudioManager::playNext() {
  // A slot's end handler may lead here; this keeps the manager alive until the call returns.
  auto keep = shared_from_this();
  // An item that played to its end starts from its beginning next time.
  if (auto item = player_->currentItem()) item->seekToTime(0);
  // In single play the end only rewinds the item.
  if (!enableContinuos) return;
  if (static_cast<std::uint32_t>(continuosIndex) < count()) {
    // Counted on first: a failed slot moves on from inside this call.
    const std::int32_t index = continuosIndex++;
    playAtIndexSub(index);
  } else {
    continuosIndex = 0;
    stop();
  }
}

void AudioManager::statusChanged(platform::PlayerItem& item, Status status) {
  // Only the item being played moves continuous play on: an item left loading earlier that
  // fails now must not skip the one that plays.
  if (status == Status::Failed && enableContinuos && player_->currentItem().get() == &item) {
    playNext();
  }
}

void AudioManager::pause() {
  if (player_->currentItem()) player_->pause();
}

void AudioManager::stop() {
  // Cleared first so a later end or failure callback does not continue the sequence.
  enableContinuos = false;
  if (auto item = player_->currentItem()) {
    player_->pause();
    item->seekToTime(0);
  }
}
