#pragma once
// A device for the sharing screens: Twitter and Facebook accounts, LINE installed, a position at
// the local service's seed point; and Twitter's and Facebook's answers made on the machine, so
// that no test request leaves it.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "Platform/foundation/transport.h"
#include "Platform/foundation/url.h"

namespace testing_support {

// The device options (platform::DeviceOptions::fromJSONText of its text); a test adds what else
// its device needs.
inline nlohmann::json SocialDevice() {
  return nlohmann::json::parse(R"({
  "preferred_languages": ["en"],
  "location": {"mode": "fix", "latitude": 35.6812, "longitude": 139.7671},
  "can_open_schemes": ["http", "https", "line"],
  "accounts": {
    "twitter": [{"identifier": "T-1", "username": "alice", "properties": {"user_id": "12"},
                 "credentials": {"oauth_token": "tok-1", "oauth_token_secret": "s-1"}}],
    "facebook": [{"identifier": "F-1", "username": "alice@example.com",
                  "properties": {"uid": "1000"}, "credentials": {"access_token": "fb-token"}}]
  }
})");
}

// Whether `request` goes to Twitter or Facebook.
inline std::string SocialHost(const platform::URLRequest& request) {
  auto parsed = platform::URL::Parse(request.url);
  const std::string host = parsed ? parsed->host() : std::string();
  return host == "api.twitter.com" || host == "graph.facebook.com" ? host : std::string();
}

// Twitter's or Facebook's answer to a post (tweet 7, Facebook post "1000_7"); nothing for any
// other host.
inline std::optional<platform::TransportResult> SocialReply(const platform::URLRequest& request) {
  const std::string host = SocialHost(request);
  if (host.empty()) return std::nullopt;
  platform::TransportResult r;
  r.response = platform::URLResponse{};
  r.response->statusCode = 200;
  r.response->url = request.url;
  r.response->headers.set("Content-Type", "application/json");
  const std::string body =
      host == "api.twitter.com" ? R"({"id": 7, "id_str": "7"})" : R"({"id": "1000_7"})";
  r.body.assign(body.begin(), body.end());
  return r;
}

}  // namespace testing_support
