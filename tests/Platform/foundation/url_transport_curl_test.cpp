// The libcurl transport against loopback servers (HTTPS with a throwaway authority, plain HTTP),
// on a run loop with the real clock.
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Platform/base/clock.h"
#include "Platform/base/log.h"
#include "Platform/base/run_loop.h"
#include "Platform/foundation/url_connection.h"
#include "support/closed_port.h"
#include "support/test_tls.h"

using namespace platform;
using testing_support::MakeTestTLS;
using testing_support::TestTLS;

namespace {

// Copies the bytes into a std::string, one char per byte, so that payloads can be compared with
// string literals.
std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// What the servers saw of the last request.
struct Seen {
  // The server threads write these fields and the test thread reads them. Every access takes this
  // mutex.
  std::mutex mutex;
  // Signalled when a /slow handler starts waiting and when the suite releases the waiting
  // handlers.
  std::condition_variable changed;
  std::string method, body, userAgent;
  // Counts /slow handlers that have started waiting. It only grows, so tests compare it with the
  // count they read earlier.
  int slowWaiting = 0;
  bool released = false;
};

class Server {
 public:
  explicit Server(std::unique_ptr<httplib::Server> server) : server_(std::move(server)) {}
  void start() {
    // Binds to a free loopback port chosen by the system, so suites never fight over fixed ports.
    port_ = server_->bind_to_any_port("127.0.0.1");
    ASSERT_GT(port_, 0);
    // start returns only once the listener reports it is running, so the first request cannot
    // arrive before it.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::yield();
  }
  ~Server() {
    // Stops the listener first so that the thread's listen call returns before the join.
    server_->stop();
    if (thread_.joinable()) thread_.join();
  }
  httplib::Server& operator*() { return *server_; }
  int port() const { return port_; }

 private:
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
};

// Answers one request with an empty 200 and keeps the request's bytes as they came.
class RawServer {
 public:
  // Serves a single connection on its own thread, so the test can inspect exactly what the client
  // sent.
  RawServer() {
    fd_ = testing_support::ListenOnLoopback(4, &port_);
    thread_ = std::thread([this] {
      int c = accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      std::string text;
      char buf[4096];
      // Reads only until the blank line that ends the headers; any body is not read.
      while (text.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = read(c, buf, sizeof buf);
        if (n <= 0) break;
        text.append(buf, std::size_t(n));
      }
      {
        // Kept before answering: the client may read it as soon as the reply arrives.
        std::lock_guard<std::mutex> lock(mutex_);
        request_ = text;
      }
      // Connection: close with no body makes the client's transfer end as soon as this reply is
      // read.
      const char reply[] = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
      // sizeof counts the literal's terminating zero, so 1 is subtracted to leave it out.
      [[maybe_unused]] auto w = write(c, reply, sizeof reply - 1);
      close(c);
    });
  }
  ~RawServer() {
    // Shuts down the listening socket so that a thread still blocked in accept returns and the
    // join can finish.
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    thread_.join();
  }
  int port() const { return port_; }
  std::string request() {
    std::lock_guard<std::mutex> lock(mutex_);
    return request_;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::string request_;
};

// Everything a connection reported.
struct Outcome {
  std::vector<std::string> events;
  std::optional<URLResponse> response;
  std::string body;
  std::optional<Error> error;
  bool done = false;
};

class OutcomeDelegate : public URLConnectionDelegate {
 public:
  explicit OutcomeDelegate(Outcome* out) : out_(out) {}
  void didReceiveResponse(const std::shared_ptr<URLConnection>&, const URLResponse& r) override {
    out_->events.push_back("response");
    out_->response = r;
  }
  void didReceiveData(const std::shared_ptr<URLConnection>&, const Bytes& d) override {
    // Runs of data reports collapse into one "data" event, so event lists do not depend on how the
    // body was split into chunks.
    if (out_->events.empty() || out_->events.back() != "data") out_->events.push_back("data");
    out_->body += Text(d);
  }
  void didFailWithError(const std::shared_ptr<URLConnection>&, const Error& e) override {
    out_->events.push_back("fail");
    out_->error = e;
    // A failure or a finish marks the outcome as done, which is what load waits for.
    out_->done = true;
  }
  void didFinishLoading(const std::shared_ptr<URLConnection>&) override {
    out_->events.push_back("finish");
    out_->done = true;
  }

