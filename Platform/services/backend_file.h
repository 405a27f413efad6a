#pragma once
// Stand-in of the mobile backend's file store: a file fetched by name in the background, with
// progress. No file store is reached here: a fetch answers with what a test or a scripted run
// provides, and by default with an error. Results and progress come on the main loop.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/services/mobile_backend.h"

namespace platform {

class BackendFile : public std::enable_shared_from_this<BackendFile> {
 public:
  using Data = std::vector<std::uint8_t>;
  using ResultBlock = std::function<void(std::optional<Data> data, std::optional<BackendError>)>;
  using ProgressBlock = std::function<void(int percent)>;
  // Answers a fetch: the file's bytes, or nullopt for "not found".
  using Provider = std::function<std::optional<Data>(const std::string& name)>;

  static std::shared_ptr<BackendFile> fileWithName(const std::string& name);
  static void setProvider(Provider provider);

  const std::string& name() const { return name_; }
  // Fetches the file; `result` and `progress` run on the main loop unless cancelled first.
  void getDataInBackground(ResultBlock result, ProgressBlock progress);
  void cancel();

 private:
  explicit BackendFile(std::string name) : name_(std::move(name)) {}
  std::string name_;
  std::shared_ptr<bool> alive_;
};

}  // namespace platform
