// The libcurl transport: asynchronous transfers on a multi handle driven by the main run loop
// (curl's sockets become run-loop fd sources, its timer a run-loop timer), synchronous ones on a
// private easy handle of the calling thread. libcurl is opened by the first transfer: on a worker
// for an asynchronous one, so that the main thread never waits for the library.
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <memory>
#include <set>

#include "Platform/base/dispatch.h"
#include "Platform/base/log.h"
#include "Platform/base/run_loop.h"
#include "Platform/foundation/curl_easy_setup.h"
#include "Platform/foundation/transport.h"

namespace platform {
namespace {

constexpr int kMaxRedirects = 10;
constexpr double kDefaultTimeout = 60;

std::string LowerAscii(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return s;
}

std::string UpperAscii(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  }
  return s;
}

// The URL for log lines: scheme, host, port and path only (queries carry ids and signatures).
std::string LogURL(const std::string& text) {
  auto url = URL::Parse(text);
  if (!url) return "(malformed URL)";
  std::string out = url->scheme() + "://" + url->host();
  if (url->port()) out += ":" + std::to_string(*url->port());
  return out + url->percentEncodedPath();
}

bool IsTokenChar(char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool ValidHeader(const std::string& name, const std::string& value) {
  if (name.empty()) return false;
  for (char c : name) {
    if (!IsTokenChar(c)) return false;
  }
  return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos;
}

std::string Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return std::string(s);
}

// Resolves a Location value against the URL that answered.
std::optional<std::string> ResolveLocation(const CurlLibrary& curl, const std::string& base,
                                           const std::string& location) {
  CURLU* u = curl.url();
  if (!u) return std::nullopt;
  std::optional<std::string> out;
  if (curl.url_set(u, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK &&
      curl.url_set(u, CURLUPART_URL, location.c_str(), 0) == CURLUE_OK) {
    char* text = nullptr;
    if (curl.url_get(u, CURLUPART_URL, &text, 0) == CURLUE_OK && text) {
      out = text;
      curl.free(text);
    }
  }
  curl.url_cleanup(u);
  return out;
}

// One leg of a transfer: the request as sent to one URL (a followed redirect makes the next leg).
struct Hop {
  std::string url;
  std::string method;
  HTTPHeaders headers;
  Bytes body;
  double timeout = kDefaultTimeout;
  URL origin;  // the first URL: redirects must stay on its host
  std::optional<SigV4Signing> sigV4;
  std::size_t maxReplyBytes = URLRequest::kDefaultMaxReplyBytes;
};

std::optional<Hop> FirstHop(const URLRequest& request, Error* error) {
  auto url = URL::Parse(request.url);
  if (!url || (url->isHTTP() && url->host().empty())) {
    *error = MakeURLError(kURLErrorBadURL, request.url);
    return std::nullopt;
  }
  if (!url->isHTTP()) {
    *error = MakeURLError(kURLErrorUnsupportedURL, request.url);
    return std::nullopt;
  }
  Hop hop{request.url,
          UpperAscii(request.method.empty() ? std::string("GET") : request.method),
          request.headers,
          request.body,
          request.timeoutInterval > 0 ? request.timeoutInterval : kDefaultTimeout,
          *url,
          request.sigV4,
          request.maxReplyBytes};
  return hop;
}

// One HTTP exchange on one easy handle: set up from a Hop; reports the reply's head and body to a
// sink, except for a redirect that is followed, whose reply is consumed here.
class Exchange {
 public:
  class Sink {
   public:
    virtual ~Sink() = default;
    virtual void onHead(const URLResponse& response) = 0;
    virtual void onBody(const char* data, std::size_t size) = 0;
  };

  explicit Exchange(Sink* sink) : sink_(sink) { errorText_[0] = 0; }
  ~Exchange() {
    if (easy_) curl_->easy_cleanup(easy_);
    if (headerList_) curl_->slist_free_all(headerList_);
    if (connectTo_) curl_->slist_free_all(connectTo_);
  }
  Exchange(const Exchange&) = delete;
  Exchange& operator=(const Exchange&) = delete;

  // False when the handle cannot be made (or libcurl cannot be opened: logged).
  bool setUp(const Hop& hop, const URLLoadingConfig& config);
  CURL* easy() const { return easy_; }
  const CurlLibrary& curl() const { return *curl_; }

  // The error of a finished transfer, or nullopt when it went through.
  std::optional<Error> errorFor(CURLcode rc) const;
  // Set when the reply redirects and the redirect is followed.
  const std::optional<std::string>& redirect() const { return redirect_; }
  bool headDelivered() const { return headDelivered_; }
  // The leg after a followed redirect.
  Hop nextHop(const Hop& hop) const;

 private:
  static std::size_t HeaderCallback(char* data, std::size_t size, std::size_t n, void* self);
  static std::size_t WriteCallback(char* data, std::size_t size, std::size_t n, void* self);
  void headerLine(std::string_view line);
  void headEnded();

  Sink* sink_;
  const CurlLibrary* curl_ = nullptr;  // set with easy_
  CURL* easy_ = nullptr;
  curl_slist* headerList_ = nullptr;
  curl_slist* connectTo_ = nullptr;
  char errorText_[CURL_ERROR_SIZE];
  std::string url_;
  URL origin_;
  HTTPHeaders head_;
  std::string lastName_;
  long status_ = 0;
  bool headDone_ = false;
  bool headDelivered_ = false;
  bool signed_ = false;
  std::optional<std::string> redirect_;
  std::size_t maxBody_ = URLRequest::kDefaultMaxReplyBytes;
  std::size_t bodyBytes_ = 0;
  bool tooLarge_ = false;
};

bool Exchange::setUp(const Hop& hop, const URLLoadingConfig& config) {
  std::string why;
  const CurlLibrary* curl = CurlGlobalInit(&why);
  if (!curl) {
    Log("URL loading: " + why);
    return false;
  }
  easy_ = curl->easy_init();
  if (!easy_) return false;
  curl_ = curl;
  url_ = hop.url;
  origin_ = hop.origin;
  signed_ = hop.sigV4.has_value();
  maxBody_ = hop.maxReplyBytes;
  CURL* e = easy_;
  curl->easy_setopt(e, CURLOPT_URL, URLForTransfer(hop.url, config).c_str());
  curl->easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl->easy_setopt(e, CURLOPT_ERRORBUFFER, errorText_);
  curl->easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl->easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl->easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  curl->easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl->easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");

  // Certificates are always verified; the host map may send the connection elsewhere.
  {
    auto url = URL::Parse(hop.url);
    connectTo_ = ApplyURLLoadingConfig(*curl, e, url ? url->host() : hop.origin.host(), config);
  }

  // Time-outs: the connection must be made, and the exchange must not stall, within the time.
  double timeout = std::min(hop.timeout, 7 * 24 * 3600.0);
  long timeoutMs = std::max(1L, std::lround(timeout * 1000));
  curl->easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
  curl->easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl->easy_setopt(e, CURLOPT_LOW_SPEED_TIME, std::max(1L, long(std::ceil(timeout))));

  if (!config.userAgent.empty()) curl->easy_setopt(e, CURLOPT_USERAGENT, config.userAgent.c_str());

  // Method and body.
  const std::string& m = hop.method;
  bool sendsBody = false;
  if (m == "GET") {
    curl->easy_setopt(e, CURLOPT_HTTPGET, 1L);
  } else if (m == "HEAD") {
    curl->easy_setopt(e, CURLOPT_NOBODY, 1L);
  } else if (m == "POST") {
    sendsBody = true;
  } else {
    curl->easy_setopt(e, CURLOPT_CUSTOMREQUEST, m.c_str());
    sendsBody = !hop.body.empty() || m == "PUT" || m == "PATCH";
  }
  if (sendsBody) {
    curl->easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(hop.body.size()));
    curl->easy_setopt(e, CURLOPT_COPYPOSTFIELDS,
                      hop.body.empty() ? "" : reinterpret_cast<const char*>(hop.body.data()));
  }

  // Header fields in order. An empty value is written "Name;" (curl's form for an empty field).
  for (const auto& [name, value] : hop.headers) {
    if (!ValidHeader(name, value)) {
      Log("URL loading: header field \"" + name + "\" left out: malformed name or line break");
      continue;
    }
    std::string line = value.empty() ? name + ";" : name + ": " + value;
    headerList_ = curl->slist_append(headerList_, line.c_str());
  }
  if (hop.sigV4) {
    // libcurl signs the header list as it is; an empty "Expect:" or "Content-Type:" would be
    // signed without being sent, so none is added. libcurl copies the strings.
    const std::string provider = "aws:amz:" + hop.sigV4->region + ":" + hop.sigV4->service;
    curl->easy_setopt(e, CURLOPT_AWS_SIGV4, provider.c_str());
    curl->easy_setopt(e, CURLOPT_USERNAME, hop.sigV4->accessKeyId.c_str());
    curl->easy_setopt(e, CURLOPT_PASSWORD, hop.sigV4->secretAccessKey.c_str());
  } else {
    if (!hop.headers.contains("Expect")) headerList_ = curl->slist_append(headerList_, "Expect:");
    if (sendsBody && m != "POST" && !hop.headers.contains("Content-Type")) {
      headerList_ = curl->slist_append(headerList_, "Content-Type:");
    }
  }
  curl->easy_setopt(e, CURLOPT_HTTPHEADER, headerList_);

  curl->easy_setopt(e, CURLOPT_HEADERFUNCTION, &Exchange::HeaderCallback);
  curl->easy_setopt(e, CURLOPT_HEADERDATA, this);
  curl->easy_setopt(e, CURLOPT_WRITEFUNCTION, &Exchange::WriteCallback);
  curl->easy_setopt(e, CURLOPT_WRITEDATA, this);
  return true;
}

std::size_t Exchange::HeaderCallback(char* data, std::size_t size, std::size_t n, void* self) {
  std::string_view line(data, size * n);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  static_cast<Exchange*>(self)->headerLine(line);
  return size * n;
}

void Exchange::headerLine(std::string_view line) {
  if (headDone_) return;  // trailers
  if (line.empty()) {
    headEnded();
    return;
  }
  if (line.substr(0, 5) == "HTTP/") {
    head_ = HTTPHeaders();
    lastName_.clear();
    return;
  }
  if ((line[0] == ' ' || line[0] == '\t') && !lastName_.empty()) {
    head_.set(lastName_, head_.get(lastName_).value_or("") + " " + Trim(line));
    return;
  }
  auto colon = line.find(':');
  if (colon == std::string_view::npos) return;
  lastName_ = Trim(line.substr(0, colon));
  head_.add(lastName_, Trim(line.substr(colon + 1)));
}

void Exchange::headEnded() {
  long code = 0;
  curl_->easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &code);
  if (code >= 100 && code < 200) {  // an interim reply; the real one follows
    head_ = HTTPHeaders();
    return;
  }
  headDone_ = true;
  status_ = code;
  // A signed request is never redirected: its signature covers the URL it was made for.
  bool redirects =
      !signed_ && (code == 301 || code == 302 || code == 303 || code == 307 || code == 308);
  if (auto location = head_.get("Location"); redirects && location) {
    auto target = ResolveLocation(*curl_, url_, *location);
    auto parsed = target ? URL::Parse(*target) : std::nullopt;
    if (parsed && parsed->scheme() == "https" && parsed->hasSameHost(origin_)) {
      redirect_ = *target;
      return;
    }
    Log("URL loading: redirect from " + LogURL(url_) + " to " +
        (target ? LogURL(*target) : std::string("(unreadable location)")) +
        " not followed (only https on the same host is)");
  }
  URLResponse response;
  response.statusCode = int(code);
  response.headers = head_;
  response.url = url_;
  // The length of the body as it is handed on: unknown when it arrives compressed.
  curl_off_t length = -1;
  auto encoding = head_.get("Content-Encoding");
  bool decoded = encoding && !encoding->empty() && LowerAscii(*encoding) != "identity";
  if (!decoded &&
      curl_->easy_getinfo(easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK) {
    response.expectedContentLength = length;
  }
  headDelivered_ = true;
  sink_->onHead(response);
}

std::size_t Exchange::WriteCallback(char* data, std::size_t size, std::size_t n, void* self) {
  auto* ex = static_cast<Exchange*>(self);
  if (ex->headDelivered_ && !ex->redirect_ && size * n > 0) {
    // A reply past its limit ends here: nothing more of it is taken or kept.
    if (size * n > ex->maxBody_ - std::min(ex->bodyBytes_, ex->maxBody_)) {
      ex->tooLarge_ = true;
      return 0;
    }
    ex->bodyBytes_ += size * n;
    ex->sink_->onBody(data, size * n);
  }
  return size * n;
}

std::optional<Error> Exchange::errorFor(CURLcode rc) const {
  if (tooLarge_) {
    Log("URL loading stopped for " + LogURL(url_) + ": the reply passed " +
        std::to_string(maxBody_) + " bytes");
    return MakeURLError(kURLErrorDataLengthExceedsMaximum, url_);
  }
  if (rc == CURLE_OK) {
    if (!headDelivered_ && !redirect_) {
      Log("URL loading failed for " + LogURL(url_) + ": no reply head");
      return MakeURLError(kURLErrorBadServerResponse, url_);
    }
    return std::nullopt;
  }
  long osErrno = 0;
  curl_->easy_getinfo(easy_, CURLINFO_OS_ERRNO, &osErrno);
  Log("URL loading failed for " + LogURL(url_) + ": " +
      (errorText_[0] ? std::string(errorText_) : std::string(curl_->easy_strerror(rc))));
  return ErrorForCurl(rc, osErrno, url_);
}

Hop Exchange::nextHop(const Hop& hop) const {
  Hop next = hop;
  next.url = *redirect_;
  bool toGet = (status_ == 303 && hop.method != "HEAD") ||
               ((status_ == 301 || status_ == 302) && hop.method == "POST");
  if (toGet) {
    next.method = "GET";
    next.body.clear();
    next.headers.remove("Content-Type");
    next.headers.remove("Content-Length");
  }
  return next;
}

class CurlMulti;

// An asynchronous transfer. Lives on the main thread; its reports go through the main loop.
class CurlTask : public TransportTask,
                 public Exchange::Sink,
                 public std::enable_shared_from_this<CurlTask> {
 public:
  CurlTask(Hop hop, TransportHandlers handlers)
      : hop_(std::move(hop)), handlers_(std::move(handlers)) {}

  void cancel() override;
  // The multi handle the transfer runs on (before begin).
  void attach(std::weak_ptr<CurlMulti> multi) { multi_ = std::move(multi); }
  // Sets up the current leg and hands it to the multi handle.
  void begin();
  // The multi handle has finished the current leg (it is no longer attached).
  void legDone(CURLcode rc);
  // The transport is going away: the transfer ends as cancelled.
  void abandon();
  CURL* easy() const { return exchange_ ? exchange_->easy() : nullptr; }
  const std::string& url() const { return hop_.url; }

  // Ends the transfer with `error` (reported at the loop's next turn).
  void fail(const Error& error);

  void onHead(const URLResponse& response) override;
  void onBody(const char* data, std::size_t size) override;

 private:
  // Runs `fn` at the loop's next turn unless cancelled. Reports carry copies of their handlers,
  // so a report the loop never runs leaves nothing behind.
  void post(std::function<void()> fn);
  void finishWith(std::optional<Error> error);

  Hop hop_;
  TransportHandlers handlers_;  // main thread only
  std::weak_ptr<CurlMulti> multi_;
  std::unique_ptr<Exchange> exchange_;
  // Held while the transfer is on the network: a manual-clock loop keeps the real pace meanwhile.
  std::shared_ptr<void> realTime_;
  int redirects_ = 0;
  std::atomic<bool> cancelled_{false};
};

class CurlMulti : public std::enable_shared_from_this<CurlMulti> {
 public:
  explicit CurlMulti(const CurlLibrary& curl) : curl_(curl) {
    multi_ = curl_.multi_init();
    curl_.multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &CurlMulti::SocketCallback);
    curl_.multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
    curl_.multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &CurlMulti::TimerCallback);
    curl_.multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
  }
  ~CurlMulti() {
    auto tasks = std::move(tasks_);
    for (auto& [easy, task] : tasks) {
      curl_.multi_remove_handle(multi_, easy);
      task->abandon();
    }
    for (int fd : watched_) RunLoop::main().unwatchFd(fd);
    watched_.clear();
    if (timer_) timer_->invalidate();
    curl_.multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, static_cast<curl_socket_callback>(nullptr));
    curl_.multi_setopt(multi_, CURLMOPT_TIMERFUNCTION,
                       static_cast<curl_multi_timer_callback>(nullptr));
    curl_.multi_cleanup(multi_);
  }

  void add(const std::shared_ptr<CurlTask>& task) {
    tasks_[task->easy()] = task;
    curl_.multi_add_handle(multi_, task->easy());
  }
  void remove(CurlTask* task) {
    CURL* easy = task->easy();
    auto it = tasks_.find(easy);
    if (it == tasks_.end()) return;
    auto keep = it->second;
    tasks_.erase(it);
    curl_.multi_remove_handle(multi_, easy);
  }

 private:
  static int SocketCallback(CURL*, curl_socket_t fd, int what, void* self, void*) {
    static_cast<CurlMulti*>(self)->onSocket(fd, what);
    return 0;
  }
  static int TimerCallback(CURLM*, long ms, void* self) {
    static_cast<CurlMulti*>(self)->schedule(ms);
    return 0;
  }

  void onSocket(curl_socket_t fd, int what) {
    if (what == CURL_POLL_REMOVE) {
      watched_.erase(fd);
      RunLoop::main().unwatchFd(fd);
      return;
    }
    short events = 0;
    if (what & CURL_POLL_IN) events |= POLLIN;
    if (what & CURL_POLL_OUT) events |= POLLOUT;
    watched_.insert(fd);
    std::weak_ptr<CurlMulti> weak = weak_from_this();
    RunLoop::main().watchFd(fd, events, [weak, fd](int revents) {
      if (auto self = weak.lock()) self->ready(fd, revents);
    });
  }

  void schedule(long ms) {
    if (timer_) timer_->invalidate();
    timer_.reset();
    if (ms < 0) return;
    std::weak_ptr<CurlMulti> weak = weak_from_this();
    timer_ = Timer::schedule(double(ms) / 1000.0, false, [weak] {
      if (auto self = weak.lock()) self->ready(CURL_SOCKET_TIMEOUT, 0);
    });
  }

  void ready(curl_socket_t fd, int revents) {
    auto keep = shared_from_this();
    int flags = 0;
    if (revents & POLLIN) flags |= CURL_CSELECT_IN;
    if (revents & POLLOUT) flags |= CURL_CSELECT_OUT;
    if (revents & (POLLERR | POLLHUP | POLLNVAL)) flags |= CURL_CSELECT_ERR;
    int running = 0;
    curl_.multi_socket_action(multi_, fd, flags, &running);
    int left = 0;
    while (CURLMsg* msg = curl_.multi_info_read(multi_, &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      CURL* easy = msg->easy_handle;
      CURLcode rc = msg->data.result;
      auto it = tasks_.find(easy);
      if (it == tasks_.end()) {
        curl_.multi_remove_handle(multi_, easy);
        continue;
      }
      auto task = it->second;
      tasks_.erase(it);
      curl_.multi_remove_handle(multi_, easy);
      task->legDone(rc);
    }
  }

  const CurlLibrary& curl_;
  CURLM* multi_ = nullptr;
  std::map<CURL*, std::shared_ptr<CurlTask>> tasks_;
  std::set<int> watched_;
  std::shared_ptr<Timer> timer_;
};

