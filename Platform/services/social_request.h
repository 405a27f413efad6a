#pragma once
// Requests to the REST interfaces of the outside services (Twitter, the Facebook Graph API) on
// behalf of one of the device's accounts (device_accounts.h). The platform signs them with the
// account's credentials, which the application never sees: OAuth 1.0a (HMAC-SHA1) with the
// application's consumer key and secret from the settings for Twitter, the account's access token
// for Facebook. They go out through URL loading on a worker thread, and the answer comes there.
//
// A request is refused at once, with an error and without reaching the network, when it has no
// account, its account belongs to another service, the application's access to the account's
// type is not granted, the account is no longer on the device, or its credentials are missing.
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Platform/foundation/error.h"
#include "Platform/foundation/url_request.h"
#include "Platform/services/device_accounts.h"

namespace platform {

enum class SocialService { Twitter, Facebook };
enum class SocialRequestMethod { GET, POST, DELETE };

// The error domain of requests refused before they were sent.
inline constexpr char kSocialErrorDomain[] = "platform.social";
enum SocialErrorCode : int {
  kSocialErrorNoAccount = 1,
  kSocialErrorWrongService = 2,
  kSocialErrorAccessNotGranted = 3,
  kSocialErrorAccountGone = 4,
  kSocialErrorNoCredentials = 5,
  kSocialErrorBadURL = 6,
};

// Whether the device has an account of the service set up.
bool SocialServiceIsAvailable(SocialService service);
// "https://" + the service's API host from the settings ("twitter_api_host",
// "facebook_graph_host") + `path` (which starts with "/").
std::string SocialServiceURL(SocialService service, const std::string& path);

// The text a parameter value is sent as: texts as they stand, integers exactly, other numbers in
// their shortest form that reads back the same, booleans "true"/"false", objects and lists as
// compact JSON; nullopt for null (the parameter is left out).
std::optional<std::string> SocialParameterText(const nlohmann::json& value);

class SocialRequest : public std::enable_shared_from_this<SocialRequest> {
 public:
  // `data` is the reply's body whenever a complete reply came (of any status); `statusCode` its
  // HTTP status (0 without a reply); `error` the failure (refusal or URL loading), if any.
  using Handler = std::function<void(const std::optional<Bytes>& data, int statusCode,
                                     const std::optional<Error>& error)>;

  // `parameters`: a JSON object (or null for none). GET and DELETE carry them in the query, POST
  // in a form-encoded body.
  static std::shared_ptr<SocialRequest> requestForServiceType(SocialService service,
                                                              SocialRequestMethod method,
                                                              const std::string& url,
                                                              const nlohmann::json& parameters);

  void setAccount(std::shared_ptr<Account> account) { account_ = std::move(account); }
  const std::shared_ptr<Account>& account() const { return account_; }
  SocialService serviceType() const { return service_; }
  SocialRequestMethod requestMethod() const { return method_; }
  const std::string& URL() const { return url_; }

  // Sends the request on a worker thread; `handler` runs there exactly once. The request keeps
  // itself alive until then.
  void performRequestWithHandler(Handler handler);

  // The request as it would go out now, signed (the parameters in the query or body), or the
  // error for which it would be refused.
  std::optional<URLRequest> preparedURLRequest(Error* error = nullptr) const;

  SocialRequest(const SocialRequest&) = delete;
  SocialRequest& operator=(const SocialRequest&) = delete;

 private:
  SocialRequest() = default;
  SocialService service_ = SocialService::Twitter;
  SocialRequestMethod method_ = SocialRequestMethod::GET;
  std::string url_;
  std::vector<std::pair<std::string, std::string>> parameters_;
  std::shared_ptr<Account> account_;
};

// OAuth 1.0a with HMAC-SHA1: the value of the Authorization header for a request to `url` (whose
// query takes part in the signature) with the form or query `parameters`.
struct OAuth1Credentials {
  std::string consumerKey;
  std::string consumerSecret;
  std::string token;
  std::string tokenSecret;
};
std::string OAuth1AuthorizationHeader(
    const std::string& method, const std::string& url,
    const std::vector<std::pair<std::string, std::string>>& parameters,
    const OAuth1Credentials& credentials, const std::string& nonce, std::int64_t timestamp);
// The signature alone (Base64), for the same inputs plus the oauth_ parameters of the header.
std::string OAuth1Signature(const std::string& method, const std::string& url,
                            const std::vector<std::pair<std::string, std::string>>& parameters,
                            const std::string& consumerSecret, const std::string& tokenSecret);

}  // namespace platform
