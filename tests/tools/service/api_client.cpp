/*
 * Builds signed HTTPS requests for the local test service and turns the answers into Reply values.
 * Send runs one libcurl exchange that trusts the service's CA file, gathering the body through
 * Collect and each header line through CollectHeader; the status stays 0 when the transfer fails.
 * ApiClient::call takes the signature headers from signatureHeaders, adds a JSON content type when
 * there is a body, appends extraHeaders, and passes everything to Send; get, post and del only
 * choose the method. createAccount fills userId and token, so calls that need a session must come
 * after it. OpensslHmacBase64 computes an HMAC outside the process through the openssl command
 * line.
 */
#include "api_client.h"

#include <curl/curl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "Platform/base/uuid.h"
#include "api_signature.h"
#include "text_util.h"

namespace servicetest {

// Parsing uses no callback and has exceptions off, so an empty or non-JSON body never throws here.
nlohmann::json Reply::json() const { return nlohmann::json::parse(body, nullptr, false); }

bool Reply::success() const {
  auto j = json();
  // A reply that is not an object counts as a failure, and so does a missing "success" key,
  // because value() then falls back to false.
  return j.is_object() && j.value("success", false) == true;
}

namespace {

// This is the libcurl write callback. It appends each chunk to the std::string given as WRITEDATA
// and returns size * n to report every byte taken, since any other count makes libcurl abort the
// transfer.
size_t Collect(char* data, size_t size, size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}

// libcurl calls this once per header line, including the status line and the blank line that ends
// the headers. Neither of those has a colon, so only real headers become pairs, and their names
// keep the case they were sent with.
size_t CollectHeader(char* data, size_t size, size_t n, void* out) {
  std::string line(data, size * n);
  auto colon = line.find(':');
  if (colon != std::string::npos) {
    // The value is everything after the first colon, with trailing CR/LF and leading spaces
    // stripped next. For example, "Date: x\r\n" becomes ("Date", "x").
    std::string value = line.substr(colon + 1);
    while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) value.pop_back();
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    static_cast<Headers*>(out)->emplace_back(line.substr(0, colon), value);
  }
  return size * n;
}

}  // namespace

Reply Send(const testsupport::LocalService& svc, const std::string& method,
           const std::string& pathAndQuery, const std::string& body, const Headers& headers) {
  // The function-local static makes curl_global_init run once, on the first Send, even when tests
  // call Send from several threads.
  static const bool init = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  (void)init;
  Reply r;
  CURL* curl = curl_easy_init();
  std::string url = svc.baseURL() + pathAndQuery;
  curl_slist* list = nullptr;
  // Each header is written as "Name: value". An empty value is written as "Name;", because libcurl
  // would treat a bare "Name:" as a request to remove that header.
  for (auto& [k, v] : headers)
    list = curl_slist_append(list, (k + (v.empty() ? ";" : ": " + v)).c_str());
  // A target without a path ("?a=b") goes out exactly as it is, as a hostile client may send it.
  if (!pathAndQuery.empty() && pathAndQuery[0] == '?') {
    // libcurl still needs a URL with a path to parse, so "/" fills that role while
    // CURLOPT_REQUEST_TARGET controls what goes on the request line.
    url = svc.baseURL() + "/";
    curl_easy_setopt(curl, CURLOPT_REQUEST_TARGET, pathAndQuery.c_str());
  }
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // Server certificates are checked only against the service's own CA file.
  curl_easy_setopt(curl, CURLOPT_CAINFO, svc.caPath().c_str());
  // Setting the verb as a custom request sends any method as given, PATCH included.
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
  if (!body.empty()) {
    // POSTFIELDS points into body without copying it, which works because body is the caller's
    // reference and outlives curl_easy_perform. The explicit size lets a body contain NUL bytes.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  }
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &r.body);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, CollectHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &r.headers);
  // The whole transfer is capped at 30 seconds. A timeout counts as a failed perform, so status
  // stays 0.
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
  // The status is read only after a successful perform, so any transport error leaves the Reply's
  // default of 0.
  if (curl_easy_perform(curl) == CURLE_OK)
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &r.status);
  // The header list can be freed only now, because libcurl uses it during perform without copying
  // it.
  curl_slist_free_all(list);
  curl_easy_cleanup(curl);
  return r;
}

