/*
 * Keeps one player slot per post and drives a single player through them: playAtIndex rewinds a
 * slot's item, makes it current and plays it, while continuous play counts an index and has the
 * delegate play each one. The slot handlers hold only a weak reference, so once the manager is
 * gone, late status changes and item ends do nothing.
 */
#include "Voice/VoiceManager.h"

#include "Platform/base/format.h"
#include "Platform/base/log.h"
#include "Services/PostData.h"
#include "Voice/AudioManager.h"
#include "Voice/PlayerItemSlot.h"

using Status = platform::PlayerItem::Status;

VoiceManager::VoiceManager() : player_(platform::AudioPlayer::Create()) {}

VoiceManager::~VoiceManager() = default;

void VoiceManager::setArrayPostData(const std::vector<std::shared_ptr<PostData>>& posts) {
  arrayPlayerItem.clear();
  // The handlers capture a weak pointer so the slots never keep the manager alive; this needs the
  // manager to be owned by a shared_ptr.
  std::weak_ptr<VoiceManager> weak = weak_from_this();
  PlayerItemSlot::Handlers handlers;
  handlers.status = [weak](platform::PlayerItem& item, Status status) {
    if (auto self = weak.lock()) self->statusChanged(item, status);
  };
  handlers.end = [weak] {
    if (auto self = weak.lock()) self->playNext();
  };
  arrayPlayerItem.reserve(posts.size());
  for (const auto& post : posts) {
    const std::optional<std::string> url = post ? post->soundURL : std::nullopt;
    arrayPlayerItem.push_back(std::make_unique<PlayerItemSlot>(url, handlers, true));
  }
}

std::shared_ptr<platform::PlayerItem> VoiceManager::itemAt(std::int32_t index) const {
  if (index < 0 || std::size_t(index) >= arrayPlayerItem.size()) return nullptr;
  return arrayPlayerItem[std::size_t(index)]->item();
}

bool VoiceManager::isSoundLoaded(std::int32_t index) const {
  if (index < 0 || std::size_t(index) >= arrayPlayerItem.size()) return false;
  return arrayPlayerItem[std::size_t(index)]->status() != Status::Unknown;
}

void VoiceManager::playAtIndex(std::int32_t index) {
  if (index < 0 || std::size_t(index) >= arrayPlayerItem.size()) {
    platform::Log(platform::Fmt("VoiceManager: no voice at %d", index));
    return;
  }
  playAtIndexSub(index);
}

void VoiceManager::playAtIndexSub(std::int32_t index) {
  if (player_->currentItem()) player_->pause();
  const PlayerItemSlot& slot = *arrayPlayerItem[std::size_t(index)];
  auto item = slot.item();
  // Rewinding before the swap makes a voice that is played again start from its beginning.
  item->seekToTime(0);
  player_->replaceCurrentItem(item);
  if (slot.status() != Status::Failed) {
    // One voice at a time: a list screen's voice left playing stops.
    AudioManager::StopPlayingList();
    player_->play();
  } else if (enableContinuos) {
    // A broken voice is skipped.
    playNext();
  }
}

void VoiceManager::continuousPlayback() {
  continuosIndex = 0;
  enableContinuos = true;
  player_->pause();
  playNext();
}

void VoiceManager::playNext() {
  // The delegate calls may drop the last other reference to the manager or replace the delegate,
  // so both are held here until the calls return.
  auto keep = shared_from_this();
  auto delegate = delegate_;
  if (enableContinuos) {
    // With 3 items, indexes 0, 1 and 2 are announced on successive calls. The fourth call finds 3
    // not below the size and ends continuous play.
    if (static_cast<std::uint32_t>(continuosIndex) < arrayPlayerItem.size()) {
      // Counted on before the announcement: the delegate may play (and skip) at once.
      const std::int32_t index = continuosIndex++;
      if (delegate) delegate->notifyContinuousIndex(index);
    } else {
      stop();
      if (delegate) delegate->notifyContinuousEnd();
    }
  } else if (delegate) {
    delegate->notifyEndPlay();
  }
}

void VoiceManager::statusChanged(platform::PlayerItem& item, Status status) {
  // Only the item being played moves continuous play on: an item left loading earlier that
  // fails now must not skip the one that plays.
  if (status == Status::Failed && enableContinuos && player_->currentItem().get() == &item) {
    playNext();
  }
}

void VoiceManager::stop() {
  // Once the flag is cleared, a later playNext reports only notifyEndPlay.
  enableContinuos = false;
  if (auto item = player_->currentItem()) {
    player_->pause();
    item->seekToTime(0);
  }
}

void VoiceManager::yieldToOtherVoice() {
  // The flag is read before stop() clears it, because it decides which end the delegate hears.
  const bool continuous = enableContinuos;
  // Nothing yields outside continuous play when no item is current or the rate is zero.
  if (!continuous && !(player_->currentItem() && player_->rate() > 0)) return;
  auto keep = shared_from_this();
  stop();
  auto delegate = delegate_;
  if (!delegate) return;
  if (continuous) {
    delegate->notifyContinuousEnd();
  } else {
    delegate->notifyEndPlay();
  }
}
