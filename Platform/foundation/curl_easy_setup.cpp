#include "Platform/foundation/curl_easy_setup.h"

#include <arpa/inet.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "Platform/base/shared_library.h"
#include "Platform/foundation/url.h"
#include "Platform/foundation/url_request.h"

namespace platform {
namespace {

// Prefix of a host map target that asks for TLS. It is compared without regard to case and is
// removed before the address is used.
constexpr std::string_view kTLSTarget = "https://";

// Lowers only ASCII A-Z, so results never depend on the process locale; every other byte passes
// through unchanged.
std::string LowerAscii(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return s;
}

// The map's target for `host` (names compared in any case), or nullptr.
const std::string* MappedTarget(const std::string& host, const URLLoadingConfig& config) {
  // The exact-case lookup comes first, and the scan runs only when it misses. With two entries
  // that differ only in case, the exact one wins; otherwise the first met in iteration wins.
  auto mapped = config.hostMap.find(host);
  if (mapped != config.hostMap.end()) return &mapped->second;
  for (const auto& [name, target] : config.hostMap) {
    if (LowerAscii(name) == LowerAscii(host)) return &target;
  }
  return nullptr;
}

// Whether `host` (a name or an address, an IPv6 one in brackets or not) is this machine's own:
// "localhost" and its subdomains, 127.0.0.0/8, ::1 and an IPv4-mapped 127 address.
bool IsLoopbackHost(std::string host) {
  // Stripping the brackets lets "[::1]" from a URL and "::1" from a target parse alike.
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  host = LowerAscii(host);
  // A fully qualified "localhost." counts as "localhost".
  if (!host.empty() && host.back() == '.') host.pop_back();
  constexpr std::string_view kLocalhost = "localhost";
  if (host == kLocalhost) return true;
  // At least one character must come before ".localhost": "a.localhost" matches, while
  // ".localhost" alone does not.
  if (host.size() > kLocalhost.size() + 1 &&
      host.compare(host.size() - kLocalhost.size() - 1, std::string::npos, ".localhost") == 0) {
    return true;
  }
  unsigned char v4[4];
  // inet_pton with AF_INET takes only full dotted-quad text, so a shorthand such as "127.1" is not
  // read as an address and falls through.
  if (inet_pton(AF_INET, host.c_str(), v4) == 1) return v4[0] == 127;
  unsigned char v6[16];
  if (inet_pton(AF_INET6, host.c_str(), v6) == 1) {
    static constexpr unsigned char kLoopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    static constexpr unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (std::equal(v6, v6 + 16, kLoopback)) return true;
    return std::equal(v6, v6 + 12, kMapped) && v6[12] == 127;
  }
  return false;
}

// The host part of a host map target's "address:port" (the address of "[v6]:port" keeps its
// brackets; a target without a port is all host).
std::string TargetHost(const std::string& address) {
  // Bracketed form: "[::1]:8443" gives "[::1]". Without a closing bracket the whole text is
  // returned.
  if (!address.empty() && address.front() == '[') {
    auto close = address.find(']');
    return close == std::string::npos ? address : address.substr(0, close + 1);
  }
  auto colon = address.find(':');
  // Two or more colons without brackets can only be an IPv6 address with no port, such as "::1".
  if (colon != std::string::npos && address.find(':', colon + 1) != std::string::npos) {
    return address;  // a bare IPv6 address
  }
  return address.substr(0, colon);
}

}  // namespace

const CurlLibrary* CurlGlobalInit(std::string* error) {
  // A function-local static, so C++ builds it once even when first calls race; every later call
  // reuses the same library object.
  static LazyLibrary<CurlLibrary> library(
      "libcurl.so.4",
      [](SymbolBinder& bind, CurlLibrary& t) {
        bind(t.global_init, "curl_global_init");
        bind(t.easy_init, "curl_easy_init");
        bind(t.easy_cleanup, "curl_easy_cleanup");
        bind(t.easy_setopt, "curl_easy_setopt");
        bind(t.easy_getinfo, "curl_easy_getinfo");
        bind(t.easy_perform, "curl_easy_perform");
        bind(t.easy_strerror, "curl_easy_strerror");
        bind(t.free, "curl_free");
        bind(t.slist_append, "curl_slist_append");
        bind(t.slist_free_all, "curl_slist_free_all");
        bind(t.multi_init, "curl_multi_init");
        bind(t.multi_cleanup, "curl_multi_cleanup");
        bind(t.multi_setopt, "curl_multi_setopt");
        bind(t.multi_add_handle, "curl_multi_add_handle");
        bind(t.multi_remove_handle, "curl_multi_remove_handle");
        bind(t.multi_socket_action, "curl_multi_socket_action");
        bind(t.multi_info_read, "curl_multi_info_read");
        bind(t.url, "curl_url");
        bind(t.url_cleanup, "curl_url_cleanup");
        bind(t.url_set, "curl_url_set");
        bind(t.url_get, "curl_url_get");
      },
      [](const CurlLibrary& curl) {
        curl.global_init(CURL_GLOBAL_DEFAULT);
        // A peer that closes its end must give an error, not end the process.
        struct sigaction current {};
        // Only a default SIGPIPE disposition is replaced. A handler or an ignore already set by
        // the program is left as it is.
        if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
          signal(SIGPIPE, SIG_IGN);
        }
      });
  return library.get(error);
}