// The text goes through a mkstemp file so that any bytes, including the newlines of a signature
// string, reach openssl unchanged. An empty string comes back when the file cannot be created or
// fully written. The temporary file is unlinked on every path after creation.
std::string OpensslHmacBase64(const std::string& key, const std::string& text) {
  char name[] = "/tmp/tavri-sign.XXXXXX";
  int fd = mkstemp(name);
  if (fd < 0) return {};
  bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  if (!written) {
    unlink(name);
    return {};
  }
  std::string cmd =
      "openssl dgst -sha256 -hmac '" + key + "' -binary '" + name + "' | openssl base64 -A";
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[256];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  unlink(name);
  return out;
}

Headers ApiClient::signatureHeaders(const std::string& method, const std::string& pathAndQuery,
                                    double time) const {
  service::ServiceSettings s;
  s.applicationKey = svc_.applicationKey();
  s.clientKey = svc_.clientKey();
  s.apiHost = "127.0.0.1";
  auto q = pathAndQuery.find('?');
  std::string path = pathAndQuery.substr(0, q);
  std::string query = q == std::string::npos ? "" : pathAndQuery.substr(q + 1);
  std::string ts = service::ApiTimestampText(time < 0 ? service::NowSeconds() : time);
  return {{"X-NCMB-Application-Key", s.applicationKey},
          {"X-NCMB-Object-Id", userId},
          {"X-NCMB-Apps-Session-Token", token},
          {"X-NCMB-Signature", service::SignApiRequest(s, method, path, query, ts)},
          {"X-NCMB-Timestamp", ts}};
}

Reply ApiClient::call(const std::string& method, const std::string& pathAndQuery,
                      const std::string& body) const {
  Headers h = signatureHeaders(method, pathAndQuery);
  // A JSON content type is added only when a body is sent.
  if (!body.empty()) h.emplace_back("Content-Type", "application/json");
  // extraHeaders go after the signature headers. A name that repeats one of those is sent twice.
  h.insert(h.end(), extraHeaders.begin(), extraHeaders.end());
  return Send(svc_, method, pathAndQuery, body, h);
}

Reply ApiClient::get(const std::string& pathAndQuery) const {
  return call("GET", pathAndQuery, "");
}

Reply ApiClient::post(const std::string& path, const nlohmann::json& body) const {
  // A null json sends no body, which is how post(path, nullptr) works. Any other value is
  // pretty-printed with an indent of 2.
  return call("POST", path, body.is_null() ? "" : body.dump(2));
}

Reply ApiClient::del(const std::string& path) const { return call("DELETE", path, ""); }

// userId gets a fresh UUID and token is cleared before registering, so a failed attempt leaves no
// stale session behind. The random password exists only inside this call and is used for the login
// that follows. get<std::string> throws if the login reply lacks a string at data.session_token.
bool ApiClient::createAccount(const std::string& name) {
  userId = platform::NewUUIDString();
  token.clear();
  std::string password = "pw-" + platform::NewUUIDString();
  Reply r = post("/users.json", {{"id", userId},
                                 {"password", password},
                                 {"name", name},
                                 {"tag", nlohmann::json::array({1, 2, 3})},
                                 {"description", ""},
                                 {"favorites_area", ""},
                                 {"image", ""},
                                 {"thumb", ""}});
  if (!r.success()) return false;
  Reply login = post("/users/login.json", {{"id", userId}, {"password", password}});
  if (!login.success()) return false;
  token = login.json()["data"]["session_token"].get<std::string>();
  return !token.empty();
}

}  // namespace servicetest
