#pragma once
// The frame of every call to the service's API: building and signing a request, sending it
// asynchronously (this object is the connection's delegate; the connection keeps it, and so its
// delegate, alive until the call ends) or synchronously, and the alerts for HTTP errors.
//
// Every reply is a JSON object {"success": bool, "data": ..., "pagination": {...}}; a call counts
// as done only when "success" is present and true. A reply that is not a JSON object counts as one
// without "success".
//
// Request classes derive from NETBase, build their request with MakeRequest (path from Path, ids
// percent-encoded as one segment, query from Query), start it with startConnection, and override
// connectionDidFinishLoading and, for their failed callback, didFailWithError. A class that shows
// other alerts overrides connection_didReceiveResponse or connection_didFailWithError.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Platform/foundation/error.h"
#include "Platform/foundation/url_connection.h"
#include "Platform/foundation/url_request.h"
#include "Services/SignatureRequest.h"

class NETBase : public std::enable_shared_from_this<NETBase> {
 public:
  NETBase();
  virtual ~NETBase();
  NETBase(const NETBase&) = delete;
  NETBase& operator=(const NETBase&) = delete;

  // The reply body of an asynchronous call.
  platform::Bytes data;
  // The response of an asynchronous call, once it arrived.
  std::optional<platform::URLResponse> httpResponse;
  // The running asynchronous connection; cleared when it ends, fails or is cancelled.
  std::shared_ptr<platform::URLConnection> connection;
  // When true the HTTP-status alerts of connection_didReceiveResponse are not shown.
  bool disableAlert = false;

  // ---- Asynchronous connection callbacks (on the main run loop).
  // Empties `data`, keeps the response; unless disableAlert: 401 asks for a new login, any other
  // status above 399 shows "error" / "InvalidRequest". Loading goes on in every case.
  virtual void connection_didReceiveResponse(const std::shared_ptr<platform::URLConnection>& conn,
                                             const platform::URLResponse& response);
  // Appends to `data`.
  virtual void connection_didReceiveData(const std::shared_ptr<platform::URLConnection>& conn,
                                         const platform::Bytes& bytes);
  // Cancels and clears the connection, shows "Error" with the error's description (also when
  // alerts are disabled), then calls didFailWithError.
  virtual void connection_didFailWithError(const std::shared_ptr<platform::URLConnection>& conn,
                                           const platform::Error& error);
  // The end of the reply: each request class parses `data` and sends its done or failed callback.
  virtual void connectionDidFinishLoading(const std::shared_ptr<platform::URLConnection>& conn) {}
  // Hook after a transport failure: request classes send their failed callback here.
  virtual void didFailWithError(const platform::Error& error) {}
  // Cancels the running connection and clears it.
  void cancel();

  // Replies longer than this are parsed off the main thread.
  static constexpr std::size_t kParseOnMainThreadBytes = 1u << 20;
  // Parses `data` (the finished reply) and hands the result (nullptr: not JSON) to `answer` on
  // the main loop; this object stays alive until then. A reply longer than
  // kParseOnMainThreadBytes is parsed on a background queue meanwhile. Answers keep the order in
  // which their replies ended: a reply that ends after a large one waits for it. A small reply
  // with nothing ahead of it is answered at once, within this call.
  void parseReplyThen(std::function<void(const std::shared_ptr<nlohmann::json>&)> answer);
  // The same for a reply that carries a list in "data": `done` gets it (null when the reply has
  // none) when "success" is true; `failed` is called for any other reply.
  void parseDataThen(std::function<void(const nlohmann::json& data)> done,
                     std::function<void()> failed);

  // ---- Synchronous helpers: block the calling thread (the main thread) until the reply or the
  // 30-second time-out; the run loop does not turn meanwhile. The HTTP status is not examined.
  // The whole reply when its "success" is true; nullptr otherwise. With no reply, "Error" with
  // the error's description is shown (unless `alert` is false) and `error` receives it.
  static std::shared_ptr<nlohmann::json> GetConnectionSync(const std::string& path);
  static std::shared_ptr<nlohmann::json> PostConnectionSync(const std::string& path,
                                                            const nlohmann::json& dicPostData,
                                                            platform::Error* error);
  static std::shared_ptr<nlohmann::json> PostConnectionSync(const std::string& path,
                                                            const nlohmann::json& dicPostData,
                                                            platform::Error* error, bool alert);
  static std::shared_ptr<nlohmann::json> DeleteConnectionSync(const std::string& path,
                                                              platform::Error* error);

  // ---- Shared request building.
  static constexpr double kTimeout = 30.0;
  // The longest reply of the service's API taken (its pages are bounded far below this).
  static constexpr std::size_t kMaxReplyBytes = 8u << 20;
  static constexpr int kDefaultCachePolicy = 0;
  static constexpr int kReloadIgnoringCachePolicy = 4;

