#include "Platform/services/backend_file.h"

#include <mutex>

#include "Platform/base/run_loop.h"
#include "Platform/base/shared_state.h"

namespace platform {
namespace {
std::mutex& ProviderMutex() {
  static std::mutex m;
  return m;
}
BackendFile::Provider& CurrentProvider() {
  static BackendFile::Provider provider;
  return provider;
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
  cancel();
  alive_ = std::make_shared<bool>(true);
  Provider provider;
  {
    std::lock_guard<std::mutex> lock(ProviderMutex());
    provider = CurrentProvider();
  }
  std::optional<Data> data = provider ? provider(name_) : std::nullopt;
  std::weak_ptr<bool> alive = alive_;
  RunLoop::main().post([alive, data = std::move(data), result = std::move(result),
                        progress = std::move(progress), name = name_]() mutable {
    auto a = alive.lock();
    if (!a || !*a) return;
    if (data) {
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

// Dropped between tests with the rest of the shared state.
namespace {
const bool kReset0 = platform::RegisterReset(platform::ResetGroup::Platform,
                                             [] { platform::BackendFile::setProvider(nullptr); });
}  // namespace