void CurlTask::post(std::function<void()> fn) {
  RunLoop::main().post([self = shared_from_this(), fn = std::move(fn)] {
    if (!self->cancelled_) fn();
  });
}

void CurlTask::finishWith(std::optional<Error> error) {
  exchange_.reset();
  realTime_.reset();
  auto handlers = std::move(handlers_);
  handlers_ = {};
  post([handlers = std::move(handlers), error = std::move(error)] {
    if (error) {
      if (handlers.onFail) handlers.onFail(*error);
    } else if (handlers.onFinish) {
      handlers.onFinish();
    }
  });
}

void CurlTask::begin() {
  if (cancelled_) return;
  auto multi = multi_.lock();
  if (!multi) {  // the transport is gone
    fail(MakeURLError(kURLErrorCancelled, hop_.url));
    return;
  }
  exchange_ = std::make_unique<Exchange>(this);
  if (!exchange_->setUp(hop_, GetURLLoadingConfig())) {
    fail(MakeURLError(kURLErrorUnknown, hop_.url));
    return;
  }
  realTime_ = RunLoop::main().holdRealTime();
  multi->add(shared_from_this());
}

void CurlTask::legDone(CURLcode rc) {
  auto keep = shared_from_this();
  if (cancelled_) return;
  std::optional<Error> error = exchange_->errorFor(rc);
  if (!error && exchange_->redirect()) {
    if (++redirects_ > kMaxRedirects) {
      error = MakeURLError(kURLErrorHTTPTooManyRedirects, hop_.url);
    } else {
      hop_ = exchange_->nextHop(hop_);
      exchange_.reset();
      begin();
      return;
    }
  }
  finishWith(std::move(error));
}

