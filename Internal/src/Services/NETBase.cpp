/*
 * Base of the service requests: builds signed JSON requests under the configured API base URL,
 * runs them asynchronously through a forwarding connection delegate or synchronously, and turns
 * replies into parsed JSON. An asynchronous reply passes through the response callback (status,
 * clock and 401 checks), the data callback (bounded accumulation into data), then the subclass's
 * connectionDidFinishLoading or didFailWithError, after which the connection is dropped. Large
 * replies are parsed off the main thread, but answers are still delivered in the order replies
 * finished, through a ticket queue. Application-context state holds the unauthorized handler, the
 * last service clock offset, that queue and the one clock alert.
 */
#include "Services/NETBase.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>

#include "Platform/base/clock.h"
#include "Platform/base/context.h"
#include "Platform/base/date.h"
#include "Platform/base/dispatch.h"
#include "Platform/base/log.h"
#include "Platform/foundation/localized_strings.h"
#include "Platform/foundation/settings.h"
#include "Platform/foundation/url.h"
#include "Platform/ui/alert_view.h"
#include "Services/CustomAlertView.h"
#include "Services/JSONHelper.h"

using nlohmann::json;

namespace {

// A reply too large for the application ends as a failure that the application words itself.
platform::Error LocalizedError(platform::Error error) {
  // Only this code is reworded; every other error keeps its own description.
  if (error.code == platform::kURLErrorDataLengthExceedsMaximum)
    error.localizedDescription = platform::LocalizedString("ReplyTooLarge");
  return error;
}

}  // namespace

// Forwards the connection's callbacks to the request. It holds the request with an owning
// reference: the connection keeps it, and so the request and its delegate, alive until the end.
class NETBase::ConnectionDelegate : public platform::URLConnectionDelegate {
 public:
  explicit ConnectionDelegate(std::shared_ptr<NETBase> owner) : owner_(std::move(owner)) {}

  void didReceiveResponse(const std::shared_ptr<platform::URLConnection>& conn,
                          const platform::URLResponse& response) override {
    // Intermediate callbacks only forward; once an ending has emptied owner_, they do nothing.
    if (owner_) owner_->connection_didReceiveResponse(conn, response);
  }
  void didReceiveData(const std::shared_ptr<platform::URLConnection>& conn,
                      const platform::Bytes& bytes) override {
    if (owner_) owner_->connection_didReceiveData(conn, bytes);
  }
  void didFailWithError(const std::shared_ptr<platform::URLConnection>& conn,
                        const platform::Error& error) override {
    // Moving owner_ out breaks the request–connection ownership loop and turns any later ending
    // into a no-op, so the request hears exactly one ending.
    auto owner = std::move(owner_);
    if (!owner) return;
    owner->connection_didFailWithError(conn, LocalizedError(error));
    // Dropped after the callback, so a request restarted inside it keeps its new connection.
    owner->dropConnection(conn);
  }
  void didFinishLoading(const std::shared_ptr<platform::URLConnection>& conn) override {
    auto owner = std::move(owner_);
    if (!owner) return;
    owner->connectionDidFinishLoading(conn);
    owner->dropConnection(conn);
  }

 private:
  std::shared_ptr<NETBase> owner_;
};

namespace {

// Set again by each launch: it ends with the application context.
struct Handler {
  std::mutex mutex;
  std::function<void()> unauthorized;
};
Handler& H() { return platform::AppContextState<Handler>(); }

// The handler is copied under the lock and called outside it, so a handler may set a new handler
// without deadlocking.
std::function<void()> UnauthorizedHandler() {
  std::lock_guard<std::mutex> lock(H().mutex);
  return H().unauthorized;
}

}  // namespace

void NETBase::setUnauthorizedHandler(std::function<void()> handler) {
  std::lock_guard<std::mutex> lock(H().mutex);
  H().unauthorized = std::move(handler);
}

NETBase::NETBase() = default;
NETBase::~NETBase() = default;

