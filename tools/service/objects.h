#pragma once
// The object store: one bucket of objects kept as files under <data>/objects/<bucket>/<key>, with
// their content type and digest in the database.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "http_types.h"
#include "service_clock.h"

namespace platform {
class DatabaseQueue;
}

namespace service {

class ObjectStore {
 public:
  ObjectStore(std::string root, std::string bucket, platform::DatabaseQueue& db,
              std::shared_ptr<const ServiceClock> clock);

  // Keys live in the folders "icon", "photo" and "voice": the folder, a slash, then one or more
  // segments; no empty, "." or ".." segment, no backslash or control character.
  // Segments are at most kMaxSegmentBytes long, so that a stored name and its temporary twin
  // stay within the file system's 255-byte limit.
  static constexpr size_t kMaxSegmentBytes = 200;
  static bool ValidKey(std::string_view key);
  // True when storing `key` would need a folder where an object is, or an object where a folder
  // of objects is.
  bool conflicts(const std::string& key) const;

  // Stores the object (replacing one of the same key) atomically. The ETag is the quoted MD5.
  bool put(const std::string& key, std::string_view data, const std::string& contentType,
           std::string* etag, std::string* error);

  // Stores a spooled body as the object by moving its file into place (copying it, a piece at a
  // time, when the store lies on another file system); marks the body taken once its file has
  // left its place.
  bool putFile(const std::string& key, const SpooledBody& body, const std::string& contentType,
               std::string* etag, std::string* error);

  struct Object {
    std::string data;
    std::string contentType;
    std::string etag;
  };
  std::optional<Object> get(const std::string& key);

  // Removes the files under the bucket that no stored object owns (what an interrupted upload
  // left: its temporary file, or a file whose record was never made). Returns how many.
  size_t removeOrphans();

  const std::string& bucket() const { return bucket_; }
  // "http://<bucket>/<key>": the bucket's name is the host its objects are published under.
  std::string publicURL(const std::string& key) const;

 private:
  std::string pathOf(const std::string& key) const;
  bool prepareFolder(const std::string& key, std::string* error);
  bool record(const std::string& key, const std::string& contentType, std::uint64_t size,
              const std::string& etag, std::string* error);
  std::string root_, bucket_;
  platform::DatabaseQueue& db_;
  std::shared_ptr<const ServiceClock> clock_;
};

}  // namespace service