void CurlTask::fail(const Error& error) { finishWith(error); }

void CurlTask::abandon() {
  exchange_.reset();
  fail(MakeURLError(kURLErrorCancelled, hop_.url));
}

void CurlTask::onHead(const URLResponse& response) {
  post([fn = handlers_.onResponse, response] {
    if (fn) fn(response);
  });
}

void CurlTask::onBody(const char* data, std::size_t size) {
  Bytes bytes(reinterpret_cast<const std::uint8_t*>(data),
              reinterpret_cast<const std::uint8_t*>(data) + size);
  post([fn = handlers_.onData, bytes = std::move(bytes)] {
    if (fn) fn(bytes);
  });
}

void CurlTask::cancel() {
  if (!RunLoop::isMainThread()) {
    cancelled_ = true;
    RunLoop::main().post([self = shared_from_this()] { self->cancel(); });
    return;
  }
  auto keep = shared_from_this();
  cancelled_ = true;
  handlers_ = {};
  if (exchange_) {
    if (auto multi = multi_.lock()) multi->remove(this);
    exchange_.reset();
  }
  realTime_.reset();
}

// Collects a synchronous transfer's reply.
class Collector : public Exchange::Sink {
 public:
  explicit Collector(TransportResult* result) : result_(result) {}
  void onHead(const URLResponse& response) override { result_->response = response; }
  void onBody(const char* data, std::size_t size) override {
    result_->body.insert(result_->body.end(), data, data + size);
  }

