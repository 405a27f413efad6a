#pragma once
// The local service: the API of the voice-post service and its object store, over one SQLite
// database and a folder of objects under the data folder. Independent of the HTTP server; every
// request goes through `handle`, which may be called from many threads at once.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "http_types.h"
#include "service_clock.h"
#include "service_settings.h"

namespace platform {
class DatabaseQueue;
}

namespace service {

class ObjectStore;
class LoginThrottle;

// Largest API request body and largest stored object, in bytes.
constexpr size_t kMaxApiBody = 1 << 20;
constexpr size_t kMaxObjectBytes = 20 << 20;

class Service {
 public:
  // Every time the service reads (sessions, signatures, stored rows) comes from `clock`.
  Service(ServiceSettings settings, std::string dataDir,
          std::shared_ptr<const ServiceClock> clock = SystemClock());
  ~Service();
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  // Creates the data folder, opens the database and makes its tables. False with `error`.
  bool open(std::string* error);
  // The URL clients reach the service under ("https://127.0.0.1:PORT"); used in share links.
  void setBaseURL(std::string url);
  std::string baseURL() const;
  // Serves map tiles from the folder (see ServiceOptions::tilesDir).
  void setTilesDir(std::string dir) { tilesDir_ = std::move(dir); }

  // Looks at a request's head before any of its body is read: the refusal to answer at once
  // (a bad signature, an unknown resource), or nothing, with the most body bytes its route takes
  // in `bodyLimit` (0 for requests that take none).
  std::optional<HttpReply> admit(const HttpRequest& head, size_t* bodyLimit);
  HttpReply handle(const HttpRequest& request);

  // Fills a fresh database with users, posts, voices, photos, comments, likes, follows and
  // notifications around the point. Does nothing when it has been done before.
  bool seed(double latitude, double longitude, std::string* error);

  const ServiceSettings& settings() const { return settings_; }
  const ServiceClock& clock() const { return *clock_; }
  platform::DatabaseQueue& database() { return *db_; }
  ObjectStore& objects() { return *objects_; }

 private:
  HttpReply handleApi(const HttpRequest& request);
  HttpReply handlePublicPage(const HttpRequest& request, bool* handled);
  HttpReply handleTile(const HttpRequest& request, bool* handled);
  // Runs `block` on a read-only connection of its own (waiting for one to be free): readers see
  // the last committed state and neither wait for the writer nor hold it up.
  void read(const std::function<void(platform::DatabaseQueue&)>& block);

  ServiceSettings settings_;
  std::string dataDir_;
  std::shared_ptr<const ServiceClock> clock_;
  std::string tilesDir_;
  mutable std::mutex baseMutex_;
  std::string baseURL_;
  std::unique_ptr<platform::DatabaseQueue> db_;
  std::unique_ptr<ObjectStore> objects_;
  std::unique_ptr<LoginThrottle> throttle_;
  struct Readers;
  std::unique_ptr<Readers> readers_;
};

}  // namespace service
