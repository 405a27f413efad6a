/*
 * Decides which voice URLs may become player items, and owns the observations placed on the item
 * it makes. A slot stays broken unless its URL passes IsPlayableURL, and status() reports Failed
 * for every broken slot, with or without a placeholder. The destructor removes the ids the
 * constructor registered, on the same item.
 */
#include "Voice/PlayerItemSlot.h"

#include <filesystem>
#include <system_error>

#include "Platform/base/log.h"
#include "Platform/foundation/paths.h"
#include "Platform/foundation/url.h"
#include "Platform/media/media_url.h"

namespace {

// `path` (made absolute and free of "..", links resolved where they exist) lies inside `root`.
bool IsInside(const std::filesystem::path& path, const std::string& root) {
  // An empty root contains nothing.
  if (root.empty()) return false;
  std::error_code ec;
  // The root is canonicalized like the path, so links and relative parts on both sides compare
  // alike.
  const auto r = std::filesystem::weakly_canonical(root, ec);
  if (ec) return false;
  auto rel = path.lexically_relative(r);
  // lexically_relative gives an empty path when no relation exists and one starting with ..
  // outside the root: root /h with /h/a/b.caf gives a/b.caf (inside), with /etc/x it gives
  // ../etc/x (outside).
  return !rel.empty() && *rel.begin() != ".." && rel.is_relative();
}

}  // namespace

bool PlayerItemSlot::IsPlayableURL(const std::string& url) {
  // A string that does not parse as a URL is refused before any scheme check.
  if (!platform::URL::Parse(url)) return false;
  if (platform::IsHttpMediaURL(url)) return true;
  // Other URLs must map to a local file path; those that give none are refused.
  const auto path = platform::MediaPathFromFileURL(url);
  if (!path) return false;
  std::error_code ec;
  // Canonicalizing first resolves .. and links, so a path like <home>/../x does not pass as inside
  // home.
  const auto p = std::filesystem::weakly_canonical(*path, ec);
  if (ec) return false;
  return IsInside(p, platform::HomeDirectory()) || IsInside(p, platform::Paths::resourceRoot());
}

PlayerItemSlot::PlayerItemSlot(const std::optional<std::string>& url, Handlers handlers,
                               bool placeholder) {
  if (url && IsPlayableURL(*url)) {
    broken_ = false;
    item_ = platform::PlayerItem::Create(*url);
    if (handlers.status) {
      std::weak_ptr<platform::PlayerItem> weakItem = item_;
      // The closure holds the item weakly, so the item does not keep itself alive through its own
      // observer.
      statusObserver_ = item_->addStatusObserver([weakItem, fn = handlers.status](Status s) {
        if (auto item = weakItem.lock()) fn(*item, s);
      });
    }
    if (handlers.end) {
      endObserver_ =
          item_->addEventObserver(platform::PlayerItem::Event::DidPlayToEnd, handlers.end);
      // Failing to play to the end calls the same end handler as finishing.
      failObserver_ =
          item_->addEventObserver(platform::PlayerItem::Event::FailedToPlayToEnd, handlers.end);
    }
    return;
  }
  // A missing or empty URL is not logged; only a non-empty refused one is.
  if (url && !url->empty()) platform::Log("PlayerItemSlot: not a voice to play: " + *url);
  // An empty URL makes an item that fails once a player opens it.
  if (placeholder) item_ = platform::PlayerItem::Create("");
}

PlayerItemSlot::~PlayerItemSlot() {
  // A slot without an item registered nothing.
  if (!item_) return;
  if (statusObserver_) item_->removeStatusObserver(statusObserver_);
  if (endObserver_) item_->removeEventObserver(endObserver_);
  if (failObserver_) item_->removeEventObserver(failObserver_);
}

PlayerItemSlot::Status PlayerItemSlot::status() const {
  // broken_ is checked first, so a placeholder item reads as Failed even before a player opens it.
  if (broken_ || !item_) return Status::Failed;
  return item_->status();
}