 private:
  Outcome* out_;
};

class CurlTransportTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Suite-wide state lives on the heap and is shared by every test. The process id keeps
    // certificate folders from clashing.
    dir_ = new std::filesystem::path(std::filesystem::temp_directory_path() /
                                     ("tavri_tls_" + std::to_string(getpid())));
    tls_ = new TestTLS(
        MakeTestTLS((*dir_ / "trusted").string(), {"localhost", "127.0.0.1", "api.tavri.test"}));
    strangerTLS_ = new TestTLS(MakeTestTLS((*dir_ / "stranger").string()));
    seen_ = new Seen;

    https_ = new Server(
        std::make_unique<httplib::SSLServer>(tls_->certFile.c_str(), tls_->keyFile.c_str()));
    http_ = new Server(std::make_unique<httplib::Server>());
    // Both servers get the same handlers, so the same paths are reachable over HTTPS and plain
    // HTTP.
    for (Server* s : {https_, http_}) {
      auto record = [](const httplib::Request& req) {
        std::lock_guard<std::mutex> lock(seen_->mutex);
        seen_->method = req.method;
        seen_->body = req.body;
        seen_->userAgent = req.get_header_value("User-Agent");
      };
      auto hello = [record](const httplib::Request& req, httplib::Response& res) {
        record(req);
        res.set_header("X-Reply", "yes");
        res.set_content("hello", "text/plain");
      };
      (**s).Get("/hello", hello);
      (**s).Post("/echo", [record](const httplib::Request& req, httplib::Response& res) {
        record(req);
        res.status = 201;
        res.set_content(req.body, "application/json");
      });
      (**s).Get("/big", [](const httplib::Request&, httplib::Response& res) {
        std::string big(300000, 'x');
        // Every thousandth byte is set to a letter from the thousand-byte index modulo 26. At
        // offset 299000 the index is 299, and 299 % 26 = 13 gives 'n', with 'x' after it; so "nx"
        // checks both the length and the order.
        for (std::size_t i = 0; i < big.size(); i += 1000) big[i] = char('a' + (i / 1000) % 26);
        res.set_content(big, "application/octet-stream");
      });
      // A reply without end, as a broken or hostile server sends.
      (**s).Get("/endless", [](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/octet-stream",
                                         [](std::size_t, httplib::DataSink& sink) {
                                           // The provider always writes another 64 KiB, so the
                                           // reply ends only when the client stops reading.
                                           const std::string chunk(64 * 1024, 'x');
                                           return sink.write(chunk.data(), chunk.size());
                                         });
      });
      (**s).Get("/host", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(req.get_header_value("Host"), "text/plain");
      });
      (**s).Get("/redirect", [](const httplib::Request& req, httplib::Response& res) {
        // Redirects with 302 to whatever the "to" query parameter names, which lets each case
        // choose its own target.
        res.set_redirect(req.get_param_value("to"), 302);
      });
      (**s).Get("/slow", [](const httplib::Request&, httplib::Response& res) {
        std::unique_lock<std::mutex> lock(seen_->mutex);
        ++seen_->slowWaiting;
        seen_->changed.notify_all();
        // Holds the request until the suite releases it, or for at most 20 s, so the client sees
        // silence.
        seen_->changed.wait_for(lock, std::chrono::seconds(20), [] { return seen_->released; });
        res.set_content("late", "text/plain");
      });
      s->start();
    }
  }
  static void TearDownTestSuite() {
    {
      std::lock_guard<std::mutex> lock(seen_->mutex);
      // Releasing the waiting /slow handlers first lets the servers stop without each blocked
      // handler waiting out its 20 s.
      seen_->released = true;
      seen_->changed.notify_all();
    }
    // The servers are deleted before seen_ because their handlers still use it.
    delete https_;
    delete http_;
    delete seen_;
    // Removes the certificate folder while dir_ still exists; dir_ is deleted last.
    std::filesystem::remove_all(*dir_);
    delete tls_;
    delete strangerTLS_;
    delete dir_;
  }

  void SetUp() override {
    // Every test gets a main loop on the real clock, the libcurl transport, the test authority and
    // a known User-Agent. TearDown undoes these so other suites start clean.
    RunLoop::resetMain(std::make_shared<RealClock>());
    SetTransport(MakeCurlTransport());
    URLLoadingConfig config;
    config.caFile = tls_->caFile;
    config.userAgent = "TAVRI-Test/1.0";
    SetURLLoadingConfig(config);
  }
  void TearDown() override {
    SetTransport(nullptr);
    SetURLLoadingConfig(URLLoadingConfig());
    RunLoop::resetMain(std::make_shared<RealClock>());
  }

  std::string https(const std::string& path, const std::string& host = "localhost") {
    // Uses "localhost" by default, a name the trusted certificate covers.
    return "https://" + host + ":" + std::to_string(https_->port()) + path;
  }
  std::string http(const std::string& path) {
    return "http://127.0.0.1:" + std::to_string(http_->port()) + path;
  }

  Outcome load(const URLRequest& request) {
    Outcome out;
    URLConnection::start(request, std::make_shared<OutcomeDelegate>(&out));
    // Runs the loop until the delegate reports an end, for at most 20 s. On a timeout the partial
    // outcome is returned and the test goes on.
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return out.done; }, 20));
    return out;
  }

  static std::filesystem::path* dir_;
  static TestTLS* tls_;
  static TestTLS* strangerTLS_;
  static Server* https_;
  static Server* http_;
  static Seen* seen_;
};
std::filesystem::path* CurlTransportTest::dir_;
TestTLS* CurlTransportTest::tls_;
TestTLS* CurlTransportTest::strangerTLS_;
Server* CurlTransportTest::https_;
Server* CurlTransportTest::http_;
Seen* CurlTransportTest::seen_;

