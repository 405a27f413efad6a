/*
 * Holds one fetch provider per platform state, guarded by a mutex. A fetch copies the provider,
 * calls it at once on the calling thread, and posts the outcome to the main loop. Each fetch gets
 * a fresh alive flag. cancel, a new fetch, or destroying the file drops that flag, so the pending
 * answer is discarded.
 */
#include "Platform/services/backend_file.h"

#include <mutex>

#include "Platform/base/context.h"
#include "Platform/base/run_loop.h"

namespace platform {
namespace {
std::mutex& ProviderMutex() {
  struct Tag;
  return PlatformValue<Tag, std::mutex>();
}
BackendFile::Provider& CurrentProvider() {
  struct Tag;
  return PlatformValue<Tag, BackendFile::Provider>();
}
}  // namespace

std::shared_ptr<BackendFile> BackendFile::fileWithName(const std::string& name) {
  return std::shared_ptr<BackendFile>(new BackendFile(name));
}

void BackendFile::setProvider(Provider provider) {
  std::lock_guard<std::mutex> lock(ProviderMutex());
  CurrentProvider() = std::move(provider);
}

void BackendFile::getDataInBackground(ResultBlock result, ProgressBlock progress) {
  // A second fetch on the same file cancels the first, so only the latest fetch answers.
  cancel();
  alive_ = std::make_shared<bool>(true);
  Provider provider;
  {
    std::lock_guard<std::mutex> lock(ProviderMutex());
    // The provider is copied under the lock and called outside it, so a provider that calls
    // setProvider does not block on the same mutex.
    provider = CurrentProvider();
  }
  // With no provider set, the fetch ends in the 404 error below.
  std::optional<Data> data = provider ? provider(name_) : std::nullopt;
  std::weak_ptr<bool> alive = alive_;
  RunLoop::main().post([alive, data = std::move(data), result = std::move(result),
                        progress = std::move(progress), name = name_]() mutable {
    auto a = alive.lock();
    // cancel() releases the only strong reference, so lock() fails; a flag set to false is checked
    // as well.
    if (!a || !*a) return;
    if (data) {
      // Progress is reported once, at 100, just before the data. A failed fetch reports no
      // progress.
      if (progress) progress(100);
      if (result) result(std::move(data), std::nullopt);
    } else if (result) {
      result(std::nullopt, BackendError::text(404, "No file named " + name + " in the file store"));
    }
  });
}

void BackendFile::cancel() {
  if (alive_) *alive_ = false;
  alive_.reset();
}

}  // namespace platform
