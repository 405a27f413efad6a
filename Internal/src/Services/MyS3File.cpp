#include "Services/MyS3File.h"

#include <exception>

#include "Platform/base/clock.h"
#include "Platform/base/context.h"
#include "Platform/base/crypto.h"
#include "Platform/base/date.h"
#include "Platform/base/format.h"
#include "Platform/base/uuid.h"
#include "Platform/foundation/settings.h"
#include "Services/CustomAlertView.h"
#include "Services/NETBase.h"

namespace {

constexpr const char* kDefaultRegion = "ap-northeast-1";

std::shared_ptr<platform::ObjectStorageClient>& SharedClient() {
  // Made from the settings of its time: it ends with the application context.
  struct Tag;
  return platform::AppContextValue<Tag, std::shared_ptr<platform::ObjectStorageClient>>();
}

void ShowError(const std::string& message) {
  std::make_shared<CustomAlertView>()->okOnly("Error", message);
}

}  // namespace

std::shared_ptr<platform::ObjectStorageClient> MyS3File::client() {
  auto& client = SharedClient();
  if (!client) {
    platform::StorageSettings storage = platform::Settings::current()->storage();
    if (storage.region.empty()) storage.region = kDefaultRegion;
    client = std::make_shared<platform::ObjectStorageClient>(storage.accessKey, storage.secretKey,
                                                             storage.region, storage.endpoint);
  }
  return client;
}

void MyS3File::resetClient() { SharedClient().reset(); }

std::string MyS3File::makeDateString() {
  platform::DateFormatter formatter("yyyy-MM-dd", platform::TimeZone::utc());
  return formatter.stringFromDate(platform::Now());
}

std::string MyS3File::makeMD5String(const std::string& text) {
  return platform::Fmt("%@/%@", makeDateString(), platform::Md5HexLower(text));
}

std::string MyS3File::makeMD5StringFromUUID() { return makeMD5String(platform::NewUUIDString()); }

MyS3File::MyS3File(const std::string& contentType, const std::string& folder,
                   const std::string& nameFile, const std::string& ext,
                   std::vector<std::uint8_t> data) {
  client();
  name = platform::Fmt("%@/%@.%@", folder, nameFile, ext);
  requestS3.key = name;
  requestS3.bucket = platform::Settings::current()->storage().bucket;
  requestS3.contentType = contentType;
  requestS3.data = std::move(data);
}

MyS3File::MyS3File(const std::string& contentType, const std::string& folder,
                   const std::string& ext, std::vector<std::uint8_t> data)
    : MyS3File(contentType, folder, makeMD5StringFromUUID(), ext, std::move(data)) {}

bool MyS3File::save() {
  std::optional<platform::Error> error;
  try {
    error = client()->putObject(requestS3);
  } catch (const std::exception& e) {
    ShowError(e.what());
    return false;
  }
  // The bucket's name is the host its objects are published under; the key stays as it is.
  url = "http://" + requestS3.bucket + "/" + requestS3.key;
  if (error) {
    // A store that refuses the signature's time says so in its own words; the person is told,
    // in theirs, to set the device's clock (as for the service's requests).
    if (platform::ObjectStorageErrorCode(*error) == "RequestTimeTooSkewed") {
      NETBase::ShowClockAlert();
    } else {
      ShowError(error->localizedDescription);
    }
    return false;
  }
  return true;
}