 private:
  TransportResult* result_;
};

class CurlTransport : public Transport {
 public:
  CurlTransport() : opening_(std::make_shared<Opening>()) {}
  ~CurlTransport() override {
    // Transfers still waiting for the library end as cancelled.
    for (auto& task : opening_->waiting) task->fail(MakeURLError(kURLErrorCancelled, task->url()));
  }

  std::shared_ptr<TransportTask> start(const URLRequest& request,
                                       TransportHandlers handlers) override {
    Error error;
    auto hop = FirstHop(request, &error);
    auto task = std::make_shared<CurlTask>(hop ? std::move(*hop) : Hop{}, std::move(handlers));
    if (!hop) {
      Log("URL loading: cannot load " + LogURL(request.url) + ": " + error.localizedDescription);
      task->fail(error);
      return task;
    }
    if (RunLoop::isMainThread()) {
      launch(task);
    } else {
      std::weak_ptr<Opening> opening = opening_;
      RunLoop::main().post([opening, task] {
        if (auto o = opening.lock()) {
          o->launch(task);
        } else {
          task->fail(MakeURLError(kURLErrorCancelled, task->url()));
        }
      });
    }
    return task;
  }

  TransportResult send(const URLRequest& request) override {
    TransportResult result;
    Error error;
    auto hop = FirstHop(request, &error);
    if (!hop) {
      Log("URL loading: cannot load " + LogURL(request.url) + ": " + error.localizedDescription);
      result.error = error;
      return result;
    }
    URLLoadingConfig config = GetURLLoadingConfig();
    for (int redirects = 0;;) {
      Collector collector(&result);
      Exchange exchange(&collector);
      if (!exchange.setUp(*hop, config)) {
        result.error = MakeURLError(kURLErrorUnknown, hop->url);
        return result;
      }
      CURLcode rc = exchange.curl().easy_perform(exchange.easy());
      if (auto e = exchange.errorFor(rc)) {
        result.error = e;
        return result;
      }
      if (!exchange.redirect()) return result;
      if (++redirects > kMaxRedirects) {
        result.error = MakeURLError(kURLErrorHTTPTooManyRedirects, hop->url);
        return result;
      }
      *hop = exchange.nextHop(*hop);
    }
  }