namespace {

// The service's time less the device's, by the reply's Date; nullopt without one.
std::optional<double> TimeAhead(const platform::URLResponse& response) {
  const auto date = response.headers.get("Date");
  const auto serviceTime = date ? platform::HTTPDateFromString(*date) : std::nullopt;
  if (!serviceTime) return std::nullopt;
  // Positive when the service is ahead: a Date of 12:00:10 against a device at 12:00:00 gives 10.
  return *serviceTime - platform::Now();
}

struct ServiceTime {
  std::optional<double> ahead;
};

// Keeps the reply's Date for ServiceTimeAhead.
void NoteServiceTime(const platform::URLResponse& response) {
  // A reply without a usable Date keeps the earlier offset rather than clearing it.
  if (auto ahead = TimeAhead(response)) platform::AppContextState<ServiceTime>().ahead = ahead;
}

}  // namespace

// ---- Asynchronous callbacks.

void NETBase::connection_didReceiveResponse(const std::shared_ptr<platform::URLConnection>& conn,
                                            const platform::URLResponse& response) {
  // Each response starts a new body, so bytes kept from an earlier response are dropped.
  data.clear();
  httpResponse = response;
  NoteServiceTime(response);
  // disableAlert skips every status reaction, the 401 handler included, though the response and
  // the clock offset are already recorded.
  if (disableAlert) return;
  // A 401 while the clocks differ beyond kClockTolerance is blamed on the device clock, and the
  // unauthorized handler is then not called.
  if (response.statusCode == 401) {
    if (ClockDiffers(response)) {
      ShowClockAlert();
    } else if (auto handler = UnauthorizedHandler()) {
      handler();
    }
  } else if (response.statusCode > 399) {
    ShowAlert("error", Localized("InvalidRequest"));
  }
}

void NETBase::connection_didReceiveData(const std::shared_ptr<platform::URLConnection>& conn,
                                        const platform::Bytes& bytes) {
  // A reply longer than any the service sends ends the transfer as a failure.
  if (bytes.size() > kMaxReplyBytes - std::min(data.size(), kMaxReplyBytes)) {
    data.clear();
    // Releases the buffer's capacity at once instead of keeping it until the request ends.
    data.shrink_to_fit();
    // Reported through the same path as a transport failure: cancel, error alert, then the
    // subclass's didFailWithError.
    connection_didFailWithError(conn, LocalizedError(platform::MakeURLError(
                                          platform::kURLErrorDataLengthExceedsMaximum,
                                          conn ? conn->originalRequest().url : std::string())));
    return;
  }
  data.insert(data.end(), bytes.begin(), bytes.end());
  platform::Log("receive data");
}

void NETBase::connection_didFailWithError(const std::shared_ptr<platform::URLConnection>& conn,
                                          const platform::Error& error) {
  // On a transport failure the connection may already be gone; cancel then only leaves the member
  // empty.
  cancel();
  ShowErrorAlert(error);
  didFailWithError(error);
}

namespace {

// Answers to finished replies, given in the order the replies ended. Lives with the application
// context: answers to replies of an earlier launch are dropped.
struct ReplyOrder {
  // Each ticket is taken only when a reply has to wait or is large.
  std::uint64_t issued = 0;  // tickets handed out
  std::uint64_t due = 0;     // the ticket answered next
  // Answers whose replies are parsed, keyed by ticket, waiting for every earlier ticket.
  std::map<std::uint64_t, std::function<void()>> ready;
};
struct ReplyOrderHolder {
  // Shared so that a background parse can hold it weakly and drop its answer once the context has
  // ended.
  std::shared_ptr<ReplyOrder> order = std::make_shared<ReplyOrder>();
};

// Runs each consecutive ready answer from due onward and stops at the first gap: with due 3 and
// tickets 3 and 4 ready but 5 not, it runs 3 and 4 and leaves due at 5.
void AnswerReady(ReplyOrder& order) {
  for (auto it = order.ready.find(order.due); it != order.ready.end();
       it = order.ready.find(order.due)) {
    // Moved out and erased before it runs, so an answer that finishes another reply finds the
    // queue consistent.
    auto answer = std::move(it->second);
    order.ready.erase(it);
    ++order.due;
    answer();
  }
}

}  // namespace

