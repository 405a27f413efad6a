#pragma once
// One object of the cloud store: names it (folder, UTC date, MD5 of a new UUID, extension), puts
// it synchronously and gives its public URL, "http://" + bucket + "/" + key.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Platform/services/object_storage.h"

class MyS3File {
 public:
  // Content type, folder, name stem, extension ("jpg", "jpg:thumb", "mp3") and the bytes. Makes the
  // shared storage client on first use.
  MyS3File(const std::string& contentType, const std::string& folder, const std::string& nameFile,
           const std::string& ext, std::vector<std::uint8_t> data);
  // The same with a new name stem.
  MyS3File(const std::string& contentType, const std::string& folder, const std::string& ext,
           std::vector<std::uint8_t> data);

  // A new name stem: the UTC date, "/", the MD5 hex of a new UUID's text.
  static std::string makeMD5StringFromUUID();
  // The UTC date, "/", the MD5 hex of the text's UTF-8 bytes.
  static std::string makeMD5String(const std::string& text);
  // Today in UTC as "yyyy-MM-dd".
  static std::string makeDateString();

  // Uploads on the calling thread, which waits. Sets `url`; on a failure shows "Error" with the
  // reason and returns false. No retry.
  bool save();

  // The object key: folder "/" stem "." extension.
  std::string name;
  platform::PutObjectRequest requestS3;
  // The public URL, set by save.
  std::string url;

  // The process's storage client, made from the settings' keys, region and endpoint.
  static std::shared_ptr<platform::ObjectStorageClient> client();
  // Forgets the client so that the next upload makes one from the current settings (tests).
  static void resetClient();
};
