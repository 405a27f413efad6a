#pragma once
// One slot of a list of voices: a streamed player item whose status and end are observed for the
// list, or a slot that reads as failed when the voice has no URL the application plays. The
// observations end with the slot, so a dropped item never calls its old list again.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Platform/media/audio_player.h"

class PlayerItemSlot {
 public:
  using Status = platform::PlayerItem::Status;
  struct Handlers {
    // A new status of the item.
    std::function<void(platform::PlayerItem& item, Status)> status;
    // The item played to its end or failed to.
    std::function<void()> end;
  };

  // True for http(s) URLs with a host, and for file URLs of files inside the application's home
  // folder or its bundle's resources (what the application made or ships). A voice URL from
  // elsewhere may not make the player read other local files.
  static bool IsPlayableURL(const std::string& url);

  // A slot for `url`: an observed item when the URL is playable, else a failed slot. A failed
  // slot holds an unobserved placeholder item when `placeholder` is set (one that fails when a
  // player tries it), else no item at all.
  PlayerItemSlot(const std::optional<std::string>& url, Handlers handlers, bool placeholder);
  ~PlayerItemSlot();
  PlayerItemSlot(const PlayerItemSlot&) = delete;
  PlayerItemSlot& operator=(const PlayerItemSlot&) = delete;

  // The item (null for a failed slot without placeholder).
  const std::shared_ptr<platform::PlayerItem>& item() const { return item_; }
  // True when the slot has no playable voice.
  bool isBroken() const { return broken_; }
  // Failed for a broken slot, else the item's status.
  Status status() const;

 private:
  std::shared_ptr<platform::PlayerItem> item_;
  bool broken_ = true;
  platform::MediaObserverId statusObserver_ = 0;
  platform::MediaObserverId endObserver_ = 0;
  platform::MediaObserverId failObserver_ = 0;
};