TEST_F(CurlTransportTest, VerifiedTLSAsynchronousAndSynchronous) {
  Outcome out = load(URLRequest(https("/hello")));
  EXPECT_EQ(out.events, (std::vector<std::string>{"response", "data", "finish"}));
  ASSERT_TRUE(out.response);
  EXPECT_EQ(out.response->statusCode, 200);
  EXPECT_EQ(out.response->headers.get("x-reply"), "yes");
  EXPECT_EQ(out.response->mimeType(), "text/plain");
  // Unknown when the body came compressed (it is handed on decoded).
  EXPECT_EQ(out.response->expectedContentLength,
            out.response->headers.contains("Content-Encoding") ? -1 : 5);
  // The expected length is 5, the length of "hello", unless the body was sent compressed.
  EXPECT_EQ(out.body, "hello");
  // The User-Agent comes from the loading config set in SetUp.
  EXPECT_EQ(seen_->userAgent, "TAVRI-Test/1.0");

  // Synchronous POST.
  URLRequest post(https("/echo"), 30);
  // A synchronous POST gets back the echoed body with status 201, and the server records the same
  // method and body.
  post.method = "POST";
  post.setValue("application/json", "Content-Type");
  post.setBody("{\n  \"name\" : \"\"\n}");
  URLResponse response;
  Error error;
  auto body = SendSynchronousRequest(post, &response, &error);
  ASSERT_TRUE(body) << error.localizedDescription;
  EXPECT_EQ(response.statusCode, 201);
  EXPECT_EQ(Text(*body), "{\n  \"name\" : \"\"\n}");
  EXPECT_EQ(seen_->method, "POST");
  EXPECT_EQ(seen_->body, Text(*body));

  // A body larger than one read arrives whole, in order.
  out = load(URLRequest(https("/big")));
  // The 300000-byte body may arrive in many data reports, but they collapse into one event.
  EXPECT_EQ(out.events, (std::vector<std::string>{"response", "data", "finish"}));
  ASSERT_EQ(out.body.size(), 300000u);
  // Offset 299000 holds 'n', followed by 'x', so the body is both complete and in order.
  EXPECT_EQ(out.body.substr(299000, 2), "nx");
}

