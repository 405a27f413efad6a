/*
 * Keeps HTTP header fields in a vector whose names are compared without ASCII case through
 * SameName, which set, add, remove and get all use. It also derives a response's media type and
 * builds URL loading errors with texts in the device's language. set and add differ on a repeated
 * name: set replaces the first field's value and drops later duplicates, while add joins onto the
 * first one.
 */
#include "Platform/foundation/url_request.h"

#include <algorithm>

#include "Platform/foundation/localized_strings.h"
#include "Platform/foundation/system_text.h"

namespace platform {
namespace {

// Lengths must match first; then bytes are compared one by one with only A-Z folded, so
// "Content-Type" matches "content-type" but non-ASCII bytes must match exactly.
bool SameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

}  // namespace

void HTTPHeaders::set(const std::string& name, const std::string& value) {
  auto first = std::find_if(fields_.begin(), fields_.end(),
                            [&](const Field& f) { return SameName(f.first, name); });
  if (first == fields_.end()) {
    fields_.emplace_back(name, value);
    return;
  }
  // Searching from first + 1 keeps the first field where it stood, with its name spelled as first
  // given: for example, [A:1, b:2, a:3] with set("a", "x") becomes [A:x, b:2].
  first->second = value;
  fields_.erase(std::remove_if(first + 1, fields_.end(),
                               [&](const Field& f) { return SameName(f.first, name); }),
                fields_.end());
}

void HTTPHeaders::add(const std::string& name, const std::string& value) {
  for (auto& f : fields_) {
    if (SameName(f.first, name)) {
      // Joins onto the first match only: "Accept: a" followed by add("accept", "b") gives "a, b"
      // under the name "Accept".
      f.second += ", " + value;
      return;
    }
  }
  fields_.emplace_back(name, value);
}

void HTTPHeaders::remove(const std::string& name) {
  fields_.erase(std::remove_if(fields_.begin(), fields_.end(),
                               [&](const Field& f) { return SameName(f.first, name); }),
                fields_.end());
}

std::optional<std::string> HTTPHeaders::get(const std::string& name) const {
  for (const auto& f : fields_) {
    if (SameName(f.first, name)) return f.second;
  }
  return std::nullopt;
}

std::string URLResponse::mimeType() const {
  std::string type = headers.get("Content-Type").value_or("");
  // Cuts at the first ';', then trims spaces and tabs from both ends and lowers A-Z, so "
  // Text/HTML; charset=utf-8" becomes "text/html". An absent header gives "", since find returns
  // npos and substr then takes the whole empty string.
  type = type.substr(0, type.find(';'));
  auto notSpace = [](char c) { return c != ' ' && c != '\t'; };
  type.erase(type.begin(), std::find_if(type.begin(), type.end(), notSpace));
  type.erase(std::find_if(type.rbegin(), type.rend(), notSpace).base(), type.end());
  for (char& c : type) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return type;
}

Error MakeURLError(int code, const std::string& failingURL) {
  std::string text;
  switch (code) {
    case kURLErrorCancelled:
      text = "cancelled";
      break;
    case kURLErrorBadURL:
      text = "bad URL";
      break;
    case kURLErrorTimedOut:
      text = "The request timed out.";
      break;
    case kURLErrorUnsupportedURL:
      text = "unsupported URL";
      break;
    case kURLErrorCannotFindHost:
      text = "A server with the specified hostname could not be found.";
      break;
    case kURLErrorCannotConnectToHost:
      text = "Could not connect to the server.";
      break;
    case kURLErrorNetworkConnectionLost:
      text = "The network connection was lost.";
      break;
    case kURLErrorHTTPTooManyRedirects:
      text = "too many HTTP redirects";
      break;
    case kURLErrorNotConnectedToInternet:
      text = "The Internet connection appears to be offline.";
      break;
    case kURLErrorBadServerResponse:
      text = "bad server response";
      break;
    case kURLErrorFileDoesNotExist:
      text = "The requested URL was not found on this server.";
      break;
    case kURLErrorDataLengthExceedsMaximum:
      text = "The reply was too large.";
      break;
    case kURLErrorSecureConnectionFailed:
      text = "An SSL error has occurred and a secure connection to the server cannot be made.";
      break;
    case kURLErrorServerCertificateUntrusted: {
      auto url = URL::Parse(failingURL);
      // Falls back to the system text for "the server" when the URL does not parse or has no host,
      // then fills that name into the %@ placeholder.
      std::string host = url && !url->host().empty() ? url->host() : SystemText("the server");
      return Error{
          kURLErrorDomain, code,
          FormatPlaceholders(SystemText("The certificate for this server is invalid. You might be "
                                        "connecting to a server that is pretending to be "
                                        "\xE2\x80\x9C%@\xE2\x80\x9D which could put your "
                                        "confidential information at risk."),
                             {FormatArg(host)}),
          failingURL};
    }
    // Codes without a case of their own, kURLErrorUnknown among them, get the generic text.
    default:
      text = "unknown error";
      break;
  }
  // The platform's descriptions come in the device's language, as the phone's own do.
  return Error{kURLErrorDomain, code, SystemText(text), failingURL};
}

}  // namespace platform