 private:
  // The multi handle, made once libcurl is open; transfers that start before wait for it in
  // order. Main thread only.
  struct Opening : std::enable_shared_from_this<Opening> {
    std::shared_ptr<CurlMulti> multi;
    std::vector<std::shared_ptr<CurlTask>> waiting;
    std::shared_ptr<void> realTime;  // a manual-clock loop keeps the real pace meanwhile

    void launch(const std::shared_ptr<CurlTask>& task) {
      if (multi) {
        task->attach(multi);
        task->begin();
        return;
      }
      waiting.push_back(task);
      if (waiting.size() > 1) return;
      realTime = RunLoop::main().holdRealTime();
      std::weak_ptr<Opening> weak = weak_from_this();
      DispatchQueue::global(DispatchQueue::Priority::Default).async([weak] {
        std::string why;
        const CurlLibrary* curl = CurlGlobalInit(&why);
        DispatchMainAsync([weak, curl, why] {
          if (auto self = weak.lock()) self->opened(curl, why);
        });
      });
    }

    void opened(const CurlLibrary* curl, const std::string& why) {
      auto tasks = std::move(waiting);
      waiting.clear();
      realTime.reset();
      if (!curl) {
        Log("URL loading: " + why);
        for (auto& task : tasks) task->fail(MakeURLError(kURLErrorUnknown, task->url()));
        return;
      }
      multi = std::make_shared<CurlMulti>(*curl);
      for (auto& task : tasks) {
        task->attach(multi);
        task->begin();
      }
    }
  };
  void launch(const std::shared_ptr<CurlTask>& task) { opening_->launch(task); }

  std::shared_ptr<Opening> opening_;
};

}  // namespace

std::shared_ptr<Transport> MakeCurlTransport() { return std::make_shared<CurlTransport>(); }

}  // namespace platform