TEST_F(CurlTransportTest, HeaderFieldsGoOutInOrderAndEmptyOnesStayEmpty) {
  RawServer raw;
  URLRequest request("http://127.0.0.1:" + std::to_string(raw.port()) + "/users.json");
  request.setValue("1", "X-First");
  request.setValue("", "X-Session-Token");
  request.setValue("z", "X-Last");
  request.setValue("bad\r\nX-Injected: 1", "X-Split");
  LogCapture capture;
  Outcome out = load(request);
  EXPECT_EQ(out.events, (std::vector<std::string>{"response", "finish"}));
  std::string sent = raw.request();
  // The fields go out in the order set. The empty one is sent as "X-Session-Token:" with no space
  // or value.
  EXPECT_NE(sent.find("\r\nX-First: 1\r\nX-Session-Token:\r\nX-Last: z\r\n"), std::string::npos)
      << sent;
  // The whole X-Split field is dropped, so no extra header line can appear.
  EXPECT_EQ(sent.find("X-Injected"), std::string::npos) << "a value with a line break is left out";
  // No Expect field is sent.
  EXPECT_EQ(sent.find("Expect:"), std::string::npos);
}

TEST_F(CurlTransportTest, AnUntrustedCertificateIsAnError) {
  struct Case {
    const char* name;
    std::string caFile;
  };
  // An empty caFile means the system's authorities, which do not include the test authority.
  const Case cases[] = {{"another authority", strangerTLS_->caFile},
                        {"the system's authorities", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    URLLoadingConfig config;
    config.caFile = c.caFile;
    SetURLLoadingConfig(config);
    Outcome out = load(URLRequest(https("/hello")));
    EXPECT_EQ(out.events, std::vector<std::string>{"fail"});
    ASSERT_TRUE(out.error);
    EXPECT_EQ(out.error->code, kURLErrorServerCertificateUntrusted);
    EXPECT_EQ(out.error->domain, kURLErrorDomain);

    Error error;
    // The synchronous call accepts a null response pointer and still fills the error.
    EXPECT_FALSE(SendSynchronousRequest(URLRequest(https("/hello")), nullptr, &error));
    EXPECT_EQ(error.code, kURLErrorServerCertificateUntrusted);
  }
  // A trusted certificate made out to other names fails the same way.
  URLLoadingConfig config;
  // The authority is trusted, but the certificate does not cover the mapped name, so the host
  // check fails.
  config.caFile = tls_->caFile;
  config.hostMap["other.tavri.test"] = "127.0.0.1:" + std::to_string(https_->port());
  SetURLLoadingConfig(config);
  Outcome out = load(URLRequest("https://other.tavri.test/hello"));
  ASSERT_TRUE(out.error);
  EXPECT_EQ(out.error->code, kURLErrorServerCertificateUntrusted);
}

TEST_F(CurlTransportTest, RedirectsAreFollowedOnlyToHttpsOnTheSameHost) {
  struct Case {
    const char* name;
    std::string to;
    int status;
    std::string finalURL;
  };
  const Case cases[] = {
      {"relative, same host", "/hello", 200, https("/hello")},
      {"absolute, same host", https("/hello"), 200, https("/hello")},
      {"another host", https("/hello", "api.tavri.test"), 302, ""},
      {"away from https", "http://localhost:" + std::to_string(http_->port()) + "/hello", 302, ""},
  };
  // Redirects to the same host over HTTPS are followed, and response->url gives the final URL. A
  // redirect to another host, or to plain http, is not followed, so the 302 itself is delivered
  // with the starting URL.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The target is percent-encoded so that it travels as one query value.
    std::string start = https("/redirect?to=" + URL::percentEncode(c.to));
    std::string expectedURL = c.finalURL.empty() ? start : c.finalURL;
    Outcome out = load(URLRequest(start));
    ASSERT_TRUE(out.response);
    EXPECT_EQ(out.response->statusCode, c.status);
    EXPECT_EQ(out.response->url, expectedURL);
    EXPECT_EQ(out.events.back(), "finish");

    URLResponse response;
    auto body = SendSynchronousRequest(URLRequest(start), &response, nullptr);
    ASSERT_TRUE(body);
    EXPECT_EQ(response.statusCode, c.status);
    EXPECT_EQ(response.url, expectedURL);
    if (c.status == 200) {
      EXPECT_EQ(Text(*body), "hello");
    }
  }
}

