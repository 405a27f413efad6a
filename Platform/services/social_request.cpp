/*
 * Builds and sends authenticated requests to the Twitter and Facebook APIs for an account on the
 * device. requestForServiceType turns JSON parameters into text pairs. preparedURLRequest checks
 * the account and its access, encodes the parameters into the query or a form body, and adds an
 * OAuth 1.0a header for Twitter or a bearer token for Facebook. performRequestWithHandler prepares
 * and sends the request synchronously on a background queue, then calls the handler there.
 * OAuth1Signature and OAuth1AuthorizationHeader produce the HMAC-SHA1 signature and header from
 * the method, the URL and all parameters.
 */
#include "Platform/services/social_request.h"

#include <algorithm>
#include <exception>
#include <nlohmann/json.hpp>

#include "Platform/base/clock.h"
#include "Platform/base/crypto.h"
#include "Platform/base/dispatch.h"
#include "Platform/base/log.h"
#include "Platform/foundation/device_options.h"
#include "Platform/foundation/localized_strings.h"
#include "Platform/foundation/settings.h"
#include "Platform/foundation/system_text.h"
#include "Platform/foundation/url.h"
#include "Platform/foundation/url_connection.h"

namespace platform {

using nlohmann::json;
using Params = std::vector<std::pair<std::string, std::string>>;

namespace {

const char* AccountTypeOf(SocialService service) {
  return service == SocialService::Twitter ? kAccountTypeTwitter : kAccountTypeFacebook;
}

const char* ServiceName(SocialService service) {
  return service == SocialService::Twitter ? "Twitter" : "Facebook";
}

const char* MethodName(SocialRequestMethod method) {
  switch (method) {
    case SocialRequestMethod::GET:
      return "GET";
    case SocialRequestMethod::POST:
      return "POST";
    case SocialRequestMethod::DELETE:
      return "DELETE";
  }
  // Reached only for a value outside the enumeration.
  return "GET";
}

Error Refusal(int code, std::string text, const std::string& url) {
  return Error{kSocialErrorDomain, code, std::move(text), url};
}

std::string Encode(const std::string& text) { return URL::percentEncode(text); }

std::string FormEncode(const Params& params) {
  std::string out;
  for (const auto& [key, value] : params) {
    if (!out.empty()) out += '&';
    out += Encode(key) + '=' + Encode(value);
  }
  return out;
}

// The pairs of a query ("a=1&b=2"), decoded; "+" is a blank as in form encoding.
Params QueryPairs(const std::string& query) {
  Params out;
  std::size_t pos = 0;
  // The <= bound lets a final piece after the last "&" be read; empty pieces from "&&" or an empty
  // query are skipped.
  while (pos <= query.size()) {
    std::size_t end = query.find('&', pos);
    if (end == std::string::npos) end = query.size();
    std::string piece = query.substr(pos, end - pos);
    if (!piece.empty()) {
      std::size_t eq = piece.find('=');
      std::string key = piece.substr(0, eq);
      std::string value = eq == std::string::npos ? "" : piece.substr(eq + 1);
      // "+" is turned into a blank before percent-decoding, so "a=1+2&b=%2B" gives ("a","1 2") and
      // ("b","+"); a piece without "=" has an empty value, and text that does not decode is kept
      // raw.
      std::replace(key.begin(), key.end(), '+', ' ');
      std::replace(value.begin(), value.end(), '+', ' ');
      out.emplace_back(URL::percentDecode(key).value_or(key),
                       URL::percentDecode(value).value_or(value));
    }
    pos = end + 1;
  }
  return out;
}

// The device's entry of the account, with its credentials.
std::optional<DeviceAccount> DeviceEntry(const Account& account) {
  auto options = DeviceOptions::current();
  // Any account type other than Twitter is looked up among the Facebook accounts; the first entry
  // with the same identifier wins.
  const auto& list = account.accountType()->identifier() == kAccountTypeTwitter
                         ? options->twitterAccounts
                         : options->facebookAccounts;
  for (const DeviceAccount& entry : list)
    if (entry.identifier == account.identifier()) return entry;
  return std::nullopt;
}

std::string CredentialText(const DeviceAccount& entry, const char* key) {
  // Absent or non-object credentials, a missing key and a non-string value all give "", which the
  // callers treat as missing credentials.
  if (!entry.credentials || !entry.credentials->is_object()) return "";
  auto it = entry.credentials->find(key);
  return it != entry.credentials->end() && it->is_string() ? it->get<std::string>() : "";
}

// 16 random bytes give a 32-character hex nonce.
std::string NewNonce() { return HexLower(RandomBytes(16)); }

}  // namespace

bool SocialServiceIsAvailable(SocialService service) {
  return AccountStore::deviceHasAccountsOfType(AccountTypeOf(service));
}

std::string SocialServiceURL(SocialService service, const std::string& path) {
  const char* key =
      service == SocialService::Twitter ? setting::kTwitterApiHost : setting::kFacebookGraphHost;
  return "https://" + Settings::current()->get(key) + path;
}

std::optional<std::string> SocialParameterText(const json& value) {
  // Null values yield nullopt, which drops the parameter; objects and arrays are sent as compact
  // JSON text.
  if (value.is_null()) return std::nullopt;
  if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
  if (value.is_object() || value.is_array()) return value.dump();
  return JSONScalarText(value);
}

std::shared_ptr<SocialRequest> SocialRequest::requestForServiceType(SocialService service,
                                                                    SocialRequestMethod method,
                                                                    const std::string& url,
                                                                    const json& parameters) {
  std::shared_ptr<SocialRequest> request(new SocialRequest());
  request->service_ = service;
  request->method_ = method;
  request->url_ = url;
  // Parameters that are not a JSON object are ignored; nlohmann::json keeps object keys sorted, so
  // the pairs come out in key order.
  if (parameters.is_object()) {
    for (auto it = parameters.begin(); it != parameters.end(); ++it)
      if (auto text = SocialParameterText(it.value()))
        request->parameters_.emplace_back(it.key(), *text);
  }
  return request;
}

std::optional<URLRequest> SocialRequest::preparedURLRequest(Error* error) const {
  auto fail = [&](int code, std::string text) -> std::optional<URLRequest> {
    // error may be null, in which case only the nullopt result reports the failure.
    if (error) *error = Refusal(code, std::move(text), url_);
    return std::nullopt;
  };
  // The checks run in this order and the first failure is reported: URL, account, its type, access
  // granted, still on the device, then credentials.
  auto parsed = URL::Parse(url_);
  if (!parsed || !parsed->isHTTP())
    return fail(kSocialErrorBadURL, SystemText("The URL is not valid."));
  if (!account_ || !account_->accountType())
    return fail(kSocialErrorNoAccount, SystemText("The request has no account."));
  const std::string type = account_->accountType()->identifier();
  if (type != AccountTypeOf(service_))
    return fail(kSocialErrorWrongService,
                FormatPlaceholders(SystemText("The account is not a %@ account."),
                                   {FormatArg(ServiceName(service_))}));
  if (!AccountStore::isAccessGranted(type))
    return fail(kSocialErrorAccessNotGranted,
                FormatPlaceholders(SystemText("The application has no access to the %@ accounts."),
                                   {FormatArg(ServiceName(service_))}));
  auto entry = DeviceEntry(*account_);
  if (!entry)
    return fail(kSocialErrorAccountGone, SystemText("The account is no longer on this device."));

  URLRequest request(url_);
  request.method = MethodName(method_);
  const std::string encoded = FormEncode(parameters_);
  if (method_ == SocialRequestMethod::POST) {
    request.setValue("application/x-www-form-urlencoded", "Content-Type");
    request.setBody(encoded);
  } else if (!encoded.empty()) {
    // For GET and DELETE the encoded parameters are joined onto any existing query with "&". The
    // signature below is computed from url_ and parameters_, not from request.url, so these
    // parameters are not counted twice.
    request.url += (parsed->query() ? "&" : "?") + encoded;
  }

  if (service_ == SocialService::Twitter) {
    auto settings = Settings::current();
    OAuth1Credentials credentials{
        settings->get(setting::kTwitterConsumerKey), settings->get(setting::kTwitterConsumerSecret),
        CredentialText(*entry, "oauth_token"), CredentialText(*entry, "oauth_token_secret")};
    if (credentials.consumerKey.empty() || credentials.consumerSecret.empty())
      return fail(kSocialErrorNoCredentials,
                  SystemText("The Twitter consumer key or secret is not set."));
    if (credentials.token.empty() || credentials.tokenSecret.empty())
      return fail(kSocialErrorNoCredentials, SystemText("The account has no credentials."));
    // The timestamp is Now() truncated to whole seconds, and each call draws a fresh nonce.
    request.setValue(OAuth1AuthorizationHeader(request.method, url_, parameters_, credentials,
                                               NewNonce(), static_cast<std::int64_t>(Now())),
                     "Authorization");
  } else {
    const std::string token = CredentialText(*entry, "access_token");
    if (token.empty())
      return fail(kSocialErrorNoCredentials, SystemText("The account has no credentials."));
    request.setValue("Bearer " + token, "Authorization");
  }
  return request;
}

void SocialRequest::performRequestWithHandler(Handler handler) {
  // The copy of shared_from_this keeps the request alive until the queued block has finished, so
  // the request must be owned by a shared_ptr, as requestForServiceType returns it.
  auto self = shared_from_this();
  DispatchQueue::global(DispatchQueue::Priority::Default)
      .async([self, handler = std::move(handler)] {
        std::optional<Bytes> data;
        // status stays 0 when preparation fails or an exception is thrown.
        int status = 0;
        std::optional<Error> error;
        try {
          Error refusal;
          if (auto request = self->preparedURLRequest(&refusal)) {
            URLResponse response;
            Error failure;
            // data is nullopt on failure, and only then is error set; otherwise a response with
            // any status reaches the handler with its data.
            data = SendSynchronousRequest(*request, &response, &failure);
            status = response.statusCode;
            if (!data) error = failure;
          } else {
            error = refusal;
          }
        } catch (const std::exception& e) {
          // An exception drops any data already received and becomes an error of
          // kSocialErrorDomain with code 0.
          data.reset();
          error = Refusal(0, e.what(), self->url_);
        } catch (...) {
          data.reset();
          error = Refusal(0, SystemText("The request failed."), self->url_);
        }
        try {
          // The handler runs on the background queue, not on the caller's thread; an exception
          // from it is logged and swallowed.
          if (handler) handler(data, status, error);
        } catch (...) {
          Log("Social request: a completion handler failed");
        }
      });
}

std::string OAuth1Signature(const std::string& method, const std::string& url,
                            const Params& parameters, const std::string& consumerSecret,
                            const std::string& tokenSecret) {
  auto parsed = URL::Parse(url);
  std::string base;
  Params all = parameters;
  if (parsed) {
    std::string host = parsed->host();
    std::transform(host.begin(), host.end(), host.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    base = parsed->scheme() + "://" + host;
    if (auto port = parsed->port()) {
      const bool isDefault = (parsed->scheme() == "https" && *port == 443) ||
                             (parsed->scheme() == "http" && *port == 80);
      if (!isDefault) base += ":" + std::to_string(*port);
    }
    base += parsed->percentEncodedPath().empty() ? "/" : parsed->percentEncodedPath();
    if (parsed->query()) {
      // Query parameters of the URL join the signed parameters; for a URL that does not parse, the
      // base is the text before "?" and its query is left out.
      Params query = QueryPairs(*parsed->query());
      all.insert(all.end(), query.begin(), query.end());
    }
  } else {
    base = url.substr(0, url.find('?'));
  }
  Params encoded;
  for (const auto& [k, v] : all) encoded.emplace_back(Encode(k), Encode(v));
  // Pairs are sorted after encoding, by key and then by value, as OAuth 1.0a requires.
  std::sort(encoded.begin(), encoded.end());
  std::string paramText;
  for (const auto& [k, v] : encoded) {
    if (!paramText.empty()) paramText += '&';
    paramText += k + '=' + v;
  }
  const std::string text = method + '&' + Encode(base) + '&' + Encode(paramText);
  // With no token secret the key still ends in "&", e.g. "secret&".
  const std::string key = Encode(consumerSecret) + '&' + Encode(tokenSecret);
  return Base64Encode(HmacSha1(key, text));
}

std::string OAuth1AuthorizationHeader(const std::string& method, const std::string& url,
                                      const Params& parameters,
                                      const OAuth1Credentials& credentials,
                                      const std::string& nonce, std::int64_t timestamp) {
  Params oauth = {{"oauth_consumer_key", credentials.consumerKey},
                  {"oauth_nonce", nonce},
                  {"oauth_signature_method", "HMAC-SHA1"},
                  {"oauth_timestamp", std::to_string(timestamp)},
                  {"oauth_token", credentials.token},
                  {"oauth_version", "1.0"}};
  Params all = parameters;
  // The signature covers the request's own parameters and the oauth_ ones; the header carries only
  // the oauth_ ones plus the signature, sorted, with each value percent-encoded.
  all.insert(all.end(), oauth.begin(), oauth.end());
  oauth.emplace_back(
      "oauth_signature",
      OAuth1Signature(method, url, all, credentials.consumerSecret, credentials.tokenSecret));
  std::sort(oauth.begin(), oauth.end());
  std::string header = "OAuth ";
  for (std::size_t i = 0; i < oauth.size(); ++i) {
    if (i) header += ", ";
    header += oauth[i].first + "=\"" + Encode(oauth[i].second) + "\"";
  }
  return header;
}

}  // namespace platform