void NETBase::parseReplyThen(std::function<void(const std::shared_ptr<json>&)> answer) {
  // keep holds the request alive until its answer has run, even when the answer waits in the
  // queue.
  auto keep = weak_from_this().lock();
  if (!keep) {  // not held by a shared pointer: nothing can wait for it
    answer(ParseReply(data));
    return;
  }
  std::shared_ptr<ReplyOrder> order = platform::AppContextState<ReplyOrderHolder>().order;
  const bool large = data.size() > kParseOnMainThreadBytes;
  // Fast path: a small reply with nothing queued ahead of it is answered at once, without a
  // ticket.
  if (!large && order->due == order->issued) {
    answer(ParseReply(data));
    return;
  }
  const std::uint64_t ticket = order->issued++;
  if (!large) {
    // Waits for the large reply ahead of it.
    order->ready[ticket] = [answer = std::move(answer), reply = ParseReply(data), keep] {
      answer(reply);
    };
    return;
  }
  // The bytes move into a shared const buffer for the worker thread; data is then emptied because
  // its contents are gone.
  auto bytes = std::make_shared<const platform::Bytes>(std::move(data));
  data.clear();
  std::weak_ptr<ReplyOrder> weakOrder = order;
  // Parses on a global background queue, then hands the answer back to the main queue, where the
  // ticket queue is touched.
  platform::DispatchQueue::global(platform::DispatchQueue::Priority::Default)
      .async([weakOrder, ticket, bytes, answer = std::move(answer), keep] {
        auto reply = ParseReply(*bytes);
        platform::DispatchMainAsync([weakOrder, ticket, reply, answer, keep] {
          auto order = weakOrder.lock();
          // The application context has ended, so the answer is dropped.
          if (!order) return;
          // Stored under its ticket, then delivered together with any later tickets already
          // waiting; an earlier unanswered ticket holds it back.
          order->ready[ticket] = [answer, reply, keep] { answer(reply); };
          AnswerReady(*order);
        });
      });
}

void NETBase::parseDataThen(std::function<void(const json& data)> done,
                            std::function<void()> failed) {
  parseReplyThen(
      [done = std::move(done), failed = std::move(failed)](const std::shared_ptr<json>& reply) {
        // A missing or unparsable reply, or one whose envelope does not say success, goes to
        // failed.
        if (!reply || !IsSuccess(*reply)) {
          failed();
          return;
        }
        // A static null value gives done a reference that stays valid when the reply has no
        // "data".
        static const json kNone;
        const json* data = json_helper::Member(*reply, "data");
        done(data ? *data : kNone);
      });
}

void NETBase::dropConnection(const std::shared_ptr<platform::URLConnection>& ended) {
  // A request restarted from its own callback already holds its next connection: keep that one.
  if (connection == ended) connection.reset();
}

void NETBase::cancel() {
  // The member is emptied before cancel runs, so it is already empty if cancelling calls back into
  // this request.
  if (auto running = std::move(connection)) running->cancel();
  connection.reset();
}

// ---- Request building.

