#pragma once
// What every libcurl easy handle of the platform layer shares with URL loading: one-time library
// set-up, certificate checks with the configured authorities, the host map, and the URL error that
// stands for a failed transfer. For the layer's own .cpp files (it includes curl's header).
#include <curl/curl.h>

#include <string>

#include "Platform/foundation/error.h"
#include "Platform/foundation/transport.h"

namespace platform {

// Initialises libcurl once per process and keeps a peer that closes its end from ending it.
void CurlGlobalInit();

// Turns certificate verification on (peer and host name), trusting only `config.caFile` when one is
// set, and, when `host` is in the host map, connects to the mapped address while the request keeps
// its host name (an "https://" before the address is left out here: see URLForTransfer). Returns
// the connect-to list the handle now uses (nullptr when none): free it with curl_slist_free_all
// once the handle is cleaned up.
curl_slist* ApplyURLLoadingConfig(CURL* easy, const std::string& host,
                                  const URLLoadingConfig& config);

// The URL to hand libcurl for `url`: the URL itself, except that an http URL whose host is mapped
// to an "https://address:port" target goes over https, to a server that speaks TLS only.
std::string URLForTransfer(const std::string& url, const URLLoadingConfig& config);

// The URL error for a transfer that ended with `rc` (`osErrno` from CURLINFO_OS_ERRNO).
Error ErrorForCurl(CURLcode rc, long osErrno, const std::string& url);

}  // namespace platform
