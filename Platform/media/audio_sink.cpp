#include "Platform/media/audio_sink.h"

#include <mutex>

#include "Platform/base/shared_state.h"

namespace platform {

namespace {
std::mutex gMutex;
std::function<std::shared_ptr<AudioSink>()> gFactory;
}  // namespace

std::shared_ptr<AudioSink> MakeDefaultAudioSink() {
  std::function<std::shared_ptr<AudioSink>()> factory;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    factory = gFactory;
  }
  if (factory) {
    if (auto sink = factory()) return sink;
  }
  return std::make_shared<DiscardSink>();
}

void SetAudioSinkFactory(std::function<std::shared_ptr<AudioSink>()> factory) {
  std::lock_guard<std::mutex> lock(gMutex);
  gFactory = std::move(factory);
}

}  // namespace platform

// Dropped between tests with the rest of the shared state.
namespace {
const bool kReset0 = platform::RegisterReset(platform::ResetGroup::Platform,
                                             [] { platform::SetAudioSinkFactory(nullptr); });
}  // namespace