std::string NETBase::APIBaseURL() {
  // Trailing slashes are removed so Path's leading "/" never doubles: "x//" becomes "x".
  std::string base = platform::Settings::current()->get(platform::setting::kApiBaseUrl);
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

std::string NETBase::Escape(const std::string& segment) {
  return platform::URL::percentEncode(segment);
}

// Path("users", "42") gives "/users/42.json"; the id is percent-encoded, and an empty id gives
// "/users/.json", which MissingId rejects.
std::string NETBase::Path(const std::string& resource, const std::optional<std::string>& id) {
  std::string path = "/" + resource;
  if (id) {
    path.push_back('/');
    path += Escape(*id);
  }
  return path + ".json";
}

// Each key and value is escaped and the pairs are joined by "&"; an empty list gives "", which
// MakeRequest treats as no query.
std::string NETBase::Query(const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::string query;
  for (const auto& [key, value] : pairs) {
    if (!query.empty()) query += "&";
    query += Escape(key) + "=" + Escape(value);
  }
  return query;
}

std::string NETBase::Query(std::initializer_list<std::pair<std::string, std::string>> pairs) {
  return Query(std::vector<std::pair<std::string, std::string>>(pairs));
}

SignatureRequest NETBase::MakeRequest(const std::string& method, const std::string& path,
                                      const std::optional<std::string>& query,
                                      const nlohmann::json* body, int cachePolicy) {
  std::string url = APIBaseURL() + path;
  if (query && !query->empty()) url += "?" + *query;
  SignatureRequest request = SignatureRequest::requestWithURL(url, cachePolicy, kTimeout);
  request.maxReplyBytes = kMaxReplyBytes;
  if (body) {
    // Indented by two spaces; invalid UTF-8 in a string is replaced instead of throwing.
    request.setBody(body->dump(2, ' ', false, json::error_handler_t::replace));
    request.setValue("application/json", "Content-Type");
  }
  request.setHTTPMethod(method);
  // The signature is made over the path alone, without the base URL or the query.
  request.makeSignature(path);
  return request;
}

bool NETBase::MissingId(const platform::URLRequest& request) {
  auto url = platform::URL::Parse(request.url);
  if (!url) return false;
  const std::string path = url->percentEncodedPath();
  static const std::string kEmptySegment = "/.json";
  // A path ending in "/.json" means an id segment was empty; a URL that does not parse is let
  // through.
  return path.size() >= kEmptySegment.size() &&
         path.compare(path.size() - kEmptySegment.size(), kEmptySegment.size(), kEmptySegment) == 0;
}

bool NETBase::startConnection(const SignatureRequest& request) {
  // Reset before the check, so a refused request leaves no earlier reply behind.
  data.clear();
  httpResponse.reset();
  if (MissingId(request)) {
    platform::Log("request without its id not sent");
    return false;
  }
  // shared_from_this requires this request to be owned by a shared_ptr already; the forwarder then
  // keeps it alive.
  auto forwarder = std::make_shared<ConnectionDelegate>(shared_from_this());
  connection = platform::URLConnection::start(request, forwarder);
  return connection != nullptr;
}

// ---- Synchronous calls.

bool NETBase::SyncReply::success() const { return body && IsSuccess(*body); }

NETBase::SyncReply NETBase::SendSync(const SignatureRequest& request, bool alert) {
  SyncReply reply;
  if (MissingId(request)) {
    // Nothing to ask the service about: the caller's failure path tells the user.
    platform::Log("request without its id not sent");
    // Built as a bad-URL error so callers see an error with no body, and no alert is shown.
    reply.error = platform::Error{"NSURLErrorDomain", platform::kURLErrorBadURL,
                                  Localized("InvalidRequest"), request.url};
    return reply;
  }
  platform::URLResponse response;
  platform::Error error;
  std::optional<platform::Bytes> bytes =
      platform::SendSynchronousRequest(request, &response, &error);
  // No bytes means a transport failure: neither response nor body is recorded.
  if (!bytes) {
    error = LocalizedError(error);
    reply.error = error;
    if (alert) ShowErrorAlert(error);
    return reply;
  }
  reply.response = std::move(response);
  // The body is parsed whatever the status; success() still needs the envelope to say success.
  reply.body = ParseReply(*bytes);
  // The caller tells of its failure; what it cannot know is that the device's clock caused it.
  if (alert && reply.statusCode() == 401 && ClockDiffers(*reply.response)) ShowClockAlert();
  return reply;
}

namespace {

// Copies any transport error out when asked and returns the body only on success, so null stands
// for every failure.
std::shared_ptr<json> SuccessOrNull(const NETBase::SyncReply& reply, platform::Error* error) {
  if (reply.error && error) *error = *reply.error;
  return reply.success() ? reply.body : nullptr;
}

}  // namespace

std::shared_ptr<json> NETBase::GetConnectionSync(const std::string& path) {
  return SuccessOrNull(SendSync(MakeRequest("GET", path)), nullptr);
}

std::shared_ptr<json> NETBase::PostConnectionSync(const std::string& path,
                                                  const nlohmann::json& dicPostData,
                                                  platform::Error* error) {
  // This overload always alerts.
  return PostConnectionSync(path, dicPostData, error, true);
}

std::shared_ptr<json> NETBase::PostConnectionSync(const std::string& path,
                                                  const nlohmann::json& dicPostData,
                                                  platform::Error* error, bool alert) {
  return SuccessOrNull(SendSync(MakeRequest("POST", path, std::nullopt, &dicPostData), alert),
                       error);
}

std::shared_ptr<json> NETBase::DeleteConnectionSync(const std::string& path,
                                                    platform::Error* error) {
  return SuccessOrNull(SendSync(MakeRequest("DELETE", path)), error);
}

// ---- Envelope.

namespace {

// Replaces the values of every "session_token" and "password" key at any depth, whatever their
// type: {"user":{"password":"x"}} becomes {"user":{"password":"<redacted>"}}.
void Redact(json& value) {
  if (value.is_object()) {
    for (auto it = value.begin(); it != value.end(); ++it) {
      if (it.key() == "session_token" || it.key() == "password") {
        *it = "<redacted>";
      } else {
        Redact(*it);
      }
    }
  } else if (value.is_array()) {
    for (auto& element : value) Redact(element);
  }
}

}  // namespace

std::string NETBase::RedactedText(const nlohmann::json& value) {
  // Works on a copy, so the caller's value is unchanged.
  json copy = value;
  Redact(copy);
  return copy.dump(2, ' ', false, json::error_handler_t::replace);
}

std::string NETBase::RedactedText(const platform::Bytes& bytes) {
  // Bytes that do not parse as JSON are returned as their text.
  if (auto parsed = ParseReply(bytes)) return RedactedText(*parsed);
  return std::string(bytes.begin(), bytes.end());
}

// ---- Messages.

void NETBase::ShowAlert(const std::string& title, const std::string& message) {
  std::make_shared<CustomAlertView>()->okOnly(title, message);
}

std::optional<double> NETBase::ServiceTimeAhead() {
  // The offset from the latest reply with a Date in this application context; nullopt until one
  // has arrived.
  return platform::AppContextState<ServiceTime>().ahead;
}

bool NETBase::ClockDiffers(const platform::URLResponse& response) {
  const auto ahead = TimeAhead(response);
  // Without a Date the clock is not blamed; the sign is ignored, so a device that is ahead or
  // behind both count.
  return ahead && std::fabs(*ahead) > kClockTolerance;
}

namespace {

class ClockAlert : public platform::AlertViewDelegate {
 public:
  bool shown = false;
  // Any button clears the flag, so a later clock failure can alert again.
  void clickedButtonAtIndex(platform::AlertView&, int) override { shown = false; }
};
struct ClockAlertHolder {
  std::shared_ptr<ClockAlert> alert = std::make_shared<ClockAlert>();
};

}  // namespace

void NETBase::ShowClockAlert() {
  // Held in the application context so the alert's delegate outlives the alert view.
  auto clock = platform::AppContextState<ClockAlertHolder>().alert;
  // One clock alert at a time, however many requests fail with it.
  if (clock->shown) return;
  clock->shown = true;
  std::make_shared<platform::AlertView>(Localized("ClockDiffersTitle"), Localized("ClockDiffers"),
                                        clock, std::string("OK"))
      ->show();
}

void NETBase::ShowErrorAlert(const platform::Error& error) {
  // The description has already been reworded for too-large replies by LocalizedError.
  ShowAlert("Error", error.localizedDescription);
}

std::string NETBase::Localized(const std::string& key) { return platform::LocalizedString(key); }
