#pragma once
// Small downloads (pictures, voices) in one call.
#include <optional>
#include <string>

#include "Platform/foundation/url_request.h"

namespace platform {

// The bytes at `url`: the body of a 2xx reply to a GET (through the process's transport), or a
// local file's contents for a file URL. Blocks the calling thread, for the network up to `timeout`
// seconds of silence. nullopt on failure, with `error` filled when given (another status than 2xx
// is "bad server response").
std::optional<Bytes> FetchData(const std::string& url, double timeout = 30, Error* error = nullptr);

}  // namespace platform