  // The API base URL from the settings ("https://host", no trailing "/").
  static std::string APIBaseURL();
  // One path segment or query value, percent-encoded (unreserved characters kept), so that an id
  // from a reply or a screen cannot change the path or the query.
  static std::string Escape(const std::string& segment);
  // "/" resource ["/" escaped id] ".json"; `resource` is the fixed part ("users", "users/login",
  // "follows/from") and is not escaped.
  static std::string Path(const std::string& resource,
                          const std::optional<std::string>& id = std::nullopt);
  // "k1=v1&k2=v2" in the given order, keys and values escaped.
  static std::string Query(std::initializer_list<std::pair<std::string, std::string>> pairs);
  static std::string Query(const std::vector<std::pair<std::string, std::string>>& pairs);
  // A signed request: URL = base + path [+ "?" + query], 30-second time-out, the method, for a
  // body its pretty-printed JSON with "Content-Type: application/json", and the signature of
  // `path` made last.
  static SignatureRequest MakeRequest(const std::string& method, const std::string& path,
                                      const std::optional<std::string>& query = std::nullopt,
                                      const nlohmann::json* body = nullptr,
                                      int cachePolicy = kDefaultCachePolicy);
  // True when the request's path ends in an empty id segment ("/users/.json"): such a request
  // is never sent.
  static bool MissingId(const platform::URLRequest& request);
  // Starts `request` asynchronously with this object as the connection's delegate and a new
  // empty `data`. False when no connection could be made or the path lacks its id.
  bool startConnection(const SignatureRequest& request);

  // What a synchronous send brought back.
  struct SyncReply {
    std::optional<platform::URLResponse> response;
    // The parsed body; nullptr when there was no reply or it was not JSON.
    std::shared_ptr<nlohmann::json> body;
    // Set when no reply came (no connection, time-out, TLS failure).
    std::optional<platform::Error> error;
    int statusCode() const { return response ? response->statusCode : 0; }
    bool success() const;
    // No success, and the service answered that it holds no such thing (HTTP 404): deleted
    // meanwhile, elsewhere.
    bool gone() const { return !success() && statusCode() == 404; }
  };
  // Sends on the calling thread. Shows "Error" with the description when no reply came and
  // `alert` is true, and, with `alert`, the clock message for a 401 that ClockDiffers explains. A
  // request whose path lacks its id is not sent: `error` is set, no alert.
  static SyncReply SendSync(const SignatureRequest& request, bool alert = true);

  // ---- Reply envelope.
  // True when `reply` is an object whose "success" is present and true.
  static bool IsSuccess(const nlohmann::json& reply);
  // The parsed reply body (nullptr when it is not JSON); never throws.
  static std::shared_ptr<nlohmann::json> ParseReply(const platform::Bytes& bytes);
  // The body as a console line shows it: JSON with the values of "session_token" and "password"
  // replaced, or the raw text when it is not JSON.
  static std::string RedactedText(const platform::Bytes& bytes);
  static std::string RedactedText(const nlohmann::json& json);

  // ---- Messages.
  static void ShowAlert(const std::string& title, const std::string& message);
  // "Error" with the error's localized description.
  static void ShowErrorAlert(const platform::Error& error);
  // The localized text of `key`.
  static std::string Localized(const std::string& key);

  // ---- The device's clock against the service's.
  // How far the device's clock may be from the service's before a refused signature (HTTP 401)
  // is taken for the clock's fault rather than the login's: the service takes signatures made up
  // to 15 minutes either side of its own time.
  static constexpr double kClockTolerance = 15 * 60;
  // True when the reply's Date is further than kClockTolerance from the device's clock: the
  // request's signed time was outside what the service accepts, and logging in again cannot help.
  static bool ClockDiffers(const platform::URLResponse& response);
  // Seconds the service's clock was ahead of the device's (negative: behind) by the Date of the
  // last reply of an asynchronous call that had one; nullopt before any. A Date is whole seconds
  // and written before the reply travels, so this reads up to a second or two less than it is.
  static std::optional<double> ServiceTimeAhead();
  // Says that the device's date and time differ from the service's ("ClockDiffersTitle" /
  // "ClockDiffers"); at most one such message stands at a time, however many requests fail.
  static void ShowClockAlert();

  // What the application does when a reply says the login has expired (HTTP 401, alerts
  // enabled): set at launch (AppDelegate::installRequestHandlers); nothing while unset.
  static void setUnauthorizedHandler(std::function<void()> handler);

 private:
  class ConnectionDelegate;
  // Clears `connection` when it is still the one that ended.
  void dropConnection(const std::shared_ptr<platform::URLConnection>& ended);
};