TEST_F(CurlTransportTest, HostMappingKeepsTheName) {
  URLLoadingConfig config;
  config.caFile = tls_->caFile;
  // Maps host names to loopback servers. The map's "API" key spelling still matches the lowercase
  // host in the request.
  config.hostMap["bucket.media.tavri.test"] = "127.0.0.1:" + std::to_string(http_->port());
  config.hostMap["API.tavri.test"] = "127.0.0.1:" + std::to_string(https_->port());
  SetURLLoadingConfig(config);

  Error error;
  auto body =
      SendSynchronousRequest(URLRequest("http://bucket.media.tavri.test/host"), nullptr, &error);
  ASSERT_TRUE(body) << error.localizedDescription;
  // The server receives the original name in the Host header, not the mapped address.
  EXPECT_EQ(Text(*body), "bucket.media.tavri.test");

  // Over https the certificate is checked against the mapped name.
  Outcome out = load(URLRequest("https://api.tavri.test/host"));
  // The certificate check uses the request's name, which the certificate covers, and not
  // 127.0.0.1.
  ASSERT_TRUE(out.response) << (out.error ? out.error->localizedDescription : "");
  EXPECT_EQ(out.body, "api.tavri.test");
}

TEST_F(CurlTransportTest, SilenceTimesOutAndCancelStopsATransfer) {
  // A one-second timeout against /slow, which stays silent, ends in kURLErrorTimedOut for both the
  // asynchronous and the synchronous call.
  URLRequest slow(https("/slow"), 1);
  Outcome out = load(slow);
  EXPECT_EQ(out.events, std::vector<std::string>{"fail"});
  ASSERT_TRUE(out.error);
  EXPECT_EQ(out.error->code, kURLErrorTimedOut);
  EXPECT_EQ(out.error->localizedDescription, "The request timed out.");

  Error error;
  EXPECT_FALSE(SendSynchronousRequest(slow, nullptr, &error));
  EXPECT_EQ(error.code, kURLErrorTimedOut);

  // Cancel once the server holds the request: nothing is reported, and nothing is kept.
  int before = 0;
  {
    // Reads the count first so that the wait below sees this request's handler, not the ones left
    // from earlier calls.
    std::lock_guard<std::mutex> lock(seen_->mutex);
    before = seen_->slowWaiting;
  }
  Outcome cancelled;
  auto delegate = std::make_shared<OutcomeDelegate>(&cancelled);
  std::weak_ptr<OutcomeDelegate> weak = delegate;
  auto connection = URLConnection::start(URLRequest(https("/slow"), 30), std::move(delegate));
  ASSERT_TRUE(RunLoop::main().runUntil(
      [&] {
        std::lock_guard<std::mutex> lock(seen_->mutex);
        return seen_->slowWaiting > before;
      },
      10));
  // Cancels while the server still holds the request. After a short run, no event has been
  // reported and the delegate has been freed.
  connection->cancel();
  RunLoop::main().runFor(0.05);
  EXPECT_TRUE(cancelled.events.empty());
  EXPECT_TRUE(weak.expired());
}

