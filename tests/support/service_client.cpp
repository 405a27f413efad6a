#include "support/service_client.h"

#include <curl/curl.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cmath>
#include <ctime>
#include <map>

namespace testing_support {

namespace {

// A libcurl write callback: returning `size * n` tells curl that every byte was taken, and the
// bytes are appended to the caller's string.
size_t Collect(char* data, size_t size, size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}

// One exchange; the body, or nullopt when nothing came back.
long Exchange(const std::string& url, const std::string& method, const std::string& body,
              const std::vector<std::string>& headers, const std::string& caFile,
              const std::string& resolve, std::string* out) {
  // The function-local static makes curl_global_init run only once, on the first call.
  static const bool init = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  (void)init;
  CURL* curl = curl_easy_init();
  // 0, the same value as a failed transfer.
  if (!curl) return 0;
  curl_slist* list = nullptr;
  for (const auto& h : headers) list = curl_slist_append(list, h.c_str());
  // A CURLOPT_RESOLVE entry has the form "host:port:address"; fetchMedia uses it to reach the
  // store's name on the loopback address.
  curl_slist* resolveList = resolve.empty() ? nullptr : curl_slist_append(nullptr, resolve.c_str());
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
  if (resolveList) curl_easy_setopt(curl, CURLOPT_RESOLVE, resolveList);
  // Only a non-empty body is attached, so GET and DELETE go out without one.
  if (!body.empty()) {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  }
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, out);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
  long status = 0;
  // The status stays 0 when the transfer itself fails; HTTP error statuses such as 401 are still
  // returned.
  if (curl_easy_perform(curl) == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_slist_free_all(list);
  curl_slist_free_all(resolveList);
  curl_easy_cleanup(curl);
  return status;
}

}  // namespace

const nlohmann::json& ServiceClient::Reply::data() const {
  // A static null value, so the returned reference stays valid whatever `json` holds.
  static const nlohmann::json none;
  return json.is_object() && json.contains("data") ? json["data"] : none;
}

// The fraction is truncated, not rounded. For example, 1.2345 gives "1970-01-01T00:00:01.234Z".
// `floor` keeps negative times on the right second.
std::string ServiceClient::Timestamp(double seconds) {
  std::time_t whole = static_cast<std::time_t>(std::floor(seconds));
  int millis = static_cast<int>((seconds - std::floor(seconds)) * 1000);
  std::tm tm{};
  gmtime_r(&whole, &tm);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, millis);
  return text;
}

std::string ServiceClient::Sign(const std::string& key, const std::string& text) {
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
            reinterpret_cast<const unsigned char*>(text.data()), text.size(), mac, &length))
    return {};
  // Room for base64 plus the NUL that EVP_EncodeBlock writes: 32 MAC bytes need 4*11 = 44
  // characters and a buffer of 45. The resize then drops the NUL.
  std::string out(4 * ((length + 2) / 3) + 1, '\0');
  int n =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), mac, static_cast<int>(length));
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return out;
}

ServiceClient::Reply ServiceClient::call(const std::string& method, const std::string& pathAndQuery,
                                         const std::string& body) const {
  // The signed text: method, host, path, then the four fixed parameters and (for GET) the
  // query's pieces, sorted by name.
  const auto q = pathAndQuery.find('?');
  const std::string path = pathAndQuery.substr(0, q);
  const std::string query = q == std::string::npos ? "" : pathAndQuery.substr(q + 1);
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  const std::string ts = Timestamp(static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9);
  // std::map keeps the names in byte order, so uppercase names come before lowercase ones. For
  // example, a GET with "user=u1&page=1" signs
  // "SignatureMethod=HmacSHA256&SignatureVersion=2&X-NCMB-Application-Key=…&X-NCMB-Timestamp=…&page=1&user=u1".
  std::map<std::string, std::string> params = {
      {"SignatureMethod", "HmacSHA256"},
      {"SignatureVersion", "2"},
      {"X-NCMB-Application-Key", service_.applicationKey()},
      {"X-NCMB-Timestamp", ts}};
  // Only a GET's query pieces are signed; values are signed exactly as written, with no encoding
  // or decoding.
  if (method == "GET") {
    size_t start = 0;
    while (start < query.size()) {
      size_t end = query.find('&', start);
      if (end == std::string::npos) end = query.size();
      const std::string piece = query.substr(start, end - start);
      const auto eq = piece.find('=');
      // A piece without '=' gets an empty value, and a repeated name keeps its last value.
      params[piece.substr(0, eq)] = eq == std::string::npos ? "" : piece.substr(eq + 1);
      start = end + 1;
    }
  }
  std::string sorted;
  for (const auto& [k, v] : params) sorted += (sorted.empty() ? "" : "&") + k + "=" + v;
  const std::string host = "127.0.0.1";
  const std::string signature =
      Sign(service_.clientKey(), method + "\n" + host + "\n" + path + "\n" + sorted);

  std::vector<std::string> headers = {"X-NCMB-Application-Key: " + service_.applicationKey(),
                                      "X-NCMB-Signature: " + signature, "X-NCMB-Timestamp: " + ts};
  // libcurl sends a header written as "Name;" with an empty value, so the header is present even
  // when no one is logged in.
  headers.push_back(userId_.empty() ? "X-NCMB-Object-Id;" : "X-NCMB-Object-Id: " + userId_);
  headers.push_back(token_.empty() ? "X-NCMB-Apps-Session-Token;"
                                   : "X-NCMB-Apps-Session-Token: " + token_);
  if (!body.empty()) headers.push_back("Content-Type: application/json");
  std::string text;
  Reply reply;
  reply.status = Exchange(service_.baseURL() + pathAndQuery, method, body, headers,
                          service_.caPath(), "", &text);
  // A body that is not JSON, including an empty one, becomes a discarded value instead of
  // throwing; `success()` is then false.
  reply.json = nlohmann::json::parse(text, nullptr, false);
  return reply;
}

ServiceClient::Reply ServiceClient::get(const std::string& pathAndQuery) const {
  return call("GET", pathAndQuery, "");
}

ServiceClient::Reply ServiceClient::post(const std::string& path,
                                         const nlohmann::json& body) const {
  return call("POST", path, body.dump());
}

ServiceClient::Reply ServiceClient::del(const std::string& path) const {
  return call("DELETE", path, "");
}

bool ServiceClient::logIn(const std::string& userId, const std::string& password) {
  // Both are cleared first, so a refused login leaves the client without a session, and the login
  // request itself is sent unauthenticated.
  userId_.clear();
  token_.clear();
  Reply r = post("/users/login.json", {{"id", userId}, {"password", password}});
  if (!r.success() || !r.data().contains("session_token")) return false;
  // The reply's id is used if it has one, otherwise the id that was asked for.
  userId_ = r.data().value("id", userId);
  token_ = r.data()["session_token"].get<std::string>();
  return true;
}

std::string ServiceClient::fetchMedia(const std::string& url) const {
  // http://bucket/key: the store answers on the service's port, over TLS, under its name.
  const std::string scheme = "http://";
  if (url.rfind(scheme, 0) != 0) return {};
  const auto slash = url.find('/', scheme.size());
  if (slash == std::string::npos) return {};
  const std::string host = url.substr(scheme.size(), slash - scheme.size());
  const std::string port = std::to_string(service_.port());
  std::string body;
  long status = Exchange("https://" + host + ":" + port + url.substr(slash), "GET", "", {},
                         service_.caPath(), host + ":" + port + ":127.0.0.1", &body);
  return status == 200 ? body : std::string();
}

}  // namespace testing_support