curl_slist* ApplyURLLoadingConfig(const CurlLibrary& curl, CURL* e, const std::string& host,
                                  const URLLoadingConfig& config) {
  // Certificates are always verified; a configured CA file is the only trust anchor.
  curl.easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  // The value 2 makes libcurl require the certificate's name to match the host.
  curl.easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!config.caFile.empty()) {
    curl.easy_setopt(e, CURLOPT_CAINFO, config.caFile.c_str());
    // Clearing CAPATH keeps a default directory of authorities from being trusted alongside the CA
    // file.
    curl.easy_setopt(e, CURLOPT_CAPATH, static_cast<char*>(nullptr));
  }

  // Host mapping: connect elsewhere, keep the name for Host and the certificate check.
  const std::string* target = MappedTarget(host, config);
  // A host without a map entry gives an empty address. The address is then used nowhere, because
  // the loopback check takes `host` and the function returns before building an entry.
  std::string address = target ? *target : std::string();
  if (LowerAscii(address.substr(0, kTLSTarget.size())) == kTLSTarget) {
    address.erase(0, kTLSTarget.size());
  }

  // The desktop's proxy settings (http_proxy, https_proxy, all_proxy, no_proxy) are libcurl's
  // own; a connection to this machine itself never goes through a proxy, as on the phone.
  if (target ? IsLoopbackHost(TargetHost(address)) : IsLoopbackHost(host)) {
    // An empty proxy string makes libcurl use no proxy at all, overriding the proxy environment
    // variables.
    curl.easy_setopt(e, CURLOPT_PROXY, "");
  }

  if (!target) return nullptr;
  std::string entry = host + "::" + address;
  curl_slist* connectTo = curl.slist_append(nullptr, entry.c_str());
  curl.easy_setopt(e, CURLOPT_CONNECT_TO, connectTo);
  // The caller owns the list. The handle keeps pointing at it, so the list must outlive every
  // transfer on that handle.
  return connectTo;
}

std::string URLForTransfer(const std::string& url, const URLLoadingConfig& config) {
  auto parsed = URL::Parse(url);
  // Only http URLs can change; unparsable URLs and other schemes come back unchanged.
  if (!parsed || parsed->scheme() != "http") return url;
  const std::string* target = MappedTarget(parsed->host(), config);
  if (!target || LowerAscii(target->substr(0, kTLSTarget.size())) != kTLSTarget) return url;
  return "https" + url.substr(url.find(':'));
}

Error ErrorForCurl(CURLcode rc, long osErrno, const std::string& url) {
  // Any code not listed below stays unknown.
  int code = kURLErrorUnknown;
  switch (rc) {
    case CURLE_UNSUPPORTED_PROTOCOL:
      code = kURLErrorUnsupportedURL;
      break;
    case CURLE_URL_MALFORMAT:
      code = kURLErrorBadURL;
      break;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      code = kURLErrorCannotFindHost;
      break;
    case CURLE_COULDNT_CONNECT:
      // A connect failure is split by the OS error: no route or a network that is down reads as
      // offline, ETIMEDOUT reads as a timeout, and anything else reads as cannot connect.
      if (osErrno == ENETUNREACH || osErrno == ENETDOWN) {
        code = kURLErrorNotConnectedToInternet;
      } else if (osErrno == ETIMEDOUT) {
        code = kURLErrorTimedOut;
      } else {
        code = kURLErrorCannotConnectToHost;
      }
      break;
    case CURLE_OPERATION_TIMEDOUT:
      code = kURLErrorTimedOut;
      break;
    case CURLE_PEER_FAILED_VERIFICATION:
      code = kURLErrorServerCertificateUntrusted;
      break;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CLIENTCERT:
    case CURLE_USE_SSL_FAILED:
      code = kURLErrorSecureConnectionFailed;
      break;
    // Failures that occur after the connection was made count as a lost connection.
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
      code = kURLErrorNetworkConnectionLost;
      break;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_HTTP3:
      code = kURLErrorBadServerResponse;
      break;
    case CURLE_TOO_MANY_REDIRECTS:
      code = kURLErrorHTTPTooManyRedirects;
      break;
    default:
      break;
  }
  return MakeURLError(code, url);
}

}  // namespace platform