// On a manual clock the loop keeps the real pace while a transfer is on the network: a wait lasts
// as long as the transfer really takes (here the time-out), and once it ends the clock jumps again.
TEST_F(CurlTransportTest, OnAManualClockTransfersKeepTheRealPace) {
  auto clock = std::make_shared<ManualClock>();
  RunLoop::resetMain(clock);
  const auto realSince = [](std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
  };
  bool early = false;
  auto timer = Timer::schedule(0.2, false, [&] { early = true; });
  // Records the manual clock's start. The clock may advance only at the real pace while the
  // transfer runs.
  const double start = clock->monotonic();
  Outcome out = load(URLRequest(https("/slow"), 1));
  ASSERT_TRUE(out.error);
  EXPECT_EQ(out.error->code, kURLErrorTimedOut);
  EXPECT_TRUE(early) << "a timer due during the transfer fires in its place";
  // The manual clock advanced about as far as the one-second timeout took in real time, between
  // 0.9 and 10 s.
  EXPECT_GE(clock->monotonic() - start, 0.9);
  EXPECT_LT(clock->monotonic() - start, 10.0);

  // A cancelled transfer no longer holds the clock.
  int before = 0;
  {
    std::lock_guard<std::mutex> lock(seen_->mutex);
    before = seen_->slowWaiting;
  }
  Outcome cancelled;
  auto connection = URLConnection::start(URLRequest(https("/slow"), 30),
                                         std::make_shared<OutcomeDelegate>(&cancelled));
  ASSERT_TRUE(RunLoop::main().runUntil(
      [&] {
        std::lock_guard<std::mutex> lock(seen_->mutex);
        return seen_->slowWaiting > before;
      },
      10));
  connection->cancel();
  const auto realStart = std::chrono::steady_clock::now();
  // With the transfer cancelled, an hour on the manual clock passes in under five real seconds.
  RunLoop::main().runFor(3600);
  EXPECT_LT(realSince(realStart), 5.0);
  EXPECT_TRUE(cancelled.events.empty());
}

// A reply past the request's limit ends the transfer with its own error, keeping nothing more.
TEST_F(CurlTransportTest, AReplyPastItsLimitEndsTheTransfer) {
  struct Case {
    const char* path;
    std::size_t limit;
    bool fits;
  };
  // /endless never ends, so it overruns its 1 MiB limit. /big fits a limit of exactly 300000 bytes
  // and misses one of 299999 by a single byte.
  for (const Case c : {Case{"/endless", 1 << 20, false}, Case{"/big", 300000, true},
                       Case{"/big", 299999, false}}) {
    SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.limit));
    URLRequest request(https(c.path), 10);
    request.maxReplyBytes = c.limit;
    Outcome out = load(request);
    // Even a failed transfer delivers no more than the limit.
    EXPECT_LE(out.body.size(), c.limit);
    Error error;
    auto body = SendSynchronousRequest(request, nullptr, &error);
    if (c.fits) {
      EXPECT_EQ(out.events, (std::vector<std::string>{"response", "data", "finish"}));
      ASSERT_TRUE(body);
      EXPECT_EQ(body->size(), 300000u);
      continue;
    }
    ASSERT_TRUE(out.error);
    EXPECT_EQ(out.events.back(), "fail");
    EXPECT_EQ(out.error->code, kURLErrorDataLengthExceedsMaximum);
    EXPECT_EQ(out.error->localizedDescription, "The reply was too large.");
    EXPECT_FALSE(body);
    EXPECT_EQ(error.code, kURLErrorDataLengthExceedsMaximum);
  }
}

TEST_F(CurlTransportTest, ConnectionFailures) {
  // A port nobody listens on.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  // Binding to port 0 gets a free port from the system. The socket is then closed, so nothing
  // listens on that port.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  std::string closed = "https://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/";

  struct Case {
    std::string url;
    int code;
  };
  // The .invalid domain is reserved and never resolves. ftp is not a supported scheme. A space in
  // the host makes the URL invalid.
  const Case cases[] = {
      {closed, kURLErrorCannotConnectToHost},
      {"https://no-such-host.invalid/", kURLErrorCannotFindHost},
      {"ftp://localhost/file", kURLErrorUnsupportedURL},
      {"https://local host/", kURLErrorBadURL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    Outcome out = load(URLRequest(c.url, 5));
    EXPECT_EQ(out.events, std::vector<std::string>{"fail"});
    ASSERT_TRUE(out.error);
    EXPECT_EQ(out.error->code, c.code);
    // Every failure, whatever its code, comes with a non-empty description.
    EXPECT_FALSE(out.error->localizedDescription.empty());
    Error error;
    EXPECT_FALSE(SendSynchronousRequest(URLRequest(c.url, 5), nullptr, &error));
    EXPECT_EQ(error.code, c.code);
  }
}

}  // namespace
