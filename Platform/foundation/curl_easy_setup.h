#pragma once
// What every libcurl easy handle of the platform layer shares with URL loading: one-time library
// set-up, certificate checks with the configured authorities, the host map, and the URL error that
// stands for a failed transfer. For the layer's own .cpp files (it includes curl's header, for its
// types and constants: the library itself is opened on first use).
#include <curl/curl.h>

#include <string>

#include "Platform/foundation/error.h"
#include "Platform/foundation/transport.h"

namespace platform {

// The functions of libcurl the layer calls.
struct CurlLibrary {
  decltype(&::curl_global_init) global_init;
  decltype(&::curl_easy_init) easy_init;
  decltype(&::curl_easy_cleanup) easy_cleanup;
  decltype(&::curl_easy_setopt) easy_setopt;
  decltype(&::curl_easy_getinfo) easy_getinfo;
  decltype(&::curl_easy_perform) easy_perform;
  decltype(&::curl_easy_strerror) easy_strerror;
  decltype(&::curl_free) free;
  decltype(&::curl_slist_append) slist_append;
  decltype(&::curl_slist_free_all) slist_free_all;
  decltype(&::curl_multi_init) multi_init;
  decltype(&::curl_multi_cleanup) multi_cleanup;
  decltype(&::curl_multi_setopt) multi_setopt;
  decltype(&::curl_multi_add_handle) multi_add_handle;
  decltype(&::curl_multi_remove_handle) multi_remove_handle;
  decltype(&::curl_multi_socket_action) multi_socket_action;
  decltype(&::curl_multi_info_read) multi_info_read;
  decltype(&::curl_url) url;
  decltype(&::curl_url_cleanup) url_cleanup;
  decltype(&::curl_url_set) url_set;
  decltype(&::curl_url_get) url_get;
};

// Opens and initialises libcurl once per process (from any thread) and keeps a peer that closes
// its end from ending it. nullptr, with the reason in `error`, when libcurl cannot be opened.
const CurlLibrary* CurlGlobalInit(std::string* error = nullptr);

// Turns certificate verification on (peer and host name), trusting only `config.caFile` when one is
// set, and, when `host` is in the host map, connects to the mapped address while the request keeps
// its host name (an "https://" before the address is left out here: see URLForTransfer). The
// desktop's proxy settings apply, except to a connection to this machine (`host`, or the address it
// is mapped to, is loopback), which never goes through a proxy. Returns
// the connect-to list the handle now uses (nullptr when none): free it with slist_free_all once
// the handle is cleaned up.
curl_slist* ApplyURLLoadingConfig(const CurlLibrary& curl, CURL* easy, const std::string& host,
                                  const URLLoadingConfig& config);

// The URL to hand libcurl for `url`: the URL itself, except that an http URL whose host is mapped
// to an "https://address:port" target goes over https, to a server that speaks TLS only.
std::string URLForTransfer(const std::string& url, const URLLoadingConfig& config);

// The URL error for a transfer that ended with `rc` (`osErrno` from CURLINFO_OS_ERRNO).
Error ErrorForCurl(CURLcode rc, long osErrno, const std::string& url);

}  // namespace platform
